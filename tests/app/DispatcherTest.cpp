// The main window's dispatcher and window procedure: command codes and what they change, the
// tick rule that drops key repeats, messages posted from other threads, suspend while a graph
// records, the removal of the receiver during a recording, and remote keys while the settings
// dialog learns keys.
#include <QKeyEvent>
#include <QMenu>

#include <atomic>
#include <functional>
#include <utility>
#include <thread>

#include "app/LeftBar.h"
#include "app/WindowBar.h"
#include "platform/messages/MessageNames.h"
#include "platform/power/Power.h"
#include "platform/threads/TickClock.h"
#include "remote/TransTable.h"
#include "seams/CommandCodes.h"
#include "settings/DeviceRemovalWatch.h"
#include "settings/SoundMixerApi.h"
#include "ui/WinXPButton.h"
#include "settings/pages/RemoteKeyEvent.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"

namespace shell_test {
namespace {

// A mixer that keeps volume and mute and notes on which thread each volume was set.
class VolumeMixer : public ISoundMixer {
 public:
  // The state is static so that tests can set and read it without holding the mixer. It therefore
  // outlives each test, and SetUp() puts it back.
  static inline int s_volume = 50;
  static inline BOOL s_mute = FALSE;
  // SetVolume() adds one element to each of the two lists, so the same index in both belongs to
  // the same call.
  static inline std::vector<int> s_volumes;
  static inline std::vector<std::thread::id> s_threads;
  // Runs while the volume is set, as the window system's events do during a longer command.
  static inline std::function<void()> s_during;
  static std::unique_ptr<ISoundMixer> Make(CProgramServices&) { return std::make_unique<VolumeMixer>(); }

  BOOL Init(IMainFrame*) override { return TRUE; }
  void SetVolume(DWORD percent) override {
    s_volume = int(percent);
    s_volumes.push_back(s_volume);
    s_threads.push_back(std::this_thread::get_id());
    // The exchange empties the hook before running it, so it runs once, and a volume change made
    // inside it does not start it again. The new volume is already noted by then.
    if (auto during = std::exchange(s_during, nullptr)) during();
  }
  void GetVolume(BYTE& left, BYTE& right) override { left = right = BYTE(s_volume); }
  BOOL GetMute() const override { return s_mute; }
  BOOL SetMute(BOOL mute) override {
    s_mute = mute;
    return TRUE;
  }
  MixerChange MatchControlChange(uint64_t, int64_t) const override { return MIXER_CHANGE_NONE; }
};

// Atomic, because code on another thread may read the clock while a test moves it. Time stands
// still until a test changes it.
std::atomic<uint32_t> g_tick{100000};
uint32_t TestTick() { return g_tick.load(); }

constexpr DWORD kVolumeKey = 0x3010;  // a remote key with the repeat flag
constexpr WORD kVkMultiply = 0x6A;    // keypad "*"

// A window that keeps the remote keys posted to it.
class KeyPage : public QWidget {
 public:
  std::vector<std::pair<uint64_t, int64_t>> m_keys;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != CRemoteKeyEvent::EventType()) return QWidget::event(event);
    // The cast is valid only because the type was checked above. Other events have gone to QWidget
    // by now.
    auto* key = static_cast<CRemoteKeyEvent*>(event);
    m_keys.emplace_back(key->m_repeatCount, key->m_keyCode);
    return true;
  }
};

// The fixture replaces the mixer, the clock and the receiver of the power lines with ones the test
// controls, and then builds the main window. Tests send a command straight to the dispatcher or as
// a message, key or button press, and read the effect from glbSettings, the mixer's static fields
// and m_power. The tick has to be set before a key is sent, as Remote() and Key() do, because the
// repeat rule works on the time between keys.
class DispatchTest : public ShellTest {
 protected:
  // Registered, so it meets none of the program's other ids.
  const UINT kRemoteMsg = platform::RegisterMessageName("BDA_REMOTE_MSG_dispatch_test");

  void SetUp() override {
    ShellTest::SetUp();
    RemakeSettingsWithMixer(&VolumeMixer::Make);
    glbSettings->m_uMsgRemote = kRemoteMsg;
    glbSettings->m_uMsgRButtonUp = kRightClickMessage;
    glbSettings->LastPIP = 1;
    // These values may still be those of the test before, so they are reset before the window is
    // made.
    VolumeMixer::s_volume = 50;
    VolumeMixer::s_mute = FALSE;
    VolumeMixer::s_volumes.clear();
    VolumeMixer::s_threads.clear();
    VolumeMixer::s_during = nullptr;
    // Clock and recorder are in place before MakeFrame(), so whatever the window does while it is
    // being made already uses them.
    platform::SetTickSource(&TestTick);
    platform::SetPowerRecorder([this](const std::string& line) { m_power.push_back(line); });
    // Both keys run the same command, so each accepted press shows as a step of 5 in the volume,
    // and the tests can count presses by it.
    AddKey(glbRemoteTransTable, kVolumeKey, CMD_VOLUMEUP);
    AddKey(glbKeyboardTransTable, kVkMultiply, CMD_VOLUMEUP);
    AddReceiver(1);
    AddReceiver(1);
    MakeFrame();
  }
  void TearDown() override {
    ShellTest::TearDown();
    // The tables are global. Without clearing them, the keys of this test would still be there in
    // the next one.
    glbRemoteTransTable.ClearKeyLayouts();
    glbKeyboardTransTable.ClearKeyLayouts();
    // The recorder holds a pointer to this fixture and must be gone before m_power is destroyed.
    platform::SetPowerRecorder({});
    platform::SetTickSource(nullptr);
  }

  // Layout 1 of the table runs the command for the key, repeats allowed.
  static void AddKey(CTransTable& table, DWORD key, WORD command) {
    // Indexing the map creates an empty entry on first use. The layout is made then, and later
    // keys join the same one.
    auto& layout = table.m_mapKeyLayouts[1];
    if (!layout) layout = std::make_unique<CCmdLayout>("MainFrame", 1);
    table.AddNewRCCommando(*layout, key, "key", command, "IDS_CMD", TRUE, TRUE, 1);
  }

  void Remote(uint32_t at, int repeat) {
    // The message is handled before the call returns, so the caller can check the volume straight
    // afterwards.
    g_tick = at;
    m_main->SendFrameMessage(kRemoteMsg, uint64_t(repeat), kVolumeKey);
  }
  void Key(QEvent::Type type, uint32_t at, bool autoRepeat) {
    g_tick = at;
    // The keypad modifier is what makes this the keypad's "*", the key entered in the table as
    // kVkMultiply.
    QKeyEvent event(type, Qt::Key_Asterisk, Qt::KeypadModifier, "*", autoRepeat);
    QApplication::sendEvent(m_main.get(), &event);
  }
  bool PowerLine(const std::string& text) const {
    // The whole line has to match, prefix included, but its place among the others does not
    // matter.
    return std::find(m_power.begin(), m_power.end(), "power dry-run: " + text) != m_power.end();
  }
  // The button shows the pictures of the state.
  static bool ShowsState(CColorBar* bar, UINT id, bool on) {
    // The picture is taken first and then compared with those of both states. It must equal the
    // wanted one and differ from the other, as a button with the same picture for both would
    // otherwise pass. Afterwards the button is left in the state asked for, whatever it was
    // before.
    const QImage shown = bar->GetButton(id)->IdleIcon().pixmap(16, 16).toImage();
    bar->SetButtonState(id, on);
    const bool same = shown == bar->GetButton(id)->IdleIcon().pixmap(16, 16).toImage();
    bar->SetButtonState(id, !on);
    const bool other = shown == bar->GetButton(id)->IdleIcon().pixmap(16, 16).toImage();
    bar->SetButtonState(id, on);
    return same && !other;
  }

  // As a member, the variable is set before SetUp() runs and lasts until after TearDown().
  testing_support::ScopedEnv m_dryRun{"LUMIVOX_POWER", "dry-run"};
  std::vector<std::string> m_power;
};

// One row of the table: arrange prepares the state, each command must return 0, and check looks at
// the result and may run further commands on the window. The rows share one window and one set of
// settings, so what a row leaves behind is still there for the next.
struct CommandCase {
  const char* what;
  std::function<void()> arrange;
  std::vector<UINT> commands;
  std::function<void(CMainFrame&)> check;
};

TEST_F(DispatchTest, CommandsChangeWhatTheyName) {
  CBDASettings& s = *glbSettings;
  // A volume step is 5 and stops at the ends: 97 + 5 would be 102 and becomes 100, and 3 - 5
  // becomes 0. Zoom leaves the cut mode 2 in the low word and sets the bit above it: 2 + 0x10000 =
  // 0x10002.
  const CommandCase cases[] = {
      {"radio on/off with radio shown turns it off and filters the tree",
       [&] { s.ShowRadio = 1; },
       {CMD_RADIOONOFF},
       [&](CMainFrame& frame) {
         EXPECT_EQ(s.ShowRadio, 0);
         EXPECT_TRUE(ShowsState(frame.LeftBar(), CLeftBar::IDC_RADIO, false));
       }},
      {"swap with TV on, radio off, once and twice",
       [&] { s.ShowTV = 1, s.ShowRadio = 0; },
       {CMD_TOGGLERADIOTV},
       [&](CMainFrame& frame) {
         EXPECT_EQ(s.ShowTV, 0);
         EXPECT_EQ(s.ShowRadio, 1);
         frame.ExecCommand(CMD_TOGGLERADIOTV);
         EXPECT_EQ(s.ShowTV, 1);
         EXPECT_EQ(s.ShowRadio, 0);
       }},
      {"swap with both on leaves TV only",
       [&] { s.ShowTV = 1, s.ShowRadio = 1; },
       {CMD_TOGGLERADIOTV},
       [&](CMainFrame&) {
         // With both shown there is nothing to swap, so the command settles on TV.
         EXPECT_EQ(s.ShowTV, 1);
         EXPECT_EQ(s.ShowRadio, 0);
       }},
      {"favourites on/off when shown: only off",
       [&] { s.ShowHeart = 1, s.ShowTV = 1; },
       {CMD_HEARTONOFF},
       [&](CMainFrame&) {
         EXPECT_EQ(s.ShowHeart, 0);
         EXPECT_EQ(s.ShowTV, 1);
       }},
      {"scrambled on/off before a choice turns it on",
       [&] { s.ShowKey = -1; },
       {CMD_KEYONOFF},
       [&](CMainFrame&) { EXPECT_EQ(s.ShowKey, 1); }},
      {"volume up at 97 gives 100", [] { VolumeMixer::s_volume = 97; }, {CMD_VOLUMEUP},
       [](CMainFrame&) { EXPECT_EQ(VolumeMixer::s_volume, 100); }},
      {"volume down at 3 gives 0", [] { VolumeMixer::s_volume = 3; }, {CMD_VOLUMEDOWN_BUTTON},
       [](CMainFrame&) { EXPECT_EQ(VolumeMixer::s_volume, 0); }},
      {"volume while muted unmutes", [] { VolumeMixer::s_mute = TRUE; }, {CMD_VOLUMEUP_BUTTON},
       [](CMainFrame& frame) {
         EXPECT_FALSE(VolumeMixer::s_mute);
         EXPECT_TRUE(ShowsState(frame.WindowBar(), CWindowBar::IDC_MUTE, false));
       }},
      {"mute toggles", [] {}, {CMD_TOGGLEMUTE},
       [](CMainFrame& frame) {
         // This row arranges nothing. The mute is off because the row before it unmuted, so the
         // order of the two matters.
         EXPECT_TRUE(VolumeMixer::s_mute);
         EXPECT_TRUE(ShowsState(frame.WindowBar(), CWindowBar::IDC_MUTE, true));
         frame.ExecCommand(CMD_TOGGLEMUTE);
         EXPECT_FALSE(VolumeMixer::s_mute);
       }},
      {"zoom asks for the cut mode once more", [&] { s.CutMode = 2; }, {CMD_ZOOM_PAN_SCAN},
       [&](CMainFrame&) { EXPECT_EQ(s.CutMode, 0x10002); }},
      {"mouse mode on and off", [] {}, {CMD_MOUSECONTROLON},
       [](CMainFrame& frame) {
         // Mouse mode switches the input to key layout 7, and leaving it goes back to layout 1.
         EXPECT_EQ(frame.Input().LayoutId(), 7);
         EXPECT_EQ(frame.Input().GetLayoutID(), 7) << "stays while mouse mode is on";
         frame.ExecCommand(CMD_MOUSECONTROLOFF);
         EXPECT_EQ(frame.Input().LayoutId(), 1);
       }},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    for (UINT command : c.commands) EXPECT_EQ(m_main->Commands().DispatchCommand(command), 0);
    c.check(*m_main);
  }
}

// Each filter's off and on command sets its own setting and its own button; the high word of a
// code is not part of the command.
TEST_F(DispatchTest, TreeFilterCommandsSetTheirSettingAndButton) {
  // The pointer to member lets one loop read a different setting for each filter.
  struct Filter {
    UINT on, off;
    RelaxedValue<int> CBDASettings::*setting;
    UINT button;
  };
  const Filter filters[] = {
      {CMD_TVON, CMD_TVOFF, &CBDASettings::ShowTV, CLeftBar::IDC_TV},
      {CMD_RADIOON, CMD_RADIOOFF, &CBDASettings::ShowRadio, CLeftBar::IDC_RADIO},
      {CMD_HEARTON, CMD_HEARTOFF, &CBDASettings::ShowHeart, CLeftBar::IDC_HEART},
      {CMD_KEYON, CMD_KEYOFF, &CBDASettings::ShowKey, CLeftBar::IDC_KEY},
      {CMD_ANALOGON, CMD_ANALOGOFF, &CBDASettings::ShowAnalogTV, CLeftBar::IDC_ANALOG},
      {CMD_PLAYFILESON, CMD_PLAYFILESOFF, &CBDASettings::ShowPlayFiles, CLeftBar::IDC_PLAYFILES},
      {CMD_NETWORKON, CMD_NETWORKOFF, &CBDASettings::ShowNetwork, CLeftBar::IDC_NETWORK},
  };
  for (const Filter& filter : filters) {
    SCOPED_TRACE(filter.on);
    // Off comes before on, so whatever the setting was at the start, at least the second command
    // has to change it.
    EXPECT_EQ(m_main->Commands().DispatchCommand(filter.off | 0x10000), 0);
    EXPECT_EQ(glbSettings->*filter.setting, 0);
    EXPECT_TRUE(ShowsState(m_main->LeftBar(), filter.button, false));
    EXPECT_EQ(m_main->Commands().DispatchCommand(filter.on), 0);
    EXPECT_EQ(glbSettings->*filter.setting, 1);
    EXPECT_TRUE(ShowsState(m_main->LeftBar(), filter.button, true));
  }
}

TEST_F(DispatchTest, AcceptedCodesChangeNothingAndUnknownOnesFail) {
  const int tv = glbSettings->ShowTV, volume = VolumeMixer::s_volume;
  // Both ends of the range belong to it. The values kept above are compared after the loop to show
  // that nothing moved.
  for (UINT code = CMD_ACCEPTED_FIRST; code <= CMD_ACCEPTED_LAST; ++code)
    EXPECT_EQ(m_main->Commands().DispatchCommand(code), 0) << code;
  EXPECT_EQ(m_main->Commands().DispatchCommand(CMD_STARTUPDONE), 0);
  // The capture starts after the accepted codes, so the line it finds comes from the unknown one.
  testing_support::TraceCapture trace;
  EXPECT_EQ(m_main->Commands().DispatchCommand(1037), -1);
  EXPECT_TRUE(trace.Contains("Info: ExecCommand unknown!"));
  EXPECT_EQ(m_main->Commands().DispatchCommand(CMD_MHP_OK), -1) << "written for the browser only";
  EXPECT_EQ(glbSettings->ShowTV, tv);
  EXPECT_EQ(VolumeMixer::s_volume, volume);
  EXPECT_TRUE(m_main->Commands().PendingCommands().empty());
}

TEST_F(DispatchTest, PlayControlsLeaveARecordingAlone) {
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  graph_test::DemoGraph* graph = Demo(1);
  ASSERT_TRUE(graph->IsRunning());
  graph->MarkRecordStarted((Dir("data") + "rec.ts").c_str());
  // Either command would pause a running graph, so one that got through would show in IsRunning()
  // below.
  for (UINT command : {UINT(CMD_PAUSEONOFF), UINT(CMD_PLAYPAUSE)}) m_main->ExecCommand(command);
  EXPECT_TRUE(graph->IsRunning());
  EXPECT_TRUE(graph->IsRecording());
  graph->MarkRecordStopped();
  // The same command works once the recording has ended. This shows that it was the recording that
  // held it back, and not a graph that cannot pause.
  m_main->ExecCommand(CMD_PAUSEONOFF);
  EXPECT_FALSE(graph->IsRunning()) << "paused";
  m_main->ExecCommand(CMD_PAUSEONOFF);
  EXPECT_TRUE(graph->IsRunning());
}

TEST_F(DispatchTest, RefusalsWhileAnyGraphRecords) {
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  ASSERT_TRUE(m_slots->CreateGraph(2, GRAPH_DIGITAL, TRUE, 0));
  // The check must cover all slots: slot 1 does not record here, and yet both commands have to be
  // refused.
  Demo(2)->MarkRecordStarted((Dir("data") + "pip.ts").c_str());  // not the current slot
  for (UINT command : {UINT(CMD_POWER), UINT(CMD_SEARCHDLG)}) m_main->ExecCommand(command);
  // Each command asks once, with its own text and in the order sent. The ids are compared letter
  // by letter, so the first keeps its spelling.
  EXPECT_EQ(m_messages, std::vector<std::string>({Question("IDS_MB_REOCRDACTIVE_MHP"),
                                                  Question("IDS_MB_RECORDACTIVE")}));
  EXPECT_TRUE(m_main->Commands().PendingCommands().empty()) << "nothing waits after a refusal";
  EXPECT_TRUE(Demo(2)->IsRecording());
  Demo(2)->MarkRecordStopped();
}

TEST_F(DispatchTest, RightClicksRunTheSecondCommand) {
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  ASSERT_TRUE(m_slots->CreateGraph(2, GRAPH_DIGITAL, TRUE, 0));
  ASSERT_TRUE(Demo(2)->IsVideoRendered());
  // The message carries the id of the button, and the dispatcher picks the button's second command
  // from it.
  m_main->SendFrameMessage(kRightClickMessage, CWindowBar::IDC_PIP_B, 0);
  EXPECT_FALSE(Demo(2)->IsVideoRendered()) << "2119: the picture of slot 2";
  testing_support::TraceCapture trace;
  // This button has no second command, so all that happens is a line in the trace.
  m_main->SendFrameMessage(kRightClickMessage, CLeftBar::IDC_SETTINGS, 0);
  EXPECT_TRUE(trace.Contains("Error:: Unknown m_uMsgRButtonUp!"));
}

TEST_F(DispatchTest, RemoteRepeatsFollowTheTickRule) {
  // A repeat counts only if more than 500 / repeat ms have passed since the last accepted key, and
  // a refused one does not move that time. So 1501 is measured from 1000 (501 > 500) and passes.
  // Measured from the refused 1400 it would be 101 and fail.
  struct Press {
    uint32_t at;
    int repeat;
    bool accepted;
  };
  const Press presses[] = {
      {1000, 0, true},    // a first press always counts
      {1400, 1, false},   // 400 <= 500 / 1 since the last accepted key
      {1501, 1, true},    // 501 > 500
      {1540, 10, false},  // 39 <= 50
      {1600, 10, true},   // 99 > 50
      {1640, 10, false},  // 40 <= 50
      {1641, 0, true},    // a new press, however soon
  };
  // Four presses are accepted, which takes the volume from 50 to 70. It stays well below 100,
  // where the upper limit would hide a step.
  int expected = VolumeMixer::s_volume;
  for (const Press& p : presses) {
    Remote(p.at, p.repeat);
    if (p.accepted) expected += 5;
    EXPECT_EQ(VolumeMixer::s_volume, expected) << p.at;
  }
}

TEST_F(DispatchTest, HeldKeyboardKeyCountsItsAutoRepeats) {
  const int start = VolumeMixer::s_volume;
  Key(QEvent::KeyPress, 1000, false);
  EXPECT_EQ(VolumeMixer::s_volume, start + 5) << "the first key-down";
  // Auto-repeat every 30 ms: a release and a press each time, the release flagged as repeat.
  // Counts 1 to 4 fall within 500 / count of the accepted key; count 5 (150 > 100) passes.
  for (uint32_t at = 1030; at <= 1120; at += 30) {
    // Time since the accepted key against the limit: 30 <= 500, 60 <= 250, 90 <= 166 and 120 <=
    // 125, so all four are dropped. The release flagged as a repeat must not end the count, or
    // every press would be new.
    Key(QEvent::KeyRelease, at, true);
    Key(QEvent::KeyPress, at, true);
  }
  EXPECT_EQ(VolumeMixer::s_volume, start + 5);
  Key(QEvent::KeyRelease, 1150, true);
  Key(QEvent::KeyPress, 1150, true);
  EXPECT_EQ(VolumeMixer::s_volume, start + 10);
  Key(QEvent::KeyRelease, 1180, true);
  Key(QEvent::KeyPress, 1180, true);
  EXPECT_EQ(VolumeMixer::s_volume, start + 10) << "count 6: 30 <= 83 since the last accepted";
  // The real release ends the count: the next press is new and always counts.
  Key(QEvent::KeyRelease, 1190, false);
  Key(QEvent::KeyPress, 1200, false);
  EXPECT_EQ(VolumeMixer::s_volume, start + 15);
  // A pause of more than 180 ms starts the count again as well.
  Key(QEvent::KeyPress, 1381, true);
  // 1381 - 1200 = 181, just over the pause. Although flagged as a repeat, the press counts as new;
  // as count 1 it would have been dropped, since 181 <= 500.
  EXPECT_EQ(VolumeMixer::s_volume, start + 20);
}

// A command that lets the window system's events through while it runs (a tuning does): the key's
// real release comes during it, and the next press, however soon, is a new press.
TEST_F(DispatchTest, AKeyReleasedWhileItsCommandRunsEndsTheCountForTheNextPress) {
  const int start = VolumeMixer::s_volume;
  // The hook sends the release from inside SetVolume(), while the first press is still being
  // handled. It runs once, so the second press meets no such release.
  VolumeMixer::s_during = [this] { Key(QEvent::KeyRelease, 1020, false); };
  Key(QEvent::KeyPress, 1000, false);
  // Only 100 ms after the first press. If the release had been missed, this would be count 1,
  // dropped as 100 <= 500, and the volume would end at +5.
  Key(QEvent::KeyPress, 1100, false);
  EXPECT_EQ(VolumeMixer::s_volume, start + 10);
}

// A volume button of the window bar held down: the worker repeats its step every 250 ms and
// the bar's live tooltip shows the value; the release is the click's own step.
TEST_F(DispatchTest, AHeldVolumeButtonRepeatsItsStepEveryQuarterSecondWithTheValueShown) {
  m_main->show();
  CWindowBar* bar = m_main->WindowBar();
  CWinXPButton* up = bar->GetButton(CWindowBar::IDC_VOLUME_UP);
  CWinXPButton* down = bar->GetButton(CWindowBar::IDC_VOLUME_DOWN);
  // It waits for exactly this many volume steps since the start of the test, not since the last
  // call.
  const auto heard = [](size_t count) {
    return graph_test::WaitUntil([count] { return VolumeMixer::s_volumes.size() == count; });
  };
  Press(up);
  for (size_t repeat = 1; repeat <= 3; ++repeat) {
    // The clock moves only here, a full interval at a time. Waiting for the step before moving it
    // again keeps it to one step per interval.
    g_tick += 250;
    ASSERT_TRUE(heard(repeat)) << repeat;
  }
  Release(up);
  ASSERT_TRUE(heard(4));
  // Three repeats, 55 to 65, and then the release, which adds the click's own step to 70.
  EXPECT_EQ(VolumeMixer::s_volumes, std::vector<int>({55, 60, 65, 70}));
  EXPECT_FALSE(bar->LiveTip().IsActive()) << "the release puts the live tooltip away";

  // Held again: the repeat brings the live tooltip back, at the held button, with the value.
  Press(down);
  g_tick += 250;
  // The volume and the tooltip are waited for together, as the one may be there a moment before
  // the other.
  ASSERT_TRUE(graph_test::WaitUntil(
      [&] { return VolumeMixer::s_volumes.size() == 5 && bar->LiveTip().IsActive(); }));
  EXPECT_EQ(bar->LiveTip().ShownTool(), down);
  // The text carries the value after the step: 70 - 5 = 65.
  EXPECT_EQ(bar->LiveTip().ShownText(), "Volume down (65)");
  testing_support::SaveScreenshot(*m_main, "telvana_volume_button_held");
  Release(down);
  ASSERT_TRUE(heard(6));
  EXPECT_EQ(VolumeMixer::s_volumes, std::vector<int>({55, 60, 65, 70, 65, 60}));
}

TEST_F(DispatchTest, PostsFromOtherThreadsRunOnTheGuiThreadInOrder) {
  const UINT sequence[] = {CMD_VOLUMEUP, CMD_VOLUMEUP, CMD_VOLUMEDOWN, CMD_VOLUMEUP,
                           CMD_VOLUMEDOWN, CMD_VOLUMEDOWN};
  std::thread worker([&] {
    for (UINT command : sequence)
      ASSERT_TRUE(m_main->PostFrameMessage(glbSettings->m_uMsgExecCmd, command, 0));
  });
  // After the join all six messages have been sent, but this thread has not yet run its event
  // loop. That is why no volume may have been set at this point.
  worker.join();
  EXPECT_TRUE(VolumeMixer::s_volumes.empty()) << "nothing runs on the sender's thread";
  ASSERT_TRUE(graph_test::WaitUntil([] { return VolumeMixer::s_volumes.size() == 6; }));
  // The steps cancel out and end at 50 again, so the final volume would say nothing. The whole
  // series shows that none was lost and that the order held.
  EXPECT_EQ(VolumeMixer::s_volumes, std::vector<int>({55, 60, 55, 60, 55, 50}));
  for (std::thread::id id : VolumeMixer::s_threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(DispatchTest, SuspendIsRefusedWhileAGraphRecords) {
  // With power saving allowed, the block depends on recordings alone. The last part of the test
  // switches this around.
  glbSettings->DisablePS = 0;
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  graph_test::DemoGraph* graph = Demo(1);
  // A graph that merely runs takes the delay, which gives time to stop the pictures, but does not
  // forbid sleep.
  m_main->Power().UpdateSleepBlock();
  EXPECT_TRUE(PowerLine("sleep delay inhibitor taken (Stopping the pictures)"));
  EXPECT_FALSE(m_main->Power().IsSleepBlocked());

  graph->MarkRecordStarted((Dir("data") + "rec.ts").c_str());
  // Sending a command makes the window look at the recording state again and take the block. The
  // same message after the recording lets it go.
  m_main->SendFrameMessage(glbSettings->m_uMsgExecCmd, CMD_STARTUPDONE, 0);
  EXPECT_TRUE(m_main->Power().IsSleepBlocked()) << "held while a graph records";
  EXPECT_EQ(m_main->PowerSaveQuery(), CPowerWatch::kQueryDeny);
  ASSERT_TRUE(platform::RaisePrepareForSleep(true));  // someone overrode the block
  EXPECT_TRUE(graph->IsRunning());
  EXPECT_TRUE(graph->IsRecording());
  ASSERT_TRUE(platform::RaisePrepareForSleep(false));
  EXPECT_TRUE(graph->IsRunning());
  // -1 means that no suspend was entered. In the real one further down the state becomes 2.
  EXPECT_EQ(m_main->Power().GetPowerState(), -1);

  graph->MarkRecordStopped();
  m_main->SendFrameMessage(glbSettings->m_uMsgExecCmd, CMD_STARTUPDONE, 0);
  EXPECT_FALSE(m_main->Power().IsSleepBlocked());
  EXPECT_TRUE(PowerLine("sleep block inhibitor released"));
  // The line about the delay being taken is already in the list from the start of the test.
  // Without clearing it, the check after waking would find the old line and pass.
  m_power.clear();
  ASSERT_TRUE(platform::RaisePrepareForSleep(true));
  EXPECT_FALSE(graph->IsRunning()) << "the pictures stop before the machine sleeps";
  EXPECT_EQ(m_main->Power().GetPowerState(), 2);
  // The system waits for the delay to be released, so this must happen once the pictures have
  // stopped. After waking a new one is taken for the next sleep.
  EXPECT_TRUE(PowerLine("sleep delay inhibitor released"));
  ASSERT_TRUE(platform::RaisePrepareForSleep(false));
  EXPECT_TRUE(graph->IsRunning());
  EXPECT_TRUE(PowerLine("sleep delay inhibitor taken (Stopping the pictures)"));

  glbSettings->DisablePS = 1;
  m_main->Power().UpdateSleepBlock();
  EXPECT_TRUE(m_main->Power().IsSleepBlocked()) << "power saving switched off";
  EXPECT_EQ(m_main->PowerSaveQuery(), CPowerWatch::kQueryDeny);
}

TEST_F(DispatchTest, RemovedReceiverStopsTheRecordingAndCloses) {
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  Demo(1)->MarkRecordStarted((Dir("data") + "rec.ts").c_str());
  // Closing may ask whether to save. The answer is given here so that no dialog holds up the test.
  m_doc->SetSaveQuestion([] { return CTelvanaDoc::Answer::Discard; });
  // The test waits for the window to disappear. If it were never shown, that wait would be over at
  // once.
  m_main->show();
  QApplication::processEvents();
  testing_support::TraceCapture trace;
  // The message is only posted. Its work, and the close that follows, run while WaitUntil()
  // handles events.
  ASSERT_TRUE(m_main->PostFrameMessage(CDeviceRemovalWatch::MessageId(), 1, 0));
  ASSERT_TRUE(graph_test::WaitUntil([&] { return !m_main->isVisible(); }));
  EXPECT_TRUE(trace.Contains("receiver 1 was removed"));
  EXPECT_EQ(m_slots->GetPipGraph(1), nullptr) << "the graphs were freed by the close";
  EXPECT_TRUE(glbSettings->m_bClosing);
}

TEST_F(DispatchTest, RemoteKeysGoToTheKeyPageWhileTheSettingsDialogIsOpen) {
  KeyPage page;
  m_main->SetKeyPageWindow(IMainFrame::KEYPAGE_REMOTE, &page);
  glbSettings->SetStateFlags(STATE_SETTINGS_DLG, 0, TRUE);
  const int volume = VolumeMixer::s_volume;
  // The key code arrives with bits set in its high word, and the page must get only the low one:
  // 0x7FFF3010 becomes 0x3010. The repeat count 0x103 is passed on whole.
  m_main->SendFrameMessage(kRemoteMsg, 0x103, 0x7FFF0000 | kVolumeKey);
  QApplication::processEvents();
  ASSERT_EQ(page.m_keys.size(), 1u);
  EXPECT_EQ(page.m_keys[0], std::make_pair(uint64_t(0x103), int64_t(kVolumeKey)));
  EXPECT_EQ(VolumeMixer::s_volume, volume) << "the dispatcher does not see it";

  // The page stays registered, but with the flag cleared the key goes to the dispatcher again. The
  // flag decides, not the page.
  glbSettings->SetStateFlags(STATE_SETTINGS_DLG, 0, FALSE);
  Remote(5000, 0);
  QApplication::processEvents();
  EXPECT_EQ(page.m_keys.size(), 1u);
  EXPECT_EQ(VolumeMixer::s_volume, volume + 5);
  // The page is a local object, so the window has to forget it before it is destroyed.
  m_main->SetKeyPageWindow(IMainFrame::KEYPAGE_REMOTE, nullptr);
}

TEST_F(DispatchTest, TrayMenuHasItsEntriesAndCloses) {
  // Set before the menu is built, because the check mark tested below is expected on the finished
  // menu.
  glbSettings->ControlsVisible = 1;
  std::unique_ptr<QMenu> menu = m_main->BuildTrayMenu();
  std::vector<int> ids;
  for (QAction* action : menu->actions())
    ids.push_back(action->isSeparator() ? 0 : action->data().toInt());
  // Separators are listed as 0. They take a place in actions() too, so index 2 below is entry 16
  // and index 5 is entry 19.
  EXPECT_EQ(ids, std::vector<int>({15, 0, 16, 18, 22, 19, 23, 0, 21}));
  EXPECT_TRUE(menu->actions()[2]->isChecked()) << "controls shown";
  EXPECT_FALSE(menu->actions()[5]->isEnabled()) << "no other picture";
  menu->popup(QPoint(0, 0));
  QApplication::processEvents();
  testing_support::SaveScreenshot(*menu, "telvana_tray_menu");
  menu->hide();
  m_main->show();
  QApplication::processEvents();
  // The choice toggles: the first one hides the window and clears the setting, and the second
  // brings the window back.
  m_main->OnTrayMenuChoice(CMainFrame::kTrayControls);
  EXPECT_EQ(glbSettings->ControlsVisible, 0);
  EXPECT_FALSE(m_main->isVisible());
  m_main->OnTrayMenuChoice(CMainFrame::kTrayControls);
  EXPECT_TRUE(m_main->isVisible());
}

}  // namespace
}  // namespace shell_test
