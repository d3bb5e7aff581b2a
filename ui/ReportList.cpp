/*
 * Presents a tree widget as a flat list, its top-level items being the rows. InsertItem builds
 * each row as a Row, so that the value calls can reach the number through RowOf, while text and
 * alignment stay in the item's columns. InsertColumn and InsertItem both carry the heading's
 * alignment to the cells, so columns and rows may be added in either order.
 */
#include "ui/ReportList.h"

#include <QHeaderView>

namespace {

// A row with its value, which stays with the row whatever columns are inserted.
class Row : public QTreeWidgetItem {
 public:
  uintptr_t m_data = 0;
};

// Null for a null item too, so a row number outside the list and an item of another class take the
// same failure branch.
Row* RowOf(QTreeWidgetItem* item) { return dynamic_cast<Row*>(item); }

}  // namespace

CReportList::CReportList(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  // A tree widget starts with one column; dropping it lets the first InsertColumn create column 0.
  setColumnCount(0);
  // Otherwise the last column would be widened to fill the view and lose the width given to
  // InsertColumn.
  header()->setStretchLastSection(false);
  header()->setMinimumSectionSize(0);
}

int CReportList::InsertColumn(int index, const std::string& heading, Qt::Alignment format,
                              int width) {
  const int count = columnCount();
  if (index < 0 || index > count) index = count;
  if (count == 0)
    setColumnCount(1);
  else
    model()->insertColumn(index);
  const Qt::Alignment alignment = format | Qt::AlignVCenter;
  headerItem()->setText(index, QString::fromStdString(heading));
  headerItem()->setTextAlignment(index, alignment);
  setColumnWidth(index, width);
  for (int r = 0; r < topLevelItemCount(); ++r) topLevelItem(r)->setTextAlignment(index, alignment);
  return index;
}

int CReportList::InsertItem(int row, const std::string& text) {
  const int count = topLevelItemCount();
  if (row < 0 || row > count) row = count;
  auto* item = new Row;
  for (int c = 0; c < columnCount(); ++c)
    item->setTextAlignment(c, Qt::Alignment(headerItem()->textAlignment(c)));
  item->setText(0, QString::fromStdString(text));
  insertTopLevelItem(row, item);
  return row;
}

BOOL CReportList::SetItemText(int row, int column, const std::string& text) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item || column < 0 || column >= columnCount()) return FALSE;
  item->setText(column, QString::fromStdString(text));
  return TRUE;
}

std::string CReportList::GetItemText(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item || column < 0 || column >= columnCount()) return {};
  return item->text(column).toStdString();
}

BOOL CReportList::SetItemData(int row, uintptr_t data) {
  Row* item = RowOf(topLevelItem(row));
  if (!item) return FALSE;
  item->m_data = data;
  return TRUE;
}

uintptr_t CReportList::GetItemData(int row) const {
  const Row* item = RowOf(topLevelItem(row));
  return item ? item->m_data : 0;
}

BOOL CReportList::DeleteItem(int row) {
  QTreeWidgetItem* item = takeTopLevelItem(row);
  if (!item) return FALSE;
  // takeTopLevelItem hands over ownership, so the row is freed here; whatever its value points to
  // is left alone.
  delete item;
  return TRUE;
}

int CReportList::HitTestEx(const QPoint& point, int* column) const {
  const int col = header()->logicalIndexAt(point.x());
  if (column) *column = col;
  // Beyond the last column the row still counts: ask at the first column's place.
  const int x = col >= 0 ? point.x() : header()->sectionViewportPosition(0);
  const QModelIndex index = indexAt(QPoint(x, point.y()));
  return index.isValid() ? index.row() : -1;
}

QRect CReportList::CellRect(int row, int column) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  if (!item || column < 0 || column >= columnCount()) return {};
  QRect cell = visualItemRect(item);
  // setLeft keeps the right edge, so the width is set after it. In a viewport 200 wide, a section
  // at 150 with width 100 ends at 249 and is cut to 199; one starting at 300 gives an empty
  // rectangle.
  cell.setLeft(header()->sectionViewportPosition(column));
  cell.setWidth(header()->sectionSize(column));
  cell.setRight(std::min(cell.right(), viewport()->width() - 1));
  return cell;
}
