// One programme event as the collector keeps it, and the sorted event list of one service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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

class CService {
 public:
  virtual ~CService() = default;

  // Inserts before the first event whose sort key is greater; FALSE (event dropped) when an
  // event with the same sort key is held already: the first one received stays.
  BOOL AddEvent(std::unique_ptr<DVB_EXTENDED_EVENT> event);
  // Orders events i and i + 1: swaps them when out of order, drops the second when both have
  // the same sort key; TRUE when it changed the list.
  BOOL CompareAndSwap(size_t i);
  // Repeats passes of CompareAndSwap until one changes nothing.
  void Sort();

  const std::vector<std::unique_ptr<DVB_EXTENDED_EVENT>>& Events() const { return m_Events; }
  int32_t m_iServiceId = -1;

 private:
  std::vector<std::unique_ptr<DVB_EXTENDED_EVENT>> m_Events;
};
