// The one INI file reader and writer of both programs (language files, transponder and region
// lists, the files written for outside programs).
//
// Rules, as the programs have always relied on them:
// - section and key names compare without regard to case (ASCII) and are trimmed of blanks;
// - values are trimmed of blanks, then one pair of matching surrounding quotes ("..." or '...')
//   is removed;
// - lines beginning with ";" are comments; lines before the first section belong to none;
// - of repeated sections or keys the first one counts;
// - a value read as a string holds at most MAX_VALUE_CHARS bytes, a section read whole at most
//   MAX_SECTION_BYTES (each entry counted as "key=value" plus a separator, whole entries only);
// - a write changes or adds the one line of its key and keeps every other line as it was; it
//   creates the section or the file when missing, and replaces the file through a temporary file
//   and a rename, so a reader never sees half a file.
//
// Text is UTF-8 inside. A file that is not valid UTF-8 (an older 8-bit translation) is read as
// Windows-1252; a write stores the whole file as UTF-8. A file larger than MAX_FILE_BYTES is
// refused as unreadable, and a write never replaces a file that could not be read.
//
// A CIniFile object is a parsed copy of one file and is not shared between threads. The static
// Read/Write functions read or change a file in one step and may be called from any thread;
// writes of one process are serialised.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Types.h"

class CIniFile {
 public:
  static constexpr size_t MAX_VALUE_CHARS = 4095;
  static constexpr size_t MAX_SECTION_BYTES = 32767;
  static constexpr size_t MAX_FILE_BYTES = 16 * 1024 * 1024;

  enum class LoadResult { Loaded, Missing, Unreadable };

  struct Entry {
    std::string key;
    std::string value;
  };

  // Reads a file; on Missing or Unreadable the object is empty. Unreadable is traced.
  LoadResult Load(const std::string& path);
  // Takes the text of a file (UTF-8 or Windows-1252, any line ends).
  void Parse(std::string_view text);
  // The file's text as Save writes it.
  std::string Text() const;
  // Writes the text to a temporary file beside `path` and renames it over `path`. Keeps the
  // mode of an existing file and writes through a symbolic link to its target.
  BOOL Save(const std::string& path) const;

  BOOL HasSection(std::string_view section) const;
  BOOL HasKey(std::string_view section, std::string_view key) const;
  // The value, or `def` when the section or key is missing.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view def = {}) const;
  // A missing key or an empty value gives `def`; otherwise the leading decimal number (with
  // sign), 0 when there is none, clamped to the int range.
  int GetInt(std::string_view section, std::string_view key, int def) const;
  // Every key=value line of the section in file order (empty when the section is missing).
  std::vector<Entry> GetSection(std::string_view section) const;
  std::vector<std::string> GetSectionNames() const;
  std::vector<std::string> GetKeyNames(std::string_view section) const;

  // Changes the key's value, or adds the key (and the section). FALSE for names or values that
  // cannot be stored in a line: empty names, line breaks, "]" in a section name, "=" in a key,
  // a key that starts with "[" or ";".
  BOOL SetString(std::string_view section, std::string_view key, std::string_view value);
  BOOL SetInt(std::string_view section, std::string_view key, int value);
  // Removes the key's line; FALSE when there was none.
  BOOL RemoveKey(std::string_view section, std::string_view key);
  // Removes the section's header and every line up to the next section; FALSE when missing.
  BOOL RemoveSection(std::string_view section);

  // One-step reads: a missing or unreadable file reads as empty.
  static std::string ReadString(const std::string& path, std::string_view section,
                                std::string_view key, std::string_view def = {});
  static int ReadInt(const std::string& path, std::string_view section, std::string_view key,
                     int def);
  static std::vector<Entry> ReadSection(const std::string& path, std::string_view section);
  static std::vector<std::string> ReadSectionNames(const std::string& path);
  static std::vector<std::string> ReadKeyNames(const std::string& path, std::string_view section);
  // One-step changes: read the file (a missing one is created), change it, save it. FALSE when
  // the file cannot be read, the change is refused or the save fails.
  static BOOL WriteString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view value);
  static BOOL WriteInt(const std::string& path, std::string_view section, std::string_view key,
                       int value);
  static BOOL DeleteKey(const std::string& path, std::string_view section, std::string_view key);
  static BOOL DeleteSection(const std::string& path, std::string_view section);

  // Names as the file compares them: equal without regard to ASCII case.
  static bool SameName(std::string_view a, std::string_view b);
  // The text without blanks (space, tab, CR, LF, FF, VT) at either end.
  static std::string_view Trim(std::string_view text);
  // UTF-8 stays as it is (a leading byte order mark removed); anything else is taken as
  // Windows-1252 and converted.
  static std::string ToUtf8(std::string_view bytes);

 private:
  struct KeyLine {
    std::string key;
    std::string value;
    size_t line;
  };
  struct Section {
    std::string name;
    size_t header;  // line of "[name]"
    size_t end;     // first line after the section
    std::vector<KeyLine> keys;
    std::unordered_map<std::string, size_t> lookup;  // lower-case key -> first of keys
  };

  void Index();
  const Section* FindSection(std::string_view name) const;
  const KeyLine* FindKey(std::string_view section, std::string_view key) const;
  template <typename Change>
  static BOOL Modify(const std::string& path, Change change);

  std::vector<std::string> m_lines;
  std::vector<Section> m_sections;
  std::unordered_map<std::string, size_t> m_lookup;  // lower-case name -> first of m_sections
  std::string m_path;  // for traces
  bool m_crlf = false;
  bool m_bom = false;
};
