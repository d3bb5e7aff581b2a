// The job dialog: what it starts with, the jobs it makes and refuses, its file names, and the
// commit behind "Accept && Close".
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

#include "scheduler/TaskDlg.h"
#include "scheduler/TaskOverlapDlg.h"
#include "settings/ParamDevice.h"
#include "ui/ComboBoxSuper.h"
#include "ui/ToolTipListCtrl.h"
#include "ui/WinXPButton.h"
#include "tests/scheduler/SchedulerTestSupport.h"

namespace scheduler_test {
namespace {

using cfg_test::PageControl;

// Drives CTaskDlg through its controls and checks the jobs, file names and settings that result.
// The base fixture supplies a clock standing at noon on 2031-05-05, a tree of channels with "Beta
// HD" selected and a job store in the test's folder; this one adds a receiver and answers the
// overlap dialogs. A test fills the controls, then either calls AcceptTask(), which puts the
// choices into one CTaskItem, or clicks Add and a closing button, which leads on to the store.
// Clock and selected channel are set before the dialog is constructed, because it takes its
// starting values from them.
class TaskDlgTest : public SchedulerTest {
 protected:
  void SetUp() override {
    SchedulerTest::SetUp();
    auto device = std::make_unique<CParamDevice>();
    device->m_Digital.nDeviceFamily = 1;
    device->m_Digital.nDeviceIndex = 0;
    glbSettings->AddDevice(std::move(device));
    // Overlap dialogs are recorded and closed.
    SetCfgDialogHook([this](QDialog* shown) {
      if (auto* overlap = dynamic_cast<CTaskOverlapDlg*>(shown)) {
        // In the overlap list this cell holds the channel of the job already planned, as the
        // overlap test expects.
        m_overlaps.push_back(overlap->List()->GetItemText(3, 1));
        return int(QDialog::Accepted);
      }
      return int(QDialog::Rejected);
    });
  }

  template <typename T>
  static T* Ctl(const CTaskDlg& dialog, UINT id) {
    return PageControl<T>(dialog, id);
  }
  // Sets date, start and end, and lead and follow-up.
  static void SetTimes(CTaskDlg& d, const QDate& date, QTime start, QTime end, int lead = 0,
                       int followUp = 0) {
    Ctl<QDateEdit>(d, IDC_TASK_DATE)->setDate(date);
    Ctl<QTimeEdit>(d, IDC_TASK_START)->setTime(start);
    Ctl<QTimeEdit>(d, IDC_TASK_END)->setTime(end);
    // setValue() also works on a disabled control, so the minutes can be set without ticking
    // IDC_TASK_CHANGE_OFFSETS, which a user has to do first.
    Ctl<QSpinBox>(d, IDC_TASK_LEAD)->setValue(lead);
    Ctl<QSpinBox>(d, IDC_TASK_FOLLOW)->setValue(followUp);
  }
  static void Choose(QComboBox* combo, int index) {
    combo->setCurrentIndex(index);
    // Qt emits activated() for a user's choice only, not for setCurrentIndex(), so the signal is
    // sent by hand to make this count as one.
    emit combo->activated(index);
  }
  static void ChooseChannel(CTaskDlg& d, const std::string& name) {
    auto* combo = Ctl<CComboBoxSuper>(d, IDC_TASK_CHANNEL);
    Choose(combo, combo->findText(QString::fromStdString(name)));
  }
  static std::string FileText(const CTaskDlg& d) {
    return Ctl<QLineEdit>(d, IDC_TASK_FILE)->text().toStdString();
  }

  std::vector<std::string> m_overlaps;  // the channel each overlap dialog showed
};

// Any time on this day is at least twelve hours past the fixed clock, so the ninety-second rule
// does not get in the way.
const QDate kTomorrow(2031, 5, 6);

TEST_F(TaskDlgTest, ANewJobStartsNowOnTheSelectedChannel) {
  glbSettings->TimerOption = 0;
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Plan a recording");
  EXPECT_EQ(Ctl<QDateEdit>(dialog, IDC_TASK_DATE)->date(), QDate(2031, 5, 5));
  EXPECT_EQ(Ctl<QTimeEdit>(dialog, IDC_TASK_START)->time(), QTime(12, 0));
  EXPECT_EQ(dialog.SelectedChannel(), m_tree.Channel("Beta HD"));
  // An H.264 service records as a transport stream; the name is made, not edited.
  EXPECT_EQ(FileText(dialog), Folder("video") + "/Beta HD - 2031,05,05 12,00,00.ts");
  EXPECT_FALSE(Ctl<QLineEdit>(dialog, IDC_TASK_FILE)->isEnabled());
  EXPECT_EQ(Ctl<QComboBox>(dialog, IDC_TASK_FORMAT)->currentData().toInt(), 1);
  EXPECT_EQ(Ctl<QComboBox>(dialog, IDC_TASK_AFTER)->currentData().toInt(), 0);
  // Only today's weekday box, and none to change for a one-time job.
  EXPECT_EQ(dialog.GetWeekdayMask(), TASK_MONDAY);
  EXPECT_FALSE(Ctl<QCheckBox>(dialog, IDC_TASK_MONDAY)->isEnabled());
  EXPECT_FALSE(Ctl<QPushButton>(dialog, IDC_TASK_ACCEPT_CLOSE)->isEnabled());
  EXPECT_TRUE(Ctl<QPushButton>(dialog, IDC_TASK_CHANGE_CLOSE)->isHidden());
  // The pseudo channel and the composite input come first, then the channels.
  auto* channels = Ctl<CComboBoxSuper>(dialog, IDC_TASK_CHANNEL);
  EXPECT_EQ(dialog.PseudoEntries(), 2);
  EXPECT_EQ(channels->itemText(0).toStdString(), Text("IDS_CHANNEL_EPG"));
  EXPECT_EQ(channels->itemText(1).toStdString(), "Composite");
  EXPECT_EQ(channels->itemText(2).toStdString(), "Alpha TV");
  // Two leading entries and five channels: the Composite of the tree is not repeated, since
  // GetHiddenRoot() has no node for its type 3.
  EXPECT_EQ(channels->count(), 7);
}

// trigger is the moment the job fires, the start less the lead; duration is in minutes and
// includes lead and follow-up.
struct TimesCase {
  const char* what;
  QTime start, end;
  int lead, followUp;
  std::time_t trigger;
  DWORD duration;
};

TEST_F(TaskDlgTest, DurationAndTriggerFollowTheTimes) {
  // From 23:30 to 0:30 are 60 minutes, with 5 and 10 added 75. Equal times mean a full day of
  // 1440. An end of 19:58 belongs to the next day, so 1438 plus 10 makes 1448; with the additions
  // made first, 19:55 to 20:03 would pass for 8 minutes.
  const TimesCase cases[] = {
      {"over midnight", QTime(23, 30), QTime(0, 30), 5, 10, LocalTime(2031, 5, 6, 23, 25), 75},
      {"end equals start", QTime(20, 0), QTime(20, 0), 0, 0, LocalTime(2031, 5, 6, 20, 0), 1440},
      // The next day is decided before lead and follow-up are added.
      {"end just before start", QTime(20, 0), QTime(19, 58), 5, 5, LocalTime(2031, 5, 6, 19, 55),
       1448},
  };
  for (const TimesCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
    SetTimes(dialog, kTomorrow, c.start, c.end, c.lead, c.followUp);
    CTaskItem item;
    ASSERT_TRUE(dialog.AcceptTask(&item));
    EXPECT_EQ(item.m_dwDuration, c.duration);
    // GetStartTime() gives the programme's start without the lead, so the lead is taken off here
    // to get the trigger.
    EXPECT_EQ(item.GetStartTime() - c.lead * 60, c.trigger);
    EXPECT_EQ(item.m_dwStartOffset, DWORD(c.lead));
    EXPECT_EQ(item.m_strDeviceCode, "010100");
    EXPECT_EQ(item.m_byState, TASK_STATE_NEW);
    CCmdLineParams parsed;
    // Finds the end of the first quoted argument; two characters on is the quote that opens the
    // second, where the parser has to begin.
    const size_t program = item.m_strCmdLine.find("\" \"") + 2;
    ASSERT_TRUE(ParseCmdLine(item.m_strCmdLine.c_str() + program, parsed, TRUE, FALSE));
    EXPECT_EQ(parsed.m_nDuration, int(c.duration));
    EXPECT_EQ(parsed.m_strServiceKey, kKeyB);
  }
}

TEST_F(TaskDlgTest, AJobMustStartNinetySecondsAhead) {
  struct Case {
    int secondsAhead;
    int lead;
    bool accepted;
    DWORD leadAfter;
  };
  // 20 minutes ahead with lead 15: the trigger is 5 minutes ahead, the lead becomes 10 and the
  // duration keeps all 15.
  for (const Case& c : {Case{95, 0, true, 0}, Case{85, 0, false, 0}, Case{1200, 15, true, 10}}) {
    SCOPED_TRACE(c.secondsAhead);
    // The start stays at 20:00 and the clock moves: 95 seconds ahead is 19:58:25 and passes, 85 is
    // 19:58:35 and fails. With 1200 it is 19:40.
    m_now = LocalTime(2031, 5, 5, 20, 0) - c.secondsAhead;
    // m_messages collects over the whole test, so it is emptied for the count of one to belong to
    // this case.
    m_messages.clear();
    CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
    SetTimes(dialog, QDate(2031, 5, 5), QTime(20, 0), QTime(21, 0), c.lead);
    CTaskItem item;
    EXPECT_EQ(dialog.AcceptTask(&item) != FALSE, c.accepted);
    if (c.accepted) {
      EXPECT_EQ(item.m_dwStartOffset, c.leadAfter);
      // The recording still covers 75 minutes in the third case, although the stored lead shrank
      // from 15 to 10.
      EXPECT_EQ(item.m_dwDuration, DWORD(60 + c.lead));
      EXPECT_TRUE(m_messages.empty());
    } else {
      ASSERT_EQ(m_messages.size(), 1u);
      EXPECT_EQ(m_messages[0], ": A planned recording must start at least 90 seconds from now.");
    }
  }
}

TEST_F(TaskDlgTest, TheGuideUpdateChannelMakesAnHourWithoutLead) {
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  SetTimes(dialog, kTomorrow, QTime(3, 0), QTime(3, 10), 5, 5);
  // Entry 0 is the guide update. The times set above would make 10 + 5 + 5 = 20 minutes; the job
  // gets 60 and loses both offsets.
  Choose(Ctl<CComboBoxSuper>(dialog, IDC_TASK_CHANNEL), 0);
  CTaskItem item;
  ASSERT_TRUE(dialog.AcceptTask(&item));
  EXPECT_EQ(item.m_dwDuration, 60u);
  EXPECT_EQ(item.m_dwStartOffset, 0u);
  EXPECT_EQ(item.m_nEndOffset, 0);
  EXPECT_EQ(item.m_strPrefix, kTaskPrefixEpgUpdate);
  EXPECT_EQ(item.m_strServiceKey, kTaskEpgUpdateKey);
}

TEST_F(TaskDlgTest, MissingChoicesAreRefusedWithABeep) {
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  SetTimes(dialog, kTomorrow, QTime(20, 0), QTime(21, 0));
  Choose(Ctl<QComboBox>(dialog, IDC_TASK_RECURRENCE), TASK_WEEKLY);
  // Counts on the seven weekday ids being consecutive. With no day ticked a weekly job has nothing
  // to run on.
  for (UINT id = IDC_TASK_MONDAY; id <= IDC_TASK_SUNDAY; ++id)
    Ctl<QCheckBox>(dialog, id)->setChecked(false);
  CTaskItem item;
  EXPECT_FALSE(dialog.AcceptTask(&item));
  EXPECT_EQ(m_beeps, 1);
  // Ticking a day removes the first reason for refusal, so the second beep comes from the missing
  // channel alone.
  Ctl<QCheckBox>(dialog, IDC_TASK_FRIDAY)->setChecked(true);
  Ctl<CComboBoxSuper>(dialog, IDC_TASK_CHANNEL)->setCurrentIndex(-1);
  EXPECT_FALSE(dialog.AcceptTask(&item));
  EXPECT_EQ(m_beeps, 2);
}

TEST_F(TaskDlgTest, AFileNameThatCannotBeCarriedIsRefused) {
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  SetTimes(dialog, kTomorrow, QTime(20, 0), QTime(21, 0));
  // A semicolon, a quote and a control character. The last literal is split because \x01 would
  // otherwise swallow the b as a further hex digit.
  for (const char* name : {"/rec/a;b.mpg", "/rec/say \"hi\".mpg", "/rec/a\x01" "b.mpg"}) {
    SCOPED_TRACE(name);
    m_messages.clear();
    Ctl<QLineEdit>(dialog, IDC_TASK_FILE)->setText(name);
    Ctl<QPushButton>(dialog, IDC_TASK_ADD)->click();
    EXPECT_EQ(dialog.Jobs().GetCount(), 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], Text("IDS_TASK") + ": " + Text("IDS_TASK_BAD_TEXT"));
  }
  EXPECT_FALSE(Ctl<QPushButton>(dialog, IDC_TASK_ACCEPT_CLOSE)->isEnabled());
}

TEST_F(TaskDlgTest, AnOverlapShowsThePlannedJobAndRefuses) {
  {
    // The list lives in its own block, so the dialog can learn of this job from the store alone.
    CTaskScheduler list;
    list.AddItem(NewJob(LocalTime(2031, 5, 6, 20, 0), 60, 0, 0, TASK_ONCE, 0, kKeyA));
    ASSERT_EQ(list.CommitJobs(), 0);
  }
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  SetTimes(dialog, kTomorrow, QTime(20, 30), QTime(21, 30));
  Ctl<QPushButton>(dialog, IDC_TASK_ADD)->click();
  // The dialog's own channel is Beta HD; Alpha TV shows that the job already planned is the one
  // displayed.
  EXPECT_EQ(m_overlaps, (std::vector<std::string>{"Alpha TV"}));
  // Two jobs added in one run meet each other too.
  SetTimes(dialog, kTomorrow, QTime(22, 0), QTime(23, 0));
  Ctl<QPushButton>(dialog, IDC_TASK_ADD)->click();
  SetTimes(dialog, kTomorrow, QTime(22, 30), QTime(23, 30));
  Ctl<QPushButton>(dialog, IDC_TASK_ADD)->click();
  // 22:00 to 23:00 was free; 22:30 to 23:30 then meets it, which makes the second overlap.
  EXPECT_EQ(m_overlaps.size(), 2u);
  EXPECT_EQ(dialog.Jobs().GetCount(), 3);  // the stored job, its wake-up and one new job
}

TEST_F(TaskDlgTest, AcceptAndCloseWritesTheJobsAndTheChoices) {
  glbSettings->Account = "someone";
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  SetTimes(dialog, kTomorrow, QTime(20, 0), QTime(21, 0), 5, 10);
  Choose(Ctl<QComboBox>(dialog, IDC_TASK_AFTER), 2);
  Ctl<QLineEdit>(dialog, IDC_TASK_ACCOUNT)->setText("  viewer ");
  Ctl<QCheckBox>(dialog, IDC_TASK_SAVE_PASSWORD)->setChecked(true);
  Ctl<QPushButton>(dialog, IDC_TASK_ADD)->click();
  SetTimes(dialog, QDate(2031, 5, 7), QTime(20, 0), QTime(21, 0), 5, 10);
  Ctl<QPushButton>(dialog, IDC_TASK_ADD)->click();
  // The wake-up jobs come only with the commit, so two are counted here and four names stored
  // below.
  ASSERT_EQ(dialog.Jobs().GetCount(), 2);
  EXPECT_FALSE(Ctl<QLineEdit>(dialog, IDC_TASK_PASSWORD)->isEnabled());

  // The first write fails: the dialog stays and says so.
  UseStore(true);
  // The systemctl double fails calls that contain this text, so arming fails for the second job
  // and the commit reports an error as a whole.
  m_failOn = "BDA_2.timer";
  Ctl<QPushButton>(dialog, IDC_TASK_ACCEPT_CLOSE)->click();
  // 0 is what result() holds while the dialog has not been closed.
  EXPECT_EQ(dialog.result(), 0);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], Text("IDS_TASK") + ": " + Text("IDS_MB_TASK_ERR"));
  m_failOn.clear();
  // The retry has to finish the same jobs under the same numbers: a BDA_3 in the list below would
  // mean one was stored twice.
  Ctl<QPushButton>(dialog, IDC_TASK_ACCEPT_CLOSE)->click();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_1", "BDA_2", "OSTREL_BDA_1",
                                                     "OSTREL_BDA_2"}));
  EXPECT_EQ(StoredJob("BDA_1").account, "viewer");
  EXPECT_EQ(glbSettings->Account, "viewer");
  EXPECT_EQ(glbSettings->Password, "");
  EXPECT_EQ(glbSettings->SaveUserPassword, 1);
  EXPECT_EQ(glbSettings->TimerOffsetStart, 5);
  EXPECT_EQ(glbSettings->TimerOffsetEnd, 10);
  EXPECT_EQ(glbSettings->TimerOption, 2);
}

TEST_F(TaskDlgTest, WithoutASchedulerTheJobsAreStoredAndTheUserIsTold) {
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  SetTimes(dialog, kTomorrow, QTime(20, 0), QTime(21, 0));
  Ctl<QPushButton>(dialog, IDC_TASK_ADD)->click();
  // The store has no user manager here: the files are written and a message appears, but unlike
  // after a failed write the dialog closes as accepted.
  Ctl<QPushButton>(dialog, IDC_TASK_ACCEPT_CLOSE)->click();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  EXPECT_EQ(m_messages, (std::vector<std::string>{Text("IDS_MBTITLE_SHEDULE_NOTRUN") + ": " +
                                                  Text("IDS_MBTEXT_SHEDULE_NOTRUN")}));
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"BDA_1", "OSTREL_BDA_1"}));
  // Without "Save Password" the account is not kept.
  EXPECT_EQ(glbSettings->SaveUserPassword, 0);
  EXPECT_EQ(glbSettings->Account, "");
  EXPECT_EQ(StoredJob("BDA_1").account, platform::TaskAccountName());
}

TEST_F(TaskDlgTest, TheFileNameFollowsChannelTimeAndFormat) {
  m_tree.m_selected = m_tree.Channel("Alpha TV");
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  EXPECT_EQ(FileText(dialog), Folder("video") + "/Alpha TV - 2031,05,05 12,00,00.mpg");
  Ctl<QTimeEdit>(dialog, IDC_TASK_START)->setTime(QTime(21, 15));
  EXPECT_EQ(FileText(dialog), Folder("video") + "/Alpha TV - 2031,05,05 21,15,00.mpg");
  // A channel without video moves the file to the audio folder and switches the format entry to 2,
  // keeping the time already set.
  ChooseChannel(dialog, "Gamma Radio");
  EXPECT_EQ(FileText(dialog), Folder("audio") + "/Gamma Radio - 2031,05,05 21,15,00.mp2");
  EXPECT_EQ(Ctl<QComboBox>(dialog, IDC_TASK_FORMAT)->currentData().toInt(), 2);

  // A name the user chose keeps its name; the format changes only its ending.
  m_file = "/my recs.mpg/news";
  Ctl<QPushButton>(dialog, IDC_TASK_BROWSE)->click();
  EXPECT_EQ(FileText(dialog), "/my recs.mpg/news.mpg");
  EXPECT_TRUE(Ctl<QLineEdit>(dialog, IDC_TASK_FILE)->isEnabled());
  ChooseChannel(dialog, "Alpha TV");
  Choose(Ctl<QComboBox>(dialog, IDC_TASK_FORMAT), 1);
  EXPECT_EQ(FileText(dialog), "/my recs.mpg/news.ts");
  EXPECT_EQ(dialog.ToolTips().GetToolText(PageControl<QWidget>(dialog, IDC_TASK_FILE_LABEL)),
            "/my recs.mpg/news.ts");
}

// An analog channel and a video input are recorded as program streams whatever format the
// settings hold for digital recordings: the name says what the file will hold.
TEST_F(TaskDlgTest, AnAnalogChannelsNameIsAProgramStreamEvenWithTheTransportStreamFormat) {
  glbSettings->RecordFormat = 1;
  for (const char* channel : {"Kanal 5", "Composite"}) {
    m_tree.m_selected = m_tree.Channel("Alpha TV");
    CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
    // The .ts here proves that the setting took effect before the channel changes it to .mpg.
    EXPECT_EQ(FileText(dialog), Folder("video") + "/Alpha TV - 2031,05,05 12,00,00.ts");
    ChooseChannel(dialog, channel);
    EXPECT_EQ(FileText(dialog), Folder("video") + "/" + channel + " - 2031,05,05 12,00,00.mpg")
        << channel;
  }
}

// An H.264 service is written as a transport stream only: the file chooser offers that form,
// and a name of another form the user types gets its extension.
TEST_F(TaskDlgTest, AnH264ChannelsChosenFileIsATransportStream) {
  m_tree.m_selected = m_tree.Channel("Beta HD");
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  std::vector<CfgFileRequest> asked;
  for (const char* chosen : {"/recs/news.mpg", "/recs/news", "/recs/news.TS"}) {
    SCOPED_TRACE(chosen);
    // Replaces the hook each round with one that notes the request and answers with this round's
    // name; asked is captured by reference, so it must outlive the last click.
    SetCfgFileHook([&asked, chosen](const CfgFileRequest& request) {
      asked.push_back(request);
      return std::string(chosen);
    });
    Ctl<QPushButton>(dialog, IDC_TASK_BROWSE)->click();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back().filter, "TS (TransportStream) (*.ts)");
    EXPECT_EQ(asked.back().defaultSuffix, "ts");
    // The extension is compared without regard to case: .TS stays as typed, .mpg is replaced and a
    // bare name gets .ts.
    const std::string expected =
        std::string(chosen) == "/recs/news.TS" ? "/recs/news.TS" : "/recs/news.ts";
    EXPECT_EQ(FileText(dialog), expected);
    EXPECT_EQ(Ctl<QComboBox>(dialog, IDC_TASK_FORMAT)->currentData().toInt(), 1);
  }
}

TEST_F(TaskDlgTest, AnEventFromTheGuideNamesTheFileAfterItsTitle) {
  CTaskItem event;
  event.SetStart(LocalTime(2031, 5, 6, 20, 15));
  event.m_dwDuration = 45;
  event.m_strServiceKey = kKeyA;
  // For an event from the guide this field holds the title, not a path; the blanks around it are
  // trimmed, and the channel's name becomes the folder.
  event.m_strFile = " The News ";
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, &event);
  EXPECT_EQ(dialog.SelectedChannel(), m_tree.Channel("Alpha TV"));
  EXPECT_EQ(FileText(dialog), Folder("video") + "/Alpha TV/The News.mpg");
  EXPECT_TRUE(Ctl<QLineEdit>(dialog, IDC_TASK_FILE)->isEnabled());
  // The end is worked out from the event: 20:15 plus 45 minutes.
  EXPECT_EQ(Ctl<QTimeEdit>(dialog, IDC_TASK_END)->time(), QTime(21, 0));
  EXPECT_EQ(Ctl<QComboBox>(dialog, IDC_TASK_AFTER)->currentData().toInt(), 1);
}

TEST_F(TaskDlgTest, ChangingAJobShowsItAsPlannedAndKeepsItsReceiver) {
  // The 75 minutes include 5 of lead and 10 of follow-up, so the dialog shows 60 minutes, from
  // 20:00 to 21:00.
  CTaskItem job = *NewJob(LocalTime(2031, 5, 6, 20, 0), 75, 5, 10, TASK_DAILY);
  // Differs from the fixture's receiver, so a new choice of receiver would show up as "010100".
  job.m_strDeviceCode = "010301";
  job.m_strJobName = "BDA_4.job";
  job.m_byState = TASK_STATE_STORED;
  job.m_nTimerOption = 3;
  CTaskScheduler list;
  // The list holds a copy of the job under the same name, and the overlap check must pass over it
  // or the unchanged job would block itself.
  list.AddItem(std::make_unique<CTaskItem>(job));
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_CHANGE, &job, &list);
  EXPECT_EQ(dialog.GetWeekdayMask(), TASK_ALL_DAYS);
  EXPECT_EQ(Ctl<QTimeEdit>(dialog, IDC_TASK_END)->time(), QTime(21, 0));
  EXPECT_EQ(Ctl<QSpinBox>(dialog, IDC_TASK_LEAD)->value(), 5);
  EXPECT_EQ(FileText(dialog), "/rec/news.mpg");
  EXPECT_FALSE(Ctl<QLineEdit>(dialog, IDC_TASK_FILE)->isEnabled());
  EXPECT_TRUE(Ctl<QPushButton>(dialog, IDC_TASK_ADD)->isHidden());
  EXPECT_TRUE(Ctl<QPushButton>(dialog, IDC_TASK_ACCEPT_CLOSE)->isHidden());
  // Unchanged, it is accepted as it was: not in its own way, on its own receiver.
  Ctl<QPushButton>(dialog, IDC_TASK_CHANGE_CLOSE)->click();
  EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
  EXPECT_EQ(job.m_dwDuration, 75u);
  EXPECT_EQ(job.m_strDeviceCode, "010301");
  EXPECT_EQ(job.m_nTimerOption, 3);
  EXPECT_EQ(job.m_nTriggerType, TASK_DAILY);
  // In this mode the result goes back through the pointer; writing it to the store is left to the
  // caller.
  EXPECT_TRUE(StoredNames().empty());
}

TEST_F(TaskDlgTest, AGuideUpdateStaysOneWhenChanged) {
  CTaskItem job = *NewJob(LocalTime(2031, 5, 6, 3, 0), 60, 0, 0, TASK_ONCE, 0, kTaskEpgUpdateKey);
  job.m_strPrefix = kTaskPrefixEpgUpdate;
  job.m_strJobName = "Zorb - BDA EPG UPDATER_2.job";
  CTaskScheduler list;
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_CHANGE, &job, &list);
  // The job's key has to lead back to the guide update entry at the top of the list, not to a
  // channel of the tree.
  EXPECT_EQ(dialog.SelectedChannel()->GetKey(), kTaskEpgUpdateKey);
}

TEST_F(TaskDlgTest, FiltersAndMinuteFields) {
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  auto* channels = Ctl<CComboBoxSuper>(dialog, IDC_TASK_CHANNEL);
  ASSERT_GE(channels->findText("Gamma Radio"), 0);
  Ctl<CWinXPButton>(dialog, IDC_TASK_RADIO)->click();
  EXPECT_EQ(dialog.GetFilter(CTaskDlg::FILTER_RADIO), 0);
  EXPECT_EQ(channels->findText("Gamma Radio"), -1);
  // The refilled list starts again at its first real channel, right behind the pseudo entries,
  // though Beta HD was selected before.
  EXPECT_EQ(channels->currentIndex(), dialog.PseudoEntries());
  // The settings are the dialog's start only.
  EXPECT_EQ(glbSettings->ShowRadio, 1);
  EXPECT_TRUE(Ctl<CWinXPButton>(dialog, IDC_TASK_NETWORK)->isHidden());
  EXPECT_TRUE(Ctl<CWinXPButton>(dialog, IDC_TASK_LNB4)->isHidden());

  auto* lead = Ctl<QSpinBox>(dialog, IDC_TASK_LEAD);
  EXPECT_FALSE(lead->isEnabled());
  Ctl<QCheckBox>(dialog, IDC_TASK_CHANGE_OFFSETS)->setChecked(true);
  EXPECT_TRUE(lead->isEnabled());
  lead->setValue(60);
  // The field runs from 0 to 60 and wraps: one step up from 60 gives 0, one down from 0 gives 60.
  lead->stepBy(1);
  EXPECT_EQ(lead->value(), 0);
  lead->stepBy(-1);
  EXPECT_EQ(lead->value(), 60);
}

TEST_F(TaskDlgTest, Screenshot) {
  CTaskDlg dialog(glbSettings->ProgramServices(), nullptr, CTaskDlg::MODE_NEW, nullptr);
  // Ticked so that the picture shows the minute fields enabled.
  Ctl<QCheckBox>(dialog, IDC_TASK_CHANGE_OFFSETS)->setChecked(true);
  SaveScreenshot(dialog, "task-dialog");
}

}  // namespace
}  // namespace scheduler_test
