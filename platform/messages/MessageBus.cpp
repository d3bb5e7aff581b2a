/*
 * Sends and receives datagrams over a Unix socket whose file name carries the owner's pid. Open
 * sets up a State and starts ReceiveLoop, which drains the socket through ReceiveOne; that checks
 * the sender and the format, and Hand passes the message to the receiver. Broadcast finds its
 * targets by listing the socket folder, and both it and SendTo encode once and go through Deliver.
 * The bus object and the receiving thread share the State, whose destructor releases the socket,
 * its file and the one-bus flag.
 */
#include "platform/messages/MessageBus.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/messages/BusWire_p.h"

namespace platform {
namespace {

// One bus per process: its socket is named by the pid.
std::atomic<bool> g_busOpen{false};

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path must leave room for its terminating zero. With Linux's 108-byte sun_path, 107
  // characters fit and 108 do not.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// "<pid>.sock" with a plain decimal pid; anything else in the folder is not ours.
int PidOfSocketName(const char* name) {
  size_t digits = 0;
  long long pid = 0;
  for (; name[digits] >= '0' && name[digits] <= '9'; ++digits) {
    // Ten digits are enough for INT_MAX and cannot overflow the long long; larger values are
    // refused at the end. A leading zero is refused too, so "12.sock" gives 12 but "012.sock"
    // gives 0, and no pid can appear under two names.
    if (digits >= 10) return 0;
    pid = pid * 10 + (name[digits] - '0');
  }
  if (digits == 0 || name[0] == '0' || std::strcmp(name + digits, ".sock") != 0) return 0;
  return pid <= INT_MAX ? static_cast<int>(pid) : 0;
}

// Signal 0 only tests for the process. EPERM means that it exists but may not be signalled, so it
// counts as alive.
bool ProcessAlive(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

struct MessageBus::State {
  int sock = -1;
  int wake = -1;
  std::string path;
  Receiver receiver;
  Rejection rejection;
  std::atomic<bool> stop{false};
  std::thread thread;

  // Also cleans up after an Open that failed halfway, hence the test of each member. The flag is
  // cleared last: a new bus opened earlier would bind the same path, and the unlink here would
  // remove its file.
  ~State() {
    if (sock >= 0) close(sock);
    if (wake >= 0) close(wake);
    if (!path.empty()) unlink(path.c_str());
    g_busOpen.store(false);
  }
  void Reject(const std::string& reason) const {
    if (rejection) rejection(reason);
  }
  bool ReceiveOne(std::vector<uint8_t>& buf) const;
  void Hand(const bus_detail::WireMessage& wire, int pid) const;
};

namespace {

void ReceiveLoop(std::shared_ptr<MessageBus::State> s) {
  // One byte more than the largest valid datagram, so anything that fills the buffer is known to
  // be too long.
  std::vector<uint8_t> buf(bus_detail::kMaxDatagram + 1);
  pollfd fds[2] = {{s->sock, POLLIN, 0}, {s->wake, POLLIN, 0}};
  while (!s->stop.load()) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      s->Reject("MessageBus: poll failed: " + std::string(std::strerror(errno)));
      return;
    }
    // The wake event is looked at before the socket, so a waiting queue does not delay the end.
    if (fds[1].revents) return;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    // Empties the queue before polling again, testing stop between datagrams so that a steady
    // sender cannot hold up the destructor.
    while (!s->stop.load() && s->ReceiveOne(buf)) {
    }
  }
}

}  // namespace

// Takes one datagram; false when none is waiting.
bool MessageBus::State::ReceiveOne(std::vector<uint8_t>& buf) const {
  iovec iov{buf.data(), buf.size()};
  // Aligned because the control headers are read in place.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // MSG_TRUNC makes the call return the datagram's real length even when it exceeds the buffer, so
  // the rejection can report it. MSG_DONTWAIT ends the draining once the queue is empty.
  ssize_t n = recvmsg(sock, &msg, MSG_DONTWAIT | MSG_TRUNC);
  // An interrupted call returns true so that the caller tries again; other errors, such as EAGAIN
  // on an empty queue, send it back to poll.
  if (n < 0) return errno == EINTR;
  const ucred* cred = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
        c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
      cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
  // From here on the datagram has been consumed, so a rejected one also returns true and the next
  // is read.
  if (!cred) {
    Reject("MessageBus: dropped a datagram without sender credentials");
    return true;
  }
  std::string from = "MessageBus: dropped a datagram from process " + std::to_string(cred->pid);
  if (cred->uid != geteuid()) {
    Reject(from + " of user " + std::to_string(cred->uid));
  } else if ((msg.msg_flags & MSG_TRUNC) || static_cast<size_t>(n) >= buf.size()) {
    Reject(from + ": " + std::to_string(n) + " bytes, too long");
  } else {
    bus_detail::WireMessage wire;
    const char* why = "";
    if (bus_detail::DecodeMessage({buf.data(), static_cast<size_t>(n)}, wire, &why))
      Hand(wire, cred->pid);
    else
      Reject(from + ": " + why);
  }
  return true;
}

void MessageBus::State::Hand(const bus_detail::WireMessage& wire, int pid) const {
  BusMessage m;
  m.name = wire.name;
  m.id = LookupMessageName(wire.name);
  m.wParam = wire.wParam;
  m.lParam = wire.lParam;
  m.payload = wire.payload;
  m.senderPid = pid;
  try {
    if (receiver) receiver(m);
  } catch (...) {
    // The receiving thread must outlive a faulty receiver.
    Reject("MessageBus: the receiver of \"" + m.name + "\" threw");
  }
}

std::string MessageBus::Folder() { return JoinPath(RuntimeDir(), "bus"); }

std::string MessageBus::AddressOf(int pid) {
  return JoinPath(Folder(), std::to_string(pid) + ".sock");
}

MessageBus::MessageBus(std::shared_ptr<State> state) : m_state(std::move(state)) {}

// The steps are ordered so that a failure at any point leaves only what ~State can undo. The errno
// passed to fail is read before the State is destroyed, so its cleanup cannot change the reported
// error.
std::unique_ptr<MessageBus> MessageBus::Open(Receiver receiver, Rejection rejection, int* error) {
  auto fail = [error](int err) {
    if (error) *error = err;
    return std::unique_ptr<MessageBus>();
  };
  bool expected = false;
  // A second Open returns before it creates a State; otherwise that State's destructor would clear
  // the flag of the bus that is already open.
  if (!g_busOpen.compare_exchange_strong(expected, true)) return fail(EBUSY);
  // From here the state owns the one-bus flag and clears it, also on failure.
  auto state = std::make_shared<State>();
  state->receiver = std::move(receiver);
  state->rejection = std::move(rejection);
  sockaddr_un addr;
  std::string path = AddressOf(getpid());
  if (!MakeAddress(path, addr)) return fail(ENAMETOOLONG);
  if (!MakeDirs(Folder(), 0700)) return fail(errno ? errno : EIO);
  state->sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (state->sock < 0) return fail(errno);
  int on = 1;
  // Asks the kernel to attach the sender's credentials, without which ReceiveOne drops the
  // datagram. It is set before bind, when nobody can address the socket yet.
  if (setsockopt(state->sock, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return fail(errno);
  // A socket of our pid was left by a dead process that had it before us.
  unlink(path.c_str());
  if (bind(state->sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail(errno);
  // Recorded only after a successful bind, so that ~State never removes a file this State did not
  // create.
  state->path = path;
  state->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->wake < 0) return fail(errno);
  try {
    // The thread gets its own shared reference, which keeps the State valid for as long as the
    // loop runs.
    state->thread = std::thread(ReceiveLoop, state);
  } catch (const std::system_error& e) {
    return fail(e.code().value());
  }
  if (error) *error = 0;
  return std::unique_ptr<MessageBus>(new MessageBus(std::move(state)));
}

MessageBus::~MessageBus() {
  // Set before the wake-up, so the loop sees it between datagrams as well. The event is never read
  // back and stays signalled, so the wake-up is not lost if the thread is busy when it comes.
  m_state->stop.store(true);
  uint64_t one = 1;
  ssize_t ignored = write(m_state->wake, &one, sizeof one);
  (void)ignored;
  if (!m_state->thread.joinable()) return;
  // Destroyed by its own receiver, against the contract: the thread keeps the state alive
  // and ends after this callback returns.
  if (m_state->thread.get_id() == std::this_thread::get_id())
    m_state->thread.detach();
  else
    m_state->thread.join();
}

// Makes one attempt without waiting, repeated only when a signal interrupts it. A full queue or a
// missing socket file gives false.
bool MessageBus::Deliver(int pid, const std::vector<uint8_t>& datagram) {
  sockaddr_un addr;
  std::string path = AddressOf(pid);
  if (!MakeAddress(path, addr)) return false;
  ssize_t n;
  do {
    n = sendto(m_state->sock, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(datagram.size())) return true;
  // Nobody listens on a socket left by a process that is gone. A live process of that pid may
  // be about to bind it anew, so only the dead one's file goes.
  if (n < 0 && errno == ECONNREFUSED && pid != getpid() && !ProcessAlive(pid))
    unlink(path.c_str());
  return false;
}

int MessageBus::Broadcast(std::string_view name, uint64_t wParam, int64_t lParam,
                          std::span<const uint8_t> payload, bool includeSelf) {
  std::vector<uint8_t> datagram;
  if (!bus_detail::EncodeMessage(name, wParam, lParam, payload, datagram)) return -1;
  DIR* dir = opendir(Folder().c_str());
  if (!dir) return 0;
  // The pids are collected before anything is sent, because Deliver may remove files from the
  // folder being listed.
  std::vector<int> pids;
  while (dirent* e = readdir(dir))
    if (int pid = PidOfSocketName(e->d_name); pid > 0 && (includeSelf || pid != getpid()))
      pids.push_back(pid);
  closedir(dir);
  int delivered = 0;
  for (int pid : pids)
    if (Deliver(pid, datagram)) ++delivered;
  return delivered;
}

int MessageBus::Broadcast(uint32_t id, uint64_t wParam, int64_t lParam,
                          std::span<const uint8_t> payload, bool includeSelf) {
  // Ids differ between processes, so the id is turned back into its name and the message goes out
  // by name.
  std::string name = MessageNameOf(id);
  if (name.empty()) return -1;
  return Broadcast(std::string_view(name), wParam, lParam, payload, includeSelf);
}

bool MessageBus::SendTo(int pid, std::string_view name, uint64_t wParam, int64_t lParam,
                        std::span<const uint8_t> payload) {
  std::vector<uint8_t> datagram;
  if (pid <= 0 || !bus_detail::EncodeMessage(name, wParam, lParam, payload, datagram))
    return false;
  return Deliver(pid, datagram);
}

}  // namespace platform
