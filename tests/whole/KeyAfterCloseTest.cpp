// The user's next key right after one of the program's windows closed, or a recording stopped,
// does what it says, and pressing the same key again is a new press: on a desktop (an X display
// with a window manager), with the remote's keys and the keyboard's, no pause between the close
// and the key, a few rounds in one program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

constexpr const char* kTeletextTitle = "DVB Teletext";
constexpr const char* kGuideTitle = "Programme guide";
// The player of the time-shift buffer opens with this line.
constexpr const char* kPlayerOpened = "No OSD available PlayGraph without VMR!";
constexpr const char* kRepeatDropped = "Return weil Repeat";
constexpr int kRounds = 3;
// A window that shows at all shows at once; this only bounds a test that fails.
constexpr int kShowSeconds = 20;

// How the user closes the window: the remote's OK, or Escape on the keyboard.
enum class CloseBy { RemoteOk, Escape };
// What the user does next, at once.
enum class Next { TeletextKey, RemoteChannelUpTwice, KeypadPlusTwice, TimeShiftKey };
enum class Opened { Guide, Teletext, Recording };

struct Case {
  const char* name;
  Opened opened;
  CloseBy close;
  Next next;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The program's own trace lines of the text, for failure messages.
std::string TraceLines(const std::string& text) {
  std::string lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    if (text.compare(start, 10, "<TELVANA> ") == 0) lines += text.substr(start, end + 1 - start);
  return lines;
}

class KeyAfterCloseTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_rig.UseDisplay(1280, 800));
    ASSERT_TRUE(PrepareUser(m_rig, false));
    ASSERT_TRUE(m_rig.StartTelvana({kTerrestrial}));
    ASSERT_TRUE(m_rig.WaitForTrace("Audio mapping success. (1026)")) << m_rig.Lines();
    // The guide window lists what the guide collector has written.
    ASSERT_TRUE(m_rig.WaitForTrace("CEPG_Helper::Run() All Files written!")) << m_rig.Lines();
    ASSERT_TRUE(WaitUntil([&] { return m_rig.FocusedWindow().find("Lumivox") == 0; }))
        << "the main window never had the focus: " << m_rig.FocusedWindow();
  }

  bool Shown(const char* title, bool shown) {
    return WaitUntil([&] { return m_rig.WindowShown(title) == shown; }, kShowSeconds);
  }

  // Opens the window (or starts the recording) and waits until the user sees it.
  void Open(Opened opened) {
    const size_t mark = m_rig.Mark();
    switch (opened) {
      case Opened::Guide:
        ASSERT_TRUE(m_rig.PressKeys(kRemote, {kGuide}));
        ASSERT_TRUE(Shown(kGuideTitle, true)) << m_rig.Lines();
        break;
      case Opened::Teletext:
        ASSERT_TRUE(m_rig.PressKeys(kRemote, {kText}));
        ASSERT_TRUE(Shown(kTeletextTitle, true)) << m_rig.Lines();
        break;
      case Opened::Recording: {
        const std::vector<std::string> before = ProgramRig::FilesUnder(m_rig.Home(), ".mpg");
        ASSERT_TRUE(m_rig.PressKeys(kRemote, {kRecord})) << m_rig.Lines("lumivox-irsend");
        ASSERT_TRUE(m_rig.WaitForTrace("Info: StartStopRecord(sRecordFilePath)", mark))
            << m_rig.Lines();
        // Recording for a moment, as the user sees the file grow.
        ASSERT_TRUE(WaitUntil([&] {
          for (const std::string& file : ProgramRig::FilesUnder(m_rig.Home(), ".mpg"))
            if (std::find(before.begin(), before.end(), file) == before.end() &&
                SizeOf(file) > 200000)
              return true;
          return false;
        })) << m_rig.Lines();
        break;
      }
    }
    // Whatever has the keys while the window is there: the window manager gives it the focus.
    if (opened != Opened::Recording) {
      const char* title = opened == Opened::Guide ? kGuideTitle : kTeletextTitle;
      ASSERT_TRUE(WaitUntil([&] { return m_rig.FocusedWindow() == title; }, kShowSeconds))
          << "focus on \"" << m_rig.FocusedWindow() << "\"";
    }
  }

  // The close and the next key, without a pause between them.
  void CloseAndPress(const Case& c) {
    std::vector<std::string> remote;
    if (c.close == CloseBy::RemoteOk) {
      remote.push_back(c.opened == Opened::Recording ? kRecord : kOk);
    } else {
      ASSERT_TRUE(m_rig.TypeKey(kEscape));
    }
    switch (c.next) {
      case Next::TeletextKey: remote.push_back(kText); break;
      case Next::RemoteChannelUpTwice: remote.insert(remote.end(), {kChannelUp, kChannelUp}); break;
      case Next::TimeShiftKey: remote.push_back(kRed); break;
      case Next::KeypadPlusTwice: break;
    }
    if (!remote.empty()) {
      // The keyboard and the remote are two inputs with no order between them: a remote key
      // sent the moment after Escape may be read while the window is still open, and goes to
      // it. The user takes up the remote once the window has gone from the screen.
      if (c.close == CloseBy::Escape) {
        ASSERT_TRUE(Shown(c.opened == Opened::Guide ? kGuideTitle : kTeletextTitle, false));
      }
      ASSERT_TRUE(m_rig.PressKeys(kRemote, remote));
    }
    if (c.next == Next::KeypadPlusTwice) {
      ASSERT_TRUE(m_rig.TypeKey(kKeypadPlus));
      ASSERT_TRUE(m_rig.TypeKey(kKeypadPlus));
    }
  }

  // What the user sees after the key; and back to the main window for the next round.
  void ExpectAnswer(const Case& c, size_t from, int round) {
    switch (c.next) {
      case Next::TeletextKey:
        EXPECT_TRUE(Shown(kTeletextTitle, true))
            << "round " << round << ": no teletext window\n" << TraceLines(m_rig.OutputSince(from));
        ASSERT_TRUE(m_rig.PressKeys(kRemote, {kOk}));
        ASSERT_TRUE(Shown(kTeletextTitle, false));
        break;
      case Next::RemoteChannelUpTwice:
      case Next::KeypadPlusTwice:
        // Two new presses, two tunings.
        EXPECT_TRUE(WaitUntil([&] { return CountOf(m_rig.OutputSince(from), kTuned) >= 2; },
                              kShowSeconds))
            << "round " << round << ": " << CountOf(m_rig.OutputSince(from), kTuned)
            << " tunings, focus on \"" << m_rig.FocusedWindow() << "\"\n"
            << TraceLines(m_rig.OutputSince(from));
        break;
      case Next::TimeShiftKey:
        EXPECT_TRUE(m_rig.WaitForTrace(kPlayerOpened, from, kShowSeconds))
            << "round " << round << ": no time shift\n" << TraceLines(m_rig.OutputSince(from));
        ASSERT_TRUE(m_rig.PressKeys(kRemote, {kRed}));
        ASSERT_TRUE(m_rig.WaitForTrace("Time: StopTShift", from)) << m_rig.Lines();
        break;
    }
    EXPECT_EQ(m_rig.OutputSince(from).find(kRepeatDropped), std::string::npos)
        << "round " << round << ": a new press taken for a repeat\n"
        << TraceLines(m_rig.OutputSince(from));
  }

  ProgramRig m_rig;
};

TEST_P(KeyAfterCloseTest, TheKeyRightAfterTheCloseIsTaken) {
  const Case& c = GetParam();
  for (int round = 1; round <= kRounds; ++round) {
    ASSERT_NO_FATAL_FAILURE(Open(c.opened)) << "round " << round;
    const size_t mark = m_rig.Mark();
    ASSERT_NO_FATAL_FAILURE(CloseAndPress(c)) << "round " << round;
    ASSERT_NO_FATAL_FAILURE(ExpectAnswer(c, mark, round));
    if (HasFailure()) break;
  }
  ASSERT_TRUE(m_rig.RequestClose());
  const ProgramEnd end = m_rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0)
      << "ended " << end.ended << ", code " << end.code << ", signal " << end.signal << "\n"
      << m_rig.Lines();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyAfterCloseTest,
    ::testing::Values(
        Case{"TeletextKeyAfterTheGuideClosedByOk", Opened::Guide, CloseBy::RemoteOk,
             Next::TeletextKey},
        Case{"TeletextKeyAfterTheGuideClosedByEscape", Opened::Guide, CloseBy::Escape,
             Next::TeletextKey},
        Case{"ChannelKeyTwiceAfterTeletextClosedByOk", Opened::Teletext, CloseBy::RemoteOk,
             Next::RemoteChannelUpTwice},
        Case{"ChannelKeyTwiceAfterTeletextClosedByEscape", Opened::Teletext, CloseBy::Escape,
             Next::RemoteChannelUpTwice},
        Case{"KeypadPlusTwiceAfterTeletextClosedByEscape", Opened::Teletext, CloseBy::Escape,
             Next::KeypadPlusTwice},
        Case{"KeypadPlusTwiceAfterTheGuideClosedByEscape", Opened::Guide, CloseBy::Escape,
             Next::KeypadPlusTwice},
        Case{"TimeShiftKeyAfterTheRecordingStopped", Opened::Recording, CloseBy::RemoteOk,
             Next::TimeShiftKey}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace whole
