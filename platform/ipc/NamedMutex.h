// A mutex named across the processes under the same platform root: an exclusive flock on the
// name's lock file, which the kernel releases when its holder dies, so a killed holder never
// leaves it taken.
//
// Like the system's named mutex it is owned by a thread and recursive, and every object of one
// name in a process is the same mutex: the holding thread may lock again, through any of them,
// and must unlock as often. A child made by fork() starts with no mutex held and opens its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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

  struct Shared;

 private:
  NamedMutex(std::string name, std::shared_ptr<Shared> shared)
      : m_name(std::move(name)), m_shared(std::move(shared)) {}

  std::string m_name;
  std::shared_ptr<Shared> m_shared;  // one per name in the process
};

}  // namespace platform
