/*
 * Reads and writes one settings section through a registry key that is opened or created once, by
 * the two factory functions. A failed open or create still returns an object; the read and write
 * methods then test the key themselves, so reads give the caller's default and writes give FALSE.
 * Callers need no separate check after making a section.
 */
#include "settings/ProfileSection.h"

#include <cstring>
#include <vector>

#include "foundation/Trace.h"
#include "settings/ProductKey.h"

using platform::RegKey;

CProfileSection CProfileSection::ForReading(const std::string& section) {
  CProfileSection s(std::string(kProductKey) + "\\" + section);
  // The result can be ignored because the readers test IsOpen() before they query.
  RegKey::Open(platform::RegRoot::CurrentUser, s.m_key, s.m_regKey);
  return s;
}

CProfileSection CProfileSection::ForWriting(const std::string& section) {
  CProfileSection s(std::string(kProductKey) + "\\" + section);
  const platform::RegResult r = RegKey::Create(platform::RegRoot::CurrentUser, s.m_key, s.m_regKey);
  if (r != platform::REG_OK)
    TraceErr("CProfileSection: cannot create %s (%d)", s.m_key.c_str(), static_cast<int>(r));
  return s;
}

int CProfileSection::ReadInt(const char* name, int defaultValue) const {
  if (!m_regKey.IsOpen()) return defaultValue;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  // The size is checked as well as the type, since a stored value need not be four bytes long.
  if (m_regKey.QueryValue(name, &type, &value, &size) != platform::REG_OK ||
      type != platform::REG_TYPE_DWORD || size != sizeof value)
    return defaultValue;
  return static_cast<int>(value);
}

std::string CProfileSection::ReadText(const char* name, const std::string& defaultValue) const {
  if (!m_regKey.IsOpen()) return defaultValue;
  DWORD type = 0;
  DWORD size = 0;
  // The first query passes no buffer and asks for the type and length alone.
  if (m_regKey.QueryValue(name, &type, nullptr, &size) != platform::REG_OK ||
      type != platform::REG_TYPE_SZ)
    return defaultValue;
  // The extra zero byte keeps the buffer non-empty even for a stored length of 0.
  std::vector<char> buffer(size + 1, '\0');
  if (m_regKey.QueryValue(name, &type, buffer.data(), &size) != platform::REG_OK ||
      type != platform::REG_TYPE_SZ)
    return defaultValue;
  // The text ends at its first zero; the stored terminator is not part of it.
  return std::string(buffer.data(), strnlen(buffer.data(), size));
}

BOOL CProfileSection::WriteInt(const char* name, int value) {
  // The cast keeps the bits, so -1 is stored as 0xFFFFFFFF and ReadInt gives -1 again.
  const DWORD data = static_cast<DWORD>(value);
  return m_regKey.IsOpen() &&
         m_regKey.SetValue(name, platform::REG_TYPE_DWORD, &data, sizeof data) == platform::REG_OK;
}

BOOL CProfileSection::WriteText(const char* name, const std::string& value) {
  return m_regKey.IsOpen() &&
         m_regKey.SetValue(name, platform::REG_TYPE_SZ, value.c_str(),
                           static_cast<DWORD>(value.size() + 1)) == platform::REG_OK;
}
