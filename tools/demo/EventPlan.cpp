/*
 * Fills a day with events by repeating a fixed list of programmes, one list for television and one
 * for radio. DayPlan picks the list and FillDay lays the programmes end to end until midnight. The
 * result depends only on the service and the day start, with no clock or random numbers involved.
 * EventAt and EventAfter then look events up in the finished plan and return pointers into it, so
 * the plan must outlive them and stay unchanged.
 */
#include "tools/demo/EventPlan.h"

#include <algorithm>

namespace demo {
namespace {

// One entry of a repeating list. minutes must be above zero, or FillDay would never reach the end
// of the day. content is copied unchanged into the event, and credits adds two fixed items to it.
struct Programme {
  int minutes;
  const char* title;
  const char* shortText;
  const char* extendedText;
  uint8_t content;
  bool credits;
};

// One round lasts 390 minutes, which does not divide a day evenly, so the last event can be cut
// short at midnight.
const Programme kTv[] = {
    {30, "News", "The latest news from home and abroad.",
     "Reports, interviews and background on the day's events, followed by the weather outlook "
     "for the coming days.",
     0x21, false},
    {60, "Rivers of the North", "Documentary: a year along three northern rivers.",
     "From the spring thaw to the first ice, the film follows otters, salmon and the people who "
     "live by the water. Filmed over twelve months with hidden cameras at more than forty "
     "places, it shows how the rivers shape the land and how the land shapes the rivers. The "
     "narrator guides through floods, droughts and the long light of midsummer nights.",
     0x91, true},
    {90, "The Lighthouse Keeper", "Feature film, drama.",
     "A retired sailor takes over a remote lighthouse and finds letters that a former keeper "
     "hid in the walls. As winter storms cut the island off, the letters lead him to a story "
     "that the village has kept quiet for fifty years. A quiet film about loneliness, duty and "
     "the courage to speak, shot on the coast in black and white.",
     0x10, true},
    {45, "Quiz Night", "Four teams, twelve questions, one prize.",
     "Teams of neighbours answer questions on history, science and music. The winners take home "
     "the golden lamp.",
     0x31, false},
    {30, "Sports Round-up", "Results, goals and highlights of the day.",
     "All results of the day in football, handball and cycling, with the best goals and the "
     "voices of the players.",
     0x40, false},
    {60, "Kitchen Stories", "Cooking show: soups for cold days.",
     "Three cooks from three regions prepare their favourite soups and explain where the "
     "recipes come from.",
     0xA5, true},
    {30, "Children's Hour", "Puppets, songs and stories for the youngest.",
     "The puppets of the little theatre build a boat and sail to the island of lost socks.", 0x50,
     false},
    {45, "Late Show", "Talk and music with guests of the week.",
     "The host welcomes an author, a scientist and a band that plays live in the studio.", 0x32,
     false},
};

// One round lasts 360 minutes, so four rounds fill the day exactly from any starting entry: 20
// events, none shortened.
const Programme kRadio[] = {
    {60, "Morning Music", "Music and news to wake up to.",
     "Light music, the news on the hour and the traffic reports.", 0x60, false},
    {120, "Classics at Noon", "Symphonies and chamber music.",
     "Works by composers of three centuries, played by orchestras from all over Europe. With "
     "notes on every piece and on the musicians who play it.",
     0x64, true},
    {60, "Jazz Lounge", "Jazz from the clubs of the fifties.",
     "Recordings from the great jazz clubs, with stories about the players and the places.", 0x63,
     false},
    {30, "News and Weather", "News, weather and traffic.",
     "The news of the hour, the weather outlook and the traffic reports.", 0x21, false},
    {90, "Night Music", "Quiet music for the night.", "Calm music until the early morning.", 0x60,
     false},
};

template <size_t N>
std::vector<EventDef> FillDay(const Programme (&programmes)[N], const ServiceDef& service,
                              int64_t dayStart) {
  std::vector<EventDef> plan;
  int64_t dayEnd = dayStart + 86400;
  // Service id 257 with the eight television entries gives 257 % 8 = 1 and starts with the second
  // one. Adding an entry changes N and with it the start of every service using that list.
  size_t index = service.serviceId % N;  // services of one kind start at different programmes
  // Numbering restarts with every call, so ids are unique within one plan but repeat across
  // services and days.
  uint16_t eventId = 0x1000;
  for (int64_t start = dayStart; start < dayEnd; index = (index + 1) % N) {
    const Programme& p = programmes[index];
    // The last event is trimmed to end at midnight. Starting at the first television entry, three
    // rounds and five programmes take 1425 minutes, so the sixth, 60 minutes long, gets the
    // remaining 15.
    int duration = int(std::min<int64_t>(p.minutes * 60, dayEnd - start));
    EventDef event{eventId++, start, duration, p.title, p.shortText, p.extendedText, {}, p.content};
    if (p.credits) {
      event.items.push_back({"Director", "M. Keller"});
      event.items.push_back({"With", "A. Brandt, J. Novak"});
    }
    plan.push_back(std::move(event));
    start += duration;
  }
  return plan;
}

}  // namespace

std::vector<EventDef> DayPlan(const ServiceDef& service, int64_t dayStart) {
  // 0x02 is the DVB service type for digital radio; every other type gets the television list.
  if (service.serviceType == 0x02) return FillDay(kRadio, service, dayStart);
  return FillDay(kTv, service, dayStart);
}

const EventDef* EventAt(const std::vector<EventDef>& plan, int64_t unixSeconds) {
  for (const EventDef& event : plan)
    if (event.start <= unixSeconds && unixSeconds < event.start + event.duration) return &event;
  return nullptr;
}

const EventDef* EventAfter(const std::vector<EventDef>& plan, const EventDef* event) {
  // With no present event there is no following one either.
  if (!event) return nullptr;
  // The index comes from pointer subtraction, so event must point into this very plan; a copy of
  // the event will not do.
  size_t next = size_t(event - plan.data()) + 1;
  return next < plan.size() ? &plan[next] : nullptr;
}

}  // namespace demo
