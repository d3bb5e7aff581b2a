// Keeps a set of PIDs mapped on the upstream demultiplexer pin a component's input is
// connected to, for components that add the PIDs they need on their own (section source,
// program list). Any thread; the lock is a leaf below the component's own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

#include "platform/media/IDemux.h"

namespace platform::media {

class UpstreamPids {
 public:
  explicit UpstreamPids(PidMappingType type) : m_type(type) {}

  // The input was connected to a pin with this map (maps the wanted PIDs), or disconnected
  // (nullptr: unmaps what was mapped while the old map still exists).
  void Attach(IPidMap* map);
  // The PIDs wanted from now on: new ones are mapped, ones no longer wanted unmapped.
  void Want(const std::set<uint16_t>& pids);
  std::set<uint16_t> Mapped() const;

 private:
  void Apply();

  const PidMappingType m_type;
  mutable std::mutex m_lock;
  IPidMap* m_map = nullptr;
  std::set<uint16_t> m_wanted;
  std::set<uint16_t> m_mapped;
};

}  // namespace platform::media
