/*
 * Holds an INI file as a list of text lines plus an index of sections and keys that refers to
 * those lines by number. Parsing fills the lines and builds the index; lookups go through the
 * index, while changes edit the lines and then rebuild it, so comments and unknown lines survive.
 * Saving joins the lines again and swaps the result in by rename. The static functions work on a
 * fresh object per call, and the changing ones run load, change and save under one process-wide
 * mutex.
 */
#include "foundation/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "foundation/Trace.h"
#include "platform/archive/Codepage.h"

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Serialises read-change-write of every file of the process, so two writers never lose each
// other's change.
std::mutex g_writeMutex;

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Bytes of multi-byte UTF-8 characters are 0x80 or above and pass unchanged, so folding never
// damages a sequence, but accented letters stay case-sensitive.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Cuts at most `limit` bytes without splitting a UTF-8 sequence.
std::string Truncated(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // text[cut] is the first byte dropped. If it is a continuation byte, the cut lies inside a
  // character, so it moves back to the lead byte and drops the character whole. With a limit of
  // 4095 and a two-byte character at 4094 and 4095, the result has 4094 bytes.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut));
}

std::string_view Unquoted(std::string_view value) {
  // The size check keeps a lone quote as it is: its front and back are the same character, and
  // size - 2 would wrap around.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool HasLineBreak(std::string_view text) {
  // The explicit length 3 puts the NUL into the searched set; without it the literal would end
  // before the NUL.
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t extra;
    uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    // 0xC0 and 0xC1 could start only overlong two-byte forms, so they fall through to the refusal
    // here, and the range check below need not cover extra == 1. Stray continuation bytes (0x80 to
    // 0xBF) end there too.
    if (c >= 0xC2 && c <= 0xDF) { extra = 1; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { extra = 2; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { extra = 3; cp = c & 0x07; }
    else return false;
    // i + extra is the index of the sequence's last byte, so a character cut off by the end of the
    // text makes it invalid.
    if (i + extra >= bytes.size()) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char n = static_cast<unsigned char>(bytes[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
      cp = (cp << 6) | (n & 0x3F);
    }
    // Overlong forms, surrogates and code points above U+10FFFF are not UTF-8.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

// The name without blanks, as lookups compare it.
std::string_view Name(std::string_view name) { return CIniFile::Trim(name); }

// The form under which a name is indexed: trimmed and in lower case.
std::string Folded(std::string_view name) {
  std::string folded(Name(name));
  for (char& c : folded) c = Lower(c);
  return folded;
}

// Expects a trimmed name. Index ends a section name at the first "]", so a name holding one would
// come back shortened.
bool ValidSectionName(std::string_view section) {
  return !section.empty() && !HasLineBreak(section) && section.find(']') == std::string_view::npos;
}

// Expects a trimmed name. Index splits a line at its first "=" and takes a leading "[" or ";" for
// a header or comment, so such a key would not be found again.
bool ValidKeyName(std::string_view key) {
  return !key.empty() && !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
         key.front() != '[' && key.front() != ';';
}

}  // namespace

bool CIniFile::SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// The result is a view into the caller's text and lives no longer than that text; a text of blanks
// gives an empty view.
std::string_view CIniFile::Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string CIniFile::ToUtf8(std::string_view bytes) {
  if (bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  // The choice covers the whole text: a single invalid byte sends everything through the
  // Windows-1252 conversion.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return platform::Cp1252ToUtf8(bytes);
}

CIniFile::LoadResult CIniFile::Load(const std::string& path) {
  m_path = path;
  // Drops what an earlier load left behind, so each failing return below leaves an empty object.
  Parse({});
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return LoadResult::Missing;
    TraceError("CIniFile::Load() cannot open %s: %s", path.c_str(), std::strerror(errno));
    return LoadResult::Unreadable;
  }
  // Checks the opened descriptor rather than the path, so the file examined is the one that is
  // read.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<size_t>(st.st_size) > MAX_FILE_BYTES) {
    TraceError("CIniFile::Load() %s is not a file of at most %zu bytes", path.c_str(),
               MAX_FILE_BYTES);
    close(fd);
    return LoadResult::Unreadable;
  }
  std::string bytes;
  char buffer[65536];
  ssize_t n;
  // The size is tested again because the file can grow after fstat; reading stops at most one
  // buffer past the limit and the result is then refused.
  while ((n = read(fd, buffer, sizeof buffer)) > 0 && bytes.size() <= MAX_FILE_BYTES)
    bytes.append(buffer, static_cast<size_t>(n));
  bool failed = n < 0 || bytes.size() > MAX_FILE_BYTES;
  close(fd);
  if (failed) {
    TraceError("CIniFile::Load() cannot read %s", path.c_str());
    return LoadResult::Unreadable;
  }
  Parse(bytes);
  return LoadResult::Loaded;
}

void CIniFile::Parse(std::string_view text) {
  // Noted before ToUtf8 strips the mark, so that Text can put it back.
  m_bom = text.substr(0, kBom.size()) == kBom;
  std::string utf8 = ToUtf8(text);
  m_lines.clear();
  // The first line end decides for the whole file: Text writes CRLF everywhere if a CR precedes
  // the first LF, otherwise LF.
  size_t first = utf8.find('\n');
  m_crlf = first != std::string::npos && first > 0 && utf8[first - 1] == '\r';
  size_t start = 0;
  // A final line end adds no empty line: "a\nb\n" and "a\nb" both give two lines, and Text ends
  // both with a line end.
  while (start < utf8.size()) {
    size_t end = utf8.find('\n', start);
    if (end == std::string::npos) end = utf8.size();
    std::string line = utf8.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    m_lines.push_back(std::move(line));
    start = end + 1;
  }
  Index();
}

std::string CIniFile::Text() const {
  std::string text = m_bom ? std::string(kBom) : std::string();
  const char* eol = m_crlf ? "\r\n" : "\n";
  for (const auto& line : m_lines) {
    text += line;
    text += eol;
  }
  return text;
}

// Rebuilds everything from m_lines, since an inserted or erased line shifts the numbers stored
// after it. Pointers from FindSection and FindKey are invalid afterwards.
void CIniFile::Index() {
  m_sections.clear();
  m_lookup.clear();
  for (size_t i = 0; i < m_lines.size(); ++i) {
    std::string_view line = Trim(m_lines[i]);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // A section's end is known only when the next header appears; the last section keeps the
      // line count it was created with.
      if (!m_sections.empty()) m_sections.back().end = i;
      size_t close = line.find(']');
      // For "[abc]" close is 4 and the name takes 3 characters. Without a "]" the name runs to the
      // end of the line.
      std::string_view name = line.substr(1, close == std::string_view::npos ? line.npos : close - 1);
      m_sections.push_back({std::string(Trim(name)), i, m_lines.size(), {}, {}});
      // emplace leaves an existing entry alone, which is what makes the first of repeated sections
      // count. Later ones stay in m_sections but cannot be found by name.
      m_lookup.emplace(Folded(name), m_sections.size() - 1);
      continue;
    }
    size_t eq = line.find('=');
    if (m_sections.empty() || eq == std::string_view::npos) continue;
    std::string_view key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    // Trimming comes before unquoting, so blanks inside the quotes survive. Further "=" signs
    // belong to the value: "a=b=c" gives key "a" and value "b=c".
    std::string_view value = Unquoted(Trim(line.substr(eq + 1)));
    Section& section = m_sections.back();
    section.keys.push_back({std::string(key), std::string(value), i});
    // Repeated keys are kept in the list, but the lookup points to the first.
    section.lookup.emplace(Folded(key), section.keys.size() - 1);
  }
}

const CIniFile::Section* CIniFile::FindSection(std::string_view name) const {
  auto it = m_lookup.find(Folded(name));
  return it == m_lookup.end() ? nullptr : &m_sections[it->second];
}

const CIniFile::KeyLine* CIniFile::FindKey(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  auto it = s->lookup.find(Folded(key));
  return it == s->lookup.end() ? nullptr : &s->keys[it->second];
}

BOOL CIniFile::HasSection(std::string_view section) const {
  return FindSection(section) ? TRUE : FALSE;
}

BOOL CIniFile::HasKey(std::string_view section, std::string_view key) const {
  return FindKey(section, key) ? TRUE : FALSE;
}

std::string CIniFile::GetString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const KeyLine* k = FindKey(section, key);
  // The length limit applies to the default as well.
  return Truncated(k ? std::string_view(k->value) : def, MAX_VALUE_CHARS);
}

int CIniFile::GetInt(std::string_view section, std::string_view key, int def) const {
  const KeyLine* k = FindKey(section, key);
  if (!k || k->value.empty()) return def;
  std::string_view v = k->value;
  bool negative = !v.empty() && v.front() == '-';
  if (!v.empty() && (v.front() == '-' || v.front() == '+')) v.remove_prefix(1);
  long long number = 0;
  for (char c : v) {
    if (c < '0' || c > '9') break;
    number = number * 10 + (c - '0');
    // Stops before the number can overflow. One more than INT_MAX is let through so that
    // "-2147483648" is read exactly, while "2147483648" is clamped to INT_MAX below.
    if (number > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) number = -number;
  if (number > INT_MAX) return INT_MAX;
  if (number < INT_MIN) return INT_MIN;
  return static_cast<int>(number);
}

std::vector<CIniFile::Entry> CIniFile::GetSection(std::string_view section) const {
  std::vector<Entry> entries;
  const Section* s = FindSection(section);
  if (!s) return entries;
  size_t used = 1;  // the list's final terminator
  for (const auto& k : s->keys) {
    // Key, "=", value and separator: "ab=1" counts 5 bytes. The entry that would pass the limit is
    // left out whole, as is the rest of the section. Repeated keys are listed and counted too.
    used += k.key.size() + 1 + k.value.size() + 1;
    if (used > MAX_SECTION_BYTES) {
      TraceWarning("CIniFile: section [%s] of %s is longer than %zu bytes, the rest is ignored",
                   s->name.c_str(), m_path.c_str(), MAX_SECTION_BYTES);
      break;
    }
    entries.push_back({k.key, k.value});
  }
  return entries;
}

std::vector<std::string> CIniFile::GetSectionNames() const {
  std::vector<std::string> names;
  // Comparing addresses filters repeats: the lookup returns the first section of a name, so a
  // later one never matches itself.
  for (const auto& section : m_sections)
    if (FindSection(section.name) == &section) names.push_back(section.name);
  return names;
}

std::vector<std::string> CIniFile::GetKeyNames(std::string_view section) const {
  std::vector<std::string> names;
  const Section* s = FindSection(section);
  if (!s) return names;
  // As with sections, a repeated key is listed once, in the spelling of its first line.
  for (const auto& k : s->keys)
    if (FindKey(section, k.key) == &k) names.push_back(k.key);
  return names;
}

BOOL CIniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  section = Name(section);
  key = Name(key);
  if (!ValidSectionName(section) || !ValidKeyName(key) || HasLineBreak(value)) {
    TraceError("CIniFile::SetString() refused [%.*s] %.*s", static_cast<int>(section.size()),
               section.data(), static_cast<int>(key.size()), key.data());
    return FALSE;
  }
  std::string line = std::string(key) + "=" + std::string(value);
  if (const KeyLine* k = FindKey(section, key)) {
    // Keeps the key's spelling from the file, not the caller's; blanks around the key and "=" are
    // not kept, so "Name = 1" becomes "Name=2".
    m_lines[k->line] = k->key + "=" + std::string(value);
  } else if (const Section* s = FindSection(section)) {
    // Inserts right after the last key line, so blank lines and comments that close the section
    // stay below the new key. A section without keys gets it directly under its header.
    size_t at = s->keys.empty() ? s->header + 1 : s->keys.back().line + 1;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), line);
  } else {
    // Sets a new section off with one empty line, unless the file is empty or already ends with a
    // blank line.
    if (!m_lines.empty() && !Trim(m_lines.back()).empty()) m_lines.emplace_back();
    m_lines.push_back("[" + std::string(section) + "]");
    m_lines.push_back(line);
  }
  Index();
  return TRUE;
}

BOOL CIniFile::SetInt(std::string_view section, std::string_view key, int value) {
  return SetString(section, key, std::to_string(value));
}

// Erases the first line of that key; if the section repeats the key, the next occurrence counts
// from then on.
BOOL CIniFile::RemoveKey(std::string_view section, std::string_view key) {
  const KeyLine* k = FindKey(section, key);
  if (!k) return FALSE;
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(k->line));
  Index();
  return TRUE;
}

BOOL CIniFile::RemoveSection(std::string_view section) {
  const Section* s = FindSection(section);
  if (!s) return FALSE;
  // The range runs up to the next header, so comments standing just above that header go as well.
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(s->header),
                m_lines.begin() + static_cast<std::ptrdiff_t>(s->end));
  Index();
  return TRUE;
}

BOOL CIniFile::Save(const std::string& path) const {
  std::error_code ec;
  std::string target = path;
  // rename would replace the link itself, so the link is resolved first and its target replaced.
  // If that fails, the given path is used.
  if (std::filesystem::is_symlink(path, ec)) {
    auto resolved = std::filesystem::canonical(path, ec);
    if (!ec) target = resolved.string();
  }
  struct stat st;
  // mkostemp creates the file readable by its owner alone, so the old mode, or 0644 for a new
  // file, is set explicitly before the rename.
  mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  // The temporary file sits in the target's directory because rename does not work across file
  // systems. mkostemp writes the final name into temp, which rename and unlink use later.
  std::string temp = target + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    TraceError("CIniFile::Save() cannot create a file beside %s: %s", target.c_str(),
               std::strerror(errno));
    return FALSE;
  }
  std::string text = Text();
  size_t done = 0;
  // write may take fewer bytes than asked, so it continues from where it stopped.
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The data is flushed to disk before the rename, so a crash should not leave the new name
  // pointing at unwritten content.
  bool ok = done == text.size() && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  // close stands first so that it runs even when an earlier step failed.
  ok = (close(fd) == 0) && ok;
  if (ok && rename(temp.c_str(), target.c_str()) == 0) return TRUE;
  TraceError("CIniFile::Save() cannot write %s: %s", target.c_str(), std::strerror(errno));
  unlink(temp.c_str());
  return FALSE;
}

std::string CIniFile::ReadString(const std::string& path, std::string_view section,
                                 std::string_view key, std::string_view def) {
  CIniFile file;
  // The result can be ignored: after a failed load the object is empty and the lookup gives the
  // default.
  file.Load(path);
  return file.GetString(section, key, def);
}

int CIniFile::ReadInt(const std::string& path, std::string_view section, std::string_view key,
                      int def) {
  CIniFile file;
  file.Load(path);
  return file.GetInt(section, key, def);
}

std::vector<CIniFile::Entry> CIniFile::ReadSection(const std::string& path,
                                                   std::string_view section) {
  CIniFile file;
  file.Load(path);
  return file.GetSection(section);
}

std::vector<std::string> CIniFile::ReadSectionNames(const std::string& path) {
  CIniFile file;
  file.Load(path);
  return file.GetSectionNames();
}

std::vector<std::string> CIniFile::ReadKeyNames(const std::string& path,
                                                std::string_view section) {
  CIniFile file;
  file.Load(path);
  return file.GetKeyNames(section);
}

// The lock covers load, change and save, so a second writer in this process starts from the first
// one's saved result. It does not hold back other processes.
template <typename Change>
BOOL CIniFile::Modify(const std::string& path, Change change) {
  std::lock_guard<std::mutex> guard(g_writeMutex);
  CIniFile file;
  // A missing file goes on as an empty one, but an unreadable one stops here, or saving would
  // replace its content with just the change.
  if (file.Load(path) == LoadResult::Unreadable) return FALSE;
  // A refused change leaves the file untouched, so deleting from a missing file does not create
  // it.
  if (!change(file)) return FALSE;
  return file.Save(path);
}

BOOL CIniFile::WriteString(const std::string& path, std::string_view section, std::string_view key,
                           std::string_view value) {
  return Modify(path, [&](CIniFile& f) { return f.SetString(section, key, value); });
}

BOOL CIniFile::WriteInt(const std::string& path, std::string_view section, std::string_view key,
                        int value) {
  return Modify(path, [&](CIniFile& f) { return f.SetInt(section, key, value); });
}

BOOL CIniFile::DeleteKey(const std::string& path, std::string_view section, std::string_view key) {
  return Modify(path, [&](CIniFile& f) { return f.RemoveKey(section, key); });
}

BOOL CIniFile::DeleteSection(const std::string& path, std::string_view section) {
  return Modify(path, [&](CIniFile& f) { return f.RemoveSection(section); });
}
