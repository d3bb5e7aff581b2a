// Construction defaults, the create/destroy pair and what destruction undoes.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/system/DeviceInstanceCheck.h"
#include "platform/messages/MessageNames.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "settings/ParamDevice.h"
#include "settings/ScreenSaverControl.h"
#include "settings/SessionScreenSaver.h"
#include "platform/power/Power.h"
#include "tests/common/ScopedEnv.h"
#include "settings/ScreenSize.h"
#include "tests/common/TraceCapture.h"

namespace {

using testing_support::TraceCapture;

// Checks the state of a settings object right after construction and the effects its life has on
// things outside it: registered message names, the global pointer, screen-saver modes and the
// guide collector. Outside services go into the constructor as optional fields, and a field left
// out means that service is absent. To see what destruction does, a test closes an inner block
// around the settings while the fake or the trace capture stays alive outside. Each test builds
// its own settings object, so changed options don't carry over.
struct Option {
  const char* name;
  long long value;
  long long expected;
};
// Works only where a settings object named s is in scope. The member's text becomes the name in
// the failure message, and the cast brings options of different types into one table; an
// expression such as m_dwStateFlags1.load() works too.
#define OPTION(member, expected) Option{#member, static_cast<long long>(s.member), (expected)}

TEST(SettingsDefaults, NumericOptionsStartWithTheirDefaults) {
  CBDASettings s;
  const Option options[] = {
      OPTION(ServerPort, 554), OPTION(ReceivePort, 30000), OPTION(TypeLAN, 0),
      OPTION(UseVLC, 1), OPTION(TypeDecoder, 2), OPTION(TypeEncoder, 1),
      OPTION(TypeSplitter, 0), OPTION(TypeDemuxer, 0), OPTION(TypeH264Decoder, 2),
      OPTION(StartUpDelayMS, 5000), OPTION(UKOffsetOpt, -1), OPTION(ShowDeviceSelDlg, 1),
      OPTION(VideoRender, 0), OPTION(Deinterlace, 1), OPTION(LastGraph1, 1),
      OPTION(LastGraph2, 0), OPTION(LastGraph, 1), OPTION(LastPIP, 1), OPTION(RebuildGraph, 1),
      OPTION(UseMSNetworkProvider, 1), OPTION(InfoMain, 1), OPTION(InfoXtra, 0),
      OPTION(TreeXtra, 1), OPTION(LeftSplit, 600), OPTION(TreeSplit, 256),
      OPTION(DockSplit, 400), OPTION(InfoSplit, 164), OPTION(PipWndHeight, 150),
      OPTION(PipWndWidth, 200), OPTION(WidthStartTime, 120), OPTION(WidthEndTime, 50),
      OPTION(WidthStartDate, 65), OPTION(WidthFile, 150), OPTION(WidthEndOffset, 80),
      OPTION(ShowKey, -1), OPTION(ShowHeart, 0), OPTION(ShowH264, 1), OPTION(m_bLayer4, 1),
      OPTION(ShowLNB3, 1), OPTION(ColorToolTip, 0xE0FFFF), OPTION(ColorInfoBackGrd, 0x602010),
      OPTION(ColorInfoDim, 0x602020), OPTION(ColorColorBar, 0x581C0E),
      OPTION(ColorTreeText, 0xF9DFFF), OPTION(ColorTreeMark, 0x99A8AC),
      OPTION(m_wTreeFontSize, 160), OPTION(m_wTreeItemHeight, 16), OPTION(FontSize, 2),
      OPTION(Priority, 2), OPTION(DisableSS, 1), OPTION(WndMode, 1), OPTION(TraceLevel, 1),
      OPTION(TimeOSD, 0), OPTION(AlphaOSD, 85), OPTION(AudioChannels, 1),
      OPTION(SplitSizeMB, 4048), OPTION(OstrelOffset, 3), OPTION(TimerOption, 1),
      OPTION(FirstStart, 1), OPTION(UseDynamicPIDs, 1), OPTION(MuteAllApps, 1),
      OPTION(CountryIdx, 129), OPTION(CaptureX, 720), OPTION(CaptureY, 576),
      OPTION(RecordProfile, 3), OPTION(m_nRecordWidth, 360), OPTION(m_nRecordHeight, 288),
      OPTION(VideoInput, 3), OPTION(m_nVideoInputCurrent, 3), OPTION(RCType, 6),
      OPTION(IRReceiverType, 5), OPTION(LircHostPort, 8765), OPTION(FastScan, 1),
      OPTION(GetLockState, 1), OPTION(ExpandedMenu, 1), OPTION(UpdateAllEPGFavorites, 1),
      OPTION(MuxPackSize, 2048), OPTION(MuxAddPadPacket, 1), OPTION(VideoGOPSize, 15),
      OPTION(VideoPeakBitRate, 9570), OPTION(VideoWidth, 640), OPTION(VideoHeight, 480),
      OPTION(m_nNetworkType, 3), OPTION(m_bStartupPhase, 1), OPTION(m_nAspectX, 1),
      OPTION(m_nAspectY, 1), OPTION(m_nVideoWidth, 0), OPTION(m_dwStateFlags1.load(), 0),
      OPTION(m_bySaverModes, 0), OPTION(m_hLastCursor, kNoCursor),
  };
  // Uses a check that doesn't stop the test, so one run lists every default that differs.
  for (const Option& option : options)
    EXPECT_EQ(option.value, option.expected) << option.name;
}

TEST(SettingsDefaults, TextsRectanglesAndContainers) {
  CBDASettings s;
  const std::pair<const std::string&, const char*> texts[] = {
      {s.NetcardIP, "0.0.0.0"}, {s.ServerIP, "0.0.0.0"}, {s.ReceiveIP, "224.225.226.227"},
      {s.LircHostAddress, "127.0.0.1"}, {s.IniFileName, "0000.ini"}, {s.m_strFontFace, "Arial"},
      {s.m_strRegistryKey, ".Default"}, {s.m_strMakerName, "Korvalen"},
      {s.m_strProductName, "Lumivox"}, {s.m_strListKey, ""}, {s.Video, ""},
      {s.PlayDirectory, ""}, {s.LastProg, ""}, {s.Account, ""},
  };
  for (const auto& [value, expected] : texts) EXPECT_EQ(value, expected);
  EXPECT_EQ(s.XtraRect.right, 640);
  EXPECT_EQ(s.XtraRect.bottom, 480);
  EXPECT_EQ(s.TaskSummaryRect.right, 500);
  EXPECT_EQ(s.DockRect.bottom, 300);
  // The lists start empty, and no main window is known until one is set.
  EXPECT_EQ(s.GetDeviceCount(), 0);
  EXPECT_EQ(s.GetLnbCount(), 0);
  EXPECT_TRUE(s.m_arrEpgFavorites.empty());
  EXPECT_EQ(s.ProgramServices().GetMainWnd(), nullptr);
}

TEST(SettingsDefaults, MainWindowIs1000By720WithoutAScreen) {
  // No Qt GUI application exists in this test, so there is no screen to measure and the full
  // default size stays.
  CBDASettings s;
  EXPECT_EQ(s.MainRect.left, 0);
  EXPECT_EQ(s.MainRect.top, 0);
  EXPECT_EQ(s.MainRect.right, 1000);
  EXPECT_EQ(s.MainRect.bottom, 720);
}

TEST(SettingsDefaults, MainWindowShrinksToASmallerScreen) {
  int argc = 1;
  char name[] = "settings_tests";
  char* argv[] = {name, nullptr};
  // Must exist before the settings object, which takes the screen's size while it is constructed.
  QGuiApplication app(argc, argv);
  int width = 0;
  int height = 0;
  ASSERT_TRUE(GetPrimaryScreenSize(width, height));
  // The test proves nothing on a screen of 1000 or more, as no shrinking would be needed there, so
  // it stops with a message.
  ASSERT_LT(width, 1000) << "the offscreen platform's screen is narrower than the default";
  CBDASettings s;
  EXPECT_EQ(s.MainRect.right, width);
  // Width and height are limited separately: a screen of 800 by 600 gives 800 by 600, while one of
  // 800 by 800 gives 800 by 720.
  EXPECT_EQ(s.MainRect.bottom, std::min(720, height));
}

TEST(SettingsLifecycle, ConstructionRegistersTheCrossProcessMessagesAndOpensTheTable) {
  CBDASettings s;
  EXPECT_NE(s.m_uMsgAllAppMuteOn, 0u);
  // A lookup doesn't register anything, so an equal id shows that the constructor itself
  // registered the name.
  EXPECT_EQ(s.m_uMsgAllAppMuteOn, platform::LookupMessageName("BDA_ALLAPP_MUTEON_MSG"));
  ASSERT_NE(s.GetDeviceInstanceCheck(), nullptr);
  EXPECT_EQ(s.GetDeviceInstanceCheck()->GetName(), "Zorb-BDA");
  EXPECT_NE(s.m_uMsgInstance, 0u);
  // The message name is the prefix MSG_ followed by the name of the instance check above.
  // Instances must agree on this exact text to get the same id.
  EXPECT_EQ(s.m_uMsgInstance, platform::LookupMessageName("MSG_Zorb-BDA"));
  // The per-receiver messages wait for the receiver's key name.
  EXPECT_EQ(s.m_uMsgExecCmd, 0u);
}

TEST(SettingsLifecycle, CreateAndDestroyPairMakesTheOneObject) {
  // The pair works on one global pointer, so this test needs it to be null at the start and leaves
  // it null at the end.
  EXPECT_EQ(glbSettings, nullptr);
  ASSERT_TRUE(CreateSettings());
  CBDASettings* first = glbSettings;
  ASSERT_NE(first, nullptr);
  {
    TraceCapture trace(1);
    // A second call must fail and write a trace line, and the pointer must still hold the first
    // object afterwards. Replacing it would leave users of the old pointer with a different
    // object.
    EXPECT_FALSE(CreateSettings());
    EXPECT_TRUE(trace.Contains("exists already"));
  }
  EXPECT_EQ(glbSettings, first);
  DestroySettings();
  EXPECT_EQ(glbSettings, nullptr);
  // Destroying must leave the pair ready for another round, not just clear the pointer once.
  ASSERT_TRUE(CreateSettings());
  EXPECT_NE(glbSettings, nullptr);
  DestroySettings();
}

// Records what the settings object switches.
class FakeScreenSaver : public IScreenSaverControl {
 public:
  BOOL IsModeActive(Mode) override { return FALSE; }
  // Reports success for each mode, so the settings may treat every switch as done. The recorded
  // pairs keep the order of the calls.
  BOOL SetModeActive(Mode mode, BOOL active) override {
    m_calls.emplace_back(mode, active);
    return TRUE;
  }
  std::vector<std::pair<int, BOOL>> m_calls;
};

TEST(SettingsLifecycle, DestructionSwitchesTheRecordedScreenSaverModesBackOn) {
  struct Case {
    BYTE recorded;
    std::vector<std::pair<int, BOOL>> expected;
  };
  // The modes are bits: 1 for power off, 2 for low power and 4 for the screen saver. The second
  // combined case is 4 | 1 = 5, and the calls are expected from the lowest bit up, whatever the
  // order in the expression.
  const Case cases[] = {
      {0, {}},
      {IScreenSaverControl::MODE_SCREEN_SAVER, {{4, TRUE}}},
      {IScreenSaverControl::MODE_SCREEN_SAVER | IScreenSaverControl::MODE_POWER_OFF,
       {{1, TRUE}, {4, TRUE}}},
      {7, {{1, TRUE}, {2, TRUE}, {4, TRUE}}},
  };
  for (const Case& c : cases) {
    // Declared outside the block because the settings' destructor calls it and the test reads its
    // list afterwards.
    FakeScreenSaver saver;
    {
      CBDASettings s({.screenSaver = &saver});
      // Set directly, without switching anything off first, so the calls recorded are those of the
      // destructor alone.
      s.m_bySaverModes = c.recorded;
    }
    EXPECT_EQ(saver.m_calls, c.expected) << "recorded modes " << int(c.recorded);
  }
}

// The session's control holds one inhibit for all three modes, from the first mode switched off
// until the settings object goes.
TEST(SettingsLifecycle, TheSessionScreenSaverIsOneInhibitForAllModes) {
  testing_support::ScopedEnv backend("LUMIVOX_POWER", "dry-run");
  std::vector<std::string> recorded;
  // In dry-run mode the power layer reports each inhibit as a line of text, and this collects the
  // lines so they can be counted.
  platform::SetPowerRecorder([&](const std::string& line) { recorded.push_back(line); });
  CSessionScreenSaver saver;
  {
    CBDASettings s({.screenSaver = &saver});
    s.DisableSS = 1;
    s.DisableScreenSaver();
    s.DisableScreenSaver();  // after a resume: nothing taken twice
    // All three modes count as held, 1 + 2 + 4 = 7, although the record below shows a single
    // inhibit behind them.
    EXPECT_EQ(s.m_bySaverModes, 7);
  }
  // The recorder holds a reference to the local list, so it is taken out before that list goes
  // away.
  platform::SetPowerRecorder({});
  EXPECT_EQ(recorded, (std::vector<std::string>{
                          "power dry-run: screen-saver inhibit taken (watching TV)",
                          "power dry-run: screen-saver inhibit released"}));
  // A failing session service: no mode is recorded as off.
  testing_support::ScopedEnv none("LUMIVOX_POWER", "none");
  CBDASettings s({.screenSaver = &saver});
  s.DisableSS = 1;
  s.DisableScreenSaver();
  // A mode is recorded only after it was really switched off, so the destructor has nothing to
  // give back here.
  EXPECT_EQ(s.m_bySaverModes, 0);
}

TEST(SettingsLifecycle, RecordedModesWithoutAControlAreTracedNotLost) {
  // The capture encloses the block, because the line is written by the settings' destructor.
  TraceCapture trace(1);
  {
    CBDASettings s;
    s.m_bySaverModes = IScreenSaverControl::MODE_LOW_POWER;
  }
  EXPECT_TRUE(trace.Contains("CBDASettings::RestoreScreenSaver() no screen-saver control"));
}

// A guide collector that tells when it is made and destroyed.
struct FakeEpgHelper : IEpgHelper {
  FakeEpgHelper() { ++s_alive; }
  ~FakeEpgHelper() override { --s_alive; }
  void Start(int, int, int, int, int, CFilterGraph*, int) override {}
  void Stop() override {}
  void Reset() override {}
  bool IsRunning() const override { return false; }
  void ClearPresentFollowing() override {}
  void StartWriteEPGFiles() override {}
  // Static, so the number of living collectors can be read after the object that owned one has
  // gone.
  static inline int s_alive = 0;
};

TEST(SettingsLifecycle, TheGuideCollectorLivesAsLongAsTheSettings) {
  {
    // A static variable can be used in the lambda without a capture, so the factory needs none.
    static CProgramServices* given = nullptr;
    CBDASettings s({.makeEpgHelper = [](CProgramServices& services) {
      given = &services;
      return std::unique_ptr<IEpgHelper>(std::make_unique<FakeEpgHelper>());
    }});
    EXPECT_EQ(given, &s.ProgramServices()) << "the collector gets the settings' own services";
    EXPECT_EQ(FakeEpgHelper::s_alive, 1);
    // The cast succeeds only if the settings hand out the very kind of object the factory made.
    EXPECT_NE(dynamic_cast<FakeEpgHelper*>(s.GetEpgHelper()), nullptr);
  }
  EXPECT_EQ(FakeEpgHelper::s_alive, 0);
  CBDASettings without;
  // Without a factory there is no collector, so callers of GetEpgHelper must be ready for null.
  EXPECT_EQ(without.GetEpgHelper(), nullptr);
}

TEST(SettingsLifecycle, TheReceiverListTakesRecordsButNoNullOnes) {
  CBDASettings s;
  s.AddDevice(std::make_unique<CParamDevice>());
  // The null record is dropped and not stored, so the count after three calls is 2.
  s.AddDevice(nullptr);
  s.AddDevice(std::make_unique<CParamDevice>());
  EXPECT_EQ(s.GetDeviceCount(), 2);
  s.DeleteDevices();
  EXPECT_EQ(s.GetDeviceCount(), 0);
}

}  // namespace
