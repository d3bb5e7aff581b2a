// Time shift on the terrestrial demo receiver with the remote control: the live service is
// recorded into the time-shift file and played from it, paused, resumed, caught up with the live
// picture and left again.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

// Red starts and leaves time shift; while a file plays, pause toggles pause and play, and seek
// runs forward (the default key map).

// The sinks that rendered a picture or sound in the output between the marks.
std::set<std::string> RenderingSinks(const std::string& output, size_t from, size_t to) {
  static const std::regex line(R"re(:<([A-Za-z0-9_]+)> rendering object)re");
  std::set<std::string> sinks;
  const std::string part = output.substr(from, to - from);
  for (std::sregex_iterator it(part.begin(), part.end(), line), end; it != end; ++it)
    sinks.insert((*it)[1]);
  return sinks;
}

// The step targets the player's forward seek took, in order.
std::vector<int> SeekTargets(const std::string& output, size_t from) {
  static const std::regex line(R"re(Info::SeekTo = (-?\d+) !)re");
  std::vector<int> targets;
  const std::string part = output.substr(from);
  for (std::sregex_iterator it(part.begin(), part.end(), line), end; it != end; ++it)
    targets.push_back(std::stoi((*it)[1]));
  return targets;
}

TEST(TimeShiftTest, PausesResumesCatchesUpWithLiveAndLeaves) {
  ProgramRig rig;
  ASSERT_TRUE(StartWatching(rig)) << rig.Lines();

  // Red: the service is recorded into the time-shift file in the user's folder.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  ASSERT_TRUE(rig.WaitForTrace("Info: StartStopRecord(sRecordFilePath)", mark)) << rig.Lines();
  std::string file;
  ASSERT_TRUE(WaitUntil([&] {
    for (const std::string& ts : ProgramRig::FilesUnder(rig.Home(), ".ts"))
      if (NameOf(ts).compare(0, 9, "TimeShift") == 0) file = ts;
    return !file.empty();
  })) << rig.Lines();

  // A few seconds later the player of the growing file comes, paused: the recording goes on
  // while its picture stands.
  ASSERT_TRUE(rig.WaitForTrace("No OSD available PlayGraph without VMR!", mark)) << rig.Lines();
  const size_t paused = rig.Mark();
  const long long atPause = SizeOf(file);
  ASSERT_TRUE(rig.WaitForFile(file, atPause + 400000)) << "the recording stopped";

  // Pause again means play: a sink that stayed silent while paused now renders the file.
  const size_t resumed = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kPause}));
  ASSERT_TRUE(rig.WaitForPicture(resumed));
  std::set<std::string> playing;
  ASSERT_TRUE(WaitUntil([&] {
    const std::string output = rig.Output();
    const std::set<std::string> before = RenderingSinks(output, paused, resumed);
    for (const std::string& sink : RenderingSinks(output, resumed, output.size()))
      if (!before.count(sink)) playing.insert(sink);
    return !playing.empty();
  })) << "no sink of the player renders after the resume";

  // Seek forward runs the player up to the live end of the file, in steps that only go
  // forward; there the seeking ends and the player plays on.
  mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kSeekForward}));
  ASSERT_TRUE(WaitUntil([&] {
    for (const PlayReadout& r : PlayReadouts(rig.Output(), mark))
      if (r.state == "Playing" && r.position + 3 >= r.duration) return true;
    return false;
  })) << rig.Lines("CPlayGraph shows");
  const std::vector<int> targets = SeekTargets(rig.Output(), mark);
  ASSERT_FALSE(targets.empty()) << rig.Lines();
  EXPECT_TRUE(std::is_sorted(targets.begin(), targets.end()));

  // The buffer holds the service: ffprobe names a transport stream's streams once per program
  // and once overall.
  const std::vector<std::string> probed = ProgramRig::ProbeStreams(file);
  const std::set<std::string> streams(probed.begin(), probed.end());
  EXPECT_EQ(streams, (std::set<std::string>{"audio mp2", "video mpeg2video"}));

  // Red again: back to the live service; the time-shift recording ends and its buffer goes.
  mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRed}));
  ASSERT_TRUE(rig.WaitForTrace("Time: StopTShift", mark)) << rig.Lines();
  ASSERT_TRUE(rig.WaitForPicture(rig.Mark()));
  EXPECT_TRUE(WaitUntil([&] { return !rig.TelvanaHasOpen(file); }))
      << "still recording after time shift ended";
  EXPECT_EQ(SizeOf(file), -1) << "the time-shift buffer stays after time shift ended";

  // And the program is still the user's: it closes when asked.
  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
}

}  // namespace
}  // namespace whole
