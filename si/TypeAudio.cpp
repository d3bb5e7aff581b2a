/*
 * Exchanges the PID with the archive and returns its result.
 */
#include "si/TypeAudio.h"

BOOL CTypeAudio::Serialize(platform::Archive& ar) { return ar.Exchange(m_wPID); }
