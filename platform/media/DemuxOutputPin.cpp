/*
 * Collects the transport packets meant for one output pin into a batch and passes the batch to the
 * connected receiver in one call. AppendPackets either notes where the packets lie or copies them,
 * as decided when the pin was connected, and FlushBatch hands over the result. The PID map calls
 * go to the demultiplexer, with this pin as the key.
 */
#include "platform/media/DemuxOutputPin.h"

#include <cstring>

#include "platform/media/TsDemux.h"
#include "platform/ts/Packet.h"

namespace platform::media {

// The PIDs are copied out before any is unmapped; an empty map counts as success.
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

bool DemuxOutputPin::AppendPackets(const uint8_t* packets, size_t size, bool lost,
                                   int64_t arrival) {
  const bool first = m_batchSize == 0;
  if (first) m_batchArrival = arrival;
  if (m_pieceInput) {
    iovec* last = m_pieces.empty() ? nullptr : &m_pieces.back();
    // A run that starts where the last piece ends extends it: packets at offsets 0 and 188 become
    // one piece of 376 bytes, while a gap starts a new piece.
    if (last && static_cast<const uint8_t*>(last->iov_base) + last->iov_len == packets)
      last->iov_len += size;
    else
      m_pieces.push_back(iovec{const_cast<uint8_t*>(packets), size});
  } else {
    if (m_batchSize + size > kBatchCapacity) FlushBatch();  // never past the buffer
    if (!m_batch) m_batch = std::make_unique_for_overwrite<uint8_t[]>(kBatchCapacity);
    std::memcpy(m_batch.get() + m_batchSize, packets, size);
  }
  m_batchSize += size;
  // A loss sticks to the whole batch until it is flushed; DropBatch alone leaves it set.
  m_batchLost = m_batchLost || lost;
  return first;
}

void DemuxOutputPin::ConnectionChanged() {
  // A batch is gathered for one receiver: as pieces where they lie, or copied.
  DropBatch();
  m_batchLost = false;
  // Without a connection or without piece support this is null, which selects copying.
  m_pieceInput = ConnectedTo() ? ConnectedTo()->Owner().Query<IPieceInput>() : nullptr;
}

void DemuxOutputPin::FlushBatch() {
  if (m_batchSize == 0) return;
  if (m_pieceInput) {
    m_pieceInput->ReceivePieces(*ConnectedTo(), m_pieces, m_batchLost);
    DropBatch();
    m_batchLost = false;
    return;
  }
  Sample sample;
  sample.data = m_batch.get();
  sample.size = m_batchSize;
  sample.discontinuity = m_batchLost;
  sample.arrival = m_batchArrival;
  Deliver(sample);
  m_batchSize = 0;
  m_batchLost = false;
}

}  // namespace platform::media
