// The power facility: the dry run, the backend choice, and the logind backend against a fake
// logind on a private bus of the test's own (never the machine's system bus).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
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
    close(fds[1]);
    if (r == 0) {
      char c;
      while (read(fds[0], &c, 1) == 1 && c != '\n') m_address += c;
    }
    close(fds[0]);
  }
  ~PrivateBus() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    platform::ProcessEnd end;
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
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      std::string call = message.interface().toStdString() + "." + message.member().toStdString();
      for (const QVariant& a : message.arguments())
        call += std::string(" ") + a.typeName() + "=" + a.toString().toStdString();
      m_calls.push_back(call);
    }
    QDBusConnection(connection).send(
        m_refuse ? message.createErrorReply("org.freedesktop.DBus.Error.AccessDenied",
                                            "Operation inhibited")
                 : message.createReply());
    return true;
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
  }
  std::atomic<bool> m_refuse{false};

 private:
  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

class Power : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "platform_power_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) s_app = std::make_unique<QCoreApplication>(argc, argv);
  }
  static void TearDownTestSuite() { s_app.reset(); }

  void SetUp() override {
    ASSERT_FALSE(m_bus.Address().empty()) << "dbus-daemon did not start";
    m_logind.moveToThread(&m_thread);
    m_thread.start();
    m_service = QDBusConnection::connectToBus(QString::fromStdString(m_bus.Address()),
                                              "fake-logind");
    ASSERT_TRUE(m_service.isConnected());
    ASSERT_TRUE(m_service.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(m_service.registerVirtualObject("/org/freedesktop/login1", &m_logind));
    platform::SetPowerRecorder([this](const std::string& line) { m_recorded.push_back(line); });
  }

  void TearDown() override {
    platform::SetPowerRecorder({});
    m_service.unregisterObject("/org/freedesktop/login1");
    QDBusConnection::disconnectFromBus("fake-logind");
    m_thread.quit();
    m_thread.wait();
  }

  static inline std::unique_ptr<QCoreApplication> s_app;
  PrivateBus m_bus;
  // Every request of these tests that reaches a bus reaches the private one.
  ScopedEnv m_systemBus{"DBUS_SYSTEM_BUS_ADDRESS",
                        m_bus.Address().empty() ? "unix:path=/nonexistent/lumivox-bus"
                                                : m_bus.Address().c_str()};
  QThread m_thread;
  FakeLogind m_logind;
  QDBusConnection m_service{QString()};
  std::vector<std::string> m_recorded;
};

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
    m_recorded.clear();
    platform::PowerResult r = platform::RequestPowerAction(c.action);
    EXPECT_TRUE(r.ok) << c.name;
    EXPECT_TRUE(r.error.empty());
    ASSERT_EQ(m_recorded.size(), 1u) << c.name;
    EXPECT_EQ(m_recorded[0], std::string("power dry-run: ") + c.name + " requested, nothing called");
    EXPECT_STREQ(platform::PowerActionName(c.action), c.name);
  }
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
  EXPECT_NE(r.error.find("logind Suspend failed: org.freedesktop.DBus.Error.AccessDenied: "
                         "Operation inhibited"),
            std::string::npos)
      << r.error;
  const std::string missing = "unix:path=" + platform::JoinPath(platform::Root(), "no-bus");
  ScopedEnv noBus("DBUS_SYSTEM_BUS_ADDRESS", missing.c_str());
  r = platform::RequestPowerAction(PowerAction::PowerOff);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("no system bus at " + missing), std::string::npos) << r.error;
  EXPECT_EQ(m_logind.Calls().size(), 1u);
  EXPECT_TRUE(m_recorded.empty());
}

TEST_F(Power, AnUnknownBackendFailsEveryRequest) {
  ScopedEnv backend("LUMIVOX_POWER", "dryrun");
  for (const auto& c : kActions) {
    platform::PowerResult r = platform::RequestPowerAction(c.action);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, std::string("no power backend \"dryrun\" for ") + c.name);
  }
  EXPECT_TRUE(m_logind.Calls().empty());
  EXPECT_TRUE(m_recorded.empty());
}

}  // namespace
