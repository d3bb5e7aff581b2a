// What the demo broadcast has on air, from the description it is made from: its day plan keeps
// each programme at its time of day on every day.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "tools/demo/DemoSet.h"
#include "tools/demo/DvbTime.h"
#include "tools/demo/EventPlan.h"

namespace whole {

// The service's programmes of the (UTC) day the time falls in; empty for no such service.
inline std::vector<demo::EventDef> DemoDayPlan(const std::string& service, std::time_t time) {
  for (const demo::MultiplexDef& mux : demo::DemoSet())
    for (const demo::ServiceDef& def : mux.services)
      if (def.name == service) return demo::DayPlan(def, demo::StartOfDay(time));
  return {};
}

// The titles on air on the service at the time and after it (the next day's first after the
// day's last).
struct OnAir {
  std::string now, next;
};
inline OnAir DemoOnAirAt(const std::string& service, std::time_t time) {
  const std::vector<demo::EventDef> plan = DemoDayPlan(service, time);
  const demo::EventDef* now = demo::EventAt(plan, time);
  if (!now) return {};
  if (const demo::EventDef* next = demo::EventAfter(plan, now)) return {now->title, next->title};
  const std::vector<demo::EventDef> tomorrow = DemoDayPlan(service, time + 86400);
  return {now->title, tomorrow.empty() ? std::string() : tomorrow.front().title};
}

// The info pane's trace line of the pair it shows; with an empty next, of the present one alone.
constexpr const char* kPaneNowNext = "CBDAInfoView::SetEpgEvents: now \"";
inline std::string PaneLine(const OnAir& pair, bool withNext = true) {
  return std::string(kPaneNowNext) + pair.now + "\", next \"" + (withNext ? pair.next : "") + "\"";
}

}  // namespace whole
