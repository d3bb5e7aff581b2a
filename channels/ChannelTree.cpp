/*
 * Keeps the channel list in two trees that share their items: the hidden tree holds every node,
 * and the visible Qt model holds the nodes that pass a filter made from the settings.
 * RefreshVisibleTree makes that filter and lets CopyAllTreeItems rebuild the model, unless the
 * record of the last build (m_built) shows that the result would be the same. InitTreeCtrl has to
 * come first, as neither call builds anything before it. Selection and navigation work on the
 * visible model, while the expand state is kept in the shared items and so survives a rebuild.
 * Lookups by key, name or favourite id go through their whole range, and the last match wins.
 */
#include "channels/ChannelTree.h"

#include <QBrush>
#include <QFont>
#include <QWidget>

#include <algorithm>
#include <functional>

#include "channels/AnalogItem.h"
#include "channels/DigitalItem.h"
#include "channels/InputItem.h"
#include "channels/NetworkItem.h"
#include "channels/PlayItem.h"
#include "channels/TreeText.h"
#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "resources/pictures/Pictures.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace {

// Picture resources of the tree: TypeBMP index + this id.
constexpr unsigned kFirstTreePicture = 700;

// What NewRootHidden and RenameRootHidden need for a root: the item type it is found by, the
// language key of its name, its picture, and the trace for an item that could not be made.
struct RootKind {
  int itemType;
  const char* textKey;
  int image;
  const char* missingTrace;
};

// A type needs a row here as well as a case in CreateTreeItem: without the row NewRootHidden
// returns null before it tries to make an item.
constexpr RootKind kRoots[] = {
    {ITEM_DIGITAL, "IDS_DIGITAL_TV", BMP_ROOT_DIGITAL, "Error: NewDigitalRootHidden == NULL"},
    {ITEM_ANALOG, "IDS_ANALOG_TV", BMP_ROOT_ANALOG, "Error: NewAnalogRootHidden == NULL"},
    {ITEM_INPUT, "IDS_VIDEO_IN", BMP_ROOT_INPUT, "Error: NewInputRootHidden == NULL"},
    {ITEM_PLAY, "IDS_PLAY", BMP_ROOT_PLAY, "Error: NewPlayRootHidden == NULL"},
    {ITEM_NETWORK, "IDS_NETWORK", BMP_ROOT_NETWORK, "Error: NewNetworkRootHidden == NULL"},
};

// Null for a type without a row; both callers test for it before they read the texts.
const RootKind* FindRootKind(int itemType) {
  for (const RootKind& kind : kRoots)
    if (kind.itemType == itemType) return &kind;
  return nullptr;
}

// fromStdString reads the bytes as UTF-8, so item names have to be in that encoding.
QString ToQString(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Makes an empty item of the class that belongs to the type, still without name and picture; null
// for an unknown type.
std::shared_ptr<CTreeItem> CreateTreeItem(int itemType) {
  switch (itemType) {
    case ITEM_DIGITAL: return std::make_shared<CDigitalItem>();
    case ITEM_ANALOG: return std::make_shared<CAnalogItem>();
    case ITEM_INPUT: return std::make_shared<CInputItem>();
    case ITEM_PLAY: return std::make_shared<CPlayItem>();
    case ITEM_NETWORK: return std::make_shared<CNetworkItem>();
    default: return nullptr;
  }
}

// The first call with a valid index loads the pictures of all types, later calls only pick one.
// Index 3 is resource 703; an index outside 0 to BMP_COUNT - 1 gives an empty icon.
QIcon TreePicture(int image) {
  if (image < 0 || image >= BMP_COUNT) return {};
  static std::vector<QIcon> icons = [] {
    std::vector<QIcon> list;
    for (int i = 0; i < BMP_COUNT; ++i) list.push_back(LoadPicture(kFirstTreePicture + unsigned(i)));
    return list;
  }();
  return icons[size_t(image)];
}

// Red is in the lowest byte: 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF. The shift binds
// tighter than the mask, so each part is shifted down first and then cut to eight bits.
QColor TreeColor(DWORD color) {
  return QColor(int(color & 0xFF), int(color >> 8 & 0xFF), int(color >> 16 & 0xFF));
}

// Connects the model's and the selection's reports. The lambdas keep `this` without a context
// object, which works because both senders are members and their connections end with them.
CChannelTree::CChannelTree(CProgramServices& services) : m_services(services) {
  // The tree's lock is not held here: the frame takes its OSD lock for the message, and it
  // tunes (taking the tree's lock) while holding that one. The selection also changes while
  // the trees are emptied at the end, when the settings may be gone.
  QObject::connect(&m_selection, &QItemSelectionModel::currentChanged, [this] {
    // glbSettings is tested before anything else because the message id is read from it. The frame
    // pointer is loaded once, so the test and the call use the same frame.
    IMainFrame* frame = glbSettings ? m_services.m_pMainFrame.load() : nullptr;
    if (frame) frame->SendFrameMessage(glbSettings->m_uMsgExecCmd, CMD_OSDDELAYED, 1);
  });
  // A node inserted, removed or changed in the visible tree by anything but the rebuild (a scan,
  // the media library, the Delete key) makes it more than what the last build made.
  auto forget = [this] {
    // The rebuild's own removals and insertions are reported here too. Without the flag they would
    // drop the record that CopyAllTreeItems sets before it adds the nodes, and no build could ever
    // be skipped.
    if (!m_bBuilding) m_built.reset();
  };
  QObject::connect(&m_visible, &QAbstractItemModel::rowsInserted, forget);
  QObject::connect(&m_visible, &QAbstractItemModel::rowsRemoved, forget);
  QObject::connect(&m_visible, &QAbstractItemModel::rowsMoved, forget);
  QObject::connect(&m_visible, &QAbstractItemModel::dataChanged, forget);
  QObject::connect(&m_visible, &QAbstractItemModel::layoutChanged, forget);
  QObject::connect(&m_visible, &QAbstractItemModel::modelReset, forget);
}

CChannelTree::~CChannelTree() {
  // Visible nodes first: they only share the items.
  m_visible.clear();
  m_hidden.Clear();
}

// TRUE only for the first call. The flag it sets is what lets RefreshVisibleTree and
// CopyAllTreeItems work.
BOOL CChannelTree::InitTreeCtrl() {
  if (m_bInitialized) {
    TraceMsg("Tree always initialized");
    return FALSE;
  }
  m_bInitialized = true;
  return TRUE;
}

// Can be called again at any time: an existing root is returned as it is, with its old name and
// picture. Null for a type without a row in kRoots or when no item could be made.
CTreeNode* CChannelTree::NewRootHidden(int itemType) {
  const RootKind* kind = FindRootKind(itemType);
  if (!kind) return nullptr;
  if (CTreeNode* root = m_hidden.Root(itemType)) return root;
  std::shared_ptr<CTreeItem> item = CreateTreeItem(itemType);
  if (!item) {
    TraceErr("%s", kind->missingTrace);
    return nullptr;
  }
  item->SetName(glbLangMaster.LocalizeString(kind->textKey).c_str());
  item->SetImage(kind->image);
  return m_hidden.Append(nullptr, std::move(item));
}

// Sets the name and picture of an existing root again from the current language. Only the item
// changes: a visible node holds copies of both, so it shows the new ones after the next build.
void CChannelTree::RenameRootHidden(int itemType) {
  const RootKind* kind = FindRootKind(itemType);
  if (!kind) {
    TraceErr("Unknown Type Item");
    return;
  }
  CTreeNode* root = m_hidden.Root(itemType);
  if (!root) {
    TraceMsg("Info: GetNodeHidden == NULL");
    TraceMsg("Info: RenameRootHidden");
    return;
  }
  root->item->SetName(glbLangMaster.LocalizeString(kind->textKey).c_str());
  root->item->SetImage(kind->image);
}

// The values are given by position, so this list and the FILTER_ indices have to change together.
// The settings must exist, as glbSettings is read without a test.
TreeFilter CChannelTree::MakeSettingsFilter() {
  const CBDASettings& s = *glbSettings;
  // The inputs are shown when either of the two low bits of VideoInput is set: 2 gives 1, while 4
  // gives 0.
  return {s.ShowTV,        s.ShowH264,     s.ShowRadio,   s.ShowHeart,    s.ShowKey,
          s.ShowAnalogTV,  s.ShowLNB1,     s.ShowLNB2,    s.ShowLNB3,     s.ShowLNB4,
          (s.VideoInput & 3) != 0 ? 1 : 0, 1, s.ShowNetwork, s.ShowPlayFiles, s.m_bLayer1,
          s.m_bLayer2,     s.m_bLayer3,    s.m_bLayer4,   0};
}

void CChannelTree::RefreshVisibleTree(BOOL analogTV) {
  if (!m_bInitialized) return;
  TreeFilter filter = MakeSettingsFilter();
  if (!analogTV) filter[FILTER_ANALOG] = 0;
  // The first open Common Interface of a first start turns the scrambled services on: a list
  // without one would be torn down and built again (50 000 nodes) for the same tree.
  if (!BuildsTheSameTree(filter)) CopyAllTreeItems(filter, FALSE);
  if (QWidget* widget = GetWidget()) widget->setFocus();
}

// Collects what the visible tree is built from, so that two builds can be compared. The returned
// filter is the one that really applies, and CopyAllTreeItems goes on with it instead of the one
// it was given.
CChannelTree::BuiltFrom CChannelTree::CurrentBuildInputs(TreeFilter filter) const {
  const CBDASettings& s = *glbSettings;
  // Without an analog device both the analog channels and the inputs are off, whatever the caller
  // asked for.
  if (!s.HasAnalogDevice()) filter[FILTER_ANALOG] = filter[FILTER_INPUTS] = 0;
  BuiltFrom inputs{filter, m_hidden.Revision(), s.SortList, s.ShowNodesMedia, s.ShowEmptyMainNodes,
                   s.ColorTreeText, s.ColorTreeFavorite};
  // Only a service scrambled (1) passes one way or the other by the scrambled rule.
  inputs.scrambledMet =
      !m_hidden.Walk([](const CTreeNode* node) { return !node->item || node->item->IsScrambled() != 1; });
  // scrambledMet is true when an item whose IsScrambled() is 1 cut the walk short, and false when
  // the walk got through the whole list.
  return inputs;
}

// True in one case only: the new filter differs from the last one in nothing but the scrambled
// entry, the list had no scrambled service then and has none now, and all other inputs are equal.
// Every doubt ends in false, which costs a rebuild but cannot leave an outdated tree.
bool CChannelTree::BuildsTheSameTree(const TreeFilter& filter) const {
  // The same record is a request to show what changed in the items: it always rebuilds.
  if (!m_built || m_built->filter == filter) return false;
  BuiltFrom now = CurrentBuildInputs(filter);
  // The filter is compared a second time because m_built holds it after the cut for a missing
  // analog device. A repeated request for analog channels then differs from the record above but
  // equals it here, and has to rebuild like any other repeated request.
  if (now.filter == m_built->filter || now.scrambledMet || m_built->scrambledMet) return false;
  // Takes the scrambled entry out of the comparison. Built with 0 and now asked for with 1, the
  // records become equal and the build is skipped; a new revision of the hidden tree or another
  // sort order still makes them differ.
  now.filter[FILTER_SCRAMBLED] = m_built->filter[FILTER_SCRAMBLED];
  return now == *m_built;
}

// Starts at the parent, so the node's own favourite mark does not count. It climbs the hidden
// tree, which means that a favourite folder counts even when the filter hides it.
bool CChannelTree::BelowFavorite(const CTreeNode* node) {
  for (const CTreeNode* up = node->parent; up; up = up->parent)
    if (up->item && up->item->IsFavorite()) return true;
  return false;
}

// Puts one node into the model at its sorted place. Below a parent the siblings have to be sorted
// already; at the top level only favourites are sorted in, and other nodes go to the end.
QModelIndex CChannelTree::InsertVisible(const QModelIndex& parent,
                                        const std::shared_ptr<CTreeItem>& item,
                                        const std::string& text) {
  QStandardItem* owner = parent.isValid() ? m_visible.itemFromIndex(parent) : m_visible.invisibleRootItem();
  const QString shown = ToQString(text);
  int row = owner->rowCount();
  // A text that does not sort before the last sibling is appended without a search, so nodes that
  // come in sorted order cost one comparison each.
  if ((parent.isValid() || item->IsFavorite()) && row > 0 &&
      CompareTreeText(shown, owner->child(row - 1)->text()) < 0) {
    int low = 0, high = row;  // first sibling that sorts after the text
    // Equal texts keep their order of arrival. For C among A, C, E: mid 1 is not greater, so low
    // becomes 2; mid 2 (E) is greater, so high becomes 2; the new C goes to row 2, behind the old
    // one.
    while (low < high) {
      const int mid = (low + high) / 2;
      if (CompareTreeText(shown, owner->child(mid)->text()) < 0)
        high = mid;
      else
        low = mid + 1;
    }
    row = low;
  }
  return InsertVisibleAt(parent, row, item, text);
}

// Takes the row as given, without sorting. The returned index holds only until the model changes
// next; keep a QPersistentModelIndex for longer use. Outside a rebuild the insertion also drops
// m_built.
QModelIndex CChannelTree::InsertVisibleAt(const QModelIndex& parent, int row,
                                          const std::shared_ptr<CTreeItem>& item,
                                          const std::string& text) {
  QStandardItem* owner = parent.isValid() ? m_visible.itemFromIndex(parent) : m_visible.invisibleRootItem();
  auto* node = new CVisibleNode(item, ToQString(text));  // the model owns it
  owner->insertRow(row, node);
  return node->index();
}

// Copies the text, picture, favourite mark and colour, so a later change of the item does not show
// until the node is made again. The item must not be null. The other members read it through
// m_item, because the parameter has been moved from; m_item therefore has to stay declared before
// them.
CVisibleNode::CVisibleNode(std::shared_ptr<CTreeItem> item, const QString& text)
    : m_item(std::move(item)),
      m_text(text),
      m_image(m_item->GetImage()),
      m_bFavorite(m_item->IsFavorite()),
      m_bColored(glbSettings != nullptr) {
  if (m_bColored)
    m_color = TreeColor(m_bFavorite ? glbSettings->ColorTreeFavorite : glbSettings->ColorTreeText);
}

// The text lives in m_text and not in the base class's storage, so display and edit text are
// caught here; all other roles are stored by the base.
void CVisibleNode::setData(const QVariant& value, int role) {
  if (role != Qt::DisplayRole && role != Qt::EditRole) {
    QStandardItem::setData(value, role);
    return;
  }
  m_text = value.toString();
  // The base class reports only what it stores itself, so the report is made by hand. On a node
  // that is not in a model yet, as in ApplyFavoriteNames, it reaches nobody.
  emitDataChanged();
}

// A value someone set for a role goes before the one worked out here. Picture, font and colour are
// thus not stored per node as role values, but made from the few copied members when a view asks.
QVariant CVisibleNode::data(int role) const {
  if (role == Qt::DisplayRole || role == Qt::EditRole) return m_text;
  QVariant set = QStandardItem::data(role);
  if (set.isValid()) return set;
  switch (role) {
    case Qt::DecorationRole:
      return TreePicture(m_image);
    case Qt::FontRole:
      if (m_bFavorite) {
        QFont font;
        font.setBold(true);
        return font;
      }
      return set;
    case Qt::ForegroundRole:
      return m_bColored ? QVariant(QBrush(m_color)) : set;
    // QStandardItem::flags() asks for its flags under this role and falls back to a default that
    // includes ItemIsEditable. This set leaves that flag out, so a view does not open an editor on
    // a node.
    case Qt::UserRole - 1:  // the flags
      return int(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled |
                 Qt::ItemIsDropEnabled);
    default:
      return set;
  }
}

// Goes through data() for each role, so a view that asks for several roles at once gets the same
// worked-out values as one that asks singly.
void CVisibleNode::multiData(QModelRoleDataSpan roleDataSpan) const {
  for (QModelRoleData& roleData : roleDataSpan) roleData.setData(data(roleData.role()));
}

namespace {

using VisibleNodes = std::vector<std::unique_ptr<QStandardItem>>;

// The type is tested before the cast because the model's invisible root is a plain QStandardItem;
// for that, as for null, the answer is null.
CTreeItem* ItemOf(const QStandardItem* node) {
  return node && node->type() == CVisibleNode::kType ? static_cast<const CVisibleNode*>(node)->Item()
                                                      : nullptr;
}

// Hands the nodes to an owner that is not in a model yet, after its rows. (Given to a model's
// node, nodes added this way would leave their own children outside the model.)
void AdoptNodes(QStandardItem& owner, VisibleNodes& nodes) {
  // Ownership passes from the vector to the owner through this list; the vector keeps its size but
  // holds only empty pointers afterwards.
  QList<QStandardItem*> rows;
  rows.reserve(qsizetype(nodes.size()));
  for (auto& node : nodes) rows.push_back(node.release());
  owner.appendRows(rows);
}

// The first top-level node of the item type, as GetNodeVisible finds it in the model.
VisibleNodes::iterator FindTopNode(VisibleNodes& top, int itemType) {
  return std::find_if(top.begin(), top.end(), [itemType](const auto& node) {
    const CTreeItem* item = ItemOf(node.get());
    return item && item->GetItemType() == itemType;
  });
}

// Below the digital and the analog root, the folders left without children go (children
// first, so that a folder emptied by them goes too); then the service and input roots without
// children, unless the settings show empty main nodes.
void RemoveEmptyNodes(VisibleNodes& top) {
  std::function<void(QStandardItem*)> prune = [&](QStandardItem* owner) {
    // Backwards, because removing a row moves the later ones up; counting forwards would skip the
    // row after each removed one.
    for (int row = owner->rowCount() - 1; row >= 0; --row) {
      QStandardItem* child = owner->child(row);
      prune(child);
      const CTreeItem* item = ItemOf(child);
      // Only folders go, since a channel has no children either. The row's node is deleted here,
      // so `child` must not be used after this.
      if (child->rowCount() == 0 && item && item->IsFolder()) owner->removeRow(row);
    }
  };
  for (int type : {ITEM_DIGITAL, ITEM_ANALOG}) {
    auto root = FindTopNode(top, type);
    if (root != top.end()) prune(root->get());
  }
  // The setting protects only the roots: empty folders below the digital and analog root are gone
  // by now in either case.
  if (glbSettings->ShowEmptyMainNodes) return;
  // The play root is not in this list and stays even when empty. Each type is searched afresh
  // because an erase invalidates the iterators behind it.
  for (int type : {ITEM_DIGITAL, ITEM_ANALOG, ITEM_INPUT, ITEM_NETWORK}) {
    auto root = FindTopNode(top, type);
    if (root != top.end() && (*root)->rowCount() == 0) top.erase(root);
  }
}

// The children of the root get their favourite names; those "001 ..." texts sort them in
// favourite order.
void ApplyFavoriteNames(QStandardItem& root) {
  // Only the direct children are renamed; nodes deeper down keep their names. This runs before the
  // root joins the model, so a rename sends no signal.
  for (int row = 0; row < root.rowCount(); ++row) {
    QStandardItem* child = root.child(row);
    if (const CTreeItem* item = ItemOf(child)) {
      std::string text;
      item->GenerateFavoriteName(text, FAVORITE_OWN);
      child->setText(ToQString(text));
    }
  }
  root.sortChildren(0);
}

}  // namespace

// Makes the visible nodes for a list of hidden ones, depth first and outside the model. When a
// provider folder fails the filter but its services A and B pass, both land in `into`, next to the
// folder's siblings. The result is unsorted, and sorting is left to the caller.
void CChannelTree::MakeVisibleNodes(const CItemTree::NodeList& list, const TreeFilter& filter,
                                    VisibleNodes& into) {
  for (const auto& node : list) {
    // A node without an item counts as filtered out, so its children move up as well.
    if (!node->item || !PassesTreeFilter(*node->item, filter, BelowFavorite(node.get()))) {
      // Its children go to the nearest node above that is shown.
      MakeVisibleNodes(node->children, filter, into);
      continue;
    }
    std::unique_ptr<QStandardItem> made =
        std::make_unique<CVisibleNode>(node->item, ToQString(node->item->Name()));
    // The children are collected completely before they are sorted, so that those moved up from a
    // hidden folder are sorted in with the direct ones.
    VisibleNodes children;
    MakeVisibleNodes(node->children, filter, children);
    SortByTreeText(children, [](const std::unique_ptr<QStandardItem>& child) { return child->text(); });
    AdoptNodes(*made, children);
    into.push_back(std::move(made));
  }
}

// Replaces the whole visible tree, then restores the selection and the expanded nodes. traceError
// only decides whether a missing digital root is traced as an error or as information.
void CChannelTree::CopyAllTreeItems(TreeFilter filter, BOOL traceError) {
  if (!m_bInitialized) {
    TraceErr("Error Tree is not initialized!");
    return;
  }
  // The selection changes only outside the tree's lock: its report takes the frame's OSD lock,
  // and the frame tunes (taking the tree's lock) while holding that one.
  m_selection.clearCurrentIndex();
  // A unique_lock, because it is released by hand before the new selection is made.
  std::unique_lock<std::recursive_mutex> guard(m_lock);
  // Both marks point to nodes that are about to go. SelLastVisibleItem therefore fails until
  // SetCurrItem has been called twice on the new tree.
  m_previous = QPersistentModelIndex();
  m_current = QPersistentModelIndex();
  m_bBuilding = true;
  m_visible.removeRows(0, m_visible.rowCount());
  // Taken under the lock and before the nodes are made, so record and tree come from the same
  // state of the hidden tree. The cut filter replaces the parameter for the rest of the build.
  m_built = CurrentBuildInputs(filter);
  filter = m_built->filter;

  // The new tree is made whole before it joins the model, which then reports one insertion
  // instead of one per node. Children are sorted by text; top-level nodes keep the order of the
  // hidden tree, but for favourites, which are sorted in among them.
  VisibleNodes walked, top;
  MakeVisibleNodes(m_hidden.Roots(), filter, walked);
  // Only a favourite that sorts before the last node so far is put further up: with B and D in
  // place, a favourite C goes between them, while any other C goes behind D.
  for (auto& node : walked) {
    auto at = top.end();
    if (ItemOf(node.get())->IsFavorite() && !top.empty() &&
        CompareTreeText(node->text(), top.back()->text()) < 0) {
      at = std::upper_bound(top.begin(), top.end(), node, [](const auto& a, const auto& b) {
        return CompareTreeText(a->text(), b->text()) < 0;
      });
    }
    top.insert(at, std::move(node));
  }
  RemoveEmptyNodes(top);
  if (filter[FILTER_FAVORITES]) {
    auto digital = FindTopNode(top, ITEM_DIGITAL);
    if (digital != top.end())
      ApplyFavoriteNames(**digital);
    else if (traceError)
      TraceErr("CBDATreeView::CopyAllTreeItems() no visible digital root");
    else
      TraceMsg("Info: CBDATreeView::CopyAllTreeItems() no visible digital root");
  }
  // One by one: each joins with its whole subtree.
  for (auto& node : top) m_visible.appendRow(node.release());
  // Lowered only after the last node has joined, as an insertion reported without the flag would
  // drop the new record.
  m_bBuilding = false;

  const std::string lastProg = glbSettings->LastProg;
  // Folders have empty keys: an empty LastProg names nothing.
  QModelIndex select = lastProg.empty() ? QModelIndex() : FindVisibleByKey(lastProg);
  // When LastProg is empty or its programme is not in the visible tree, the first top-level node
  // is selected instead.
  if (!select.isValid()) select = GetRootNode();
  guard.unlock();
  if (select.isValid()) Select(select);
  if (!GetRootNode().isValid()) return;
  // The new nodes start closed in a view, so each item whose stored state is 2 (expanded) is
  // reported again through m_onExpandChanged.
  WalkVisibleNodes(m_visible.invisibleRootItem(), 0, [this](QStandardItem* node) {
    const CTreeItem* item = ItemOf(node);
    if (item && item->GetExpandState() == 2 && m_onExpandChanged)
      m_onExpandChanged(node->index(), true);
    return true;
  });
}

// Marks the audio and video folders below the play root as favourites where the settings ask for
// it. It only sets marks: a setting that is off leaves the folder as it is. The folders are found
// by their name in the current language, and only when they have children.
void CChannelTree::InitFavoriteNodes() {
  CTreeNode* play = m_hidden.Root(ITEM_PLAY);
  if (!play) return;
  const std::pair<const char*, int> folders[] = {{"IDS_MY_AUDIO", glbSettings->FavoriteNodeAudio},
                                                 {"IDS_MY_VIDEO", glbSettings->FavoriteNodeVideo}};
  for (const auto& [key, on] : folders) {
    CTreeNode* node = FindTreeNodeByName(play, glbLangMaster.LocalizeString(key));
    if (node && on) node->item->SetFavoriteID(FAVORITE_PLAIN);
  }
}

BOOL CChannelTree::SelLastProgram() {
  const std::string key = glbSettings->LastProg;
  // The programme has to be in both trees: one that is in the list but hidden by the filter gives
  // FALSE, and the selection stays.
  const QModelIndex index = FindHiddenNodeByKey(key) ? FindVisibleByKey(key) : QModelIndex();
  if (!index.isValid()) {
    TraceMsg("Info: SelLastProgram failed!");
    return FALSE;
  }
  Select(index);
  // Without a main window the node is still selected and the result is TRUE.
  if (IMainFrame* frame = m_services.GetMainWnd())
    frame->ExecCmdSetTreeItem(TRUE, GetTreeItem(index));
  return TRUE;
}

// ----- Hidden tree -----

CTreeNode* CChannelTree::InsertHidden(CTreeNode* parent, std::shared_ptr<CTreeItem> item) {
  // A null item gives a null node. The new node is not shown until the visible tree is built
  // again.
  return item ? m_hidden.Insert(parent, std::move(item)) : nullptr;
}

// Removes the node from the hidden tree only; its visible node is left to the caller, as in
// DeleteSelected. Afterwards the item lives only as long as someone else shares it, so the pointer
// may be dead on return.
BOOL CChannelTree::DelTreeItemHidden(const CTreeItem* item) {
  CTreeNode* node = m_hidden.FindNode(item);
  if (!node) {
    TraceErr("Error: Hidden Tree Item not found");
    return FALSE;
  }
  // The current mark is emptied whichever item goes, not only for the current one.
  m_current = QPersistentModelIndex();
  m_hidden.Remove(node);
  return TRUE;
}

void CChannelTree::DeleteChildrenHidden(int itemType) { m_hidden.RemoveChildren(m_hidden.Root(itemType)); }

// The play roots themselves stay in both trees; only what is below them goes.
void CChannelTree::EmptyPlayRoots() {
  DeleteChildrenHidden(ITEM_PLAY);
  DeleteChildrenVisible(ITEM_PLAY);
}

// The walk is not stopped at a match, so with duplicate keys the last node wins and each call
// costs a full walk. A null start means the whole hidden tree.
CTreeNode* CChannelTree::FindHiddenNodeByKey(const std::string& key, const CTreeNode* start) const {
  CTreeNode* found = nullptr;
  auto match = [&](CTreeNode* node) {
    if (node->item && node->item->IsEqualKey(key.c_str())) found = node;
    return true;
  };
  if (start)
    m_hidden.WalkFrom(start, match);
  else
    m_hidden.Walk(match);
  return found;
}

// Finds only nodes with children: a channel of the same name is passed over, and so is a folder
// that was just inserted and is still empty. The start node itself is not compared.
CTreeNode* CChannelTree::FindTreeNodeByName(const CTreeNode* start, const std::string& name) const {
  if (!start || !start->HasChildren()) return nullptr;
  CTreeNode* found = nullptr;
  m_hidden.WalkBelow(start, [&](CTreeNode* node) {
    if (node->HasChildren() && node->item && node->item->Name() == name) found = node;
    return true;
  });
  return found;
}

// Unlike FindTreeNodeByName this also finds nodes without children.
CTreeNode* CChannelTree::FindHiddenNodeByName(const CTreeNode* start, const std::string& name) const {
  CTreeNode* found = nullptr;
  m_hidden.WalkFrom(start, [&](CTreeNode* node) {
    if (node->item && node->item->Name() == name) found = node;
    return true;
  });
  return found;
}

CTreeNode* CChannelTree::FindHiddenByFavoriteID(int itemType, int id) const {
  CTreeNode* found = nullptr;
  m_hidden.WalkFrom(m_hidden.Root(itemType), [&](CTreeNode* node) {
    if (node->item && node->item->HasFavoriteID(id)) found = node;
    return true;
  });
  return found;
}

// Answers 1 or -1 and never 0, so the result must be compared and not used as a truth value.
int CChannelTree::HasDigitalItems() const {
  const CTreeNode* root = m_hidden.Root(ITEM_DIGITAL);
  return root && root->HasChildren() ? 1 : -1;
}

// ----- Visible tree -----

QModelIndex CChannelTree::GetRootNode() const {
  // The first top-level node of whatever type the filter left in front; an invalid index when the
  // tree is empty.
  if (m_visible.rowCount() == 0) {
    TraceMsg("CBDATreeView::GetRootNode() hRootNode = NULL");
    return {};
  }
  return m_visible.index(0, 0);
}

// Looks at the top level only. The index is invalid when the filter or the removal of empty roots
// took the root out.
QModelIndex CChannelTree::GetNodeVisible(int itemType) const {
  for (int row = 0; row < m_visible.rowCount(); ++row) {
    const QModelIndex index = m_visible.index(row, 0);
    CTreeItem* item = GetTreeItem(index);
    if (item && item->GetItemType() == itemType) return index;
  }
  return {};
}

// Null for an invalid index, for an index of another kind of model and for a node that carries no
// item. The item stays owned by the nodes that share it.
CTreeItem* CChannelTree::GetTreeItem(const QModelIndex& index) {
  if (!index.isValid()) return nullptr;
  auto* model = qobject_cast<const QStandardItemModel*>(index.model());
  return ItemOf(model ? model->itemFromIndex(index) : nullptr);
}

void CChannelTree::SetCurrItem() { SetCurrItem(GetCurrSelItem()); }

// The old current node becomes the previous one, where SelLastVisibleItem goes back to. Persistent
// indexes follow their node when rows move and become invalid when it is removed.
void CChannelTree::SetCurrItem(const QModelIndex& node) {
  m_previous = m_current;
  m_current = QPersistentModelIndex(node);
}

// Compares the pointer and not the key, so it can stop at the first hit.
QModelIndex CChannelTree::FindVisibleByItem(const CTreeItem* item) const {
  QStandardItem* found = nullptr;
  if (!item) return {};
  WalkVisibleNodes(m_visible.invisibleRootItem(), 0, [&](QStandardItem* node) {
    if (ItemOf(node) != item) return true;
    found = node;
    return false;
  });
  return found ? found->index() : QModelIndex();
}

QModelIndex CChannelTree::FindVisibleByKey(const std::string& key, const QModelIndex& start) const {
  if (m_visible.rowCount() == 0) return {};
  const QStandardItem* first = start.isValid() ? m_visible.itemFromIndex(start) : m_visible.item(0);
  if (!first) return {};
  // The walk begins at the start node's row below its parent. parent() is null for a top-level
  // item, whose siblings belong to the invisible root.
  const QStandardItem* owner = first->parent() ? first->parent() : m_visible.invisibleRootItem();
  QStandardItem* found = nullptr;
  WalkVisibleNodes(owner, first->row(), [&](QStandardItem* node) {
    const CTreeItem* item = ItemOf(node);
    if (item && item->IsEqualKey(key.c_str())) found = node;
    return true;
  });
  return found ? found->index() : QModelIndex();
}

QModelIndex CChannelTree::FindVisibleByName(const QModelIndex& start, const std::string& name) const {
  QModelIndex found;
  WalkVisible(start, [&](const QModelIndex& index) {
    CTreeItem* item = GetTreeItem(index);
    if (item && item->Name() == name) found = index;
    return true;
  });
  return found;
}

QModelIndex CChannelTree::FindVisibleByFavoriteID(int itemType, int id) const {
  QModelIndex found;
  WalkVisible(GetNodeVisible(itemType), [&](const QModelIndex& index) {
    CTreeItem* item = GetTreeItem(index);
    if (item && item->HasFavoriteID(id)) found = index;
    return true;
  });
  return found;
}

BOOL CChannelTree::SelectItemByKey(const std::string& key) {
  const QModelIndex index = FindVisibleByKey(key);
  if (!index.isValid()) return FALSE;
  Select(index);
  return TRUE;
}

// TRUE for a channel or file and FALSE for a folder; an index without an item counts as TRUE.
BOOL CChannelTree::IsNode(const QModelIndex& index) const {
  CTreeItem* item = GetTreeItem(index);
  if (!item) {
    TraceMsg("CBDATreeView::IsNode() pItem = NULL");
    return TRUE;
  }
  return !item->IsFolder();
}

// A change of the current node is reported to the frame at once, so this must not be called with
// the tree's lock held.
void CChannelTree::Select(const QModelIndex& index) {
  m_selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void CChannelTree::DeleteChildrenVisible(int itemType) {
  const QModelIndex root = GetNodeVisible(itemType);
  if (root.isValid()) m_visible.removeRows(0, m_visible.rowCount(root), root);
}

void CChannelTree::DeleteRootVisible(int itemType) {
  const QModelIndex root = GetNodeVisible(itemType);
  if (root.isValid()) m_visible.removeRow(root.row());
}

// Deletes the selected item from both trees, the hidden one first: if it is not found there, the
// visible tree stays untouched.
BOOL CChannelTree::DeleteSelected() {
  const QModelIndex selected = GetCurrSelItem();
  CTreeItem* item = GetTreeItem(selected);
  if (!item) return FALSE;
  // Roots are told by their picture and not by their place in the tree; they cannot be deleted.
  if (IsRootPicture(item->GetImage())) {
    TraceBeep();
    return FALSE;
  }
  if (!DelTreeItemHidden(item)) {
    TraceErr("Error DelTreeItemHidden");
    return FALSE;
  }
  // The index still holds, because removing the hidden node did not touch the visible model.
  if (!m_visible.removeRow(selected.row(), selected.parent())) {
    TraceErr("Error ctrlTree.DeleteItem");
    return FALSE;
  }
  return TRUE;
}

// ----- Navigation -----

bool CChannelTree::IsExpanded(const QModelIndex& index) const {
  CTreeItem* item = GetTreeItem(index);
  // State 2 is expanded, and SetExpanded writes 1 for collapsed. An invalid index counts as not
  // expanded, which CollapseVisibleItem relies on when nothing is selected.
  return item && item->GetExpandState() == 2;
}

// The state goes into the shared item, from where CopyAllTreeItems restores it after a rebuild;
// the callback passes it on.
void CChannelTree::SetExpanded(const QModelIndex& index, bool expanded) {
  if (CTreeItem* item = GetTreeItem(index)) item->SetExpandState(expanded ? 2 : 1);
  if (m_onExpandChanged) m_onExpandChanged(index, expanded);
}

// The node one line further down as the user sees the tree: the first child of an expanded node,
// or else the next sibling.
QModelIndex CChannelTree::NextShown(const QModelIndex& index) const {
  if (IsExpanded(index) && m_visible.rowCount(index) > 0) return m_visible.index(0, 0, index);
  // After the last child the search climbs: from the last service of provider 1 it goes on to
  // provider 2. It ends invalid when no ancestor has a later sibling.
  for (QModelIndex at = index; at.isValid(); at = at.parent()) {
    if (at.row() + 1 < m_visible.rowCount(at.parent()))
      return m_visible.index(at.row() + 1, 0, at.parent());
  }
  return {};
}

// Steps through all shown nodes from the top, so its cost grows with the number of open nodes.
QModelIndex CChannelTree::LastShown() const {
  QModelIndex last;
  for (QModelIndex at = m_visible.rowCount() ? m_visible.index(0, 0) : QModelIndex(); at.isValid();
       at = NextShown(at))
    last = at;
  return last;
}

BOOL CChannelTree::SelNextVisibleItem() {
  const QModelIndex selected = GetCurrSelItem();
  QModelIndex next = selected.isValid() ? NextShown(selected) : QModelIndex();
  // After the last shown node it goes round to the first; with nothing selected it fails instead.
  if (selected.isValid() && !next.isValid() && m_visible.rowCount() > 0) next = m_visible.index(0, 0);
  if (!next.isValid()) {
    TraceMsg("Info: SelNextVisibleItem failed!");
    return FALSE;
  }
  Select(next);
  return TRUE;
}

BOOL CChannelTree::SelPrevVisibleItem() {
  const QModelIndex selected = GetCurrSelItem();
  QModelIndex prev;
  if (selected.isValid() && selected.row() > 0) {
    prev = m_visible.index(selected.row() - 1, 0, selected.parent());
    // Goes down to the last shown node of the previous sibling: if that is an open folder with the
    // services A and B, B is selected and not the folder.
    while (IsExpanded(prev) && m_visible.rowCount(prev) > 0)
      prev = m_visible.index(m_visible.rowCount(prev) - 1, 0, prev);
  } else if (selected.isValid()) {
    prev = selected.parent();
    // A first child goes to its parent; the very first node has none and goes round to the last
    // shown one.
    if (!prev.isValid()) prev = LastShown();
  }
  if (!prev.isValid()) {
    TraceMsg("Info: SelPrevVisibleItem failed!");
    return FALSE;
  }
  Select(prev);
  return TRUE;
}

BOOL CChannelTree::SelLastVisibleItem() {
  if (!m_previous.isValid()) {
    TraceMsg("Info: SelLastVisibleItem failed!");
    return FALSE;
  }
  Select(m_previous);
  return TRUE;
}

// Looks for the next file after `start` in shown order, so files in closed folders are passed
// over. At the end of the tree it selects the first node and returns FALSE.
BOOL CChannelTree::SelNextPlayItem(const QModelIndex& start) {
  if (!start.isValid()) return FALSE;
  for (QModelIndex at = NextShown(start); at.isValid(); at = NextShown(at)) {
    CTreeItem* item = GetTreeItem(at);
    // A node without an item ends the search and leaves the selection where it was.
    if (!item) return FALSE;
    if (!item->IsFolder()) {
      Select(at);
      return TRUE;
    }
  }
  // No file after it: back to the top, nothing to play.
  if (m_visible.rowCount() > 0) Select(m_visible.index(0, 0));
  return FALSE;
}

BOOL CChannelTree::ExpandVisibleItem() {
  const QModelIndex selected = GetCurrSelItem();
  if (!selected.isValid()) {
    TraceMsg("Info: ExpandVisibleItem failed!");
    return FALSE;
  }
  SetExpanded(selected, true);
  return TRUE;
}

BOOL CChannelTree::CollapseVisibleItem() {
  const QModelIndex selected = GetCurrSelItem();
  // On an open node this closes the node itself, on a closed one or a channel the parent, which
  // then takes the selection so that it does not stay inside a closed branch.
  const QModelIndex target = IsExpanded(selected) ? selected : selected.parent();
  if (!target.isValid()) {
    TraceMsg("Info: CollapseVisibleItem failed!");
    return FALSE;
  }
  SetExpanded(target, false);
  if (target != selected) Select(target);
  return TRUE;
}

BOOL CChannelTree::ToggleVisibleItem() {
  const QModelIndex selected = GetCurrSelItem();
  // Chosen by children and not by state, unlike in CollapseVisibleItem: a closed folder opens
  // itself, while a channel acts on its parent.
  const QModelIndex target = m_visible.rowCount(selected) > 0 ? selected : selected.parent();
  if (!target.isValid()) {
    TraceMsg("Info: ToggleVisibleItem failed!");
    return FALSE;
  }
  const bool expand = !IsExpanded(target);
  SetExpanded(target, expand);
  if (target != selected) Select(target);
  // The play folder is refreshed only when it opens, not when it closes.
  CTreeItem* item = GetTreeItem(target);
  if (expand && item && item->GetItemType() == ITEM_PLAY && m_onRefreshPlayFolder)
    m_onRefreshPlayFolder(*item);
  return TRUE;
}

BOOL CChannelTree::IsCurrSelEmptyRoot() const {
  const QModelIndex selected = GetCurrSelItem();
  return selected.isValid() && !selected.parent().isValid() && m_visible.rowCount(selected) == 0;
}

// ----- The seam -----

ITreeItem* CChannelTree::GetHiddenRoot(int itemType) {
  CTreeNode* root = m_hidden.Root(itemType);
  if (!root) {
    TraceMsg("Info: GetNodeHidden == NULL");
    return nullptr;
  }
  return root->item.get();
}

// The two trees can answer differently for one key: an item the filter hides is found in the
// hidden tree only.
ITreeItem* CChannelTree::FindTreeItemByKey(int tree, const std::string& key) {
  CTreeItem* item = nullptr;
  if (tree == TREE_HIDDEN) {
    CTreeNode* node = FindHiddenNodeByKey(key);
    item = node ? node->item.get() : nullptr;
  } else if (tree == TREE_VISIBLE) {
    item = GetTreeItem(FindVisibleByKey(key));
  } else {
    TraceMsg("Info: Unknown TYPE_TREE!");
    return nullptr;
  }
  if (!item) TraceMsg("CBDATreeView::FindTreeItemByKey() pTreeItem = NULL");
  return item;
}

// Sets the marks below the node anew from the settings' list of keys; the node itself is not
// changed.
void CChannelTree::MarkEPGFavorites(ITreeItem* node) {
  CTreeNode* start = m_hidden.FindNode(node);
  if (!start) return;
  const std::vector<std::string>& keys = glbSettings->m_arrEpgFavorites;
  m_hidden.WalkBelow(start, [&](CTreeNode* at) {
    if (!at->item) return true;
    // Cleared first, so an item that is no longer in the list loses its mark. Nodes with children
    // stay at 0 even if their key is listed.
    at->item->SetEPGFavorite(0);
    if (!at->HasChildren() && std::find(keys.begin(), keys.end(), at->item->GetKey()) != keys.end())
      at->item->SetEPGFavorite(1);
    return true;
  });
}

// Appends the childless items below the node that pass the filter, in the order of the hidden
// tree. `rows` is not emptied first, and its item pointers are valid only while the items live.
// FALSE means that the node is not in the hidden tree; a search without hits is still TRUE.
BOOL CChannelTree::FillListWithItems(ITreeItem* node, std::vector<TreeListRow>& rows,
                                     const ListFilter& filter) {
  CTreeNode* start = m_hidden.FindNode(node);
  if (!start) return FALSE;
  m_hidden.WalkBelow(start, [&](CTreeNode* at) {
    CTreeItem* item = at->item.get();
    // The last argument is false, so unlike in the visible tree a favourite folder above does not
    // count for its channels.
    if (at->HasChildren() || !item || !PassesTreeFilter(*item, filter, false)) return true;
    if (filter[FILTER_NO_EPG_FAVORITES] && item->GetEPGFavorite()) return true;
    std::string text = item->Name();
    if (filter[FILTER_FAVORITES]) item->GenerateFavoriteName(text, FAVORITE_OWN);
    rows.push_back({item, text});
    return true;
  });
  return TRUE;
}
