// The free space of a recording's disc as the recording graphs measure it.
#pragma once

#include <string>

#include "platform/core/Types.h"

// Free space available to the caller on the disc that holds the folder, in MiB, as
// GetFreeDiskSpaceMB; kFreeSpaceUnknown (never a measured value) when the folder is empty or
// the query fails: "cannot measure" is not "full". Any thread.
constexpr DWORD kFreeSpaceUnknown = 0xFFFFFFFFu;
DWORD MeasureFreeDiskSpaceMB(const std::string& folder);
