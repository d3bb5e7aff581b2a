// Event information of the actual transport stream: present/following and the schedule of the
// current day, each event with short and extended event and content descriptors.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/demo/DemoSet.h"
#include "tools/demo/EventPlan.h"

namespace demo {

constexpr uint16_t kEitPid = 0x0012;

using Sections = std::vector<std::vector<uint8_t>>;

// Table 0x4E: section 0 the event running at `now`, section 1 the next, each event padded with
// stuffing to the size of the plan's largest and two bytes, so that a replay can put any event of
// the plan in its place. Empty on a section that would not fit.
Sections BuildEitPresentFollowing(const MultiplexDef& mux, const ServiceDef& service,
                                  const std::vector<EventDef>& plan, int64_t now);

// Table 0x50 for the day the plan covers: eight segments of three hours with eight sections
// each (64 sections), an event per section and empty sections where a segment has fewer.
Sections BuildEitSchedule(const MultiplexDef& mux, const ServiceDef& service,
                          const std::vector<EventDef>& plan, int64_t dayStart);

}  // namespace demo
