#include "epg/EpgEvent.h"

#include <algorithm>

#include "foundation/Trace.h"

BOOL CService::AddEvent(std::unique_ptr<DVB_EXTENDED_EVENT> event) {
  if (!event) return FALSE;
  // The list stays sorted: the place is found by halving, an equal key keeps the first event.
  const auto before = [](const std::unique_ptr<DVB_EXTENDED_EVENT>& e, const std::string& key) {
    return e->SortKey < key;
  };
  auto it = std::lower_bound(m_Events.begin(), m_Events.end(), event->SortKey, before);
  if (it != m_Events.end() && (*it)->SortKey == event->SortKey) return FALSE;
  m_Events.insert(it, std::move(event));
  return TRUE;
}

BOOL CService::CompareAndSwap(size_t i) {
  if (i + 1 >= m_Events.size()) {
    TraceErr("CService::CompareAndSwap() Invalid Array pos!");
    return FALSE;
  }
  const int order = m_Events[i]->SortKey.compare(m_Events[i + 1]->SortKey);
  if (order > 0) {
    std::swap(m_Events[i], m_Events[i + 1]);
    return TRUE;
  }
  if (order == 0) {
    const DVB_EXTENDED_EVENT& second = *m_Events[i + 1];
    TraceMsg(
        "CService::CompareAndSwap() Warning! Remove a identical EPG-Event! Name: %s  Text: %s  "
        "DateTime: %s",
        second.Name.c_str(), second.Text.c_str(), second.SortKey.c_str());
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
