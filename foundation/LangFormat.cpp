/*
 * Compares the printf conversions of a text with the list the caller names, then formats either
 * that text or the fallback with the same arguments.
 */
#include "foundation/LangFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

BOOL IsFormatOf(const std::string& text, const char* conversions) {
  std::string found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (++i >= text.size()) return FALSE;
    if (text[i] == '%') continue;
    while (i < text.size() && std::strchr("-+ #0123456789.", text[i])) ++i;
    if (i >= text.size()) return FALSE;
    // Length modifiers and '*' are not skipped above, so "%ld" records 'l' and "%*d" records '*';
    // neither matches "d".
    found += text[i];
  }
  return found == conversions ? TRUE : FALSE;
}

namespace {

std::string VFormat(const char* format, va_list args) {
  va_list copy;
  // vsnprintf uses up its argument list, so the measuring pass works on a copy and leaves args
  // fresh for the writing pass.
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return {};
  std::vector<char> buffer(static_cast<size_t>(length) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<size_t>(length));
}

}  // namespace

std::string FormatLangText(const std::string& text, const char* conversions,
                           const char* fallback, ...) {
  const char* format = text.c_str();
  if (!IsFormatOf(text, conversions)) {
    TraceErr("FormatLangText() \"%s\" is no format of \"%s\", the built-in text is used",
             text.c_str(), conversions);
    format = fallback;
  }
  va_list args;
  va_start(args, fallback);
  std::string result = VFormat(format, args);
  va_end(args);
  return result;
}
