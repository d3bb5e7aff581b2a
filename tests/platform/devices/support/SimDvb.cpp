/*
 * Turns the file calls of a DVB backend (open, close, ioctl, read, write, poll) into operations on
 * simulated adapters held in memory. Open parses the device path, checks who may have the node and
 * gives out a descriptor number; later calls look it up and pass to the frontend, demux, dvr or CA
 * code by node kind. One mutex guards all adapters and nodes, and a condition variable wakes
 * waiting polls. Replay threads take that same mutex to deliver packets, so a replay has to be
 * destroyed only after it is released.
 */
#include <fcntl.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "tests/platform/devices/support/SimDvb_p.h"

namespace simdvb {
namespace {

// Accepts exactly the four node names with index 0 and leaves both outputs for the caller to
// ignore on failure.
bool ParsePath(const std::string& path, int* adapter, NodeKind* kind) {
  int n = -1, used = 0;
  char node[16] = {};
  // sscanf does not count %n in its result, so two conversions are the full match.
  // "/dev/dvb/adapter0/demux0" consumes 24 characters, its whole length; trailing text or a name
  // over 15 characters leaves a rest and fails. %d also reads "-1", hence the test of n.
  if (std::sscanf(path.c_str(), "/dev/dvb/adapter%d/%15s%n", &n, node, &used) != 2 ||
      size_t(used) != path.size() || n < 0)
    return false;
  std::string name = node;
  if (name == "frontend0") *kind = NodeKind::Frontend;
  else if (name == "demux0") *kind = NodeKind::Demux;
  else if (name == "dvr0") *kind = NodeKind::Dvr;
  else if (name == "ca0") *kind = NodeKind::Ca;
  else return false;
  *adapter = n;
  return true;
}

}  // namespace

SimDvb::SimDvb() : m_impl(std::make_unique<Impl>()) {}

SimDvb::~SimDvb() {
  std::vector<std::unique_ptr<platform::TsReplay>> replays;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    for (auto& a : m_impl->adapters) replays.push_back(std::move(a->replay));
  }
  replays.clear();  // joins the replay threads outside the lock their sink takes
}

// The index is the adapter number. Removed adapters keep their place, so numbers stay valid, and
// the state is held by pointer, so references to it survive growth of the vector.
int SimDvb::AddAdapter(Adapter adapter) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  auto state = std::make_unique<AdapterState>();
  state->config = std::move(adapter);
  m_impl->adapters.push_back(std::move(state));
  return int(m_impl->adapters.size()) - 1;
}

void SimDvb::RemoveAdapter(int n) {
  // Declared outside the locked block so that it is destroyed after the lock is released; its
  // thread may be waiting for that lock in OnPackets.
  std::unique_ptr<platform::TsReplay> replay;
  {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    AdapterState& a = *m_impl->adapters.at(size_t(n));
    // The state is only marked, not erased, because open descriptors still refer to it and must
    // get ENODEV.
    a.removed = true;
    a.locked = -1;
    replay = std::move(a.replay);
    // Wakes a poll in progress, which then reports the error and hang-up bits.
    m_impl->changed.notify_all();
  }
}

// This and the other queries return copies made under the lock, so a test can inspect them while a
// replay runs. An adapter number never given out makes at() throw.
std::vector<std::string> SimDvb::SecLog(int n) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->adapters.at(size_t(n))->secLog;
}

std::map<uint32_t, uint32_t> SimDvb::Tuned(int n) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->adapters.at(size_t(n))->tuned;
}

std::vector<std::pair<uint32_t, uint32_t>> SimDvb::LastProperties(int n) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->adapters.at(size_t(n))->lastSet;
}

int SimDvb::TuneCount(int n) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->adapters.at(size_t(n))->tunes;
}

int SimDvb::Locked(int n) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->adapters.at(size_t(n))->locked;
}

uint64_t SimDvb::DvrBytesRead(int n) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->adapters.at(size_t(n))->dvrRead;
}

void SimDvb::InjectCaFault(int n, CaFault fault) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->adapters.at(size_t(n))->ca.faults.insert(fault);
  m_impl->changed.notify_all();
}

void SimDvb::SetCaBusy(int n, bool busy) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  // Needs an adapter configured with a cam; the pointer is not checked here.
  m_impl->adapters.at(size_t(n))->config.cam->SetNeverFree(busy);
  m_impl->changed.notify_all();
}

int SimDvb::CaResets(int n) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->adapters.at(size_t(n))->ca.resets;
}

std::vector<std::string> SimDvb::CaKernelLog(int n) const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->adapters.at(size_t(n))->ca.log;
}

std::string SimDvb::HardwareIdOf(int adapter) { return "sim:adapter" + std::to_string(adapter); }

// The lock must be held for as long as the returned pointer is used, since Close can erase the
// node.
Node* SimDvb::Impl::Find(int fd) {
  auto it = nodes.find(fd);
  if (it == nodes.end()) {
    errno = EBADF;
    return nullptr;
  }
  if (adapters[size_t(it->second.adapter)]->removed) {
    errno = ENODEV;
    return nullptr;
  }
  return &it->second;
}

int SimDvb::Open(const std::string& path, int flags) {
  int n = -1;
  NodeKind kind;
  if (!ParsePath(path, &n, &kind)) return Fail(ENOENT);
  std::lock_guard<std::mutex> guard(m_impl->lock);
  // Opening a removed adapter looks like a missing path (ENOENT), unlike calls on its open
  // descriptors.
  if (size_t(n) >= m_impl->adapters.size() || m_impl->adapters[size_t(n)]->removed)
    return Fail(ENOENT);
  AdapterState& a = *m_impl->adapters[size_t(n)];
  // The simulation answers non-blocking calls only: a blocking open is a fault of the caller.
  if (!(flags & O_NONBLOCK)) return Fail(EINVAL);
  bool writer = (flags & O_ACCMODE) != O_RDONLY;
  switch (kind) {
    case NodeKind::Frontend:
      // One writer at a time, beside any number of read-only openers.
      if (writer && a.frontendWriter) return Fail(EBUSY);
      a.frontendWriter |= writer;
      break;
    case NodeKind::Dvr:
      if (writer) return Fail(EINVAL);
      // OnPackets fills the dvr buffer only while this count is above zero.
      ++a.dvrReaders;
      break;
    case NodeKind::Ca:
      if (!a.config.cam) return Fail(ENOENT);
      if (a.caOpen) return Fail(EBUSY);
      m_impl->CaOpened(a);
      break;
    case NodeKind::Demux:
      break;
  }
  // Numbers only count up, so a closed descriptor is never given out again and its late use yields
  // EBADF.
  int fd = m_impl->nextFd++;
  Node node;
  node.adapter = n;
  node.kind = kind;
  node.flags = flags;
  m_impl->nodes[fd] = std::move(node);
  return fd;
}

int SimDvb::Close(int fd) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  // Looks the node up directly instead of through Find, so that descriptors of a removed adapter
  // can still be closed.
  auto it = m_impl->nodes.find(fd);
  if (it == m_impl->nodes.end()) return Fail(EBADF);
  AdapterState& a = m_impl->Of(it->second);
  switch (it->second.kind) {
    case NodeKind::Frontend:
      // A read-only opener must not free the place that a writer may still hold.
      if ((it->second.flags & O_ACCMODE) != O_RDONLY) a.frontendWriter = false;
      break;
    case NodeKind::Dvr:
      // Unread stream goes with the last reader, so the next one does not start on old packets.
      if (--a.dvrReaders == 0) a.dvr.clear();
      break;
    case NodeKind::Ca:
      a.caOpen = false;
      break;
    case NodeKind::Demux:
      break;
  }
  m_impl->nodes.erase(it);
  return 0;
}

int SimDvb::Ioctl(int fd, unsigned long request, void* arg) {
  // A unique_lock, because a tuning releases it for a while to stop and start replays.
  std::unique_lock<std::mutex> guard(m_impl->lock);
  Node* node = m_impl->Find(fd);
  if (!node) return -1;
  switch (node->kind) {
    case NodeKind::Frontend: return m_impl->FrontendIoctl(guard, *node, request, arg);
    case NodeKind::Demux: return m_impl->DemuxIoctl(*node, request, arg);
    case NodeKind::Ca: return m_impl->CaIoctl(m_impl->Of(*node), request, arg);
    case NodeKind::Dvr: break;
  }
  return Fail(ENOTTY);
}

ssize_t SimDvb::Read(int fd, void* buffer, size_t size) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  Node* node = m_impl->Find(fd);
  if (!node) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  switch (node->kind) {
    case NodeKind::Demux: return m_impl->DemuxRead(*node, out, size);
    case NodeKind::Dvr: return m_impl->DvrRead(m_impl->Of(*node), out, size);
    case NodeKind::Ca: return m_impl->CaRead(m_impl->Of(*node), out, size);
    case NodeKind::Frontend: break;
  }
  return Fail(EINVAL);
}

ssize_t SimDvb::Write(int fd, const void* data, size_t size) {
  std::unique_lock<std::mutex> guard(m_impl->lock);
  Node* node = m_impl->Find(fd);
  if (!node) return -1;
  if (node->kind != NodeKind::Ca) return Fail(EINVAL);
  return m_impl->CaWrite(guard, m_impl->Of(*node), static_cast<const uint8_t*>(data), size);
}

// Reports what the node could deliver now; Poll then reduces it to the events asked for.
short SimDvb::Impl::Readiness(int fd) {
  auto it = nodes.find(fd);
  if (it == nodes.end()) return POLLNVAL;
  Node& node = it->second;
  AdapterState& a = Of(node);
  if (a.removed) return POLLERR | POLLHUP;
  switch (node.kind) {
    case NodeKind::Demux:
      return node.filter.sections.empty() ? 0 : POLLIN;
    case NodeKind::Dvr:
      // A pending overflow counts as readable, otherwise a poller would not make the read that
      // collects EOVERFLOW.
      return (a.dvr.empty() && !a.dvrOverflow) ? 0 : POLLIN;
    case NodeKind::Ca:
      // This call also runs the CA rounds that are due, so polling itself moves the module on.
      return CaRefresh(a) ? POLLIN : 0;
    case NodeKind::Frontend:
      return 0;
  }
  return 0;
}

int SimDvb::Poll(pollfd* fds, nfds_t count, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  // A negative timeout waits one hour rather than without end.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 3600000 : timeoutMs);
  std::unique_lock<std::mutex> guard(m_impl->lock);
  for (;;) {
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
      short r = m_impl->Readiness(fds[i].fd);
      // As with poll(2), the error bits are reported even when the caller did not request them.
      fds[i].revents = short(r & (fds[i].events | POLLERR | POLLHUP | POLLNVAL));
      if (fds[i].revents) ++ready;
    }
    auto now = Clock::now();
    // A timeout of 0 returns after this single pass. Otherwise the wait below releases the lock,
    // which lets OnPackets deliver.
    if (ready || timeoutMs == 0 || now >= deadline) return ready;
    // The module answers on its own clock: look again every few milliseconds.
    m_impl->changed.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(5)));
  }
}

}  // namespace simdvb
