/*
 * Shows the stored jobs in a sortable list where they can be changed or deleted. Each row carries
 * a pointer to its item in m_jobs, which owns it, so a row still leads to its job after sorting.
 * Changing and deleting only alter items in memory; OK turns each changed item into an addition
 * and a deletion and commits them, while Cancel drops everything with the dialog. Both ways of
 * closing save the window's place and the column widths.
 */
#include "scheduler/TaskSummary.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>

#include "foundation/LangMaster.h"
#include "platform/tasks/Tasks.h"
#include "resources/lang/TelvanaResource.h"
#include "scheduler/TaskDlg.h"
#include "scheduler/TaskDlg_p.h"
#include "settings/BDASettings.h"
#include "ui/ColorListCtrl.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/pages/PageControls.h"

namespace {

constexpr int kDeviceColumnWidth = 100;
constexpr int kMargin = 10;
// Room beside a cell's text: the cell's margins on both sides and the header's sort mark.
constexpr int kCellPadding = 16;
// The stored rectangle a user who never moved the list has.
constexpr WindowRect kDefaultRect{0, 0, 500, 300};

// The columns: heading key and the width setting (none for the device column).
struct Column {
  const char* heading;
  RelaxedValue<int> CBDASettings::*width;
};
// The position in this table is the column number that AddUpdateItemToList and SaveLayout use. The
// entry without a setting must stay last, because SaveLayout goes through the nine before it
// without testing for null.
const Column kColumns[] = {
    {"IDS_COLUMN_START_DATE", &CBDASettings::WidthStartDate},
    {"IDS_COLUMN_START_TIME", &CBDASettings::WidthStartTime},
    {"IDS_COLUMN_END_TIME", &CBDASettings::WidthEndTime},
    {"IDS_COLUMN_CHANNEL", &CBDASettings::WidthChannel},
    {"IDS_COLUMN_FILE", &CBDASettings::WidthFile},
    {"IDS_COLUMN_TIMER", &CBDASettings::WidthTimerOption},
    {"IDS_COLUMN_TRIGGER", &CBDASettings::WidthTrigger},
    {"IDS_COLUMN_START_OFFSET", &CBDASettings::WidthStartOffset},
    {"IDS_COLUMN_END_OFFSET", &CBDASettings::WidthEndOffset},
    {"IDS_COLUMN_DEVICE", nullptr},
};

std::string Text(const char* key) { return glbLangMaster.LocalizeString(key); }

}  // namespace

CTaskSummary::CTaskSummary(CProgramServices& services, QWidget* parent)
    : QDialog(parent), m_services(services), m_controls(this) {
  setSizeGripEnabled(true);
  m_pList = new CColorListCtrl(this);
  // Several rows can be marked, but Change and Delete act only when exactly one is; see
  // GetSelectedRow.
  m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_pList->setRootIsDecorated(false);
  m_pOk = new QPushButton("OK", this);
  m_pCancel = new QPushButton("Cancel", this);
  m_pChange = new QPushButton("Change", this);
  m_pDelete = new QPushButton("Delete", this);
  m_pWakeNote = new QLabel(this);
  m_pWakeNote->setWordWrap(true);
  m_pWakeNote->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  m_pOk->setDefault(true);
  connect(m_pOk, &QPushButton::clicked, this, &CTaskSummary::OnOK);
  connect(m_pCancel, &QPushButton::clicked, this, &CTaskSummary::OnCancel);
  connect(m_pChange, &QPushButton::clicked, this, &CTaskSummary::OnChange);
  connect(m_pDelete, &QPushButton::clicked, this, &CTaskSummary::OnDelete);
  m_controls.Add(IDC_SUMMARY_LIST, m_pList);
  m_controls.Add(IDOK, m_pOk);
  m_controls.Add(IDCANCEL, m_pCancel);
  m_controls.Add(IDC_SUMMARY_CHANGE, m_pChange);
  m_controls.Add(IDC_SUMMARY_DELETE, m_pDelete);
  m_controls.Add(IDC_SUMMARY_WAKE_NOTE, m_pWakeNote);

  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog("DLG_IDD_TASK_SUMMARY", &m_controls, &m_toolTips);
  int index = 0;
  for (const Column& column : kColumns) {
    // A column without a setting, or a run without settings, gets the width of the device column.
    const int width = column.width && glbSettings ? int(glbSettings->*column.width)
                                                  : kDeviceColumnWidth;
    m_pList->InsertColumn(index++, Text(column.heading), Qt::AlignLeft, width);
  }
  // The columns must exist by now, and the jobs must be loaded before the rows, which point into
  // m_jobs.
  m_jobs.LoadJobs();
  FillList();
  // Jobs that the machine will not start or wake for are worth a word.
  const platform::TaskStore store;
  // A scheduler that is not running comes first, since then no job starts at all; inability to
  // wake is mentioned only when it does run. With neither problem the note is hidden.
  const char* note = !store.ServiceRunning() ? "IDS_MBTEXT_SHEDULE_NOTRUN"
                     : !store.CanWake()      ? "IDS_TASK_WAKE_NOT_ARMED"
                                             : nullptr;
  if (note) m_controls.SetControlText(IDC_SUMMARY_WAKE_NOTE, Text(note));
  m_pWakeNote->setVisible(note != nullptr);
  const WindowRect r = glbSettings ? glbSettings->TaskSummaryRect : kDefaultRect;
  int width = std::max(r.right - r.left, 300);
  // Never placed by the user: wide enough to show every column, as far as the screen allows.
  if (r.left == kDefaultRect.left && r.top == kDefaultRect.top &&
      r.right == kDefaultRect.right && r.bottom == kDefaultRect.bottom) {
    // FillList has already widened the columns, so their sum is the room really needed. Columns of
    // 1200 pixels and a frame of 1 give 20 + 2 + 20 + 1200 = 1242: that is the width on a screen
    // of 1920, but 1024 on a screen of 1024. Without a screen the stored width stays.
    int columns = 2 * kMargin + m_pList->frameWidth() * 2 + 20;
    for (int column = 0; column < m_pList->columnCount(); ++column)
      columns += m_pList->columnWidth(column);
    const QScreen* screen = QGuiApplication::primaryScreen();
    width = std::max(width, std::min(columns, screen ? screen->availableGeometry().width() : 0));
  }
  setGeometry(r.left, r.top, width, std::max(r.bottom - r.top, 150));
}

int CTaskSummary::DoModal() {
  return CfgRunDialog(this) == QDialog::Accepted ? CFG_IDOK : CFG_IDCANCEL;
}

void CTaskSummary::FillList() {
  m_pList->DeleteAllItems();
  for (int i = 0; i < m_jobs.GetCount(); ++i) {
    CTaskItem* job = m_jobs.GetAt(i);
    // Wake-up jobs get no row, so rows lag behind job indexes: with one wake-up before it, job 3
    // goes to row 2. The minimum keeps the insert position within the list.
    if (!HasTaskPrefix(job->m_strPrefix, kTaskPrefixWakeUp))
      AddUpdateItemToList(job, TRUE, std::min(i, m_pList->GetItemCount()));
  }
  for (int i = 0; i < m_jobs.GetUnrunnableCount(); ++i)
    AddUpdateItemToList(m_jobs.GetUnrunnableAt(i), TRUE, m_pList->GetItemCount());
  SortRows();
  // Every cell is read whole (the marks and the path of an unreadable file too): a column is
  // never narrower than its heading and its texts in the font the list shows, which is wider
  // than the one the stored widths were made for. A wider width the user set stays.
  for (int column = 0; column < m_pList->columnCount(); ++column) {
    // With a heading of 60 pixels and a widest cell of 210 the column needs 226. A stored width of
    // 150 is raised to that, one of 300 is kept.
    int text = m_pList->header()->fontMetrics().horizontalAdvance(
        m_pList->headerItem()->text(column));
    for (int row = 0; row < m_pList->topLevelItemCount(); ++row) {
      const QTreeWidgetItem* item = m_pList->topLevelItem(row);
      text = std::max(text, QFontMetrics(item->font(column)).horizontalAdvance(item->text(column)));
    }
    m_pList->setColumnWidth(column, std::max(m_pList->columnWidth(column), text + kCellPadding));
  }
}

// Only the mark and the path are filled in, because nothing but the job's name is known. The row
// still carries its item, so it can be deleted like any other.
void CTaskSummary::AddUnreadableRow(CTaskItem* item, BOOL insert, int row) {
  const std::string mark = Text("IDS_TASK_UNREADABLE");
  if (insert)
    row = m_pList->InsertItem(row, mark);
  else
    m_pList->SetItemText(row, 0, mark);
  // Which file it is, so the user can look at it or delete it here.
  m_pList->SetItemText(row, 4, platform::TaskStore().JobPath(item->m_strJobName));
  m_pList->SetItemData(row, reinterpret_cast<uintptr_t>(item));
}

// Rows are ordered by the start time column. Row numbers taken before this call may point to other
// jobs afterwards, so callers sort last.
void CTaskSummary::SortRows() {
  m_pList->setEnabled(false);
  m_pList->SortTextItems(1, TRUE);
  m_pList->setEnabled(true);
}

// With `insert` a new row is made at `row`; otherwise the cells of that row are rewritten in
// place. An unreadable job branches off early, as it has no times or parameters to show.
void CTaskSummary::AddUpdateItemToList(CTaskItem* item, BOOL insert, int row) {
  if (!item) return;
  if (item->m_byProblem == TASK_PROBLEM_UNREADABLE) {
    AddUnreadableRow(item, insert, row);
    return;
  }
  const std::time_t run = static_cast<std::time_t>(item->m_tNextRun);
  const std::time_t end = run + static_cast<std::time_t>(item->m_dwDuration) * 60;
  std::tm local{};
  const int weekday = localtime_r(&run, &local) ? local.tm_wday + 1 : 0;
  const char* problem = item->m_byProblem == TASK_PROBLEM_MISSED   ? "IDS_TASK_MISSED"
                        : item->m_byProblem == TASK_PROBLEM_FAILED ? "IDS_TASK_FAILED"
                                                                   : nullptr;
  // A job with a missed or failed run shows the problem and the time of that run in place of the
  // weekday.
  const std::string day =
      problem ? Text(problem) + " " +
                    FormatTime(static_cast<std::time_t>(item->m_tMissedRun), "%d.%m. %H:%M")
              : GetWeekdayName(weekday);
  if (insert)
    row = m_pList->InsertItem(row, day);
  else
    m_pList->SetItemText(row, 0, day);
  m_pList->SetItemText(row, 1, FormatTime(run, "%d.%m.%Y - %H:%M"));
  m_pList->SetItemText(row, 2, FormatTime(end, "%H:%M"));
  const std::string channel = GetChannelName(m_services, item->m_strServiceKey);
  if (!channel.empty()) m_pList->SetItemText(row, 3, channel);
  m_pList->SetItemText(row, 4, item->m_strFile);
  m_pList->SetItemText(row, 5, GetTimerOptionText(item->m_nTimerOption));
  m_pList->SetItemText(row, 6, GetTrigger(item->m_nTriggerType, item->m_wWeekdays, end));
  m_pList->SetItemText(row, 7, std::to_string(item->m_dwStartOffset));
  m_pList->SetItemText(row, 8, std::to_string(item->m_nEndOffset));
  m_pList->SetItemText(row, 9, GetDeviceName(item->m_strDeviceCode));
  m_pList->SetItemData(row, reinterpret_cast<uintptr_t>(item));
}

// Compares addresses, not contents, so it works only for pointers taken from m_jobs, as the rows
// hold them.
bool CTaskSummary::IsUnrunnable(const CTaskItem* item) const {
  for (int i = 0; i < m_jobs.GetUnrunnableCount(); ++i)
    if (m_jobs.GetUnrunnableAt(i) == item) return true;
  return false;
}

int CTaskSummary::GetSelectedRow() const {
  const QList<QTreeWidgetItem*> selected = m_pList->selectedItems();
  return selected.size() == 1 ? m_pList->indexOfTopLevelItem(selected.front()) : -1;
}

void CTaskSummary::OnDelete() {
  const int row = GetSelectedRow();
  if (row < 0) return;
  // Only the state changes here; the store is touched when OK commits. This serves unrunnable jobs
  // as well, since the commit goes through both lists.
  reinterpret_cast<CTaskItem*>(m_pList->GetItemData(row))->m_byState = TASK_STATE_DELETE;
  m_pList->DeleteItem(row);
}

void CTaskSummary::OnChange() {
  const int row = GetSelectedRow();
  if (row < 0) return;
  CTaskItem* item = reinterpret_cast<CTaskItem*>(m_pList->GetItemData(row));
  // A job that will not run any more can only be deleted.
  if (IsUnrunnable(item)) return;
  // The dialog edits a copy, so leaving it without OK keeps the job as it was.
  CTaskItem copy = *item;
  CTaskDlg dialog(m_services, nullptr, CTaskDlg::MODE_CHANGE, &copy, &m_jobs);
  if (dialog.DoModal() != CFG_IDOK) return;
  // A job not stored yet (a copy left by a failed commit) stays one to add.
  const bool stored = item->m_byState != TASK_STATE_NEW;
  *item = copy;
  // Set after the assignment, which overwrites the state along with everything else; for the same
  // reason `stored` is worked out before it.
  item->m_byState = stored ? TASK_STATE_CHANGED : TASK_STATE_NEW;
  AddUpdateItemToList(item, FALSE, row);
  SortRows();
}

void CTaskSummary::OnOK() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The count is taken before the loop, so the copies appended in it are not visited.
  const int count = m_jobs.GetCount();
  for (int i = 0; i < count; ++i) {
    CTaskItem* item = m_jobs.GetAt(i);
    if (item->m_byState != TASK_STATE_CHANGED) continue;
    // A change is stored as a new job and the removal of the old one. If job 7 is changed and 12
    // is the highest number, the commit writes 13 and then removes 7, so a failure in between
    // leaves both rather than none.
    auto copy = std::make_unique<CTaskItem>(*item);
    copy->m_byState = TASK_STATE_NEW;
    item->m_byState = TASK_STATE_DELETE;
    CTaskItem* added = m_jobs.AddItem(std::move(copy));
    // The row shows the job to be written from now on, should the commit be tried again.
    for (int row = 0; row < m_pList->GetItemCount(); ++row)
      if (m_pList->GetItemData(row) == reinterpret_cast<uintptr_t>(item))
        m_pList->SetItemData(row, reinterpret_cast<uintptr_t>(added));
  }
  const int result = m_jobs.CommitJobs();
  QApplication::restoreOverrideCursor();
  // The dialog stays open and the states record what was already written, so pressing OK again
  // carries out only the rest.
  if (result != 0) {
    ReportCommitFailure(this);
    return;
  }
  ReportTaskSchedulerState(this);
  SaveLayout();
  accept();
}

void CTaskSummary::OnCancel() { reject(); }

// Escape and the close box arrive here as well as the Cancel button, so the layout is saved even
// when the job changes are dropped.
void CTaskSummary::reject() {
  SaveLayout();
  QDialog::reject();
}

void CTaskSummary::SaveLayout() {
  if (!glbSettings) return;
  const QRect r = geometry();
  // Right and bottom are stored as left + width and top + height, because the constructor gets the
  // size back by subtraction. QRect::right() is one less: for left 100 and width 600 it gives 699
  // instead of 700, and the window would shrink a little each time.
  glbSettings->TaskSummaryRect = {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
  for (int i = 0; i < 9; ++i) glbSettings->*kColumns[i].width = m_pList->columnWidth(i);
}

// The widgets are placed by hand, as the dialog has no layout. At 800 by 400 the list gets 770 by
// 320 and the buttons start at 340. The lower bound of 0 prevents negative sizes in a very small
// window.
void CTaskSummary::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width();
  const int h = height();
  m_pList->setGeometry(kMargin, kMargin, std::max(w - 30, 0), std::max(h - 80, 0));
  const int top = h - 60;
  const QSize change = m_pChange->sizeHint();
  const QSize remove = m_pDelete->sizeHint();
  const QSize cancel = m_pCancel->sizeHint();
  const QSize ok = m_pOk->sizeHint();
  m_pChange->setGeometry(kMargin, top, change.width(), change.height());
  m_pDelete->setGeometry(kMargin * 2 + change.width(), top, remove.width(), remove.height());
  // The right-hand buttons are placed from the edge inwards: at a width of 800 with both buttons
  // 80 wide, Cancel starts at 700 and OK at 600.
  const int cancelLeft = w - 20 - cancel.width();
  const int okLeft = cancelLeft - 20 - ok.width();
  m_pCancel->setGeometry(cancelLeft, top, cancel.width(), cancel.height());
  m_pOk->setGeometry(okLeft, top, ok.width(), ok.height());
  // The note takes what is left between Delete and OK, down to no width at all. It reaches 8
  // pixels above and below the OK button, so its vertically centred text lines up with the
  // buttons.
  const int noteLeft = kMargin * 3 + change.width() + remove.width();
  m_pWakeNote->setGeometry(noteLeft, top - 8, std::max(okLeft - kMargin - noteLeft, 0),
                           ok.height() + 16);
}
