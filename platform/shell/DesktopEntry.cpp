#include "platform/shell/DesktopEntry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

// A string value of the file: backslash, line breaks and tabs are escaped.
std::string EscapeValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// One word of the command line: quoted when it holds a reserved character, with ", `, $ and
// \ escaped inside the quotes; "%" is doubled in any case, since a single one is a field code.
std::string ExecWord(const std::string& word) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = word.empty();
  for (char c : word)
    if (kReserved.find(c) != std::string::npos) quote = true;
  std::string out;
  if (quote) out += '"';
  for (char c : word) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

}  // namespace

std::string DesktopExecLine(const std::string& program, const std::vector<std::string>& arguments) {
  std::string line = ExecWord(program);
  for (const std::string& argument : arguments) line += ' ' + ExecWord(argument);
  return EscapeValue(line);
}

std::string DesktopEntryText(const DesktopEntry& entry) {
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\n";
  text += "Name=" + EscapeValue(entry.name) + "\n";
  if (!entry.comment.empty()) text += "Comment=" + EscapeValue(entry.comment) + "\n";
  text += "Exec=" + DesktopExecLine(entry.program, entry.arguments) + "\n";
  if (!entry.icon.empty()) text += "Icon=" + EscapeValue(entry.icon) + "\n";
  text += "Terminal=false\n";
  return text;
}

int WriteDesktopEntry(const std::string& path, const DesktopEntry& entry) {
  const std::string text = DesktopEntryText(entry);
  const std::string temp = path + ".new";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return errno;
  size_t done = 0;
  int error = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    done += size_t(n);
  }
  // The umask may have taken bits away; the launcher must be executable.
  if (!error && ::fchmod(fd, 0755) != 0) error = errno;
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error) ::unlink(temp.c_str());
  return error;
}

}  // namespace platform
