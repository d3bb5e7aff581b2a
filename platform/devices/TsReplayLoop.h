// Makes a looped transport-stream file play as one endless broadcast: every pass after the first
// carries its program clock references and PES timestamps moved on by the length of a pass, so
// the time line runs on across the loop point without a jump, and its continuity counters go on
// from those of the pass before; and the broadcast clock (time and
// date tables, time offset table) and the guide's event times are moved to the machine's clock.
//
// The clock tables tell the machine's time from the first pass on and run on with each pass. The
// events are moved once, by the distance between a fixed moment of the machine's clock (the
// first replay of the process) and the file's clock, rounded to whole minutes: the guide stays
// put while the broadcast plays and across retuning, and programmes begin on the minute. A file
// whose clock lies ahead of the machine's (a broadcast day still to come) keeps its clock and
// events; its clock only runs on from pass to pass.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ts/SectionAssembler.h"

namespace platform {

class TsReplayLoop {
 public:
  // Studies one pass of whole packets. `machineUtc` is the machine's time now (seconds since
  // 1970), which the file's first clock table is moved to; `guideUtc` is the moment the file's
  // first clock table stands for in the guide.
  TsReplayLoop(const std::vector<uint8_t>& pass, int64_t machineUtc, int64_t guideUtc);

  // Whether the file has one steady time base, so passes can follow each other seamlessly.
  bool Continuous() const { return m_passTicks > 0; }
  // The length of a pass in 90 kHz ticks (0 when not continuous).
  int64_t PassTicks() const { return m_passTicks; }

  // Writes pass number `loop` (0 for the first) of the original packets into `out`.
  void MakePass(const std::vector<uint8_t>& pass, uint64_t loop, std::vector<uint8_t>& out) const;

 private:
  struct Section {
    std::vector<ts::SectionAssembler::Piece> pieces;  // where its bytes lie in the pass
  };
  void FindPassLength(const std::vector<uint8_t>& pass);
  void FindSections(const std::vector<uint8_t>& pass);
  // The section's bytes as they stand in `from` (a pass).
  static void Gather(const Section& section, const std::vector<uint8_t>& from,
                     std::vector<uint8_t>& bytes);
  void MoveSection(const Section& section, std::vector<uint8_t>& out, int64_t clockShift) const;

  int64_t m_passTicks = 0;
  std::vector<uint32_t> m_payloadPackets;  // per PID: packets with payload in a pass
  std::vector<uint32_t> m_pcrs, m_pts, m_dts;  // offsets of the fields in the pass
  std::vector<uint32_t> m_discontinuities;     // offsets of packets that announce one
  std::vector<Section> m_sections;  // time tables and event tables
  bool m_hasClock = false;
  int64_t m_clockShift = 0;  // seconds added to the clock tables in the first pass
  int64_t m_eventShift = 0;  // seconds added to the event times in every pass
};

}  // namespace platform
