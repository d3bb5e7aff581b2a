// "Demux": the MPEG-2 transport stream demultiplexer. One input of transport packets (any
// chunking, the sync is found and kept); output pins created by name, each with a PID map
// whose entries choose how the PID leaves (IDemux.h). Corrupt input (lost sync, transport
// errors, impossible adaptation fields, PES or section lengths past the data) is counted in
// the statistics and dropped; nothing is ever read outside the received bytes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/IDemux.h"
#include "platform/ts/Packet.h"

namespace platform::media {

class DemuxOutputPin;
struct DemuxRoute;
struct DemuxRouteTable;
struct DemuxCounters;

class TsDemux : public Component, public IDemuxControl {
 public:
  TsDemux();
  ~TsDemux() override;

  Pin* Input() const { return m_input; }

  // IDemuxControl
  Result CreateOutputPin(const std::string& name, const MediaType& type, Pin** pin) override;
  Result DeleteOutputPin(const std::string& name) override;
  Result SetOutputPinMediaType(const std::string& name, const MediaType& type) override;
  DemuxStatistics GetStatistics() const override;

  // Component
  Result ChangeState(GraphState from, GraphState to) override;
  void Receive(Pin& input, const Sample& sample) override;
  void Connected(Pin& pin) override;
  void Disconnected(Pin& pin) override;

 private:
  friend class DemuxOutputPin;
  Result Map(DemuxOutputPin* pin, std::span<const uint32_t> pids, PidMappingType type);
  Result Unmap(DemuxOutputPin* pin, std::span<const uint32_t> pids);
  std::vector<PidMapping> Enum(const DemuxOutputPin* pin) const;
  void RemoveRoutesOf(DemuxOutputPin* pin);
  void Publish(std::vector<DemuxRoute> routes);
  std::shared_ptr<const DemuxRouteTable> Table() const;

  using RouteTablePtr = std::shared_ptr<const DemuxRouteTable>;
  // The table goes on to the newest one when the map changes during the sample.
  void Feed(const uint8_t* data, size_t size, RouteTablePtr& table);
  void Process(const uint8_t* data, size_t size, RouteTablePtr& table);
  // Counts the bytes up to the sync byte found as lost sync; returns `sync`.
  const uint8_t* Resync(const uint8_t* data, const uint8_t* sync);
  void ProcessPacket(const uint8_t* packet, const DemuxRouteTable& table);
  // Whole packets of one pin that lie one after another in the input, appended as one piece.
  struct PacketRun {
    DemuxOutputPin* pin = nullptr;
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    bool lost = false;
    size_t room = 0;       // the run's bytes that reach the batch limit
    uint64_t packets = 0;  // taken without ProcessPacket, not yet counted
  };
  // From `data`, the packets with payload only and no error, of unmapped PIDs or of PIDs whose
  // one route takes whole packets (a recording's): no parse beyond the header. Returns where it
  // stopped: at a packet that needs ProcessPacket, a map change, or the end of whole packets.
  const uint8_t* TakePlainPackets(const uint8_t* data, const uint8_t* end,
                                  const DemuxRouteTable& table, PacketRun& run);
  void EndRun(PacketRun& run);
  void FlushBatches();
  void ResetStreams();

  Pin* m_input;
  std::unique_ptr<DemuxCounters> m_counters;
  mutable std::mutex m_tableLock;  // guards m_table; never held while data is delivered
  std::shared_ptr<const DemuxRouteTable> m_table;
  std::atomic<uint64_t> m_tableVersion{0};  // m_table's version, read without the lock
  // Streaming thread only:
  std::vector<uint8_t> m_carry;    // bytes of an unfinished or unconfirmed packet
  int64_t m_arrival = kNoTime;     // of the sample being read (Sample::arrival)
  std::vector<uint8_t> m_scratch;  // the carry joined with the next sample
  bool m_inSync = true;
  std::vector<DemuxOutputPin*> m_pendingBatches;
};

}  // namespace platform::media
