/*
 * Checks the pointers and the path, then picks one of three CIniFile operations by which argument
 * is null.
 */
#include "si/WriteIniString.h"

#include "foundation/IniFile.h"
#include "foundation/Trace.h"

BOOL WriteIniString(const char* section, const char* key, const char* value, const char* fileName) {
  if (!section || !fileName) {
    TraceErr("WriteIniString() Invalid Pointer!");
    return FALSE;
  }
  if (fileName[0] != '/') {
    TraceErr("WriteIniString() %s is no absolute path", fileName);
    return FALSE;
  }
  // Tested before the value: a null key removes the section even when a value is given.
  if (!key) return CIniFile::DeleteSection(fileName, section);
  if (!value) return CIniFile::DeleteKey(fileName, section, key);
  return CIniFile::WriteString(fileName, section, key, value);
}
