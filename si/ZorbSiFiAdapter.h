// The section filter interface the SI library calls, over the media layer's "Zorb SI" section
// source: each operation maps one to one onto ISectionSource. The digital graph makes one beside
// its section source and hands it to the section collector (CSectionCollector::SetSectionFilter)
// as the filter object.
//
// Both threading contracts are the same and hold through the adapter, which adds no lock and no
// thread of its own: sections come on the source's delivery thread; no operation waits for it,
// except a null callback, which returns when no callback runs any more (at once when called
// from inside the callback). The callers keep theirs: the null callback comes without the SI
// controller's lock and without the collector's interface lock (CSectionCollector does so).
//
// Lifetime: the adapter does not own the source. The graph keeps both alive until the
// collector has given the filter back (SetSectionFilter(nullptr)).
#pragma once

#include "platform/core/Types.h"
#include "platform/media/ISectionSource.h"
#include "si/IZorbSiFi.h"
#include "si/SectionFilterObject.h"

class CZorbSiFiAdapter : public IZorbSiFi, public ISectionFilterObject {
 public:
  // The most table-id and mask pairs one AddFilter takes.
  static constexpr DWORD kMaxFilterBytes = 16;

  explicit CZorbSiFiAdapter(platform::media::ISectionSource* source) : m_pSource(source) {}

  // ISectionFilterObject: nullptr without a source.
  IZorbSiFi* QueryZorbSiFi() override { return m_pSource ? this : nullptr; }

  // IZorbSiFi
  LONG SetSectionCallback(SectionCallback callback, uintptr_t context) override;
  // SIFI_E_POINTER for a null list with a count; an empty list clears it.
  LONG SetPMTPIDList(const DWORD* pids, DWORD count) override;
  // SIFI_E_POINTER for null bytes, SIFI_E_INVALIDARG for a PID above 8191 or a count of 0 or
  // above kMaxFilterBytes.
  LONG AddFilter(WORD pid, const BYTE* tableId, const BYTE* mask, DWORD count) override;
  LONG RemoveFilter(WORD pid) override;
  LONG ResetFilters() override;

 private:
  platform::media::ISectionSource* const m_pSource;
};
