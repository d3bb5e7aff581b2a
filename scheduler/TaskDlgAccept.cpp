// The job dialog's file names, its check of a job and its buttons.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "foundation/CmdLineParams.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "platform/tasks/Tasks.h"
#include "scheduler/TaskDlg.h"
#include "scheduler/TaskDlg_p.h"
#include "scheduler/TaskOverlapDlg.h"
#include "settings/BDASettings.h"
#include "settings/FileNameValid.h"
#include "settings/ParamDevice.h"
#include "foundation/ui/CfgPrompt.h"

namespace {

// A job must start at least this far ahead.
constexpr std::time_t kMinimumLeadSeconds = 90;
constexpr const char* kSaveFilter =
    "MPG Audio/Video Files (*.mpg);;MP2 Audio Files (*.mp2);;TS (TransportStream) (*.ts)";
constexpr const char* kDefaultExtension = "mpg";
// An H.264 service is recorded as a transport stream only.
constexpr const char* kTransportStreamFilter = "TS (TransportStream) (*.ts)";

std::string Text(const char* key) { return glbLangMaster.LocalizeString(key); }

// Cuts blanks and tabs only, from both ends; a text of nothing else gives an empty string. The
// second search cannot fail, since the first has already found a character to keep.
std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Seconds stay 0, and tm_isdst -1 leaves it to mktime to decide whether daylight saving applies on
// that date.
std::tm LocalFields(const QDate& date, int hour, int minute) {
  std::tm t{};
  t.tm_year = date.year() - 1900;
  t.tm_mon = date.month() - 1;
  t.tm_mday = date.day();
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return t;
}

std::time_t LocalTime(const QDate& date, const QTime& time) {
  std::tm t = LocalFields(date, time.hour(), time.minute());
  return std::mktime(&t);
}

void TraceTime(const char* what, std::time_t time) {
  TraceMsg("%s: %s", what, CTaskSummary::FormatTime(time, "%d.%m.%Y  %H:%M").c_str());
}

void Message(QWidget* parent, const std::string& text, const std::string& caption, CfgIcon icon) {
  CfgMessageBox({parent, text, caption, CfgButtons::Ok, icon});
}

// The same 0 to 60 range that CTaskItem::SetFromParameters accepts: a job written with a larger
// lead or follow-up could not be read back.
int Clamp60(int minutes) { return std::clamp(minutes, 0, 60); }

}  // namespace

// Speaks up only when the query succeeds and says the service is not running; a failed query stays
// silent.
void ReportTaskSchedulerState(QWidget* parent) {
  BOOL running = FALSE;
  if (CTaskScheduler::IsTaskShedulerRunning(running) && !running)
    Message(parent, Text("IDS_MBTEXT_SHEDULE_NOTRUN"), Text("IDS_MBTITLE_SHEDULE_NOTRUN"),
            CfgIcon::Information);
}

void ReportCommitFailure(QWidget* parent) {
  Message(parent, Text("IDS_MB_TASK_ERR"), Text("IDS_TASK"), CfgIcon::Error);
}

int CTaskDlg::DoModal() {
  return CfgRunDialog(this) == QDialog::Accepted ? CFG_IDOK : CFG_IDCANCEL;
}

// Without a title the settings build a dated name; with one the path is put together here. An
// empty result means no channel or no settings, and SetFileName relies on that to leave a user's
// name alone.
std::string CTaskDlg::DefaultFileName(const std::string& title) {
  ITreeItem* channel = SelectedChannel();
  if (!channel || !glbSettings) {
    CfgBeep();
    return {};
  }
  const BOOL video = channel->HasVideo();
  // An analog channel or a video input is recorded as a program stream whatever the format.
  const int type = channel->GetItemType();
  const BOOL analog = type == ITEM_ANALOG || type == ITEM_INPUT;
  // Format value 1 is what SetFileName selects for ".TS". An H.264 channel gets a transport stream
  // even when another format is selected.
  const BOOL ts = !analog && (m_pFormat->currentData().toInt() == 1 || channel->IsH264());
  const std::string name = Trim(title);
  std::string result;
  if (name.empty()) {
    const QTime start = m_pStart->time();
    // The planned date and start time go into the name, not the present time.
    const std::tm at = LocalFields(m_pDate->date(), start.hour(), start.minute());
    glbSettings->GenerateRecordFileNameAt(result, channel->GetName(), video, !video, FALSE, ts, at);
    return result;
  }
  // A title goes into a folder of the channel's name.
  std::string folder;
  std::string extension;
  glbSettings->GetRecordFolderAndExt(video, !video, ts, folder, extension);
  CBDASettings::NormalizeFolder(folder);
  std::string channelName = channel->GetName();
  std::string fileTitle = name;
  // The two parts are cleaned separately and before joining, so the folder path and the slash
  // between them are never passed through.
  MakeFileNameValid(channelName);
  MakeFileNameValid(fileTitle);
  return folder + channelName + "/" + fileTitle + extension;
}

// Callers set m_bFilling around this call, because it changes the file field and the format box,
// and a format change would otherwise name the file again through OnNameSourceChanged.
void CTaskDlg::SetFileName(BOOL keepUserName, const std::string& text) {
  std::string name = text;
  if (name.empty()) {
    name = DefaultFileName("");
    const std::string current = m_pFile->text().toStdString();
    if (keepUserName && !current.empty()) {
      // The user's name stays; only its extension follows the format.
      std::string extension;
      std::string wanted;
      GetPathExtension(current.c_str(), extension);
      GetPathExtension(name.c_str(), wanted);
      // The extensions include their dot: "/rec/news.mpg" with a default ending in ".ts" becomes
      // "/rec/news.ts". Without a default name the current one stays as it is.
      name = name.empty() ? current
                          : current.substr(0, current.size() - extension.size()) + wanted;
    }
  }
  m_pFile->setText(QString::fromStdString(name));
  m_toolTips.AddTool(m_pFileLabel, name);
  std::string extension;
  GetPathExtension(name.c_str(), extension);
  for (char& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
  // Compared in upper case, so ".ts" and ".TS" both give 1. An unknown extension gives -1 and
  // leaves the format box alone.
  const int format = extension == ".MPG" ? 0 : extension == ".TS" ? 1 : extension == ".MP2" ? 2 : -1;
  if (format >= 0) SelectByData(m_pFormat, format);
}

void CTaskDlg::OnNameSourceChanged() {
  if (m_bFilling) return;
  m_bFilling = true;
  // An enabled file field marks a name the user chose, as OnBrowse enables it; then only the
  // extension is renewed. A disabled field gets a whole new default name.
  SetFileName(m_pFile->isEnabled(), "");
  m_bFilling = false;
}

void CTaskDlg::OnBrowse() {
  const ITreeItem* channel = SelectedChannel();
  const bool tsOnly = channel && channel->IsH264();
  std::string path = CfgChooseFile({this, true, tsOnly ? kTransportStreamFilter : kSaveFilter,
                                    tsOnly ? "ts" : kDefaultExtension});
  if (path.empty()) return;
  std::string extension;
  GetPathExtension(path.c_str(), extension);
  // For an H.264 channel any other extension is replaced: "news.mpg" becomes "news.ts", and a bare
  // "news" gets ".ts" as well. Other channels keep the extension given.
  if (tsOnly && LowerPathExtension(path) != ".ts")
    path = path.substr(0, path.size() - extension.size()) + ".ts";
  else if (extension.empty())
    path += std::string(".") + kDefaultExtension;
  m_pFile->setEnabled(true);
  m_bFilling = true;
  SetFileName(FALSE, path);
  m_bFilling = false;
}

// Works in a fixed order: times, required selections, job fields, minimum lead time, command line,
// overlap. The later steps read what the earlier ones put into the item, so the overlap check must
// come after the device code, prefix, duration and weekdays are set.
BOOL CTaskDlg::AcceptTask(CTaskItem* item) {
  if (!item) return FALSE;
  int lead = Clamp60(m_pLead->value());
  const int followUp = Clamp60(m_pFollow->value());
  const QDate date = m_pDate->date();
  const QTime startTime = m_pStart->time();
  const QTime endTime = m_pEnd->time();
  item->m_wYear = static_cast<WORD>(date.year());
  item->m_wMonth = static_cast<WORD>(date.month());
  item->m_wDay = static_cast<WORD>(date.day());
  item->m_wHour = static_cast<WORD>(startTime.hour());
  item->m_wMinute = static_cast<WORD>(startTime.minute());
  const std::time_t start = LocalTime(date, startTime);
  // The end is first put on the start's date. From 23:30 to 00:15 it lies before the start and
  // moves to the next day, giving 45 minutes; equal times move too and give a whole day. Moving
  // the date instead of adding 24 hours keeps the time of day across a daylight saving change.
  std::time_t end = LocalTime(date, endTime);
  TraceTime("StartBefore_Time+Date", start);
  TraceTime("EndBefore_Time+Date", end);
  // The next day is decided on the times the user gave, before lead and follow-up.
  if (end <= start) end = LocalTime(date.addDays(1), endTime);
  const std::time_t startWithLead = start - lead * 60;
  const std::time_t endWithFollowUp = end + followUp * 60;
  TraceTime("Start_Time+Date", startWithLead);
  TraceTime("End_Time+Date", endWithFollowUp);

  // Jobs run as the user; no password is kept.
  std::string account = Trim(m_pAccount->text().toStdString());
  if (account.empty()) account = platform::TaskAccountName();
  const std::string file = m_pFile->text().toStdString();
  ITreeItem* channel = SelectedChannel();
  const WORD weekdays = GetWeekdayMask();
  // At least one weekday must be ticked whatever the recurrence, and each box needs a selection
  // because its data is read below.
  if (!channel || m_pRecurrence->currentIndex() < 0 || m_pFileOption->currentIndex() < 0 ||
      m_pAfter->currentIndex() < 0 || weekdays == 0) {
    CfgBeep();
    return FALSE;
  }
  const std::string key = channel->GetKey();
  const bool guideUpdate = key == kTaskEpgUpdateKey;
  std::string folder;
  std::string programName;
  GetExeFolderAndName(folder, programName);
  GetLauncherPath(item->m_strLauncherPath);
  item->m_strProgramPath = folder + programName;
  item->m_strAccount = account;
  // Whole minutes with lead and follow-up included: 20:00 to 21:00 with 5 before and 10 after
  // gives 75. A guide update has a fixed length.
  item->m_dwDuration =
      guideUpdate ? 60 : static_cast<DWORD>(std::max<std::time_t>(0, endWithFollowUp - startWithLead) / 60);
  item->m_byState = TASK_STATE_NEW;
  item->m_strFile = file;
  item->m_strProductKey = kProductTelvana;
  item->m_strServiceKey = key;
  item->m_strPrefix = guideUpdate ? kTaskPrefixEpgUpdate : kTaskPrefixRecord;
  item->m_nTimerOption = m_pAfter->currentData().toInt();
  item->m_nFileOption = m_pFileOption->currentData().toInt();
  item->m_nTriggerType = m_pRecurrence->currentData().toInt();
  item->m_wWeekdays = weekdays;
  item->m_dwStartOffset = guideUpdate ? 0 : DWORD(lead);
  item->m_nEndOffset = guideUpdate ? 0 : followUp;
  // A changed job stays on its own receiver.
  CParamDevice* device = glbSettings ? glbSettings->GetDevicePtr(1) : nullptr;
  if (device && !(m_nMode == MODE_CHANGE && !item->m_strDeviceCode.empty())) {
    char code[16];
    // The masks hold each number to two hex digits, so the code has six: device type 2 and index 1
    // give "010201".
    std::snprintf(code, sizeof code, "%02x%02x%02x", 1, device->GetDeviceType() & 0xFF,
                  device->GetDeviceIndex() & 0xFF);
    item->m_strDeviceCode = code;
  }

  const std::time_t ahead = startWithLead - TaskNow();
  // Measured from the start with the lead taken off: for 20:00 with 5 lead minutes, 19:53:30 is
  // the last moment that passes.
  if (ahead < kMinimumLeadSeconds) {
    Message(nullptr,
            FormatLangText(Text("IDS_TIMER_TIMESHORT"), "d",
                           "A planned recording must start at least %d seconds from now.",
                           int(kMinimumLeadSeconds)),
            "", CfgIcon::Error);
    return FALSE;
  }
  if (ahead < std::time_t(item->m_dwStartOffset) * 60)
    item->m_dwStartOffset = DWORD(std::max<std::time_t>(0, item->m_dwStartOffset - ahead / 60));
  if (!BuildCmdLine(item->m_strCmdLine, int(item->m_dwDuration), item->m_strDeviceCode,
                    item->m_strLauncherPath, item->m_strProgramPath, kProductTelvana, key, file,
                    item->m_nFileOption, item->m_nTimerOption, int(item->m_dwStartOffset),
                    item->m_nEndOffset)) {
    // A ";", a quote or a control character would end up in another field of the job.
    Message(this, Text("IDS_TASK_BAD_TEXT"), Text("IDS_TASK"), CfgIcon::Error);
    return FALSE;
  }
  CTaskItem* conflict = nullptr;
  // For a new job the list includes jobs added earlier in this dialog and not yet written. The
  // conflict points into that list and is not owned here.
  if (CheckList().CheckTask(item, &conflict) == 1 && conflict) {
    CTaskOverlapDlg overlap(m_services, nullptr, *conflict);
    overlap.DoModal();
    return FALSE;
  }
  // There is now an accepted job, so the list may be written.
  m_pAcceptClose->setEnabled(true);
  return TRUE;
}

// The job only joins the list in memory; OnAcceptAndClose writes it. A refused item is freed here,
// and the dialog stays open either way.
void CTaskDlg::OnAdd() {
  auto item = std::make_unique<CTaskItem>();
  if (AcceptTask(item.get())) m_jobs.AddItem(std::move(item));
}

// A refusal leaves the dialog open, so the caller sees Accepted only with an item that passed
// every check.
void CTaskDlg::OnChangeAndClose() {
  if (m_pItem && AcceptTask(m_pItem)) accept();
}

// The jobs are committed before any setting is touched, so a failed commit leaves both the
// settings and the dialog as they were.
void CTaskDlg::OnAcceptAndClose() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int result = m_jobs.CommitJobs();
  // Restored before any message box can open, or the wait cursor would stay over it.
  QApplication::restoreOverrideCursor();
  if (result != 0) {
    ReportCommitFailure(this);
    return;
  }
  if (glbSettings) {
    CBDASettings& s = *glbSettings;
    const std::string account = Trim(m_pAccount->text().toStdString());
    s.SaveUserPassword = m_pSavePassword->isChecked() ? 1 : 0;
    // Unticking the box forgets the stored account; ticking it with an empty account field keeps
    // the one already stored.
    if (!m_pSavePassword->isChecked())
      s.Account.clear();
    else if (!account.empty())
      s.Account = account;
    s.Password.clear();
  }
  ReportTaskSchedulerState(this);
  if (glbSettings) {
    // The box values are stored, not the lead of a job, which AcceptTask may have shortened.
    glbSettings->TimerOffsetStart = Clamp60(m_pLead->value());
    glbSettings->TimerOffsetEnd = Clamp60(m_pFollow->value());
    glbSettings->TimerOption = m_pAfter->currentData().toInt();
  }
  accept();
}
