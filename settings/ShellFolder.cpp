#include "settings/ShellFolder.h"

#include <cstdlib>
#include <cstring>

#include "foundation/system/Registry.h"

namespace {

constexpr const char* kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
// The stored form's limit for the profile folder.
constexpr size_t kMaxHomeLength = 520;

}  // namespace

ShellFolderResult ReadUserShellFolder(const char* valueName, std::string& path,
                                      std::string* home) {
  CRegistry registry;
  std::string value;
  if (!registry.ReadString(kUserShellFolders, valueName, value))
    return ShellFolderResult::NoValue;
  // The home folder stands in for the user profile folder of the stored form.
  const char* profile = std::getenv("HOME");
  if (!profile || !*profile || std::strlen(profile) >= kMaxHomeLength)
    return ShellFolderResult::NoHome;
  if (home) *home = profile;
  const std::string placeholder = "%USERPROFILE%";
  for (size_t pos = value.find(placeholder); pos != std::string::npos;
       pos = value.find(placeholder, pos + std::strlen(profile)))
    value.replace(pos, placeholder.size(), profile);
  if (!value.empty() && value.back() != '/') value += '/';
  path = value;
  return ShellFolderResult::Ok;
}
