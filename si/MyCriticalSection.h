// The SI controller's one lock: re-entrant, with a label naming the caller in the trace of a
// failed entry.
#pragma once

#include <mutex>

#include "platform/core/Types.h"

class CMyCriticalSection {
 public:
  CMyCriticalSection() = default;
  CMyCriticalSection(const CMyCriticalSection&) = delete;
  CMyCriticalSection& operator=(const CMyCriticalSection&) = delete;

  // TRUE when entered; a failed entry traces "CSILibController: Lock failed: <label>".
  BOOL Lock(const char* label);
  void Unlock(const char* label);

  // Holds the lock for a scope and releases it on every way out. A failed entry is traced and
  // the caller carries on without the lock (it is then not released either).
  class Guard {
   public:
    Guard(CMyCriticalSection& section, const char* label);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    CMyCriticalSection& m_Section;
    const char* m_szLabel;
    BOOL m_bLocked;
  };

 private:
  std::recursive_mutex m_Mutex;
};
