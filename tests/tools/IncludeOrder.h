// Checks the includes of the source tree against the folder order of the top-level
// CMakeLists.txt.
//
// The rule: a file in a folder of LUMIVOX_FOLDERS may include files of its own folder and of
// the folders listed before it, never of one listed after it. Inside platform/ the facilities
// of LUMIVOX_PLATFORM_BASE (platform/CMakeLists.txt) are the bottom, lowest first: each
// includes only itself and those before it; the other facilities may include each other and
// the bottom ones. Only `#include "..."` lines whose first path part names a listed folder
// count (system headers and generated headers such as Qt's ui_*.h do not).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace includeorder {

struct Violation {
  std::string file;  // relative to the root
  size_t line = 0;
  std::string included;
  std::string reason;
};

// The words of `set(<name> ...)` in a CMake file; empty when the file or the set is missing.
std::vector<std::string> ReadCMakeList(const std::string& file, const std::string& name);

// Every include of the tree under `root` that goes against the order.
std::vector<Violation> CheckTree(const std::string& root);

// "file:line: includes "x": reason"
std::string Describe(const Violation& v);

}  // namespace includeorder
