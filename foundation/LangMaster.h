// Language files: every user-visible text of both programs can be replaced by text from INI
// files in the program folder, one file per language, so translations and OEM brandings need no
// rebuild.
//
// Files (names found without regard to case):
// - "<base>.lngmm.ini", the language master: [OEM] texts, [Languages] "1", "2", ... =
//   "display name#language file" (relative to the program folder), [Icons] flag icon names;
// - "<base>.rsc.ini", the symbol map: [SymbolMap] symbol = numeric control or string id;
// - the language files: one "DLG_<dialog symbol>" section per dialog ("TITLE", "TX_<symbol>"
//   control texts, "TT_<symbol>" tooltips) and [STR_STRINGTABLE] with the IDS_ strings, where
//   "\n" and "\t" stand for a line feed and a tab.
// The chosen language is kept per user, in GetUserLanguageFile(), with one section per master
// file name; the master's own [Languages] "Current" is the default for a user without a choice.
//
// Threads: Init runs once at start, before other threads use the object. Afterwards the
// language list is only read; LocalizeString may be called from any thread, the dialog
// operations and the name iteration from the GUI thread only. The current index is atomic,
// because the settings dialog changes it while workers read it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/IniFile.h"
#include "platform/core/Types.h"

namespace platform {
class ControlTable;
class ToolTipControl;
}  // namespace platform

// One entry of a program's built-in string table (generated from resources/lang).
struct LangStringResource {
  UINT id;
  const char* text;
};

class CLangMaster {
 public:
  CLangMaster();
  virtual ~CLangMaster();
  CLangMaster(const CLangMaster&) = delete;
  CLangMaster& operator=(const CLangMaster&) = delete;

  // The program's built-in strings, the last fallback of LocalizeString. Set at start; the
  // table must outlive the object (the generated tables are static).
  void SetStringTable(std::span<const LangStringResource> table);

  // Reads the master file of the running program's folder; `name` replaces the program file's
  // base name ("Kestrune"). Returns the number of valid language entries; 0, traced, when the
  // program's own path is unknown.
  int Init(const char* name = nullptr);
  // The same with the folder given (another installation layout, tests).
  int InitWithFolder(const std::string& folder, const std::string& base);

  // Translates a dialog from its language section: caption, control texts and tooltips.
  // FALSE when there are no languages or no dialog. These two are UI support, built apart in
  // foundation_ui (foundation/ui), so the rest of the object needs no widgets.
  BOOL LocalizeDialog(const char* section, platform::ControlTable* dialog,
                      platform::ToolTipControl* toolTips);
  // The same for bars: with a map, the tooltip texts are collected into it by control id
  // (emptied first) instead of going to the tooltip control; either may be missing.
  BOOL LocalizeDialogEx(const char* section, platform::ControlTable* dialog,
                        platform::ToolTipControl* toolTips,
                        std::map<UINT, std::string>* toolTipMap);
  // The text of an IDS_ symbol (blanks around it ignored) in the current language, else the
  // built-in string whose id the symbol map gives it, else empty.
  std::string LocalizeString(std::string_view id) const;

  // The current language's flag icon file name; empty without languages.
  std::string GetFlagIconFile() const;
  int GetLanguageCount() const;
  // The current index, 0 .. count - 1; -1 without languages.
  int GetCurLanguage() const;
  // Makes a language current and keeps the choice for every master file found. FALSE (and no
  // current language) when there are no languages.
  BOOL SetCurLanguage(int index);
  // Iterate over the display names (empty for entries without a file); each returns the index
  // of the name it delivered, or -1 at the end.
  int GetFirstLanguageName(std::string& name);
  int GetNextLanguageName(std::string& name);

  const std::string& GetOEMName() const { return m_strOEM; }
  const std::string& GetBoardName() const { return m_strBoardName; }
  // [OEM] "D1" to "D4"; empty for other numbers.
  std::string GetOEMText(int n) const;
  const std::string& GetMasterPath() const { return m_strMasterPath; }
  const std::string& GetSymbolMapPath() const { return m_strSymbolMapPath; }
  // Full path of a language's file; empty for holes and other indexes.
  std::string GetLanguageFile(int index) const;
  int GetMasterCount() const { return m_cMasterCount; }

  // Folder (with "/" at the end) and base name (no extension) of the running program's file.
  static BOOL GetModulePathAndName(std::string& folder, std::string& base);
  // The per-user file that keeps the chosen language.
  static std::string GetUserLanguageFile();
  // The text with each backslash-n made a line feed and each backslash-t a tab, as language
  // files write them.
  static std::string ExpandEscapes(std::string_view text);

 private:
  static constexpr int MAX_MASTER_FILES = 3;

  void Reset();
  void FindMasterFiles(const std::string& folder);
  void ReadLanguages(const std::string& folder, const CIniFile& master);
  int ReadCurrent(const CIniFile& master) const;
  int Clamped(int index) const;
  void StoreCurrent(int value) const;
  const char* FindString(UINT id) const;
  static std::string ReadProfileString(const std::string& file, std::string_view section,
                                       std::string_view key, std::string_view def = {});
  // Every key=value line of the section into the list, emptied first.
  static void ReadProfileSection(std::vector<CIniFile::Entry>& lines, const std::string& file,
                                 std::string_view section);
  static BOOL WriteProfileInt(const std::string& file, std::string_view section,
                              std::string_view key, int value);

  std::string m_strOEM;
  std::string m_strBoardName;
  std::string m_strD1, m_strD2, m_strD3, m_strD4;
  std::string m_strSymbolMapPath;
  std::string m_strMasterPath;
  std::vector<std::string> m_pLanguageFiles;
  std::atomic<int32_t> m_iCurLanguage{-1};
  int32_t m_iIteration = -1;
  std::vector<std::string> m_pDisplayNames;
  uint8_t m_cMasterCount = 0;
  std::string m_strMasterFiles[MAX_MASTER_FILES];
  std::span<const LangStringResource> m_stringTable;
};

extern CLangMaster glbLangMaster;
