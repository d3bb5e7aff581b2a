#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <atomic>
#include <cstdlib>

#include "platform/power/PowerBackend_p.h"

namespace platform {
namespace {

constexpr int kCallTimeoutMs = 25000;
constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";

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
  return QString::fromUtf8(address && *address ? address : kDefaultSystemBus);
}

// A private connection per request: power actions are rare, and a request never meets a
// connection that a former configuration left behind.
class BusConnection {
 public:
  BusConnection()
      : m_name(QStringLiteral("lumivox-power-%1").arg(s_serial.fetch_add(1))),
        m_connection(QDBusConnection::connectToBus(SystemBusAddress(), m_name)) {}
  ~BusConnection() { QDBusConnection::disconnectFromBus(m_name); }
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;
  QDBusConnection& Get() { return m_connection; }

 private:
  static inline std::atomic<int> s_serial{0};
  QString m_name;
  QDBusConnection m_connection;
};

std::string Text(const QString& text) { return text.toUtf8().toStdString(); }

class LogindPower : public PowerBackend {
 public:
  PowerResult Request(PowerAction action) override {
    const std::string what = std::string("logind ") + ManagerMethod(action);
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
    if (reply.type() == QDBusMessage::ReplyMessage) return {true, {}};
    return {false, what + " failed: " + Text(reply.errorName()) + ": " +
                       Text(reply.errorMessage())};
  }
};

}  // namespace

std::unique_ptr<PowerBackend> MakeLogindPower() { return std::make_unique<LogindPower>(); }

}  // namespace platform
