// The user's folders on Linux: the XDG base folders and the folders of xdg-user-dirs. These
// answer what the system reads as the user's shell folders (application data, documents,
// videos, music).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// $HOME, else the home folder of the password database, else "/".
std::string HomeFolder();

// $XDG_DATA_HOME when set to an absolute path, else <home>/.local/share.
std::string DataHomeFolder();

// $XDG_CONFIG_HOME when set to an absolute path, else <home>/.config.
std::string ConfigHomeFolder();

// The xdg-user-dirs folder of the given kind ("DESKTOP", "DOCUMENTS", "MUSIC", "VIDEOS", ...)
// from <config>/user-dirs.dirs; the home folder when the file does not name it, as
// xdg-user-dir answers.
std::string UserDirFolder(std::string_view kind);

// Looks the kind up in the text of a user-dirs.dirs file. The file belongs to the user and is
// read as untrusted: only lines XDG_<KIND>_DIR="<path>" count, where the path is absolute or
// begins with $HOME; anything else is ignored. Empty when the kind is not named.
std::string FindUserDir(std::string_view fileText, std::string_view kind, std::string_view home);

}  // namespace platform
