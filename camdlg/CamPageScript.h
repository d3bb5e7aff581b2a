// The script calls that show the CAM's MMI in the CAM page ("ZorbDVBCI.html"), built from the
// module's texts. Module texts are outside input: they are converted to UTF-8, the page's
// removals and replacements are applied, markup characters are escaped (the page puts the
// texts in as HTML), and every text goes in as an escaped script string literal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCamPageScript {
 public:
  // One line of a CAM text or list: apostrophes, parentheses and backslashes removed.
  static std::string TextLine(const std::string& utf8);
  // One line of a menu: apostrophes, quotes and parentheses as character references,
  // backslashes removed.
  static std::string MenuLine(const std::string& utf8);
  // A single-quoted script string literal of the text.
  static std::string Literal(const std::string& text);

  // The texts of a menu or list payload: NUL-terminated texts over the whole payload; the one
  // NUL that ends the payload ends the list, a last text without NUL still counts.
  static std::vector<std::string> Texts(const uint8_t* data, int length);

  // The page calls for a menu (items numbered from 1 by text; the lines of one text share its
  // number) or a list, from "clearList()" to "closeList()".
  static std::vector<std::string> MenuCalls(const uint8_t* data, int length, bool list);
  // The page calls for a CAM text; empty when the text shows nothing.
  static std::vector<std::string> StringCalls(const char* text, int length);
  // The page call for a slot's module name.
  static std::string ModuleNameCall(int slot, const char* name);

 private:
  static std::string Prepare(const std::string& utf8, bool menu);
  static std::vector<std::string> Lines(const std::string& text, bool menu);
  static std::string Joined(const std::vector<std::string>& lines);
};
