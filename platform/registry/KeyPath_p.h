// Key path and name handling shared by the registry's parts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"

namespace platform::registry {

// Splits a key path into its names (empty pieces between "\" dropped). REG_INVALID when a name
// is longer than kRegMaxKeyName or the path holds a zero byte.
RegResult SplitKeyPath(std::string_view path, std::vector<std::string>& names);

// REG_INVALID for a value name longer than kRegMaxValueName or holding a zero byte.
RegResult CheckValueName(std::string_view name);

}  // namespace platform::registry
