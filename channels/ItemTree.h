// The hidden tree: every item of the channel list in its real structure (roots, provider or
// folder nodes, services). A plain in-memory tree; the nodes own their items through
// std::shared_ptr, which the visible tree shares. The channel tree's own tree hands its services
// to every item that joins it, so that the item can tune. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "channels/TreeItem.h"

class CProgramServices;

struct CTreeNode {
  std::shared_ptr<CTreeItem> item;
  CTreeNode* parent = nullptr;
  std::vector<std::unique_ptr<CTreeNode>> children;

  bool HasChildren() const { return !children.empty(); }
};

class CItemTree {
 public:
  using NodeList = std::vector<std::unique_ptr<CTreeNode>>;

  // A tree of items that are not tuned (a list file being read).
  CItemTree() = default;
  // The items that join the tree tune through the services, which must outlive the tree.
  explicit CItemTree(CProgramServices& services) : m_pServices(&services) {}

  const NodeList& Roots() const { return m_roots; }
  // Inserts the item under the parent (null: top level): sorted by text among the siblings when
  // a parent is given or the item is a favourite, else appended.
  CTreeNode* Insert(CTreeNode* parent, std::shared_ptr<CTreeItem> item);
  // Appends without sorting (reading a file; SortChildren follows).
  CTreeNode* Append(CTreeNode* parent, std::shared_ptr<CTreeItem> item);
  // Sorts the children of every node below the top level by text (top-level order stays).
  void SortAllChildren();
  // Removes the node with its subtree.
  void Remove(CTreeNode* node);
  void RemoveChildren(CTreeNode* node);
  void Clear();
  // Moves every node of the other tree into this one, which is emptied first.
  void TakeFrom(CItemTree& other);
  size_t Count() const { return m_nCount; }
  // Counts every change of the tree's structure (a node inserted or removed, the children sorted):
  // what was built from the tree can tell whether it is still what the tree holds.
  uint64_t Revision() const { return m_nRevision; }

  // The first top-level node whose item has the item type, or null.
  CTreeNode* Root(int itemType) const;
  // The node that carries the item, or null.
  CTreeNode* FindNode(const ITreeItem* item) const;

  // Walks from `start`: the node, its descendants, then its following siblings with theirs.
  // The visitor returns false to stop the walk; Walk then returns false.
  template <class Visitor>
  bool WalkFrom(const CTreeNode* start, Visitor&& visit) const;
  // The same from the first root: the whole tree in pre-order.
  template <class Visitor>
  bool Walk(Visitor&& visit) const {
    return m_roots.empty() || WalkList(m_roots, 0, visit);
  }
  // The children of a node (or the roots), with their descendants.
  template <class Visitor>
  bool WalkBelow(const CTreeNode* node, Visitor&& visit) const {
    const NodeList& list = node ? node->children : m_roots;
    return list.empty() || WalkList(list, 0, visit);
  }

 private:
  NodeList& Siblings(const CTreeNode* node) { return node->parent ? node->parent->children : m_roots; }
  const NodeList& Siblings(const CTreeNode* node) const {
    return node->parent ? node->parent->children : m_roots;
  }
  static size_t CountNodes(const CTreeNode& node);
  // Hands the tree's services to the item; a tree without services leaves the item's own.
  void Adopt(CTreeItem* item) const;
  template <class Visitor>
  static bool WalkList(const NodeList& list, size_t from, Visitor& visit);

  NodeList m_roots;
  size_t m_nCount = 0;
  uint64_t m_nRevision = 0;
  CProgramServices* m_pServices = nullptr;
};

template <class Visitor>
bool CItemTree::WalkList(const NodeList& list, size_t from, Visitor& visit) {
  for (size_t i = from; i < list.size(); ++i) {
    CTreeNode* node = list[i].get();
    if (!visit(node)) return false;
    if (!node->children.empty() && !WalkList(node->children, 0, visit)) return false;
  }
  return true;
}

template <class Visitor>
bool CItemTree::WalkFrom(const CTreeNode* start, Visitor&& visit) const {
  if (!start) return true;
  const NodeList& list = Siblings(start);
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == start) return WalkList(list, i, visit);
  }
  return true;
}
