/*
 * Keeps a tree of owned nodes together with a node count and a revision number. Every structural
 * change must update both, as readers use them without walking the tree. Items receive the tree's
 * services when they join, whether singly or through TakeFrom. Insert relies on siblings already
 * being in text order; Append does not keep that order, so SortAllChildren has to follow it.
 */
#include "channels/ItemTree.h"

#include <algorithm>

#include "channels/TreeText.h"

CTreeNode* CItemTree::Insert(CTreeNode* parent, std::shared_ptr<CTreeItem> item) {
  const bool sorted = parent || (item && item->IsFavorite());
  NodeList& list = parent ? parent->children : m_roots;
  auto position = list.end();
  if (sorted && item) {
    const std::string& name = item->Name();
    // The upper bound puts an equal name behind those present: "B" inserted into A, B, B, C lands
    // at index 3.
    position = std::upper_bound(list.begin(), list.end(), name,
                                [](const std::string& text, const std::unique_ptr<CTreeNode>& node) {
                                  return CompareTreeText(text, node->item ? node->item->Name() : "") < 0;
                                });
  }
  Adopt(item.get());
  auto node = std::make_unique<CTreeNode>();
  node->item = std::move(item);
  node->parent = parent;
  // Taken before the move empties the pointer; the node stays at its address when the list grows.
  CTreeNode* result = node.get();
  list.insert(position, std::move(node));
  ++m_nCount;
  ++m_nRevision;
  return result;
}

CTreeNode* CItemTree::Append(CTreeNode* parent, std::shared_ptr<CTreeItem> item) {
  NodeList& list = parent ? parent->children : m_roots;
  Adopt(item.get());
  auto node = std::make_unique<CTreeNode>();
  node->item = std::move(item);
  node->parent = parent;
  list.push_back(std::move(node));
  ++m_nCount;
  ++m_nRevision;
  return list.back().get();
}

namespace {

const std::string& NameOf(const CTreeNode& node) {
  // Static because a reference is returned, which must outlive the call.
  static const std::string empty;
  return node.item ? node.item->Name() : empty;
}

void SortBelow(CTreeNode& node) {
  // A list already in order (as every saved list is) costs one pass.
  SortByTreeText(node.children, [](const std::unique_ptr<CTreeNode>& child) -> const std::string& {
    return NameOf(*child);
  });
  for (auto& child : node.children) SortBelow(*child);
}

}  // namespace

void CItemTree::SortAllChildren() {
  ++m_nRevision;
  for (auto& root : m_roots) SortBelow(*root);
}

size_t CItemTree::CountNodes(const CTreeNode& node) {
  size_t count = 1;
  for (const auto& child : node.children) count += CountNodes(*child);
  return count;
}

void CItemTree::Remove(CTreeNode* node) {
  if (!node) return;
  NodeList& list = Siblings(node);
  auto it = std::find_if(list.begin(), list.end(), [node](const auto& n) { return n.get() == node; });
  // A node that is not in its list leaves count and revision untouched.
  if (it == list.end()) return;
  // Counted before the erase, which destroys the subtree. A folder with three leaves takes off 4
  // here, but 3 in RemoveChildren, where the folder itself stays.
  m_nCount -= CountNodes(*node);
  ++m_nRevision;
  list.erase(it);
}

void CItemTree::RemoveChildren(CTreeNode* node) {
  if (!node) return;
  m_nCount -= CountNodes(*node) - 1;
  ++m_nRevision;
  node->children.clear();
}

void CItemTree::Clear() {
  m_roots.clear();
  m_nCount = 0;
  // The revision is not reset with the count, so an earlier revision cannot match the emptied
  // tree.
  ++m_nRevision;
}

void CItemTree::TakeFrom(CItemTree& other) {
  m_roots = std::move(other.m_roots);
  m_nCount = other.m_nCount;
  other.m_roots.clear();
  other.m_nCount = 0;
  ++m_nRevision;
  ++other.m_nRevision;
  // The items may come from a tree without services, so each is adopted here.
  Walk([this](CTreeNode* node) {
    Adopt(node->item.get());
    return true;
  });
}

void CItemTree::Adopt(CTreeItem* item) const {
  if (item && m_pServices) item->SetServices(m_pServices);
}

CTreeNode* CItemTree::Root(int itemType) const {
  for (const auto& root : m_roots) {
    if (root->item && root->item->GetItemType() == itemType) return root.get();
  }
  return nullptr;
}

CTreeNode* CItemTree::FindNode(const ITreeItem* item) const {
  CTreeNode* found = nullptr;
  if (!item) return nullptr;
  Walk([&](CTreeNode* node) {
    if (node->item.get() != item) return true;
    found = node;
    return false;
  });
  return found;
}
