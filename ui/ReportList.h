// The list in report view that the program's own lists build on: rows of text cells with a
// value per row, addressed by row and column as the dialogs address them.
//
// GUI thread only.
#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

class CReportList : public QTreeWidget {
 public:
  explicit CReportList(QWidget* parent = nullptr);

  // Inserts a column before `index` (past the end: appended) with its heading, alignment and
  // width in pixels; returns its index.
  int InsertColumn(int index, const std::string& heading, Qt::Alignment format, int width);
  int GetColumnCount() const { return columnCount(); }

  // Inserts a row before `row` (past the end: appended) with the text of column 0; returns
  // its index.
  int InsertItem(int row, const std::string& text);
  // FALSE for a row or column outside the list.
  BOOL SetItemText(int row, int column, const std::string& text);
  // Empty for a row or column outside the list.
  std::string GetItemText(int row, int column) const;
  // The row's value (a pointer of the dialog's, or a number); 0 for a row outside the list.
  BOOL SetItemData(int row, uintptr_t data);
  uintptr_t GetItemData(int row) const;
  int GetItemCount() const { return topLevelItemCount(); }
  BOOL DeleteItem(int row);
  void DeleteAllItems() { clear(); }

  // The row under the point (viewport coordinates), -1 when none; `column` gets the column
  // under it, -1 when none.
  int HitTestEx(const QPoint& point, int* column) const;
  // The cell's rectangle in viewport coordinates, its right edge within the viewport; empty
  // for a cell outside the list.
  QRect CellRect(int row, int column) const;
};
