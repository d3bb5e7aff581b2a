// The demultiplexer's control interface (output pins by name) and the PID map of its output
// pins. PIDs are checked to 0..8191; a list with one PID out of range is refused whole.
//
// Threading: pin creation, deletion and type changes only while the graph is stopped. PID maps
// may change at any time from any thread, also from inside a callback on the streaming thread;
// they never wait for the streaming thread. A change applies from the next input sample on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/media/MediaType.h"
#include "platform/media/Result.h"

namespace platform::media {

class Pin;

// The numeric codes are those the engine uses.
enum class PidMappingType : int32_t {
  TransportPacket = 0,   // whole 188-byte packets
  ElementaryStream = 1,  // PES packets reassembled to elementary stream with timestamps
  Psi = 2,               // whole sections, one per sample
  TransportPayload = 3,  // the payload of each packet, with its unit-start flag
};

struct PidMapping {
  uint16_t pid;
  PidMappingType type;
  friend bool operator==(const PidMapping&, const PidMapping&) = default;
};

class IPidMap {
 public:
  virtual ~IPidMap() = default;
  // Maps the PIDs on this pin with the type (a PID already mapped here takes the new type).
  virtual Result MapPids(std::span<const uint32_t> pids, PidMappingType type) = 0;
  // Unmaps the PIDs from this pin; PIDs not mapped here are ignored.
  virtual Result UnmapPids(std::span<const uint32_t> pids) = 0;
  // The PIDs mapped on this pin, in ascending order.
  virtual std::vector<PidMapping> EnumPidMap() const = 0;

  Result MapPid(uint32_t pid, PidMappingType type) { return MapPids({&pid, 1}, type); }
  Result UnmapPid(uint32_t pid) { return UnmapPids({&pid, 1}); }
  Result UnmapAll();
};

struct DemuxStatistics {
  uint64_t packets = 0;          // packets looked at
  uint64_t syncLosses = 0;       // times the stream lost the packet sync
  uint64_t droppedBytes = 0;     // bytes skipped to find the sync again
  uint64_t transportErrors = 0;  // packets with the transport error indicator
  uint64_t badAdaptation = 0;    // packets with an impossible adaptation field
  uint64_t continuityErrors = 0; // packets lost before a mapped packet
  uint64_t duplicates = 0;       // repeated packets of a mapped PID, dropped
  uint64_t pesErrors = 0;        // PES packets dropped for lengths past their data
  uint64_t sectionErrors = 0;    // sections dropped for lengths past their data
};

class IDemuxControl {
 public:
  virtual ~IDemuxControl() = default;
  virtual Result CreateOutputPin(const std::string& name, const MediaType& type, Pin** pin) = 0;
  virtual Result DeleteOutputPin(const std::string& name) = 0;
  virtual Result SetOutputPinMediaType(const std::string& name, const MediaType& type) = 0;
  virtual DemuxStatistics GetStatistics() const = 0;
};

}  // namespace platform::media
