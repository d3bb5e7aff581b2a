/*
 * Answers the viewport's tooltip events with the text of the cell under the mouse, using
 * CellRectFromPoint for both the text and the area in which the tip stays, and passes other events
 * on to CReportList.
 */
#include "ui/ToolTipListCtrl.h"

#include <QHelpEvent>
#include <QToolTip>

#include "settings/DisplayText.h"

CToolTipListCtrl::CToolTipListCtrl(QWidget* parent) : CReportList(parent) {}

QRect CToolTipListCtrl::CellRectFromPoint(const QPoint& point, int* row, int* column) const {
  int col = -1;
  int r = HitTestEx(point, &col);
  // HitTestEx still reports the row to the right of the last column, but no cell lies there.
  if (col < 0) r = -1;
  if (row) *row = r;
  if (column) *column = r < 0 ? -1 : col;
  return r < 0 ? QRect() : CellRect(r, col);
}

int CToolTipListCtrl::ToolId(int row, int column) {
  if (row < 0 || column < 0) return 0;
  // Row 2, column 3 gives 2 × 1024 + 3 + 1 = 2052; the added 1 keeps the first cell apart from 0,
  // which means none.
  return row * 1024 + column % 1024 + 1;
}

std::string CToolTipListCtrl::CellToolTip(const QPoint& point) const {
  int row = -1;
  int column = -1;
  CellRectFromPoint(point, &row, &column);
  if (ToolId(row, column) == 0) return {};
  return CutToolTipText(GetItemText(row, column));
}

bool CToolTipListCtrl::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return CReportList::viewportEvent(event);
  auto* help = static_cast<QHelpEvent*>(event);
  int row = -1;
  int column = -1;
  const QRect cell = CellRectFromPoint(help->pos(), &row, &column);
  const std::string text = CellToolTip(help->pos());
  if (text.empty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    // The tip stays while the mouse is within the cell.
    QToolTip::showText(help->globalPos(), QString::fromStdString(text), viewport(), cell);
  }
  return true;
}
