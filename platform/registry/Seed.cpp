/*
 * Turns seed text into a flat list of entries, in line order. ParseSeed remembers the key of the
 * last bracketed line and hands every other item to ParseValue, which stamps that key on the entry
 * and picks a data parser by the type word. The first bad line ends the parse.
 */
#include "platform/registry/Seed_p.h"

#include <cstdlib>
#include <cstring>

#include "platform/registry/Registry.h"

namespace platform::registry {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A double-quoted text at the start of `s`, with \" and \\ escapes; advances `s` past it.
bool TakeQuoted(std::string_view& s, std::string& out) {
  // `s` moves past the closing quote only on success; after a failure it is unchanged, though
  // `out` may hold part of the text.
  if (s.empty() || s.front() != '"') return false;
  out.clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= s.size()) return false;
      // The escaped character is taken as it stands, so \" gives a quote and \n just the letter n.
      c = s[++i];
    }
    out += c;
  }
  return false;
}

bool ParseDword(std::string_view text, std::vector<BYTE>& data) {
  std::string digits(text);
  if (digits.empty()) return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an older error would look
  // like a bad number.
  errno = 0;
  unsigned long long v = std::strtoull(digits.c_str(), &end, 0);
  // strtoull accepts a minus sign and wraps the result, which could land in range, hence the test
  // of the first character.
  if (*end != '\0' || errno != 0 || v > 0xFFFFFFFFull || digits[0] == '-') return false;
  DWORD d = static_cast<DWORD>(v);
  data.resize(sizeof d);
  // Stored in the machine's byte order: 1079 is 0x437, so 37 04 00 00 on a little-endian one.
  std::memcpy(data.data(), &d, sizeof d);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ParseBinary(std::string_view text, std::vector<BYTE>& data) {
  data.clear();
  // Trimming before each pair makes the blanks between bytes optional: "01a0" and "01 a0" both
  // give 1 and 160. "0 1" fails, and empty text gives an empty value.
  while (!(text = Trim(text)).empty()) {
    if (text.size() < 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0) return false;
    data.push_back(static_cast<BYTE>(HexDigit(text[0]) * 16 + HexDigit(text[1])));
    text.remove_prefix(2);
  }
  return true;
}

bool ParseValue(std::string_view line, const std::string& key, SeedEntry& entry) {
  entry = SeedEntry();
  entry.key = key;
  if (!TakeQuoted(line, entry.name)) return false;
  line = Trim(line);
  if (line.empty() || line.front() != '=') return false;
  line = Trim(line.substr(1));
  size_t blank = line.find(' ');
  std::string_view kind = line.substr(0, blank);
  // With nothing after the type word, `rest` is empty: an error for dword and the string types, an
  // empty value for binary.
  std::string_view rest = blank == std::string_view::npos ? "" : Trim(line.substr(blank));
  if (kind == "dword") {
    entry.type = REG_TYPE_DWORD;
    return ParseDword(rest, entry.data);
  }
  if (kind == "binary") {
    entry.type = REG_TYPE_BINARY;
    return ParseBinary(rest, entry.data);
  }
  if (kind == "sz" || kind == "expand_sz") {
    entry.type = kind == "sz" ? REG_TYPE_SZ : REG_TYPE_EXPAND_SZ;
    std::string text;
    if (!TakeQuoted(rest, text) || !Trim(rest).empty()) return false;
    entry.data.assign(text.begin(), text.end());
    // The zero counts as data, so "ab" is stored as three bytes.
    entry.data.push_back(0);
    return true;
  }
  return false;
}

}  // namespace

bool ParseSeed(std::string_view text, std::vector<SeedEntry>& entries, int& badLine) {
  entries.clear();
  std::string key;
  int number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    // Counted before the skip below, so that badLine matches the line in the text, blanks and
    // comments included.
    ++number;
    if (line.empty() || line.front() == '#') continue;
    SeedEntry entry;
    bool ok;
    if (line.front() == '[') {
      ok = line.back() == ']' && line.size() > 2;
      key = ok ? std::string(line.substr(1, line.size() - 2)) : std::string();
      entry.key = key;
    } else {
      // A value needs a key line before it.
      ok = !key.empty() && ParseValue(line, key, entry);
    }
    if (!ok) {
      badLine = number;
      return false;
    }
    // Key lines are added too, so a key without values still gets an entry. After a failure,
    // `entries` holds the items before the bad line.
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace platform::registry
