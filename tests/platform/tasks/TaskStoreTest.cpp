// The job store: job files that come back as they were stored, the systemd units made from
// them (checked by systemd-analyze where it is installed), the manager's calls, and files that
// are no jobs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/shell/Process.h"
#include "platform/tasks/Tasks.h"
#include "tests/common/ScopedEnv.h"
#include "tests/platform/tasks/TaskStoreDouble.h"

namespace {

using platform::TaskJob;
using platform::TaskStore;
using platform::TaskStoreOptions;
using platform::TaskTrigger;
using testing_support::ScopedEnv;

// A file that cannot be opened gives an empty text, so a following search for a line fails as if
// the line were absent.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Begin and end are the same day. Nothing is validated, so tests can also build impossible dates,
// such as month 13.
TaskTrigger Once(int year, int month, int day, int hour, int minute) {
  TaskTrigger t;
  t.type = platform::kTaskOnce;
  t.beginYear = t.endYear = year;
  t.beginMonth = t.endMonth = month;
  t.beginDay = t.endDay = day;
  t.startHour = hour;
  t.startMinute = minute;
  t.durationMinutes = 65;
  return t;
}

// Starts on 2031-05-06 at 00:02, with an end date of zeros for a trigger that has no end. In
// `weekdays` bit 0 is Sunday: 0x02 is Monday, 0x08 Wednesday and 0x40 Saturday.
TaskTrigger Recurring(int type, int weekdays) {
  TaskTrigger t = Once(2031, 5, 6, 0, 2);
  t.type = type;
  t.endYear = t.endMonth = t.endDay = 0;
  t.weekdays = weekdays;
  return t;
}

// The parameters mix quotes, blanks, a percent sign, a dollar sign and a backslash, the characters
// that a unit file or a shell would change unless they are escaped. A test that compares them
// therefore also checks the escaping.
TaskJob Job(const TaskTrigger& trigger) {
  TaskJob job;
  job.application = "/opt/tv/kestrune";
  job.parameters = "\"/opt/tv/telvana\"; 010100;P: _BDA;D: 65;Key: 00010002000300000000;File: "
                   "\"/rec/News - 100% $HOME\\a.mpg\";FM: 1;TO: 2;SO: 5;EO: 0";
  job.comment = "DVB-TV";
  job.creator = "alice";
  job.account = "alice";
  job.flags = platform::kTaskSystemRequired | platform::kTaskRunOnlyIfLoggedOn;
  job.trigger = trigger;
  return job;
}

// Compares what the caller of Save supplies. The root and the saved and handed-over times are left
// out, because the store fills them in; tests check those on their own.
void ExpectSameJob(const TaskJob& a, const TaskJob& b) {
  EXPECT_EQ(a.application, b.application);
  EXPECT_EQ(a.parameters, b.parameters);
  EXPECT_EQ(a.workingFolder, b.workingFolder);
  EXPECT_EQ(a.comment, b.comment);
  EXPECT_EQ(a.creator, b.creator);
  EXPECT_EQ(a.account, b.account);
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.wake, b.wake);
  const TaskTrigger &x = a.trigger, &y = b.trigger;
  EXPECT_EQ(x.type, y.type);
  // Packing a date into one number, 20310506 for 2031-05-06, lets one comparison cover year, month
  // and day.
  EXPECT_EQ(x.beginYear * 10000 + x.beginMonth * 100 + x.beginDay,
            y.beginYear * 10000 + y.beginMonth * 100 + y.beginDay);
  EXPECT_EQ(x.endYear * 10000 + x.endMonth * 100 + x.endDay,
            y.endYear * 10000 + y.endMonth * 100 + y.endDay);
  EXPECT_EQ(x.startHour * 60 + x.startMinute, y.startHour * 60 + y.startMinute);
  EXPECT_EQ(x.durationMinutes, y.durationMinutes);
  EXPECT_EQ(x.weekdays, y.weekdays);
}

class TaskStoreTest : public ::testing::Test {
 protected:
  // The folder carries the test's name, so jobs of one test do not appear in another's listing.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = platform::JoinPath(platform::Root(), std::string("t-") + info->name());
    platform::MakeDirs(m_folder);
  }

  // A store in the test's folder, with or without a user manager.
  TaskStoreOptions Options(bool manager) { return m_systemctl.Options(m_folder, manager, m_wakeArmable); }

  // Asks the store for folder and file name, so the tests need not repeat its naming scheme.
  std::string UnitPath(const TaskStore& store, const std::string& name, const char* suffix) {
    return platform::JoinPath(store.UnitFolder(), store.UnitName(name, suffix));
  }

  std::string m_folder;
  // The options hold a callback that points back to this object, so it has to outlive the stores.
  // As a fixture member it does, since the stores are locals of the test bodies.
  testing_support::SystemctlDouble m_systemctl;
  // Short names bound to the double's own members. They have to be declared after m_systemctl,
  // because members are initialised in the order of declaration.
  std::vector<std::string>& m_calls = m_systemctl.calls;
  std::string& m_failOn = m_systemctl.failOn;
  // Read when Options() is called, so a test has to change it before it builds its store.
  bool m_wakeArmable = true;
};

TEST_F(TaskStoreTest, JobsComeBackAsTheyWereStored) {
  TaskStore store(Options(false));
  TaskJob wake = Job(Recurring(platform::kTaskWeekly, 0x02 | 0x40));
  wake.application = "/opt/tv/Ostrel.exe";
  wake.parameters.clear();
  wake.wake = true;
  const std::vector<std::pair<std::string, TaskJob>> jobs = {
      {"BDA_12", Job(Once(2031, 2, 28, 23, 55))},
      {"Zorb - BDA EPG UPDATER_3", Job(Recurring(platform::kTaskDaily, 0))},
      {"OSTREL_BDA_12", wake},
  };
  for (const auto& [name, job] : jobs) ASSERT_EQ(store.Save(name, job), 0) << name;

  std::vector<std::string> names;
  ASSERT_EQ(store.List(names), 0);
  // The listing is sorted and carries the ".job" suffix: the Zorb job was saved second but comes
  // last.
  EXPECT_EQ(names, (std::vector<std::string>{"BDA_12.job", "OSTREL_BDA_12.job",
                                             "Zorb - BDA EPG UPDATER_3.job"}));
  for (const auto& [name, job] : jobs) {
    SCOPED_TRACE(name);
    TaskJob read;
    ASSERT_EQ(store.Load(name + ".job", read), 0);
    ExpectSameJob(read, job);
    // The job was never given a root; the store notes the one it was saved under.
    EXPECT_EQ(read.root, platform::Root());
  }
  // Without a manager nothing is armed.
  EXPECT_FALSE(store.ServiceRunning());
  EXPECT_FALSE(store.CanWake());
  EXPECT_TRUE(m_calls.empty());
  EXPECT_FALSE(platform::IsDir(store.UnitFolder()));
}

TEST_F(TaskStoreTest, ASavedJobReplacesOneOfTheSameName) {
  TaskStore store(Options(true));
  ASSERT_EQ(store.Save("BDA_1", Job(Once(2031, 1, 1, 10, 0))), 0);
  TaskJob second = Job(Once(2031, 1, 2, 11, 30));
  // With or without ".job" the name means the same job, so this save overwrites the first one
  // instead of adding a second.
  ASSERT_EQ(store.Save("BDA_1.job", second), 0);
  TaskJob read;
  ASSERT_EQ(store.Load("BDA_1", read), 0);
  ExpectSameJob(read, second);
  // The timer has to be rewritten along with the job file, or the job would still start at the old
  // time.
  EXPECT_NE(ReadText(UnitPath(store, "BDA_1", ".timer")).find("2031-01-02 11:30:00"),
            std::string::npos);
}

TEST_F(TaskStoreTest, TheUnitsStartTheLauncherWithTheJobAsOneArgument) {
  TaskStore store(Options(true));
  TaskJob job = Job(Once(2031, 5, 6, 19, 55));
  // This flag is what makes the service carry the clean-up command checked further down.
  job.flags |= platform::kTaskDeleteWhenDone;
  ASSERT_EQ(store.Save("BDA_7", job), 0);
  ASSERT_TRUE(store.ServiceRunning());
  const std::string timer = store.UnitName("BDA_7", ".timer");
  // The reload has to come first: the manager can only enable a timer whose unit file it has read.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"daemon-reload", "enable --now " + timer}));

  const std::string service = ReadText(UnitPath(store, "BDA_7", ".service"));
  // With KillMode=process systemd stops only the main process, so programs the launcher has
  // started are not killed along with it.
  EXPECT_NE(service.find("KillMode=process\n"), std::string::npos);
  EXPECT_NE(service.find("Environment=\"LUMIVOX_ROOT=" + platform::Root() + "\"\n"),
            std::string::npos);
  // Quotes and backslashes escaped, "%" and "$" doubled: the launcher gets the text unchanged.
  EXPECT_NE(service.find("ExecStart=\"/opt/tv/kestrune\" \"\\\"/opt/tv/telvana\\\"; "
                         "010100;P: _BDA;D: 65;Key: 00010002000300000000;File: \\\"/rec/News - "
                         "100%% $$HOME\\\\a.mpg\\\";FM: 1;TO: 2;SO: 5;EO: 0\"\n"),
            std::string::npos)
      << service;
  // A one-time job removes its file and units once it ran, and only when it was handed over.
  EXPECT_NE(service.find("ExecStopPost=-/bin/sh -c \"grep -qs '^HandedOver=' \\\"$$1\\\" && "
                         "exec rm -f -- \\\"$$@\\\"\" sh \"" +
                         store.JobPath("BDA_7") + "\""),
            std::string::npos)
      << service;
  // The calendar entry of a one-time job already holds its full date, so no extra check of the
  // begin date is needed.
  EXPECT_EQ(service.find("ExecCondition"), std::string::npos);

  const std::string timerText = ReadText(UnitPath(store, "BDA_7", ".timer"));
  EXPECT_NE(timerText.find("OnCalendar=2031-05-06 19:55:00\n"), std::string::npos);
  EXPECT_NE(timerText.find("Unit=" + store.UnitName("BDA_7", ".service") + "\n"),
            std::string::npos);
  // Without Persistent= systemd does not catch up on a run that fell due while the timer was
  // inactive, so a recording does not start late.
  EXPECT_EQ(timerText.find("Persistent"), std::string::npos);
  EXPECT_EQ(timerText.find("WakeSystem"), std::string::npos);
}

TEST_F(TaskStoreTest, CalendarAndConditionFollowTheTrigger) {
  struct Case {
    TaskTrigger trigger;
    bool wake;
    const char* calendar;
    bool condition;
  };
  // The weekly mask 0x01 | 0x02 | 0x40 has to come out as "Sun,Mon,Sat". The one-time case alone
  // names a date, and it alone goes without the condition.
  const Case cases[] = {
      {Once(2031, 12, 31, 0, 2), false, "2031-12-31 00:02:00", false},
      {Recurring(platform::kTaskDaily, 0), false, "*-*-* 00:02:00", true},
      {Recurring(platform::kTaskWeekly, 0x01 | 0x02 | 0x40), true, "Sun,Mon,Sat *-*-* 00:02:00",
       true},
  };
  TaskStore store(Options(true));
  // The cases share one job name, so each save also has to clear away what the case before it
  // wrote; a leftover WakeSystem or ExecCondition line would fail the comparisons.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calendar);
    TaskJob job = Job(c.trigger);
    job.wake = c.wake;
    ASSERT_EQ(store.Save("BDA_1", job), 0);
    const std::string timer = ReadText(UnitPath(store, "BDA_1", ".timer"));
    const std::string service = ReadText(UnitPath(store, "BDA_1", ".service"));
    EXPECT_NE(timer.find(std::string("OnCalendar=") + c.calendar + "\n"), std::string::npos);
    // Comparing the search result with the flag checks both directions: the line is there for a
    // wake-up job and absent for others.
    EXPECT_EQ(timer.find("WakeSystem=yes") != std::string::npos, c.wake);
    // OnCalendar= knows no begin date: the service checks it.
    EXPECT_EQ(service.find("ExecCondition=/bin/sh -c \"test \\\"$$(date +%%Y%%m%%d)\\\" -ge "
                           "20310506\"") != std::string::npos,
              c.condition)
        << service;
    // A wake-up job runs nothing but the timer's wake.
    EXPECT_EQ(service.find("ExecStart=true\n") != std::string::npos, c.wake);
  }
}

TEST_F(TaskStoreTest, UnitNamesAreEscapedAndKeptApartPerRoot) {
  TaskStore store(Options(true));
  const std::string name = store.UnitName("OSTREL_Zorb - BDA EPG UPDATER_5.job", ".timer");
  // The ".job" suffix is dropped, each blank becomes \x20 and the hyphen inside the name \x2d,
  // while the underscore stays. The root's hash in front keeps equal job names under different
  // roots from sharing a unit.
  EXPECT_EQ(name, "lumivox-" + platform::RootHash() +
                      "-OSTREL_Zorb\\x20\\x2d\\x20BDA\\x20EPG\\x20UPDATER_5.timer");
}

TEST_F(TaskStoreTest, AWakeJobWithoutTheWakeCapabilityIsStoredAndSaysSo) {
  m_wakeArmable = false;
  TaskStore store(Options(true));
  EXPECT_TRUE(store.ServiceRunning());
  EXPECT_FALSE(store.CanWake());
  TaskJob wake = Job(Once(2031, 5, 6, 19, 52));
  wake.wake = true;
  // Save reports success and writes the units even though the machine cannot be woken, so a caller
  // that depends on the wake-up has to ask CanWake() itself.
  EXPECT_EQ(store.Save("OSTREL_BDA_1", wake), 0);
  EXPECT_TRUE(platform::IsFile(UnitPath(store, "OSTREL_BDA_1", ".timer")));
}

TEST_F(TaskStoreTest, AJobThatCannotBeArmedIsNotStored) {
  // The double looks for this text anywhere in a call. "daemon-reload" still succeeds, and so does
  // "disable", which does not contain "enable", so only the arming step fails.
  m_failOn = "enable";
  TaskStore store(Options(true));
  // The error of the failed call is handed on, and what had been written before it is taken back:
  // the job file and both units.
  EXPECT_EQ(store.Save("BDA_2", Job(Once(2031, 5, 6, 19, 55))), EIO);
  EXPECT_FALSE(platform::IsFile(store.JobPath("BDA_2")));
  EXPECT_FALSE(platform::IsFile(UnitPath(store, "BDA_2", ".timer")));
  EXPECT_FALSE(platform::IsFile(UnitPath(store, "BDA_2", ".service")));
  std::vector<std::string> names;
  store.List(names);
  EXPECT_TRUE(names.empty());
}

TEST_F(TaskStoreTest, RemoveDisarmsAndDeletes) {
  TaskStore store(Options(true));
  ASSERT_EQ(store.Save("BDA_3", Job(Once(2031, 5, 6, 19, 55))), 0);
  // Forgets the calls made by Save, so that the list below holds those of Remove alone.
  m_calls.clear();
  EXPECT_EQ(store.Remove("BDA_3.job"), 0);
  const std::string timer = store.UnitName("BDA_3", ".timer");
  // The timer is stopped while its unit still exists; the reload afterwards makes the manager
  // forget the deleted files.
  EXPECT_EQ(m_calls, (std::vector<std::string>{"disable --now " + timer, "daemon-reload"}));
  EXPECT_FALSE(platform::IsFile(store.JobPath("BDA_3")));
  EXPECT_FALSE(platform::IsFile(UnitPath(store, "BDA_3", ".service")));
  EXPECT_EQ(store.Remove("BDA_3"), ENOENT);
}

TEST_F(TaskStoreTest, AJobWhoseTimerCannotBeStoppedStays) {
  TaskStore store(Options(true));
  ASSERT_EQ(store.Save("BDA_4", Job(Once(2031, 5, 6, 19, 55))), 0);
  // Takes effect although the store already exists, because the double reads the text at the time
  // of each call.
  m_failOn = "disable";
  EXPECT_EQ(store.Remove("BDA_4"), EIO);
  // Deleting the files here would leave a timer armed that no longer shows up as a job, so a
  // failed stop has to leave everything in place.
  EXPECT_TRUE(platform::IsFile(store.JobPath("BDA_4")));
  EXPECT_TRUE(platform::IsFile(UnitPath(store, "BDA_4", ".timer")));
}

TEST_F(TaskStoreTest, FilesThatAreNoJobsAreRefused) {
  TaskStore store(Options(false));
  ASSERT_EQ(store.Save("BDA_1", Job(Once(2031, 5, 6, 19, 55))), 0);
  const std::string good = ReadText(store.JobPath("BDA_1"));
  // Changes the first occurrence in a fresh copy of the good file. `from` must occur in it, since
  // replace() throws on a position past the end; a renamed key in the file format would show up
  // that way.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each text differs from a valid file in one respect. February 30 does not exist, 24:00 lies one
  // minute past the last valid start, "6x5" begins like a number, and trigger 2 is the weekly type
  // in a file that names no days. The garbage needs its explicit length because it contains zero
  // bytes.
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"truncated", good.substr(0, good.find("Start="))},
      {"oversized", good + "# " + std::string(70000, 'x') + "\n"},
      {"date", replace("Begin=2031-05-06", "Begin=2031-02-30")},
      {"trigger", replace("Trigger=0", "Trigger=7")},
      {"time", replace("Start=19:55", "Start=24:00")},
      {"number", replace("Duration=65", "Duration=6x5")},
      {"weekly without days", replace("Trigger=0", "Trigger=2")},
      {"twice", good + "Trigger=1\n"},
      {"garbage", std::string("\x7f\x45\x4c\x46\x02\x01\x01\0\0\0", 10)},
  };
  for (const auto& [what, text] : bad) {
    SCOPED_TRACE(what);
    WriteText(store.JobPath("BDA_9"), text);
    TaskJob job;
    // A mark to show that a refused file leaves the caller's job as it was, not half filled.
    job.comment = "untouched";
    EXPECT_EQ(store.Load("BDA_9", job), EINVAL);
    EXPECT_EQ(job.comment, "untouched");
  }
  // The good job next to them still reads.
  TaskJob job;
  EXPECT_EQ(store.Load("BDA_1", job), 0);
  // A job that does not exist is told apart from a file that cannot be read as one: ENOENT here,
  // EINVAL above.
  EXPECT_EQ(store.Load("BDA_8", job), ENOENT);
}

TEST_F(TaskStoreTest, InvalidNamesAndJobsAreRefused) {
  TaskStore store(Options(false));
  const TaskJob good = Job(Once(2031, 5, 6, 19, 55));
  // The name becomes part of a file name, so separators, a leading dot and line ends are refused.
  // ".job" is nothing but the suffix and leaves no name at all.
  for (const char* name : {"", ".job", "../BDA_1", ".hidden", "a\nb", "BDA/1"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(store.Save(name, good), EINVAL);
    TaskJob job;
    EXPECT_EQ(store.Load(name, job), EINVAL);
  }
  TaskJob withLineEnd = good;
  // Job files and units hold one setting per line. A line end inside a value would turn the rest
  // of it into a setting of its own.
  withLineEnd.parameters += "\nExecStart=/bin/evil";
  EXPECT_EQ(store.Save("BDA_1", withLineEnd), EINVAL);
  // A weekly trigger with no day set has no date on which it could run.
  TaskJob weekly = Job(Recurring(platform::kTaskWeekly, 0));
  EXPECT_EQ(store.Save("BDA_1", weekly), EINVAL);
  // A unit would read a leading "-" or a bare name differently.
  TaskJob relative = good;
  relative.application = "-kestrune";
  EXPECT_EQ(store.Save("BDA_1", relative), EINVAL);
  TaskJob folder = good;
  folder.workingFolder = "-/tmp";
  EXPECT_EQ(store.Save("BDA_1", folder), EINVAL);
  std::vector<std::string> names;
  store.List(names);
  EXPECT_TRUE(names.empty());
}

using testing_support::LocalTime;

TEST(TaskRunTime, NextRunFollowsTheTrigger) {
  // 2031-05-06 is a Tuesday.
  const std::time_t now = LocalTime(2031, 5, 6, 12, 0, 30);
  auto weekly = [](int days) { return Recurring(platform::kTaskWeekly, days); };
  TaskTrigger dailyLate = Recurring(platform::kTaskDaily, 0);
  // Only the hour changes; the minute stays 2 from Recurring(), so the run is at 20:02.
  dailyLate.startHour = 20;
  TaskTrigger laterBegin = Recurring(platform::kTaskDaily, 0);
  laterBegin.beginDay = 9;
  TaskTrigger invalid = Once(2031, 13, 1, 0, 0);
  struct Case {
    const char* what;
    TaskTrigger trigger;
    bool runs;
    std::time_t run;
  };
  // From Tuesday the 6th the next Monday is the 12th. With Wednesday and Sunday set, the nearer
  // day wins: Wednesday the 7th, not Sunday the 11th. The daily job at 00:02 has passed for today
  // and moves to the 7th.
  const Case cases[] = {
      {"once ahead", Once(2031, 5, 6, 12, 1), true, LocalTime(2031, 5, 6, 12, 1)},
      {"once this minute, passed", Once(2031, 5, 6, 12, 0), false, 0},
      {"once past", Once(2031, 5, 5, 20, 0), false, 0},
      {"daily, today's run passed", Recurring(platform::kTaskDaily, 0), true,
       LocalTime(2031, 5, 7, 0, 2)},
      {"daily, today's run ahead", dailyLate, true, LocalTime(2031, 5, 6, 20, 2)},
      {"daily from a later day", laterBegin, true, LocalTime(2031, 5, 9, 0, 2)},
      {"weekly on Monday", weekly(0x02), true, LocalTime(2031, 5, 12, 0, 2)},
      {"weekly on Wednesday and Sunday", weekly(0x08 | 0x01), true, LocalTime(2031, 5, 7, 0, 2)},
      {"invalid", invalid, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::time_t run = 0;
    EXPECT_EQ(platform::NextTaskRun(c.trigger, now, run), c.runs);
    // The time is compared only where a run is expected; without one, the test makes no demand on
    // `run`.
    if (c.runs) {
      EXPECT_EQ(run, c.run);
    }
  }
}

// --- The user manager ---

// A socket where the user manager's private socket would be: the store connects to it and
// finds this process behind it.
class FakeManagerSocket {
 public:
  // Listening is enough, nothing has to accept: the kernel completes a local connection as soon as
  // there is room in the queue. Ok() tells whether both bind and listen worked, and has to be
  // checked before a result is relied on.
  explicit FakeManagerSocket(const std::string& runtime) {
    platform::MakeDirs(platform::JoinPath(runtime, "systemd"), 0700);
    const std::string path = platform::JoinPath(runtime, "systemd/private");
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte less than the array holds. The last byte stays zero from the
    // initialisation, so the path is terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    m_ok = bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
           listen(m_fd, 4) == 0;
  }
  ~FakeManagerSocket() { close(m_fd); }
  bool Ok() const { return m_ok; }

 private:
  int m_fd = -1;
  bool m_ok = false;
};

// Reads this process's effective capabilities, a hexadecimal mask after the 7 characters of
// "CapEff:". Bit 35 is CAP_WAKE_ALARM, so a mask of 0000000800000000 gives true. A status file
// that cannot be read counts as not having it.
bool OwnWakeCapability() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("CapEff:", 0) == 0)
      return (std::strtoull(line.c_str() + 7, nullptr, 16) >> 35) & 1u;
  return false;
}

TEST_F(TaskStoreTest, TheManagerIsFoundOnItsPrivateSocket) {
  {
    // Default options leave it to the store to look for the manager. Without a runtime folder
    // there is nowhere to look, so the answer must be no.
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_FALSE(TaskStore(TaskStoreOptions{}).ServiceRunning());
  }
  const std::string runtimeDir = platform::JoinPath(m_folder, "run");
  ScopedEnv runtime("XDG_RUNTIME_DIR", runtimeDir.c_str());
  // The folder is now named but holds no socket, which must give the same answer.
  EXPECT_FALSE(TaskStore(TaskStoreOptions{}).ServiceRunning());
  FakeManagerSocket manager(runtimeDir);
  ASSERT_TRUE(manager.Ok());
  TaskStore store{TaskStoreOptions{}};
  EXPECT_TRUE(store.ServiceRunning());
  // The process behind the socket is this test, so the store's answer has to match the test's own
  // capability, whether it runs with privileges or not.
  EXPECT_EQ(store.CanWake(), OwnWakeCapability());
}

// --- systemd-analyze ---

bool HaveSystemdAnalyze() {
  return access("/usr/bin/systemd-analyze", X_OK) == 0 || access("/bin/systemd-analyze", X_OK) == 0;
}

// Runs systemd-analyze --user verify on the files; its exit status and everything it printed.
int Verify(const std::vector<std::string>& files, const std::string& runtime, std::string& output) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  platform::SpawnOptions options;
  options.stdoutFd = pipeFds[1];
  options.environment = {"XDG_RUNTIME_DIR=" + runtime};
  // The word "verify" at the end becomes the shell's $0, so the files start at $1 and "$@" passes
  // names with blanks whole. Errors are merged by the shell, because the options redirect standard
  // output only. With exec, the exit status is that of systemd-analyze itself.
  std::vector<std::string> args{"-c", "exec systemd-analyze --user verify \"$@\" 2>&1", "verify"};
  args.insert(args.end(), files.begin(), files.end());
  int pid = 0;
  const int started = platform::SpawnProcess("sh", args, options, pid);
  // As long as this copy is open, the loop below would wait for more output after the child has
  // ended.
  close(pipeFds[1]);
  char buffer[512];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(n));
  close(pipeFds[0]);
  if (started != 0) return -1;
  platform::ProcessEnd end;
  platform::WaitForProcess(pid, end);
  // A child ended by a signal has no exit code; -1 keeps it from being taken for success.
  return end.exited ? end.code : -1;
}

TEST_F(TaskStoreTest, SystemdAcceptsTheUnits) {
  if (!HaveSystemdAnalyze()) GTEST_SKIP() << "systemd-analyze is not installed: units not verified";
  // A launcher that exists, in a folder with a blank, and tricky parameters.
  const std::string bin = platform::JoinPath(m_folder, "tv programs");
  platform::MakeDirs(bin);
  const std::string launcher = platform::JoinPath(bin, "kestrune");
  WriteText(launcher, "#!/bin/sh\n");
  // The check looks for an executable command, so the file needs the execute bit as well as a
  // name.
  chmod(launcher.c_str(), 0755);
  const std::string runtime = platform::JoinPath(m_folder, "run");
  platform::MakeDirs(runtime, 0700);

  TaskStore store(Options(true));
  TaskJob record = Job(Once(2031, 5, 6, 19, 55));
  record.application = launcher;
  record.flags |= platform::kTaskDeleteWhenDone;
  TaskJob update = Job(Recurring(platform::kTaskWeekly, 0x02 | 0x08));
  update.application = launcher;
  update.workingFolder = bin;
  TaskJob wake = Job(Recurring(platform::kTaskDaily, 0));
  wake.application = "/opt/tv/Ostrel.exe";  // lies outside the system: never run
  wake.parameters.clear();
  wake.wake = true;
  std::vector<std::string> files;
  for (const auto& [name, job] : std::vector<std::pair<std::string, TaskJob>>{
           {"BDA_1", record}, {"Zorb - BDA EPG UPDATER_2", update},
           {"OSTREL_Zorb - BDA EPG UPDATER_2", wake}}) {
    ASSERT_EQ(store.Save(name, job), 0) << name;
    // Timer and service are verified together, since the timer refers to the service by name.
    files.push_back(UnitPath(store, name, ".timer"));
    files.push_back(UnitPath(store, name, ".service"));
  }
  std::string output;
  EXPECT_EQ(Verify(files, runtime, output), 0) << output;
  // Silence is required too, because a warning about a setting need not change the exit status.
  EXPECT_EQ(output, "");

  // The check sees what the units run: a launcher that is missing fails it.
  record.application = platform::JoinPath(bin, "missing");
  // Saving succeeds although the launcher does not exist: the store judges the form of the path,
  // not the file behind it.
  ASSERT_EQ(store.Save("BDA_1", record), 0);
  output.clear();
  EXPECT_NE(Verify({UnitPath(store, "BDA_1", ".service")}, runtime, output), 0);
  EXPECT_NE(output.find("missing"), std::string::npos) << output;
}

}  // namespace

namespace {

// The words of a unit's command line as systemd hands them to the program: double-quoted words
// with "\" escapes, "$$" and "%%" made single.
std::vector<std::string> UnitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from the text so that an empty pair of quotes still counts as a word.
  // Inside a quoted word blanks are ordinary characters.
  bool quoted = false, inWord = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Takes the character after the backslash as it is, so an escaped quote does not end the word:
    // "a \"b\"" gives the one word a "b".
    if (quoted && c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (c == ' ' && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      // Skips the first of two equal signs and adds the second, so "$$1" gives "$1". This branch
      // is also reached inside quotes, where the clean-up command has its dollar signs.
      if ((c == '$' || c == '%') && i + 1 < line.size() && line[i + 1] == c) ++i;
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// Runs the service's ExecStopPost= command as the manager would after the job's run.
void RunStopPost(const std::string& service) {
  // The "-" tells systemd to ignore a failure of the command. It is part of the key here, so it
  // does not end up in the program's name.
  const std::string key = "ExecStopPost=-";
  const size_t at = service.find(key);
  // A failed ASSERT leaves only this helper, not the test that called it, and it needs a function
  // returning void.
  ASSERT_NE(at, std::string::npos) << service;
  const size_t end = service.find('\n', at);
  std::vector<std::string> words = UnitWords(service.substr(at + key.size(), end - at - key.size()));
  ASSERT_GE(words.size(), 2u);
  const std::string program = words.front();
  words.erase(words.begin());
  int pid = 0;
  ASSERT_EQ(platform::SpawnProcess(program, words, {}, pid), 0);
  platform::ProcessEnd ended;
  // Checks only that the child could be waited for. Its exit status is not looked at, because the
  // command fails by design when the job was not handed over.
  ASSERT_EQ(platform::WaitForProcess(pid, ended), 0);
}

}  // namespace

// A one-time job is removed after its run only when the launcher handed it over; otherwise it
// stays, for the job list to show as missed.
TEST_F(TaskStoreTest, AOneTimeJobStaysAfterARunThatWasNotHandedOver) {
  TaskStore store(Options(true));
  TaskJob job = Job(Once(2031, 5, 6, 19, 55));
  job.flags |= platform::kTaskDeleteWhenDone;
  ASSERT_EQ(store.Save("BDA_7", job), 0);
  const std::string service = ReadText(UnitPath(store, "BDA_7", ".service"));

  // The job file has no HandedOver= line yet, so grep fails and the "&&" keeps rm from running.
  RunStopPost(service);
  EXPECT_TRUE(platform::IsFile(store.JobPath("BDA_7")));
  EXPECT_TRUE(platform::IsFile(UnitPath(store, "BDA_7", ".timer")));

  ASSERT_EQ(store.FindByParameters(job.parameters), "BDA_7.job");
  ASSERT_EQ(store.MarkHandedOver("BDA_7", 1935864900), 0);
  // The service text read before the hand-over still works, because the command looks into the job
  // file when it runs. This time grep succeeds and rm gets the job file and both units as its
  // arguments.
  RunStopPost(service);
  EXPECT_FALSE(platform::IsFile(store.JobPath("BDA_7")));
  EXPECT_FALSE(platform::IsFile(UnitPath(store, "BDA_7", ".timer")));
  EXPECT_FALSE(platform::IsFile(UnitPath(store, "BDA_7", ".service")));
}

TEST_F(TaskStoreTest, TheHandOverIsKeptWithTheJobAndFoundByItsParameters) {
  TaskStore store(Options(false));
  TaskJob job = Job(Recurring(platform::kTaskDaily, 0));
  TaskJob wake = job;
  wake.wake = true;
  // The wake-up job has the same parameters and is saved first, so the lookup below has to tell
  // the two apart by more than their text.
  ASSERT_EQ(store.Save("OSTREL_BDA_3", wake), 0);
  // Taken before the save, so the stored time can be checked against a clock reading on either
  // side.
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(store.Save("BDA_3", job), 0);

  EXPECT_EQ(store.FindByParameters(job.parameters), "BDA_3.job");  // never the wake-up job
  // One blank more at the end is enough for no match: the parameters are compared as a whole, and
  // no match gives an empty name.
  EXPECT_EQ(store.FindByParameters(job.parameters + " "), "");
  ASSERT_EQ(store.MarkHandedOver("BDA_3.job", 1935864900), 0);
  EXPECT_EQ(store.MarkHandedOver("BDA_4", 1935864900), ENOENT);
  TaskJob read;
  ASSERT_EQ(store.Load("BDA_3", read), 0);
  // Noting the hand-over rewrites nothing else in the job.
  ExpectSameJob(read, job);
  EXPECT_EQ(read.handedOver, 1935864900);
  EXPECT_GE(read.saved, before);
  EXPECT_LE(read.saved, std::time(nullptr));

  // The notes are optional (files of older versions), and must be times when present.
  const std::string text = ReadText(store.JobPath("BDA_3"));
  // Cuts the file off where the notes begin; the settings in front of them must be enough for a
  // valid job. Both times then read as 0, even though `read` still held the earlier values.
  WriteText(store.JobPath("BDA_3"),
            text.substr(0, text.find("Saved=")));
  ASSERT_EQ(store.Load("BDA_3", read), 0);
  EXPECT_EQ(read.saved, 0);
  EXPECT_EQ(read.handedOver, 0);
  WriteText(store.JobPath("BDA_3"), text + "HandedOver=soon\n");
  EXPECT_EQ(store.Load("BDA_3", read), EINVAL);
}

TEST(TaskRuns, ARunAfterTheSaveThatWasNeverHandedOverWasMissed) {
  std::tm at{};
  at.tm_year = 2031 - 1900;
  at.tm_mon = 4;
  at.tm_mday = 6;
  at.tm_hour = 19;
  at.tm_min = 55;
  at.tm_isdst = -1;
  // The moment of the one-time run, 2031-05-06 19:55 local time. The other times in this test are
  // offsets from it.
  const std::time_t run = std::mktime(&at);
  const std::time_t day = 24 * 3600;
  // The daily job runs at 00:02; its last run before 18:55 four days on.
  const std::time_t lastDaily = run + 4 * day - (19 * 3600 + 53 * 60);
  // A run 30 seconds old may still be on its way to the launcher, while one 600 seconds old counts
  // as missed. A hand-over covers only the run it follows: one noted 5 seconds after the run of
  // May 9 leaves that of May 10 missed. Runs before the save do not count, and a wake-up has
  // nothing to hand over.
  struct {
    const char* name;
    TaskTrigger trigger;
    std::time_t saved, handedOver, now;
    bool wake;
    bool missed;
    std::time_t missedRun;
  } cases[] = {
      {"not due yet", Once(2031, 5, 6, 19, 55), run - day, 0, run - 60, false, false, 0},
      {"being handed over", Once(2031, 5, 6, 19, 55), run - day, 0, run + 30, false, false, 0},
      {"never handed over", Once(2031, 5, 6, 19, 55), run - day, 0, run + 600, false, true, run},
      {"handed over", Once(2031, 5, 6, 19, 55), run - day, run + 2, run + 600, false, false, 0},
      {"a wake-up", Once(2031, 5, 6, 19, 55), run - day, 0, run + 600, true, false, 0},
      {"saved after its run", Once(2031, 5, 6, 19, 55), run + 10, 0, run + 600, false, false, 0},
      {"daily, last run handed over", Recurring(platform::kTaskDaily, 0), run - 7 * day,
       lastDaily + 5, run + 4 * day - 3600, false, false, 0},
      {"daily, only the run before handed over", Recurring(platform::kTaskDaily, 0),
       run - 7 * day, lastDaily - day + 5, run + 4 * day - 3600, false, true, lastDaily},
  };
  for (const auto& c : cases) {
    TaskJob job = Job(c.trigger);
    job.saved = c.saved;
    job.handedOver = c.handedOver;
    job.wake = c.wake;
    std::time_t missed = 0;
    EXPECT_EQ(platform::TaskRunMissed(job, c.now, missed), c.missed) << c.name;
    // The missed run's time is compared only where one is expected, as it has no meaning
    // otherwise.
    if (c.missed) {
      EXPECT_EQ(missed, c.missedRun) << c.name;
    }
  }
}
