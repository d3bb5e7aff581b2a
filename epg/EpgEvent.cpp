#include "epg/EpgEvent.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/Trace.h"

namespace {

// The first block holds some hours of a service's events; later ones double up to the largest.
constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargestBlock = 65536;

}  // namespace

// An event's fixed fields and the lengths of its texts; the texts follow it in field order. The
// sort key is kept only when it is not the start date followed by the start time, which it is
// for every collected event.
struct CService::Packed {
  enum Field { kStartDate, kStartTime, kSortKey, kDuration, kName, kText, kExtendedText, kFields };
  // A section holds at most 4096 bytes: no text of its events comes near.
  static constexpr size_t kLongestText = 0xFFFF;

  int32_t sectionNumber;
  int32_t dayOfWeek;
  uint16_t eventId;
  bool keyIsDateTime;
  uint16_t length[kFields];

  std::string_view Get(Field field) const {
    const char* at = reinterpret_cast<const char*>(this + 1);
    for (int f = 0; f < field; ++f) at += length[f];
    if (field == kSortKey && keyIsDateTime) {
      const size_t dateTime = size_t(length[kStartDate]) + length[kStartTime];
      return {at - dateTime, dateTime};
    }
    return {at, length[field]};
  }

  static bool Before(const Packed* event, std::string_view key) {
    return event->Get(kSortKey) < key;
  }
};

CService::~CService() = default;

void* CService::Allocate(size_t bytes) {
  bytes = (bytes + alignof(Packed) - 1) / alignof(Packed) * alignof(Packed);
  if (bytes > m_nFree) {
    // What is left of the current block stays unused: events are never split.
    const size_t size = std::max(bytes, m_nNextBlock ? m_nNextBlock : kFirstBlock);
    m_nNextBlock = std::min(kLargestBlock, size * 2);
    m_Blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
    m_pFree = m_Blocks.back().get();
    m_nFree = size;
  }
  void* at = m_pFree;
  m_pFree += bytes;
  m_nFree -= bytes;
  return at;
}

BOOL CService::AddEvent(const EpgEventFields& event) {
  const std::string_view key = event.SortKey;
  // A schedule comes in time order: most events go at the end.
  auto it = m_Events.end();
  if (!m_Events.empty() && !Packed::Before(m_Events.back(), key)) {
    // The list stays sorted: the place is found by halving, an equal key keeps the first event.
    it = std::lower_bound(m_Events.begin(), m_Events.end(), key, Packed::Before);
    if ((*it)->Get(Packed::kSortKey) == key) return FALSE;
  }
  const bool keyIsDateTime = key.size() == event.StartDate.size() + event.StartTime.size() &&
                             key.starts_with(event.StartDate) && key.ends_with(event.StartTime);
  const std::string_view texts[Packed::kFields] = {
      event.StartDate, event.StartTime, keyIsDateTime ? std::string_view() : key,
      event.Duration,  event.Name,      event.Text, event.ExtendedText};
  size_t textBytes = 0;
  for (std::string_view text : texts) {
    if (text.size() > Packed::kLongestText) {
      TraceErr("CService::AddEvent() a text of %zu bytes is refused", text.size());
      return FALSE;
    }
    textBytes += text.size();
  }
  auto* packed = new (Allocate(sizeof(Packed) + textBytes))
      Packed{event.SectionNumber, event.DayOfWeek, event.EventId, keyIsDateTime, {}};
  char* at = reinterpret_cast<char*>(packed + 1);
  for (int f = 0; f < Packed::kFields; ++f) {
    packed->length[f] = static_cast<uint16_t>(texts[f].size());
    if (!texts[f].empty()) std::memcpy(at, texts[f].data(), texts[f].size());
    at += texts[f].size();
  }
  m_Events.insert(it, packed);
  return TRUE;
}

BOOL CService::AddEvent(std::unique_ptr<DVB_EXTENDED_EVENT> event) {
  if (!event) return FALSE;
  EpgEventFields fields;
  fields.Name = event->Name;
  fields.Text = event->Text;
  fields.SectionNumber = event->SectionNumber;
  fields.EventId = event->EventId;
  fields.StartTime = event->StartTime;
  fields.StartDate = event->StartDate;
  fields.DayOfWeek = event->DayOfWeek;
  fields.ExtendedText = event->ExtendedText;
  fields.Duration = event->Duration;
  fields.SortKey = event->SortKey;
  return AddEvent(fields);
}

void CService::GetEvent(size_t i, DVB_EXTENDED_EVENT& out) const {
  const Packed& e = *m_Events.at(i);
  out.SortKey = e.Get(Packed::kSortKey);
  out.StartDate = e.Get(Packed::kStartDate);
  out.StartTime = e.Get(Packed::kStartTime);
  out.Duration = e.Get(Packed::kDuration);
  out.Name = e.Get(Packed::kName);
  out.Text = e.Get(Packed::kText);
  out.ExtendedText = e.Get(Packed::kExtendedText);
  out.SectionNumber = e.sectionNumber;
  out.DayOfWeek = e.dayOfWeek;
  out.EventId = e.eventId;
}

DVB_EXTENDED_EVENT CService::Event(size_t i) const {
  DVB_EXTENDED_EVENT event;
  GetEvent(i, event);
  return event;
}

std::string_view CService::SortKey(size_t i) const { return m_Events.at(i)->Get(Packed::kSortKey); }

BOOL CService::CompareAndSwap(size_t i) {
  if (i + 1 >= m_Events.size()) {
    TraceErr("CService::CompareAndSwap() Invalid Array pos!");
    return FALSE;
  }
  const int order = SortKey(i).compare(SortKey(i + 1));
  if (order > 0) {
    std::swap(m_Events[i], m_Events[i + 1]);
    return TRUE;
  }
  if (order == 0) {
    const DVB_EXTENDED_EVENT second = Event(i + 1);
    TraceMsg(
        "CService::CompareAndSwap() Warning! Remove a identical EPG-Event! Name: %s  Text: %s  "
        "DateTime: %s",
        second.Name.c_str(), second.Text.c_str(), second.SortKey.c_str());
    // Its bytes stay in the block until the list goes.
    m_Events.erase(m_Events.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return TRUE;
  }
  return FALSE;
}

void CService::Sort() {
  bool changed = true;
  while (changed) {
    changed = false;
    for (size_t i = 0; i + 1 < m_Events.size(); ++i) {
      if (CompareAndSwap(i)) changed = true;
    }
  }
}
