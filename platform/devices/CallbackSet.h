// A set of callbacks that one thread calls while others add and remove them. Remove waits for
// a call in progress: once it returns, the callback is not running and is never called again.
// Neither Add nor Remove may be called from inside a callback.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

template <typename Callback>
class CallbackSet {
 public:
  // A non-zero id, or 0 for an empty callback.
  uint64_t Add(Callback callback) {
    if (!callback) return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    uint64_t id = m_next++;
    m_callbacks.emplace(id, std::move(callback));
    return id;
  }

  void Remove(uint64_t id) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_callbacks.erase(id);
  }

  // Calls every callback with the arguments; true when there was at least one.
  template <typename... Args>
  bool Call(Args&&... args) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& [id, callback] : m_callbacks) callback(args...);
    return !m_callbacks.empty();
  }

 private:
  std::mutex m_lock;  // held while callbacks run
  std::map<uint64_t, Callback> m_callbacks;
  uint64_t m_next = 1;
};

}  // namespace platform
