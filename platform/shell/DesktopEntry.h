// Desktop launchers: a ".desktop" file (freedesktop.org desktop entry, type Application) that
// starts a program with its arguments, as a desktop shortcut does.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct DesktopEntry {
  std::string name;     // what the desktop shows
  std::string comment;  // tooltip text
  std::string program;  // absolute path of the program
  std::vector<std::string> arguments;
  std::string icon;     // path of an icon file; empty for none
};

// The Exec= value: the program and each argument, quoted where the desktop-entry format asks
// for it, field codes ("%") doubled, and escaped as a string value of the file.
std::string DesktopExecLine(const std::string& program, const std::vector<std::string>& arguments);

// The text of the file.
std::string DesktopEntryText(const DesktopEntry& entry);

// Writes the entry to `path` (a new file renamed into place, so no half file is ever seen) with
// mode 0755, which desktops ask of a launcher they are to trust. An errno value, 0 on success.
int WriteDesktopEntry(const std::string& path, const DesktopEntry& entry);

}  // namespace platform
