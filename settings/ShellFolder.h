// The user's shell folders as the registry stores them ("User Shell Folders"): a path in which
// "%USERPROFILE%" stands for the home folder.
#pragma once

#include <string>

#include "platform/core/Types.h"

enum class ShellFolderResult {
  Ok,
  NoValue,  // the registry has no such folder
  NoHome,   // HOME is unset, empty or too long
};

// The folder of the value ("AppData", "Desktop"), "%USERPROFILE%" replaced by HOME, with a
// trailing "/"; `path` is left alone unless Ok. `home` gets HOME when it was read.
ShellFolderResult ReadUserShellFolder(const char* valueName, std::string& path,
                                      std::string* home = nullptr);
