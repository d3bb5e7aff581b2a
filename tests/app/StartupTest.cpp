// The start-up: the start window and its checks, the receiver selection with its launcher and
// its wait for a USB receiver, and whole starts on the virtual receivers: a clean start, the
// first start's copy of the machine-wide settings, warnings the user goes on from or stops at,
// and errors that end the start.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>

#include "app/BDAStartInfoDlg.h"
#include "app/DeviceDlg.h"
#include "app/MainFrame.h"
#include "app/StartChecks.h"
#include "app/TelvanaApp.h"
#include "app/VideoWnd.h"
#include "channels/ChannelTree.h"
#include "foundation/CmdLineParams.h"
#include "foundation/system/MailboxWriter.h"
#include "foundation/MessageWait.h"
#include "foundation/system/Registry.h"
#include "graph/FilterRegistration.h"
#include "platform/core/Path.h"
#include "platform/devices/Devices.h"
#include "platform/devices/ReceiversIni.h"
#include "platform/core/Root.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/media/Guid.h"
#include "platform/registry/SystemFacts.h"
#include "platform/threads/TickClock.h"
#include "settings/FileNameValid.h"
#include "settings/ParamDevice.h"
#include "ui/ComboBoxSuper.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"

namespace {

// Runs the program's start in-process, with hooks and timers standing in for the user. StartupTest
// replaces the class and framework probes, the message pump and the dialog hook, and writes
// receivers.ini. Start then builds a TestApp and calls InitInstance, which runs the whole start
// before it returns. Whatever is to answer a window must therefore be set up before Start:
// m_onDevice for the receiver selection, m_onPoll for the USB wait, AnswerStartWindow for the
// start window. The hidden classes, the framework flag, glbSettings and the user's registry tree
// outlive one start, so tests that loop over several starts put them back between rounds.
constexpr const char* kProductKey = "SOFTWARE\\Korvalen\\Lumivox";

// A whole start tunes, and the first tuning opens the CAM window, whose page runs in the web
// engine: headless, as root in CI, it needs these before the Qt application exists.
[[maybe_unused]] const bool g_webEngineFlags =
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0) == 0;

// The classes a test takes away; the rest is answered as the program answers it.
std::set<std::string> g_hiddenClasses;
// Both this lookup and HideClass pass the class id through Guid, so ids that differ only in letter
// case still match. A hidden class is refused before the real lookup, which leaves the file
// argument unset.
bool HidingProbe(const std::string& classId, std::string& file) {
  if (g_hiddenClasses.count(platform::media::Guid::FromText(classId).ToText())) return false;
  return FindFilterServer(classId, file);
}
// Hidden classes add up until the set is cleared; hiding a second one does not bring back the
// first.
void HideClass(const char* braced) {
  g_hiddenClasses.insert(platform::media::Guid::FromText(braced).ToText());
}

// Answers the framework probe. SetUp sets it back to true, and so must a loop that runs several
// starts in one test.
bool g_frameworkPresent = true;
bool FrameworkProbe() { return g_frameworkPresent; }

// The test's clock, moved forward by RunWait alone. It is atomic so that a read from another
// thread is no data race. It is not set back between tests, so elapsed time is measured with
// m_waitedMs and not with this value.
std::atomic<uint32_t> g_tick{1000};
uint32_t FakeTick() { return g_tick.load(); }

// Installed as the program's message pump, so Qt timers and queued calls get their turn on this
// thread while InitInstance is still running. AnswerStartWindow relies on that.
void Pump() { QCoreApplication::processEvents(); }

// The application with the test's language files.
class TestApp : public CTelvanaApp {
 public:
  using CTelvanaApp::CTelvanaApp;
  // Reads the language files from the program folder given at build time, so the texts do not
  // depend on where the test program lies.
  int InitLanguage() override {
    return glbLangMaster.InitWithFolder(LUMIVOX_PROGRAM_DIR, "telvana");
  }
};

// What the start window showed when the test answered it.
struct Answered {
  // Checked before the other members are relied on: a start that never asked would leave
  // continueVisible false, which is just what the fatal cases expect.
  bool shown = false;
  bool continueVisible = false;
  bool errorLabelVisible = false;
  // Starts as true, the opposite of what a warning shows, so an unanswered window cannot pass for
  // one that hid its logo.
  bool logoVisible = true;
  std::string errorText;
};

class StartupTest : public app_test::AppTest {
 protected:
  // The base class goes first because the lines after it already use glbSettings. The probes and
  // the receivers file are in place before any test body runs, so a test need only change what
  // differs from a fully equipped machine.
  void SetUp() override {
    AppTest::SetUp();
    glbSettings->ProgramServices().m_pApp = nullptr;
    glbSettings->ProgramServices().m_pMainFrame = nullptr;
    glbSettings->m_strProgramFolder = std::string(LUMIVOX_PROGRAM_DIR) + "/";
    glbSettings->VideoRender = 2;  // frames the widget paints, also offscreen
    g_hiddenClasses.clear();
    g_frameworkPresent = true;
    platform::SetClassServerProbe(&HidingProbe);
    platform::SetMediaFrameworkProbe(&FrameworkProbe);
    SetMessagePumpHook(&Pump);
    WriteReceivers(platform::DefaultReceiversIni(LUMIVOX_DEMO_DIR));
    // The default user confirms the selection as it stands. The hook below looks m_onDevice up at
    // each call, so a test can replace it at any time before the dialog opens.
    m_onDevice = [](CDeviceDlg& dialog) {
      dialog.OnOK();
      return int(QDialog::Accepted);
    };
    // Takes the place of showing a modal dialog, so nothing blocks on a user. The receiver
    // selection and the USB wait are told apart by type, and any other dialog counts as cancelled.
    SetCfgDialogHook([this](QDialog* dialog) {
      if (auto* device = dynamic_cast<CDeviceDlg*>(dialog)) {
        ++m_deviceDialogs;
        return m_onDevice(*device);
      }
      if (auto* wait = dynamic_cast<CDeviceProgressDlg*>(dialog)) return RunWait(*wait);
      return int(QDialog::Rejected);
    });
  }
  void TearDown() override {
    // The timer goes first, as its callback reaches into m_telvana. The application is then shut
    // down through ExitInstance before it is destroyed, and the base class comes last because the
    // steps before it still need glbSettings.
    m_answerTimer.reset();
    if (m_telvana) {
      (void)m_telvana->ExitInstance(0);
      m_telvana.reset();
    }
    glbSettings->DeleteDevices();
    SetMessagePumpHook(nullptr);
    platform::SetTickSource(nullptr);
    platform::SetClassServerProbe(nullptr);
    platform::SetMediaFrameworkProbe(nullptr);
    // Removing the file is not enough: the reload makes the device layer drop the receivers it has
    // already read, so the next test does not inherit them.
    std::filesystem::remove(platform::ReceiversIniPath());
    platform::ReloadDevices();
    AppTest::TearDown();
  }

  // The reload makes a changed file count at once. Called in the middle of a wait, this acts as a
  // receiver being plugged in.
  static void WriteReceivers(const std::string& text) {
    WriteFile(platform::ReceiversIniPath(), text);
    platform::ReloadDevices();
  }
  // The lines must end with their own newline, since further sections are appended directly
  // behind.
  static std::string Receiver(const std::string& name, const std::string& lines) {
    return "[receiver " + name + "]\n" + lines;
  }

  // A start with the command line.
  BOOL Start(const std::string& commandLine = {}) {
    // The application is stored before InitInstance runs, because the answering timer finds the
    // start window through m_telvana while this call is still in progress. A test that starts
    // again must first call ExitInstance and reset, as the assignment alone would just destroy the
    // old application.
    m_telvana = std::make_unique<TestApp>(commandLine);
    return m_telvana->InitInstance();
  }

  // Once the start window asks, keeps what it shows and a picture of it, then presses the
  // button (Exit when the one asked for is not offered).
  void AnswerStartWindow(UINT button, const std::string& picture) {
    // Must be called before Start, which does not return while the start window waits for an
    // answer. The timer looks every 20 ms and does nothing until there is something to answer.
    m_answerTimer = std::make_unique<QTimer>();
    m_answerTimer->setInterval(20);
    QObject::connect(m_answerTimer.get(), &QTimer::timeout, [this, button, picture] {
      CBDAStartInfoDlg* window = m_telvana ? m_telvana->GetStartInfoDlg() : nullptr;
      QWidget* exit = window ? window->Controls().Find(IDC_START_EXIT) : nullptr;
      // A visible Exit button is the sign that the window is asking; while the steps merely run
      // there is nothing to press.
      if (!exit || !exit->isVisible()) return;
      // Stopped before anything else, so that events handled while the picture is taken cannot run
      // this callback a second time.
      m_answerTimer->stop();
      m_answered.shown = true;
      m_answered.continueVisible = window->Controls().Find(IDC_START_CONTINUE)->isVisible();
      m_answered.errorLabelVisible = window->Controls().Find(IDC_START_ERROR_LABEL)->isVisible();
      m_answered.logoVisible = window->Logo()->isVisible();
      // Copied now, since the window is gone by the time Start returns.
      m_answered.errorText = window->GetErrorText();
      window->adjustSize();
      testing_support::SaveScreenshot(*window, picture);
      auto* press = dynamic_cast<QPushButton*>(window->Controls().Find(button));
      // The fatal cases depend on this fallback: they ask for Continue, which is not offered, and
      // without it the start would wait for ever.
      if (!press || !press->isVisible()) press = static_cast<QPushButton*>(exit);
      press->click();
    });
    m_answerTimer->start();
  }

  // The wait for a USB receiver on the test's clock: half a second a step, with `onPoll` run at
  // the first poll.
  int RunWait(CDeviceProgressDlg& wait) {
    // Steps the dialog by hand in place of its own timer. The clock moves before each OnTimer
    // call, so the dialog sees the time as already passed. The limit of 400 steps, 200 seconds on
    // the test's clock, is far above the longest wait expected here and turns a dialog that never
    // finishes into a rejected one.
    bool polled = false;
    for (int step = 0; step < 400 && !wait.GetResult(); ++step) {
      g_tick += CDeviceProgressDlg::kTimerMs;
      m_waitedMs += CDeviceProgressDlg::kTimerMs;
      // The callback runs before OnTimer in the first step that finds the dialog polling, so a
      // receiver added there is present for the polls that follow.
      if (wait.IsPolling() && !polled) {
        polled = true;
        if (m_onPoll) m_onPoll();
      }
      wait.OnTimer();
      // Recorded after each step, so entry 0 is the bar after half a second and entry 1 after a
      // full second.
      m_progress.push_back(wait.GetProgress());
    }
    return wait.GetResult() == CFG_IDOK ? QDialog::Accepted : QDialog::Rejected;
  }

  // The waits run on the test's clock; set before the wait starts its timeouts.
  static void UseTestClock() { platform::SetTickSource(&FakeTick); }

  // The job is turned into text by the program's own builder, so the tests hold no copy of the
  // command line's format. The device code alone decides which receiver the job wants.
  static std::string JobCommand(const char* deviceCode) {
    CCmdLineParams job(deviceCode);
    job.m_strProductKey = kProductTelvana;
    job.m_nDuration = 30;
    job.m_strServiceKey = "00001101000100010101";
    job.m_strFile = "/tmp/job.ts";
    std::string command;
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns
    // nothing.
    EXPECT_TRUE(BuildMailboxCmdLine(&job, command));
    return command;
  }

  // The start window breaks a text into lines at semicolons, so the full text would not be found
  // in what it shows. A text without a semicolon is returned whole, as substr then runs to its
  // end.
  static std::string Piece(const char* key) {
    const std::string text = Text(key);
    return text.substr(0, text.find(';'));
  }

  std::unique_ptr<TestApp> m_telvana;
  std::unique_ptr<QTimer> m_answerTimer;
  Answered m_answered;
  std::function<int(CDeviceDlg&)> m_onDevice;
  std::function<void()> m_onPoll;
  // Counts the receiver selections that reached the hook. Zero means the command line settled the
  // choice without asking.
  int m_deviceDialogs = 0;
  // The test time that passed in waits, summed over all of them.
  int m_waitedMs = 0;
  std::vector<int> m_progress;
};

// ----- The start window -----

TEST_F(StartupTest, StartWindowShowsStepsWarningAndError) {
  CBDAStartInfoDlg window;
  ASSERT_TRUE(window.Create());
  EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window.parentWidget(), nullptr) << "it shows before the main window exists";
  const UINT steps[] = {IDC_START_STEP_DX,     IDC_START_STEP_FILTER, IDC_START_STEP_SETTINGS,
                        IDC_START_STEP_DEVICE, IDC_START_STEP_DRIVER, IDC_START_STEP_GRAPH};
  const char* keys[] = {"IDS_INFO_CHECK_DX", "IDS_INFO_FILTER", "IDS_INFO_LOAD_SETTINGS",
                        "IDS_INFO_DEVICE",   "IDS_INFO_DRIVER", "IDS_INFO_GRAPH"};
  for (int i = 0; i < 6; ++i) {
    window.SetStepText(steps[i], Text(keys[i]));
    // Only the first three steps are ticked, so the checks below see one step on each side of the
    // border: settings done, receiver not yet.
    if (i < 3) window.CheckStep(steps[i]);
  }
  EXPECT_EQ(window.Controls().GetControlText(IDC_START_STEP_DRIVER), Text("IDS_INFO_DRIVER"));
  EXPECT_TRUE(window.IsStepChecked(IDC_START_STEP_SETTINGS));
  EXPECT_FALSE(window.IsStepChecked(IDC_START_STEP_DEVICE));
  window.show();
  testing_support::SaveScreenshot(window, "start-window-running");

  // The progress bar climbs once per tick and stops after ten.
  for (int i = 0; i < 12; ++i) window.OnTimer();
  EXPECT_EQ(window.Progress()->value(), CBDAStartInfoDlg::kTicks);
  EXPECT_FALSE(window.IsTimerRunning());

  window.AddErrorText(Text("IDS_ERROR_FILTER_HD").c_str(), TRUE);
  window.ShowWarning();
  EXPECT_EQ(m_beeps, 1);
  EXPECT_TRUE(window.Controls().Find(IDC_START_CONTINUE)->isVisible());
  EXPECT_TRUE(window.Controls().Find(IDC_START_EXIT)->isVisible());
  EXPECT_FALSE(window.Controls().Find(IDC_START_ERROR_LABEL)->isVisible());
  EXPECT_FALSE(window.Logo()->isVisible());
  EXPECT_FALSE(window.Progress()->isVisible());
  testing_support::SaveScreenshot(window, "start-window-warning");
  static_cast<QPushButton*>(window.Controls().Find(IDC_START_CONTINUE))->click();
  // A click only sets a request flag and leaves the window standing, so the same window can go on
  // to show an error.
  EXPECT_EQ(window.m_bContinueRequest, 1);
  EXPECT_EQ(window.m_bExitRequest, 0);

  // Follows the warning on the same window on purpose: the error has to take away the Continue
  // button that the warning brought up. The beep count runs on from 1 to 2.
  window.ShowError();
  EXPECT_EQ(m_beeps, 2);
  EXPECT_FALSE(window.Controls().Find(IDC_START_CONTINUE)->isVisible());
  EXPECT_TRUE(window.Controls().Find(IDC_START_ERROR_LABEL)->isVisible());
  testing_support::SaveScreenshot(window, "start-window-error");
  static_cast<QPushButton*>(window.Controls().Find(IDC_START_EXIT))->click();
  EXPECT_EQ(window.m_bExitRequest, 1);
}

TEST_F(StartupTest, ErrorTextIsSplitIntoLines) {
  // Each text ends in a newline, and a semicolon becomes one too, but in the third case the
  // semicolon after the carriage return stays. The flag puts an empty line before a text, though
  // only when there is text above it. An empty text adds nothing, and a null pointer clears
  // everything collected so far.
  struct Case {
    std::vector<std::pair<const char*, BOOL>> added;
    const char* shown;
  } cases[] = {
      {{{"A;B", FALSE}}, "A\nB\n"},
      {{{"A", FALSE}}, "A\n"},
      {{{"A;B\rC;D", FALSE}}, "A\nB\nC;D\n"},
      {{{"A", FALSE}, {"B", TRUE}}, "A\n\nB\n"},
      {{{"A", TRUE}}, "A\n"},  // nothing to set it apart from
      {{{"A", FALSE}, {"", TRUE}}, "A\n"},
      {{{"A", FALSE}, {nullptr, FALSE}}, ""},
  };
  for (const Case& c : cases) {
    CBDAStartInfoDlg window;
    for (const auto& [text, lineBreak] : c.added) window.AddErrorText(text, lineBreak);
    EXPECT_EQ(window.GetErrorText(), c.shown) << c.added[0].first;
  }
  // An oversized text is cut at 1024 characters.
  CBDAStartInfoDlg window;
  window.AddErrorText(std::string(5000, 'x').c_str(), FALSE);
  // 1024 characters of the text and the closing newline.
  EXPECT_EQ(window.GetErrorText().size(), 1025u);
}

TEST_F(StartupTest, LogoComesFromTheProgramFolderOrIsBuiltIn) {
  testing_support::TraceCapture trace;
  {
    CBDAStartInfoDlg window;
    window.LoadLogo();
    // Loading the file leaves no trace line, so silence here means that the picture came from the
    // program folder.
    EXPECT_FALSE(trace.Contains("Logo:"));
    ASSERT_FALSE(window.Logo()->pixmap().isNull());
    EXPECT_EQ(window.Logo()->pixmap().size(), QSize(128, 32));
  }
  // An empty folder, so the file cannot be found; the missing path is traced and the label must
  // still get a picture.
  glbSettings->m_strProgramFolder = Dir("no-logo");
  CBDAStartInfoDlg window;
  window.LoadLogo();
  EXPECT_TRUE(trace.Contains("Logo: " + Dir("no-logo") + "Logo2.ico not found!"));
  EXPECT_FALSE(window.Logo()->pixmap().isNull());
}

// ----- The checks -----

TEST_F(StartupTest, ChecksAnswerFromTheInstalledComponents) {
  // The baseline with every component present. Each later block takes something away, so a failure
  // further down can be put down to that one change.
  EXPECT_TRUE(CheckOwnFilters());
  EXPECT_TRUE(CheckDecoderCyberLinkOem());
  EXPECT_TRUE(CheckDecoderCyberLinkPDVD7());
  EXPECT_TRUE(CheckDecoderInterVideo());
  EXPECT_TRUE(CheckH264DecoderByType());
  double version = 0;
  EXPECT_TRUE(CheckDirectXVersion(version));
  EXPECT_DOUBLE_EQ(version, 9.0);

  g_frameworkPresent = false;
  // Set back because the successful call above left 9.0 in it, which would hide whether the
  // failing call writes a value.
  version = 0;
  EXPECT_FALSE(CheckDirectXVersion(version));
  EXPECT_DOUBLE_EQ(version, 0.0) << "no value, no number";

  testing_support::TraceCapture trace;
  // A missing PSI parser is traced but does not fail the check, whereas the class hidden next
  // does.
  HideClass("{BC08AF6C-63AB-4E43-A774-04BCA4879810}");  // the PSI parser alone
  EXPECT_TRUE(CheckOwnFilters());
  EXPECT_TRUE(trace.Contains("Check Filter: PsiParser.ax wasn't found!"));
  HideClass("{DE67BFAB-9254-4F16-ACBF-602C12AC2C18}");
  EXPECT_FALSE(CheckOwnFilters());
  EXPECT_TRUE(trace.Contains("Check Filter: zorbMux.ax wasn't found!"));
  HideClass("{284dc28a-4a7d-442c-bc2e-d7480556e4d8}");
  EXPECT_FALSE(CheckDecoderCyberLinkPDVD7());
  EXPECT_TRUE(trace.Contains("Check Filter: claud.ax wasn't found!"));
  // The class hidden above matters only to decoder type 1. Type 2 rests on components that are
  // still found, so the same machine passes with one setting and fails with the other.
  glbSettings->TypeDecoder = 2;
  EXPECT_TRUE(CheckDecoderByType()) << "the maker's family is still there";
  glbSettings->TypeDecoder = 1;
  EXPECT_FALSE(CheckDecoderByType());
}

// ----- The receiver selection -----

TEST_F(StartupTest, ReceiverListKeepsTheSecondOnTheFirstsNetwork) {
  TestApp app;
  CDeviceDlg dialog(&app);
  ASSERT_EQ(dialog.OnInitDialog(), 0);
  CComboBoxSuper* first = dialog.FirstCombo();
  CComboBoxSuper* second = dialog.SecondCombo();
  const QString none = QString::fromStdString(Text("IDS_USE_NOHARDWARE"));
  ASSERT_EQ(first->count(), 4) << "sat, cable, terrestrial and the entry without hardware";
  EXPECT_EQ(first->itemText(3), none);
  EXPECT_EQ(second->count(), 0);
  EXPECT_EQ(first->currentIndex(), 0);
  EXPECT_FALSE(dialog.Controls().Find(IDC_DEVICE_SERVER_IP)->isVisibleTo(&dialog));
  dialog.show();
  testing_support::SaveScreenshot(dialog, "receiver-dialog");

  // Goes back to the first radio button before it changes the first receiver, then switches to the
  // second, and returns the second list as it then stands. After each call the second button is
  // the selected one, which is why the first box is disabled further down.
  auto secondList = [&](int firstEntry) {
    static_cast<QRadioButton*>(dialog.Controls().Find(IDC_DEVICE_RADIO_FIRST))->click();
    first->setCurrentIndex(firstEntry);
    static_cast<QRadioButton*>(dialog.Controls().Find(IDC_DEVICE_RADIO_SECOND))->click();
    std::vector<std::string> texts;
    for (int i = 0; i < second->count(); ++i) texts.push_back(second->itemText(i).toStdString());
    return texts;
  };
  const std::vector<std::string> onlyNone{none.toStdString()};
  EXPECT_EQ(secondList(0), onlyNone) << "no receiver of another network, never the same one";
  EXPECT_EQ(secondList(1), onlyNone);
  EXPECT_EQ(secondList(3).size(), 4u) << "without hardware first, anything goes second";
  EXPECT_FALSE(first->isEnabled());
  EXPECT_TRUE(second->isEnabled());

  // A receiver another instance holds is shown but cannot be confirmed.
  static_cast<QRadioButton*>(dialog.Controls().Find(IDC_DEVICE_RADIO_FIRST))->click();
  // The mark is set on the record in the master list, and the first box is filled again from there
  // so that it shows the changed state.
  static_cast<CParamDevice*>(dialog.MasterCombo()->GetItemPtr(1))->m_Digital.bInUse = 1;
  dialog.FillDeviceCombo(first);
  first->setCurrentIndex(1);
  dialog.UpdateButtons(first);
  EXPECT_FALSE(dialog.OkButton()->isEnabled());
  // A launcher for a receiver that is in use is refused along with the confirmation.
  EXPECT_FALSE(dialog.Controls().Find(IDC_DEVICE_CREATE_SHORTCUT)->isEnabled());
  first->setCurrentIndex(0);
  dialog.UpdateButtons(first);
  EXPECT_TRUE(dialog.OkButton()->isEnabled());

  // The launcher panel widens the window by 170 pixels and back.
  const int width = dialog.width();
  dialog.OnShowShortcutPanel();
  EXPECT_TRUE(dialog.IsShortcutPanelShown());
  EXPECT_EQ(dialog.width(), width + 170);
  testing_support::SaveScreenshot(dialog, "receiver-dialog-launcher");
  dialog.OnHideShortcutPanel();
  EXPECT_FALSE(dialog.IsShortcutPanelShown());
  EXPECT_EQ(dialog.width(), width);
}

// A receivers file cut short (a kill while it was written, a full disc) is named with its
// problem; the default receivers take its place on request, and the cut file is kept.
TEST_F(StartupTest, AnUnreadableReceiversFileIsNamedAndTheDefaultOffered) {
  const std::string path = platform::ReceiversIniPath();
  const std::string full = platform::DefaultReceiversIni(LUMIVOX_DEMO_DIR);
  // The cut falls 10 characters into the line, which leaves "mac = 02:4" at the end of the file.
  // That is an address too short to parse, hence the "bad mac" in the note.
  const std::string cut = full.substr(0, full.find("mac = 02:4C:56:00:00:01") + 10);
  WriteReceivers(cut);
  TestApp app;
  CDeviceDlg dialog(&app);
  ASSERT_EQ(dialog.OnInitDialog(), 0);
  ASSERT_FALSE(dialog.FileNote()->isHidden());
  const std::string note = dialog.FileNote()->text().toStdString();
  EXPECT_NE(note.find(path + ": receivers.ini:"), std::string::npos) << note;
  EXPECT_NE(note.find("bad mac"), std::string::npos) << note;
  EXPECT_EQ(dialog.UseDefaultButton()->text().toStdString(), Text("IDS_RECEIVERS_USE_DEFAULT"));
  // Nothing is taken from a file that cannot be read in full, not even the sections before the
  // cut.
  EXPECT_EQ(dialog.FirstCombo()->count(), 1) << "only the entry without hardware";
  dialog.show();
  testing_support::SaveScreenshot(dialog, "receiver-dialog-unreadable-file");

  // One click writes the default file, fills the list again and clears the note, so the dialog can
  // be confirmed without being reopened.
  dialog.UseDefaultButton()->click();
  EXPECT_TRUE(dialog.FileNote()->isHidden());
  EXPECT_TRUE(dialog.UseDefaultButton()->isHidden());
  EXPECT_EQ(dialog.FirstCombo()->count(), 4);
  EXPECT_TRUE(dialog.OkButton()->isEnabled());
  EXPECT_EQ(ReadFile(path), full);
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(platform::Root()))
    if (entry.path().filename().string().rfind("receivers.ini.damaged-", 0) == 0)
      kept.push_back(entry.path().string());
  // Found by its prefix, since the rest of the name is chosen by the program. Exactly one copy
  // must exist, holding the cut text byte for byte.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadFile(kept.front()), cut);
  // TearDown removes only receivers.ini, so this copy has to be cleared away here.
  std::filesystem::remove(kept.front());
}

TEST_F(StartupTest, OkRecordsTheChosenReceiversInOrder) {
  TestApp app;
  CDeviceDlg dialog(&app);
  ASSERT_EQ(dialog.OnInitDialog(), 0);
  dialog.FirstCombo()->setCurrentIndex(3);  // without hardware
  static_cast<QRadioButton*>(dialog.Controls().Find(IDC_DEVICE_RADIO_SECOND))->click();
  dialog.SecondCombo()->setCurrentIndex(2);  // terrestrial, the second entry of its family
  // Set to 0 so that the values checked at the end can only come from OnOK, which picks a decoder
  // type when none is chosen.
  glbSettings->TypeDecoder = 0;
  glbSettings->TypeH264Decoder = 0;
  dialog.OnOK();
  ASSERT_EQ(glbSettings->GetDeviceCount(), 2);
  // Records are counted from 1 in the order of the two boxes. The entry without hardware still
  // takes up a record, marked as play only, so the real receiver stays second.
  EXPECT_EQ(glbSettings->GetDevicePtr(1)->m_dwFlags, CParamDevice::FLAG_PLAY);
  const CParamDevice* stick = glbSettings->GetDevicePtr(2);
  EXPECT_EQ(stick->GetDeviceType(), 3);
  // Counted from 0 within the family, while nListIndex is the place in the box. The two differ
  // here, 1 against 2, so a mix-up would show.
  EXPECT_EQ(stick->GetDeviceIndex(), 1);
  EXPECT_EQ(stick->m_Digital.nListIndex, 2) << "its place in the second list";
  EXPECT_EQ(dialog.MasterCombo()->count(), 0) << "the list's records are freed";
  EXPECT_EQ(glbSettings->TypeDecoder, 2) << "the maker's decoder family is installed";
  EXPECT_EQ(glbSettings->TypeH264Decoder, 2);
}

TEST_F(StartupTest, LauncherNamesTheReceiversAndASafeFile) {
  TestApp app;
  CDeviceDlg dialog(&app);
  ASSERT_EQ(dialog.OnInitDialog(), 0);
  std::string code;
  dialog.FirstCombo()->setCurrentIndex(0);
  ASSERT_TRUE(dialog.BuildDeviceCode(code));
  // Two digits for the number of receivers, then two for the family and two for the index of each:
  // 01 receiver, family 01, index 00.
  EXPECT_EQ(code, "010100");
  dialog.FirstCombo()->setCurrentIndex(3);
  static_cast<QRadioButton*>(dialog.Controls().Find(IDC_DEVICE_RADIO_SECOND))->click();
  dialog.SecondCombo()->setCurrentIndex(1);  // cable, the first USB box
  ASSERT_TRUE(dialog.BuildDeviceCode(code));
  EXPECT_EQ(code, "0200000300") << "without hardware as 00 00, then the USB box";

  const std::string desktop = Dir("home");  // no user-dirs file: the home folder
  // The typed name is trimmed and cut to 32 characters, and blanks alone give the stock name. The
  // file name also goes through MakeFileNameValid, while the name inside the launcher keeps its
  // slash.
  struct Case {
    std::string typed;
    std::string file;
    std::string name;
  } cases[] = {
      {std::string(40, 'A'), std::string(32, 'A'), std::string(32, 'A')},
      {"   ", "Telvana Unnamed", "Telvana Unnamed"},
      {"  News/Sport ", "", "News/Sport"},
  };
  cases[2].file = "News/Sport";
  MakeFileNameValid(cases[2].file);
  // A slash left in the name would point into a folder that does not exist, and the reads below
  // would fail for a misleading reason.
  ASSERT_EQ(cases[2].file.find('/'), std::string::npos);
  auto* name = dynamic_cast<QLineEdit*>(dialog.Controls().Find(IDC_DEVICE_SHORTCUT_NAME));
  for (const Case& c : cases) {
    name->setText(QString::fromStdString(c.typed));
    // Cleared for each case so that the count of one below speaks for this launcher alone.
    m_messages.clear();
    dialog.OnCreateShortcut();
    const std::string path = desktop + c.file + ".desktop";
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("Name=" + c.name + "\n"), std::string::npos) << c.typed;
    EXPECT_NE(text.find("Comment=Telvana device dependent shortcut.\n"), std::string::npos);
    EXPECT_NE(text.find(" 0200000300\n"), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    // The launcher must be executable as well as readable; the mask leaves out the file type bits
    // of st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(Text("IDS_CREATE_SHORTCUT_OK")), std::string::npos);
  }

  // Without a home folder nothing is written and the user is told.
  {
    testing_support::ScopedEnv noHome("HOME", nullptr);
    m_messages.clear();
    dialog.OnCreateShortcut();
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(Text("IDS_CREATE_SHORTCUT_FAIL")), std::string::npos);
  }
}

TEST_F(StartupTest, DeviceCodeOnTheCommandLineConfirmsAtOnce) {
  struct Case {
    const char* commandLine;
    int shown;       // dialogs shown
    int family;      // of the first record, -1 for none
  } cases[] = {
      {"010100", 0, 1},
      {"0200000300", 0, 0},   // a launcher with the entry without hardware first
      {"010500", 1, -1},      // no such receiver: the dialog shows
      {"01xx00", 1, -1},      // malformed
  };
  // If the dialog does open, the user leaves it. The result therefore tells the two paths apart:
  // OK for a code that was taken, Cancel for one that was not.
  m_onDevice = [](CDeviceDlg& dialog) {
    dialog.OnExit();
    return int(QDialog::Rejected);
  };
  for (const Case& c : cases) {
    // Records from the case before would otherwise be counted as this one's.
    glbSettings->DeleteDevices();
    m_deviceDialogs = 0;
    TestApp app(c.commandLine);
    CDeviceDlg dialog(&app);
    const int result = dialog.DoModal();
    EXPECT_EQ(m_deviceDialogs, c.shown) << c.commandLine;
    EXPECT_EQ(result, c.shown ? CFG_IDCANCEL : CFG_IDOK) << c.commandLine;
    if (c.family >= 0) {
      ASSERT_GE(glbSettings->GetDeviceCount(), 1) << c.commandLine;
      EXPECT_EQ(glbSettings->GetDevicePtr(1)->GetDeviceType(), c.family) << c.commandLine;
    }
    EXPECT_EQ(glbSettings->m_bIsTimerRecord, 0) << "a device code alone is no job";
  }
  EXPECT_EQ(m_beeps, 0);
}

// ----- The wait for a USB receiver -----

TEST_F(StartupTest, JobWaitsForAUsbReceiverThatAppears) {
  // The stick is absent at first and is added by the first poll, as if it were plugged in while
  // the job waits.
  WriteReceivers(Receiver("sat", "product = S-7320\n"));
  const std::string stick = Receiver("stick", "product = TV-Stick\n");
  m_onPoll = [&] { WriteReceivers(Receiver("sat", "product = S-7320\n") + stick); };
  // Would cancel the selection if it opened, so an OK result also shows that the job did not go
  // through the dialog.
  m_onDevice = [](CDeviceDlg&) { return int(QDialog::Rejected); };
  // The clock has to be switched before the application and its waits exist, or their timeouts
  // would be counted from the real time.
  UseTestClock();
  TestApp app(JobCommand("010300"));
  CDeviceDlg dialog(&app);
  EXPECT_EQ(dialog.DoModal(), CFG_IDOK);
  EXPECT_EQ(m_deviceDialogs, 0) << "the job's receiver is chosen without asking";
  ASSERT_EQ(glbSettings->GetDeviceCount(), 1);
  EXPECT_EQ(glbSettings->GetDevicePtr(1)->GetDeviceType(), 3);
  EXPECT_EQ(glbSettings->m_bIsTimerRecord, 1);
  // The start-up delay (5 s as the machine's settings give it) came first, then one poll.
  EXPECT_GE(m_waitedMs, 5000 + 1500);
  EXPECT_LT(m_waitedMs, 5000 + 4000);
  ASSERT_GE(m_progress.size(), 2u);
  EXPECT_EQ(m_progress[0], 0) << "no step has passed after half a second";
  // The bar gains 5 for each full second, and entry 1 is taken after two half-second steps.
  EXPECT_EQ(m_progress[1], 5);
}

TEST_F(StartupTest, JobForAUsbReceiverThatNeverComesEndsTheStart) {
  WriteReceivers(Receiver("sat", "product = S-7320\n"));
  testing_support::TraceCapture trace;
  UseTestClock();
  EXPECT_FALSE(Start(JobCommand("010300")));
  EXPECT_EQ(m_deviceDialogs, 0) << "nothing is listed or chosen after the wait failed";
  EXPECT_EQ(glbSettings->GetDeviceCount(), 0);
  EXPECT_TRUE(trace.Contains("Error: The USB-Device was not found or could not open!"));
  // StartUpDelayMS and then 30 s of polls.
  EXPECT_GE(m_waitedMs, 5000 + 30000);
  EXPECT_LT(m_waitedMs, 5000 + 30000 + 3000);
  // The bar climbs by 5 and starts again at 5 after 100.
  int highest = 0;
  for (int p : m_progress) highest = std::max(highest, p);
  // At 5 a second, more than 35 seconds would take the bar past 175 if it never started again. 95
  // is the highest value seen because the bar is already back at 5 when the step that would show
  // 100 is recorded.
  EXPECT_EQ(highest, 95);
  EXPECT_NE(std::find(m_progress.begin(), m_progress.end(), 5), m_progress.end());
  // The start ended at the receiver selection, before a main window was made.
  EXPECT_EQ(m_telvana->GetMainFrame(), nullptr);
}

TEST_F(StartupTest, JobOnAReceiverThatIsNoUsbBoxWaitsOnlyTheDelay) {
  m_onDevice = [](CDeviceDlg&) { return int(QDialog::Rejected); };
  UseTestClock();
  TestApp app(JobCommand("010100"));
  CDeviceDlg dialog(&app);
  EXPECT_EQ(dialog.DoModal(), CFG_IDOK);
  EXPECT_GE(m_waitedMs, 5000);
  // The upper limit leaves no room for the 30 seconds of polling: a receiver of another family is
  // not looked for again after the delay.
  EXPECT_LT(m_waitedMs, 5000 + 1500);
}

// ----- Whole starts -----

TEST_F(StartupTest, StartOpensTheReceiverAndRunsTheFirstGraph) {
  // The test is about a first start, so it has to begin without a user key; with one present the
  // copy checked below might not happen.
  ASSERT_FALSE(CRegistry().KeyExists(platform::RegRoot::CurrentUser, kProductKey));
  ASSERT_TRUE(Start());
  EXPECT_EQ(m_telvana->m_bInitDone, 1);
  EXPECT_EQ(m_telvana->GetStartInfoDlg(), nullptr) << "the start window is gone";
  EXPECT_EQ(glbSettings->m_bStartupPhase, 0);
  CMainFrame* frame = m_telvana->GetMainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(frame->windowFlags() & Qt::FramelessWindowHint);
  CParamDevice* first = glbSettings->GetDevicePtr(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetDeviceType(), 1);
  EXPECT_NE(first->m_Digital.hDevice, BDAAPI_INVALID_HANDLE) << "the receiver is open";
  // One receiver was chosen, so three of the four records are the play-only ones.
  EXPECT_EQ(glbSettings->GetDeviceCount(), 4) << "topped up with play-only records";
  EXPECT_EQ(glbSettings->m_strRegistryKey, glbSettings->GenerateDeviceKey(first, 0));
  EXPECT_NE(glbSettings->m_uMsgExecCmd, 0u);
  CFilterGraph* graph = m_telvana->GetPipGraph(1);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->GetTypeGraph(), GRAPH_DIGITAL);
  EXPECT_TRUE(graph->IsRunning());

  // The first start copied the machine's tree and gave the receiver the template's key.
  DWORD version = 0;
  CRegistry registry;
  EXPECT_TRUE(registry.ReadDWORD(std::string(kProductKey) + "\\Settings", "Version", version));
  // The version is read from the user's tree, which did not exist before the start, so it must
  // have come with the copy.
  EXPECT_EQ(version, 1079u);
  EXPECT_TRUE(registry.KeyExists(platform::RegRoot::CurrentUser,
                                 (std::string(kProductKey) + "\\" + glbSettings->m_strRegistryKey +
                                  "\\Settings\\Graph").c_str()));
  frame->resize(900, 600);
  QApplication::processEvents();
  testing_support::SaveScreenshot(*frame, "start-main-window", {600, 400});
}

TEST_F(StartupTest, WholeStartShowsTheFirstServicesPicture) {
  // The terrestrial stick: its demo list needs no LNB records.
  ASSERT_TRUE(Start("010301"));
  CMainFrame* frame = m_telvana->GetMainFrame();
  ASSERT_NE(frame, nullptr);
  frame->resize(900, 600);
  // A first start: the list's first service with a picture stands in for the last one.
  EXPECT_FALSE(glbSettings->LastProg.empty());
  // The width stays 0 until the decoder has reported a picture, so this waits for the stream
  // itself and not just for a running graph.
  ASSERT_TRUE(graph_test::WaitUntil([] { return glbSettings->m_nVideoWidth > 0; }))
      << "no picture";
  CFilterGraph* graph = m_telvana->GetPipGraph(1);
  ASSERT_NE(graph, nullptr);
  EXPECT_EQ(graph->GetTypeGraph(), GRAPH_DIGITAL);
  EXPECT_TRUE(graph->IsRunning());
  // The video window as the user sees it, once the decoded frames have reached it: a picture,
  // not one colour.
  QImage picture;
  const bool drawn = graph_test::WaitUntil([&] {
    // Grabbed anew at each try, as the size can be known before the first frame is painted. More
    // than 8 colours separates a picture from an empty window.
    picture = frame->VideoWnd(0)->grab().toImage();
    return !picture.isNull() && ColourCount(picture) > 8;
  });
  const QImage shown = frame->grab().toImage();
  // Saved before the result is checked, so a failed run leaves a picture to look at.
  testing_support::SavePicture(shown, shown.size(), "start-first-picture", {600, 400});
  const QRect video = frame->VideoWnd(0)->geometry();
  EXPECT_TRUE(drawn) << "the video window shows one colour, not a picture: " << video.width()
                     << "x" << video.height();
}

TEST_F(StartupTest, TheStartShowsTheRecordingsOfTheVideoFolder) {
  // The user's video folder, as the shell folders name it, holds a recording and a text file.
  const std::string videos = Dir("videos");
  WriteFile(videos + "evening.ts", "recorded");
  WriteFile(videos + "notes.txt", "not a medium");
  // The user's folders as the desktop names them.
  const std::string config = Dir("config");
  WriteFile(config + "user-dirs.dirs", "XDG_VIDEOS_DIR=\"" + videos + "\"\n");
  // Has to be set before Start, which reads the folders, and stays in force until the test ends.
  testing_support::ScopedEnv configHome("XDG_CONFIG_HOME", config.c_str());
  ASSERT_TRUE(Start("010301"));
  auto* tree = dynamic_cast<CChannelTree*>(glbSettings->ProgramServices().GetTreeView());
  ASSERT_NE(tree, nullptr);
  // The hidden node's key is the full path of the recording, so the lookup fails if the start took
  // its files from another folder.
  const CTreeNode* file = tree->FindHiddenNodeByKey(videos + "evening.ts");
  ASSERT_NE(file, nullptr) << "the recording is a play item at once";
  EXPECT_EQ(tree->FindHiddenNodeByKey(videos + "notes.txt"), nullptr);
  // And the user sees it in the channel list.
  const QModelIndexList shown = tree->Visible().match(
      tree->Visible().index(0, 0), Qt::DisplayRole, "evening", 1,
      Qt::MatchExactly | Qt::MatchRecursive | Qt::MatchWrap);
  // The search stops at the first hit, so a size of 1 means that the entry was found, not that it
  // is unique.
  EXPECT_EQ(shown.size(), 1);
}

TEST_F(StartupTest, ACloseRequestDuringTheStartClosesOnceTheStartIsDone) {
  // The close a request from another program queues, as soon as the main window exists.
  QTimer closer;
  // Fires during InitInstance, through the message pump, so the request arrives while the start is
  // still under way.
  closer.setInterval(5);
  QObject::connect(&closer, &QTimer::timeout, [&] {
    CMainFrame* frame = m_telvana ? m_telvana->GetMainFrame() : nullptr;
    if (!frame) return;
    closer.stop();
    // Queued and not called directly, so the close arrives as an event of its own. With the frame
    // as context, Qt drops the call if the frame is destroyed first.
    QMetaObject::invokeMethod(frame, [frame] { frame->close(); }, Qt::QueuedConnection);
  });
  closer.start();
  // The start ends as usual, with its receiver and first graph, which the close would free.
  ASSERT_TRUE(Start("010301"));
  CMainFrame* frame = m_telvana->GetMainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_FALSE(closer.isActive()) << "the window came and the close was asked for";
  // The request has been made but must not have taken effect yet: the start still needed the
  // window and the slots.
  EXPECT_FALSE(frame->IsClosed());
  CFilterGraph* graph = m_telvana->GetPipGraph(1);
  ASSERT_NE(graph, nullptr);
  EXPECT_TRUE(graph->IsRunning());
  // Then the close comes, from the program's event loop.
  ASSERT_TRUE(graph_test::WaitUntil([frame] { return frame->IsClosed(); }));
  // Closing the window frees the graphs, which is what would have pulled the first one away from a
  // start still in progress.
  EXPECT_EQ(m_telvana->GetPipGraph(1), nullptr);
  EXPECT_FALSE(frame->EndStart()) << "it closes once";
}

TEST_F(StartupTest, MachineSettingsAreCopiedOnlyOverAMissingOrOldUserKey) {
  // Without a user key the machine's 5000 is copied in. Version 1079 counts as current, so the
  // user's own 1234 survives. Version 1078 is older, so the copy replaces the user's value with
  // 5000.
  struct Case {
    int userVersion;  // 0: no user key
    DWORD delay;      // StartUpDelayMS after the start
  } cases[] = {{0, 5000}, {1079, 1234}, {1078, 5000}};
  // Leaving the selection ends the start early: by then the settings have been loaded, and no
  // receiver or graph is needed for this check.
  m_onDevice = [](CDeviceDlg& dialog) {
    dialog.OnExit();
    return int(QDialog::Rejected);
  };
  const std::string settings = std::string(kProductKey) + "\\Settings";
  for (const Case& c : cases) {
    // Removes the level above the product key, so each case begins with nothing from the one
    // before.
    platform::DeleteKeyTree(platform::RegRoot::CurrentUser, "SOFTWARE\\Korvalen");
    CRegistry registry;
    if (c.userVersion) {
      ASSERT_TRUE(registry.WriteDWORD(settings, "Version", DWORD(c.userVersion)));
      ASSERT_TRUE(registry.WriteDWORD(settings, "StartUpDelayMS", 1234));
    }
    TestApp app;
    EXPECT_FALSE(app.InitInstance()) << "Exit in the receiver selection ends the start";
    EXPECT_EQ(DWORD(glbSettings->StartUpDelayMS), c.delay) << c.userVersion;
  }
}

// One way to provoke a warning, with the button the user presses. A null or false member leaves
// that part of the machine in order, so each case has a single cause.
struct WarningCase {
  const char* name;
  const char* hiddenClass;     // a component taken away, or null
  const char* receivers;       // receivers.ini, or null for the default set
  bool noFramework;            // the media framework is missing
  const char* textKey;         // the warning's text
  UINT answer;                 // the button pressed
};

// One test suite only: the web engine a whole start brings up cannot start again in the same
// process once the suite's Qt application has gone.
TEST_F(StartupTest, WarningLetsTheUserGoOnOrStop) {
  const WarningCase cases[] = {
      {"h264-missing", "{71917B52-69E9-462F-A8E0-D9A5AFD42B81}", nullptr, false,
       "IDS_ERROR_FILTER_HD", IDC_START_CONTINUE},
      {"old-driver", nullptr, "[receiver sat]\nproduct = S2-8450\ndriver_version = 4.4.10.17\n",
       false, "IDS_ERROR_DRIVER", IDC_START_CONTINUE},
      {"framework-missing-exit", nullptr, nullptr, true, "IDS_ERROR_DX", IDC_START_EXIT},
  };
  for (const WarningCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hiddenClass) HideClass(c.hiddenClass);
    WriteReceivers(c.receivers ? c.receivers : platform::DefaultReceiversIni(LUMIVOX_DEMO_DIR));
    g_frameworkPresent = !c.noFramework;
    m_answered = {};
    m_beeps = 0;
    // Armed anew for each case and before Start, because the timer stops itself after one answer.
    AnswerStartWindow(c.answer, std::string("start-window-") + c.name);
    const BOOL started = Start();
    // Checked first, since without an answered window the flags below would only be their starting
    // values.
    ASSERT_TRUE(m_answered.shown);
    EXPECT_TRUE(m_answered.continueVisible);
    EXPECT_FALSE(m_answered.errorLabelVisible);
    EXPECT_FALSE(m_answered.logoVisible);
    EXPECT_NE(m_answered.errorText.find(Piece(c.textKey)), std::string::npos)
        << m_answered.errorText;
    EXPECT_GE(m_beeps, 1);
    EXPECT_EQ(m_telvana->GetStartInfoDlg(), nullptr);
    if (c.answer == IDC_START_CONTINUE) {
      EXPECT_TRUE(started);
      EXPECT_EQ(m_telvana->m_bInitDone, 1);
      ASSERT_NE(m_telvana->GetPipGraph(1), nullptr);
      EXPECT_TRUE(m_telvana->GetPipGraph(1)->IsRunning()) << "the program runs normally";
    } else {
      EXPECT_FALSE(started);
      EXPECT_EQ(m_telvana->m_bInitDone, 0);
    }
    (void)m_telvana->ExitInstance(0);
    // Everything a start leaves behind is undone here, as TearDown runs only once after the last
    // case. The registry tree goes too, so each round is again a first start.
    m_telvana.reset();
    glbSettings->DeleteDevices();
    g_hiddenClasses.clear();
    g_frameworkPresent = true;
    platform::DeleteKeyTree(platform::RegRoot::CurrentUser, "SOFTWARE\\Korvalen");
  }
}

TEST_F(StartupTest, OldDriverWarningNamesBothVersions) {
  WriteReceivers("[receiver sat]\nproduct = S2-8450\ndriver_version = 4.4.10.17\n");
  AnswerStartWindow(IDC_START_EXIT, "start-window-old-driver-exit");
  EXPECT_FALSE(Start());
  EXPECT_NE(m_answered.errorText.find("4.4.10.17"), std::string::npos) << m_answered.errorText;
  // This number is not in the receivers file above, so it can only be the version that the program
  // itself asks for.
  EXPECT_NE(m_answered.errorText.find("4.4.10.18"), std::string::npos);
}

struct FatalCase {
  const char* name;
  const char* receivers;  // receivers.ini, or null for the default set
  // Runs after OnOK and before the start goes on, so the fault appears between the selection and
  // the checks. May be empty.
  std::function<void()> afterChoice;
  const char* textKey;    // null: no text at all
};

TEST_F(StartupTest, FatalStartsOfferOnlyExit) {
  const FatalCase cases[] = {
      {"decoder-none", nullptr, [] { glbSettings->TypeDecoder = 0; }, nullptr},
      {"receiver-gone", nullptr, [] { platform::RemoveVirtualReceiver("sat"); },
       "IDS_ERROR_DEVICE"},
      {"usb-slow", "[receiver stick]\nproduct = TV-Stick\nusb_speed = 0\n", nullptr,
       "IDS_ERROR_USB20"},
      {"own-component-missing", nullptr,
       [] { HideClass("{D1590A97-0AA6-46BA-A994-4B200994B1BB}"); }, "IDS_ERROR_FILTER_ZORB"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteReceivers(c.receivers ? c.receivers : platform::DefaultReceiversIni(LUMIVOX_DEMO_DIR));
    // Faults set earlier would be lost or would change the choice: OnOK replaces a decoder type of
    // 0 with an installed one, and a receiver removed beforehand would not be listed. The function
    // refers to the current case, so it must not be used once the loop is over.
    m_onDevice = [&c](CDeviceDlg& dialog) {
      dialog.OnOK();
      // Calling an empty std::function throws, and the usb-slow case has none because its fault
      // lies in the receivers file.
      if (c.afterChoice) c.afterChoice();
      return int(QDialog::Accepted);
    };
    m_answered = {};
    m_beeps = 0;
    // Asks for the button that must not be there; AnswerStartWindow then falls back to Exit, which
    // ends the start.
    AnswerStartWindow(IDC_START_CONTINUE, std::string("start-window-error-") + c.name);
    EXPECT_FALSE(Start());
    EXPECT_TRUE(m_answered.shown);
    EXPECT_FALSE(m_answered.continueVisible) << "only Exit";
    EXPECT_TRUE(m_answered.errorLabelVisible);
    if (c.textKey)
      EXPECT_NE(m_answered.errorText.find(Piece(c.textKey)), std::string::npos)
          << m_answered.errorText;
    else
      EXPECT_EQ(m_answered.errorText, "");
    // With no text key, which is the decoder case alone, two beeps are needed: one from the choice
    // of 0 and one from the error window.
    EXPECT_GE(m_beeps, c.textKey ? 1 : 2) << "the decoder choice 0 beeps on its own too";
    EXPECT_EQ(m_telvana->m_bInitDone, 0);
    EXPECT_EQ(m_telvana->GetStartInfoDlg(), nullptr);
    (void)m_telvana->ExitInstance(0);
    m_telvana.reset();
    glbSettings->DeleteDevices();
    g_hiddenClasses.clear();
    // The first case leaves 0 in the shared settings, which would otherwise still be there when
    // the next case starts.
    glbSettings->TypeDecoder = 2;
    platform::DeleteKeyTree(platform::RegRoot::CurrentUser, "SOFTWARE\\Korvalen");
  }
}

}  // namespace
