/*
 * Paints the rows of a report list, sorts them on heading clicks and runs an in-place cell editor.
 * A left click on the row that is already current opens the editor as a child of the viewport.
 * From then on the focus decides: Enter, Escape, scrolling or opening another editor moves it to
 * the list, and the editor's focusOutEvent reports once through OnEditEnded and schedules its own
 * deletion. A heading click goes through OnColumnClick to SortTextItems, which sorts copies of the
 * texts and then puts the items back in the new order.
 */
#include "ui/ColorListCtrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <utility>

namespace {

// Cell texts start this far inside their column and end this far before its end.
constexpr int kTextLead = 2;
constexpr int kTextTail = 8;

// The rows take the system's colours, whether the window is active or not.
QColor SystemColour(const QPalette& palette, QPalette::ColorRole role) {
  // Naming the Active group keeps Qt from choosing its inactive or disabled colours by the state
  // of the widget.
  return palette.color(QPalette::Active, role);
}
// The system's inactive caption text colour: selected rows of an unfocused list and disabled
// rows use it.
QColor InactiveCaptionText(const QPalette& palette) {
  return SystemColour(palette, QPalette::Midlight);
}

// One row during a sort. The text is converted once instead of at each comparison, and the
// selection is noted because an item loses it when it is taken out of the tree.
struct SortRow {
  QTreeWidgetItem* item;
  std::string text;
  bool selected;
};

// Quicksort with the middle row as pivot; equal rows are not exchanged.
void QuickSort(std::vector<SortRow>& rows, bool ascending, int low, int high) {
  if (high <= low) return;
  int lo = low;
  int hi = high;
  // The pivot is a copy, since the swaps below may move the row it came from.
  const std::string pivot = rows[size_t((lo + hi) / 2)].text;
  const auto before = [ascending](const std::string& a, const std::string& b) {
    return ascending ? a < b : a > b;
  };
  // Ends with low..hi holding nothing that sorts after the pivot and lo..high nothing that sorts
  // before it. Ascending b, c, a has pivot c: lo stops at c, hi at a, they swap to b, a, c, and
  // only the first two rows still need sorting.
  while (lo <= hi) {
    while (lo < high && before(rows[size_t(lo)].text, pivot)) ++lo;
    while (hi > low && before(pivot, rows[size_t(hi)].text)) --hi;
    if (lo <= hi) {
      // Both indexes step on even without a swap, otherwise equal rows would loop forever. Equal
      // rows can still change their order: b, b, a swaps the first b with a, which puts it behind
      // the second.
      if (rows[size_t(lo)].text != rows[size_t(hi)].text) std::swap(rows[size_t(lo)], rows[size_t(hi)]);
      ++lo;
      --hi;
    }
  }
  if (low < hi) QuickSort(rows, ascending, low, hi);
  if (lo < high) QuickSort(rows, ascending, lo, high);
}

}  // namespace

CInPlaceEdit::CInPlaceEdit(CColorListCtrl* list, int row, int column, const std::string& text)
    : QLineEdit(list->viewport()), m_pList(list), m_row(row), m_column(column) {
  setObjectName(QString::number(EDIT_ID));
  setFont(list->font());
  setText(QString::fromStdString(text));
  setFrame(true);
}

bool CInPlaceEdit::event(QEvent* event) {
  // Enter, Escape, Delete and Control keys belong to the editor, not to the dialog's
  // shortcuts or default button.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
        key->key() == Qt::Key_Escape || key->key() == Qt::Key_Delete ||
        (key->modifiers() & Qt::ControlModifier)) {
      // Accepting the override makes Qt deliver the key to the editor as an ordinary key press.
      event->accept();
      return true;
    }
  }
  return QLineEdit::event(event);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Must be set before setFocus below, because the loss of focus leads to focusOutEvent, which
      // reads it.
      m_bCancelled = TRUE;
      [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
      m_pList->setFocus();
      event->accept();
      return;
    default:
      QLineEdit::keyPressEvent(event);
      Widen();
  }
}

// Grows the editor with its text, up to the viewport's right edge, and never shrinks it. At x 100
// and width 80, a text needing 150 in a viewport 220 wide ends at 220, so the width becomes 120.
void CInPlaceEdit::Widen() {
  const int wanted = fontMetrics().horizontalAdvance(text()) + 5;
  if (wanted <= width()) return;
  const int right = std::min(x() + wanted, m_pList->viewport()->width());
  resize(std::max(width(), right - x()), height());
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (m_bEnded) return;
  // Set before the report, so that a further focus change caused by the handler cannot report a
  // second time.
  m_bEnded = true;
  const std::optional<std::string> result =
      m_bCancelled ? std::nullopt : std::optional<std::string>(text().toStdString());
  m_pList->OnEditEnded(this, result);
  // Deletion waits for the event loop because the editor is still inside its own event handler.
  deleteLater();
}

CColorListCtrl::CColorListCtrl(QWidget* parent) : CReportList(parent) {
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Qt's own editing stays off; cells are edited through EditSubLabel instead.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  header()->setSectionsClickable(true);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
    if (m_bSortEnabled) OnColumnClick(column);
  });
}

CColorListCtrl::~CColorListCtrl() {
  // An open editor dies with the viewport; it must not report to a list being destroyed.
  if (m_pEdit) m_pEdit->m_bEnded = true;
}

int CColorListCtrl::InsertColumn(int index, const std::string& heading, Qt::Alignment format,
                                 int width, BOOL editable) {
  const int at = CReportList::InsertColumn(index, heading, format, width);
  // The flag goes in at the index the base class returned, so the flags of later columns move
  // along with them. Inserting an editable column at 1 into {FALSE, TRUE} gives {FALSE, TRUE,
  // TRUE}.
  m_editable.insert(m_editable.begin() + std::min<std::ptrdiff_t>(at, std::ptrdiff_t(m_editable.size())),
                    editable);
  return at;
}

// Paints the complete row without calling the base class, so nothing appears in a row except what
// is drawn here.
void CColorListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QTreeWidgetItem* item = itemFromIndex(index);
  if (!item) return;
  const QPalette& colours = palette();
  QColor back = SystemColour(colours, QPalette::Base);
  QColor text = SystemColour(colours, QPalette::Text);
  if (selectionModel()->isSelected(index)) {
    if (hasFocus()) {
      back = SystemColour(colours, QPalette::Highlight);
      text = SystemColour(colours, QPalette::Base);
    } else {
      back = InactiveCaptionText(colours);
    }
  }
  if (item->isDisabled()) text = InactiveCaptionText(colours);
  painter->fillRect(option.rect, back);
  painter->setPen(text);
  painter->setFont(font());
  for (int column = 0; column < columnCount(); ++column) {
    if (isColumnHidden(column)) continue;
    // A column 100 wide leaves 90 for its text; one of 10 or less shows none.
    const QRect cell(columnViewportPosition(column) + kTextLead, option.rect.top(),
                     columnWidth(column) - kTextLead - kTextTail, option.rect.height());
    if (cell.width() <= 0) continue;
    const auto alignment = Qt::Alignment(item->textAlignment(column)) & Qt::AlignHorizontal_Mask;
    painter->drawText(cell, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine),
                      item->text(column));
  }
  if (hasFocus() && currentIndex().row() == index.row()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = option.rect;
    focus.backgroundColor = back;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, this);
  }
}

void CColorListCtrl::mousePressEvent(QMouseEvent* event) {
  int column = -1;
  const int row = HitTestEx(event->position().toPoint(), &column);
  // Read before the base class handles the press, which may make the clicked row current; read
  // later, the first click on a row would already open the editor.
  const bool wasCurrent = row >= 0 && currentIndex().isValid() && currentIndex().row() == row;
  CReportList::mousePressEvent(event);
  if (event->button() != Qt::LeftButton || !wasCurrent || column <= 0) return;
  if (m_bEditLabels && size_t(column) < m_editable.size() && m_editable[size_t(column)])
    EditSubLabel(row, column);
}

void CColorListCtrl::scrollContentsBy(int dx, int dy) {
  // Scrolling ends an open edit: the editor loses the focus and reports.
  if (m_pEdit) setFocus();
  CReportList::scrollContentsBy(dx, dy);
}

CInPlaceEdit* CColorListCtrl::EditSubLabel(int row, int column) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item || column < 0 || column >= columnCount()) return nullptr;
  // Comes before any position is measured, because scrolling moves the cells and also ends an open
  // edit.
  scrollToItem(item);
  const int width = columnWidth(column);
  if (width <= 4) return nullptr;
  int left = columnViewportPosition(column);
  if (left < 0 || left > viewport()->width()) {
    // For a column that starts left of the viewport, left is negative and the bar moves back. The
    // position is then read again, as the scroll has changed it.
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left);
    left = columnViewportPosition(column);
  }
  // The end-of-edit handler can run inside this call. The item is used afterwards, so the handler
  // must not delete its row.
  if (m_pEdit) setFocus();  // one editor at a time
  const QRect rowRect = visualItemRect(item);
  const int x = left + 4;
  // A column at 100 with width 80 gives an editor from 104 to 177, unless the viewport ends
  // sooner.
  const int right = std::min(left + width - 3, viewport()->width());
  auto* edit = new CInPlaceEdit(this, row, column, item->text(column).toStdString());
  edit->setAlignment(Qt::Alignment(item->textAlignment(column)) & Qt::AlignHorizontal_Mask);
  edit->setGeometry(x, rowRect.top(), std::max(right - x, 1), rowRect.height());
  edit->show();
  edit->setFocus();
  edit->selectAll();
  m_pEdit = edit;
  return edit;
}

void CColorListCtrl::OnEditEnded(CInPlaceEdit* edit, const std::optional<std::string>& text) {
  // Cleared before the handler runs, so the handler finds no open editor and may start a new one.
  if (m_pEdit == edit) m_pEdit = nullptr;
  if (m_endLabelEdit) m_endLabelEdit(edit->Row(), edit->Column(), text);
}

BOOL CColorListCtrl::SortTextItems(int column, BOOL ascending, int low, int high) {
  const int count = topLevelItemCount();
  // In an empty list high stays -1, and the check below returns FALSE, as it does for a single
  // row.
  if (high == -1) high = count - 1;
  if (column < 0 || column >= columnCount() || low < 0 || high >= count || high <= low)
    return FALSE;
  QTreeWidgetItem* current = currentItem();
  std::vector<SortRow> rows;
  for (int r = low; r <= high; ++r) {
    QTreeWidgetItem* item = topLevelItem(r);
    rows.push_back({item, item->text(column).toStdString(), item->isSelected()});
  }
  QuickSort(rows, ascending != FALSE, 0, int(rows.size()) - 1);
  // Taking rows from the end keeps the indexes of the remaining ones valid. Until they are
  // inserted again the items belong to no tree, so nothing may return in between.
  for (int r = high; r >= low; --r) takeTopLevelItem(r);
  for (size_t i = 0; i < rows.size(); ++i) {
    insertTopLevelItem(low + int(i), rows[i].item);
    rows[i].item->setSelected(rows[i].selected);
  }
  // NoUpdate makes the row current again without touching the selection just restored.
  if (current) setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  return TRUE;
}

void CColorListCtrl::OnColumnClick(int column) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool focused = hasFocus();
  setEnabled(false);
  // One direction serves all columns: if the first click sorts column 1 ascending, a following
  // click on column 2 sorts that one descending.
  m_bSortAscending = !m_bSortAscending;
  clearSelection();
  SortTextItems(column, m_bSortAscending ? TRUE : FALSE, 0, -1);
  setEnabled(true);
  if (focused) setFocus();  // disabling took it away
  QApplication::restoreOverrideCursor();
}
