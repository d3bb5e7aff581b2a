// The count-down before a power action and the actions themselves, in process with the dry-run
// power backend and a tick clock the test sets.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "foundation/LangMaster.h"
#include "kestrune/CountDownDlg.h"
#include "kestrune/VantrelApp.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "tests/common/Screenshot.h"
#include "platform/threads/TickClock.h"
#include "resources/lang/KestruneResource.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/TraceCapture.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TraceCapture;

// Tick count in milliseconds that the dialogs read through FakeTicks. Moving it makes no timer
// fire, so the tests call OnTimer themselves after each change.
std::atomic<uint32_t> g_now{0};
uint32_t FakeTicks() { return g_now.load(); }

class CountDown : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "kestrune_tests";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // also when run by hand, outside ctest
    // QApplication keeps references to argc and argv, so both are static. If an application
    // already exists, s_app stays empty and TearDownTestSuite destroys nothing.
    if (!QApplication::instance()) s_app = std::make_unique<QApplication>(argc, argv);
    InitLanguage();
  }
  static void TearDownTestSuite() { s_app.reset(); }
  // The language files the program reads, beside it.
  static void InitLanguage() {
    glbLangMaster.SetStringTable(KestruneStringTable());
    ASSERT_EQ(glbLangMaster.InitWithFolder(KESTRUNE_PROGRAM_DIR, "Kestrune"), 1);
  }

  void SetUp() override {
    // Tests leave the clock wherever they moved it; each one starts again from 5000, and the
    // elapsed times below are added to that.
    g_now = 5000;
    platform::SetTickSource(&FakeTicks);
    ASSERT_STREQ(std::getenv("LUMIVOX_POWER"), "dry-run");  // never the machine's power
  }
  void TearDown() override { platform::SetTickSource(nullptr); }

  // Runs ExecuteCommand(n) while `act` works the count-down dialog from inside its loop. A
  // dialog that `act` leaves open is cancelled, so a fault cannot hang the test.
  void Execute(int n, const std::function<void(CCountDownDlg&)>& act) {
    // ExecuteCommand blocks in the dialog's own event loop. The zero timer is therefore queued
    // first and fires once that loop runs, which is the only chance to reach the dialog.
    CVantrelApp app(s_argc, s_argv);
    bool found = false;
    QTimer::singleShot(0, [&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<CCountDownDlg*>(w); dialog && dialog->isVisible()) {
          found = true;
          act(*dialog);
          // A dialog that reached its deadline is already hidden. Rejecting it as well would
          // overwrite its Accepted result and suppress the power action.
          if (dialog->isVisible()) dialog->reject();
        }
    });
    app.ExecuteCommand(n);
    // Without this check, a command that shows no dialog would skip every expectation inside `act`
    // and still pass.
    EXPECT_TRUE(found) << "no count-down for " << n;
  }

  static inline std::unique_ptr<QApplication> s_app;
  static inline int s_argc = 1;
  static inline char s_name[] = "kestrune_tests";
  static inline char* s_argv[] = {s_name, nullptr};
  // As a member it is set before SetUp runs, so the assertion there already sees it.
  ScopedEnv m_power{"LUMIVOX_POWER", "dry-run"};
};

std::string LineOf(CCountDownDlg& dialog) {
  return dialog.Controls().GetControlText(IDC_COUNTDOWN_TEXT);
}

TEST_F(CountDown, ShowsThirtyThenWholeSecondsUntilTheDeadline) {
  CCountDownDlg dialog(2);
  dialog.OnInitDialog();
  EXPECT_EQ(LineOf(dialog), "The computer goes to standby in 30 seconds.");
  EXPECT_TRUE(dialog.TimerActive());
  // Each elapsed time counts from the dialog's start at 5000, not from the previous step. Seconds
  // left are rounded up: 1001 ms leaves 28999, shown as 29; 3900 ms leaves 26100, shown as 27.
  struct {
    uint32_t elapsed;
    const char* line;
  } steps[] = {
      {1000, "The computer goes to standby in 29 seconds."},
      {1001, "The computer goes to standby in 29 seconds."},  // rounded up
      {3900, "The computer goes to standby in 27 seconds."},  // a late timer skips nothing
      {29999, "The computer goes to standby in 1 seconds."},
  };
  for (const auto& s : steps) {
    g_now = 5000 + s.elapsed;
    dialog.OnTimer();
    EXPECT_EQ(LineOf(dialog), s.line) << s.elapsed;
    // Zero is also the value of QDialog::Rejected, so this shows only that the dialog has not been
    // accepted yet.
    EXPECT_EQ(dialog.result(), 0);
  }
  // One second too late: the text must stop at 0 instead of going negative or wrapping to a huge
  // unsigned number.
  g_now = 5000 + 31000;  // a timer that fires late, past the deadline
  dialog.OnTimer();
  EXPECT_EQ(LineOf(dialog), "The computer goes to standby in 0 seconds.");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.TimerActive());
}

TEST_F(CountDown, CountsAcrossTheTickWrap) {
  // The 32-bit count wraps 10001 ms after this start. Adding 15000 gives 4999, and the deadline
  // wraps to 19999, so the unsigned difference is still 15000. Comparing the two raw values with
  // the start would go wrong here.
  g_now = 0xFFFFFFFFu - 10000;
  CCountDownDlg dialog(3);
  dialog.OnInitDialog();
  g_now = g_now + 15000;  // past the wrap, 15 s left
  dialog.OnTimer();
  EXPECT_EQ(LineOf(dialog), "The computer shuts down in 15 seconds.");
  EXPECT_EQ(dialog.result(), 0);
  // Lands exactly on the deadline, where zero time left already counts as expired.
  g_now = g_now + 15000;
  dialog.OnTimer();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(CountDown, ControlsAndTextsOfTheLanguage) {
  CCountDownDlg dialog(4);
  dialog.OnInitDialog();
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Kestrune");
  auto* cancel = dynamic_cast<QPushButton*>(dialog.Controls().Find(IDCANCEL));
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->text().toStdString(), "Cancel");
  ASSERT_NE(dynamic_cast<QLabel*>(dialog.Controls().Find(IDC_COUNTDOWN_TEXT)), nullptr);
  EXPECT_EQ(LineOf(dialog), "The computer hibernates in 30 seconds.");
}

TEST_F(CountDown, ATranslationThatIsNoCountDownFormatIsNotUsed) {
  const std::string folder = platform::JoinPath(platform::Root(), "kestrune-lang");
  std::filesystem::create_directories(folder);
  std::filesystem::remove(CLangMaster::GetUserLanguageFile());
  // Each temporary stream closes at the end of its statement, so the files are complete before
  // InitWithFolder reads them.
  std::ofstream(platform::JoinPath(folder, "Kestrune.lngmm.ini"))
      << "[Languages]\n1=Test#Kestrune.test.ini\nCurrent=1\n";
  std::ofstream(platform::JoinPath(folder, "Kestrune.rsc.ini"))
      << "[SymbolMap]\nIDS_CMD_STANDBY=20002\nIDS_CMD_SHUTDOWN=20003\n";
  // The standby text holds "%s%n", which does not fit a single number of seconds; used as a printf
  // format it would read and write through bad pointers. The shutdown text has one %d, so it is
  // accepted, which shows that texts are judged one by one.
  std::ofstream(platform::JoinPath(folder, "Kestrune.test.ini"))
      << "[STR_STRINGTABLE]\nIDS_CMD_STANDBY=%s%n\nIDS_CMD_SHUTDOWN=Aus in %d s\n";
  ASSERT_EQ(glbLangMaster.InitWithFolder(folder, "Kestrune"), 1);
  TraceCapture trace;
  CCountDownDlg standby(2);
  standby.OnInitDialog();
  EXPECT_EQ(LineOf(standby), "The computer goes to standby in 30 seconds.");
  EXPECT_TRUE(trace.Contains("ERR: CCountDownDlg: \"%s%n\" is no count-down text"));
  CCountDownDlg shutdown(3);
  shutdown.OnInitDialog();
  EXPECT_EQ(LineOf(shutdown), "Aus in 30 s");
  std::filesystem::remove_all(folder);
  std::filesystem::remove(CLangMaster::GetUserLanguageFile());
  // Without any language file the dialog still has the program's own texts.
  EXPECT_EQ(glbLangMaster.InitWithFolder(folder, "Kestrune"), 0);
  // The folder is gone by now, so title, button and line can come only from the string table and
  // the dialog itself.
  CCountDownDlg bare(4);
  bare.OnInitDialog();
  EXPECT_EQ(bare.windowTitle().toStdString(), "Kestrune");
  EXPECT_EQ(bare.Controls().GetControlText(IDCANCEL), "Cancel");
  EXPECT_EQ(LineOf(bare), "The computer hibernates in 30 seconds.");
  // The language master is global and the suite loads it just once, so the program's own files
  // must be loaded again for the tests that follow.
  InitLanguage();
}

TEST_F(CountDown, EachPowerActionRunsInDryRunAtTheDeadline) {
  struct {
    int n;
    const char* banner;
    const char* recorded;
  } cases[] = {
      {2, "<KESTRUNE> ## STANDBY ##\n", "<KESTRUNE> power dry-run: standby requested"},
      {3, "<KESTRUNE> ## SHUTDOWN ##\n", "<KESTRUNE> power dry-run: power-off requested"},
      {4, "<KESTRUNE> ## HIBERNATE ##\n", "<KESTRUNE> power dry-run: hibernate requested"},
  };
  for (const auto& c : cases) {
    TraceCapture trace(1);  // Kestrune's default level shows both
    // Moving the clock by the full count-down makes this one tick accept the dialog;
    // ExecuteCommand then carries on to the action.
    Execute(c.n, [](CCountDownDlg& dialog) {
      g_now = g_now + CCountDownDlg::COUNT_DOWN_MS;
      dialog.OnTimer();
    });
    EXPECT_TRUE(trace.Contains(c.banner)) << c.n;
    EXPECT_TRUE(trace.Contains(c.recorded)) << c.n;
    // Exactly the banner and the record: an extra error or a second action would add a line.
    EXPECT_EQ(trace.Lines().size(), 2u) << c.n;
  }
}

TEST_F(CountDown, CancelledCountDownDoesNothing) {
  struct {
    const char* how;
    std::function<void(CCountDownDlg&)> act;
  } cases[] = {
      {"Cancel", [](CCountDownDlg& d) {
         // One second before the deadline, so the tick leaves the dialog open and the button
         // cancels at the last moment.
         g_now = g_now + 29000;
         d.OnTimer();
         dynamic_cast<QPushButton*>(d.Controls().Find(IDCANCEL))->click();
       }},
      {"Escape", [](CCountDownDlg& d) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QApplication::sendEvent(&d, &escape);
       }},
      {"close box", [](CCountDownDlg& d) { d.close(); }},
  };
  for (const auto& c : cases) {
    TraceCapture trace;
    bool closed = false;
    Execute(2, [&](CCountDownDlg& dialog) {
      c.act(dialog);
      // Read before the late tick and before Execute's own reject, so it proves that the action
      // under test closed the dialog.
      closed = !dialog.isVisible();
      // The deadline passing afterwards changes nothing, nor does a tick that was already due.
      g_now = g_now + CCountDownDlg::COUNT_DOWN_MS;
      dialog.OnTimer();
      EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.how;
    });
    EXPECT_TRUE(closed) << c.how;
    EXPECT_FALSE(trace.Contains("## STANDBY ##")) << c.how;
    EXPECT_FALSE(trace.Contains("dry-run")) << c.how;
  }
}

TEST_F(CountDown, Screenshot) {
  CCountDownDlg dialog(2);
  dialog.OnInitDialog();
  // Leaves 17600 ms, so the picture shows 18 seconds.
  g_now = g_now + 12400;
  dialog.OnTimer();
  dialog.show();
  QApplication::processEvents();
  testing_support::SaveScreenshot(dialog, "kestrune-countdown", {300, 60});
  dialog.reject();
}

}  // namespace
