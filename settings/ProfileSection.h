// One section of the settings below the current user's product key, read and written as
// numbers (REG_DWORD) and texts (REG_SZ) the way the program's profile always stored them. A
// value that is missing, of another type or of another size reads as the caller's default.
//
// The object holds its key open while it lives; it belongs to one thread at a time.
#pragma once

#include <string>

#include "platform/core/Types.h"
#include "platform/registry/Registry.h"

class CProfileSection {
 public:
  // The section "<kProductKey>\<section>" for reading; a missing section reads every value as
  // its default.
  static CProfileSection ForReading(const std::string& section);
  // The same for writing: the key is created. When it cannot be, every write fails and the
  // section is traced once.
  static CProfileSection ForWriting(const std::string& section);

  int ReadInt(const char* name, int defaultValue) const;
  std::string ReadText(const char* name, const std::string& defaultValue) const;
  BOOL WriteInt(const char* name, int value);
  BOOL WriteText(const char* name, const std::string& value);

  const std::string& GetKey() const { return m_key; }

 private:
  explicit CProfileSection(std::string key) : m_key(std::move(key)) {}

  std::string m_key;
  platform::RegKey m_regKey;
};
