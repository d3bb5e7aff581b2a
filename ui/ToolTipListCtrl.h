// A list in report view whose cells show their whole text as a tooltip (cut to the tooltip
// length), for columns too narrow for their values.
//
// GUI thread only.
#pragma once

#include "ui/ReportList.h"

class CToolTipListCtrl : public CReportList {
 public:
  explicit CToolTipListCtrl(QWidget* parent = nullptr);

  // The cell under the point (viewport coordinates) and its rectangle; an empty rectangle, row
  // and column -1, when there is none.
  QRect CellRectFromPoint(const QPoint& point, int* row, int* column) const;
  // The tool id of the cell: row × 1024 + column (modulo 1024) + 1; 0 for none.
  static int ToolId(int row, int column);
  // The tooltip of the cell under the point; empty when there is none.
  std::string CellToolTip(const QPoint& point) const;

 protected:
  bool viewportEvent(QEvent* event) override;
};
