// A constant-rate transport stream of one loop: every unit is placed in packet slots between its
// ready time and its deadline, PCRs are stamped with the time of their slot (a PCR PID gets a
// packet with only a PCR when it has had none for 40 ms), unused slots become null packets.
//
// The loop point: all streams end exactly at the loop length and the file restarts with the
// time base at 0. The first packet of every timed PID carries the discontinuity indicator
// (for the PCR PIDs the time base discontinuity), and every PID carries a multiple of 16
// packets with payload, so the continuity counters run on across the loop point without a gap.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/demo/TsPacketiser.h"

namespace demo {

class CTsMultiplexer {
 public:
  explicit CTsMultiplexer(int64_t loopTicks);

  void Add(TsUnit unit);

  // Aligns the continuity counters, packetises, and finds the lowest packet rate (from a quarter
  // above the payload upwards) at which every PES arrives before its decoding time.
  bool Run(std::string& error);

  const std::vector<uint8_t>& Stream() const { return m_stream; }
  size_t PacketCount() const { return m_stream.size() / kTsPacketSize; }
  uint64_t BitRate() const;  // bits per second

 private:
  struct Entry {
    TsUnit unit;
    std::vector<TsPacket> packets;
  };
  struct Queue {
    std::vector<size_t> entries;  // indices into m_entries, in sending order
    size_t next = 0;
    size_t packet = 0;
  };
  struct PcrState {
    bool started = false;  // a packet of the PID is out
    size_t lastPcrSlot = 0;
    uint8_t continuity = 0x0F;  // of the last packet with payload: the loop's last is 15
  };
  bool Schedule(size_t slots, std::string& error);
  // A PCR PID whose last PCR is too old, or that has not started yet.
  bool PcrDue(const std::map<uint16_t, PcrState>& pcrPids, size_t slot, int64_t slots,
              uint16_t& pid) const;
  Queue* NextQueue(const std::vector<Queue*>& queues, int64_t now, int64_t slots) const;
  uint64_t PcrOfSlot(size_t slot, size_t slots) const;

  int64_t m_loopTicks;
  std::vector<TsUnit> m_units;
  std::vector<Entry> m_entries;
  std::vector<uint8_t> m_stream;
};

}  // namespace demo
