// The programme of every demo service for one day: made-up events with titles, descriptions,
// credits and genres, the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/DemoSet.h"

namespace demo {

struct EventItem {
  std::string description;  // "Director"
  std::string item;         // "M. Keller"
};

struct EventDef {
  uint16_t eventId;
  int64_t start;  // seconds since 1970, UTC
  int duration;   // seconds
  std::string title;
  std::string shortText;
  std::string extendedText;  // may exceed one descriptor
  std::vector<EventItem> items;
  uint8_t content;  // content_nibble_level_1 << 4 | content_nibble_level_2
};

// The events of the service from dayStart (a UTC midnight) to the next midnight, back to back.
std::vector<EventDef> DayPlan(const ServiceDef& service, int64_t dayStart);

// The event running at the time and the one after it; null when there is none.
const EventDef* EventAt(const std::vector<EventDef>& plan, int64_t unixSeconds);
const EventDef* EventAfter(const std::vector<EventDef>& plan, const EventDef* event);

}  // namespace demo
