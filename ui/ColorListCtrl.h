// The job list's control: a list in report view that draws its rows itself, sorts by a column
// when its heading is clicked (ascending first, then each click turns the order), and edits a
// cell in place when the focused row is clicked again in an editable column.
//
// Row colours: the window colour; a selected row the highlight colour with the window colour as
// text while the list has the focus, else the window text on the inactive caption text colour; a
// disabled row (QTreeWidgetItem::setDisabled) its text in the inactive caption text colour.
//
// GUI thread only.
#pragma once

#include <QLineEdit>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/ReportList.h"

class CColorListCtrl;

// The in-place editor of one cell. Escape cancels, Enter and Escape give the focus back to the
// list; when the editor loses the focus it reports to the list and deletes itself.
class CInPlaceEdit : public QLineEdit {
 public:
  // Control id of the editor.
  static constexpr UINT EDIT_ID = 1000;

  CInPlaceEdit(CColorListCtrl* list, int row, int column, const std::string& text);

  int Row() const { return m_row; }
  int Column() const { return m_column; }
  BOOL IsCancelled() const { return m_bCancelled; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  friend class CColorListCtrl;
  void Widen();

  CColorListCtrl* m_pList;
  int m_row;
  int m_column;
  BOOL m_bCancelled = FALSE;
  bool m_bEnded = false;
};

class CColorListCtrl : public CReportList {
 public:
  // The end of an in-place edit: row, column and the text, none when it was cancelled.
  using EndLabelEdit =
      std::function<void(int row, int column, const std::optional<std::string>& text)>;

  explicit CColorListCtrl(QWidget* parent = nullptr);
  ~CColorListCtrl() override;

  // InsertColumn with the column's in-place editable flag.
  int InsertColumn(int index, const std::string& heading, Qt::Alignment format, int width,
                   BOOL editable = FALSE);
  // Cells of editable columns may be edited in place only while this is on (off at first).
  void SetEditLabels(BOOL on) { m_bEditLabels = on != FALSE; }
  void SetEndLabelEdit(EndLabelEdit handler) { m_endLabelEdit = std::move(handler); }
  // Header clicks sort only while sorting is on (on at first).
  void EnableSort(BOOL on) { m_bSortEnabled = on != FALSE; }

  // Opens the in-place editor over the cell; null when the cell is no cell or narrower than 5
  // pixels.
  CInPlaceEdit* EditSubLabel(int row, int column);
  CInPlaceEdit* CurrentEdit() const { return m_pEdit; }
  // Sorts the rows low to high (-1: the last row) by the column's text compared byte by byte,
  // case counting. Rows keep their cells, value, selection and state. FALSE when there is
  // nothing to sort or no such column.
  BOOL SortTextItems(int column, BOOL ascending, int low = 0, int high = -1);
  // A heading click: the order turns, the selection is cleared, the rows are sorted.
  void OnColumnClick(int column);
  BOOL IsSortAscending() const { return m_bSortAscending ? TRUE : FALSE; }

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  friend class CInPlaceEdit;
  void OnEditEnded(CInPlaceEdit* edit, const std::optional<std::string>& text);

  std::vector<BOOL> m_editable;
  bool m_bEditLabels = false;
  bool m_bSortEnabled = true;
  bool m_bSortAscending = false;  // turned before each sort, so the first sort is ascending
  EndLabelEdit m_endLabelEdit;
  CInPlaceEdit* m_pEdit = nullptr;
};
