// The kestrune program as the scheduled jobs start it: the hand-over of a job through the
// mailbox, the start of the TV program (a stand-in that reports its arguments), and the command
// lines it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <fcntl.h>
#include <set>
#include <string>
#include <vector>

#include "foundation/system/DeviceInstanceCheck.h"
#include "foundation/system/Registry.h"
#include "kestrune/VantrelApp.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/ipc/SharedBlock.h"
#include "platform/shell/Process.h"
#include "platform/tasks/Tasks.h"
#include "tests/common/ScopedEnv.h"
#include "tests/foundation/MailboxTestSupport.h"
#include "tests/kestrune/KestruneTestSupport.h"

namespace {

using kestrune_test::JobCommand;
using kestrune_test::MailboxCommandOf;
using kestrune_test::ProgramRun;
using kestrune_test::RunKestrune;
using kestrune_test::WithoutJobTime;
using mailbox_test::Slot;
using testing_support::ScopedEnv;

constexpr const char* kReceiver = "010100";  // one device: category 1, index 0

class KestruneProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    mailbox_test::ClearMailbox();
    kestrune_test::SetTraceLevel(5);
  }

  // A running TV program that holds the receiver: this test process, in the device table.
  void HoldReceiver(int category, int index) {
    m_table = std::make_unique<CDeviceInstanceCheck>(CVantrelApp::DEVICE_TABLE);
    ASSERT_TRUE(m_table->Add(category, static_cast<WORD>(index), "PCI2_S_0_1079"));
  }

  std::unique_ptr<CDeviceInstanceCheck> m_table;
  // Kestrune checks for a display before it starts the TV program.
  ScopedEnv m_display{"DISPLAY", ":7"};
};

TEST_F(KestruneProgram, AJobForARunningInstanceOnlyGoesIntoTheMailbox) {
  HoldReceiver(1, 0);
  const std::string job = JobCommand(TELVANA_STANDIN, kReceiver, "/rec/owned.ts");
  const long long before = std::time(nullptr);
  ProgramRun run = RunKestrune({job});
  EXPECT_EQ(run.exitCode, 0);
  // The command carries the time of its hand-over.
  long long handedOver = 0;
  EXPECT_EQ(WithoutJobTime(Slot(1), &handedOver), MailboxCommandOf(job));
  EXPECT_GE(handedOver, before);
  EXPECT_LE(handedOver, static_cast<long long>(std::time(nullptr)));
  EXPECT_EQ(Slot(2), "<none>");
  EXPECT_FALSE(run.Started()) << run.output;
  EXPECT_TRUE(run.Has("<KESTRUNE> CMD: \"" + std::string(TELVANA_STANDIN) + "\"; 010100;P: _BDA")) << run.output;
  EXPECT_FALSE(run.Has("ERR:")) << run.output;
}

// Whoever holds another receiver, or nobody, the TV program is started with the command.
TEST_F(KestruneProgram, AJobForAFreeReceiverStartsTheTvProgramInItsOwnSession) {
  HoldReceiver(1, 1);
  const std::string job = JobCommand(TELVANA_STANDIN, kReceiver, "/rec/free.ts");
  const std::string command = MailboxCommandOf(job);
  ProgramRun run = RunKestrune({job});
  EXPECT_EQ(WithoutJobTime(Slot(1)), command);
  EXPECT_TRUE(run.Has("standin argc=2\nstandin session-leader=yes\nstandin argv0=" +
                      std::string(TELVANA_STANDIN) + "\nstandin argv1=" + Slot(1) + "\n"))
      << run.output;
  EXPECT_FALSE(run.Has("ERR:")) << run.output;

  // Without a display the TV program is still started, and the missing display is traced.
  mailbox_test::ClearMailbox();
  m_table.reset();
  ScopedEnv noX("DISPLAY", nullptr);
  ScopedEnv noWayland("WAYLAND_DISPLAY", nullptr);
  run = RunKestrune({job});
  EXPECT_TRUE(run.Started());
  EXPECT_TRUE(run.Has("neither DISPLAY nor WAYLAND_DISPLAY is set")) << run.output;
}

TEST_F(KestruneProgram, AProgramThatCannotStartIsTracedAndTheJobStaysInTheMailbox) {
  const std::string job = JobCommand("/nonexistent/telvana", kReceiver, "/rec/x.ts");
  ProgramRun run = RunKestrune({job});
  EXPECT_EQ(WithoutJobTime(Slot(1)), MailboxCommandOf(job));
  EXPECT_TRUE(run.Has("<KESTRUNE> Kestrune::StartCmdlineProcess() Could't start "
                      "/nonexistent/telvana"))
      << run.output;
}

TEST_F(KestruneProgram, WithTheMailboxFullTheJobStillReachesAStartedTvProgram) {
  for (int slot = 1; slot <= 20; ++slot) ASSERT_TRUE(mailbox_test::PutSlot(slot, "waiting"));
  const std::string job = JobCommand(TELVANA_STANDIN, kReceiver, "/rec/full.ts");
  ProgramRun run = RunKestrune({job});
  EXPECT_TRUE(run.Has("ERR: WriteMailboxCommand() mailbox")) << run.output;
  EXPECT_TRUE(run.Has("standin argv1=" + MailboxCommandOf(job) + ";JT: ")) << run.output;
  EXPECT_EQ(Slot(21), "<none>");
}

TEST_F(KestruneProgram, ManyAtOnceLoseNoJobAndCountEachStart) {
  HoldReceiver(1, 0);
  // Held by the test as by a Kestrune that runs all along, so none of them is the first.
  auto counter = platform::SharedBlock::Open(CVantrelApp::INSTANCE_BLOCK, 8);
  ASSERT_TRUE(counter);
  std::atomic_ref<uint32_t> count(*static_cast<uint32_t*>(counter->Data()));
  const uint32_t before = count.fetch_add(1) + 1;
  constexpr int kJobs = 12;
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  std::set<std::string> expected;
  std::vector<int> pids;
  for (int i = 0; i < kJobs; ++i) {
    const std::string job =
        JobCommand(TELVANA_STANDIN, kReceiver, "/rec/job-" + std::to_string(i) + ".ts");
    expected.insert(MailboxCommandOf(job));
    pids.push_back(kestrune_test::StartKestrune({job}, fds[1]));
  }
  close(fds[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  close(fds[0]);
  for (int pid : pids) {
    platform::ProcessEnd end;
    ASSERT_EQ(platform::WaitForProcess(pid, end), 0);
    EXPECT_TRUE(end.exited && end.code == 0);
  }
  std::set<std::string> stored;
  for (int slot = 1; slot <= kJobs; ++slot) stored.insert(WithoutJobTime(Slot(slot)));
  EXPECT_EQ(stored, expected) << output;
  EXPECT_EQ(Slot(kJobs + 1), "<none>");
  EXPECT_EQ(count.load(), before + kJobs);
  EXPECT_EQ(output.find("Kestrune First Instance"), std::string::npos);
  EXPECT_EQ(output.find("standin argc="), std::string::npos) << output;
  EXPECT_EQ(output.find("ERR:"), std::string::npos) << output;
}

TEST_F(KestruneProgram, FirstStartCreatesTheTraceLevelAndIsTheFirstInstance) {
  CRegistry().DeleteValue(CVantrelApp::REGISTRY_KEY, "TraceLevel");
  ProgramRun run = RunKestrune({});
  EXPECT_EQ(run.exitCode, 0);
  DWORD level = 0;
  ASSERT_TRUE(CRegistry().ReadDWORD(CVantrelApp::REGISTRY_KEY, "TraceLevel", level));
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(run.output, "");  // level 1 shows errors only, and there are none

  kestrune_test::SetTraceLevel(4);
  run = RunKestrune({});
  EXPECT_TRUE(run.Has("<KESTRUNE> Info: Kestrune First Instance\n")) << run.output;
  EXPECT_FALSE(run.Has("CMD:"));  // nothing to do without a command
}

// A padding of n characters for a file name.
std::string Pad(size_t n) { return std::string(n, 'f'); }

// The file of a job that makes its mailbox command exactly `length` characters long.
std::string FileForMailboxLength(const std::string& program, size_t length) {
  const size_t base = MailboxCommandOf(JobCommand(program, kReceiver, "")).size();
  return Pad(length - base);
}

// A link to the stand-in with a path of exactly `length` characters.
std::string LongProgramPath(size_t length) {
  std::string folder = platform::JoinPath(platform::Root(), std::string(200, 'd'));
  std::string path = platform::JoinPath(folder, std::string(200, 'e'));
  std::filesystem::create_directories(path);
  path = platform::JoinPath(path, std::string(length - path.size() - 1, 't'));
  std::filesystem::remove(path);
  std::filesystem::create_symlink(TELVANA_STANDIN, path);
  return path;
}

TEST_F(KestruneProgram, TheLongestJobsAreTakenAndLongerOnesRefused) {
  const std::string program = LongProgramPath(521);  // job = path + 2 + mailbox command
  const std::string longJob = JobCommand(program, kReceiver, FileForMailboxLength(program, 516));
  ASSERT_EQ(longJob.size(), 1039u);
  const std::string longCommand =
      JobCommand(TELVANA_STANDIN, kReceiver, FileForMailboxLength(TELVANA_STANDIN, 519));
  for (const std::string& job : {longJob, longCommand}) {
    mailbox_test::ClearMailbox();
    ProgramRun run = RunKestrune({job});
    // Too long to carry the job's time as well: it goes without, as before.
    EXPECT_EQ(Slot(1), MailboxCommandOf(job));
    EXPECT_TRUE(run.Started()) << run.output;
    EXPECT_FALSE(run.Has("ERR:")) << run.output;
  }
}

TEST_F(KestruneProgram, RefusedCommandLinesWriteAndStartNothing) {
  const std::string program = LongProgramPath(521);
  const std::string tooLong =
      JobCommand(program, kReceiver, FileForMailboxLength(program, 517));
  ASSERT_EQ(tooLong.size(), 1040u);
  struct {
    std::vector<std::string> args;
    const char* trace;
  } cases[] = {
      {{"-E"}, "<KESTRUNE> Kestrune: Invalid Argument!\n"},
      {{"-E;"}, "<KESTRUNE> Kestrune: Invalid Argument!\n"},
      {{"-E;9"}, "<KESTRUNE> ERR: Kestrune: ExecuteCommand Error.\n"},
      {{"-E;x"}, "<KESTRUNE> ERR: Kestrune: ExecuteCommand Error.\n"},
      {{"-E;1"}, "<KESTRUNE> ERR: Kestrune: ExecuteCommand Error.\n"},
      {{"-Ex;3"}, "<KESTRUNE> ERR: Kestrune::StartCmdlineProcess() ParseCmdLine() failed!\n"},
      {{tooLong},
       "<KESTRUNE> ERR: Kestrune::StartCmdlineProcess() command of 1040 characters refused, at "
       "most 1039\n"},
      {{JobCommand(TELVANA_STANDIN, kReceiver, FileForMailboxLength(TELVANA_STANDIN, 520))},
       "<KESTRUNE> ERR: Kestrune::StartCmdlineProcess() mailbox command of 520 characters "
       "refused, at most 519\n"},
      {{JobCommand(TELVANA_STANDIN, "0101", "/rec/a.ts")},
       "<KESTRUNE> ERR: Kestrune::StartCmdlineProcess() Invalid Device Type+Index\n"},
      {{JobCommand(TELVANA_STANDIN, kReceiver, "/rec/a.ts", "_XYZ")},
       "<KESTRUNE> ERR: Kestrune::StartCmdlineProcess() GetRegistryKey() fail!\n"},
      // Several arguments are one command line: "-E ;2" is no power form.
      {{"-E", ";2"}, "<KESTRUNE> ERR: Kestrune::StartCmdlineProcess() ParseCmdLine() failed!\n"},
  };
  for (const auto& c : cases) {
    const std::string shown = c.args[0].substr(0, 40);
    ProgramRun run = RunKestrune(c.args);
    EXPECT_EQ(run.exitCode, 0) << shown;
    EXPECT_TRUE(run.Has(c.trace)) << shown << "\n" << run.output;
    EXPECT_EQ(Slot(1), "<none>") << shown;
    EXPECT_FALSE(run.Started()) << shown;
    EXPECT_FALSE(run.Has("## ")) << shown;  // no power action
  }
}

}  // namespace

namespace {

// A one-time job in the root's job store whose parameters are the job command.
void StoreJob(platform::TaskStore& store, const std::string& name, const std::string& job) {
  platform::TaskJob stored;
  stored.application = KESTRUNE_PROGRAM;
  stored.parameters = job;
  stored.trigger.type = platform::kTaskOnce;
  stored.trigger.beginYear = stored.trigger.endYear = 2031;
  stored.trigger.beginMonth = stored.trigger.endMonth = 5;
  stored.trigger.beginDay = stored.trigger.endDay = 6;
  stored.trigger.startHour = 20;
  ASSERT_EQ(store.Save(name, stored), 0);
}

}  // namespace

// The job counts as handed over only once a TV program has taken it from the mailbox; Kestrune
// notes nothing in the job store. So a launcher that dies after its write, or a TV program that
// never comes, leaves a job that the job list shows as missed once its time has passed.
TEST_F(KestruneProgram, AHandOverIsNotNotedByKestruneSoAJobNobodyTookShowsAsMissed) {
  platform::TaskStoreOptions options;
  options.managerPresent = false;
  options.wakeArmable = false;
  platform::TaskStore store(options);
  const std::string owned = JobCommand(TELVANA_STANDIN, kReceiver, "/rec/owned.ts");
  const std::string started = JobCommand(TELVANA_STANDIN, kReceiver, "/rec/started.ts");
  StoreJob(store, "BDA_1", owned);
  StoreJob(store, "BDA_2", started);

  HoldReceiver(1, 0);  // an instance holds the receiver: only the mailbox is written
  ProgramRun run = RunKestrune({owned});
  EXPECT_EQ(WithoutJobTime(Slot(1)), MailboxCommandOf(owned)) << run.output;
  m_table.reset();  // nobody holds it: the stand-in, which takes no job, is started
  run = RunKestrune({started});
  EXPECT_TRUE(run.Started()) << run.output;

  // The job list's look ten minutes after the jobs' time.
  std::tm at{};
  at.tm_year = 2031 - 1900;
  at.tm_mon = 4;
  at.tm_mday = 6;
  at.tm_hour = 20;
  at.tm_isdst = -1;
  const std::time_t later = std::mktime(&at) + 600;
  for (const char* name : {"BDA_1", "BDA_2"}) {
    platform::TaskJob job;
    ASSERT_EQ(store.Load(name, job), 0);
    EXPECT_EQ(job.handedOver, 0) << name;
    std::time_t missed = 0;
    EXPECT_TRUE(platform::TaskRunMissed(job, later, missed)) << name;
  }
}
