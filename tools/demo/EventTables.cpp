/*
 * Serialises planned events into DVB event information sections. EventEntry writes one event with
 * its descriptors, EitSectionWith wraps a list of events into a section, and the two Build
 * functions decide which events go where. Errors collect in the byte writer and surface as an
 * empty section, on which the Build functions return no sections at all rather than a partial
 * table. Present/following entries are padded to a common size, schedule entries are not.
 */
#include "tools/demo/EventTables.h"

#include <algorithm>
#include <string_view>

#include "tools/demo/ByteWriter.h"
#include "tools/demo/DvbTime.h"
#include "platform/ts/SectionWriter.h"

namespace demo {
namespace {

constexpr uint8_t kVersion = 5;
constexpr uint8_t kPresentFollowing = 0x4E;
constexpr uint8_t kSchedule = 0x50;
constexpr int kSegments = 8;
constexpr int kSectionsPerSegment = 8;
// Eight segments of three hours cover the 24 hours of a day.
constexpr int64_t kSegmentSeconds = 3 * 3600;
constexpr uint32_t kNotRunning = 1, kRunning = 4, kUndefined = 0;
const char kLanguage[] = "eng";

void ShortEventDescriptor(CByteWriter& w, const EventDef& event) {
  // The descriptor's 8-bit length also counts three language letters and two length bytes, which
  // leaves 250 bytes for title and short text together.
  size_t d = w.BeginDescriptor(0x4D);
  w.Text(kLanguage);
  size_t name = w.BeginLength8();
  w.Text(event.title);
  w.EndLength8(name);
  size_t text = w.BeginLength8();
  w.Text(event.shortText);
  w.EndLength8(text);
  w.EndDescriptor(d);
}

// The text goes into as many extended_event_descriptors as it needs (at most 16); the items go
// into the first.
void ExtendedEventDescriptors(CByteWriter& w, const EventDef& event) {
  // Built apart from the descriptor because its size decides how much text fits beside it.
  CByteWriter items;
  for (const EventItem& item : event.items) {
    size_t l = items.BeginLength8();
    items.Text(item.description);
    items.EndLength8(l);
    l = items.BeginLength8();
    items.Text(item.item);
    items.EndLength8(l);
  }
  std::vector<std::string_view> chunks;
  std::string_view rest = event.extendedText;
  // The 6 bytes are the number byte, three language letters and two length bytes. The items must
  // fit in the other 249. With 44 bytes of items the first chunk holds 205, so a text of 300 bytes
  // is split into 205 and 95.
  size_t room = 255 - 6 - items.Size();
  // Runs at least once, so an event without extended text still gets a descriptor to carry its
  // items.
  do {
    chunks.push_back(rest.substr(0, room));
    rest.remove_prefix(chunks.back().size());
    room = 255 - 6;
  } while (!rest.empty());
  size_t last = chunks.size() - 1;
  for (size_t i = 0; i < chunks.size(); ++i) {
    size_t d = w.BeginDescriptor(0x4E);
    // High nibble: this descriptor's number; low nibble: the last number. Two chunks give 0x01 and
    // 0x11.
    w.U8(uint32_t(i) << 4 | uint32_t(last & 0x0F));
    w.Text(kLanguage);
    size_t itemsLength = w.BeginLength8();
    if (i == 0) w.Bytes(items.Data());
    w.EndLength8(itemsLength);
    size_t text = w.BeginLength8();
    w.Text(chunks[i]);
    w.EndLength8(text);
    w.EndDescriptor(d);
  }
  // Each number has only four bits, so a seventeenth chunk could not be numbered.
  if (!items.Ok() || chunks.size() > 16) w.Fail();
}

// The entry is padded with stuffing descriptors to `size` bytes when it is shorter.
void EventEntry(CByteWriter& w, const EventDef& event, uint32_t runningStatus, bool scrambled,
                size_t size = 0) {
  const size_t begin = w.Size();
  w.U16(event.eventId);
  w.Bytes(EncodeUtcTime(event.start));
  w.Bytes(EncodeDuration(event.duration));
  // The running status and the scrambling flag share the four bits above the 12-bit length:
  // running and scrambled is 4 << 1 | 1 = 9.
  size_t loop = w.BeginLength12(uint8_t(runningStatus << 1 | uint32_t(scrambled)));
  ShortEventDescriptor(w, event);
  ExtendedEventDescriptors(w, event);
  size_t d = w.BeginDescriptor(0x54);  // content_descriptor
  w.U8(event.content);
  w.U8(0x00);
  w.EndDescriptor(d);
  // Stuffing goes in before the loop is closed, so the descriptor loop length includes it.
  if (w.Size() - begin < size) {
    std::vector<uint8_t> stuffing;
    if (!platform::ts::AppendStuffingDescriptors(stuffing, size - (w.Size() - begin))) w.Fail();
    w.Bytes(stuffing);
  }
  w.EndLength12(loop);
}

// The present/following sections have room for every event of the day, and two bytes more, so
// that a replay can put any of them there (a room of one byte would fit no stuffing).
size_t PresentFollowingEntrySize(const std::vector<EventDef>& plan) {
  size_t largest = 0;
  for (const EventDef& event : plan) {
    CByteWriter w;
    // Status and scrambling fill fixed bits and do not change the size, so any values serve for
    // measuring.
    EventEntry(w, event, 0, false);
    largest = std::max(largest, w.Size());
  }
  // With a largest entry of 400 bytes the target is 402: an entry of 399 gets 3 bytes of stuffing.
  // At a target of 400 it would lack a single byte, less than a descriptor's tag and length.
  return largest + 2;
}

struct EitSection {
  uint8_t tableId;
  uint8_t sectionNumber, lastSectionNumber, segmentLastSectionNumber;
};

std::vector<uint8_t> EitSectionWith(const MultiplexDef& mux, const ServiceDef& service,
                                    const EitSection& s, const std::vector<const EventDef*>& events,
                                    uint32_t runningStatus, size_t entrySize = 0) {
  CByteWriter w;
  w.U16(mux.transportStreamId);
  w.U16(mux.originalNetworkId);
  w.U8(s.segmentLastSectionNumber);
  w.U8(s.tableId);  // last_table_id: one table of each kind
  for (const EventDef* event : events)
    EventEntry(w, *event, runningStatus, service.scrambled, entrySize);
  // An empty vector can stand for failure, since even a section without events has its header.
  if (!w.Ok()) return {};
  return platform::ts::WriteLongSection(
      {s.tableId, true, service.serviceId, kVersion, s.sectionNumber, s.lastSectionNumber},
      w.Data(), platform::ts::kMaxEitSectionLength);
}

}  // namespace

Sections BuildEitPresentFollowing(const MultiplexDef& mux, const ServiceDef& service,
                                  const std::vector<EventDef>& plan, int64_t now) {
  const EventDef* present = EventAt(plan, now);
  const EventDef* following = EventAfter(plan, present);
  const size_t entrySize = PresentFollowingEntrySize(plan);
  Sections sections;
  // Both sections are produced even when there is no present or following event; such a section
  // just carries no entry.
  for (uint8_t number = 0; number < 2; ++number) {
    const EventDef* event = number == 0 ? present : following;
    std::vector<const EventDef*> events;
    if (event) events.push_back(event);
    std::vector<uint8_t> section =
        EitSectionWith(mux, service, {kPresentFollowing, number, 1, 1}, events,
                       number == 0 ? kRunning : kNotRunning, entrySize);
    if (section.empty()) return {};
    sections.push_back(std::move(section));
  }
  return sections;
}

Sections BuildEitSchedule(const MultiplexDef& mux, const ServiceDef& service,
                          const std::vector<EventDef>& plan, int64_t dayStart) {
  // 8 * 8 - 1 = 63, as section numbers start at 0.
  constexpr uint8_t lastSection = kSegments * kSectionsPerSegment - 1;
  Sections sections;
  for (int segment = 0; segment < kSegments; ++segment) {
    int64_t from = dayStart + segment * kSegmentSeconds, to = from + kSegmentSeconds;
    std::vector<const EventDef*> inSegment;
    for (const EventDef& event : plan)
      if (event.start >= from && event.start < to) inSegment.push_back(&event);
    // Segment 2 starts at section 16, so its fourth section is 19 and its last is 23.
    uint8_t first = uint8_t(segment * kSectionsPerSegment);
    for (int k = 0; k < kSectionsPerSegment; ++k) {
      // One event per section; a crowded segment puts its surplus into its last section.
      std::vector<const EventDef*> events;
      bool lastOfSegment = k == kSectionsPerSegment - 1;
      // With ten events in a segment, sections 0 to 6 take one each and section 7 takes the last
      // three. With k past the end the loop does not run and the section stays empty, which keeps
      // the numbering without gaps.
      for (size_t i = size_t(k); i < inSegment.size() && (lastOfSegment || i == size_t(k)); ++i)
        events.push_back(inSegment[i]);
      std::vector<uint8_t> section = EitSectionWith(
          mux, service,
          {kSchedule, uint8_t(first + k), lastSection, uint8_t(first + kSectionsPerSegment - 1)},
          events, kUndefined);
      if (section.empty()) return {};
      sections.push_back(std::move(section));
    }
  }
  return sections;
}

}  // namespace demo
