#include "platform/shell/UserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/core/Path.h"

namespace platform {
namespace {

// user-dirs.dirs is a few hundred bytes; anything far larger is not one.
constexpr std::streamsize kMaxUserDirsFile = 64 * 1024;

std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? std::string(value) : std::string();
}

// The value of a shell-quoted assignment: the text between the first pair of double quotes,
// with backslash escapes resolved. Empty when the quotes are not closed.
std::string Unquote(std::string_view text) {
  size_t open = text.find('"');
  if (open == std::string_view::npos) return {};
  std::string out;
  for (size_t i = open + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return out;
    if (c == '\\' && i + 1 < text.size()) c = text[++i];
    out += c;
  }
  return {};
}

}  // namespace

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return found->pw_dir;
  return "/";
}

std::string DataHomeFolder() {
  std::string dir = AbsoluteEnv("XDG_DATA_HOME");
  return dir.empty() ? JoinPath(HomeFolder(), ".local/share") : dir;
}

std::string ConfigHomeFolder() {
  std::string dir = AbsoluteEnv("XDG_CONFIG_HOME");
  return dir.empty() ? JoinPath(HomeFolder(), ".config") : dir;
}

std::string FindUserDir(std::string_view fileText, std::string_view kind, std::string_view home) {
  std::string key = "XDG_" + std::string(kind) + "_DIR=";
  std::string found;
  size_t pos = 0;
  while (pos < fileText.size()) {
    size_t end = fileText.find('\n', pos);
    if (end == std::string_view::npos) end = fileText.size();
    std::string_view line = fileText.substr(pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, key.size()) != key) continue;
    std::string value = Unquote(line.substr(key.size()));
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      found = std::string(home) + value.substr(5);
    else if (!value.empty() && value[0] == '/')
      found = value;
    // A later line of the same kind wins, as it does when the shell reads the file.
  }
  return found;
}

std::string UserDirFolder(std::string_view kind) {
  std::string home = HomeFolder();
  std::ifstream file(JoinPath(ConfigHomeFolder(), "user-dirs.dirs"), std::ios::binary);
  if (file) {
    std::string text(kMaxUserDirsFile, '\0');
    file.read(text.data(), kMaxUserDirsFile);
    text.resize(static_cast<size_t>(file.gcount()));
    std::string dir = FindUserDir(text, kind, home);
    if (!dir.empty()) return dir;
  }
  return home;
}

}  // namespace platform
