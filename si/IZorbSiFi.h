// The section filter's interface as the SI library uses it: the "Zorb SI" component of the
// digital graph delivers whole MPEG-2/DVB sections (table id byte through CRC_32) for the PIDs
// and table ids the SI controller asks for, and adds the PMT PIDs of a list on its own.
//
// Threading contract (every implementation keeps it; the SI library relies on it):
// - The section callback runs on the filter's own delivery thread, one section at a time,
//   never on the caller's thread and never twice at once. The bytes are valid for the call
//   only. The callback may call back into this interface.
// - Every operation may be called from any thread, also from inside the callback, and while
//   the caller holds the SI controller's lock. None of them waits for the delivery thread or
//   for a callback to end: they return quickly, and the filter buffers sections meanwhile.
// - The one exception: SetSectionCallback with a null callback returns only when no callback
//   runs any more, and none starts afterwards. It must be called without the SI controller's
//   lock and without the collector's interface lock (the callback may be waiting for them).
//   Called on the delivery thread itself (from inside the callback) it cannot wait for its own
//   call and returns at once; the running callback is then the last one.
// - Ownership: the filter keeps nothing the caller passes beyond the call (it copies the PMT
//   list and the table-id and mask bytes).
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

// Results of the interface operations.
constexpr LONG SIFI_OK = 0;
constexpr LONG SIFI_E_POINTER = static_cast<LONG>(0x80004003u);
constexpr LONG SIFI_E_INVALIDARG = static_cast<LONG>(0x80070057u);

class IZorbSiFi {
 public:
  // Called with one section (table id byte through CRC_32), its length and the context value
  // given with the callback.
  using SectionCallback = void (*)(const BYTE* section, DWORD length, uintptr_t context);

  virtual ~IZorbSiFi() = default;

  // Registers the callback; a null callback stops delivery (see the contract above).
  virtual LONG SetSectionCallback(SectionCallback callback, uintptr_t context) = 0;
  // The PMT PIDs of the current PAT (32-bit each, low 13 bits used); the filter delivers their
  // PMT sections on its own. A count of 0 empties the list.
  virtual LONG SetPMTPIDList(const DWORD* pids, DWORD count) = 0;
  // Adds a filter: a section of the PID is delivered when (first byte & mask[i]) equals
  // (tableId[i] & mask[i]) for one of the `count` byte pairs (the SI library passes 1). Several
  // filters may share a PID; an identical filter is kept once. PIDs above 8191 are refused.
  virtual LONG AddFilter(WORD pid, const BYTE* tableId, const BYTE* mask, DWORD count) = 0;
  // Removes every filter of the PID.
  virtual LONG RemoveFilter(WORD pid) = 0;
  // Removes every filter (the PMT list stays).
  virtual LONG ResetFilters() = 0;
};
