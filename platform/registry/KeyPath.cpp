/*
 * Pure text work on key paths and names: canonical forms, and the checks a path or name must pass
 * before a lookup. Normalising and splitting drop empty pieces by the same rule, but only
 * splitting refuses zero bytes and overlong names.
 */
#include "platform/registry/KeyPath_p.h"

namespace platform {

std::string NormalizeKeyPath(std::string_view path) {
  std::string out;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) {
      if (!out.empty()) out += '\\';
      out.append(path.substr(pos, end - pos));
    }
    // After the last piece, pos becomes size + 1, which still ends the loop.
    pos = end + 1;
  }
  return out;
}

std::string FoldRegName(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

namespace registry {

RegResult SplitKeyPath(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  if (path.find('\0') != std::string_view::npos) return REG_INVALID;
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    // Counted in bytes, not characters. On failure `names` keeps the pieces before the long one.
    if (end - pos > kRegMaxKeyName) return REG_INVALID;
    if (end > pos) names.emplace_back(path.substr(pos, end - pos));
    pos = end + 1;
  }
  return REG_OK;
}

RegResult CheckValueName(std::string_view name) {
  if (name.size() > kRegMaxValueName || name.find('\0') != std::string_view::npos)
    return REG_INVALID;
  return REG_OK;
}

}  // namespace registry
}  // namespace platform
