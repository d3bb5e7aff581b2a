/*
 * Turns a failed mutex lock into a traced FALSE instead of an exception, and has Guard pair a
 * successful entry with one exit.
 */
#include "si/MyCriticalSection.h"

#include <system_error>

#include "foundation/Trace.h"

BOOL CMyCriticalSection::Lock(const char* label) {
  try {
    m_Mutex.lock();
  } catch (const std::system_error&) {
    TraceImportant("CSILibController: Lock failed: %s", label ? label : "");
    return FALSE;
  }
  return TRUE;
}

void CMyCriticalSection::Unlock(const char* /*label*/) { m_Mutex.unlock(); }

CMyCriticalSection::Guard::Guard(CMyCriticalSection& section, const char* label)
    : m_Section(section), m_szLabel(label), m_bLocked(section.Lock(label)) {}

CMyCriticalSection::Guard::~Guard() {
  // Unlocking a recursive_mutex the thread does not own is undefined.
  if (m_bLocked) m_Section.Unlock(m_szLabel);
}
