// The hand-over of a scheduled job from Kestrune to Telvana, seen in the job list (the job store
// of the root, judged as the job list judges it) and in the recording's file. A job counts as
// handed over only once a Telvana has taken it: a launcher that wrote the mailbox but never
// brought a Telvana up leaves a job that shows as missed, until a Telvana started within the
// job's window takes and records it. And the job a Telvana was started for records however long
// its cold start took.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <regex>
#include <string>

#include "platform/tasks/Tasks.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

constexpr const char* kJobName = "BDA_1";

// A one-time job of the root's job store for the local minute of `run`, stored a day before it
// (as the job dialog stored it), whose parameters are the job's.
bool StoreJobAt(ProgramRig& rig, const std::string& parameters, std::time_t run) {
  std::tm local{};
  localtime_r(&run, &local);
  platform::TaskJob job;
  job.application = KESTRUNE_PROGRAM;
  job.parameters = parameters;
  platform::TaskTrigger& t = job.trigger;
  t.type = platform::kTaskOnce;
  t.beginYear = t.endYear = local.tm_year + 1900;
  t.beginMonth = t.endMonth = local.tm_mon + 1;
  t.beginDay = t.endDay = local.tm_mday;
  t.startHour = local.tm_hour;
  t.startMinute = local.tm_min;
  // Saved by a program of the root, which the store stamps with the moment of saving; then
  // dated back to the day before.
  const bool saved = rig.InRoot(
      [&](std::string&) {
        platform::TaskStore store = JobStore(rig);
        if (store.Save(kJobName, job) != 0) return false;
        const std::string path = store.JobPath(kJobName);
        const std::string text = ContentOf(path);  // read before the stream below empties it
        const std::string dayBefore = "Saved=" + std::to_string(run - 24 * 3600);
        std::ofstream(path, std::ios::trunc)
            << std::regex_replace(text, std::regex("Saved=\\d+"), dayBefore);
        return true;
      },
      nullptr);
  return saved && JobStore(rig).Load(kJobName, job) == 0 && job.saved == run - 24 * 3600;
}

// Whether the job list shows the stored job's run as missed when it looks at `at`.
bool ShownAsMissed(const ProgramRig& rig, std::time_t at) {
  platform::TaskJob job;
  EXPECT_EQ(JobStore(rig).Load(kJobName, job), 0);
  std::time_t missed = 0;
  return platform::TaskRunMissed(job, at, missed);
}

TEST(HandOverTest, AJobNoTelvanaTookShowsAsMissedUntilTheNextTelvanaRecordsIt) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.WriteDword("SOFTWARE\\Korvalen\\Kestrune", "TraceLevel", 4));
  const std::string folder = JobsFolder(rig);
  const std::string file = folder + "late.mpg";
  const std::time_t run = std::time(nullptr);
  // Five minutes: room for the next Telvana's start on a busy machine.
  constexpr int kMinutes = 5;
  // The launcher writes the mailbox and then cannot bring Telvana up: the state a launcher
  // killed right after its write leaves, the command in the mailbox and no Telvana.
  const std::string parameters = JobParameters("/nonexistent/telvana", kMinutes, file, 1, 1);
  ASSERT_TRUE(StoreJobAt(rig, parameters, run));
  size_t mark = rig.Mark();
  const ProgramEnd kestrune = rig.RunKestrune({parameters});
  ASSERT_TRUE(kestrune.exited && kestrune.code == 0) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("Write new CmdLine: 1 - ", mark)) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("Could't start /nonexistent/telvana", mark)) << rig.Lines();
  EXPECT_EQ(rig.FindTelvana(), 0);
  EXPECT_TRUE(ShownAsMissed(rig, run + 10 * 60)) << "nobody took the job";

  // The next Telvana, started within the job's window, takes it from the mailbox and records.
  mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("CMainFrame::StartTimerRecord() Step 3/3 StartSleepTimer", mark))
      << rig.Lines();
  ASSERT_TRUE(rig.WaitForFile(file, 100000)) << rig.Lines();
  EXPECT_FALSE(ShownAsMissed(rig, run + 10 * 60)) << "the job was taken and records";
  // The user stops the recording and closes the program.
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRecord}));
  ASSERT_TRUE(WaitUntil([&] { return !rig.TelvanaHasOpen(file); })) << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
}

TEST(HandOverTest, ASlowColdStartStillRecordsTheJobItWasStartedFor) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  const std::string folder = JobsFolder(rig);
  const std::string file = folder + "slow.mpg";
  // Kestrune ran 90 s ago for a job of one minute, wrote the mailbox and started Telvana with
  // the job's command; the start has only now come so far that the job is taken.
  const std::time_t launched = std::time(nullptr) - 90;
  ASSERT_TRUE(StoreJobAt(rig, JobParameters(TELVANA_PROGRAM, 1, file, 1, 1), launched));
  const std::string command = ProgramRig::MailboxJob(kTerrestrial, kAntenneEinsKey, 1, file,
                                                     static_cast<long long>(launched));
  ASSERT_TRUE(rig.WriteMailbox(command));
  const size_t mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({command}));
  ASSERT_TRUE(rig.WaitForTrace("CMainFrame::StartTimerRecord() Step 3/3 StartSleepTimer", mark))
      << rig.Lines("CMainFrame");
  ASSERT_TRUE(rig.WaitForFile(file, 100000)) << rig.Lines();
  EXPECT_FALSE(ShownAsMissed(rig, launched + 10 * 60)) << rig.Lines("CMainFrame");

  // It records its minute from its recording's start, then its after-action (1: close) ends
  // the program.
  const ProgramEnd end = rig.WaitForExit(180);
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
  ExpectJobMinutes(file, 1);
}

}  // namespace
}  // namespace whole
