// The operating system's keys, answered read-only from Linux facts instead of the database.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/Store_p.h"

namespace platform::registry {

// The index of the system key at this root and path, or -1. A key whose facts are missing
// (the media framework without GStreamer) does not exist.
int FindSystemKey(RegRoot root, const std::vector<std::string>& names);

// True when the path is a system key's, present or not, or lies below one: the store keeps
// nothing there.
bool IsSystemPath(RegRoot root, const std::vector<std::string>& names);

// The values of the system key at the path `names` now, in a fixed order; strings with their
// terminating zero.
std::vector<StoredValue> SystemKeyValues(int index, const std::vector<std::string>& names);

}  // namespace platform::registry
