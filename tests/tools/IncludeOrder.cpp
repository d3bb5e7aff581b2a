#include "tests/tools/IncludeOrder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace includeorder {
namespace {

namespace fs = std::filesystem;

// Position of a name in a list; -1 when absent.
int IndexOf(const std::vector<std::string>& list, const std::string& name) {
  auto it = std::find(list.begin(), list.end(), name);
  return it == list.end() ? -1 : int(it - list.begin());
}

std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  std::istringstream in(path);
  for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
  return parts;
}

struct Order {
  std::vector<std::string> folders;
  std::vector<std::string> platformBase;

  // Why `from` may not include `to` (paths from the root); empty when it may.
  std::string Breach(const std::string& from, const std::string& to) const {
    std::vector<std::string> a = Parts(from), b = Parts(to);
    if (a.size() < 2 || b.size() < 2) return {};
    int f = IndexOf(folders, a[0]), t = IndexOf(folders, b[0]);
    if (f < 0 || t < 0) return {};
    if (t > f) return b[0] + "/ comes after " + a[0] + "/ in LUMIVOX_FOLDERS";
    if (a[0] != "platform" || b[0] != "platform" || a.size() < 3 || b.size() < 3) return {};
    int ff = IndexOf(platformBase, a[1]), tf = IndexOf(platformBase, b[1]);
    if (ff < 0 || a[1] == b[1]) return {};
    if (tf < 0 || tf > ff)
      return "platform/" + b[1] + "/ is not below platform/" + a[1] + "/ in LUMIVOX_PLATFORM_BASE";
    return {};
  }
};

bool IsSource(const fs::path& p) {
  std::string name = p.filename().string();
  for (const char* ext : {".h", ".cpp", ".cpp.in", ".h.in"})
    if (name.size() > std::string(ext).size() && name.ends_with(ext)) return true;
  return false;
}

void CheckFile(const fs::path& root, const fs::path& file, const Order& order,
               std::vector<Violation>& out) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::ifstream in(file);
  std::string rel = fs::relative(file, root).generic_string();
  std::string text;
  size_t number = 0;
  while (std::getline(in, text)) {
    ++number;
    std::smatch m;
    if (!std::regex_search(text, m, kInclude)) continue;
    std::string reason = order.Breach(rel, m[1].str());
    if (!reason.empty()) out.push_back({rel, number, m[1].str(), reason});
  }
}

}  // namespace

std::vector<std::string> ReadCMakeList(const std::string& file, const std::string& name) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  std::string text;
  for (std::string line; std::getline(all, line);) text += line.substr(0, line.find('#')) + "\n";
  size_t at = text.find("set(" + name);
  if (at == std::string::npos) return {};
  size_t end = text.find(')', at);
  std::istringstream words(text.substr(at + 4 + name.size(), end - at - 4 - name.size()));
  std::vector<std::string> list;
  for (std::string w; words >> w;) list.push_back(w);
  return list;
}

std::vector<Violation> CheckTree(const std::string& rootPath) {
  fs::path root(rootPath);
  Order order{ReadCMakeList((root / "CMakeLists.txt").string(), "LUMIVOX_FOLDERS"),
              ReadCMakeList((root / "platform" / "CMakeLists.txt").string(),
                            "LUMIVOX_PLATFORM_BASE")};
  std::vector<Violation> out;
  for (const std::string& folder : order.folders) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(root / folder, ec), end; !ec && it != end;
         it.increment(ec))
      if (it->is_regular_file() && IsSource(it->path())) files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) CheckFile(root, file, order, out);
  }
  return out;
}

std::string Describe(const Violation& v) {
  return v.file + ":" + std::to_string(v.line) + ": includes \"" + v.included + "\": " +
         v.reason;
}

}  // namespace includeorder
