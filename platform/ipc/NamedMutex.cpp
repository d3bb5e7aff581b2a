#include "platform/ipc/NamedMutex.h"

#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/ipc/IpcFiles_p.h"

namespace platform {

using ipc_detail::FlockRetry;
using Clock = std::chrono::steady_clock;

// The process's side of one named mutex. The flock belongs to the open lock file, not to a
// thread, so the threads of the process first take turns at the gate. (A mutex and a condition
// rather than std::timed_mutex: its timed lock, pthread_mutex_clocklock, is not seen by the
// thread sanitizer, which then reports the unlock of a mutex it never saw taken.)
struct NamedMutex::Shared {
  explicit Shared(int lockFd) : fd(lockFd) {}
  ~Shared() { close(fd); }
  bool EnterGate(Clock::time_point deadline, bool limited);
  void LeaveGate();
  bool LockFile(Clock::time_point deadline, bool limited);

  int fd;
  std::mutex gate;
  std::condition_variable gateFree;
  bool gateTaken = false;
  std::atomic<std::thread::id> owner{};
  unsigned depth = 0;  // touched by the owner only
};

namespace {

// The named mutexes open in this process, by escaped name.
struct Registry {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<NamedMutex::Shared>> byName;
};

Registry& TheRegistry() {
  static Registry registry;
  static std::once_flag forkHandlers;
  // A forked child must not share the parent's lock files: it would share its locks.
  std::call_once(forkHandlers, [] {
    pthread_atfork([] { registry.lock.lock(); }, [] { registry.lock.unlock(); },
                   [] {
                     registry.byName.clear();
                     registry.lock.unlock();
                   });
  });
  return registry;
}

}  // namespace

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name, int* error) {
  auto fail = [error](int err) {
    if (error) *error = err;
    return std::unique_ptr<NamedMutex>();
  };
  if (name.empty()) return fail(EINVAL);
  std::string escaped = ipc_detail::EscapeName(name);
  if (escaped.empty()) return fail(ENAMETOOLONG);
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  std::shared_ptr<Shared> shared = registry.byName[escaped].lock();
  if (!shared) {
    int fd = ipc_detail::OpenLockFile(escaped, ".mutex");
    if (fd < 0) return fail(errno);
    shared = std::make_shared<Shared>(fd);
    registry.byName[escaped] = shared;
  }
  if (error) *error = 0;
  // The constructor is private: only Open makes mutexes.
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::string(name), std::move(shared)));
}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::Lock(uint32_t timeoutMs) {
  Shared& s = *m_shared;
  if (s.owner.load() == std::this_thread::get_id()) {
    ++s.depth;
    return true;
  }
  bool limited = timeoutMs != kNoTimeLimit;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  if (!s.EnterGate(deadline, limited)) return false;
  if (!s.LockFile(deadline, limited)) {
    s.LeaveGate();
    return false;
  }
  s.owner.store(std::this_thread::get_id());
  s.depth = 1;
  return true;
}

bool NamedMutex::Shared::EnterGate(Clock::time_point deadline, bool limited) {
  std::unique_lock<std::mutex> guard(gate);
  auto free = [this] { return !gateTaken; };
  if (!limited) {
    gateFree.wait(guard, free);
  } else if (!gateFree.wait_until(guard, deadline, free)) {
    return false;
  }
  gateTaken = true;
  return true;
}

void NamedMutex::Shared::LeaveGate() {
  {
    std::lock_guard<std::mutex> guard(gate);
    gateTaken = false;
  }
  gateFree.notify_one();
}

bool NamedMutex::Shared::LockFile(Clock::time_point deadline, bool limited) {
  if (!limited) return FlockRetry(fd, LOCK_EX);
  // flock has no time limit: poll, backing off from 1 ms to 10 ms.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (FlockRetry(fd, LOCK_EX | LOCK_NB)) return true;
    if (errno != EWOULDBLOCK) return false;
    Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

bool NamedMutex::Unlock() {
  Shared& s = *m_shared;
  if (s.owner.load() != std::this_thread::get_id()) return false;
  if (--s.depth > 0) return true;
  s.owner.store(std::thread::id());
  FlockRetry(s.fd, LOCK_UN);
  s.LeaveGate();
  return true;
}

}  // namespace platform
