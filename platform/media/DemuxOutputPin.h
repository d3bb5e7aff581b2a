// An output pin of the demultiplexer: its PID map, and the batch of whole transport packets it
// collects during one input sample. A receiver that takes pieces (IPieceInput) gets the batch
// as the runs of packets where they lie in the input; any other gets them copied into one
// buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/IDemux.h"
#include "platform/media/IPieceInput.h"
#include "platform/media/Pin.h"
#include "platform/ts/Packet.h"

namespace platform::media {

class TsDemux;

class DemuxOutputPin : public Pin, public IPidMap {
 public:
  // A batch this large is passed on before the input sample ends.
  static constexpr size_t kBatchLimit = 64 * 1024;

  DemuxOutputPin(TsDemux& demux, std::string name, const MediaType& type);

  Result MapPids(std::span<const uint32_t> pids, PidMappingType type) override;
  Result UnmapPids(std::span<const uint32_t> pids) override;
  std::vector<PidMapping> EnumPidMap() const override;

  // Streaming thread: collects whole packets (one, or a run of them as they lie); true when
  // these are the first since the last flush. They must stay valid until the flush: a receiver
  // that takes pieces reads them where they lie. `arrival` is the input sample's
  // (Sample::arrival); a batch takes its first packets'.
  bool AppendPackets(const uint8_t* packets, size_t size, bool lost, int64_t arrival);
  void FlushBatch();
  size_t BatchSize() const { return m_batchSize; }
  void DropBatch() {
    m_batchSize = 0;
    m_pieces.clear();
  }

  // The pin's connection was made or broken (the graph is stopped): finds the receiver anew.
  void ConnectionChanged();

 private:
  // The demultiplexer passes a batch on once it reaches kBatchLimit, so a batch holds less
  // than that and one packet more.
  static constexpr size_t kBatchCapacity = kBatchLimit + ts::kPacketSize;

  TsDemux& m_demux;
  std::unique_ptr<uint8_t[]> m_batch;
  size_t m_batchSize = 0;
  // The receiver of the batches, when it takes pieces: found when the pin is connected, not
  // for every batch.
  IPieceInput* m_pieceInput = nullptr;
  std::vector<iovec> m_pieces;  // the batch, then, as it lies
  bool m_batchLost = false;
  int64_t m_batchArrival = kNoTime;
};

}  // namespace platform::media
