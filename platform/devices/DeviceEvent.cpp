#include "platform/devices/DeviceEvent.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/threads/TickClock.h"

namespace platform {

// What an id names. Shared with the registry, so a signal that races with the event's end
// reaches a live object.
struct DeviceEvent::Target {
  explicit Target(DeviceEventKind k) : kind(k) {
    if (kind != DeviceEventKind::Counting) return;
    fd = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) error = errno;
  }
  ~Target() {
    if (fd >= 0) close(fd);
  }

  void Set() {
    if (kind == DeviceEventKind::AutoReset) {
      event.Set();
    } else if (fd >= 0) {
      std::lock_guard<std::mutex> guard(stampLock);
      stamps.push_back(TickCount());
      ++pending;
      uint64_t one = 1;
      if (write(fd, &one, sizeof one) != sizeof one) {  // counter full: dropped
        --pending;
        stamps.pop_back();
      }
    }
  }

  bool Pending() const {
    return kind == DeviceEventKind::AutoReset ? event.IsSet() : pending.load() > 0;
  }

  bool TakeOne(uint32_t* signalledAt) {
    uint64_t value;
    if (read(fd, &value, sizeof value) != sizeof value) return false;
    --pending;
    // Each written signal pushed its stamp first, so one is here; the oldest goes with it.
    std::lock_guard<std::mutex> guard(stampLock);
    *signalledAt = stamps.front();
    stamps.pop_front();
    return true;
  }

  WaitResult WaitCounting(uint32_t timeoutMs, uint32_t* signalledAt) {
    if (fd < 0) return WaitResult::Timeout;
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == 0xFFFFFFFFu;
    const auto due = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // Another waiter may have taken it: again.
      if (TakeOne(signalledAt)) return WaitResult::Signaled;
      int wait = -1;
      if (!forever) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
        if (left.count() <= 0) return WaitResult::Timeout;
        wait = static_cast<int>(left.count());
      }
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, wait) < 0 && errno != EINTR) return WaitResult::Timeout;
    }
  }

  const DeviceEventKind kind;
  Event event{false, false};
  int fd = -1;
  int error = 0;
  std::atomic<int64_t> pending{0};  // signals written and not yet taken
  std::mutex stampLock;
  std::deque<uint32_t> stamps;  // Counting: the tick count of each pending signal, oldest first
};

namespace {

std::mutex g_lock;
std::unordered_map<uint32_t, std::shared_ptr<DeviceEvent::Target>> g_events;
uint32_t g_next = 1;

std::shared_ptr<DeviceEvent::Target> Find(uint32_t id) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_events.find(id);
  return it == g_events.end() ? nullptr : it->second;
}

}  // namespace

DeviceEvent::DeviceEvent(DeviceEventKind kind) : m_target(std::make_shared<Target>(kind)) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Ids are reused only after a wrap, and never while still registered.
  while (g_next == 0 || g_events.count(g_next)) ++g_next;
  m_id = g_next++;
  g_events.emplace(m_id, m_target);
}

DeviceEvent::~DeviceEvent() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_events.erase(m_id);
}

bool DeviceEvent::IsValid() const {
  return m_target->kind == DeviceEventKind::AutoReset || m_target->fd >= 0;
}

int DeviceEvent::Error() const { return m_target->error; }

int DeviceEvent::Fd() const { return m_target->fd; }

WaitResult DeviceEvent::Wait(uint32_t timeoutMs, uint32_t* signalledAt) {
  uint32_t at = 0;
  WaitResult result = m_target->kind == DeviceEventKind::AutoReset
                          ? m_target->event.Wait(timeoutMs)
                          : m_target->WaitCounting(timeoutMs, &at);
  if (signalledAt && result == WaitResult::Signaled)
    *signalledAt = m_target->kind == DeviceEventKind::AutoReset ? TickCount() : at;
  return result;
}

void DeviceEvent::Set() { m_target->Set(); }

bool SignalDeviceEvent(uint32_t id) {
  auto target = Find(id);
  if (!target) return false;
  target->Set();
  return true;
}

bool KeepDeviceEventSignaled(uint32_t id) {
  auto target = Find(id);
  if (!target) return false;
  if (!target->Pending()) target->Set();
  return true;
}

}  // namespace platform
