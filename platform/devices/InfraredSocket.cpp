/*
 * Receives infrared key commands as text datagrams on a Unix socket and hands the codes to a
 * function of the caller; the client side that sends them and lists the sockets is here too. Open
 * binds the socket and starts a thread running Loop, which waits for a datagram or the wake event.
 * ReceiveOne checks the sender and the length, lets HandleInfraredCommand do the work and sends
 * its reply back. The socket's toggle is used on that thread alone and so needs no lock. The
 * destructor wakes and joins the thread before State closes the descriptors and removes the file.
 */
#include "platform/devices/InfraredSocket.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/devices/NumberText.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

// PathOf puts these around the receiver's name and ListInfraredSockets strips them again:
// "ir-tv.sock" is the receiver "tv".
constexpr const char* kPrefix = "ir-";
constexpr const char* kSuffix = ".sock";

bool MakeAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // A path exactly as long as sun_path is refused too, because the copy below includes the
  // terminating zero.
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool IsPrintable(std::string_view s) {
  // Bytes from 0x80 fail whether char is signed (negative) or unsigned (above the limit).
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// True when a live socket answers at the path: connecting a datagram socket to a name nobody
// has bound any more is refused.
bool SomeoneListens(const sockaddr_un& addr) {
  int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  // Connecting a datagram socket just sets its peer, so the listener receives nothing from this
  // probe.
  bool live = connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(probe);
  return live;
}

}  // namespace

std::string HandleInfraredCommand(std::string_view command, Rc5Toggle* toggle,
                                  const InfraredSocket::Inject& inject) {
  // Line feed first, then carriage return, so that "\r\n" goes as one line end. Both must be gone
  // before the printable check, which would refuse them.
  if (!command.empty() && command.back() == '\n') command.remove_suffix(1);
  if (!command.empty() && command.back() == '\r') command.remove_suffix(1);
  if (!IsPrintable(command)) return "error: not a text command";
  size_t space = command.find(' ');
  if (space == std::string_view::npos) return "error: expected \"press|repeat|code NUMBER\"";
  std::string_view verb = command.substr(0, space);
  uint32_t value = 0;
  // The text after the first space must be the number and nothing else: a second space or a
  // trailing word makes it a bad number.
  if (!ParseU32(command.substr(space + 1), &value)) return "error: bad number";
  uint32_t code;
  if (verb == "code") {
    code = value;
  } else if (verb == "press" || verb == "repeat") {
    // Tested before the toggle is used, so 0x4000 is refused without changing it. A "code" value
    // has no such limit.
    if (value > kRc5FrameMask) return "error: an RC-5 code has at most 14 bits (0x3FFF)";
    code = verb == "press" ? toggle->Press(value) : toggle->Repeat(value);
  } else {
    return "error: unknown command (press, repeat, code)";
  }
  if (!inject(code)) return "error: the receiver did not take the code (queue full?)";
  return "ok";
}

// Everything the thread works with. It also cleans up after an Open that stopped halfway: -1 and
// an empty path mark the steps not reached.
struct InfraredSocket::State {
  int sock = -1;
  int wake = -1;
  std::string path;
  // Device and inode identify the file bind made, since the path alone could by now name another
  // socket's file.
  dev_t device = 0;
  ino_t inode = 0;
  Inject inject;
  Rc5Toggle toggle;
  std::thread thread;

  ~State() {
    if (sock >= 0) close(sock);
    if (wake >= 0) close(wake);
    // Only the file this socket made: a later owner of the name keeps its own.
    struct stat st {};
    if (!path.empty() && stat(path.c_str(), &st) == 0 && st.st_dev == device &&
        st.st_ino == inode)
      unlink(path.c_str());
  }

  void Loop();
  void ReceiveOne();
};

void InfraredSocket::State::Loop() {
  pollfd fds[2] = {{sock, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    // Waits without a timeout, so the wake event is what ends the loop in normal operation.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      TraceError("InfraredSocket %s: poll failed: %s", path.c_str(), strerror(errno));
      return;
    }
    // Looked at before the socket, so that waiting datagrams do not delay the closing.
    if (fds[1].revents) return;
    if (fds[0].revents & (POLLERR | POLLNVAL)) return;
    // Takes one datagram a round; if more are waiting, poll returns at once.
    if (fds[0].revents & POLLIN) ReceiveOne();
  }
}

void InfraredSocket::State::ReceiveOne() {
  // One byte more than the limit, so that a command of 65 bytes is seen as too long and not cut to
  // a valid one.
  char buf[kMaxInfraredCommand + 1];
  iovec iov{buf, sizeof buf};
  sockaddr_un from{};
  // Aligned because the buffer is read through cmsghdr pointers.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr msg{};
  msg.msg_name = &from;
  msg.msg_namelen = sizeof from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  // MSG_TRUNC makes recvmsg return the datagram's real length, which can exceed the buffer; the
  // length test below must therefore come before buf is read with n. MSG_DONTWAIT keeps the thread
  // from blocking here, where the wake event could not reach it.
  ssize_t n = recvmsg(sock, &msg, MSG_DONTWAIT | MSG_TRUNC);
  if (n < 0) return;
  const ucred* cred = nullptr;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
        c->cmsg_len >= CMSG_LEN(sizeof(ucred)))
      cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
  std::string reply;
  // The kernel supplies the credentials, as SO_PASSCRED asks. A datagram without them is refused
  // like one of another user, before its text is looked at.
  if (!cred || cred->uid != geteuid()) {
    reply = "error: not from this user";
  } else if ((msg.msg_flags & MSG_TRUNC) || static_cast<size_t>(n) > kMaxInfraredCommand) {
    reply = "error: command too long";
  } else {
    reply = HandleInfraredCommand(std::string_view(buf, static_cast<size_t>(n)), &toggle, inject);
  }
  if (reply != "ok") TraceError("InfraredSocket %s: %s", path.c_str(), reply.c_str());
  // Senders without an address get no answer.
  if (msg.msg_namelen > sizeof(sa_family_t))
    sendto(sock, reply.data(), reply.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
           msg.msg_namelen);
}

std::string InfraredSocket::PathOf(const std::string& receiverName) {
  return JoinPath(RuntimeDir(), kPrefix + receiverName + kSuffix);
}

InfraredSocket::InfraredSocket(std::shared_ptr<State> state) : m_state(std::move(state)) {}

const std::string& InfraredSocket::Path() const { return m_state->path; }

std::unique_ptr<InfraredSocket> InfraredSocket::Open(const std::string& receiverName,
                                                     Inject inject, int* error) {
  std::string path = PathOf(receiverName);
  // Each failure leaves through this; the local state then goes out of scope and its destructor
  // closes what was opened.
  auto fail = [&](int err) {
    TraceError("InfraredSocket %s: cannot open: %s", path.c_str(), strerror(err));
    if (error) *error = err;
    return std::unique_ptr<InfraredSocket>();
  };
  auto state = std::make_shared<State>();
  state->inject = std::move(inject);
  sockaddr_un addr;
  if (!MakeAddress(path, &addr)) return fail(ENAMETOOLONG);
  state->sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (state->sock < 0) return fail(errno);
  int on = 1;
  // Set before bind, so that the first datagram that can arrive already carries the credentials
  // ReceiveOne demands.
  if (setsockopt(state->sock, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) return fail(errno);
  const auto* sa = reinterpret_cast<const sockaddr*>(&addr);
  if (bind(state->sock, sa, sizeof addr) != 0) {
    // A socket file outlives its process, so the name being in use does not prove that somebody
    // listens.
    if (errno != EADDRINUSE) return fail(errno);
    if (SomeoneListens(addr)) return fail(EADDRINUSE);
    unlink(path.c_str());  // left by a process that is gone
    if (bind(state->sock, sa, sizeof addr) != 0) return fail(errno);
  }
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    state->device = st.st_dev;
    state->inode = st.st_ino;
  }
  // Set after bind has succeeded: until then the path stays empty and a failed Open does not
  // remove the file of another socket.
  state->path = path;
  state->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->wake < 0) return fail(errno);
  try {
    // Started last, when the members the thread reads are set. The plain pointer holds because the
    // destructor joins the thread before it lets go of the state.
    state->thread = std::thread([s = state.get()] { s->Loop(); });
  } catch (const std::system_error& e) {
    return fail(e.code().value());
  }
  if (error) *error = 0;
  return std::unique_ptr<InfraredSocket>(new InfraredSocket(std::move(state)));
}

// The write makes the eventfd readable and so ends Loop. The join must come before m_state is
// released, as the thread still uses it. For the same reason this must not run inside the inject
// function, where the thread would join itself.
InfraredSocket::~InfraredSocket() {
  uint64_t one = 1;
  ssize_t ignored = write(m_state->wake, &one, sizeof one);
  (void)ignored;
  m_state->thread.join();
}

// True means that a reply came, not that the command was taken: an "error: ..." text also returns
// true.
bool SendInfraredCommand(const std::string& receiverName, std::string_view command,
                         std::string* reply, uint32_t timeoutMs) {
  std::string path = InfraredSocket::PathOf(receiverName);
  auto fail = [&](const std::string& why) {
    *reply = why;
    return false;
  };
  sockaddr_un addr;
  if (!MakeAddress(path, &addr)) return fail(path + ": path too long");
  int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return fail(std::string("socket: ") + strerror(errno));
  // An autobound address, so that the receiver can answer.
  sa_family_t family = AF_UNIX;
  // Binding with the family alone makes Linux choose an abstract address, which leaves no file
  // behind.
  bool sent = bind(sock, reinterpret_cast<const sockaddr*>(&family), sizeof family) == 0 &&
              sendto(sock, command.data(), command.size(), 0,
                     reinterpret_cast<const sockaddr*>(&addr), sizeof addr) >= 0;
  if (!sent) {
    // Saved first, because close may change errno.
    int e = errno;
    close(sock);
    // ENOENT: no such file; ECONNREFUSED: a file nobody is bound to any more. For the user both
    // mean the same.
    if (e == ENOENT || e == ECONNREFUSED)
      return fail("no infrared receiver listens on \"" + receiverName + "\" (" + path + ")");
    return fail(path + ": " + strerror(e));
  }
  pollfd p{sock, POLLIN, 0};
  // poll takes an int and waits forever on a negative one, which a timeout of 0xFFFFFFFF would
  // become without the limit.
  int ready = poll(&p, 1, static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX)));
  char buf[256];
  ssize_t n = ready > 0 ? recv(sock, buf, sizeof buf, MSG_DONTWAIT) : -1;
  close(sock);
  if (n < 0) return fail("no answer from " + path);
  *reply = std::string(buf, static_cast<size_t>(n));
  return true;
}

std::vector<std::string> ListInfraredSockets() {
  std::vector<std::string> names;
  DIR* dir = opendir(RuntimeDir().c_str());
  // A folder that cannot be opened counts as one without sockets.
  if (!dir) return names;
  const std::string prefix = kPrefix, suffix = kSuffix;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    // Longer than both parts together, so "ir-.sock" with its empty receiver name is left out.
    // Names alone are compared: a file left by a process that is gone is listed too.
    if (name.size() > prefix.size() + suffix.size() && name.starts_with(prefix) &&
        name.ends_with(suffix))
      names.push_back(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
  }
  closedir(dir);
  // readdir returns the entries in no particular order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
