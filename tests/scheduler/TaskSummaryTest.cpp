// The job list: its rows, deleting and changing jobs, what OK and cancel write, its layout;
// and the overlap dialog.
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTimeEdit>
#include <QTreeWidget>

#include "scheduler/TaskDlg.h"
#include "scheduler/TaskOverlapDlg.h"
#include "scheduler/TaskSummary.h"
#include "ui/ColorListCtrl.h"
#include "ui/ToolTipListCtrl.h"
#include "tests/scheduler/SchedulerTestSupport.h"

namespace scheduler_test {
namespace {

using cfg_test::PageControl;

// Works on the real dialog: jobs are put into the store first, the dialog is built afterwards and
// reads them, and its buttons are clicked. What the user did is then judged by the rows, the
// dialog's result and the files in the store.
class TaskSummaryTest : public SchedulerTest {
 protected:
  // Stores the jobs through one commit.
  void Keep(std::vector<std::unique_ptr<CTaskItem>> jobs) {
    CTaskScheduler list;
    for (auto& job : jobs) list.AddItem(std::move(job));
    ASSERT_EQ(list.CommitJobs(), 0);
  }
  // Reads the ten columns as text, from the day in column 0 to the receiver in column 9.
  static std::vector<std::string> Row(const CTaskSummary& dialog, int row) {
    std::vector<std::string> cells;
    for (int column = 0; column < 10; ++column)
      cells.push_back(dialog.List()->GetItemText(row, column));
    return cells;
  }
  // Replaces the selection instead of adding to it. Each row must exist, as topLevelItem returns
  // null for one that does not.
  static void Select(CTaskSummary& dialog, std::initializer_list<int> rows) {
    dialog.List()->clearSelection();
    for (int row : rows) dialog.List()->topLevelItem(row)->setSelected(true);
  }
  static QPushButton* Button(const CTaskSummary& dialog, UINT id) {
    return PageControl<QPushButton>(dialog, id);
  }
};

// The jobs are stored in the order 12 May, 2 June, 10 May, which is neither the order of dates nor
// that of the rows, so the expected rows can only come from sorting.
TEST_F(TaskSummaryTest, RowsShowTheJobsOrderedByTheirStartText) {
  auto daily = NewJob(LocalTime(2031, 5, 12, 20, 0), 75, 5, 10, TASK_DAILY);
  daily->m_nTimerOption = 2;
  Rebuild(*daily);
  auto weekly = NewJob(LocalTime(2031, 6, 2, 6, 0), 30, 0, 0, TASK_WEEKLY, TASK_MONDAY | TASK_SUNDAY,
                       kKeyB);
  // A readable code for a receiver that has no name to show, hence "Unknow" in the last column.
  weekly->m_strDeviceCode = "010601";
  Rebuild(*weekly);
  auto night = NewJob(LocalTime(2031, 5, 10, 23, 30), 60, 0, 0, TASK_ONCE, 0, "unknown key");
  // Too short for a device code, and the key belongs to no channel: the row shows "?" and an empty
  // channel name.
  night->m_strDeviceCode = "0102";
  Rebuild(*night);
  // Filled one by one, since a braced list would have to copy the unique_ptrs.
  std::vector<std::unique_ptr<CTaskItem>> jobs;
  jobs.push_back(std::move(daily));
  jobs.push_back(std::move(weekly));
  jobs.push_back(std::move(night));
  Keep(std::move(jobs));

  CTaskSummary dialog(glbSettings->ProgramServices());
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Planned recordings");
  ASSERT_EQ(dialog.List()->GetItemCount(), 3);  // no wake-up jobs
  // "02.06.2031" sorts before "10.05.2031" and "12.05.2031".
  EXPECT_EQ(Row(dialog, 0),
            (std::vector<std::string>{"Monday", "02.06.2031 - 06:00", "06:30", "Beta HD",
                                      "/rec/news.mpg", "Close the program",
                                      "Wöchentlich (Mo, Su)", "0", "0", "Unknow"}));
  // A one-time job into the night shows the day it ends on; an unreadable device "?".
  EXPECT_EQ(Row(dialog, 1),
            (std::vector<std::string>{"Saturday", "10.05.2031 - 23:30", "00:30", "",
                                      "/rec/news.mpg", "Close the program", "Einmalig (Su)", "0",
                                      "0", "?"}));
  // The next run is the trigger's: the lead before the nominal start.
  EXPECT_EQ(Row(dialog, 2),
            (std::vector<std::string>{"Monday", "12.05.2031 - 19:55", "21:10", "Alpha TV",
                                      "/rec/news.mpg", "Standby",
                                      "Täglich (Mo, Tu, We, Th, Fr, Sa, Su)", "5", "10",
                                      "PCI2_0"}));
  EXPECT_EQ(dialog.List()->columnWidth(9), 100);
  EXPECT_EQ(dialog.List()->headerItem()->text(0).toStdString(), "Day");
}

// The delete button only takes the row out of the dialog's list. Cancel drops that along with the
// dialog, and OK commits it, which also removes the wake-up job.
TEST_F(TaskSummaryTest, DeletedJobsGoOnlyWithOK) {
  std::vector<std::unique_ptr<CTaskItem>> jobs;
  jobs.push_back(NewJob(LocalTime(2031, 5, 6, 20, 0), 60));
  jobs.push_back(NewJob(LocalTime(2031, 5, 7, 20, 0), 60));
  Keep(std::move(jobs));
  {
    CTaskSummary dialog(glbSettings->ProgramServices());
    Select(dialog, {0});
    Button(dialog, IDC_SUMMARY_DELETE)->click();
    EXPECT_EQ(dialog.List()->GetItemCount(), 1);
    Button(dialog, IDCANCEL)->click();
  }
  // Two recordings and their two wake-ups are still stored.
  EXPECT_EQ(StoredNames().size(), 4u);
  CTaskSummary dialog(glbSettings->ProgramServices());
  Select(dialog, {0});
  Button(dialog, IDC_SUMMARY_DELETE)->click();
  Button(dialog, IDOK)->click();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_2", "OSTREL_BDA_2"}));
}

// Both buttons work on one row, so no selection and a selection of two are treated alike:
// GetSelectedRow gives -1 and the click does nothing.
TEST_F(TaskSummaryTest, ChangeAndDeleteNeedOneSelectedRow) {
  std::vector<std::unique_ptr<CTaskItem>> jobs;
  jobs.push_back(NewJob(LocalTime(2031, 5, 6, 20, 0), 60));
  jobs.push_back(NewJob(LocalTime(2031, 5, 7, 20, 0), 60));
  Keep(std::move(jobs));
  int dialogs = 0;
  // Takes the place of running a dialog. It counts the calls, so 0 at the end proves that no
  // dialog was opened for a change or a question.
  SetCfgDialogHook([&](QDialog*) {
    ++dialogs;
    return int(QDialog::Rejected);
  });
  CTaskSummary dialog(glbSettings->ProgramServices());
  for (auto rows : {std::initializer_list<int>{}, std::initializer_list<int>{0, 1}}) {
    Select(dialog, rows);
    EXPECT_EQ(dialog.GetSelectedRow(), -1);
    Button(dialog, IDC_SUMMARY_CHANGE)->click();
    Button(dialog, IDC_SUMMARY_DELETE)->click();
  }
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(dialog.List()->GetItemCount(), 2);
}

// Follows a change from the change dialog to the store, with a first commit that fails. The new
// times live only in the dialog's list until OK, so the second OK can write them without asking
// the user again.
TEST_F(TaskSummaryTest, AChangedJobIsWrittenAnewOnOK) {
  std::vector<std::unique_ptr<CTaskItem>> jobs;
  jobs.push_back(NewJob(LocalTime(2031, 5, 6, 20, 0), 65, 5));
  jobs.push_back(NewJob(LocalTime(2031, 5, 7, 20, 0), 60));
  Keep(std::move(jobs));
  // Switched on after the jobs are stored, so that the commits of the dialog run the commands that
  // m_failOn can make fail.
  UseStore(true);
  // The user moves the first job to 21:00 - 22:00, which meets the other job's day nowhere.
  SetCfgDialogHook([&](QDialog* shown) {
    auto* change = dynamic_cast<CTaskDlg*>(shown);
    if (!change) return int(QDialog::Accepted);
    PageControl<QTimeEdit>(*change, IDC_TASK_START)->setTime(QTime(21, 0));
    PageControl<QTimeEdit>(*change, IDC_TASK_END)->setTime(QTime(22, 0));
    PageControl<QPushButton>(*change, IDC_TASK_CHANGE_CLOSE)->click();
    return change->result();
  });
  CTaskSummary dialog(glbSettings->ProgramServices());
  Select(dialog, {0});
  Button(dialog, IDC_SUMMARY_CHANGE)->click();
  // The first write fails; the list stays, and OK tries again.
  m_failOn = "enable --now";
  Button(dialog, IDOK)->click();
  // The dialog was not accepted: a failed commit shows its message and does not close it.
  EXPECT_EQ(dialog.result(), 0);
  EXPECT_EQ(m_messages.back(), Text("IDS_TASK") + ": " + Text("IDS_MB_TASK_ERR"));
  m_failOn.clear();
  Button(dialog, IDOK)->click();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  // The changed job was BDA_1. It is added as a new job with the number after the highest, 2, and
  // the old one is deleted together with its wake-up.
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_2", "BDA_3", "OSTREL_BDA_2",
                                                     "OSTREL_BDA_3"}));
  // The lead of 5 minutes outlives the change: 21:00 less 5.
  EXPECT_EQ(TriggerStart(StoredJob("BDA_3")), LocalTime(2031, 5, 6, 20, 55));
}

// Position and column widths go from the settings into the dialog and back. The dialog places its
// controls from its own size, so the expected numbers are those of an 800 by 400 window.
TEST_F(TaskSummaryTest, TheLayoutIsKeptInTheSettings) {
  // Left, top, right and bottom, not width and height: 840 less 40 gives 800, and 450 less 50
  // gives 400.
  glbSettings->TaskSummaryRect = {40, 50, 840, 450};
  glbSettings->WidthFile = 222;
  CTaskSummary dialog(glbSettings->ProgramServices());
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(dialog.geometry(), QRect(40, 50, 800, 400));
  EXPECT_EQ(dialog.List()->columnWidth(4), 222);
  EXPECT_EQ(dialog.List()->geometry().size(), QSize(770, 320));
  // QRect::right() is the last pixel inside, one less than left plus width. With the last pixel at
  // 779, 20 pixels stay free up to the edge of 800.
  EXPECT_EQ(Button(dialog, IDCANCEL)->geometry().right(), 800 - 21);
  // The same 20 pixels lie between the two buttons.
  EXPECT_EQ(Button(dialog, IDOK)->geometry().right(),
            Button(dialog, IDCANCEL)->geometry().left() - 21);
  EXPECT_EQ(Button(dialog, IDOK)->geometry().top(), 340);
  dialog.List()->setColumnWidth(2, 77);
  dialog.resize(700, 380);
  // Lets the new size reach the dialog before it is closed, as the layout is saved on closing.
  QApplication::processEvents();
  // Cancel keeps the layout too; only changes to the jobs are dropped.
  Button(dialog, IDCANCEL)->click();
  EXPECT_EQ(glbSettings->WidthEndTime, 77);
  EXPECT_EQ(glbSettings->TaskSummaryRect.right - glbSettings->TaskSummaryRect.left, 700);
  EXPECT_EQ(glbSettings->TaskSummaryRect.bottom - glbSettings->TaskSummaryRect.top, 380);
}

// The note has three outcomes: the service does not run, it runs but cannot arm a wake-up, or all
// is well and the note is hidden. The options are set before each dialog is built, because the
// text is already there without showing the dialog.
TEST_F(TaskSummaryTest, TheListSaysWhenJobsCannotWakeTheMachine) {
  {
    CTaskSummary dialog(glbSettings->ProgramServices());
    auto* note = PageControl<QLabel>(dialog, IDC_SUMMARY_WAKE_NOTE);
    EXPECT_EQ(note->text().toStdString(), Text("IDS_MBTEXT_SHEDULE_NOTRUN"));
  }
  auto options = StoreOptions(true);
  options.wakeArmable = false;
  platform::TaskStore::SetDefaultOptions(options);
  {
    CTaskSummary dialog(glbSettings->ProgramServices());
    auto* note = PageControl<QLabel>(dialog, IDC_SUMMARY_WAKE_NOTE);
    // isVisible would be false here in any case, as the dialog is never shown; isHidden tells
    // whether the label itself was hidden.
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text().toStdString(), Text("IDS_TASK_WAKE_NOT_ARMED"));
  }
  UseStore(true);
  CTaskSummary dialog(glbSettings->ProgramServices());
  // UseStore has replaced the options that could not arm a wake-up, so there is nothing to tell.
  EXPECT_TRUE(PageControl<QLabel>(dialog, IDC_SUMMARY_WAKE_NOTE)->isHidden());
}

TEST_F(TaskSummaryTest, AtItsFirstSizeEveryColumnShowsItsTextsWhole) {
  std::vector<std::unique_ptr<CTaskItem>> jobs;
  jobs.push_back(NewJob(LocalTime(2031, 5, 6, 20, 15), 70, 5, 5));
  jobs.push_back(NewJob(LocalTime(2031, 5, 7, 6, 0), 30, 0, 0, TASK_WEEKLY, TASK_MONDAY | TASK_FRIDAY,
                        kKeyB));
  Keep(std::move(jobs));
  // Narrower than the columns need, so the dialog has to grow beyond the size in the settings.
  glbSettings->TaskSummaryRect = {0, 0, 500, 300};
  CTaskSummary dialog(glbSettings->ProgramServices());
  dialog.show();
  QApplication::processEvents();
  auto* list = dialog.findChild<QTreeWidget*>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->topLevelItemCount(), 2);
  int all = 0;
  for (int column = 0; column < list->columnCount(); ++column) {
    // The header has its own font, so its text is measured with the header's metrics and the cells
    // with the list's.
    int text = list->header()->fontMetrics().horizontalAdvance(list->headerItem()->text(column));
    for (int row = 0; row < list->topLevelItemCount(); ++row)
      text = std::max(text, list->fontMetrics().horizontalAdvance(
                                list->topLevelItem(row)->text(column)));
    // The cell's margins come beside the text.
    EXPECT_GE(list->columnWidth(column), text + 8) << "column " << column << " cuts its text";
    // The sum of the columns is the width the dialog must reach, unless the screen is narrower.
    all += list->columnWidth(column);
  }
  // As wide as the columns need, as far as the screen allows.
  const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
  EXPECT_GE(dialog.width(), std::min(all, screen)) << "the list hides columns";
  testing_support::SaveScreenshot(dialog, "task-list-first-size");

  // A width the user gave a column is kept when it is wider than its texts.
  glbSettings->WidthFile = 400;
  CTaskSummary again(glbSettings->ProgramServices());
  auto* list2 = again.findChild<QTreeWidget*>();
  ASSERT_NE(list2, nullptr);
  EXPECT_EQ(list2->columnWidth(4), 400);
}

// Makes a picture and checks no values. An update job stands beside the recordings so that both
// kinds are in view.
TEST_F(TaskSummaryTest, Screenshot) {
  std::vector<std::unique_ptr<CTaskItem>> jobs;
  jobs.push_back(NewJob(LocalTime(2031, 5, 6, 20, 15), 70, 5, 5));
  jobs.push_back(NewJob(LocalTime(2031, 5, 7, 6, 0), 30, 0, 0, TASK_WEEKLY, TASK_MONDAY | TASK_FRIDAY,
                        kKeyB));
  auto update = NewJob(LocalTime(2031, 5, 6, 3, 0), 60, 0, 0, TASK_DAILY, 0, kTaskEpgUpdateKey);
  update->m_strPrefix = kTaskPrefixEpgUpdate;
  jobs.push_back(std::move(update));
  Keep(std::move(jobs));
  glbSettings->TaskSummaryRect = {0, 0, 1000, 260};
  CTaskSummary dialog(glbSettings->ProgramServices());
  dialog.show();
  QApplication::processEvents();
  testing_support::SaveScreenshot(dialog, "task-list");
}

// Stored jobs that will not run as planned are listed for what they are: a job file that
// cannot be read (with its path), a one-time job whose run was never handed over, and a daily
// job whose last run was missed. None of them counts in the overlap check, and the first two
// can only be deleted.
TEST_F(TaskSummaryTest, JobsThatWillNotRunAreListedAsSuch) {
  std::vector<std::unique_ptr<CTaskItem>> jobs;
  // The only one of the three that is still ahead and has missed nothing.
  jobs.push_back(NewJob(LocalTime(2031, 5, 6, 20, 0), 60));                       // BDA_1
  // Past on the day the tests take as today, with no later run.
  jobs.push_back(NewJob(LocalTime(2031, 5, 5, 10, 0), 60));                       // BDA_2
  // Daily since 1 May without a run on record. The last one due was on 4 May at 19:00, and the
  // next is on 5 May at 19:00.
  jobs.push_back(NewJob(LocalTime(2031, 5, 1, 19, 0), 30, 0, 0, TASK_DAILY, 0, kKeyB));  // BDA_3
  Keep(std::move(jobs));
  const std::string damaged = Store().JobPath("BDA_9");
  WriteFile(damaged, std::string("Application=/opt/tv/kes\x01\xff\xfe", 25));

  int dialogs = 0;
  SetCfgDialogHook([&](QDialog*) {
    ++dialogs;
    return int(QDialog::Rejected);
  });
  glbSettings->TaskSummaryRect = {0, 0, 1000, 260};
  CTaskSummary dialog(glbSettings->ProgramServices());
  // Three jobs and the damaged file; the wake-ups are not listed.
  ASSERT_EQ(dialog.List()->GetItemCount(), 4);
  // Sorted by the start text: the unreadable job has none.
  EXPECT_EQ(Row(dialog, 0), (std::vector<std::string>{Text("IDS_TASK_UNREADABLE"), "", "", "",
                                                      damaged, "", "", "", "", ""}));
  // The time of the lost run is put into the day column, while the start column keeps the full
  // date, on which the rows are sorted.
  EXPECT_EQ(Row(dialog, 1)[0], Text("IDS_TASK_MISSED") + " 05.05. 10:00");
  EXPECT_EQ(Row(dialog, 1)[1], "05.05.2031 - 10:00");
  // The daily job missed yesterday's run and still shows its next one.
  EXPECT_EQ(Row(dialog, 2)[0], Text("IDS_TASK_MISSED") + " 04.05. 19:00");
  EXPECT_EQ(Row(dialog, 2)[1], "05.05.2031 - 19:00");
  EXPECT_EQ(Row(dialog, 3)[0], "Tuesday");
  dialog.show();
  QApplication::processEvents();
  testing_support::SaveScreenshot(dialog, "task-list-unrunnable");

  // A new job at the missed one's time meets no conflict; the daily job still counts.
  CTaskItem* conflict = nullptr;
  auto atMissed = NewJob(LocalTime(2031, 5, 5, 10, 0), 60);
  // BDA_2 has exactly these times, so the result 0 shows that a one-time job without a run ahead
  // blocks nothing.
  EXPECT_EQ(dialog.Jobs().CheckTask(atMissed.get(), &conflict), 0);
  auto atDaily = NewJob(LocalTime(2031, 5, 12, 19, 10), 10);
  atDaily->m_strServiceKey = kKeyB;
  // 19:10 to 19:20 on 12 May lies within the daily job's 19:00 to 19:30. One missed run does not
  // take the later ones out of the check.
  EXPECT_EQ(dialog.Jobs().CheckTask(atDaily.get(), &conflict), 1);

  // Neither the unreadable nor the missed one-time job can be changed, only deleted.
  for (int row : {0, 1}) {
    Select(dialog, {row});
    Button(dialog, IDC_SUMMARY_CHANGE)->click();
  }
  // The change button opened nothing for either row.
  EXPECT_EQ(dialogs, 0);
  for (int i = 0; i < 2; ++i) {
    // Row 0 both times: once the unreadable job is gone, the missed one moves up to its place.
    Select(dialog, {0});
    Button(dialog, IDC_SUMMARY_DELETE)->click();
  }
  Button(dialog, IDOK)->click();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  // OK deletes a job file even if it could not be read, which is the only way for the user to get
  // rid of it from this list.
  EXPECT_FALSE(platform::IsFile(damaged));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_1", "BDA_3", "OSTREL_BDA_1",
                                                     "OSTREL_BDA_3"}));
}

// --- The overlap dialog ---

class TaskOverlapDlgTest : public SchedulerTest {};

// The dialog opens small, with a text and buttons, and keeps the details of the job in a hidden
// list. The test reads the list while it is hidden, then opens and folds it and compares the
// heights.
TEST_F(TaskOverlapDlgTest, ShowsTheJobAndGrowsForIt) {
  auto job = NewJob(LocalTime(2031, 5, 6, 20, 0), 75, 5, 10);
  // Set by hand because this job was never loaded from the store. The dialog shows this time as
  // the start, and 19:55 plus 75 minutes as the end.
  job->m_tNextRun = LocalTime(2031, 5, 6, 19, 55);
  job->m_strFile = "/home/viewer/Videos/recordings of the week/Alpha TV/" + std::string(40, 'x') +
                   ".mpg";
  CTaskOverlapDlg dialog(glbSettings->ProgramServices(), nullptr, *job);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Planned recordings");
  EXPECT_EQ(PageControl<QLabel>(dialog, IDC_OVERLAP_TEXT)->text().toStdString(),
            Text("IDS_MB_TASK_INVALID"));
  CToolTipListCtrl* list = dialog.List();
  // The nine values below and the file name, which is checked apart because it is shortened.
  ASSERT_EQ(list->GetItemCount(), 10);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Day", "Tuesday"},   {"Start", "06.05.2031 - 19:55"}, {"End", "21:10"},
      {"Channel", "Alpha TV"}, {"Afterwards", "Close the program"},
      {"Repeat", "Einmalig (Tu)"}, {"Before", "5"}, {"After", "10"}, {"Receiver:", "PCI2_0"}};
  // Found by label, so the order of these rows is free; only the file name is read from a set row,
  // 4.
  for (const auto& [label, value] : expected) {
    bool found = false;
    for (int row = 0; row < list->GetItemCount(); ++row)
      if (list->GetItemText(row, 0) == label) {
        found = true;
        EXPECT_EQ(list->GetItemText(row, 1), value) << label;
      }
    EXPECT_TRUE(found) << label;
  }
  // The long file name is cut to what fits, its end kept.
  const std::string file = list->GetItemText(4, 1);
  // Shorter than the full path, with dots for what was cut and the ending still readable.
  EXPECT_LT(file.size(), job->m_strFile.size());
  EXPECT_NE(file.find("..."), std::string::npos);
  EXPECT_EQ(file.substr(file.size() - 4), ".mpg");

  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(list->isHidden());
  // The height with the list folded, measured after the events are handled so that the layout is
  // settled. Later heights are compared with it.
  const int small = dialog.height();
  // Escape (and the close box) show the list as "Info >>" does; OK closes.
  dialog.reject();
  QApplication::processEvents();
  EXPECT_TRUE(dialog.IsExpanded());
  EXPECT_FALSE(list->isHidden());
  // Closing the folded dialog unfolds it instead, so the user sees the job in the way before the
  // dialog can go.
  EXPECT_TRUE(dialog.isVisible());
  // The growth may differ by up to 12 pixels from the height of the list.
  EXPECT_NEAR(dialog.height() - small, CTaskOverlapDlg::kListHeight, 12);
  EXPECT_TRUE(PageControl<QPushButton>(dialog, IDC_OVERLAP_MORE)->isHidden());
  testing_support::SaveScreenshot(dialog, "task-overlap");
  PageControl<QPushButton>(dialog, IDC_OVERLAP_LESS)->click();
  QApplication::processEvents();
  // Folding gives back exactly the first height, so opening and folding again does not make the
  // dialog creep.
  EXPECT_EQ(dialog.height(), small);
  PageControl<QPushButton>(dialog, IDOK)->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
}

}  // namespace
}  // namespace scheduler_test
