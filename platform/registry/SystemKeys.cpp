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
  v.data.push_back(0);
  return v;
}

std::vector<StoredValue> UserShellFolders() {
  return {Text("AppData", DataHomeFolder()),       Text("Personal", HomeFolder()),
          Text("Desktop", UserDirFolder("DESKTOP")), Text("My Music", UserDirFolder("MUSIC")),
          Text("My Videos", UserDirFolder("VIDEOS")), Text("My Pictures", UserDirFolder("PICTURES"))};
}

// Linux has no folders shared by all users for these; the user's own stand in for them.
std::vector<StoredValue> CommonShellFolders() {
  return {Text("Common Music", UserDirFolder("MUSIC")),
          Text("Common Video", UserDirFolder("VIDEOS")),
          Text("Common Documents", UserDirFolder("DOCUMENTS"))};
}

std::vector<StoredValue> Environment() {
  struct utsname u;
  std::string machine = uname(&u) == 0 ? u.machine : "";
  return {Text("PROCESSOR_ARCHITECTURE", ProcessorArchitectureName(machine))};
}

std::vector<StoredValue> MediaFramework() { return {Text("Version", kMediaFrameworkVersion)}; }

bool Always() { return true; }

struct SystemKey {
  RegRoot root;
  const char* path;
  std::vector<StoredValue> (*values)();
  bool (*present)();
};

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
    {RegRoot::LocalMachine, "Software\\Microsoft\\DirectX", MediaFramework,
     MediaFrameworkPresent},
};

// Whether the names are the system key's path or, with `orBelow`, a path under it; compared
// without case.
bool PathMatches(const char* keyPath, const std::vector<std::string>& names, bool orBelow) {
  std::vector<std::string> pieces;
  SplitKeyPath(keyPath, pieces);
  if (orBelow ? names.size() < pieces.size() : names.size() != pieces.size()) return false;
  for (size_t i = 0; i < pieces.size(); ++i)
    if (FoldRegName(pieces[i]) != FoldRegName(names[i])) return false;
  return true;
}

}  // namespace

int FindSystemKey(RegRoot root, const std::vector<std::string>& names) {
  for (size_t i = 0; i < std::size(kSystemKeys); ++i) {
    const SystemKey& k = kSystemKeys[i];
    if (k.root == root && PathMatches(k.path, names, false) && k.present())
      return static_cast<int>(i);
  }
  return -1;
}

bool IsSystemPath(RegRoot root, const std::vector<std::string>& names) {
  for (const SystemKey& k : kSystemKeys)
    if (k.root == root && PathMatches(k.path, names, true)) return true;
  return false;
}

std::vector<StoredValue> SystemKeyValues(int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kSystemKeys))) return {};
  return kSystemKeys[index].values();
}

}  // namespace platform::registry
