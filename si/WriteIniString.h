// Writes one value of an INI file for outside programs (the interactive-service launcher's
// configuration files), through the one INI writer of the program.
#pragma once

#include "platform/core/Types.h"

// Sets key = value in the section of the file; a null key removes the whole section, a null
// value removes the key. The file name must be an absolute path: a relative one would depend on
// the current directory, so it is refused with a trace. TRUE on success.
BOOL WriteIniString(const char* section, const char* key, const char* value, const char* fileName);
