/*
 * Builds the text forms by appending to a std::string. The variadic functions pass their arguments
 * to AppendV(), which measures before it writes, and the field helpers add the common label layout
 * on top.
 */
#include "si/SiText.h"

#include <cstdarg>
#include <cstdio>

namespace si {
namespace {

void AppendV(std::string& out, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures. It runs on a copy because vsnprintf uses up its va_list and the
  // second pass needs the arguments again.
  int needed = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed <= 0) return;
  size_t old = out.size();
  // One extra character makes room for the terminator vsnprintf writes; the last resize drops it.
  // With 10 characters held and 5 needed, the size goes to 16, then 15.
  out.resize(old + static_cast<size_t>(needed) + 1);
  vsnprintf(&out[old], static_cast<size_t>(needed) + 1, format, args);
  out.resize(old + static_cast<size_t>(needed));
}

}  // namespace

void AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendV(out, format, args);
  va_end(args);
}

void AppendFieldLine(std::string& out, const char* label, const std::string& value) {
  // The width pads but does not cut, so a longer label pushes its value to the right.
  AppendFormat(out, "\t\t    %-26s\t", label);
  out += value;
  out += "\r\n";
}

void AppendField(std::string& out, const char* label, const char* format, ...) {
  std::string value;
  va_list args;
  va_start(args, format);
  AppendV(value, format, args);
  va_end(args);
  AppendFieldLine(out, label, value);
}

namespace {

template <typename T>
std::string ListAny(const std::vector<T>& values, bool hex) {
  std::string out;
  for (T v : values) AppendFormat(out, hex ? "%#4x, " : "%d, ", static_cast<int>(v));
  return out;
}

}  // namespace

std::string ListValues(const std::vector<WORD>& values, bool hex) { return ListAny(values, hex); }
std::string ListValues(const std::vector<BYTE>& values, bool hex) { return ListAny(values, hex); }

std::string HexBytes(const std::vector<BYTE>& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    AppendFormat(out, "%02X ", bytes[i]);
    // No break follows the last byte: 32 bytes give one break, 33 give two.
    if (i % 16 == 15 && i + 1 < bytes.size()) out += "\r\n\t\t\t\t\t";
  }
  return out;
}

std::string RawText(const std::vector<BYTE>& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace si
