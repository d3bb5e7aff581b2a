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

// Renames a file, never replacing an existing target (plain rename() would). Where the file
// system cannot refuse a replace by itself the file is linked to the new name and then unlinked.
// 0 on success, else the errno (EEXIST when the target exists).
int MoveFileNoReplace(const std::string& from, const std::string& to);

// Moves a damaged file out of the way to "<path>.damaged-YYYYMMDD-HHMMSS" (local time, "-1",
// "-2" ... added when taken), never replacing a file, so every damaged file keeps a name of its
// own. The new name, or empty (errno set) when the file could not be moved.
std::string MoveAsideDamaged(const std::string& path);

// Writes the text under the temporary name (path + ".new" unless given) with exactly the mode,
// whatever the umask, and renames it over the file: a reader sees the old or the new file, never
// a part. 0 on success, else the errno; nothing is left under the temporary name.
int WriteFileReplacing(const std::string& path, const std::string& text, unsigned mode,
                       const std::string& temporary = {});

}  // namespace platform
