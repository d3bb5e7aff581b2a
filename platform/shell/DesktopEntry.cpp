#include "platform/shell/DesktopEntry.h"

#include "platform/core/Path.h"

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
  // The launcher must be executable.
  return WriteFileReplacing(path, DesktopEntryText(entry), 0755);
}

}  // namespace platform
