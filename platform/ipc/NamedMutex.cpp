#include "platform/ipc/NamedMutex.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/ipc/IpcFiles_p.h"

namespace platform {

using ipc_detail::FlockRetry;

std::unique_ptr<NamedMutex> NamedMutex::Open(std::string_view name, int* error) {
  int err = 0;
  int fd = -1;
  std::string escaped = ipc_detail::EscapeName(name);
  if (name.empty()) {
    err = EINVAL;
  } else if (escaped.empty()) {
    err = ENAMETOOLONG;
  } else {
    fd = ipc_detail::OpenLockFile(escaped, ".mutex");
    if (fd < 0) err = errno;
  }
  if (error) *error = err;
  if (err) return nullptr;
  // The constructor is private: only Open makes mutexes.
  return std::unique_ptr<NamedMutex>(new NamedMutex(std::string(name), fd));
}

NamedMutex::~NamedMutex() { close(m_fd); }

bool NamedMutex::Lock(uint32_t timeoutMs) {
  if (m_owner.load() == std::this_thread::get_id()) {
    ++m_depth;
    return true;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  if (timeoutMs == kNoTimeLimit) {
    m_threads.lock();
  } else if (!m_threads.try_lock_until(deadline)) {
    return false;
  }
  uint32_t left = kNoTimeLimit;
  if (timeoutMs != kNoTimeLimit) {
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    left = static_cast<uint32_t>(std::max<int64_t>(0, rest.count()));
  }
  if (!LockFile(left)) {
    m_threads.unlock();
    return false;
  }
  m_owner.store(std::this_thread::get_id());
  m_depth = 1;
  return true;
}

bool NamedMutex::LockFile(uint32_t timeoutMs) {
  if (timeoutMs == kNoTimeLimit) return FlockRetry(m_fd, LOCK_EX);
  // flock has no time limit: poll, backing off from 1 ms to 10 ms.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (FlockRetry(m_fd, LOCK_EX | LOCK_NB)) return true;
    if (errno != EWOULDBLOCK) return false;
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(10));
  }
}

bool NamedMutex::Unlock() {
  if (m_owner.load() != std::this_thread::get_id()) return false;
  if (--m_depth > 0) return true;
  m_owner.store(std::thread::id());
  FlockRetry(m_fd, LOCK_UN);
  m_threads.unlock();
  return true;
}

}  // namespace platform
