// The shipped language files against the code: every string key and dialog section the code of
// a program asks for has an English text, every control a dialog section names has an id.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "foundation/IniFile.h"
#include "foundation/LangMaster.h"

namespace {

namespace fs = std::filesystem;

// The source tree (not __FILE__: a compiler cache may make that a relative path).
const fs::path kProject = LUMIVOX_SOURCE_DIR;
// Has to stay below kProject, as globals of one source file are initialised in the order they are
// written.
const fs::path kLangFolder = kProject / "resources" / "lang";

// The base selects the master and symbol map files; appName is both the expected IDS_APPNAME text
// and the name of the test instance.
struct Program {
  const char* base;
  const char* appName;
  std::set<std::string> folders;  // top-level code folders built into the program
};

// A code folder left out here, or misspelled, is not searched and causes no failure, so its keys
// would go unchecked.
const Program kPrograms[] = {
    {"telvana", "Telvana",
     {"foundation", "platform", "driver", "seams", "si", "settings", "camdlg", "graph", "channels",
      "epg", "teletext", "scheduler", "remote", "app"}},
    {"Kestrune", "Kestrune", {"foundation", "platform", "kestrune"}},
};

// gtest finds this by argument type and uses it to show the parameter in its messages.
void PrintTo(const Program& program, std::ostream* out) { *out << program.appName; }

// Every string literal of the program's code that starts with the prefix ("IDS_", "DLG_ID").
std::set<std::string> KeysInCode(const Program& program, const std::string& prefix) {
  std::set<std::string> keys;
  for (const auto& folder : program.folders) {
    std::error_code ec;
    // The error_code forms don't throw; a folder that can't be read just ends its own loop.
    for (fs::recursive_directory_iterator it(kProject / folder, ec), end; !ec && it != end;
         it.increment(ec)) {
      std::string ext = it->path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(it->path());
      std::stringstream text;
      text << in.rdbuf();
      const std::string code = text.str();
      for (size_t at = code.find("\"" + prefix); at != std::string::npos;
           at = code.find("\"" + prefix, at + 1)) {
        // The literal counts only if the name runs right up to the closing quote. For
        // "IDS_APPNAME" with its opening quote at 10, end is 22 and 22 - 10 - 1 = 11 characters
        // are taken; a literal with a blank in it is passed over.
        size_t end = code.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_", at + 1);
        if (end != std::string::npos && code[end] == '"')
          keys.insert(code.substr(at + 1, end - at - 1));
      }
    }
  }
  return keys;
}

class LangResourcesTest : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(kLangFolder)) << kLangFolder;
    ASSERT_GE(m_lang.InitWithFolder(kLangFolder.string(), GetParam().base), 1);
    // The tests treat the first language as the English one, so the master files must list it
    // first.
    m_english = m_lang.GetLanguageFile(0);
    ASSERT_TRUE(fs::is_regular_file(m_english)) << m_english;
    ASSERT_EQ(m_symbols.Load(m_lang.GetSymbolMapPath()), CIniFile::LoadResult::Loaded);
  }
  CLangMaster m_lang;
  std::string m_english;
  CIniFile m_symbols;
};

TEST_P(LangResourcesTest, EveryStringTheCodeAsksForHasEnglishTextAndAnId) {
  CIniFile english;
  ASSERT_EQ(english.Load(m_english), CIniFile::LoadResult::Loaded);
  for (const auto& key : KeysInCode(GetParam(), "IDS_")) {
    SCOPED_TRACE(key);
    // A missing key and an empty text both come back empty, so either one fails.
    EXPECT_FALSE(english.GetString("STR_STRINGTABLE", key).empty());
    // The default of 0 makes a missing id fail as well.
    EXPECT_GT(m_symbols.GetInt("SymbolMap", key, 0), 0);
  }
  EXPECT_EQ(m_lang.LocalizeString("IDS_APPNAME"), GetParam().appName);
}

// Works both ways: each section the code names must exist, and each DLG_ section in the file,
// named in code or not, may hold only TITLE and TX_ or TT_ keys with a known symbol.
TEST_P(LangResourcesTest, EveryDialogSectionExistsAndNamesKnownControls) {
  CIniFile english;
  ASSERT_EQ(english.Load(m_english), CIniFile::LoadResult::Loaded);
  for (const auto& section : KeysInCode(GetParam(), "DLG_ID"))
    EXPECT_TRUE(english.HasSection(section)) << section;
  for (const auto& section : english.GetSectionNames()) {
    if (!CIniFile::SameName(section.substr(0, 4), "DLG_")) continue;
    for (const auto& key : english.GetKeyNames(section)) {
      if (CIniFile::SameName(key, "TITLE")) continue;
      SCOPED_TRACE(section + "/" + key);
      EXPECT_TRUE(CIniFile::SameName(key.substr(0, 3), "TX_") ||
                  CIniFile::SameName(key.substr(0, 3), "TT_"));
      // Cutting three characters leaves the symbol: TX_IDC_GROUP is looked up as IDC_GROUP.
      EXPECT_TRUE(m_symbols.HasKey("SymbolMap", key.substr(3)));
    }
  }
}

// The chosen language is saved as a number for both programs, so number 2 has to mean the same
// language in each.
TEST(LangResources, BothProgramsNumberTheirLanguagesAlike) {
  CLangMaster telvana, kestrune;
  telvana.InitWithFolder(kLangFolder.string(), "telvana");
  kestrune.InitWithFolder(kLangFolder.string(), "Kestrune");
  // With equal counts, the loop below can walk both lists in step and test only i for the end.
  ASSERT_EQ(telvana.GetLanguageCount(), kestrune.GetLanguageCount());
  std::string a, b;
  for (int i = telvana.GetFirstLanguageName(a), j = kestrune.GetFirstLanguageName(b); i >= 0;
       i = telvana.GetNextLanguageName(a), j = kestrune.GetNextLanguageName(b)) {
    EXPECT_EQ(i, j);
    EXPECT_EQ(a, b);
  }
  EXPECT_EQ(telvana.GetMasterCount(), 2);
}

// The lambda's result becomes part of the test name, where gtest accepts only letters, digits and
// underscores, so appName must keep to those.
INSTANTIATE_TEST_SUITE_P(Shipped, LangResourcesTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.appName); });

}  // namespace
