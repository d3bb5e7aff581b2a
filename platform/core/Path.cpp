#include "platform/core/Path.h"

#include <sys/stat.h>

#include <cerrno>

namespace platform {

std::string JoinPath(std::string_view a, std::string_view b) {
  while (!b.empty() && b.front() == '/') b.remove_prefix(1);
  std::string out(a);
  if (out.empty()) return std::string(b);
  if (b.empty()) return out;
  if (out.back() != '/') out += '/';
  out += b;
  return out;
}

bool MakeDirs(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  if (IsDir(path)) return true;
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos != path.size() && path[pos] != '/') continue;
    std::string piece = path.substr(0, pos);
    if (mkdir(piece.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return IsDir(path);
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace platform
