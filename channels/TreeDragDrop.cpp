// Drag and drop inside the tree view: in favourites-only mode a service is dragged before
// another one, and the favourites of that folder are numbered in the new order. The drag stays
// inside the view (no system drag): the view tracks the mouse itself, draws the insert mark
// and moves a small picture of the dragged node with the cursor.
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "channels/BDATreeView.h"
#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/BDASettings.h"

namespace {

// Where the drag picture sits from the cursor.
const QPoint kPictureOffset(-35, -35);

}  // namespace

void CBDATreeView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (m_bDragging) {
    OnDragMove(pos);
    return;
  }
  if ((event->buttons() & Qt::LeftButton) && m_pressed.isValid() && !m_bDragRefused &&
      (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
    OnBeginDrag(m_pressed);
    if (m_bDragging) {
      OnDragMove(pos);
      return;
    }
  }
  QTreeView::mouseMoveEvent(event);
}

void CBDATreeView::mouseReleaseEvent(QMouseEvent* event) {
  m_pressed = QPersistentModelIndex();
  if (!m_bDragging) {
    QTreeView::mouseReleaseEvent(event);
    return;
  }
  OnDrop(event->position().toPoint());
  // The view's own press ends here too, without a click on the node under the cursor.
  setState(NoState);
}

void CBDATreeView::OnBeginDrag(const QModelIndex& index) {
  // One refusal per press.
  m_bDragRefused = true;
  if (!glbSettings->ShowHeart) {
    CfgBeep();
    return;
  }
  CTreeItem* item = GetTreeItem(index);
  if (!item || item->IsFolder()) return;
  m_bDragging = true;
  m_dragged = index;
  // The node's picture and text in white on black, a little wider than they need.
  auto* picture = new QLabel(this, Qt::ToolTip | Qt::FramelessWindowHint);
  picture->setAttribute(Qt::WA_DeleteOnClose);
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  const int icon = iconSize().width() > 0 ? iconSize().width() : 16;
  const QIcon nodeIcon = TreePicture(item->GetImage());
  QPixmap drawn(int((icon + 4 + fontMetrics().horizontalAdvance(index.data().toString())) * 1.5),
                std::max(visualRect(index).height(), icon));
  drawn.fill(Qt::black);
  {
    QPainter painter(&drawn);
    nodeIcon.paint(&painter, QRect(0, (drawn.height() - icon) / 2, icon, icon));
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(QRect(icon + 4, 0, drawn.width() - icon - 4, drawn.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
  }
  picture->setPixmap(drawn);
  picture->resize(drawn.size());
  m_pDragPicture = picture;
  picture->show();
}

void CBDATreeView::OnDragMove(const QPoint& pos) {
  m_insertMark = QPersistentModelIndex();
  if (m_pDragPicture) m_pDragPicture->move(viewport()->mapToGlobal(pos) + kPictureOffset);
  const QModelIndex target = indexAt(pos);
  m_dropTarget = target;
  CTreeItem* item = GetTreeItem(target);
  if (!item || item->IsFolder() || target == QModelIndex(m_dragged)) {
    viewport()->setCursor(Qt::ForbiddenCursor);
  } else {
    m_insertMark = target;
    viewport()->setCursor(Qt::DragMoveCursor);
  }
  viewport()->update();
}

void CBDATreeView::OnDrop(const QPoint& pos) {
  const QModelIndex target = indexAt(pos);
  CTreeItem* item = GetTreeItem(target);
  const QModelIndex dragged = m_dragged;
  if (item && !item->IsFolder() && target != dragged && dragged.isValid()) {
    CTreeItem* moved = GetTreeItem(dragged);
    const bool play = moved && moved->GetItemType() == ITEM_PLAY;
    const QPersistentModelIndex parent = target.parent();
    if (TransferItem(target, dragged) && !play) RenumberFavorites(parent, TRUE);
  }
  EndDrag();
}

void CBDATreeView::EndDrag() {
  m_bDragging = false;
  m_dragged = QPersistentModelIndex();
  m_dropTarget = QPersistentModelIndex();
  m_insertMark = QPersistentModelIndex();
  if (m_pDragPicture) m_pDragPicture->close();
  viewport()->unsetCursor();
  viewport()->update();
}

BOOL CBDATreeView::TransferItem(const QModelIndex& target, const QModelIndex& dragged) {
  CTreeItem* item = GetTreeItem(dragged);
  CTreeNode* hidden = item ? Hidden().FindNode(item) : nullptr;
  if (!hidden || !target.isValid()) {
    TraceErr("CBDATreeView::TransferItem() Could't Insert Item");
    return FALSE;
  }
  const std::shared_ptr<CTreeItem> shared = hidden->item;
  const bool wasCurrent = m_current == dragged;
  const bool wasPrevious = m_previous == dragged;
  const bool wasSelected = GetCurrSelItem() == dragged;
  const QPersistentModelIndex before(target);
  Visible().removeRow(dragged.row(), dragged.parent());
  const QModelIndex parent = before.parent();
  int row = before.row();
  // Nothing goes between a folder and the services after it.
  if (row > 0 && IsNode(Visible().index(row - 1, 0, parent)) == FALSE) row = 0;
  const QModelIndex moved = InsertVisibleAt(parent, row, shared, shared->Name());
  if (!moved.isValid()) {
    TraceErr("CBDATreeView::TransferItem() Could't Insert Item");
    return FALSE;
  }
  // The tree's current and previous item stay the same item.
  if (wasCurrent) m_current = moved;
  if (wasPrevious) m_previous = moved;
  if (wasSelected) Select(moved);
  return TRUE;
}

void CBDATreeView::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  if (!m_insertMark.isValid()) return;
  // The insert mark: a line before the node the dragged one would go.
  const QRect row = visualRect(m_insertMark);
  QPainter painter(viewport());
  painter.setPen(QPen(TreeColor(glbSettings ? DWORD(glbSettings->ColorTreeMark) : 0), 2));
  painter.drawLine(0, row.top(), viewport()->width(), row.top());
}
