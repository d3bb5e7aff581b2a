// Checks the includes of the source tree against the folder order of the top-level
// CMakeLists.txt.
//
// The rule: a file in a folder of LUMIVOX_FOLDERS may include files of its own folder and of
// the folders listed before it, never of one listed after it. Inside platform/ the facilities
// of LUMIVOX_PLATFORM_BASE (platform/CMakeLists.txt) are the bottom, lowest first: each
// includes only itself and those before it; the other facilities may include each other and
// the bottom ones. Only `#include "..."` lines whose first path part names a listed folder
// count (system headers and generated headers such as Qt's ui_*.h do not).
//
// Each folder and sub-folder with a library of its own is a layer too: a file includes a header
// of another such folder only when the library of the file's folder links the library of the
// header's folder, directly or through others (files under tests/ and bench/ excepted). The
// libraries and their links come from the link graph the configuration writes
// (lumivox_write_link_graph): a library links only libraries of its own folder or of folders
// it may include, and no links go round in a circle.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace includeorder {

struct Violation {
  std::string file;  // relative to the root
  size_t line = 0;   // 0 for a link
  std::string included;
  std::string reason;
};

// One library of the link graph: its name, its folder relative to the root, the libraries of
// the tree it links directly.
struct Library {
  std::string name;
  std::string folder;
  std::vector<std::string> links;
};

// The link graph file: a library a line, "<name> <folder> <linked>..."; empty when missing.
std::vector<Library> ReadLinkGraph(const std::string& file);

// The words of `set(<name> ...)` in a CMake file; empty when the file or the set is missing.
std::vector<std::string> ReadCMakeList(const std::string& file, const std::string& name);

// Every include of the tree under `root` that goes against the order; with `libraries`, also
// the includes between folders that their libraries do not link.
std::vector<Violation> CheckTree(const std::string& root,
                                 const std::vector<Library>& libraries = {});

// Every link of the graph that goes against the order of the tree under `root` or closes a
// circle; the violation names the library's folder's CMakeLists.txt and the linked library.
std::vector<Violation> CheckLinks(const std::string& root, const std::vector<Library>& libraries);

// "file:line: includes "x": reason", or for a link "folder/CMakeLists.txt (library): links x:
// reason"
std::string Describe(const Violation& v);

}  // namespace includeorder
