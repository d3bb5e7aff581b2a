// Keys the user presses in quick succession: while the program is still busy with the one
// before (two channel keys typed at once after the guide closes, the record key typed again
// while its recording starts), or a remote key pressed twice so quickly that the receiver takes
// only the first. What the screen, the sound, the info pane and the recorded file show
// afterwards is what the last key asked for, on a desktop (an X display with a window manager).
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "tests/common/Screenshot.h"
#include "tests/whole/DemoOnAir.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/RemoteKeys.h"
#include "tests/whole/ScenarioSupport.h"
#include "tests/whole/ScreenLooks.h"

namespace whole {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
constexpr const char* kGuideTitle = "Programme guide";
constexpr const char* kEins = "Antenne Eins";
constexpr const char* kRadio = "Radio Antenne";
constexpr uint32_t kRecordKey = 'r';
// The title of the program's message boxes that warn.
constexpr const char* kAttention = "Attention";
// A window or picture that shows at all shows at once; this only bounds a test that fails.
constexpr int kShowSeconds = 20;

// The titles of the service's programmes from yesterday to tomorrow: the pane shows one of them
// whatever the time of day.
std::set<std::string> TitlesOf(const std::string& service) {
  std::set<std::string> titles;
  const std::time_t now = std::time(nullptr);
  for (std::time_t day = now - 86400; day <= now + 86400; day += 86400)
    for (const demo::EventDef& event : DemoDayPlan(service, day)) titles.insert(event.title);
  return titles;
}

// The present programmes the info pane showed in the text, in order.
std::vector<std::string> PaneNows(const std::string& text) {
  std::vector<std::string> nows;
  const std::string start = kPaneNowNext;
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    const size_t from = at + start.size();
    nows.push_back(text.substr(from, text.find('"', from) - from));
  }
  return nows;
}

void Save(const QImage& shot, const std::string& name) {
  (void)testing_support::SavePicture(shot, {kWidth, kHeight}, "whole_busy_" + name);
}

class KeysWhileBusyTest : public ::testing::Test {
 protected:
  void Start() {
    ASSERT_TRUE(m_rig.UseDisplay(kWidth, kHeight));
    ASSERT_TRUE(m_rig.UseSoundSink());
    ASSERT_TRUE(PrepareUser(m_rig, false));
    ASSERT_TRUE(m_rig.StartTelvana({kTerrestrial}));
    ASSERT_TRUE(m_rig.WaitForTrace("Audio mapping success. (1026)")) << m_rig.Lines();
    ASSERT_TRUE(WaitUntil([&] { return m_rig.FocusedWindow().find("Lumivox") == 0; }))
        << "the main window never had the focus: " << m_rig.FocusedWindow();
  }

  void Close() {
    ASSERT_TRUE(m_rig.RequestClose());
    const ProgramEnd end = m_rig.WaitForExit();
    EXPECT_TRUE(end.exited && end.code == 0)
        << "ended " << end.ended << ", code " << end.code << ", signal " << end.signal;
  }

  ProgramRig m_rig;
};

// From Antenne Eins the guide is opened by the remote and closed by Escape, and keypad + is typed
// twice at once: the user ends on the radio service (no picture, its sound, its programmes in
// the pane), not under its name on what the service between left behind. And back with keypad -
// twice: Antenne Eins' moving picture and its programmes.
TEST_F(KeysWhileBusyTest, TwoChannelKeysAtOnceAfterTheGuideClosesShowTheSecondServiceOnly) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The guide window lists what the guide collector has written.
  ASSERT_TRUE(m_rig.WaitForTrace("CEPG_Helper::Run() All Files written!")) << m_rig.Lines();
  QImage shot;
  const QRect docked = SettledCardBox(m_rig, shot);
  if (docked.isEmpty()) Save(shot, "start");
  ASSERT_FALSE(docked.isEmpty()) << "no picture in the docked window";
  const std::set<std::string> radio = TitlesOf(kRadio), eins = TitlesOf(kEins);
  ASSERT_FALSE(radio.empty() || eins.empty());

  // Where each service was on, for the pane's lines of that time.
  struct Stay {
    size_t from, to;
    const std::set<std::string>* own;
    const char* name;
  };
  std::vector<Stay> stays;
  // The guide opened and closed, then the key twice at once: two tunings, and the pane shows the
  // service's own programme after the last one.
  auto zapTwice = [&](uint32_t key, const std::set<std::string>& own, const char* name) {
    if (!stays.empty()) stays.back().to = m_rig.Mark();
    ASSERT_TRUE(m_rig.PressKeys(kRemote, {kGuide}));
    ASSERT_TRUE(WaitUntil([&] { return m_rig.FocusedWindow() == kGuideTitle; }, kShowSeconds))
        << "focus on \"" << m_rig.FocusedWindow() << "\"";
    const size_t mark = m_rig.Mark();
    ASSERT_TRUE(m_rig.TypeKeys({kEscape, key, key}));
    size_t second = std::string::npos;
    ASSERT_TRUE(WaitUntil([&] {
      const std::string since = m_rig.OutputSince(mark);
      const size_t first = since.find(kTuned);
      second = first == std::string::npos ? first : since.find(kTuned, first + 1);
      return second != std::string::npos;
    }, kShowSeconds)) << "not two tunings\n" << m_rig.Lines("CmdSetCurrItem");
    const size_t tuned = mark + second;
    stays.push_back({tuned, std::string::npos, &own, name});
    // The pane shows the service's own programme after the last tuning.
    std::vector<std::string> nows;
    EXPECT_TRUE(WaitUntil([&] {
      nows = PaneNows(m_rig.OutputSince(tuned));
      return std::any_of(nows.begin(), nows.end(),
                         [&](const std::string& now) { return own.count(now) != 0; });
    }, kShowSeconds)) << name << ": the pane never showed its programme\n"
                      << m_rig.Lines("SetEpgEvents");
  };
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_NO_FATAL_FAILURE(zapTwice(kKeypadPlus, radio, kRadio));
    // The radio service's sound, and no picture where the video showed: not the last frame of
    // the service passed on the way, over a few looks while the sound plays.
    EXPECT_GT(m_rig.SoundLevel(1.0), 100) << "no sound on the radio service";
    for (int look = 0; look < 5; ++look) {
      shot = Grab(m_rig);
      const long card = CardPixels(shot, docked);
      if (card > docked.width() * docked.height() / 100) {
        Save(shot, "radio");
        ADD_FAILURE() << "a picture on the radio service: " << card << " pixels of the card";
        break;
      }
      (void)m_rig.SoundLevel(0.5);
    }
    ASSERT_NO_FATAL_FAILURE(zapTwice(kKeypadMinus, eins, kEins));
    // Antenne Eins' moving picture where it showed before.
    QImage before = Grab(m_rig);
    const bool moving = WaitUntil([&] {
      shot = Grab(m_rig);
      const bool moved = Changed(before, shot, docked) > 0.002;
      before = shot;
      return moved && CardPixels(shot, docked) > docked.width() * docked.height() / 5;
    }, kShowSeconds);
    if (!moving) Save(shot, "eins");
    EXPECT_TRUE(moving) << "no moving picture back on Antenne Eins";
    if (HasFailure()) break;
  }
  // Nothing of another service showed in the pane while the user stayed on one, up to the
  // close: not what the service passed on the way sent on.
  const std::string output = m_rig.Output();
  for (const Stay& stay : stays) {
    const std::string text = output.substr(stay.from, stay.to - stay.from);
    for (const std::string& now : PaneNows(text))
      // Empty while the service's table has not come yet.
      EXPECT_TRUE(now.empty() || stay.own->count(now) != 0)
          << stay.name << ": the pane showed \"" << now << "\"";
  }
  ASSERT_NO_FATAL_FAILURE(Close());
}

// The record key typed a second time while the recording it started is being set up stops
// that recording once it runs: one file, which stops growing; no message of a failed
// recording; and the time-shift key works after it.
TEST_F(KeysWhileBusyTest, TheRecordKeyPressedAgainWhileItsRecordingStartsMakesOneFileThatStops) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const size_t mark = m_rig.Mark();
  // The keyboard's record key twice at once: the second comes while the first one's recording
  // is being set up (the remote's receiver takes no new key within 200 ms of the last).
  ASSERT_TRUE(m_rig.TypeKeys({kRecordKey, kRecordKey}));
  ASSERT_TRUE(m_rig.WaitForTrace("Info: StartStopRecord(sRecordFilePath)", mark)) << m_rig.Lines();
  std::vector<std::string> files;
  ASSERT_TRUE(WaitUntil([&] {
    files = ProgramRig::FilesUnder(m_rig.Home(), ".mpg");
    return !files.empty();
  })) << m_rig.Lines();
  // The recording stops: the program lets go of its file, which grows no more.
  EXPECT_TRUE(WaitUntil([&] { return !m_rig.TelvanaHasOpen(files.front()); }, kShowSeconds))
      << files.front() << " is still being written\n" << m_rig.Lines("Record");
  EXPECT_EQ(ProgramRig::FilesUnder(m_rig.Home(), ".mpg").size(), 1u);
  // No message of a failed recording in the user's way.
  EXPECT_FALSE(m_rig.WindowShown(kAttention));
  EXPECT_EQ(m_rig.OutputSince(mark).find("CmdRecordStart() failed"), std::string::npos)
      << m_rig.Lines("Record");
  // The program takes the next key: a time shift starts and stops.
  const size_t next = m_rig.Mark();
  ASSERT_TRUE(m_rig.PressKeys(kRemote, {kRed}));
  EXPECT_TRUE(m_rig.WaitForTrace("No OSD available PlayGraph without VMR!", next, kShowSeconds))
      << "no time shift after the recording\n" << m_rig.Lines();
  ASSERT_TRUE(m_rig.PressKeys(kRemote, {kRed}));
  EXPECT_TRUE(m_rig.WaitForTrace("Time: StopTShift", next)) << m_rig.Lines();
  ASSERT_NO_FATAL_FAILURE(Close());
}

// The remote's record key pressed twice in quick succession (the receiver takes the first press
// only), and once more later: that press stops the recording the first one started. Its code is
// that of the first press (the toggle flipped twice), but the key was let go in between.
TEST_F(KeysWhileBusyTest, TheRemotesRecordKeyAfterAQuickDoublePressStopsTheRecording) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const size_t mark = m_rig.Mark();
  ASSERT_TRUE(m_rig.PressKeys(kRemote, {kRecord, kRecord}, kDefaultWaitSeconds, 50));
  std::string file;
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<std::string> files = ProgramRig::FilesUnder(m_rig.Home(), ".mpg");
    if (files.empty() || !m_rig.TelvanaHasOpen(files.front())) return false;
    file = files.front();
    return SizeOf(file) > 200000;
  })) << "no recording\n" << m_rig.Lines("Record");
  ASSERT_TRUE(m_rig.PressKeys(kRemote, {kRecord}));
  EXPECT_TRUE(WaitUntil([&] { return !m_rig.TelvanaHasOpen(file); }, kShowSeconds))
      << "the recording goes on\n" << m_rig.Lines("Re");
  EXPECT_EQ(ProgramRig::FilesUnder(m_rig.Home(), ".mpg").size(), 1u);
  EXPECT_EQ(m_rig.OutputSince(mark).find("Return weil Repeat"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(Close());
}

}  // namespace
}  // namespace whole
