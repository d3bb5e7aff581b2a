// Build step: makes a program's resource header (one constant per symbol of its symbol map) and
// its built-in string table (the strings of its English language file) and checks that the two
// files agree, so a string without an id or an id without a text stops the build.
//
// lang_resgen <symbol map> <English file> <program> <header out> <source out>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/IniFile.h"
#include "foundation/LangMaster.h"

namespace {

// Symbols sit in a vector so that the header lists its constants in the order the map gave their
// names; lookup by name goes through m_ids instead.
struct Symbol {
  std::string name;
  unsigned id;
};

// The name goes unquoted into generated C++, so only ASCII letters, digits and underscores pass,
// with no digit in front: "IDS_9" is accepted, "9IDS" and the empty name are not.
bool IsIdentifier(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// Searching backwards from position 0 can match only at the start, so this is a plain prefix test.
bool IsString(const std::string& name) { return name.rfind("IDS_", 0) == 0; }

// A C++ string literal of the UTF-8 text; every byte outside printable ASCII as three-digit
// octal, so no escape runs into the next character.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  // The bytes must be unsigned: a negative char would widen to a negative int and print as far
  // more than three octal digits.
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // A backslash, three digits and the terminator take five bytes. UTF-8 "ä" (C3 A4) becomes
      // \303\244, a line feed \012.
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Without a slash rfind returns npos, and npos + 1 wraps to 0, so a bare file name comes back
// whole.
std::string FileName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Rewrites the file only when its text changes, so an unchanged table compiles nothing again.
bool WriteIfChanged(const std::string& path, const std::string& text) {
  // A file that does not exist yet leaves the stream failed, which skips the comparison and leads
  // to the write below.
  std::ifstream in(path, std::ios::binary);
  std::stringstream old;
  old << in.rdbuf();
  if (in && old.str() == text) return true;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

// Read must succeed before Header or Source is called: it fills the tables, and the other two only
// format them.
class Generator {
 public:
  Generator(std::string symbolMap, std::string english, std::string program)
      : m_symbolMap(std::move(symbolMap)), m_english(std::move(english)),
        m_program(std::move(program)) {}

  // The symbol map is read first because each string is looked up in m_ids. An unreadable file
  // ends the work at once; other faults are printed and the loops go on, so one run reports them
  // together.
  bool Read() {
    CIniFile map;
    if (map.Load(m_symbolMap) != CIniFile::LoadResult::Loaded) return Fail("cannot read", m_symbolMap);
    for (const auto& name : map.GetKeyNames("SymbolMap")) ReadSymbol(map, name);
    CIniFile english;
    if (english.Load(m_english) != CIniFile::LoadResult::Loaded) return Fail("cannot read", m_english);
    for (const auto& name : english.GetKeyNames("STR_STRINGTABLE")) {
      auto it = m_ids.find(name);
      if (it == m_ids.end() || !IsString(name))
        Fail("string without an IDS_ symbol in " + FileName(m_symbolMap) + ":", name);
      else
        m_strings[it->second] =
            CLangMaster::ExpandEscapes(english.GetString("STR_STRINGTABLE", name));
    }
    // An empty text counts as a missing one. The subscript adds an empty entry for an id without
    // text, but Read then returns false and main writes nothing.
    for (const auto& symbol : m_symbols)
      if (IsString(symbol.name) && m_strings[symbol.id].empty())
        Fail("no English text in " + FileName(m_english) + " for", symbol.name);
    return m_ok;
  }

  std::string Header() const {
    std::string text = "// Made by the build from " + FileName(m_symbolMap) + " and " +
                       FileName(m_english) + "; edit those, not this file.\n#pragma once\n\n"
                       "#include <span>\n\n#include \"foundation/LangMaster.h\"\n\n";
    for (const auto& symbol : m_symbols)
      text += "inline constexpr UINT " + symbol.name + " = " + std::to_string(symbol.id) + ";\n";
    text += "\n// " + m_program + "'s built-in strings, the last fallback of "
            "CLangMaster::LocalizeString.\nstd::span<const LangStringResource> " + m_program +
            "StringTable();\n";
    return text;
  }

  std::string Source() const {
    std::string text = "// Made by the build from " + FileName(m_english) +
                       "; edit that, not this file.\n#include \"resources/lang/" + m_program +
                       "Resource.h\"\n\n";
    // C++ has no arrays of length zero, so a program without strings gets a function that returns
    // an empty span.
    if (m_strings.empty())
      return text + "std::span<const LangStringResource> " + m_program + "StringTable() {\n"
                    "  return {};\n}\n";
    text += "namespace {\nconstexpr LangStringResource kStrings[] = {\n";
    // The map iterates by rising id, so the order of lines in the English file does not alter the
    // output.
    for (const auto& [id, value] : m_strings)
      text += "    {" + std::to_string(id) + ", " + Literal(value) + "},\n";
    return text + "};\n}  // namespace\n\nstd::span<const LangStringResource> " + m_program +
           "StringTable() { return kStrings; }\n";
  }

 private:
  void ReadSymbol(const CIniFile& map, const std::string& name) {
    std::string value = map.GetString("SymbolMap", name);
    // At most five digits keep std::stoul from throwing. "12a" and an empty value become 0, and
    // "70000" is converted as it is; the range check below refuses all three.
    bool digits = !value.empty() && value.size() <= 5 &&
                  value.find_first_not_of("0123456789") == std::string::npos;
    unsigned id = digits ? static_cast<unsigned>(std::stoul(value)) : 0;
    if (!IsIdentifier(name)) return (void)Fail("symbol is no C++ name:", name);
    if (id == 0 || id > 0xFFFF) return (void)Fail("id is not 1..65535:", name + "=" + value);
    // Only IDS_ symbols need ids of their own, since the id is the key in m_strings. Other symbols
    // may share a number, and the short circuit keeps them out of the set.
    if (IsString(name) && !m_stringIds.insert(id).second)
      return (void)Fail("string id used twice:", name + "=" + value);
    m_symbols.push_back({name, id});
    m_ids[name] = id;
  }

  // Returns false so that Read can pass it straight on. Where the result is dropped, m_ok still
  // carries the failure to the end of Read.
  bool Fail(const std::string& what, const std::string& detail) {
    std::fprintf(stderr, "lang_resgen: %s %s\n", what.c_str(), detail.c_str());
    m_ok = false;
    return false;
  }

  std::string m_symbolMap, m_english, m_program;
  std::vector<Symbol> m_symbols;
  std::map<std::string, unsigned> m_ids;
  std::set<unsigned> m_stringIds;
  std::map<unsigned, std::string> m_strings;
  bool m_ok = true;
};

}  // namespace

// Exit code 2 means wrong usage, 1 a failed read, check or write. Nothing is written until both
// inputs have passed.
int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: lang_resgen <symbol map> <English file> <program> <header> <source>\n");
    return 2;
  }
  Generator generator(argv[1], argv[2], argv[3]);
  if (!generator.Read()) return 1;
  if (!WriteIfChanged(argv[4], generator.Header()) || !WriteIfChanged(argv[5], generator.Source())) {
    std::fprintf(stderr, "lang_resgen: cannot write %s or %s\n", argv[4], argv[5]);
    return 1;
  }
  return 0;
}
