/*
 * Works out which PIDs to map and unmap by comparing the wanted set with the mapped one. Attach
 * and Want change one side under the lock and then call Apply, which expects the lock to be held.
 */
#include "platform/media/UpstreamPids.h"

#include <vector>

namespace platform::media {

void UpstreamPids::Attach(IPidMap* map) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_map && !map) {
    std::vector<uint32_t> pids(m_mapped.begin(), m_mapped.end());
    if (!pids.empty()) (void)m_map->UnmapPids(pids);
  }
  m_map = map;
  m_mapped.clear();
  Apply();
}

void UpstreamPids::Want(const std::set<uint16_t>& pids) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_wanted = pids;
  Apply();
}

std::set<uint16_t> UpstreamPids::Mapped() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_mapped;
}

// Wanted {16, 17} with mapped {16, 20} maps 17 and unmaps 20. Without a map the wanted set just
// waits for the next Attach.
void UpstreamPids::Apply() {
  if (!m_map) return;
  std::vector<uint32_t> add, remove;
  for (uint16_t pid : m_wanted)
    if (!m_mapped.count(pid)) add.push_back(pid);
  for (uint16_t pid : m_mapped)
    if (!m_wanted.count(pid)) remove.push_back(pid);
  if (!remove.empty()) (void)m_map->UnmapPids(remove);
  if (!add.empty() && Failed(m_map->MapPids(add, m_type))) return;
  m_mapped = m_wanted;
}

}  // namespace platform::media
