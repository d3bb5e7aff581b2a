/*
 * Passes the library's filter calls on to the media layer's section source. Each operation checks
 * its pointers first, forwards the call and turns the source's result into a SIFI code. The
 * adapter keeps no filter state of its own.
 */
#include "si/ZorbSiFiAdapter.h"

#include <span>
#include <type_traits>

#include "foundation/Trace.h"

using platform::media::Result;

namespace {

// The two callback types are one, so the collector's function goes through unchanged.
static_assert(
    std::is_same_v<IZorbSiFi::SectionCallback, platform::media::ISectionSource::SectionCallback>);

// A result other than Ok or NullPointer is reported as an invalid argument.
LONG ToSifi(Result r) {
  switch (r) {
    case Result::Ok: return SIFI_OK;
    case Result::NullPointer: return SIFI_E_POINTER;
    default: return SIFI_E_INVALIDARG;
  }
}

}  // namespace

LONG CZorbSiFiAdapter::SetSectionCallback(SectionCallback callback, uintptr_t context) {
  if (!m_pSource) return SIFI_E_POINTER;
  return ToSifi(m_pSource->SetSectionCallback(callback, context));
}

LONG CZorbSiFiAdapter::SetPMTPIDList(const DWORD* pids, DWORD count) {
  if (!m_pSource || (!pids && count > 0)) return SIFI_E_POINTER;
  // A null list gets this far only with a count of 0 and becomes an empty span.
  return ToSifi(m_pSource->SetPmtPidList(std::span<const uint32_t>(pids, pids ? count : 0)));
}

LONG CZorbSiFiAdapter::AddFilter(WORD pid, const BYTE* tableId, const BYTE* mask, DWORD count) {
  if (!m_pSource || !tableId || !mask) return SIFI_E_POINTER;
  // A PID has 13 bits, so 0x1FFF is the highest.
  if (count == 0 || count > kMaxFilterBytes || pid > 0x1FFF) {
    TraceErr("CZorbSiFiAdapter::AddFilter: refused PID %u with %u filter bytes", pid, count);
    return SIFI_E_INVALIDARG;
  }
  // A section passes when one of the pairs admits it: one filter per pair does the same.
  for (DWORD i = 0; i < count; ++i) {
    // The first pair the source refuses ends the call; the pairs before it have already been
    // handed over.
    LONG r = ToSifi(m_pSource->AddFilter(pid, tableId[i], mask[i]));
    if (r != SIFI_OK) return r;
  }
  return SIFI_OK;
}

LONG CZorbSiFiAdapter::RemoveFilter(WORD pid) {
  if (!m_pSource) return SIFI_E_POINTER;
  return ToSifi(m_pSource->RemoveFilter(pid));
}

LONG CZorbSiFiAdapter::ResetFilters() {
  if (!m_pSource) return SIFI_E_POINTER;
  return ToSifi(m_pSource->ResetFilters());
}
