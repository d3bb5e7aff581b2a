// The channel tree's logic: the hidden tree with every item, the visible tree rebuilt from it
// by the display filters, the roots, the look-ups, the navigation of the remote control and the
// channel list file. It needs no widget; CBDATreeView shows the visible model and adds the
// drawing and the input handling.
//
// The visible tree is a QStandardItemModel whose nodes share the items with the hidden tree.
// The current and the previous item are persistent indexes: they go empty with their node.
// Pointers handed out (ITreeItem*, CTreeNode*) are valid until the GUI thread returns to its
// event loop.
//
// The tree receives the program services: it tells the main window of selection changes, and
// its items tune through them.
//
// Threads: GUI thread only. The lock guards the visible model while a rebuild runs. Lock order:
// the main window's OSD lock, then this lock (the window tunes under its OSD lock); the selection
// therefore changes only outside this lock, since its report to the window takes the OSD lock.
#pragma once

#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QStandardItemModel>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "channels/ItemTree.h"
#include "channels/TreeFilter.h"
#include "seams/MainFrameApi.h"

// A node of the visible tree: shares its item with the hidden tree. It keeps its text itself;
// its picture, its font and colour (bold and the favourite colour for a favourite) and its flags
// (not editable) are those of the item and the settings when the node was made, until they are
// set: a long list's nodes are made without storing each role.
class CVisibleNode : public QStandardItem {
 public:
  static constexpr int kType = QStandardItem::UserType + 1;
  CVisibleNode(std::shared_ptr<CTreeItem> item, const QString& text);
  int type() const override { return kType; }
  QVariant data(int role) const override;
  void setData(const QVariant& value, int role) override;
  // The views ask several roles at once: through data() too.
  void multiData(QModelRoleDataSpan roleDataSpan) const override;
  CTreeItem* Item() const { return m_item.get(); }

 private:
  std::shared_ptr<CTreeItem> m_item;
  QString m_text;
  int m_image;
  bool m_bFavorite;
  bool m_bColored;  // the settings were there to give the colour
  QColor m_color;
};

class CChannelTree : public IBDATreeView {
 public:
  using TYPE_TREE = int;  // TREE_HIDDEN or TREE_VISIBLE

  // The services must outlive the tree.
  explicit CChannelTree(CProgramServices& services);
  virtual ~CChannelTree();
  CChannelTree(const CChannelTree&) = delete;
  CChannelTree& operator=(const CChannelTree&) = delete;

  // ----- Set-up and rebuild -----
  // Sets the trees up; a second run is refused. Widgets add their look (CBDATreeView).
  virtual BOOL InitTreeCtrl();
  BOOL IsInitialized() const { return m_bInitialized; }
  // The hidden root of the type; made (localised text, root picture, new item) when missing.
  CTreeNode* NewRootHidden(int itemType);
  CTreeNode* NewDigitalRootHidden() { return NewRootHidden(ITEM_DIGITAL); }
  CTreeNode* NewAnalogRootHidden() { return NewRootHidden(ITEM_ANALOG); }
  CTreeNode* NewInputRootHidden() { return NewRootHidden(ITEM_INPUT); }
  CTreeNode* NewPlayRootHidden() { return NewRootHidden(ITEM_PLAY); }
  // Gives an existing hidden root of type 1 to 5 its localised text and picture.
  void RenameRootHidden(int itemType);
  // Rebuilds the visible tree from the hidden one through the filter.
  void CopyAllTreeItems(TreeFilter filter, BOOL traceError);
  // The filter record of the settings and the application's layer flags.
  static TreeFilter MakeSettingsFilter();
  // Filters the tree again with the settings' record. A refresh always rebuilds, but for one
  // whose record differs from the last build's only in the scrambled rule while nothing it
  // built from has changed and no service is scrambled: that one would build the same tree.
  void RefreshVisibleTree(BOOL analogTV) override;
  // Marks the "My audio" and "My video" folders of the play root as favourites when set.
  void InitFavoriteNodes();
  // Hands the node of the last played service to the main window to be selected and played.
  BOOL SelLastProgram();

  // ----- Hidden tree -----
  CItemTree& Hidden() { return m_hidden; }
  const CItemTree& Hidden() const { return m_hidden; }
  CTreeNode* GetNodeHidden(int itemType) const { return m_hidden.Root(itemType); }
  // Inserts an item into the hidden tree (sorted under a parent); null parent: top level.
  CTreeNode* InsertHidden(CTreeNode* parent, std::shared_ptr<CTreeItem> item);
  // Deletes the hidden node that carries the item, with its subtree. FALSE when not found.
  BOOL DelTreeItemHidden(const CTreeItem* item);
  // Deletes every child of the hidden root of the type.
  void DeleteChildrenHidden(int itemType);
  // Empties the hidden and the visible play root (before a rescan of the media folders).
  void EmptyPlayRoots();
  // Look-ups in the hidden tree (the last match of the walk wins).
  CTreeNode* FindHiddenNodeByKey(const std::string& key, const CTreeNode* start = nullptr) const;
  // Below `start`: a node with children whose name equals the text.
  CTreeNode* FindTreeNodeByName(const CTreeNode* start, const std::string& name) const;
  CTreeNode* FindHiddenNodeByName(const CTreeNode* start, const std::string& name) const;
  CTreeNode* FindHiddenByFavoriteID(int itemType, int id) const;
  // 1 when the hidden digital root has children, else -1.
  int HasDigitalItems() const;

  // ----- Visible tree -----
  QStandardItemModel& Visible() { return m_visible; }
  QItemSelectionModel& Selection() { return m_selection; }
  QModelIndex GetRootNode() const;
  QModelIndex GetNodeVisible(int itemType) const;
  static CTreeItem* GetTreeItem(const QModelIndex& index);
  QModelIndex GetCurrSelItem() const { return m_selection.currentIndex(); }
  CTreeItem* GetCurrSelTreeItem() override { return GetTreeItem(GetCurrSelItem()); }
  QModelIndex GetCurrItem() const { return m_current; }
  CTreeItem* GetCurrTreeItem() const { return GetTreeItem(m_current); }
  CTreeItem* GetLastTreeItem() const { return GetTreeItem(m_previous); }
  // Previous := current; current := the selected node. The tuning command calls it.
  void SetCurrItem();
  // Previous := current; current := the node (invalid: no node is current).
  void SetCurrItem(const QModelIndex& node);
  // The visible node that carries the item itself; invalid when the filters hide it.
  QModelIndex FindVisibleByItem(const CTreeItem* item) const;
  QModelIndex FindVisibleByKey(const std::string& key, const QModelIndex& start = {}) const;
  QModelIndex FindVisibleByName(const QModelIndex& start, const std::string& name) const;
  QModelIndex FindVisibleByFavoriteID(int itemType, int id) const;
  BOOL SelectItemByKey(const std::string& key);
  // TRUE when the node's item is not a folder; a node without item also gives TRUE.
  BOOL IsNode(const QModelIndex& index) const;
  // Selects the node (with the caret).
  void Select(const QModelIndex& index);
  // Deletes the visible children of the root of the type / that root.
  void DeleteChildrenVisible(int itemType);
  void DeleteRootVisible(int itemType);
  // The Delete key on the selected node: its hidden node and subtree go, then the visible
  // node. Roots are refused (a beep): a deleted network root would never come back.
  BOOL DeleteSelected();

  // ----- Navigation of the remote control and keyboard (visible tree) -----
  BOOL SelNextVisibleItem();
  BOOL SelPrevVisibleItem();
  BOOL SelLastVisibleItem();
  BOOL SelNextPlayItem(const QModelIndex& start);
  BOOL ExpandVisibleItem();
  BOOL CollapseVisibleItem();
  BOOL ToggleVisibleItem();
  BOOL IsCurrSelEmptyRoot() const;
  // The widget follows expand changes through this (index, expanded).
  std::function<void(const QModelIndex&, bool)> m_onExpandChanged;
  // A play folder was expanded by toggle: the media library refreshes its folders.
  std::function<void(CTreeItem&)> m_onRefreshPlayFolder;

  // ----- The seam: what the settings pages and dialogs ask -----
  ITreeItem* GetHiddenRoot(int itemType) override;
  ITreeItem* FindTreeItemByKey(int tree, const std::string& key) override;
  void MarkEPGFavorites(ITreeItem* node) override;
  BOOL FillListWithItems(ITreeItem* node, std::vector<TreeListRow>& rows,
                         const ListFilter& filter) override;

  // ----- Channel list file ("List_%s.bda"; ChannelListFile.cpp) -----
  // Stores the hidden tree, or (loading) sets the trees up and reads the hidden tree from the
  // archive. FALSE when the archive failed or held a node of unknown type; the nodes read before
  // the damage stay.
  BOOL Serialize(platform::Archive& ar);
  // The document's open at start-up: Serialize from the file. A file that cannot be read whole
  // is copied to a name of its own (CBDASettings::KeepDamagedListFile), so that later saves
  // cannot replace it; then its backup "<path>.bak" takes its place when that reads whole and
  // holds at least as many nodes as were read (TRUE), else the part read stays (FALSE). What
  // the user finds is noted with the kept copy. FALSE on any other failure.
  BOOL LoadListFile(const std::string& path) override;
  // The last save at exit: the visible roots go, the video inputs and play files are left out
  // of the file, and after writing the service roots are emptied. FALSE when it cannot be
  // written (the old file stays).
  BOOL SaveListFileOnClose(const std::string& path) override;
  std::unique_ptr<IChannelList> ReadListFile(const std::string& path) override;
  // A tree without a view (the view's tree gives its widget).
  QWidget* GetWidget() override { return nullptr; }
  // Takes over the hidden tree of the list (roots 1 to 4 made when missing) and rebuilds the
  // visible tree.
  void ReplaceTrees(std::unique_ptr<IChannelList> list) override;
  BOOL SaveListFile(const std::string& path) override;
  // The "Version 005" text export of the digital services; FALSE (the old file kept) when it
  // cannot be written whole.
  BOOL ExportChannellsit(const std::string& path) override;

  std::recursive_mutex& Lock() { return m_lock; }

 protected:
  // The visible nodes of the hidden nodes of `list` that pass the filter, each with its
  // children sorted by text, into `into`: a node that fails leaves its children to the
  // nearest node above that passes.
  void MakeVisibleNodes(const CItemTree::NodeList& list, const TreeFilter& filter,
                        std::vector<std::unique_ptr<QStandardItem>>& into);
  // Inserts a visible node for the item under `parent` (invalid: top level), sorted by text
  // under a parent; returns its index.
  QModelIndex InsertVisible(const QModelIndex& parent, const std::shared_ptr<CTreeItem>& item,
                            const std::string& text);
  // The same at a given row.
  QModelIndex InsertVisibleAt(const QModelIndex& parent, int row, const std::shared_ptr<CTreeItem>& item,
                              const std::string& text);
  // Visible nodes in pre-order from `start` (node, descendants, following siblings).
  template <class Visitor>
  bool WalkVisible(const QModelIndex& start, Visitor&& visit) const;
  // The same from row `row` of `owner`, node by node without model indexes.
  template <class Visitor>
  static bool WalkVisibleNodes(const QStandardItem* owner, int row, Visitor&& visit);
  QModelIndex NextShown(const QModelIndex& index) const;
  QModelIndex LastShown() const;
  void SetExpanded(const QModelIndex& index, bool expanded);
  bool IsExpanded(const QModelIndex& index) const;
  // A favourite node above the hidden node.
  static bool BelowFavorite(const CTreeNode* node);

  // What the visible tree was last built from whole. Kept while the visible tree is only what
  // that build made: any other change of the model forgets it.
  struct BuiltFrom {
    TreeFilter filter;            // with the analog values as the build used them
    uint64_t hiddenRevision = 0;  // the hidden tree's structure
    int sortList = 0, showNodesMedia = 0, showEmptyMainNodes = 0;
    DWORD colorText = 0, colorFavorite = 0;
    bool scrambledMet = false;  // the hidden tree held a service scrambled (1)
    bool operator==(const BuiltFrom&) const = default;
  };
  BuiltFrom CurrentBuildInputs(TreeFilter filter) const;
  // TRUE when building through `filter` now would make the visible tree there is.
  bool BuildsTheSameTree(const TreeFilter& filter) const;

  CProgramServices& m_services;
  CItemTree m_hidden{m_services};
  // Before the model: its last signals reach them.
  std::optional<BuiltFrom> m_built;
  bool m_bBuilding = false;  // the model's changes are the rebuild's own
  QStandardItemModel m_visible;
  QItemSelectionModel m_selection{&m_visible};
  QPersistentModelIndex m_current;
  QPersistentModelIndex m_previous;
  bool m_bInitialized = false;
  std::recursive_mutex m_lock;

  // The media library inserts its nodes into both trees.
  friend class CMediaLibrary;
};

template <class Visitor>
bool CChannelTree::WalkVisible(const QModelIndex& start, Visitor&& visit) const {
  if (!start.isValid()) return true;
  const QModelIndex parent = start.parent();
  for (int row = start.row(); row < m_visible.rowCount(parent); ++row) {
    const QModelIndex index = m_visible.index(row, 0, parent);
    if (!visit(index)) return false;
    if (m_visible.rowCount(index) > 0 && !WalkVisible(m_visible.index(0, 0, index), visit))
      return false;
  }
  return true;
}

template <class Visitor>
bool CChannelTree::WalkVisibleNodes(const QStandardItem* owner, int row, Visitor&& visit) {
  for (; row < owner->rowCount(); ++row) {
    QStandardItem* node = owner->child(row);
    if (!visit(node)) return false;
    if (node->rowCount() > 0 && !WalkVisibleNodes(node, 0, visit)) return false;
  }
  return true;
}

// A new item of the item type with its default constructor; null for another type.
std::shared_ptr<CTreeItem> CreateTreeItem(int itemType);
// The tree's picture of a TypeBMP index (16 x 16); a null icon outside 0..15.
QIcon TreePicture(int image);
// A colour of the settings (0x00BBGGRR) as Qt's.
QColor TreeColor(DWORD color);
