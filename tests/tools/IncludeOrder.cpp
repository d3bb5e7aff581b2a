/*
 * Finds includes and library links that go against the order of the source folders. Two CMake
 * lists give the order, and the libraries a caller passes, which ReadLinkGraph can read from a
 * file, give the graph of links. CheckTree takes the quoted includes of the source files through
 * the folder order and, where that has no objection, through the links. CheckLinks puts the links
 * themselves to the same order and also looks for circles. Both return what they found, and
 * Describe turns one finding into a message.
 */
#include "tests/tools/IncludeOrder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace includeorder {
namespace {

namespace fs = std::filesystem;

// Position of a name in a list; -1 when absent.
int IndexOf(const std::vector<std::string>& list, const std::string& name) {
  auto it = std::find(list.begin(), list.end(), name);
  return it == list.end() ? -1 : int(it - list.begin());
}

// Splits at '/'. A slash at the end adds no part, an empty path has none, and a leading slash
// gives an empty first part.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  std::istringstream in(path);
  for (std::string part; std::getline(in, part, '/');) parts.push_back(part);
  return parts;
}

// Both lists run from the bottom up: a folder may use itself and those listed before it.
struct Order {
  std::vector<std::string> folders;
  std::vector<std::string> platformBase;

  // Why `from` may not include `to` (paths from the root); empty when it may.
  std::string Breach(const std::string& from, const std::string& to) const {
    std::vector<std::string> a = Parts(from), b = Parts(to);
    // The file name counts as a part, so fewer than two means that no folder is named and there is
    // nothing to judge.
    if (a.size() < 2 || b.size() < 2) return {};
    int f = IndexOf(folders, a[0]), t = IndexOf(folders, b[0]);
    if (f < 0 || t < 0) return {};
    // With the list "platform app", a file in platform/ has f = 0 and a header in app/ has t = 1,
    // so the include is refused; the other way round it may pass.
    if (t > f) return b[0] + "/ comes after " + a[0] + "/ in LUMIVOX_FOLDERS";
    if (a[0] != "platform" || b[0] != "platform" || a.size() < 3 || b.size() < 3) return {};
    int ff = IndexOf(platformBase, a[1]), tf = IndexOf(platformBase, b[1]);
    // Inside platform/ only the listed base folders are bound: they may use base folders before
    // them, but none after them and none that is not listed.
    if (ff < 0 || a[1] == b[1]) return {};
    if (tf < 0 || tf > ff)
      return "platform/" + b[1] + "/ is not below platform/" + a[1] + "/ in LUMIVOX_PLATFORM_BASE";
    return {};
  }
};

// The folder of a path's file ("a/b/c.h" gives "a/b").
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The libraries by folder and the links between them.
class Graph {
 public:
  explicit Graph(const std::vector<Library>& libraries) {
    for (const Library& library : libraries) {
      m_byFolder[library.folder].push_back(library.name);
      m_links[library.name] = library.links;
    }
  }

  // The deepest folder with a library that holds the folder `dir`; empty when none does.
  std::string Owner(const std::string& dir) const {
    // The slash in the comparison keeps "a/bc" from being counted as part of "a/b". The longest
    // match wins, so a library in "a/b" takes its files from one in "a".
    std::string best;
    for (const auto& [folder, names] : m_byFolder)
      if ((dir == folder || dir.starts_with(folder + "/")) && folder.size() > best.size())
        best = folder;
    return best;
  }

  // Whether one of the libraries of folder `from` links one of folder `to`, directly or
  // through others.
  bool FolderLinks(const std::string& from, const std::string& to) const {
    // at() throws for a folder without a library, so both names have to come from Owner().
    for (const std::string& library : m_byFolder.at(from))
      for (const std::string& target : m_byFolder.at(to))
        if (Reaches(library, target)) return true;
    return false;
  }

  // Whether library `from` reaches library `to` through its links.
  bool Reaches(const std::string& from, const std::string& to) const {
    // seen keeps the walk finite when links form a circle. The target is compared before seen is
    // asked, so Reaches(x, x) is true just when x leads back to itself.
    std::set<std::string> seen{from};
    std::vector<std::string> open{from};
    while (!open.empty()) {
      auto links = m_links.find(open.back());
      open.pop_back();
      // A name that is not among the libraries has no known links and ends its path.
      if (links == m_links.end()) continue;
      for (const std::string& link : links->second) {
        if (link == to) return true;
        if (seen.insert(link).second) open.push_back(link);
      }
    }
    return false;
  }

  bool Empty() const { return m_byFolder.empty(); }

 private:
  std::map<std::string, std::vector<std::string>> m_byFolder;
  std::map<std::string, std::vector<std::string>> m_links;
};

// Why a file of folder `from` may not include a header of folder `to`; empty when it may. The
// tests and benchmarks may use every folder.
std::string LinkBreach(const Graph& graph, const std::string& from, const std::string& to) {
  // front() needs at least one part, so `from` must not be empty; CheckTree meets this, as its
  // files lie below a listed folder.
  const std::string top = Parts(from).front();
  if (graph.Empty() || top == "tests" || top == "bench") return {};
  std::string owner = graph.Owner(from), target = graph.Owner(to);
  // Files outside the library folders are not judged, and a library may include its own headers.
  if (owner.empty() || target.empty() || owner == target) return {};
  if (graph.FolderLinks(owner, target)) return {};
  return "the library of " + owner + "/ does not link the library of " + target + "/";
}

// Compares name endings, because the extension of "x.cpp.in" would be just ".in". A file called
// only ".h" does not count.
bool IsSource(const fs::path& p) {
  std::string name = p.filename().string();
  for (const char* ext : {".h", ".cpp", ".cpp.in", ".h.in"})
    if (name.size() > std::string(ext).size() && name.ends_with(ext)) return true;
  return false;
}

void CheckFile(const fs::path& root, const fs::path& file, const Order& order,
               const Graph& graph, std::vector<Violation>& out) {
  // Matches quoted includes only, not those in angle brackets. The delimiter re is needed because
  // the pattern itself contains )" which would end a plain raw string.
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
    // The links are asked only if the folder order has no objection, so an include is reported at
    // most once.
    if (reason.empty() && Parts(m[1].str()).size() >= 2)
      reason = LinkBreach(graph, FolderOf(rel), FolderOf(m[1].str()));
    if (!reason.empty()) out.push_back({rel, number, m[1].str(), reason});
  }
}

}  // namespace

std::vector<std::string> ReadCMakeList(const std::string& file, const std::string& name) {
  std::ifstream in(file);
  std::stringstream all;
  all << in.rdbuf();
  std::string text;
  // Comments go first, so that a bracket or a set( within one cannot mislead the search.
  for (std::string line; std::getline(all, line);) text += line.substr(0, line.find('#')) + "\n";
  size_t at = text.find("set(" + name);
  if (at == std::string::npos) return {};
  size_t end = text.find(')', at);
  // Skips the four characters of "set(" and the name, and stops before the bracket: in "set(X a
  // b)" it starts at 5 and takes 9 - 0 - 4 - 1 = 4 characters, " a b".
  std::istringstream words(text.substr(at + 4 + name.size(), end - at - 4 - name.size()));
  std::vector<std::string> list;
  for (std::string w; words >> w;) list.push_back(w);
  return list;
}

// One library per line: name, folder, then the names it links. Lines with fewer than two words are
// skipped.
std::vector<Library> ReadLinkGraph(const std::string& file) {
  std::ifstream in(file);
  std::vector<Library> libraries;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Library library;
    if (!(words >> library.name >> library.folder)) continue;
    for (std::string link; words >> link;) library.links.push_back(link);
    libraries.push_back(std::move(library));
  }
  return libraries;
}

namespace {

Order ReadOrder(const fs::path& root) {
  return {ReadCMakeList((root / "CMakeLists.txt").string(), "LUMIVOX_FOLDERS"),
          ReadCMakeList((root / "platform" / "CMakeLists.txt").string(), "LUMIVOX_PLATFORM_BASE")};
}

}  // namespace

std::vector<Violation> CheckLinks(const std::string& root, const std::vector<Library>& libraries) {
  const Order order = ReadOrder(root);
  const Graph graph(libraries);
  std::map<std::string, std::string> folderOf;
  for (const Library& library : libraries) folderOf[library.name] = library.folder;
  std::vector<Violation> out;
  for (const Library& library : libraries) {
    // Breach() takes the last part of a path for the file name, so a folder needs one added;
    // "platform/ts" alone would escape the rule for platform/.
    const std::string list = library.folder + "/CMakeLists.txt";
    for (const std::string& link : library.links) {
      auto folder = folderOf.find(link);
      // A link to something that is not among the libraries has no folder to judge.
      if (folder == folderOf.end()) continue;
      std::string reason = order.Breach(list, folder->second + "/CMakeLists.txt");
      // In a circle the linked library leads back to this one, so each library on it gets a
      // report.
      if (reason.empty() && graph.Reaches(link, library.name))
        reason = link + " links " + library.name + " again: the links go round in a circle";
      if (!reason.empty()) out.push_back({list + " (" + library.name + ")", 0, link, reason});
    }
  }
  return out;
}

std::vector<Violation> CheckTree(const std::string& rootPath,
                                 const std::vector<Library>& libraries) {
  fs::path root(rootPath);
  const Order order = ReadOrder(root);
  const Graph graph(libraries);
  std::vector<Violation> out;
  for (const std::string& folder : order.folders) {
    std::error_code ec;
    std::vector<fs::path> files;
    // With the error code a missing or unreadable folder ends the loop instead of throwing.
    for (fs::recursive_directory_iterator it(root / folder, ec), end; !ec && it != end;
         it.increment(ec))
      if (it->is_regular_file() && IsSource(it->path())) files.push_back(it->path());
    // Directory order is unspecified; sorting keeps the report the same from run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) CheckFile(root, file, order, graph, out);
  }
  return out;
}

std::string Describe(const Violation& v) {
  if (v.line == 0) return v.file + ": links " + v.included + ": " + v.reason;
  return v.file + ":" + std::to_string(v.line) + ": includes \"" + v.included + "\": " +
         v.reason;
}

}  // namespace includeorder
