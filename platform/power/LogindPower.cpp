/*
 * Carries out power requests as blocking D-Bus calls to logind on the system bus and to the
 * screen-saver service on the session bus. Each request opens its own named connection, which
 * closes on return unless it is kept. Two uses keep theirs: the sleep watch, which owns its
 * connection until it is replaced or the backend is destroyed, and a screen-saver inhibit, whose
 * connection name goes to the caller and comes back for the release. Failures return as text
 * naming the call.
 */
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <fcntl.h>

#include <atomic>
#include <cstdlib>
#include <memory>

#include "platform/power/PowerBackend_p.h"

namespace platform {
namespace {

// Limits each method call in milliseconds, so a service that does not answer holds the calling
// thread for 25 seconds at most.
constexpr int kCallTimeoutMs = 25000;
constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";

// Serves both as the D-Bus method name and as part of the error text, for example "logind Suspend"
// for Standby.
const char* ManagerMethod(PowerAction action) {
  switch (action) {
    case PowerAction::Standby: return "Suspend";
    case PowerAction::Hibernate: return "Hibernate";
    case PowerAction::PowerOff: return "PowerOff";
  }
  return "";
}

// The bus address is read at each request (not cached by the bus library), so the
// configuration in force at the request is the one used.
QString SystemBusAddress() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // A variable that is set but empty counts as unset and gives the default socket.
  return QString::fromUtf8(address && *address ? address : kDefaultSystemBus);
}

// Unlike the system bus there is no default here; the address comes from the environment alone.
QString SessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return QString::fromUtf8(address ? address : "");
}

// A private connection per request: power actions are rare, and a request never meets a
// connection that a former configuration left behind.
class BusConnection {
 public:
  // The serial makes names unique within the process ("lumivox-power-0", then "lumivox-power-1").
  // Qt hands back the existing connection when a name is reused, so a shared name would let one
  // request close another's connection. m_name must stay declared before m_connection, which is
  // built from it.
  explicit BusConnection(const QString& address = SystemBusAddress())
      : m_name(QStringLiteral("lumivox-power-%1").arg(s_serial.fetch_add(1))),
        m_connection(QDBusConnection::connectToBus(address, m_name)) {}
  ~BusConnection() {
    // Qt keeps a named connection open in its own table until it is disconnected by name;
    // destroying m_connection alone would not close it.
    if (!m_kept) QDBusConnection::disconnectFromBus(m_name);
  }
  // Leaves the connection open past this object; the caller disconnects it by Name().
  void Keep() { m_kept = true; }
  const QString& Name() const { return m_name; }
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;
  QDBusConnection& Get() { return m_connection; }

 private:
  static inline std::atomic<int> s_serial{0};
  QString m_name;
  QDBusConnection m_connection;
  bool m_kept = false;
};

std::string Text(const QString& text) { return text.toUtf8().toStdString(); }

// Builds for example "logind Suspend failed: <error name>: <message>". Timeouts come through here
// too, as Qt reports them as an error reply.
std::string Failure(const std::string& what, const QDBusMessage& reply) {
  return what + " failed: " + Text(reply.errorName()) + ": " + Text(reply.errorMessage());
}

}  // namespace

// Receives logind's PrepareForSleep on the thread it was made on (the GUI thread).
class SleepWatcher : public QObject {
  Q_OBJECT
 public:
  explicit SleepWatcher(SleepHandler handler) : m_handler(std::move(handler)) {}
 public slots:
  void OnPrepareForSleep(bool beforeSleep) {
    if (m_handler) m_handler(beforeSleep);
  }

 private:
  SleepHandler m_handler;
};

namespace {

class LogindPower : public PowerBackend {
 public:
  PowerResult Request(PowerAction action) override {
    const std::string what = std::string("logind ") + ManagerMethod(action);
    // Checked before any connection is made, since Qt's D-Bus support relies on the application
    // object.
    if (!QCoreApplication::instance()) return {false, what + ": no application object"};
    BusConnection bus;
    if (!bus.Get().isConnected())
      return {false, what + ": no system bus at " + Text(SystemBusAddress()) + ": " +
                         Text(bus.Get().lastError().message())};
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        ManagerMethod(action));
    call << false;  // not interactive: never wait for an authentication prompt
    QDBusMessage reply = bus.Get().call(call, QDBus::Block, kCallTimeoutMs);
    // Any other type is an error reply, such as a refusal by logind or a timeout.
    if (reply.type() == QDBusMessage::ReplyMessage) return {true, {}};
    return {false, Failure(what, reply)};
  }

  PowerResult Inhibit(InhibitWhat what, InhibitMode mode, const std::string& why,
                      int& fd) override {
    const std::string call = std::string("logind Inhibit ") + InhibitWhatName(what) + " " +
                             InhibitModeName(mode);
    if (!QCoreApplication::instance()) return {false, call + ": no application object"};
    BusConnection bus;
    if (!bus.Get().isConnected())
      return {false, call + ": no system bus at " + Text(SystemBusAddress())};
    QDBusMessage request = QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
        "Inhibit");
    // The order is fixed by logind's method: what, who, why, mode. The enum names are sent as they
    // are, so changing the text of InhibitWhatName or InhibitModeName changes the request.
    request << QString(InhibitWhatName(what)) << QString(kPowerClientName)
            << QString::fromStdString(why) << QString(InhibitModeName(mode));
    QDBusMessage reply = bus.Get().call(request, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return {false, Failure(call, reply)};
    // A missing or wrongly typed argument gives an invalid descriptor object here, which the next
    // check turns into an error.
    QDBusUnixFileDescriptor lock = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    if (!lock.isValid()) return {false, call + ": the answer carries no lock"};
    // The answer's descriptor closes with it; keep a duplicate of our own.
    fd = fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return {false, call + ": the lock could not be kept"};
    return {true, {}};
  }

  // Replaces the current watch. The new connection and watcher stay local until the signal is
  // connected, so a failure on the way destroys both and leaves no watch.
  PowerResult WatchSleep(SleepHandler handler) override {
    if (m_sleepBus) {
      // Keep() has turned off the disconnect in BusConnection's destructor, so it has to be done
      // by name here.
      QDBusConnection::disconnectFromBus(m_sleepBus->Name());
      m_sleepBus.reset();
    }
    m_watcher.reset();
    if (!handler) return {true, {}};
    if (!QCoreApplication::instance()) return {false, "logind sleep notices: no application object"};
    auto bus = std::make_unique<BusConnection>();
    if (!bus->Get().isConnected())
      return {false, "logind sleep notices: no system bus at " + Text(SystemBusAddress())};
    auto watcher = std::make_unique<SleepWatcher>(std::move(handler));
    // SLOT matches by text: renaming OnPrepareForSleep or changing its parameter breaks this at
    // run time, not at compile time.
    if (!bus->Get().connect("org.freedesktop.login1", "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager", "PrepareForSleep", watcher.get(),
                            SLOT(OnPrepareForSleep(bool))))
      return {false, "logind sleep notices: " + Text(bus->Get().lastError().message())};
    bus->Keep();
    m_sleepBus = std::move(bus);
    m_watcher = std::move(watcher);
    return {true, {}};
  }

  // On success the caller must keep both cookie and connection for UninhibitScreenSaver. On
  // failure `connection` is not written and the bus closes on return.
  PowerResult InhibitScreenSaver(const std::string& why, uint32_t& cookie,
                                 std::string& connection) override {
    const std::string call = "screen saver Inhibit";
    if (!QCoreApplication::instance()) return {false, call + ": no application object"};
    BusConnection bus(SessionBusAddress());
    if (!bus.Get().isConnected())
      return {false, call + ": no session bus at \"" + Text(SessionBusAddress()) + "\""};
    QDBusMessage request = QDBusMessage::createMethodCall(
        "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
        "org.freedesktop.ScreenSaver", "Inhibit");
    request << QString(kPowerClientName) << QString::fromStdString(why);
    QDBusMessage reply = bus.Get().call(request, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return {false, Failure(call, reply)};
    bool ok = false;
    // ok stays false when the argument is missing or not a number, so 0 can pass as a genuine
    // cookie.
    cookie = reply.arguments().value(0).toUInt(&ok);
    if (!ok) return {false, call + ": the answer carries no cookie"};
    // The service ends an inhibit when its client leaves the bus: the connection stays open
    // until the release.
    bus.Keep();
    connection = Text(bus.Name());
    return {true, {}};
  }

  void UninhibitScreenSaver(uint32_t cookie, const std::string& connection) override {
    const QString name = QString::fromStdString(connection);
    // Looks up the open connection by its name and opens nothing new; an unknown name gives one
    // that is not connected.
    QDBusConnection bus(name);
    if (bus.isConnected()) {
      QDBusMessage request = QDBusMessage::createMethodCall(
          "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
          "org.freedesktop.ScreenSaver", "UnInhibit");
      request << cookie;
      // The reply is not examined, because the disconnect below ends the inhibit in any case.
      bus.call(request, QDBus::Block, kCallTimeoutMs);
    }
    QDBusConnection::disconnectFromBus(name);
  }

  bool ScreenSaverActive() override {
    if (!QCoreApplication::instance()) return false;
    BusConnection bus(SessionBusAddress());
    if (!bus.Get().isConnected()) return false;
    QDBusMessage reply = bus.Get().call(
        QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver",
                                       "/org/freedesktop/ScreenSaver",
                                       "org.freedesktop.ScreenSaver", "GetActive"),
        QDBus::Block, kCallTimeoutMs);
    // An error reply counts as not active, and so does an answer without an argument, since an
    // empty variant converts to false.
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
  }

  // Closes the kept sleep connection, which would otherwise stay open in Qt's table after this
  // object is gone.
  ~LogindPower() override { WatchSleep({}); }

 private:
  std::unique_ptr<BusConnection> m_sleepBus;
  std::unique_ptr<SleepWatcher> m_watcher;
};

}  // namespace

std::unique_ptr<PowerBackend> MakeLogindPower() { return std::make_unique<LogindPower>(); }

}  // namespace platform

#include "LogindPower.moc"
