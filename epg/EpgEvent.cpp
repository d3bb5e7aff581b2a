#include "epg/EpgEvent.h"

#include "foundation/Trace.h"

BOOL CService::AddEvent(std::unique_ptr<DVB_EXTENDED_EVENT> event) {
  if (!event) return FALSE;
  auto it = m_Events.begin();
  for (; it != m_Events.end(); ++it) {
    const int order = (*it)->SortKey.compare(event->SortKey);
    if (order == 0) return FALSE;
    if (order > 0) break;
  }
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
