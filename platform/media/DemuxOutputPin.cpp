#include "platform/media/DemuxOutputPin.h"

#include "platform/media/TsDemux.h"
#include "platform/ts/Packet.h"

namespace platform::media {

Result IPidMap::UnmapAll() {
  std::vector<uint32_t> pids;
  for (const PidMapping& m : EnumPidMap()) pids.push_back(m.pid);
  return pids.empty() ? Result::Ok : UnmapPids(pids);
}

DemuxOutputPin::DemuxOutputPin(TsDemux& demux, std::string name, const MediaType& type)
    : Pin(demux, std::move(name), PinDirection::Output, {type}), m_demux(demux) {}

Result DemuxOutputPin::MapPids(std::span<const uint32_t> pids, PidMappingType type) {
  return m_demux.Map(this, pids, type);
}

Result DemuxOutputPin::UnmapPids(std::span<const uint32_t> pids) {
  return m_demux.Unmap(this, pids);
}

std::vector<PidMapping> DemuxOutputPin::EnumPidMap() const { return m_demux.Enum(this); }

bool DemuxOutputPin::AppendPackets(const uint8_t* packets, size_t size, bool lost) {
  bool first = m_batch.empty();
  if (first) m_batch.reserve(kBatchLimit);
  m_batch.insert(m_batch.end(), packets, packets + size);
  m_batchLost = m_batchLost || lost;
  return first;
}

void DemuxOutputPin::FlushBatch() {
  if (m_batch.empty()) return;
  Sample sample;
  sample.data = m_batch.data();
  sample.size = m_batch.size();
  sample.discontinuity = m_batchLost;
  Deliver(sample);
  m_batch.clear();
  m_batchLost = false;
}

}  // namespace platform::media
