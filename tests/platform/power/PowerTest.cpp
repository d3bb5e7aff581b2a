// The power facility: the dry run, the backend choice, and the logind backend against a fake
// logind on a private bus of the test's own (never the machine's system bus).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/power/Power.h"
#include "platform/shell/Process.h"
#include "tests/common/ScopedEnv.h"

namespace {

using platform::PowerAction;
using testing_support::ScopedEnv;

// A message bus daemon of the test's own, in the test's root.
class PrivateBus {
 public:
  // Starts the daemon and learns its address from its standard output, which --print-address=1
  // selects. Reading up to the newline also waits until the daemon has got that far. If a step
  // fails, the address stays empty and SetUp reports it.
  PrivateBus() {
    const std::string config = platform::JoinPath(platform::Root(), "fake-bus.conf");
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                             "Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>"
                             "<listen>unix:path=" << platform::JoinPath(platform::Root(), "fake-bus")
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                             "</busconfig>\n";
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    platform::SpawnOptions options;
    options.stdoutFd = fds[1];
    int r = platform::SpawnProcess(
        "dbus-daemon", {"--config-file=" + config, "--nofork", "--syslog-only", "--print-address=1"}, options,
        m_pid);
    // The parent must drop its copy of the write end; otherwise the read loop would never see end
    // of file if the daemon exits without printing an address.
    close(fds[1]);
    if (r == 0) {
      char c;
      while (read(fds[0], &c, 1) == 1 && c != '\n') m_address += c;
    }
    close(fds[0]);
  }
  ~PrivateBus() {
    // Without a started daemon m_pid is not positive, and kill() with 0 would signal the test's
    // whole process group.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    platform::ProcessEnd end;
    // Reaps the daemon, so no zombie remains after each test.
    platform::WaitForProcess(m_pid, end);
  }
  const std::string& Address() const { return m_address; }

 private:
  int m_pid = 0;
  std::string m_address;
};

// logind's manager object: records each call; refuses them all when told to.
class FakeLogind : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // Runs on the fixture's worker thread. The call is recorded before the reply goes out, so a test
  // that has its answer also finds the call in Calls().
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      std::string call = message.interface().toStdString() + "." + message.member().toStdString();
      // Adds type and value of each argument, so a false boolean becomes " bool=false" and a wrong
      // type fails the comparison as well as a wrong value.
      for (const QVariant& a : message.arguments())
        call += std::string(" ") + a.typeName() + "=" + a.toString().toStdString();
      m_calls.push_back(call);
    }
    if (m_refuse) {
      QDBusConnection(connection).send(message.createErrorReply(
          "org.freedesktop.DBus.Error.AccessDenied", "Operation inhibited"));
    } else if (message.member() == "Inhibit") {
      // The lock is the read end of a pipe; the test keeps the write end to see it close. The
      // write end is kept before the answer goes: the caller may look at the lock as soon as
      // the answer arrives.
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) return false;
      {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lockWriteEnds.push_back(fds[1]);
      }
      QDBusConnection(connection).send(
          message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[0]))));
      // QDBusUnixFileDescriptor made its own duplicate. Were this one left open, the fake itself
      // would keep the pipe's read end alive and LockHeld() would stay true after the client let
      // go.
      close(fds[0]);
    } else {
      QDBusConnection(connection).send(message.createReply());
    }
    return true;
  }
  ~FakeLogind() override {
    for (int fd : m_lockWriteEnds) close(fd);
  }
  // TRUE while some process still holds the n-th lock handed out.
  bool LockHeld(size_t n) {
    // Only the descriptor is fetched under the lock; the write ends stay open until the fake is
    // destroyed, so it remains valid for the poll below.
    int fd;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (n >= m_lockWriteEnds.size()) return false;
      fd = m_lockWriteEnds[n];
    }
    pollfd p{fd, POLLOUT, 0};
    // Polling a pipe's write end reports POLLERR once every read end is closed. Nothing is ever
    // written, so the pipe has room and poll() returns 1 at once while a reader exists. The
    // timeout of 0 makes this a snapshot.
    return poll(&p, 1, 0) == 1 && !(p.revents & POLLERR);
  }
  // Returns a copy, so the caller can compare it while the worker thread goes on recording.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  // Atomic because the test sets it while the worker thread reads it.
  std::atomic<bool> m_refuse{false};

 private:
  // Guards the two vectors below, which the worker thread fills and the test reads.
  std::mutex m_lock;
  std::vector<std::string> m_calls;
  std::vector<int> m_lockWriteEnds;
};

// The session's screen-saver service: hands out cookies, records every call.
class FakeScreenSaver : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // Records the member and the plain argument values, without interface or types. Every call gets
  // a reply; those other than Inhibit and GetActive get an empty one.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    std::string call = message.member().toStdString();
    for (const QVariant& a : message.arguments()) call += " " + a.toString().toStdString();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_calls.push_back(call);
    }
    QDBusMessage reply = message.createReply();
    // The cookie the client has to hand back, which later shows as "UnInhibit 42".
    if (message.member() == "Inhibit") reply << uint(42);
    if (message.member() == "GetActive") reply << true;
    QDBusConnection(connection).send(reply);
    return true;
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

// Runs the event loop until the condition holds or a generous limit passed.
template <typename F>
bool PumpUntil(F done) {
  QDeadlineTimer limit(10000);
  while (!done() && !limit.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  // Asks once more, so a condition that became true just as the limit passed still counts.
  return done();
}

// Gives each test its own bus daemon with both fakes on it, and points the system and session bus
// variables there. The fakes answer on a worker thread, the code under test runs on the test's
// thread, and dry-run lines are collected in m_recorded. The member order matters: the bus must
// exist before the environment variables take its address, and it goes away after they are
// restored.
class Power : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QCoreApplication keeps references to argc and argv, so both must live as long as the
    // application; hence the statics.
    static int argc = 1;
    static char name[] = "platform_power_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) s_app = std::make_unique<QCoreApplication>(argc, argv);
  }
  static void TearDownTestSuite() { s_app.reset(); }

  void SetUp() override {
    ASSERT_FALSE(m_bus.Address().empty()) << "dbus-daemon did not start";
    // Calls are delivered on the thread an object belongs to. If the fakes stayed on the test's
    // thread, a request that blocks there for its reply would wait for an answer that cannot be
    // produced.
    m_logind.moveToThread(&m_thread);
    m_saver.moveToThread(&m_thread);
    m_thread.start();
    // Opened under a name of its own, apart from the connections of the code under test; TearDown
    // closes it by that name.
    m_service = QDBusConnection::connectToBus(QString::fromStdString(m_bus.Address()),
                                              "fake-logind");
    ASSERT_TRUE(m_service.isConnected());
    ASSERT_TRUE(m_service.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(m_service.registerVirtualObject("/org/freedesktop/login1", &m_logind));
    ASSERT_TRUE(m_service.registerService("org.freedesktop.ScreenSaver"));
    ASSERT_TRUE(m_service.registerVirtualObject("/org/freedesktop/ScreenSaver", &m_saver));
    // The recorder holds a pointer to this fixture, so TearDown has to remove it before the
    // fixture goes.
    platform::SetPowerRecorder([this](const std::string& line) { m_recorded.push_back(line); });
  }

  void TearDown() override {
    platform::SetPowerRecorder({});
    // The handler a test installed refers to locals of its body, which are gone by now.
    platform::WatchSleep({});
    m_service.unregisterObject("/org/freedesktop/login1");
    m_service.unregisterObject("/org/freedesktop/ScreenSaver");
    QDBusConnection::disconnectFromBus("fake-logind");
    // Last, after the fakes are off the bus: once wait() returns, no call can still be running in
    // them when they are destroyed.
    m_thread.quit();
    m_thread.wait();
  }

  static inline std::unique_ptr<QCoreApplication> s_app;
  PrivateBus m_bus;
  // Every request of these tests that reaches a bus reaches the private one.
  ScopedEnv m_systemBus{"DBUS_SYSTEM_BUS_ADDRESS",
                        m_bus.Address().empty() ? "unix:path=/nonexistent/lumivox-bus"
                                                : m_bus.Address().c_str()};
  ScopedEnv m_sessionBus{"DBUS_SESSION_BUS_ADDRESS",
                         m_bus.Address().empty() ? "unix:path=/nonexistent/lumivox-bus"
                                                 : m_bus.Address().c_str()};
  QThread m_thread;
  FakeLogind m_logind;
  FakeScreenSaver m_saver;
  // Only a placeholder, as QDBusConnection has no default constructor; SetUp assigns the real
  // connection.
  QDBusConnection m_service{QString()};
  std::vector<std::string> m_recorded;
};

// The names are those that the dry-run lines and the error texts use.
const struct {
  PowerAction action;
  const char* name;
  const char* method;
} kActions[] = {
    {PowerAction::Standby, "standby", "Suspend"},
    {PowerAction::Hibernate, "hibernate", "Hibernate"},
    {PowerAction::PowerOff, "power-off", "PowerOff"},
};

TEST_F(Power, DryRunRecordsEachActionAndCallsNothing) {
  ScopedEnv backend("LUMIVOX_POWER", "dry-run");
  for (const auto& c : kActions) {
    // Cleared for each action, so the size check below proves one line per request and not a
    // running total.
    m_recorded.clear();
    platform::PowerResult r = platform::RequestPowerAction(c.action);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_TRUE(r.error.empty());
    ASSERT_EQ(m_recorded.size(), 1u) << c.name;
    EXPECT_EQ(m_recorded[0], std::string("power dry-run: ") + c.name + " requested, nothing called");
    EXPECT_STREQ(platform::PowerActionName(c.action), c.name);
  }
  // The fake was reachable all the while, so an empty list means that the dry run made no call to
  // it.
  EXPECT_TRUE(m_logind.Calls().empty());
}

TEST_F(Power, LogindGetsTheManagerCallNotInteractive) {
  for (const char* value : {"logind", ""}) {  // logind is also the default
    ScopedEnv backend("LUMIVOX_POWER", value);
    for (const auto& c : kActions) {
      platform::PowerResult r = platform::RequestPowerAction(c.action);
      EXPECT_TRUE(r.ok) << c.name << ": " << r.error;
    }
  }
  // The false is logind's "interactive" argument, which tells it not to ask the user for
  // authorisation. The three calls are expected twice, once for each round of the outer loop,
  // which makes six.
  const std::vector<std::string> once = {
      "org.freedesktop.login1.Manager.Suspend bool=false",
      "org.freedesktop.login1.Manager.Hibernate bool=false",
      "org.freedesktop.login1.Manager.PowerOff bool=false"};
  std::vector<std::string> expected = once;
  expected.insert(expected.end(), once.begin(), once.end());
  EXPECT_EQ(m_logind.Calls(), expected);
  EXPECT_TRUE(m_recorded.empty());
}

TEST_F(Power, RefusalsAndMissingBusAreFailuresNeverADryRun) {
  ScopedEnv backend("LUMIVOX_POWER", "logind");
  m_logind.m_refuse = true;
  platform::PowerResult r = platform::RequestPowerAction(PowerAction::Standby);
  EXPECT_FALSE(r.ok);
  // The text carries the method, the D-Bus error name and the error message, in this order.
  EXPECT_NE(r.error.find("logind Suspend failed: org.freedesktop.DBus.Error.AccessDenied: "
                         "Operation inhibited"),
            std::string::npos)
      << r.error;
  const std::string missing = "unix:path=" + platform::JoinPath(platform::Root(), "no-bus");
  // Overrides the fixture's address for the rest of the test; nothing listens at this path.
  ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", missing.c_str());
  r = platform::RequestPowerAction(PowerAction::PowerOff);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("no system bus at " + missing), std::string::npos) << r.error;
  // Only the refused Suspend reached the fake; PowerOff failed for lack of a bus.
  EXPECT_EQ(m_logind.Calls().size(), 1u);
  EXPECT_TRUE(m_recorded.empty());
}

TEST_F(Power, AnUnknownBackendFailsEveryRequest) {
  // Differs from "dry-run" by the hyphen. Such a near miss must neither power the machine off
  // through logind nor pass as a dry run.
  ScopedEnv backend("LUMIVOX_POWER", "dryrun");
  for (const auto& c : kActions) {
    platform::PowerResult r = platform::RequestPowerAction(c.action);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, std::string("no power backend \"dryrun\" for ") + c.name);
  }
  EXPECT_TRUE(m_logind.Calls().empty());
  EXPECT_TRUE(m_recorded.empty());
}

TEST_F(Power, DryRunRecordsInhibitorsSleepNoticesAndTheScreenSaver) {
  ScopedEnv backend("LUMIVOX_POWER", "dry-run");
  std::vector<bool> notices;
  // Leaves no line behind either: the list expected below begins with the first inhibitor.
  EXPECT_FALSE(platform::RaisePrepareForSleep(true));  // nobody watches yet
  {
    platform::PowerInhibitor block, delay;
    ASSERT_TRUE(platform::TakeInhibitor(platform::InhibitWhat::Sleep,
                                        platform::InhibitMode::Block, "recording", block).ok);
    ASSERT_TRUE(platform::TakeInhibitor(platform::InhibitWhat::Sleep,
                                        platform::InhibitMode::Delay, "stop graphs", delay).ok);
    EXPECT_TRUE(block.Held());
    platform::PowerInhibitor moved = std::move(block);  // a move hands the lock on, not twice
    EXPECT_FALSE(block.Held());
    EXPECT_TRUE(moved.Held());
    moved.Release();
    // The second release does nothing, so "sleep block inhibitor released" appears once below.
    moved.Release();
    ASSERT_TRUE(platform::WatchSleep([&](bool before) { notices.push_back(before); }).ok);
    EXPECT_TRUE(platform::RaisePrepareForSleep(true));
    EXPECT_TRUE(platform::RaisePrepareForSleep(false));
    // Declared last, so it is destroyed first: its release is recorded before that of the delay
    // inhibitor. The objects moved and block add nothing at the end of the scope, since neither
    // holds a lock any more.
    platform::ScreenSaverInhibitor saver;
    ASSERT_TRUE(saver.Take("watching").ok);
    EXPECT_TRUE(saver.Take("watching").ok);  // held already: nothing more
  }
  EXPECT_EQ(notices, (std::vector<bool>{true, false}));
  EXPECT_EQ(m_recorded, (std::vector<std::string>{
                            "power dry-run: sleep block inhibitor taken (recording)",
                            "power dry-run: sleep delay inhibitor taken (stop graphs)",
                            "power dry-run: sleep block inhibitor released",
                            "power dry-run: watching sleep notices",
                            "power dry-run: prepare for sleep (going down)",
                            "power dry-run: prepare for sleep (woke up)",
                            "power dry-run: screen-saver inhibit taken (watching)",
                            "power dry-run: screen-saver inhibit released",
                            "power dry-run: sleep delay inhibitor released"}));
  ASSERT_TRUE(platform::WatchSleep({}).ok);
  // Without a handler the notice is not delivered, just as before the first WatchSleep().
  EXPECT_FALSE(platform::RaisePrepareForSleep(true));
  EXPECT_TRUE(m_logind.Calls().empty());
  EXPECT_TRUE(m_saver.Calls().empty());
}

TEST_F(Power, ALogindLockLivesExactlyAsLongAsItsInhibitor) {
  ScopedEnv backend("LUMIVOX_POWER", "logind");
  platform::PowerInhibitor idle;
  platform::PowerResult r = platform::TakeInhibitor(
      platform::InhibitWhat::Idle, platform::InhibitMode::Block, "keep awake", idle);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(idle.Held());
  // Locks are numbered from 0 in the order the fake handed them out.
  EXPECT_TRUE(m_logind.LockHeld(0));
  // Taking again into the same object gives the first lock back.
  r = platform::TakeInhibitor(platform::InhibitWhat::Sleep, platform::InhibitMode::Delay,
                              "stop graphs", idle);
  ASSERT_TRUE(r.ok) << r.error;
  // The bus may still hold the answer's copy for a moment: wait for the lock to end.
  EXPECT_TRUE(PumpUntil([&] { return !m_logind.LockHeld(0); }));
  // The second lock must be held although the first was given up through the same object.
  EXPECT_TRUE(m_logind.LockHeld(1));
  idle.Release();
  EXPECT_FALSE(idle.Held());
  EXPECT_TRUE(PumpUntil([&] { return !m_logind.LockHeld(1); }));
  // The arguments are what is inhibited, who asks, why, and the mode. Releasing adds no call: the
  // lock ends when its descriptor is closed.
  EXPECT_EQ(m_logind.Calls(),
            (std::vector<std::string>{
                "org.freedesktop.login1.Manager.Inhibit QString=idle QString=Telvana "
                "QString=keep awake QString=block",
                "org.freedesktop.login1.Manager.Inhibit QString=sleep QString=Telvana "
                "QString=stop graphs QString=delay"}));
  EXPECT_TRUE(m_recorded.empty());
}

TEST_F(Power, ARefusedLockIsNotHeld) {
  ScopedEnv backend("LUMIVOX_POWER", "logind");
  // The fake now answers with an error and hands out no descriptor, so there is nothing to hold.
  m_logind.m_refuse = true;
  platform::PowerInhibitor lock;
  platform::PowerResult r = platform::TakeInhibitor(
      platform::InhibitWhat::Sleep, platform::InhibitMode::Block, "recording", lock);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("logind Inhibit sleep block failed: "
                         "org.freedesktop.DBus.Error.AccessDenied"),
            std::string::npos)
      << r.error;
  EXPECT_FALSE(lock.Held());
  // From here on the backend name is unknown, and both taking a lock and watching for sleep must
  // fail.
  ScopedEnv unknown("LUMIVOX_POWER", "dryrun");
  r = platform::TakeInhibitor(platform::InhibitWhat::Idle, platform::InhibitMode::Block, "x",
                              lock);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(lock.Held());
  EXPECT_FALSE(platform::WatchSleep([](bool) {}).ok);
}

TEST_F(Power, LogindSleepNoticesReachTheHandlerOnTheGuiThread) {
  ScopedEnv backend("LUMIVOX_POWER", "logind");
  std::vector<bool> notices;
  bool onGuiThread = true;
  platform::PowerResult r = platform::WatchSleep([&](bool before) {
    notices.push_back(before);
    // Accumulates over all notices: one delivery on another thread makes the flag false for good.
    onGuiThread = onGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  ASSERT_TRUE(r.ok) << r.error;
  // True announces the sleep and false the return from it, so the order matters as well as the
  // count.
  for (bool before : {true, false}) {
    QDBusMessage notice = QDBusMessage::createSignal(
        "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
    notice << before;
    ASSERT_TRUE(m_service.send(notice));
  }
  // The handler runs from this thread's event loop, so the test must pump events rather than
  // simply wait.
  ASSERT_TRUE(PumpUntil([&] { return notices.size() == 2; }));
  EXPECT_EQ(notices, (std::vector<bool>{true, false}));
  EXPECT_TRUE(onGuiThread);
  EXPECT_FALSE(platform::RaisePrepareForSleep(true));  // logind's notices are never made up
  ASSERT_TRUE(platform::WatchSleep({}).ok);
  // A notice sent after the handler was removed must change nothing, so the count stays at 2.
  QDBusMessage late = QDBusMessage::createSignal(
      "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
  late << true;
  m_service.send(late);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
  EXPECT_EQ(notices.size(), 2u);
}

TEST_F(Power, TheScreenSaverInhibitIsTakenOnceAndGivenBack) {
  ScopedEnv backend("LUMIVOX_POWER", "logind");
  {
    platform::ScreenSaverInhibitor saver;
    platform::PowerResult r = saver.Take("watching TV");
    ASSERT_TRUE(r.ok) << r.error;
    // The second Take() succeeds without another call, which is why one Inhibit is expected below.
    EXPECT_TRUE(saver.Take("watching TV").ok);
    EXPECT_TRUE(saver.Held());
    EXPECT_TRUE(platform::ScreenSaverInhibitor::SessionSaverActive());
  }
  // Compared after the scope has ended, so the UnInhibit sent by the destructor is part of the
  // list.
  EXPECT_EQ(m_saver.Calls(),
            (std::vector<std::string>{"Inhibit Telvana watching TV", "GetActive", "UnInhibit 42"}));
  // With no session bus to reach, Take() must fail without claiming the inhibit, and the query
  // must answer false, where the fake had answered true.
  ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumivox-session");
  platform::ScreenSaverInhibitor saver;
  platform::PowerResult r = saver.Take("watching TV");
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(saver.Held());
  EXPECT_FALSE(platform::ScreenSaverInhibitor::SessionSaverActive());
}

}  // namespace
