/*
 * Keeps a connection to a line-based key server and posts one main window message for each
 * well-formed line. Connect stores the address and calls StartConnection, which makes a new socket
 * whose queued notifications reach OnConnect, OnReceive and OnClose. Received bytes collect in
 * m_buffer, TakeLines cuts them at each newline and ParseLircLine reads the fields. A failure or
 * loss goes through Drop, which closes the socket and, while m_bWanted is set, arms a timer that
 * calls StartConnection again. m_generation rises at each start and close, which is how late
 * notifications are told apart.
 */
#include "remote/LircClient.h"

#include <QLocalSocket>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/Trace.h"
#include "seams/MainFrameApi.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The next field (blanks before it skipped); empty at the end of the line.
std::string_view NextField(std::string_view& rest) {
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  size_t end = 0;
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

// Signs are refused first because strtoull would take "-1" and wrap it to the largest value. A
// number beyond 64 bits still returns true, with overflow set, so that the caller chooses between
// rejecting and capping it.
bool ParseHex(std::string_view field, uint64_t& value, bool& overflow) {
  if (field.empty() || field.front() == '-' || field.front() == '+') return false;
  // strtoull needs a terminating zero, which a view into the receive buffer does not have.
  const std::string text(field);
  errno = 0;
  char* end = nullptr;
  value = std::strtoull(text.c_str(), &end, 16);
  // The whole field must be consumed: "1g" stops at the g and is refused, and so is a field with a
  // zero byte inside.
  if (end != text.c_str() + text.size()) return false;
  overflow = errno == ERANGE;
  return true;
}

// The line for a trace: control characters shown as '?'.
std::string Printable(std::string_view line) {
  std::string text(line);
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and count as
  // control characters. They pass unchanged.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return text;
}

}  // namespace

// The remote's name is the rest of the line, so it may contain blanks: "f40bf0 1a KEY_UP my
// remote" gives code 0xF40BF0, repeat 26, button "KEY_UP" and remote "my remote".
BOOL ParseLircLine(std::string_view line, LircKey& key) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (line.find('\n') != std::string_view::npos) return FALSE;
  std::string_view rest = line;
  const std::string_view code = NextField(rest);
  const std::string_view repeat = NextField(rest);
  const std::string_view button = NextField(rest);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
  if (code.empty() || repeat.empty() || button.empty() || rest.empty()) return FALSE;
  uint64_t codeValue = 0;
  uint64_t repeatValue = 0;
  bool codeOverflow = false;
  bool repeatOverflow = false;
  // An overflowing code would name a different key, so the line is refused; an overflowing repeat
  // count is merely capped below.
  if (!ParseHex(code, codeValue, codeOverflow) || codeOverflow) return FALSE;
  if (!ParseHex(repeat, repeatValue, repeatOverflow)) return FALSE;
  // The caller's key is written only from here on, so a refused line leaves it untouched.
  key.code = codeValue;
  // The main window keeps the low 8 bits; a long-held key must not read as a new press.
  key.repeat = uint8_t(repeatOverflow ? 255 : std::min<uint64_t>(repeatValue, 255));
  key.button = std::string(button);
  key.remote = std::string(rest);
  return TRUE;
}

CMySocket::CMySocket() = default;

CMySocket::~CMySocket() = default;

void CMySocket::SetTarget(IMainFrame* target, UINT messageId) {
  m_target = target;
  m_messageId = messageId;
}

// A template because the two socket classes share signal names but have different error types. The
// socket is also the context object, so its deletion removes these connections.
template <class Socket, class Error>
void CMySocket::WireSession(Socket* socket, Error peerClosed) {
  // Queued: a notification never runs inside a call on the socket, and one that was on its way
  // when the connection changed is recognised by its generation.
  const unsigned generation = m_generation;
  auto current = [this, generation] { return generation == m_generation && m_bOpen; };
  QObject::connect(socket, &QIODevice::readyRead, socket,
                   [this, current] { if (current()) OnReceive(0); }, Qt::QueuedConnection);
  QObject::connect(socket, &Socket::connected, socket,
                   [this, current] { if (current()) OnConnect(0); }, Qt::QueuedConnection);
  QObject::connect(socket, &Socket::disconnected, socket,
                   [this, current] { if (current()) OnClose(0); }, Qt::QueuedConnection);
  // Error codes are passed on plus one, since the enumerations start at 0 and the handlers take 0
  // for success: a refused connection, code 0, arrives as 1. Before the connection stands an error
  // counts as a failed try, afterwards as a loss.
  QObject::connect(
      socket, &Socket::errorOccurred, socket,
      [this, current, peerClosed](Error error) {
        if (!current()) return;
        if (!m_bConnected)
          OnConnect(int(error) + 1);
        else if (error != peerClosed)  // the disconnection follows
          OnReceive(int(error) + 1);
      },
      Qt::QueuedConnection);
}

// TRUE means only that a try has begun; the outcome comes later through OnConnect. With a bad port
// the client stays closed and plans no retry, because Close has already run. The port is not
// checked for a Unix socket path.
BOOL CMySocket::Connect(const std::string& address, int port) {
  Close();
  const bool local = !address.empty() && address.front() == '/';
  if (!local && (port < 1 || port > 65535)) {
    TraceErr("CMySocket::Connect() no WinLIRC server at port %d", port);
    return FALSE;
  }
  m_address = address;
  m_port = port;
  m_bWanted = true;
  m_bRetrying = false;
  m_retryMs = kFirstRetryMs;
  StartConnection();
  return TRUE;
}

void CMySocket::StartConnection() {
  m_socket.reset();  // never inside its own notification: those are queued
  // Raised before WireSession, which captures the number for the new socket's notifications.
  ++m_generation;
  // Half a line left from the old connection must not be joined to the first bytes of the new one.
  m_fill = 0;
  m_skipping = false;
  // Open covers the time from the start of a try; m_bConnected is set only once the server has
  // answered.
  m_bOpen = TRUE;
  if (!m_address.empty() && m_address.front() == '/') {
    auto* socket = new QLocalSocket;
    m_socket.reset(socket);
    WireSession(socket, QLocalSocket::PeerClosedError);
    socket->connectToServer(QString::fromStdString(m_address));
    return;
  }
  const std::string host =
      m_address.empty() || m_address == "0.0.0.0" ? "127.0.0.1" : m_address;
  auto* socket = new QTcpSocket;
  m_socket.reset(socket);
  WireSession(socket, QAbstractSocket::RemoteHostClosedError);
  socket->connectToHost(QString::fromStdString(host), quint16(m_port));
}

// The socket object is aborted but kept until StartConnection replaces it, so the handlers can get
// here through Drop while OnReceive is still using it.
void CMySocket::Close() {
  m_bWanted = false;
  if (m_retry) m_retry->stop();
  // Between two tries the client is not open, yet a retry may be pending; that is why the timer is
  // stopped before this test.
  if (!m_bOpen) return;
  m_bOpen = FALSE;
  m_bConnected = FALSE;
  ++m_generation;
  if (auto* tcp = qobject_cast<QTcpSocket*>(m_socket.get())) tcp->abort();
  if (auto* local = qobject_cast<QLocalSocket*>(m_socket.get())) local->abort();
}

bool CMySocket::IsRetrying() const { return m_bWanted && m_retry && m_retry->isActive(); }

int CMySocket::PlannedRetryPauseMs() const { return IsRetrying() ? m_retry->interval() : -1; }

void CMySocket::Drop() {
  // Close clears m_bWanted, so the wish to stay connected is saved around the call.
  const bool wanted = m_bWanted;
  Close();
  m_bWanted = wanted;
  if (!m_bWanted) return;
  // The retry is not a busy loop: the pause doubles up to the longest one.
  if (!m_retry) {
    m_retry = std::make_unique<QTimer>();
    m_retry->setSingleShot(true);
    QObject::connect(m_retry.get(), &QTimer::timeout, [this] {
      if (m_bWanted && !m_bOpen) StartConnection();
    });
  }
  // The current pause is used first and doubled afterwards: successive failures wait 500, 1000,
  // 2000 and then 2000 ms each time. A successful connection goes back to 500.
  m_retry->start(m_retryMs);
  m_retryMs = std::min(m_retryMs * 2, kLongestRetryMs);
  m_bRetrying = true;
}

void CMySocket::OnConnect(int error) {
  if (error) {
    // Traced once: the tries after a loss stay quiet until one succeeds.
    if (!m_bRetrying) TraceMsg("Failed to connect to WinLIRC server. WinLIRC server running?");
    Drop();
    return;
  }
  if (m_bRetrying) TraceMsg("CMySocket::OnConnect() connected to the WinLIRC server again");
  m_bRetrying = false;
  m_retryMs = kFirstRetryMs;
  m_bConnected = TRUE;
}

void CMySocket::OnClose(int /*error*/) {
  if (m_bConnected)
    TraceErr("CMySocket::OnClose() the WinLIRC server closed the connection; "
             "the remote's keys wait until it is back");
  m_bConnected = FALSE;
  Drop();
}

// Errors on an established connection end it here. Otherwise the loop reads until the socket has
// nothing more, handing over complete lines after each read.
void CMySocket::OnReceive(int error) {
  if (error) {
    m_bConnected = FALSE;
    TraceErr("Network connection failed.");
    Drop();
    return;
  }
  while (m_socket && m_bOpen) {
    // TakeLines removes every finished line, so a full buffer holds 4096 bytes without a newline.
    // Emptying it also gives read() room; a request for 0 bytes would end the loop with the data
    // still waiting.
    if (m_fill == BUFFER_SIZE) {
      TraceErr("CMySocket::OnReceive() a WinLIRC line longer than %zu bytes is dropped",
               BUFFER_SIZE);
      m_fill = 0;
      m_skipping = true;
    }
    const qint64 n = m_socket->read(m_buffer + m_fill, qint64(BUFFER_SIZE - m_fill));
    if (n <= 0) break;
    m_fill += size_t(n);
    TakeLines();
  }
}

// With "A\nB\nC" in the buffer, two lines are handled and "C" moves to the front with m_fill 1, to
// be completed by the next read.
void CMySocket::TakeLines() {
  size_t start = 0;
  for (;;) {
    const char* nl =
        static_cast<const char*>(std::memchr(m_buffer + start, '\n', m_fill - start));
    if (!nl) break;
    const size_t end = size_t(nl - m_buffer) + 1;
    const std::string_view line(m_buffer + start, end - start);
    start = end;
    if (m_skipping) {  // the end of the overlong line
      m_skipping = false;
      continue;
    }
    LircKey key;
    if (!ParseLircLine(line, key)) continue;
    // Going through uint32_t cuts the code to 32 bits and keeps bit 31 from becoming a sign:
    // 0xF0000001 is posted as a positive number.
    if (m_target && m_messageId != 0)
      m_target->PostFrameMessage(m_messageId, key.repeat, int64_t(uint32_t(key.code)));
    TraceMsg("%s", Printable(line.substr(0, line.size() - 1)).c_str());
  }
  // Discarding everything keeps the buffer from filling again, so one overlong line is traced once
  // however long it is.
  if (m_skipping) start = m_fill;  // still inside the overlong line
  std::memmove(m_buffer, m_buffer + start, m_fill - start);
  m_fill -= start;
}
