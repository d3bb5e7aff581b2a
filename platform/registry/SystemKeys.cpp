/*
 * Serves a fixed table of keys whose values are computed when asked for and not stored. A lookup
 * goes from root and path to a table index, and the index with the same path then yields the
 * values. Each entry pairs a function that builds the values with one that says whether the key
 * exists at the moment, so a key can appear or vanish as the facts behind it change.
 */
#include "platform/registry/SystemKeys_p.h"

#include <sys/utsname.h>

#include "platform/registry/KeyPath_p.h"
#include "platform/registry/SystemFacts.h"
#include "platform/shell/UserFolders.h"

namespace platform::registry {
namespace {

StoredValue Text(const char* name, const std::string& text) {
  StoredValue v;
  v.name = name;
  v.type = REG_TYPE_SZ;
  v.data.assign(text.begin(), text.end());
  // The zero is part of the data, so "abc" takes 4 bytes and an empty text 1.
  v.data.push_back(0);
  return v;
}

using Names = std::vector<std::string>;

std::vector<StoredValue> UserShellFolders(const Names&) {
  return {Text("AppData", DataHomeFolder()),       Text("Personal", HomeFolder()),
          Text("Desktop", UserDirFolder("DESKTOP")), Text("My Music", UserDirFolder("MUSIC")),
          Text("My Videos", UserDirFolder("VIDEOS")), Text("My Pictures", UserDirFolder("PICTURES"))};
}

// Linux has no folders shared by all users for these; the user's own stand in for them.
std::vector<StoredValue> CommonShellFolders(const Names&) {
  return {Text("Common Music", UserDirFolder("MUSIC")),
          Text("Common Video", UserDirFolder("VIDEOS")),
          Text("Common Documents", UserDirFolder("DOCUMENTS"))};
}

std::vector<StoredValue> Environment(const Names&) {
  struct utsname u;
  std::string machine = uname(&u) == 0 ? u.machine : "";
  return {Text("PROCESSOR_ARCHITECTURE", ProcessorArchitectureName(machine))};
}

std::vector<StoredValue> MediaFramework(const Names&) {
  return {Text("Version", kMediaFrameworkVersion)};
}

// "CLSID\{id}\InprocServer32": the class id is the path's second name.
std::vector<StoredValue> ClassServer(const Names& names) {
  std::string file;
  if (names.size() < 2 || !FindClassServer(names[1], file)) return {};
  return {Text("", file)};
}

// Runs the probe just to see whether it has an answer, so finding the key and then reading its
// values asks the probe twice.
bool ClassServerPresent(const Names& names) { return !ClassServer(names).empty(); }

bool Always(const Names&) { return true; }
bool FrameworkPresent(const Names&) { return MediaFrameworkPresent(); }

struct SystemKey {
  RegRoot root;
  const char* path;
  std::vector<StoredValue> (*values)(const Names& names);
  bool (*present)(const Names& names);
};

// The position in this table is the index that FindSystemKey returns and SystemKeyValues takes.
const SystemKey kSystemKeys[] = {
    {RegRoot::CurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
     UserShellFolders, Always},
    {RegRoot::CurrentUser,
     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
     UserShellFolders, Always},
    {RegRoot::LocalMachine,
     "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", CommonShellFolders,
     Always},
    {RegRoot::LocalMachine, "System\\CurrentControlSet\\Control\\Session Manager\\Environment",
     Environment, Always},
    {RegRoot::LocalMachine, "Software\\Microsoft\\DirectX", MediaFramework, FrameworkPresent},
    // "*" stands for any one name: every class id.
    {RegRoot::ClassesRoot, "CLSID\\*\\InprocServer32", ClassServer, ClassServerPresent},
};

// Whether the names are the system key's path or, with `orBelow`, a path under it; compared
// without case.
bool PathMatches(const char* keyPath, const std::vector<std::string>& names, bool orBelow) {
  std::vector<std::string> pieces;
  SplitKeyPath(keyPath, pieces);
  // The length test also keeps names[i] below in range. For the class entry,
  // CLSID\{x}\InprocServer32 matches either way, a fourth name matches only with `orBelow`, and
  // CLSID\{x} alone never does.
  if (orBelow ? names.size() < pieces.size() : names.size() != pieces.size()) return false;
  for (size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i] != "*" && FoldRegName(pieces[i]) != FoldRegName(names[i])) return false;
  return true;
}

}  // namespace

int FindSystemKey(RegRoot root, const std::vector<std::string>& names) {
  for (size_t i = 0; i < std::size(kSystemKeys); ++i) {
    const SystemKey& k = kSystemKeys[i];
    // Presence is tested last, so a probe runs only for a path that already matched.
    if (k.root == root && PathMatches(k.path, names, false) && k.present(names))
      return static_cast<int>(i);
  }
  return -1;
}

bool IsSystemPath(RegRoot root, const std::vector<std::string>& names) {
  // Presence is not asked here: the DirectX path stays a system path even while GStreamer is
  // missing.
  for (const SystemKey& k : kSystemKeys)
    if (k.root == root && PathMatches(k.path, names, true)) return true;
  return false;
}

std::vector<StoredValue> SystemKeyValues(int index, const std::vector<std::string>& names) {
  // The -1 of a failed lookup gives an empty list. `names` must be the path that led to the index,
  // because ClassServer takes the class id from it.
  if (index < 0 || index >= static_cast<int>(std::size(kSystemKeys))) return {};
  return kSystemKeys[index].values(names);
}

}  // namespace platform::registry
