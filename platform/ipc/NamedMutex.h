// A mutex named across the processes under the same platform root: an exclusive flock on the
// name's lock file, which the kernel releases when its holder dies, so a killed holder never
// leaves it taken.
//
// Like the system's named mutex it is owned by a thread and recursive: the holding thread may
// lock again and must unlock as often. Two objects of the same name exclude each other also
// within one process. Objects are not to be used across fork(): a child opens its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

class NamedMutex {
 public:
  static constexpr uint32_t kNoTimeLimit = 0xFFFFFFFFu;

  // Opens the mutex of this name (creating its lock file, mode 0600). nullptr on failure, with
  // the reason in *error: EINVAL for an empty name, ENAMETOOLONG for a name of more than 200
  // bytes after escaping, else the errno of the failed call.
  static std::unique_ptr<NamedMutex> Open(std::string_view name, int* error = nullptr);

  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  // Waits until the calling thread holds the mutex, at most timeoutMs (kNoTimeLimit: without
  // limit). False on time-out or failure.
  bool Lock(uint32_t timeoutMs = kNoTimeLimit);
  // Releases one level of the calling thread's hold. False when the thread does not hold it.
  bool Unlock();

  const std::string& Name() const { return m_name; }

 private:
  NamedMutex(std::string name, int fd) : m_name(std::move(name)), m_fd(fd) {}
  bool LockFile(uint32_t timeoutMs);

  std::string m_name;
  int m_fd;
  // Serialises the threads of this object: the flock is held by the open file, not by a thread.
  std::timed_mutex m_threads;
  std::atomic<std::thread::id> m_owner{};
  unsigned m_depth = 0;
};

}  // namespace platform
