// The machine-wide product key as shipped: a small text of keys and values in resources/,
// compiled into the registry and written to a database that lacks the key, as an installer
// would.
//
// Format, one item per line; blank lines and lines starting with "#" are ignored:
//   [SOFTWARE\Korvalen\Lumivox\Settings]      a key (created even without values)
//   "Version" = dword 1079                    decimal or 0x hexadecimal
//   "Folder" = sz "text"                      also expand_sz; \" and \\ escape
//   "Blob" = binary 01 a0 ff                  hexadecimal bytes
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"

namespace platform::registry {

// The key the seed provides under the machine root.
inline constexpr const char* kProductKey = "SOFTWARE\\Korvalen\\Lumivox";

struct SeedEntry {
  std::string key;
  std::string name;   // empty with type REG_TYPE_NONE: the key alone
  DWORD type = 0;
  std::vector<BYTE> data;  // strings with their terminating zero
};

// Parses seed text. FALSE at the first line that is not understood, with its number (from 1).
bool ParseSeed(std::string_view text, std::vector<SeedEntry>& entries, int& badLine);

// The shipped seed text.
extern const char* const kMachineSeedText;

}  // namespace platform::registry
