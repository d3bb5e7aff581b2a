// A scheduled recording on the terrestrial demo receiver: the test plays the scheduler's part and
// starts Kestrune with the job's command line at the job's time; Kestrune hands the job to the
// running Telvana through the mailbox. A job that clashes with the user's own recording is
// refused; the next one records for its minute and ends with its after-action, standby, which
// Telvana hands back to Kestrune and the dry-run power backend carries out. When Telvana is not
// running, Kestrune starts it with the job. Every job records its whole minute from its
// recording's start, whether Telvana took it at once, after its own start, late or behind
// another job.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

constexpr int kStandby = 2;
// A job's minute, the 10 s close count-down and Kestrune's 30 s count-down, with room to spare.
constexpr int kJobSeconds = 180;

// A job of one minute into the file, ending in the after-action.
std::string JobCommand(const std::string& file, int afterAction) {
  const std::string job = JobParameters(TELVANA_PROGRAM, 1, file, 0, afterAction);
  EXPECT_FALSE(job.empty());
  return job;
}

TEST(ScheduledJobTest, KestruneHandsOverAJobThatRecordsAndEndsInStandbyAfterAClashIsRefused) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.WriteDword("SOFTWARE\\Korvalen\\Kestrune", "TraceLevel", 4));
  const std::string folder = JobsFolder(rig);
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();

  // The user records; a job that comes meanwhile is dropped, and its file never appears.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRecord}));
  ASSERT_TRUE(rig.WaitForTrace("Info: StartStopRecord(sRecordFilePath)", mark)) << rig.Lines();
  const std::string clash = folder + "clash.mpg";
  mark = rig.Mark();
  ProgramEnd kestrune = rig.RunKestrune({JobCommand(clash, 0)});
  ASSERT_TRUE(kestrune.exited && kestrune.code == 0) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("Write new CmdLine: 1 - ", mark)) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("Eigentlich sollte jetzt der Timer zuschlagen!", mark))
      << rig.Lines();
  mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRecord}));
  ASSERT_TRUE(rig.WaitForTrace("CDigitalGraph::RunCore End!", mark)) << rig.Lines();
  EXPECT_EQ(SizeOf(clash), -1);

  // The job's time: Kestrune hands it over, Telvana tunes its service and records its file.
  const std::string file = folder + "news.mpg";
  mark = rig.Mark();
  kestrune = rig.RunKestrune({JobCommand(file, kStandby)});
  ASSERT_TRUE(kestrune.exited && kestrune.code == 0) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("CMainFrame::StartTimerRecord() Step 3/3 StartSleepTimer", mark))
      << rig.Lines();
  ASSERT_TRUE(rig.WaitForFile(file, 100000)) << rig.Lines();

  // After its minute the recording stops and the after-action runs: Telvana starts Kestrune for
  // standby and closes; Kestrune counts down and asks the power backend.
  ASSERT_TRUE(rig.WaitForTrace("## STANDBY ##", mark, kJobSeconds)) << rig.Lines();
  EXPECT_TRUE(rig.WaitForTrace("power dry-run: standby requested, nothing called", mark))
      << rig.Lines();
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
  EXPECT_FALSE(rig.TelvanaHasOpen(file));

  const std::vector<std::string> probed = ProgramRig::ProbeStreams(file);
  const std::set<std::string> streams(probed.begin(), probed.end());
  EXPECT_EQ(streams, (std::set<std::string>{"audio mp2", "video mpeg2video"}));
  ExpectJobMinutes(file, 1);
}

TEST(ScheduledJobTest, KestruneStartsTelvanaForAJobAndItRecords) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  const std::string folder = JobsFolder(rig);
  const std::string file = folder + "late.mpg";
  ASSERT_EQ(rig.FindTelvana(), 0);

  const size_t mark = rig.Mark();
  const ProgramEnd kestrune = rig.RunKestrune({JobCommand(file, 0)});
  ASSERT_TRUE(kestrune.exited && kestrune.code == 0) << rig.Lines();
  ASSERT_TRUE(WaitUntil([&] { return rig.FindTelvana() != 0; })) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("CMainFrame::StartTimerRecord() Step 3/3 StartSleepTimer", mark))
      << rig.Lines();
  ASSERT_TRUE(rig.WaitForFile(file, 100000)) << rig.Lines();
  const long long size = SizeOf(file);
  EXPECT_TRUE(rig.WaitForFile(file, size + 100000)) << "the recording stopped at " << size;

  // After its minute the job's recording ends; the program goes on and still answers a close.
  ASSERT_TRUE(WaitUntil([&] { return !rig.TelvanaHasOpen(file); }, kJobSeconds)) << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  EXPECT_TRUE(rig.WaitForExit().ended) << rig.Lines();  // not the rig's child: no exit code
  const std::vector<std::string> probed = ProgramRig::ProbeStreams(file);
  EXPECT_EQ(std::set<std::string>(probed.begin(), probed.end()),
            (std::set<std::string>{"audio mp2", "video mpeg2video"}));
  // Its minute counts from its recording's start, not from when the program took the job.
  ExpectJobMinutes(file, 1);
}

// Kestrune hands the job over but cannot bring Telvana up; the user starts Telvana, which takes
// the job from the mailbox at its first look, some time after the job's time (two minutes leave
// a busy machine room for the start before the job is over). The job still records its whole
// two minutes.
TEST(ScheduledJobTest, AJobHandedOverLateRecordsItsWholeDuration) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.WriteDword("SOFTWARE\\Korvalen\\Kestrune", "TraceLevel", 4));
  const std::string folder = JobsFolder(rig);
  const std::string file = folder + "late.mpg";
  size_t mark = rig.Mark();
  const ProgramEnd kestrune =
      rig.RunKestrune({JobParameters("/nonexistent/telvana", 2, file, 0, 0)});
  ASSERT_TRUE(kestrune.exited && kestrune.code == 0) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("Write new CmdLine: 1 - ", mark)) << rig.Lines();
  ASSERT_EQ(rig.FindTelvana(), 0);

  mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("CMainFrame::StartTimerRecord() Step 3/3 StartSleepTimer", mark))
      << rig.Lines();
  ASSERT_TRUE(rig.WaitForFile(file, 100000)) << rig.Lines();
  ASSERT_TRUE(WaitUntil([&] { return !rig.TelvanaHasOpen(file); }, kJobSeconds)) << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
  ExpectJobMinutes(file, 2);
}

// Two jobs at the same time on one receiver: the second waits behind the first and, once the
// first's minute is over, records its own whole minute.
TEST(ScheduledJobTest, AJobQueuedBehindAnotherRecordsItsWholeMinuteAfterIt) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  const std::string folder = JobsFolder(rig);
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();

  const std::string first = folder + "first.mpg", second = folder + "second.mpg";
  const size_t mark = rig.Mark();
  for (const std::string& file : {first, second}) {
    const ProgramEnd kestrune = rig.RunKestrune({JobCommand(file, 0)});
    ASSERT_TRUE(kestrune.exited && kestrune.code == 0) << rig.Lines();
  }
  ASSERT_TRUE(rig.WaitForTrace("CMainFrame::OnRegistryCallback() B", mark)) << rig.Lines();
  ASSERT_TRUE(rig.WaitForFile(second, 100000, kJobSeconds)) << rig.Lines();
  EXPECT_FALSE(rig.TelvanaHasOpen(first));
  ASSERT_TRUE(WaitUntil([&] { return !rig.TelvanaHasOpen(second); }, kJobSeconds))
      << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
  ExpectJobMinutes(first, 1);
  ExpectJobMinutes(second, 1);
}

}  // namespace
}  // namespace whole
