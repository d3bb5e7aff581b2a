/*
 * Builds a modal warning whose two-column list describes one planned job. The constructor creates
 * the widgets, enters them in the control table, has them translated, folds the list away and then
 * fills it. The rows hold finished strings, so the job is not needed after construction. Both Info
 * buttons and reject() end in ShowList, while OK is the one button wired to accept().
 */
#include "scheduler/TaskOverlapDlg.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/LangMaster.h"
#include "resources/lang/TelvanaResource.h"
#include "scheduler/TaskItem.h"
#include "scheduler/TaskSummary.h"
#include "settings/DisplayText.h"
#include "ui/ToolTipListCtrl.h"
#include "foundation/ui/CfgPrompt.h"
#include "settings/pages/PageControls.h"

namespace {

constexpr int kLabelWidth = 100;
constexpr int kValueWidth = 350;
// Characters per pixel of a file name when its text cannot be measured.
constexpr double kDefaultCharWidth = 5.83;

std::string Text(const char* key) { return glbLangMaster.LocalizeString(key); }

}  // namespace

CTaskOverlapDlg::CTaskOverlapDlg(CProgramServices& services, QWidget* parent,
                                 const CTaskItem& conflict)
    : QDialog(parent), m_services(services), m_controls(this) {
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  m_pText = new QLabel(this);
  m_pText->setWordWrap(true);
  m_pText->setMinimumWidth(kLabelWidth + kValueWidth - 50);
  m_pList = new CToolTipListCtrl(this);
  m_pList->InsertColumn(0, "", Qt::AlignLeft, kLabelWidth);
  m_pList->InsertColumn(1, "", Qt::AlignLeft, kValueWidth);
  m_pList->header()->hide();
  m_pList->setRootIsDecorated(false);
  m_pList->setFixedSize(kLabelWidth + kValueWidth + 6, kListHeight - 6);
  auto* ok = new QPushButton("OK", this);
  m_pMore = new QPushButton("Info >>", this);
  m_pLess = new QPushButton("Info <<", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_pMore, &QPushButton::clicked, this, &CTaskOverlapDlg::OnInfoMore);
  connect(m_pLess, &QPushButton::clicked, this, &CTaskOverlapDlg::OnInfoLess);

  auto* message = new QHBoxLayout;
  message->addWidget(icon, 0, Qt::AlignTop);
  message->addWidget(m_pText, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_pMore);
  buttons->addWidget(m_pLess);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(this);
  // The dialog follows its layout's size hint, and hidden widgets take no room in it. So hiding or
  // showing the list is enough to shrink or grow the window.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addLayout(message);
  layout->addWidget(m_pList);
  layout->addLayout(buttons);

  // The table must be complete before LocalizeDialog, which gets at the widgets through it.
  m_controls.Add(IDC_OVERLAP_TEXT, m_pText);
  m_controls.Add(IDC_OVERLAP_LIST, m_pList);
  m_controls.Add(IDOK, ok);
  m_controls.Add(IDC_OVERLAP_MORE, m_pMore);
  m_controls.Add(IDC_OVERLAP_LESS, m_pLess);
  SetToolTipColor(this);
  glbLangMaster.LocalizeDialog("DLG_IDD_TASK_OVERLAP", &m_controls, &m_toolTips);
  // m_bExpanded starts as true, so this call passes the guard in ShowList and really hides the
  // list and "Info <<". Starting from false it would return at once and leave both buttons
  // visible.
  OnInfoLess();
  m_controls.SetControlText(IDC_OVERLAP_TEXT, Text("IDS_MB_TASK_INVALID"));
  Fill(conflict);
}

int CTaskOverlapDlg::DoModal() {
  return CfgRunDialog(this) == QDialog::Accepted ? CFG_IDOK : CFG_IDCANCEL;
}

void CTaskOverlapDlg::ShowList(bool show) {
  if (show == m_bExpanded) return;
  m_bExpanded = show;
  m_pList->setVisible(show);
  m_pMore->setVisible(!show);
  m_pLess->setVisible(show);
}

void CTaskOverlapDlg::OnInfoMore() { ShowList(true); }

void CTaskOverlapDlg::OnInfoLess() { ShowList(false); }

// Escape and the close box ask for the list, as "Info >>" does.
void CTaskOverlapDlg::reject() { OnInfoMore(); }

void CTaskOverlapDlg::Fill(const CTaskItem& job) {
  const std::time_t run = static_cast<std::time_t>(job.m_tNextRun);
  // The duration is in minutes and is widened before the multiplication: a run at 20:00 with 90
  // minutes ends at 21:30.
  const std::time_t end = run + static_cast<std::time_t>(job.m_dwDuration) * 60;
  std::tm local{};
  // tm_wday counts from 0 for Sunday, so the names are asked for with 1 to 7; 0 stands for a time
  // that could not be converted.
  const int weekday = localtime_r(&run, &local) ? local.tm_wday + 1 : 0;
  // The file cut to what fits the value column, by the average width of its characters.
  double charWidth = kDefaultCharWidth;
  const QString file = QString::fromStdString(job.m_strFile);
  // A name of 50 characters measuring 300 pixels averages 6, so 350 / 6 leaves room for 58
  // characters. An empty or unmeasurable name keeps the default (350 / 5.83 gives 60), which also
  // rules out a division by zero.
  if (!file.isEmpty()) {
    const int width = QFontMetrics(m_pList->font()).horizontalAdvance(file);
    if (width > 0) charWidth = double(width) / file.size();
  }
  WORD weekdays = job.m_wWeekdays;
  // The rows appear in this order, which is also the column order of the job list in
  // TaskSummary.cpp.
  const struct {
    std::string label;
    std::string value;
  } rows[] = {
      {Text("IDS_COLUMN_START_DATE"), CTaskSummary::GetWeekdayName(weekday)},
      {Text("IDS_COLUMN_START_TIME"), CTaskSummary::FormatTime(run, "%d.%m.%Y - %H:%M")},
      {Text("IDS_COLUMN_END_TIME"), CTaskSummary::FormatTime(end, "%H:%M")},
      {Text("IDS_COLUMN_CHANNEL"), CTaskSummary::GetChannelName(m_services, job.m_strServiceKey)},
      {Text("IDS_COLUMN_FILE"), ShortenPath(job.m_strFile, int(kValueWidth / charWidth))},
      {Text("IDS_COLUMN_TIMER"), CTaskSummary::GetTimerOptionText(job.m_nTimerOption)},
      {Text("IDS_COLUMN_TRIGGER"), CTaskSummary::GetTrigger(job.m_nTriggerType, weekdays, end)},
      {Text("IDS_COLUMN_START_OFFSET"), std::to_string(job.m_dwStartOffset)},
      {Text("IDS_COLUMN_END_OFFSET"), std::to_string(job.m_nEndOffset)},
      {Text("IDS_COLUMN_DEVICE") + ":", CTaskSummary::GetDeviceName(job.m_strDeviceCode)},
  };
  for (const auto& row : rows) {
    const int index = m_pList->InsertItem(m_pList->GetItemCount(), row.label);
    m_pList->SetItemText(index, 1, row.value);
  }
}
