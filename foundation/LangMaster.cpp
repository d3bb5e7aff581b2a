/*
 * Finds the language master and the symbol map in a folder, loads brand texts and language entries
 * from them and keeps the index of the current language. Init works out the folder and base name
 * and hands over to InitWithFolder, which resets the object before reading. Display names and file
 * paths stand in two parallel vectors, where INI number n is index n - 1. A text lookup tries the
 * current language's file first, then goes through the symbol map to the built-in table.
 */
#include "foundation/LangMaster.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/shell/Process.h"

CLangMaster glbLangMaster;

namespace {

constexpr std::string_view kMasterSuffix = ".lngmm.ini";
constexpr std::string_view kSymbolMapSuffix = ".rsc.ini";
constexpr const char* kDefaultFlagIcon = "flg_01.ico";

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         CIniFile::SameName(text.substr(text.size() - suffix.size()), suffix);
}

// Names in a folder, sorted, so every search gives the same order.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code overloads end the listing instead of throwing, so a missing or unreadable
  // folder gives an empty list.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The entry of the folder named `name` without regard to case; the exact name when there is
// none, so that reads give their defaults.
std::string FindNoCase(const std::string& folder, std::string_view name) {
  std::string exact = platform::JoinPath(folder, name);
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  // The list is sorted, so when several names differ only in case the same one is picked each
  // time.
  for (const auto& entry : FolderNames(folder))
    if (CIniFile::SameName(entry, name)) return platform::JoinPath(folder, entry);
  return exact;
}

// A file named by a master entry must stay inside the program folder: no absolute path, no
// ".." step. Windows-made entries may use "\" between folders.
std::string InsideName(std::string_view relative) {
  std::string name(CIniFile::Trim(relative));
  // Done before the checks, so that "..\x" is caught by the same test as "../x".
  std::replace(name.begin(), name.end(), '\\', '/');
  if (name.empty() || name.front() == '/') return {};
  // Each step between slashes is compared as a whole: "a/.." has the steps "a" and ".." and is
  // refused, while "a..b" passes. The min() turns npos into the text's end, so the last step is
  // tested too.
  for (size_t start = 0; start <= name.size();) {
    size_t end = std::min(name.find('/', start), name.size());
    if (name.compare(start, end - start, "..") == 0) return {};
    start = end + 1;
  }
  return name;
}

// The path of an inside name, each step found without regard to case.
bool ResolveInFolder(const std::string& folder, std::string_view relative, std::string& path) {
  std::string name = InsideName(relative);
  if (name.empty()) return false;
  path = folder;
  for (size_t start = 0; start <= name.size();) {
    size_t end = std::min(name.find('/', start), name.size());
    std::string_view step = std::string_view(name).substr(start, end - start);
    // Empty and "." steps add nothing, so "lang//./De.ini" resolves like "lang/De.ini".
    if (!step.empty() && step != ".") path = FindNoCase(path, step);
    start = end + 1;
  }
  // A name made only of "." steps leads nowhere and counts as refused, because it would name the
  // folder itself.
  return path != folder;
}

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

CLangMaster::CLangMaster() { Reset(); }

CLangMaster::~CLangMaster() = default;

// m_stringTable is not touched, so a table set before Init survives the reset that Init brings.
void CLangMaster::Reset() {
  m_strOEM = "Korvalen";
  m_strBoardName = "Zorb-DVB Receiver";
  m_strD1.clear();
  m_strD2.clear();
  m_strD3.clear();
  m_strD4.clear();
  m_strSymbolMapPath.clear();
  m_strMasterPath.clear();
  m_pLanguageFiles.clear();
  m_pDisplayNames.clear();
  m_iCurLanguage = -1;
  m_iIteration = -1;
  m_cMasterCount = 0;
  for (auto& file : m_strMasterFiles) file.clear();
}

void CLangMaster::SetStringTable(std::span<const LangStringResource> table) {
  m_stringTable = table;
}

BOOL CLangMaster::GetModulePathAndName(std::string& folder, std::string& base) {
  std::string file = platform::ExecutablePath();
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) {
    TraceError("CLangMaster::GetModulePathAndName() cannot read the program's path");
    return FALSE;
  }
  folder = file.substr(0, slash + 1);
  base = file.substr(slash + 1);
  size_t dot = base.rfind('.');
  // Only the last extension goes: "/opt/app/tool.v2.bin" gives the folder "/opt/app/" and the base
  // "tool.v2".
  if (dot != std::string::npos) base.erase(dot);
  return TRUE;
}

std::string CLangMaster::GetUserLanguageFile() {
  return platform::JoinPath(platform::Root(), "language.ini");
}

// A backslash before another character, or at the end, is copied as it stands. There is no escape
// for the backslash itself: two backslashes and an n become one backslash and a line feed.
std::string CLangMaster::ExpandEscapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
      out += text[i + 1] == 'n' ? '\n' : '\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

int CLangMaster::Init(const char* name) {
  std::string folder, base;
  if (!GetModulePathAndName(folder, base)) {
    Reset();
    TraceError("CLangMaster::Init() runs without languages");
    return 0;
  }
  if (name) base = name;
  return InitWithFolder(folder, base);
}

int CLangMaster::InitWithFolder(const std::string& folder, const std::string& base) {
  Reset();
  // Must be set before ReadCurrent, which uses this file's name as the section to look up in the
  // user's file.
  m_strMasterPath = FindNoCase(folder, base + std::string(kMasterSuffix));
  FindMasterFiles(folder);
  m_strSymbolMapPath = FindNoCase(folder, base + std::string(kSymbolMapSuffix));

  CIniFile master;
  master.Load(m_strMasterPath);
  m_strOEM = master.GetString("OEM", "OEM", "Korvalen");
  m_strBoardName = master.GetString("OEM", "BN", "Zorb-DVB Receiver Board");
  m_strD1 = master.GetString("OEM", "D1");
  m_strD2 = master.GetString("OEM", "D2");
  m_strD3 = master.GetString("OEM", "D3");
  m_strD4 = master.GetString("OEM", "D4");
  ReadLanguages(folder, master);
  // The stored number counts from 1 and the index from 0. With two languages a stored 3 becomes 2
  // and is clamped to 1; a missing number reads as 0 and ends at index 0. Clamped needs the
  // finished list, so ReadLanguages comes first.
  m_iCurLanguage = Clamped(ReadCurrent(master) - 1);
  int valid = 0;
  // Holes are left out here, although GetLanguageCount includes them.
  for (const auto& file : m_pLanguageFiles) valid += file.empty() ? 0 : 1;
  return valid;
}

void CLangMaster::FindMasterFiles(const std::string& folder) {
  for (const auto& name : FolderNames(folder)) {
    // Names come sorted, so the files kept are the first MAX_MASTER_FILES in that order.
    if (m_cMasterCount == MAX_MASTER_FILES) break;
    std::string path = platform::JoinPath(folder, name);
    if (EndsWithNoCase(name, kMasterSuffix) && platform::IsFile(path))
      m_strMasterFiles[m_cMasterCount++] = path;
  }
}

void CLangMaster::ReadLanguages(const std::string& folder, const CIniFile& master) {
  // Stops at the first missing number: with the keys 1, 2 and 4, only 1 and 2 are read.
  for (int n = 1; master.HasKey("Languages", std::to_string(n)); ++n) {
    std::string value = master.GetString("Languages", std::to_string(n));
    // Both lists grow before the entry is checked, so a refused one leaves an empty hole and later
    // languages keep their index. If "2" has no '#', index 1 stays empty and "3" is still index 2.
    m_pDisplayNames.resize(static_cast<size_t>(n));
    m_pLanguageFiles.resize(static_cast<size_t>(n));
    size_t hash = value.find('#');
    std::string path;
    if (hash == std::string::npos) continue;
    if (!ResolveInFolder(folder, std::string_view(value).substr(hash + 1), path)) {
      TraceError("CLangMaster::Init() language %d: file refused: %s", n, value.c_str());
      continue;
    }
    // "Deutsch#lang\De.ini" gives the display name "Deutsch" and the path of lang/De.ini below the
    // folder.
    m_pDisplayNames[n - 1] = value.substr(0, hash);
    m_pLanguageFiles[n - 1] = path;
  }
}

// The user's own choice first, else the installation's.
int CLangMaster::ReadCurrent(const CIniFile& master) const {
  CIniFile user;
  user.Load(GetUserLanguageFile());
  std::string section = FileName(m_strMasterPath);
  // The text is tested rather than the number, so a stored "0" still counts as the user's choice
  // and does not fall through to the master's value.
  if (!user.GetString(section, "Current").empty()) return user.GetInt(section, "Current", 0);
  return master.GetInt("Languages", "Current", 0);
}

int CLangMaster::Clamped(int index) const {
  int count = GetLanguageCount();
  // std::clamp needs a lower bound not above the upper one, so an empty list must leave before it.
  if (count == 0) return -1;
  return std::clamp(index, 0, count - 1);
}

int CLangMaster::GetLanguageCount() const { return static_cast<int>(m_pDisplayNames.size()); }

int CLangMaster::GetCurLanguage() const { return Clamped(m_iCurLanguage.load()); }

std::string CLangMaster::GetLanguageFile(int index) const {
  if (index < 0 || index >= GetLanguageCount()) return {};
  return m_pLanguageFiles[static_cast<size_t>(index)];
}

std::string CLangMaster::GetOEMText(int n) const {
  switch (n) {
    case 1: return m_strD1;
    case 2: return m_strD2;
    case 3: return m_strD3;
    case 4: return m_strD4;
    default: return {};
  }
}

// An index out of range is clamped, not refused: 9 with three languages selects index 2 and stores
// 3. The result speaks only of the index in memory; a failed write is traced by WriteProfileInt
// and does not change it.
BOOL CLangMaster::SetCurLanguage(int index) {
  if (GetLanguageCount() == 0) {
    m_iCurLanguage = -1;
    StoreCurrent(0);
    return FALSE;
  }
  int current = Clamped(index);
  m_iCurLanguage = current;
  StoreCurrent(current + 1);
  return TRUE;
}

// Installed master files are shared and read-only; the choice goes to the user's file, in the
// section of every master file found, so the other program starts in the same language.
void CLangMaster::StoreCurrent(int value) const {
  // The section is the bare file name, the same key ReadCurrent builds from m_strMasterPath.
  for (int i = 0; i < m_cMasterCount; ++i)
    WriteProfileInt(GetUserLanguageFile(), FileName(m_strMasterFiles[i]), "Current", value);
}

int CLangMaster::GetFirstLanguageName(std::string& name) {
  // There is one position per object, so a new iteration ends the one under way.
  m_iIteration = -1;
  if (GetLanguageCount() == 0) return -1;
  m_iIteration = 0;
  name = m_pDisplayNames[0];
  return 0;
}

int CLangMaster::GetNextLanguageName(std::string& name) {
  if (m_iIteration < 0) return -1;
  if (++m_iIteration >= GetLanguageCount()) {
    // Going back to -1 makes further calls return -1 until GetFirstLanguageName starts again; name
    // is left unchanged at the end.
    m_iIteration = -1;
    return -1;
  }
  name = m_pDisplayNames[static_cast<size_t>(m_iIteration)];
  return m_iIteration;
}

std::string CLangMaster::GetFlagIconFile() const {
  int current = GetCurLanguage();
  if (current < 0) return {};
  std::string icon =
      ReadProfileString(m_strMasterPath, "Icons", std::to_string(current + 1), kDefaultFlagIcon);
  // The caller opens the name in the program folder; it must not lead out of it.
  if (InsideName(icon).empty()) {
    TraceError("CLangMaster::GetFlagIconFile() icon refused: %s", icon.c_str());
    // The same icon serves when the entry is missing, as the default of the read above.
    return kDefaultFlagIcon;
  }
  return icon;
}

std::string CLangMaster::LocalizeString(std::string_view id) const {
  std::string key(CIniFile::Trim(id));
  std::string text;
  // Read once, so the check and the indexing below use the same value even if another thread
  // changes the language in between.
  int current = GetCurLanguage();
  if (current >= 0)
    text = ExpandEscapes(ReadProfileString(m_pLanguageFiles[static_cast<size_t>(current)],
                                            "STR_STRINGTABLE", key));
  // An empty entry in the language file counts as missing and goes on to the built-in string. A
  // hole ends up here too, since its empty path reads as the empty default.
  if (!text.empty()) return text;
  TraceError("LocalizeString String: %s not found, get default!", key.c_str());
  int resource = CIniFile::ReadInt(m_strSymbolMapPath, "SymbolMap", key, 0);
  // 0 means that the symbol map has no number for the key, so a table entry with id 0 cannot be
  // reached this way.
  if (resource == 0) return text;
  const char* builtIn = FindString(static_cast<UINT>(resource));
  // Built-in text is returned as it stands; ExpandEscapes is applied only to text from language
  // files.
  return builtIn ? std::string(builtIn) : text;
}

const char* CLangMaster::FindString(UINT id) const {
  // A linear search in table order, so the first entry wins when an id occurs twice.
  for (const auto& entry : m_stringTable)
    if (entry.id == id) return entry.text;
  return nullptr;
}

std::string CLangMaster::ReadProfileString(const std::string& file, std::string_view section,
                                           std::string_view key, std::string_view def) {
  // An empty path marks a language without a file, so the default is returned without asking
  // CIniFile.
  if (file.empty()) return std::string(def);
  return CIniFile::ReadString(file, section, key, def);
}

void CLangMaster::ReadProfileSection(std::vector<CIniFile::Entry>& lines, const std::string& file,
                                     std::string_view section) {
  lines.clear();
  if (!file.empty()) lines = CIniFile::ReadSection(file, section);
}

BOOL CLangMaster::WriteProfileInt(const std::string& file, std::string_view section,
                                  std::string_view key, int value) {
  if (CIniFile::WriteInt(file, section, key, value)) return TRUE;
  // A string_view need not end in a null character, so the key is printed with an explicit length,
  // which printf expects as an int.
  TraceError("CLangMaster: cannot keep %.*s=%d in %s", static_cast<int>(key.size()), key.data(),
             value, file.c_str());
  return FALSE;
}
