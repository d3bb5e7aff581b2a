/*
 * Forwards section filter requests to the held interface, one at a time under the interface lock.
 * The wrappers return 0 whether or not an interface was there, so callers cannot learn from the
 * result that a request took effect. Obtaining the interface is a separate step that asks the
 * filter object for it.
 */
#include "si/DVBTSFilter.h"

#include "foundation/Trace.h"

LONG CDVBTSFilter::SetSectionCallback(IZorbSiFi::SectionCallback callback, uintptr_t context) {
  std::lock_guard<std::mutex> guard(m_InterfaceLock);
  if (m_pZorbSiFi) m_pZorbSiFi->SetSectionCallback(callback, context);
  return 0;
}

LONG CDVBTSFilter::SetPMTPIDList(const DWORD* pids, DWORD count) {
  std::lock_guard<std::mutex> guard(m_InterfaceLock);
  if (m_pZorbSiFi) m_pZorbSiFi->SetPMTPIDList(pids, count);
  return 0;
}

LONG CDVBTSFilter::AddFilter(WORD pid, BYTE tableId, BYTE mask) {
  std::lock_guard<std::mutex> guard(m_InterfaceLock);
  // The interface takes arrays of table ids and masks; the two parameters serve as arrays of one
  // element.
  if (m_pZorbSiFi) m_pZorbSiFi->AddFilter(pid, &tableId, &mask, 1);
  return 0;
}

LONG CDVBTSFilter::RemoveFilter(WORD pid) {
  std::lock_guard<std::mutex> guard(m_InterfaceLock);
  if (m_pZorbSiFi) m_pZorbSiFi->RemoveFilter(pid);
  return 0;
}

LONG CDVBTSFilter::ResetFilters() {
  std::lock_guard<std::mutex> guard(m_InterfaceLock);
  if (m_pZorbSiFi) m_pZorbSiFi->ResetFilters();
  return 0;
}

BOOL CDVBTSFilter::LockIZorbSiFi(IZorbSiFi** out) {
  if (!m_pFilterObject || !out) {
    TraceErr("CDVBTSFilter::LockIZorbSiFi : Invalid Pointer!");
    return FALSE;
  }
  *out = m_pFilterObject->QueryZorbSiFi();
  // The query result is already in the caller's pointer, so a failed query leaves it null, whereas
  // the earlier check returns without touching it.
  if (!*out) {
    TraceErr("CDVBTSFilter::LockIZorbSiFi: Cannot load ZorbSiFi interface!");
    return FALSE;
  }
  return TRUE;
}

void CDVBTSFilter::UnlockIZorbSiFi(IZorbSiFi* fi) {
  if (!fi) TraceErr("CDVBTSFilter::UnlockIZorbSiFi : Invalid Pointer!");
}
