/*
 * One Exchange call loads or stores, by the archive's direction.
 */
#include "si/TypeAC3.h"

BOOL CTypeAC3::Serialize(platform::Archive& ar) { return ar.Exchange(m_wPID); }
