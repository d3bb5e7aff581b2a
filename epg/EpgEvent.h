// One programme event as the collector keeps it, and the sorted event list of one service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"

struct DVB_EXTENDED_EVENT {
  std::string Name;          // UTF-8, trimmed
  std::string Text;          // UTF-8, trimmed; line breaks as "\n" (the pages show "<br>")
  int32_t SectionNumber = 0;
  uint16_t EventId = 0;
  std::string StartTime;     // local "%02d:%02d"
  std::string StartDate;     // local "%Y%m%d"
  int32_t DayOfWeek = 1;     // 1 Monday ... 7 Sunday
  std::string ExtendedText;  // UTF-8, trimmed
  std::string Duration;      // "%02d:%02d"
  std::string SortKey;       // StartDate followed by StartTime
};

// An event's fields as views, for CService::AddEvent to copy: they need to last only the call.
struct EpgEventFields {
  std::string_view Name, Text;
  int32_t SectionNumber = 0;
  uint16_t EventId = 0;
  std::string_view StartTime, StartDate;
  int32_t DayOfWeek = 1;
  std::string_view ExtendedText, Duration, SortKey;
};

// The events are packed, each with its texts in one piece of the list's own blocks: a week's
// guide of a multiplex is held in a few megabytes without an allocation per event or text.
class CService {
 public:
  CService() = default;
  virtual ~CService();
  CService(const CService&) = delete;
  CService& operator=(const CService&) = delete;

  // Inserts a copy before the first event whose sort key is greater; FALSE (nothing stored)
  // when an event with the same sort key is held already: the first one received stays.
  BOOL AddEvent(const EpgEventFields& event);
  // The same for an event of its own; a null event is refused.
  BOOL AddEvent(std::unique_ptr<DVB_EXTENDED_EVENT> event);
  // Orders events i and i + 1: swaps them when out of order, drops the second when both have
  // the same sort key; TRUE when it changed the list.
  BOOL CompareAndSwap(size_t i);
  // Repeats passes of CompareAndSwap until one changes nothing.
  void Sort();

  size_t Count() const { return m_Events.size(); }
  // Event i (below Count()) in list order, into `out`, whose buffers are reused.
  void GetEvent(size_t i, DVB_EXTENDED_EVENT& out) const;
  DVB_EXTENDED_EVENT Event(size_t i) const;
  std::string_view SortKey(size_t i) const;

  int32_t m_iServiceId = -1;

 private:
  struct Packed;
  // Room for a packed event of `bytes`, in the current block or a new one.
  void* Allocate(size_t bytes);

  std::vector<const Packed*> m_Events;
  std::vector<std::unique_ptr<char[]>> m_Blocks;
  char* m_pFree = nullptr;
  size_t m_nFree = 0;
  size_t m_nNextBlock = 0;
};
