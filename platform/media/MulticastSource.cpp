/*
 * Opens a UDP socket on the configured group and port, joins the group if the address is
 * multicast, and hands over one datagram per read. Addresses and port are kept in network byte
 * order throughout and converted only for tests and traces. They can change only while the graph
 * is stopped, so an open socket matches the settings.
 */
#include "platform/media/MulticastSource.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/media/ClassIds.h"
#include "platform/trace/Trace.h"

namespace platform::media {

namespace {
// No UDP datagram is larger, so a read into a buffer of this size does not cut one off.
constexpr size_t kDatagramMax = 65536;
constexpr int kReceiveBuffer = 4 * 1024 * 1024;

std::string AddressText(uint32_t address) {
  char text[INET_ADDRSTRLEN] = "?";
  in_addr a{address};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}
}  // namespace

MulticastSource::MulticastSource()
    : PushSource(clsid::NetReceive, names::NetSource, MediaType::Of(MediaKind::TransportPackets),
                 kDatagramMax) {}

MulticastSource::~MulticastSource() {
  // The streaming thread must end before the socket closes, and while this class's overrides still
  // exist.
  StopStreaming();
  CloseStream();
}

Result MulticastSource::SetNetworkInterface(uint32_t address) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  m_interface = address;
  return Result::Ok;
}

Result MulticastSource::SetMulticastGroup(uint32_t address, uint16_t port) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  // Zero is kept to mean not configured, which OpenStream tests.
  if (port == 0) return Result::InvalidArg;
  m_group = address;
  m_port = port;
  return Result::Ok;
}

void MulticastSource::GetMulticastGroup(uint32_t* address, uint16_t* port) const {
  if (address) *address = m_group;
  if (port) *port = m_port;
}

// Traces before closing, since close can change errno.
Result MulticastSource::Fail(const char* what) {
  TraceErr("NetSource: %s %s:%u (interface %s) failed: %s", what, AddressText(m_group).c_str(),
           ntohs(m_port), AddressText(m_interface).c_str(), strerror(errno));
  CloseStream();
  return Result::NetworkError;
}

Result MulticastSource::OpenStream() {
  if (m_port == 0) {
    TraceErr("NetSource: no group address and port set");
    return Result::InvalidArg;
  }
  m_socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) return Fail("socket for");
  int on = 1;
  // Lets other sockets on this machine bind the same group and port.
  setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // A larger buffer bridges bursts. The result is not checked, as the system may grant less and
  // reception still works.
  setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof kReceiveBuffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = m_port;
  // Bound to the group, the socket receives only that group's datagrams on this port.
  local.sin_addr.s_addr = m_group;
  if (bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    return Fail("bind to");
  // A unicast address needs no membership; the bind alone is enough.
  if (IN_MULTICAST(ntohl(m_group))) {
    ip_mreq join{};
    join.imr_multiaddr.s_addr = m_group;
    // Zero leaves the choice of interface to the system.
    join.imr_interface.s_addr = m_interface;
    if (setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
      return Fail("join of");
  }
  TraceInfo("NetSource: receiving %s:%u", AddressText(m_group).c_str(), ntohs(m_port));
  return Result::Ok;
}

void MulticastSource::CloseStream() {
  if (m_socket >= 0) close(m_socket);
  // Makes a repeated call harmless, as after Fail or in the destructor.
  m_socket = -1;
}

PushSource::ReadStatus MulticastSource::ReadSome(uint8_t* buffer, size_t capacity,
                                                 size_t* got) {
  pollfd wait{m_socket, POLLIN, 0};
  int ready = poll(&wait, 1, kPollMs);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return ReadStatus::Again;
  // poll can announce a datagram that is then discarded for a bad checksum, so the read must not
  // block. When poll itself failed, -1 leads to the error handling with its errno intact.
  ssize_t n = ready > 0 ? recv(m_socket, buffer, capacity, MSG_DONTWAIT) : -1;
  if (n > 0) {
    *got = static_cast<size_t>(n);
    return ReadStatus::Data;
  }
  // Zero is an empty datagram, not the end of a stream as with TCP.
  if (n == 0 || errno == EAGAIN || errno == EINTR) return ReadStatus::Again;
  TraceErr("NetSource: receiving failed: %s", strerror(errno));
  return ReadStatus::Error;
}

}  // namespace platform::media
