// Watches one device of the device layer for its removal, for as long as the watch lives.
// The callback runs on the thread that removes the device (or the layer's watch thread); it
// must return quickly. After the watch is destroyed the callback is not running and is never
// called again.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace platform::media {

class RemovalWatch {
 public:
  RemovalWatch(std::string hardwareId, std::function<void()> onRemoved = {});
  ~RemovalWatch();
  RemovalWatch(const RemovalWatch&) = delete;
  RemovalWatch& operator=(const RemovalWatch&) = delete;

  bool Removed() const { return m_removed.load(std::memory_order_acquire); }

 private:
  const std::string m_hardwareId;
  std::function<void()> m_onRemoved;
  std::atomic<bool> m_removed{false};
  uint64_t m_id = 0;
};

}  // namespace platform::media
