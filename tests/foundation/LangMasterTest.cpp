/*
 * Checks how CLangMaster finds its files, picks the current language and looks up strings, and how
 * translated format strings are vetted. Most tests write small ini files into the test folder,
 * initialise a fresh CLangMaster there and compare its answers. Language numbers start at 1 in the
 * files and at 0 in the calls, so a stored Current=2 means index 1. A string is sought in the
 * current language's file first; failing that, the symbol map turns its key into an id for the
 * built-in table. The user's choice lives in a file of its own, which outranks the installed
 * master.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/IniFile.h"
#include "foundation/LangFormat.h"
#include "foundation/LangMaster.h"
#include "tests/common/TraceCapture.h"
#include "tests/foundation/LangTestFolder.h"

namespace {

using testing_support::LangTestFolder;
using testing_support::TraceCapture;

// The double backslash leaves a backslash and an n in the text. Built-in strings are returned as
// they stand, unlike those of a language file, where that pair becomes a line break.
constexpr LangStringResource kBuiltIn[] = {
    {57600, "Telvana"},
    {57601, "Built-in\\nkept as it is"},
};

// IDS_NOT_BUILT_IN has an id that kBuiltIn lacks, so its lookup passes the symbol map and still
// ends empty.
const char* const kSymbols =
    "[SymbolMap]\n"
    "IDS_APPNAME=57600\n"
    "IDS_RAW=57601\n"
    "IDS_NOT_BUILT_IN=57602\n";

class LangMasterTest : public LangTestFolder {
 protected:
  void TwoLanguages() {
    Put("telvana.lngmm.ini",
        "[Languages]\n1=English#english.ini\n2=Deutsch#german.ini\nCurrent=1\n");
    Put("telvana.rsc.ini", kSymbols);
    // The file receives a backslash and an n, which the lookup turns into a line break, but a real
    // tab, which passes through.
    Put("english.ini",
        "[STR_STRINGTABLE]\nIDS_GREETING=Hello\\nworld\\tend\nIDS_EMPTY=\n");
    Put("german.ini", "[STR_STRINGTABLE]\nIDS_GREETING=Hallo Welt\n");
  }
  // Returns the number of usable languages, which can be lower than GetLanguageCount because holes
  // are not included.
  int Init(CLangMaster& lang) {
    lang.SetStringTable(kBuiltIn);
    return lang.InitWithFolder(Folder(), "telvana");
  }
  // Walks the languages until a negative index ends the list. Holes are visited too and give an
  // empty name, so each index equals the position in the result.
  std::vector<std::string> Names(CLangMaster& lang) {
    std::vector<std::string> names;
    std::string name;
    for (int i = lang.GetFirstLanguageName(name); i >= 0; i = lang.GetNextLanguageName(name)) {
      EXPECT_EQ(i, static_cast<int>(names.size()));
      names.push_back(name);
    }
    return names;
  }
};

// An entry without a usable file keeps its place, so later languages keep their numbers: with
// "1=Without hash" and a good entry 2, one language is valid but the count is two. A gap in the
// numbering ends the list, which is why entry 3 without an entry 2 is skipped.
TEST_F(LangMasterTest, LanguageEntriesGiveNamesFilesAndHoles) {
  struct Case {
    const char* languages;
    int valid;
    std::vector<std::string> names;
    std::vector<std::string> files;
  } cases[] = {
      {"1=English#english.ini\n", 1, {"English"}, {"english.ini"}},
      {"1=Without hash\n2=English#english.ini\n", 1, {"", "English"}, {"", "english.ini"}},
      {"1=English#english.ini\n3=Skipped#x.ini\n", 1, {"English"}, {"english.ini"}},
      // Entries that would read outside the program folder count like entries without "#".
      {"1=Up#../secret.ini\n2=Root#/etc/passwd\n3=Back#lang\\..\\..\\x.ini\n4=None#\n"
       "5=Sub#lang\\German.INI\n",
       1, {"", "", "", "", "Sub"}, {"", "", "", "", "lang/german.ini"}},
  };
  // Needed by the last case: lang\German.INI is matched to this file without regard to case, and
  // its backslash becomes a slash.
  Put("lang/german.ini", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languages);
    Put("telvana.lngmm.ini", std::string("[Languages]\n") + c.languages);
    CLangMaster lang;
    TraceCapture trace;
    EXPECT_EQ(Init(lang), c.valid);
    EXPECT_EQ(lang.GetLanguageCount(), static_cast<int>(c.names.size()));
    EXPECT_EQ(Names(lang), c.names);
    for (size_t i = 0; i < c.files.size(); ++i)
      EXPECT_EQ(lang.GetLanguageFile(static_cast<int>(i)),
                c.files[i].empty() ? "" : platform::JoinPath(Folder(), c.files[i]));
  }
}

// With two languages the index is held between 0 and 1: Current=9 gives 1 and Current=-3 gives 0.
// A user's line counts only if it has a value and stands in the section named after this master
// file.
TEST_F(LangMasterTest, CurrentLanguageIsClampedAndTheUsersChoiceComesFirst) {
  struct Case {
    const char* installed;  // the master's [Languages] "Current" line
    const char* user;       // the user's file, or nullptr
    int expected;
  } cases[] = {
      {"", nullptr, 0},
      {"Current=0\n", nullptr, 0},
      {"Current=2\n", nullptr, 1},
      {"Current=9\n", nullptr, 1},
      {"Current=-3\n", nullptr, 0},
      {"Current=1\n", "[telvana.lngmm.ini]\nCurrent=2\n", 1},
      {"Current=2\n", "[telvana.lngmm.ini]\nCurrent=\n", 1},
      {"Current=2\n", "[Kestrune.lngmm.ini]\nCurrent=1\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.installed) + " / " + (c.user ? c.user : "-"));
    Put("telvana.lngmm.ini",
        std::string("[Languages]\n1=English#english.ini\n2=Deutsch#german.ini\n") + c.installed);
    // A choice left by the previous round would outrank the installed line of this one.
    std::filesystem::remove(CLangMaster::GetUserLanguageFile());
    // The temporary stream closes at the end of the statement, so the text is on disk before Init
    // reads it.
    if (c.user) std::ofstream(CLangMaster::GetUserLanguageFile()) << c.user;
    CLangMaster lang;
    Init(lang);
    EXPECT_EQ(lang.GetCurLanguage(), c.expected);
  }
}

TEST_F(LangMasterTest, ChoiceIsKeptPerUserForTheFirstThreeMasterFiles) {
  TwoLanguages();
  for (const char* other : {"Kestrune.lngmm.ini", "b.lngmm.ini", "z.LNGMM.INI"})
    Put(other, "[Languages]\n1=English#english.ini\n2=Deutsch#german.ini\n");
  const std::string installed =
      "[Languages]\n1=English#english.ini\n2=Deutsch#german.ini\nCurrent=1\n";

  CLangMaster lang;
  Init(lang);
  EXPECT_EQ(lang.GetMasterCount(), 3);
  // Index 7 is brought down to the last language, 1, and the call still succeeds. The user's file
  // then holds 2, counted from 1.
  EXPECT_EQ(lang.SetCurLanguage(7), TRUE);
  EXPECT_EQ(lang.GetCurLanguage(), 1);

  std::string user = CLangMaster::GetUserLanguageFile();
  // Sorted by name: "Kestrune" < "b" < "telvana" < "z" (bytes); the fourth is not written.
  EXPECT_EQ(CIniFile::ReadSectionNames(user),
            (std::vector<std::string>{"Kestrune.lngmm.ini", "b.lngmm.ini", "telvana.lngmm.ini"}));
  EXPECT_EQ(CIniFile::ReadInt(user, "telvana.lngmm.ini", "Current", 0), 2);
  EXPECT_EQ(CIniFile::ReadString(platform::JoinPath(Folder(), "telvana.lngmm.ini"), "Languages",
                                 "Current"),
            "1")
      << "the installed master is not written";

  // Its master has no Current line, which alone would mean index 0; the 1 can only come from the
  // user's file.
  CLangMaster kestrune;
  kestrune.InitWithFolder(Folder(), "Kestrune");
  EXPECT_EQ(kestrune.GetCurLanguage(), 1) << "the other program starts in the chosen language";
}

// With no languages the index stays -1 and the call returns FALSE, yet the user's file is written:
// -1 counted from 1 gives 0.
TEST_F(LangMasterTest, WithoutLanguagesNothingIsCurrentAndZeroIsKept) {
  Put("telvana.lngmm.ini", "[OEM]\nOEM=Maker\n");
  CLangMaster lang;
  EXPECT_EQ(Init(lang), 0);
  EXPECT_EQ(lang.GetCurLanguage(), -1);
  EXPECT_EQ(lang.SetCurLanguage(0), FALSE);
  EXPECT_EQ(lang.GetCurLanguage(), -1);
  EXPECT_EQ(CIniFile::ReadString(CLangMaster::GetUserLanguageFile(), "telvana.lngmm.ini",
                                 "Current"),
            "0");
  EXPECT_EQ(lang.GetFlagIconFile(), "");
  std::string name;
  EXPECT_EQ(lang.GetFirstLanguageName(name), -1);
}

// The flag tells whether the lookup left the language file, which shows in the trace. An empty
// text counts as not found, so IDS_EMPTY is traced like an unknown key. Blanks around the key and
// its case make no difference.
TEST_F(LangMasterTest, StringsComeFromTheLanguageThenTheBuiltInTable) {
  TwoLanguages();
  CLangMaster lang;
  Init(lang);
  TraceCapture trace;
  struct Case {
    const char* id;
    const char* expected;
    bool traced;
  } cases[] = {
      {"IDS_GREETING", "Hello\nworld\tend", false},
      {"  IDS_GREETING\t", "Hello\nworld\tend", false},
      {"ids_greeting", "Hello\nworld\tend", false},
      {"IDS_APPNAME", "Telvana", true},
      {"IDS_EMPTY", "", true},
      {"IDS_RAW", "Built-in\\nkept as it is", true},
      {"IDS_NOT_BUILT_IN", "", true},
      {"IDS_UNKNOWN", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // Without this, a line traced by an earlier case could satisfy the check.
    trace.Clear();
    EXPECT_EQ(lang.LocalizeString(c.id), c.expected);
    // The trace names the key without its surrounding blanks, so the expected line is built the
    // same way.
    std::string id(CIniFile::Trim(c.id));
    EXPECT_EQ(trace.Contains("LocalizeString String: " + id + " not found, get default!"),
              c.traced);
  }
  ASSERT_EQ(lang.SetCurLanguage(1), TRUE);
  EXPECT_EQ(lang.LocalizeString("IDS_GREETING"), "Hallo Welt");
}

TEST_F(LangMasterTest, MissingAndBrokenFilesFallBackQuietly) {
  CLangMaster before;  // no Init at all: the string table answers at once
  before.SetStringTable(kBuiltIn);
  EXPECT_EQ(before.LocalizeString("IDS_APPNAME"), "");  // ... but without a symbol map no id
  EXPECT_EQ(before.GetOEMName(), "Korvalen");
  EXPECT_EQ(before.GetBoardName(), "Zorb-DVB Receiver");

  CLangMaster none;
  // An empty folder gives no languages, but the board name is now a different default from the one
  // before Init.
  EXPECT_EQ(Init(none), 0);  // empty folder
  EXPECT_EQ(none.GetBoardName(), "Zorb-DVB Receiver Board");

  std::string garbage;
  // A fixed pattern, so every run sees the same bytes. As 131 is odd, any 256 steps in a row
  // produce all byte values, including zero and line breaks.
  for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 131) & 0xFF);
  Put("telvana.lngmm.ini", garbage + "\n[Languages]\n1=English#missing.ini\n");
  Put("telvana.rsc.ini", kSymbols);
  CLangMaster broken;
  TraceCapture trace;
  // The entry counts as valid although missing.ini does not exist; its strings then come from the
  // built-in table through the symbol map.
  EXPECT_EQ(Init(broken), 1);
  EXPECT_EQ(broken.LocalizeString("IDS_APPNAME"), "Telvana");
  EXPECT_TRUE(trace.Contains("IDS_APPNAME not found"));
}

// The base name passed is "telvana", while the files on disk are spelled otherwise. GetMasterPath
// has to return the spelling on disk, since that is what opens on a case-sensitive file system.
TEST_F(LangMasterTest, MasterAndSymbolMapAreFoundWithoutRegardToCase) {
  Put("TELVANA.LNGMM.INI",
      "[OEM]\nOEM=Maker\nBN=Box\nD2=second\n[Languages]\n1=English#ENGLISH.INI\n"
      "[Icons]\n1=flag_en.ico\n");
  Put("Telvana.RSC.ini", kSymbols);
  Put("english.ini", "[STR_STRINGTABLE]\nIDS_APPNAME=Telvana TV\n");
  CLangMaster lang;
  EXPECT_EQ(Init(lang), 1);
  EXPECT_EQ(lang.GetMasterPath(), platform::JoinPath(Folder(), "TELVANA.LNGMM.INI"));
  EXPECT_EQ(lang.GetOEMName(), "Maker");
  EXPECT_EQ(lang.GetBoardName(), "Box");
  // The number picks the key, here D2; there is no D1, so text 1 is empty.
  EXPECT_EQ(lang.GetOEMText(2), "second");
  EXPECT_EQ(lang.GetOEMText(1), "");
  EXPECT_EQ(lang.LocalizeString("IDS_APPNAME"), "Telvana TV");
  EXPECT_EQ(lang.GetFlagIconFile(), "flag_en.ico");
}

// Icons are numbered like the languages, from 1. Index 0 has no icon line and index 1 names a path
// leading out of the folder; both get flg_01.ico, so the default does not follow the language
// number.
TEST_F(LangMasterTest, FlagIconDefaultsAndStaysInTheProgramFolder) {
  Put("telvana.lngmm.ini",
      "[Languages]\n1=English#english.ini\n2=Deutsch#german.ini\n3=X#x.ini\n"
      "[Icons]\n2=../../etc/evil.ico\n3=flg_03.ico\n");
  CLangMaster lang;
  Init(lang);
  TraceCapture trace;
  EXPECT_EQ(lang.GetFlagIconFile(), "flg_01.ico");
  lang.SetCurLanguage(1);
  EXPECT_EQ(lang.GetFlagIconFile(), "flg_01.ico");
  EXPECT_TRUE(trace.Contains("icon refused"));
  lang.SetCurLanguage(2);
  EXPECT_EQ(lang.GetFlagIconFile(), "flg_03.ico");
}

// The expected name is that of the test executable, so renaming the build target breaks this test.
TEST(LangMasterModule, PathAndNameComeFromTheRunningProgram) {
  std::string folder, base;
  ASSERT_EQ(CLangMaster::GetModulePathAndName(folder, base), TRUE);
  EXPECT_EQ(base, "foundation_tests");
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(platform::IsFile(folder + "foundation_tests"));
}

// A translated text must use the same kinds and number of arguments as the code passes, because a
// mismatch makes printf-style formatting read arguments that aren't there. "%%" takes none, while
// "%*d" takes an extra one for the width and is refused. FormatLangText uses its third argument
// when the check fails: "%n%s" is dropped and "safe %s" gives "safe x".
TEST(LangFormat, TranslatedFormatsAreCheckedBeforeUse) {
  EXPECT_TRUE(IsFormatOf("%d seconds", "d"));
  EXPECT_TRUE(IsFormatOf("100%% of %s", "s"));
  EXPECT_FALSE(IsFormatOf("%s seconds", "d"));
  EXPECT_FALSE(IsFormatOf("%d %d", "d"));
  EXPECT_FALSE(IsFormatOf("%*d", "d"));
  EXPECT_EQ(FormatLangText("%n%s", "s", "safe %s", "x"), "safe x");
  EXPECT_EQ(FormatLangText("%d s", "d", "%d", 6), "6 s");
}

}  // namespace
