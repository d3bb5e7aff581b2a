// The one path helper: file paths use "/" and are built here.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Joins two path pieces with exactly one "/" between them. An absolute second piece is
// appended as a relative one: callers that want to allow absolute paths test for them first.
std::string JoinPath(std::string_view a, std::string_view b);

// Creates the folder and every missing parent (mode 0755 unless given). True when the folder
// exists afterwards, also when another process created it meanwhile.
bool MakeDirs(const std::string& path, unsigned mode = 0755);

// Whether a path names an existing regular file / folder.
bool IsFile(const std::string& path);
bool IsDir(const std::string& path);

}  // namespace platform
