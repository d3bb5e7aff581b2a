/*
 * Payload bytes pass through a fixed chain. Texts cuts them at the NULs, Lines has each text
 * decoded into UTF-8 lines and escaped by Prepare, Joined puts lines together with a break,
 * Literal quotes the result and Call builds the call from it. The order matters: HTML escaping
 * comes before the break goes in, so that the break stays markup, and script quoting comes last.
 * The functions keep no state between calls, and the calls they return are meant to run in the
 * order given.
 */
#include "camdlg/CamPageScript.h"

#include <cstdio>

#include "camdlg/CamText.h"

namespace {

const char* const kBreak = "<br>";  // between the lines of a title, subtitle or bottom line

// Arguments go in as they are, so text has to come through Literal first: "addListItem" with 'A'
// and '1' gives addListItem('A','1').
std::string Call(const char* function, const std::vector<std::string>& args) {
  std::string call = function;
  call += '(';
  for (size_t i = 0; i < args.size(); ++i) call += (i ? "," : "") + args[i];
  return call + ')';
}

}  // namespace

// Works byte by byte, which leaves multi-byte UTF-8 characters whole, since their bytes are 0x80
// or above and match no case.
std::string CCamPageScript::Prepare(const std::string& utf8, bool menu) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '\\': break;
      case '\r': out += ' '; break;
      // Lines splits at '\n' beforehand, so this case serves direct callers of TextLine and
      // MenuLine.
      case '\n': out += " / "; break;
      // As a text, it's (a) becomes its a; as a menu line it becomes it&#39;s &#40;a&#41;.
      case '\'': if (menu) out += "&#39;"; break;
      case '"': out += menu ? "&#34;" : "&quot;"; break;
      case '(': if (menu) out += "&#40;"; break;
      case ')': if (menu) out += "&#41;"; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string CCamPageScript::TextLine(const std::string& utf8) { return Prepare(utf8, false); }

std::string CCamPageScript::MenuLine(const std::string& utf8) { return Prepare(utf8, true); }

std::string CCamPageScript::Literal(const std::string& text) {
  std::string out = "'";
  // Unsigned, because a signed byte of 0x80 or above would be negative, pass the test for controls
  // below and break up UTF-8 characters.
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      // Keeps a closing script tag in the text from ending a script element; the script engine
      // turns the escape back into '<', so the breaks still reach the page as markup.
      case '<': out += "\\x3C"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  // U+2028 and U+2029 end a line in older script engines.
  for (size_t at = out.find("\xE2\x80"); at != std::string::npos; at = out.find("\xE2\x80", at + 1))
    if (at + 2 < out.size() && (out[at + 2] == '\xA8' || out[at + 2] == '\xA9'))
      out.replace(at, 3, out[at + 2] == '\xA8' ? "\\u2028" : "\\u2029");
  return out + "'";
}

// Empty texts in between keep their place, because MenuCalls goes by position: A NUL NUL B NUL
// gives "A", "" and "B".
std::vector<std::string> CCamPageScript::Texts(const uint8_t* data, int length) {
  std::vector<std::string> texts;
  if (!data || length <= 0) return texts;
  size_t n = static_cast<size_t>(length);
  // A payload of a single NUL therefore gives no text at all.
  if (data[n - 1] == 0) --n;
  for (size_t pos = 0; pos < n;) {
    size_t end = pos;
    while (end < n && data[end]) ++end;
    texts.emplace_back(reinterpret_cast<const char*>(data) + pos, end - pos);
    pos = end + 1;
  }
  return texts;
}

std::vector<std::string> CCamPageScript::Lines(const std::string& text, bool menu) {
  std::vector<std::string> lines =
      CCamText::ToUtf8Lines(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  // Escaping follows the split; done earlier, it would turn the line breaks into " / ".
  for (auto& line : lines) line = Prepare(line, menu);
  return lines;
}

std::string CCamPageScript::Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? kBreak : "") + lines[i];
  return out;
}

std::vector<std::string> CCamPageScript::MenuCalls(const uint8_t* data, int length, bool list) {
  const std::vector<std::string> texts = Texts(data, length);
  std::vector<std::string> calls = {"clearList()", "openList()"};
  std::vector<std::string> head = {"''", "''", "''"};  // title, subtitle, bottom line
  // The first three texts fill the head, the later ones become items. For a list with the head
  // texts A and B, enterMenu goes out twice, first with 'A','','' and then with 'A','B',''.
  for (size_t t = 0; t < texts.size(); ++t) {
    std::vector<std::string> lines = Lines(texts[t], !list);
    if (t < 3) {
      head[t] = Literal(Joined(lines));
      // A list shows its head as it comes; a menu once it is complete.
      if (list || t == 2) calls.push_back(Call("enterMenu", {"0", head[0], head[1], head[2]}));
      continue;
    }
    // The first item has t = 3 and gets '1'; a text of two lines at t = 4 gives two calls, both
    // with '2'.
    const std::string number = list ? "''" : "'" + std::to_string(t - 2) + "'";
    for (const auto& line : lines) calls.push_back(Call("addListItem", {Literal(line), number}));
  }
  // A short menu still shows what it has.
  if (!list && texts.size() < 3)
    calls.push_back(Call("enterMenu", {"0", head[0], head[1], head[2]}));
  calls.push_back("closeList()");
  return calls;
}

std::vector<std::string> CCamPageScript::StringCalls(const char* text, int length) {
  if (!text || length <= 0) return {};
  // The text ends at its first NUL; a payload carries at most a trailing one.
  size_t n = 0;
  while (n < static_cast<size_t>(length) && text[n]) ++n;
  std::vector<std::string> lines = Lines(std::string(text, n), false);
  // One line with content is enough to show them all, so blank lines between others stay as
  // spacing.
  bool any = false;
  for (const auto& line : lines) any = any || !line.empty();
  if (!any) return {};
  std::vector<std::string> calls;
  for (const auto& line : lines) calls.push_back(Call("addListItem", {Literal(line), "''"}));
  return calls;
}

// A missing name clears the shown one: slot 0 with null gives setSlotStatus(0,'',false).
std::string CCamPageScript::ModuleNameCall(int slot, const char* name) {
  std::string text = name ? name : "";
  return Call("setSlotStatus",
              {std::to_string(slot), Literal(Joined(Lines(text, false))), "false"});
}
