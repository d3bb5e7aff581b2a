// The section source's interface: CRC-checked sections by PID, table id and mask on a
// callback, the PMT PIDs of the current PAT, and streams of sections for polling readers.
//
// Threading contract:
// - The callback runs on the source's own delivery thread, one section at a time, never on the
//   caller's thread and never twice at once. The bytes (table id through CRC_32) are valid for
//   the call only. It must return quickly; it may call back into this interface.
// - Every operation may be called from any thread, also from inside the callback and while the
//   caller holds its own locks. None waits for the delivery thread or the stream: they return
//   quickly, and the source queues sections meanwhile.
// - The stream that feeds the source: a live source (receiver, network) is never held, a full
//   queue drops and counts; a file source (ConsumerPacing.h) is held until there is room, so
//   a file read faster than real time loses nothing.
// - The one exception: SetSectionCallback with a null callback returns only when no callback
//   runs any more, and none starts afterwards. Call it without holding a lock the callback may
//   wait for. Called from inside the callback it returns at once; that call is the last one.
// - Stopping the graph stops the delivery thread: no callback runs after the stop returns.
// - The source keeps nothing the caller passes beyond the call (PMT list and filter values are
//   copied).
// - The source maps the PIDs it needs on the demultiplexer pin it is connected to: PAT, SDT
//   and EIT always, the PIDs of its filters, PMT list and open streams while they exist, and,
//   while a filter asks for the PAT, the PMT PIDs the newest PAT names, from the packet after
//   that PAT on (a PAT's PMTs are not lost while the callback has yet to list their PIDs).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/media/Result.h"
#include "platform/media/SectionStream.h"

namespace platform::media {

struct SectionSourceStatistics {
  uint64_t received = 0;    // sections that reached the source
  uint64_t crcErrors = 0;   // dropped: the CRC_32 did not check
  uint64_t malformed = 0;   // dropped: length field does not match the data
  uint64_t queueDrops = 0;  // dropped: the delivery queue was full
  uint64_t delivered = 0;   // callbacks made
  uint64_t discarded = 0;   // still queued at a stop, or cut short by it
  uint64_t unrequested = 0; // checked, but no filter of the callback asked for it (a section
                            // stream may have taken it)
};
// Each section received is in exactly one other counter once the source stands still:
// received = delivered + crcErrors + malformed + queueDrops + discarded + unrequested.

class ISectionSource {
 public:
  using SectionCallback = void (*)(const uint8_t* section, uint32_t length, uintptr_t context);

  virtual ~ISectionSource() = default;

  virtual Result SetSectionCallback(SectionCallback callback, uintptr_t context) = 0;
  // PMT PIDs (low 13 bits used); their PMT sections (table id 0x02) reach the callback without a
  // filter. An empty list clears it.
  virtual Result SetPmtPidList(std::span<const uint32_t> pids) = 0;
  // A section of the PID reaches the callback when (table id & mask) == (tableId & mask). An
  // identical filter is kept once. InvalidArg for PIDs above 8191.
  virtual Result AddFilter(uint32_t pid, uint8_t tableId, uint8_t mask) = 0;
  // Removes every filter of the PID.
  virtual Result RemoveFilter(uint32_t pid) = 0;
  // Removes every filter; the PMT list stays.
  virtual Result ResetFilters() = 0;

  // Opens a stream of the PID's sections admitted by table id and mask (nullptr for a PID above
  // 8191). It fills until closed with CloseSectionStream.
  virtual std::shared_ptr<SectionStream> OpenSectionStream(uint32_t pid, uint8_t tableId,
                                                           uint8_t mask) = 0;
  virtual void CloseSectionStream(const std::shared_ptr<SectionStream>& stream) = 0;

  virtual SectionSourceStatistics GetStatistics() const = 0;
};

}  // namespace platform::media
