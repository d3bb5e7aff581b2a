// The channel list file: a class-library archive of the hidden tree in pre-order. Header: the
// version 1082 and the node count; each node: has children, last sibling, top level, item type
// (int32 each), then the item's body.
#include <cstdint>
#include <vector>

#include "channels/ChannelTree.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"

namespace {

constexpr uint32_t kListVersion = 1082;

// EveryNodeRead: the file ended after its last root, short of the count; only the count is
// wrong.
enum class ReadResult { Ok, Damaged, UnknownType, EveryNodeRead };

// A list read into a tree of its own.
class CChannelList : public IChannelList {
 public:
  CItemTree m_tree;
};

int32_t CountStoredNodes(const CItemTree& tree) {
  int32_t count = 0;
  tree.Walk([&](CTreeNode* node) {
    if (!node->item) return false;  // the walk stops at a node without item
    ++count;
    return true;
  });
  return count;
}

// The count is made by the same walk that writes, so the header never promises more nodes than
// follow.
void StoreTree(const CItemTree& tree, platform::Archive& ar) {
  ar.Write(int32_t(kListVersion));
  ar.Write(CountStoredNodes(tree));
  std::vector<const CItemTree::NodeList*> lists;
  tree.Walk([&](CTreeNode* node) {
    if (!node->item) return false;
    const CItemTree::NodeList& siblings = node->parent ? node->parent->children : tree.Roots();
    ar.Write(int32_t(node->HasChildren() ? 1 : 0));
    ar.Write(int32_t(siblings.back().get() == node ? 1 : 0));
    ar.Write(int32_t(node->parent ? 0 : 1));
    ar.Write(int32_t(node->item->GetItemType()));
    node->item->Serialize(ar);
    return ar.IsOk();
  });
}

// Reads the nodes after the header. Each level is a frame; a level ends after its last sibling,
// and when the node that opened it was a last sibling too, its enclosing level ends with it.
// No recursion: the nesting of a file is outside input.
ReadResult ReadNodes(platform::Archive& ar, int32_t remaining, CItemTree& tree) {
  struct Frame {
    CTreeNode* parent;
    bool openerLast;
  };
  std::vector<Frame> frames{{nullptr, false}};
  while (remaining > 0) {
    if (frames.empty() && ar.BytesLeft() == 0) return ReadResult::EveryNodeRead;
    if (frames.empty()) {
      TraceMsg("Info: Read Empty Root ");
      frames.push_back({nullptr, false});
    }
    int32_t hasChildren = 0, last = 0, top = 0, type = 0;
    if (!ar.Read(hasChildren) || !ar.Read(last) || !ar.Read(top) || !ar.Read(type))
      return ReadResult::Damaged;
    std::shared_ptr<CTreeItem> item = CreateTreeItem(type);
    if (!item) {
      TraceErr("Unknown Type Item");
      return ReadResult::UnknownType;
    }
    if (type == ITEM_INPUT) TraceMsg("Don't ReadTreeItem ITEM_INPUT");
    if (type == ITEM_PLAY) TraceMsg("Don't ReadTreeItem ITEM_PLAY");
    if (type == ITEM_NETWORK) TraceMsg("Don't ReadTreeItem ITEM_NETWORK");
    if (!item->Serialize(ar)) return ReadResult::Damaged;
    --remaining;
    CTreeNode* node = tree.Append(top == 1 ? nullptr : frames.back().parent, std::move(item));
    if (hasChildren) {
      frames.push_back({node, last != 0});
      continue;
    }
    if (!last) continue;
    // The level ends, and with it every level whose opener was a last sibling.
    bool ends = true;
    while (ends && !frames.empty()) {
      ends = frames.back().openerLast;
      frames.pop_back();
    }
  }
  return ReadResult::Ok;
}

// The whole file: header and nodes. An old version gives an empty list. A damaged file leaves
// the nodes read before the damage in the tree. The count is only a bound: nothing is made
// for nodes that are not in the file.
ReadResult ReadTree(platform::Archive& ar, CItemTree& tree) {
  uint32_t version = 0;
  int32_t count = 0;
  if (!ar.Read(version)) return ReadResult::Damaged;
  if (version < kListVersion) return ReadResult::Ok;
  if (!ar.Read(count)) return ReadResult::Damaged;
  const ReadResult result = ReadNodes(ar, count, tree);
  // Children in text order whatever the file's order; top-level nodes keep theirs.
  tree.SortAllChildren();
  return result;
}

// A list read whole from the file, or null. A file of another version is refused rather than
// taken as an empty list.
std::unique_ptr<CChannelList> ReadWholeList(const std::string& path) {
  platform::Archive ar;
  if (!ar.LoadFromFile(path)) return nullptr;
  const std::vector<uint8_t>& bytes = ar.GetBuffer();
  const uint32_t version = bytes.size() < 4 ? 0
                                            : uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 |
                                                  uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  auto list = std::make_unique<CChannelList>();
  if (version < kListVersion) return nullptr;
  const ReadResult result = ReadTree(ar, list->m_tree);
  if (result != ReadResult::Ok && result != ReadResult::EveryNodeRead) return nullptr;
  return list;
}

}  // namespace

BOOL CChannelTree::Serialize(platform::Archive& ar) {
  if (ar.IsStoring()) {
    StoreTree(m_hidden, ar);
    return ar.IsOk();
  }
  if (!m_bInitialized) InitTreeCtrl();
  CItemTree tree;
  const ReadResult result = ReadTree(ar, tree);
  if (result == ReadResult::Damaged)
    TraceErr("CBDATreeView::Serialize() the list is damaged after %zu nodes", tree.Count());
  // Every node is there: the list is whole, and the next save writes the right count.
  if (result == ReadResult::EveryNodeRead)
    TraceWarning("CBDATreeView::Serialize() the list's count is wrong; all %zu nodes were read",
                 tree.Count());
  m_visible.removeRows(0, m_visible.rowCount());
  m_hidden.TakeFrom(tree);
  return result == ReadResult::Ok || result == ReadResult::EveryNodeRead;
}

BOOL CChannelTree::LoadListFile(const std::string& path) {
  platform::Archive ar;
  if (!ar.LoadFromFile(path)) {
    TraceErr("CBDATreeView::LoadListFile() cannot read %s", path.c_str());
    if (!m_bInitialized) InitTreeCtrl();
    return FALSE;
  }
  if (Serialize(ar)) return TRUE;
  // The save at exit writes what was read: the file as it was must outlive it.
  if (!glbSettings || !glbSettings->KeepDamagedListFile(path)) return FALSE;
  // The last close's list, when it reads whole and holds no less than the part read, gives
  // the user the channels back; the part read stays otherwise.
  std::unique_ptr<CChannelList> backup = ReadWholeList(path + ".bak");
  if (backup && backup->m_tree.Count() >= m_hidden.Count() &&
      glbSettings->RestoreListBackup(path)) {
    m_hidden.TakeFrom(backup->m_tree);
    return TRUE;
  }
  TraceErr("CBDATreeView::LoadListFile() keeps the %zu nodes read of %s", m_hidden.Count(),
           path.c_str());
  glbSettings->NoteListStandIn(path, CBDASettings::ListStandIn::PartRead);
  return FALSE;
}

BOOL CChannelTree::SaveListFile(const std::string& path) {
  platform::Archive ar;
  if (!Serialize(ar) || !ar.SaveToFile(path)) {
    TraceErr("CBDATreeView::SaveListFile() cannot write %s", path.c_str());
    return FALSE;
  }
  return TRUE;
}

BOOL CChannelTree::SaveListFileOnClose(const std::string& path) {
  for (int type : {ITEM_INPUT, ITEM_PLAY, ITEM_DIGITAL, ITEM_ANALOG, ITEM_NETWORK}) DeleteRootVisible(type);
  DeleteChildrenHidden(ITEM_INPUT);
  DeleteChildrenHidden(ITEM_PLAY);
  if (!SaveListFile(path)) return FALSE;
  for (int type : {ITEM_DIGITAL, ITEM_ANALOG, ITEM_NETWORK}) DeleteChildrenHidden(type);
  return TRUE;
}

std::unique_ptr<IChannelList> CChannelTree::ReadListFile(const std::string& path) {
  // A list the user picks replaces the shown one: only a whole list does.
  std::unique_ptr<CChannelList> list = ReadWholeList(path);
  if (!list) TraceErr("CBDATreeView::ReadListFile() %s holds no valid channel list", path.c_str());
  return list;
}

void CChannelTree::ReplaceTrees(std::unique_ptr<IChannelList> list) {
  auto* read = dynamic_cast<CChannelList*>(list.get());
  if (!read) return;
  m_selection.clearCurrentIndex();  // outside the lock, as in CopyAllTreeItems
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_previous = QPersistentModelIndex();
    m_current = QPersistentModelIndex();
    m_visible.removeRows(0, m_visible.rowCount());
    m_hidden.TakeFrom(read->m_tree);
  }
  for (int type : {ITEM_DIGITAL, ITEM_ANALOG, ITEM_INPUT, ITEM_PLAY}) NewRootHidden(type);
  if (m_bInitialized) CopyAllTreeItems(MakeSettingsFilter(), FALSE);
}
