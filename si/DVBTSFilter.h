// The section collector's hold on the section filter: the filter component handed over by the
// graph, its IZorbSiFi, and the interface lock that serialises every call into it.
//
// Lock order: the SI controller's lock may be held when a wrapper takes the interface lock;
// the interface lock is never held while the controller's lock is taken.
#pragma once

#include <mutex>

#include "platform/core/Types.h"
#include "si/IZorbSiFi.h"
#include "si/SectionFilterObject.h"

class CDVBTSFilter {
 public:
  CDVBTSFilter() = default;
  CDVBTSFilter(const CDVBTSFilter&) = delete;
  CDVBTSFilter& operator=(const CDVBTSFilter&) = delete;

  // Wrappers: each calls the filter when an interface is held and does nothing otherwise;
  // all return 0. They never wait for the delivery thread (IZorbSiFi contract).
  LONG SetSectionCallback(IZorbSiFi::SectionCallback callback, uintptr_t context);
  LONG SetPMTPIDList(const DWORD* pids, DWORD count);
  LONG AddFilter(WORD pid, BYTE tableId, BYTE mask);
  LONG RemoveFilter(WORD pid);
  LONG ResetFilters();

  // Asks the filter object for its IZorbSiFi. FALSE (traced) without a filter object, without
  // the out pointer, or when the object has no such interface.
  BOOL LockIZorbSiFi(IZorbSiFi** out);
  // Gives the interface back; the filter object is not reference-counted, so this only checks.
  void UnlockIZorbSiFi(IZorbSiFi* fi);

 protected:
  ISectionFilterObject* m_pFilterObject = nullptr;  // guarded by m_InterfaceLock
  IZorbSiFi* m_pZorbSiFi = nullptr;                 // guarded by m_InterfaceLock
  std::mutex m_InterfaceLock;
};
