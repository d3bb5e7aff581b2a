// The report lists: sorting by a heading click, the in-place editor, row drawing, cell tooltips.
#include <QHeaderView>
#include <QLineEdit>

#include "ui/ColorListCtrl.h"
#include "ui/ToolTipListCtrl.h"
#include "tests/app/AppTestSupport.h"

namespace app_test {
namespace {

// Drives the list controls the way a user does, with heading clicks, mouse and key events sent
// straight to the widgets, and reads back cells, editor and painted pixels. Fill() gives the rows
// known texts and values, Column() reads one column from top to bottom, and ClickCell() aims at
// the middle of a cell. Positions come from CellRect() and are viewport coordinates, so a list has
// to be sized, and in most cases shown, before they are used.
class ListControlsTest : public AppTest {
 protected:
  // A job list of three columns (the second editable) and the rows' texts, each row carrying
  // its number as value.
  void Fill(CColorListCtrl& list, const std::vector<std::pair<std::string, std::string>>& rows) {
    list.InsertColumn(0, "Day", Qt::AlignLeft, 80);
    list.InsertColumn(1, "Start", Qt::AlignLeft, 120, TRUE);
    list.InsertColumn(2, "File", Qt::AlignRight, 150);
    for (size_t i = 0; i < rows.size(); ++i) {
      const int row = list.InsertItem(int(i), rows[i].first);
      list.SetItemText(row, 1, rows[i].second);
      list.SetItemText(row, 2, "file" + std::to_string(i) + ".ts");
      // The value 100 + i matches the file name in column 2, so after a sort the tests can tell
      // whether a row moved as a whole: value 102 belongs to file2.ts.
      list.SetItemData(row, 100 + i);
    }
  }
  static std::vector<std::string> Column(const CReportList& list, int column) {
    std::vector<std::string> out;
    for (int r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetItemText(r, column));
    return out;
  }
  // A click into the cell, in viewport coordinates.
  static void ClickCell(CColorListCtrl& list, int row, int column) {
    const QPoint at = list.CellRect(row, column).center();
    Mouse(list.viewport(), QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at);
    Mouse(list.viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at);
  }
};

TEST_F(ListControlsTest, HeadingClicksSortAscendingThenDescending) {
  CColorListCtrl list;
  Fill(list, {{"Mo", "03.01.2024"}, {"Di", "02.02.2024"}, {"Mi", "02.01.2024"},
              {"Do", "10.01.2024"}, {"Fr", "02.01.2024"}});
  list.header()->sectionClicked(1);
  // The dates are compared as text, not as dates: 02.02.2024 comes before 03.01.2024 because its
  // first differing character is smaller.
  EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"02.01.2024", "02.01.2024", "02.02.2024",
                                                         "03.01.2024", "10.01.2024"}));
  EXPECT_TRUE(list.IsSortAscending());
  // Rows keep their cells and values.
  for (int r = 0; r < list.GetItemCount(); ++r)
    EXPECT_EQ(list.GetItemText(r, 2), "file" + std::to_string(list.GetItemData(r) - 100) + ".ts");
  // A second click on the same heading turns the order round, while the click on another heading
  // further down begins with ascending again.
  list.header()->sectionClicked(1);
  EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"10.01.2024", "03.01.2024", "02.02.2024",
                                                         "02.01.2024", "02.01.2024"}));
  // Byte order: capitals before small letters.
  list.header()->sectionClicked(0);
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Di", "Do", "Fr", "Mi", "Mo"}));
  list.EnableSort(FALSE);
  // Another click on this heading would turn the order to descending, so the unchanged column
  // shows that the click was ignored.
  list.header()->sectionClicked(0);
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Di", "Do", "Fr", "Mi", "Mo"}));
}

TEST_F(ListControlsTest, SortKeepsTheSelectionAndSortsARange) {
  CColorListCtrl list;
  Fill(list, {{"d", ""}, {"c", ""}, {"b", ""}, {"a", ""}});
  list.topLevelItem(1)->setSelected(true);  // "c"
  // Sorts rows 1 to 2, both included: d, c, b, a becomes d, b, c, a. The selection belongs to the
  // row "c" and moves with it from 1 to 2.
  EXPECT_TRUE(list.SortTextItems(0, TRUE, 1, 2));
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"d", "b", "c", "a"}));
  EXPECT_TRUE(list.topLevelItem(2)->isSelected());
  EXPECT_FALSE(list.SortTextItems(0, TRUE, 2, 2)) << "nothing to sort";
  EXPECT_FALSE(list.SortTextItems(5, TRUE)) << "no such column";
}

TEST_F(ListControlsTest, InPlaceEditReportsTheTextOrNoneWhenCancelled) {
  CColorListCtrl list;
  list.resize(400, 200);
  Fill(list, {{"Mo", "03.01.2024"}, {"Di", "02.02.2024"}});
  list.SetEditLabels(TRUE);
  std::vector<std::pair<int, std::optional<std::string>>> ends;
  list.SetEndLabelEdit([&](int row, int column, const std::optional<std::string>& text) {
    // Row and column are packed into one number, so 11 stands for row 1, column 1 and 1 for row 0,
    // column 1.
    ends.push_back({row * 10 + column, text});
  });
  list.show();
  list.setFocus();
  // Row 1 is made the current one first, because a click opens the editor only in the row that
  // already has the focus.
  list.setCurrentItem(list.topLevelItem(1));

  // A click into an editable cell of the focused row opens the editor over the cell.
  ClickCell(list, 1, 1);
  CInPlaceEdit* edit = list.CurrentEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text().toStdString(), "02.02.2024");
  EXPECT_EQ(edit->selectedText(), edit->text());
  const QRect cell = list.CellRect(1, 1);
  EXPECT_EQ(edit->x(), cell.x() + 4);
  edit->setText("05.02.2024");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  QFocusEvent out(QEvent::FocusOut);
  // Losing the focus also ends an edit. After Return this must not report the text a second time,
  // so exactly one end is expected.
  QApplication::sendEvent(edit, &out);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].first, 11);
  EXPECT_EQ(ends[0].second, std::optional<std::string>("05.02.2024"));
  EXPECT_EQ(list.CurrentEdit(), nullptr);

  // Escape: a null text.
  edit = list.EditSubLabel(0, 1);
  ASSERT_NE(edit, nullptr);
  edit->setText("changed");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(edit, &escape);
  EXPECT_TRUE(edit->IsCancelled());
  // The focus event completes the cancelled edit. The callback still comes, but without a text, so
  // its receiver can tell a cancel from an emptied cell.
  QApplication::sendEvent(edit, &out);
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[1].first, 1);
  EXPECT_FALSE(ends[1].second.has_value());

  // Columns that are not editable, and a list without the edit style, open none.
  ClickCell(list, 1, 2);
  EXPECT_EQ(list.CurrentEdit(), nullptr);
  list.SetEditLabels(FALSE);
  ClickCell(list, 1, 1);
  EXPECT_EQ(list.CurrentEdit(), nullptr);
  list.setColumnWidth(1, 4);
  EXPECT_EQ(list.EditSubLabel(1, 1), nullptr) << "too narrow";
}

TEST_F(ListControlsTest, HitTestFindsRowAndColumn) {
  CColorListCtrl list;
  list.resize(400, 200);
  Fill(list, {{"Mo", "a"}, {"Di", "b"}});
  list.show();
  // Starts at -2, a value the hit test does not give here, so that a -1 found later was really
  // written by it.
  int column = -2;
  EXPECT_EQ(list.HitTestEx(list.CellRect(1, 2).center(), &column), 1);
  EXPECT_EQ(column, 2);
  // The columns take 80 + 120 + 150 = 350 pixels, so x = 380 lies in the row but beyond its cells:
  // the row is found and the column is -1.
  EXPECT_EQ(list.HitTestEx(QPoint(380, list.CellRect(0, 0).center().y()), &column), 0);
  EXPECT_EQ(column, -1) << "right of the last column";
  EXPECT_EQ(list.HitTestEx(QPoint(10, 190), &column), -1) << "below the rows";
}

TEST_F(ListControlsTest, SelectedRowsUseTheHighlightOnlyWithTheFocus) {
  CColorListCtrl list;
  list.resize(400, 120);
  Fill(list, {{"Mo", "a"}, {"Di", "b"}, {"Mi", "c"}});
  list.topLevelItem(2)->setDisabled(true);
  list.show();
  list.topLevelItem(0)->setSelected(true);
  const QPalette& colours = list.palette();
  // The point lies near the left edge of a right-aligned cell, away from its text, so the
  // background is measured. The viewport's position is added because grab() paints the whole list
  // with its heading.
  const QPoint inRow = list.CellRect(0, 2).topLeft() + QPoint(3, 3) + list.viewport()->pos();
  list.setFocus();
  QApplication::processEvents();
  // The window system may not give the focus to a test window, so the focused colour is checked
  // only when the list really has it.
  if (list.hasFocus()) {
    EXPECT_EQ(list.grab().toImage().pixel(inRow), colours.color(QPalette::Active, QPalette::Highlight).rgb());
  }
  list.clearFocus();
  QApplication::processEvents();
  EXPECT_EQ(list.grab().toImage().pixel(inRow), colours.color(QPalette::Active, QPalette::Midlight).rgb());
  const QPoint otherRow = list.CellRect(1, 2).topLeft() + QPoint(3, 3) + list.viewport()->pos();
  EXPECT_EQ(list.grab().toImage().pixel(otherRow), colours.color(QPalette::Active, QPalette::Base).rgb());
}

TEST_F(ListControlsTest, CellTooltipsShowTheCellCutToSeventyNine) {
  CToolTipListCtrl list;
  list.resize(300, 120);
  list.InsertColumn(0, "Property", Qt::AlignLeft, 100);
  list.InsertColumn(1, "Value", Qt::AlignLeft, 150);
  list.InsertItem(0, "File");
  list.SetItemText(0, 1, std::string(100, 'f'));
  list.SetItemData(0, 7);
  list.show();
  const QPoint value = list.CellRect(0, 1).center();
  int row = -1, column = -1;
  EXPECT_EQ(list.CellRectFromPoint(value, &row, &column), list.CellRect(0, 1));
  EXPECT_EQ(CToolTipListCtrl::ToolId(row, column), 2);
  // The number is row x 1024 + column + 1, with the column taken within 1024: column 1025 counts
  // as 1, which gives 3072 + 1 + 1 = 3074.
  EXPECT_EQ(CToolTipListCtrl::ToolId(3, 1025), 3 * 1024 + 1 + 1);
  EXPECT_EQ(list.CellToolTip(value), std::string(79, 'f'));
  // The two columns end at 100 + 150 = 250, so x = 280 is outside the cells.
  EXPECT_EQ(list.CellToolTip(QPoint(280, value.y())), "") << "no cell";
  EXPECT_EQ(list.GetItemData(0), 7u);

  // A tooltip still showing from before would make the visibility check pass without the help
  // event.
  HideToolTipNow();
  QHelpEvent help(QEvent::ToolTip, value, list.viewport()->mapToGlobal(value));
  QApplication::sendEvent(list.viewport(), &help);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text().toStdString(), std::string(79, 'f'));
}

TEST_F(ListControlsTest, Screenshots) {
  CColorListCtrl list;
  list.resize(420, 150);
  Fill(list, {{"Mo", "01.01.2024 - 20:15"}, {"Di", "02.01.2024 - 21:45"},
              {"Mi", "03.01.2024 - 18:00"}, {"Do", "04.01.2024 - 06:30"}});
  list.setColumnWidth(1, 150);
  list.topLevelItem(3)->setDisabled(true);
  list.show();
  list.setFocus();
  list.setCurrentItem(list.topLevelItem(1));
  // The editor is opened in row 2 while row 1 is current and row 3 disabled, so one picture covers
  // these states together.
  list.EditSubLabel(2, 1);
  QApplication::processEvents();
  CheckScreenshot(list.grab().toImage(), list.size(), "colour-list");

  CToolTipListCtrl tips;
  tips.resize(300, 100);
  tips.InsertColumn(0, "Property", Qt::AlignLeft, 100);
  tips.InsertColumn(1, "Value", Qt::AlignLeft, 180);
  tips.InsertItem(0, "Channel");
  tips.SetItemText(0, 1, "Das Erste HD");
  tips.InsertItem(1, "File");
  tips.SetItemText(1, 1, "/home/viewer/Videos/Telvana/Tagesschau.ts");
  tips.show();
  QApplication::processEvents();
  CheckScreenshot(tips.grab().toImage(), tips.size(), "tooltip-list");
}

}  // namespace
}  // namespace app_test
