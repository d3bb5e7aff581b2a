// Makes a looped transport-stream file play as one endless broadcast: every pass after the first
// carries its program clock references and PES timestamps moved on by the length of a pass, so
// the time line runs on across the loop point without a jump, and its continuity counters go on
// from those of the pass before; and the broadcast clock (time and
// date tables, time offset table) and the guide's event times are moved to the machine's clock.
//
// The clock tables tell the machine's time from the first pass on and run on with each pass. The
// events are moved by whole days, from the file's broadcast day to the day of a fixed moment of
// the machine's clock (the first replay of the process): a programme keeps its time of day on
// every start, and the guide stays put while the broadcast plays and across retuning. The
// present/following table of a service whose schedule the file carries names, on every pass,
// the events of that schedule running at the pass's clock and after it, as a broadcaster's
// would; its sections keep their size (the room an event leaves is filled with stuffing
// descriptors), so only sections with room for the event are rewritten. A file whose clock lies
// ahead of the machine's (a broadcast day still to come) keeps its clock and events; its clock
// only runs on from pass to pass.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/ts/SectionAssembler.h"

namespace platform {

class TsReplayLoop {
 public:
  // Studies one pass of whole packets. `machineUtc` is the machine's time now (seconds since
  // 1970), which the file's first clock table is moved to; `guideUtc` is the moment the file's
  // first clock table stands for in the guide.
  TsReplayLoop(const std::vector<uint8_t>& pass, int64_t machineUtc, int64_t guideUtc);

  // The machine's time a new replay of the studied file starts at: its first pass's clock
  // tables tell this time (a file whose clock lies ahead keeps its own).
  void SetMachineUtc(int64_t machineUtc);

  // Whether the file has one steady time base, so passes can follow each other seamlessly.
  bool Continuous() const { return m_passTicks > 0; }
  // The length of a pass in 90 kHz ticks (0 when not continuous).
  int64_t PassTicks() const { return m_passTicks; }

  // Writes pass number `loop` (0 for the first) of the original packets into `out`.
  void MakePass(const std::vector<uint8_t>& pass, uint64_t loop, std::vector<uint8_t>& out) const;

 private:
  struct Section {
    std::vector<ts::SectionAssembler::Piece> pieces;  // where its bytes lie in the pass
    int presentFollowing = -1;  // of a present/following table: its section number (0 or 1)
    uint16_t serviceId = 0;
  };
  // An event of a service's schedule as the file carries it: its times unmoved, its whole entry
  // (head and descriptors).
  struct ScheduleEvent {
    int64_t start = 0;
    int64_t duration = 0;
    std::vector<uint8_t> entry;
  };
  using Schedule = std::map<int64_t, ScheduleEvent>;  // by start

  void FindPassLength(const std::vector<uint8_t>& pass);
  void FindSections(const std::vector<uint8_t>& pass);
  // The section's bytes as they stand in `from` (a pass).
  static void Gather(const Section& section, const std::vector<uint8_t>& from,
                     std::vector<uint8_t>& bytes);
  void MoveSection(const Section& section, std::vector<uint8_t>& out, int64_t clockShift) const;
  // Writes the present (or following) event of the schedule at the broadcast time `now` into
  // the present/following section; false when the schedule has none or the section no room.
  bool FollowClock(const Section& section, std::vector<uint8_t>& out, int64_t now) const;
  // The event of the schedule running at `now` (moved times), or the one after it when `next`;
  // *days holds what a one-day schedule that repeats adds to its start. Null when none.
  const ScheduleEvent* EventAt(const Schedule& schedule, int64_t now, bool next,
                               int64_t* days) const;
  static void Scatter(const Section& section, const std::vector<uint8_t>& bytes,
                      std::vector<uint8_t>& out);

  int64_t m_passTicks = 0;
  std::vector<uint32_t> m_payloadPackets;  // per PID: packets with payload in a pass
  std::vector<uint32_t> m_pcrs, m_pts, m_dts;  // offsets of the fields in the pass
  std::vector<uint32_t> m_discontinuities;     // offsets of packets that announce one
  std::vector<Section> m_sections;  // time tables and event tables
  std::map<uint16_t, Schedule> m_schedules;  // by service id
  bool m_hasClock = false;
  int64_t m_fileUtc = 0;     // the file's clock at its start
  bool m_clockAhead = false;  // the file's clock lies ahead of the guide's moment: it stays
  int64_t m_clockShift = 0;  // seconds added to the clock tables in the first pass
  int64_t m_eventShift = 0;  // seconds added to the event times in every pass
};

}  // namespace platform
