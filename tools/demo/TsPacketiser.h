// Cutting PES packets and sections into 188-byte transport packets: PID, payload start,
// continuity counter, adaptation fields for PCR, random access, discontinuity and stuffing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ts/Packet.h"

namespace demo {

constexpr size_t kTsPacketSize = platform::ts::kPacketSize;
constexpr size_t kTsPayloadSize = platform::ts::kPayloadSize;
constexpr uint16_t kNullPid = platform::ts::kNullPid;

// One PES packet, or one section behind its pointer_field, with what the multiplexer needs to
// place it. Times are 90 kHz ticks from the loop start.
struct TsUnit {
  uint16_t pid = kNullPid;
  std::vector<uint8_t> payload;
  int64_t ready = 0;            // not sent before
  int64_t deadline = 0;         // sent by then: the order among ready units
  bool strictDeadline = false;  // a PES is late after its decoding time: a failure
  bool psi = false;             // the last packet is padded with 0xFF after the section
  bool wholePackets = false;    // fills payload.size() / 184 packets exactly (teletext)
  bool pcr = false;             // the first packet carries the PCR
  bool randomAccess = false;    // the PES starts with a key frame
  bool discontinuity = false;   // the first packet after the loop point of its PID
  int extraPackets = 0;         // spread over more packets than needed (AlignContinuity)
};

struct TsPacket {
  std::array<uint8_t, kTsPacketSize> bytes;
  bool hasPcr;  // bytes 6-11 wait for the PCR of the packet's place in the stream
};

// Packets the unit needs at least and can be spread over at most (one payload byte each).
int MinPackets(const TsUnit& unit);
int MaxPackets(const TsUnit& unit);

// The PCR (27 MHz) into the adaptation field of a packet made with hasPcr.
void WritePcr(TsPacket& packet, uint64_t pcr27MHz);

// Gives units extra packets so that every PID carries a multiple of 16 packets in the loop:
// the continuity counter of the loop's last packet is then followed by that of its first.
// False, with the error, when a PID has no unit that can grow.
bool AlignContinuity(std::vector<TsUnit>& units, std::string& error);

class CTsPacketiser {
 public:
  // The packets of the unit (MinPackets + extraPackets of them), with the PID's continuity
  // counter running on from the previous unit of that PID. Empty for an empty payload or a
  // wholePackets unit that does not fill whole packets.
  std::vector<TsPacket> Packetise(const TsUnit& unit);

 private:
  std::array<uint8_t, 8192> m_continuity{};
};

}  // namespace demo
