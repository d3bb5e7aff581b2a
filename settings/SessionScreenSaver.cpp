/*
 * Keeps one bit per switched-off mode in m_heldModes; a bit is set only once the shared inhibit is
 * held, so a failed take leaves the mask unchanged.
 */
#include "settings/SessionScreenSaver.h"

#include "foundation/Trace.h"

BOOL CSessionScreenSaver::IsModeActive(Mode) { return TRUE; }

BOOL CSessionScreenSaver::SetModeActive(Mode mode, BOOL active) {
  if (!active) {
    if (!m_inhibit.Held()) {
      platform::PowerResult r = m_inhibit.Take("watching TV");
      if (!r.ok) {
        TraceErr("CSessionScreenSaver: %s", r.error.c_str());
        return FALSE;
      }
    }
    m_heldModes = static_cast<BYTE>(m_heldModes | mode);
    return TRUE;
  }
  m_heldModes = static_cast<BYTE>(m_heldModes & ~mode);
  if (m_heldModes == 0) m_inhibit.Release();
  return TRUE;
}
