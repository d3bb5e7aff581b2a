// The channel tree view: the left pane of the main window that shows the visible tree of
// CChannelTree with the tree's pictures, fonts and colours, and turns clicks and keys into the
// main window's commands. The one view registers itself in the program services while it lives.
//
// Keys: with a node selected, Delete deletes it (roots excepted) and Insert goes to the control;
// every other key is left to the main window (the event propagates to it), but for the up and
// down arrows while the parameter dialog is open on a service: they move the selection and the
// dialog shows the new one. Without a selected node every key goes to the control. GUI thread
// only.
//
// The mouse edits the tree (TreeCommands.cpp, TreeDragDrop.cpp): a right click opens the node's
// context menu (favourite mark, rename, file information and deletion, audio track) or, on a
// root without menu, opens or closes all its folders; play files are renamed in place (with
// "RenameFileDirect" the file too, never over another file); in favourites-only mode a service
// is dragged before another one, which renumbers the favourites of that folder; opening a play
// folder reads its subfolders from disk.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QTreeView>

#include <functional>
#include <memory>

#include "channels/ChannelTree.h"

class CPlayItem;
class QMenu;

class CBDATreeView : public QTreeView, public CChannelTree {
 public:
  explicit CBDATreeView(CProgramServices& services, QWidget* parent = nullptr);
  ~CBDATreeView() override;

  // The trees, then the look: pictures, item height, font and colours of the settings.
  BOOL InitTreeCtrl() override;
  QWidget* GetWidget() override { return this; }

  // --- Tree commands ---
  // The ids of the context menu's entries (each action's data); track entries count up from
  // MENU_FIRST_TRACK.
  enum MenuId : int { MENU_RENAME = 15, MENU_FAVORITE = 16, MENU_FILEINFO = 18,
                      MENU_FILEDELETE = 19, MENU_FIRST_TRACK = 22 };
  // Right click on the node at the viewport point; with Ctrl no menu is shown.
  void OnRightClick(const QPoint& pos, Qt::KeyboardModifiers modifiers);
  // Runs the context menu of the node's item: -1 without item, 0 when no menu is shown, else 1.
  int KontextMenu(const QModelIndex& index, const QPoint& globalPos);
  // The menu KontextMenu shows; null for an item without menu.
  std::unique_ptr<QMenu> BuildContextMenu(CTreeItem& item);
  // Carries out a chosen entry of the node's menu.
  void OnMenuCommand(const QModelIndex& index, int id, QMenu& menu);
  // Opens every closed folder of the visible root of the item type, or closes every open one
  // when the root is open.
  void CloseAllNodes(int itemType);
  // Gives the children of the visible node their favourite texts; with assign first the
  // favourite ids 4, 5, 6 ... in their visible order.
  void RenumberFavorites(const QModelIndex& parent, BOOL assign);
  // Moves the dragged node before the target (within the target's parent). FALSE on failure.
  BOOL TransferItem(const QModelIndex& target, const QModelIndex& dragged);
  // Starts editing the node's label; the end of the edit comes to OnEndLabelEdit.
  void StartRename(const QModelIndex& index);
  void OnEndLabelEdit(const QModelIndex& index, const QString& text);
  // Deletes a play file from disk (asking first unless "ShowFileRemoveDlg" says not to) and
  // every node of it from both trees. FALSE when it stays.
  BOOL DeletePlayFile(const CPlayItem& item);
  // The node opens: a play folder reads its subfolders (not for the tree's own expanding).
  void OnItemExpanded(const QModelIndex& index);

  // Shows the menu at the point and gives the chosen entry's id (0: none). Tests replace it.
  std::function<int(QMenu& menu, const QPoint& globalPos)> m_runMenu;
  // The drag state, for the paint and for tests.
  bool IsDragging() const { return m_bDragging; }
  QModelIndex DropTarget() const { return m_dropTarget; }
  QModelIndex InsertMark() const { return m_insertMark; }
  QLabel* DragPicture() const { return m_pDragPicture; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void ApplyLook();
  void OnClicked(const QModelIndex& index);
  // The bold mark and colour of a node follow its item's favourite state.
  void UpdateNodeLook(const QModelIndex& index);
  void ChooseTrack(CTreeItem& item, int id, QMenu& menu);
  void ToggleFavorite(CTreeItem& item);
  // Drag and drop (TreeDragDrop.cpp).
  void OnBeginDrag(const QModelIndex& index);
  void OnDragMove(const QPoint& pos);
  void OnDrop(const QPoint& pos);
  void EndDrag();

  bool m_bSilentExpand = false;  // the tree's own expanding: no disk reads
  bool m_bDragging = false;
  bool m_bDragRefused = false;  // the beep of this press was given
  QPoint m_pressPos;
  QPersistentModelIndex m_pressed;
  QPersistentModelIndex m_dragged;
  QPersistentModelIndex m_dropTarget;
  QPersistentModelIndex m_insertMark;
  QPointer<QLabel> m_pDragPicture;
  QPersistentModelIndex m_editing;  // the node whose label is edited
};
