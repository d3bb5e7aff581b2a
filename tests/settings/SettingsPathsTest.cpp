// The data folder and what lives in it: the channel list file with its default, the templates,
// the log file, and the user's media folders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/PathHelpers.h"
#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "tests/settings/SettingsFixture.h"

namespace {

using settings_test::SettingsTest;
using testing_support::TraceCapture;
namespace fs = std::filesystem;

// Each test starts with a filled program folder. It builds a settings object with Started(), sets
// the few stored values that matter, runs InitPaths() or one helper, and then compares real files
// on disk.
class SettingsPaths : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    m_program = Dir("program");
    // The tail is plain text, so a byte-for-byte compare tells a copy of this default from a
    // freshly made empty list, which is the header alone.
    m_defaultList = ListHeader(1082, 2) + "two items follow";
    WriteFile(m_program + "TreeList-s.BDA", m_defaultList);
    Dir("program/VideoText");
    Dir("program/HTML/PIC");
    // Of the folders below HTML only PIC is expected in the copy. Extra is here to show that other
    // subfolders are left out.
    Dir("program/HTML/Extra");
    WriteFile(m_program + "VideoText/page.htm", "teletext template");
    WriteFile(m_program + "HTML/epg.htm", "guide template");
    WriteFile(m_program + "HTML/PIC/logo.png", "logo");
    WriteFile(m_program + "HTML/Extra/other.htm", "not a template");
  }

  // A settings object as the start-up has it when it derives the paths.
  std::unique_ptr<CBDASettings> Started(int listIndex = 1) {
    auto s = std::make_unique<CBDASettings>();
    s->m_strProgramFolder = m_program;
    // The key becomes part of the list's file name: "List_" + key + ".bda".
    s->m_strListKey = "USB2_S_0_1082";
    s->m_nNetworkType = 1;
    auto device = std::make_unique<CParamDevice>();
    // The index counts from zero while the log file name counts from one, so the default of 1
    // leads to "~BDA2Log.txt".
    device->m_Digital.nListIndex = listIndex;
    s->AddDevice(std::move(device));
    return s;
  }

  std::string UserDataFolder() const {
    // XDG_DATA_HOME has to be set when this runs, because building a std::string from a null
    // pointer is undefined.
    return std::string(getenv("XDG_DATA_HOME")) + "/Korvalen/Lumivox/";
  }

  std::string m_program;
  std::string m_defaultList;
};

TEST_F(SettingsPaths, TheFirstStartMakesTheUserDataFolderWithListAndTemplates) {
  auto s = Started();
  s->InitPaths();
  const std::string data = UserDataFolder();
  EXPECT_EQ(s->DataDirectory, data);
  EXPECT_EQ(s->m_strVideoTextPath, data + "VideoText/");
  EXPECT_EQ(s->m_strEpgPath, data + "EPG/");
  EXPECT_EQ(s->m_strHtmlPath, data + "HTML/");
  EXPECT_TRUE(platform::IsDir(data + "EPG"));
  EXPECT_EQ(s->m_strListFile, data + "List_USB2_S_0_1082.bda");
  // ListPath is the stored setting and m_strListFile the path in use. They must agree after
  // InitPaths(), since the next start hands ListPath back in.
  EXPECT_EQ(s->ListPath, s->m_strListFile);
  EXPECT_EQ(ReadFile(s->m_strListFile), m_defaultList);
  EXPECT_EQ(ReadFile(data + "VideoText/page.htm"), "teletext template");
  EXPECT_EQ(ReadFile(data + "HTML/epg.htm"), "guide template");
  EXPECT_EQ(ReadFile(data + "HTML/PIC/logo.png"), "logo");
  EXPECT_FALSE(fs::exists(data + "HTML/Extra"));
  EXPECT_EQ(s->m_strLogFile, data + "~BDA2Log.txt");
  EXPECT_EQ(GetLogFile(), s->m_strLogFile);
  EXPECT_TRUE(s->m_arrDataFiles.empty());

  // The next start finds its list and copies nothing again.
  fs::remove(data + "HTML/epg.htm");
  auto next = Started();
  // The two stored settings are carried over by hand in place of a save and a load. The guide
  // template deleted just before is the probe: it would reappear if the templates were copied
  // again.
  next->DataDirectory = s->DataDirectory;
  next->ListPath = s->ListPath;
  next->InitPaths();
  EXPECT_EQ(next->m_strListFile, s->m_strListFile);
  EXPECT_FALSE(fs::exists(data + "HTML/epg.htm"));
}

// The damaged list is kept in a file of its own; the user's older backup stays as it was.
TEST_F(SettingsPaths, AnInvalidListIsKeptAsideAndReplaced) {
  const struct {
    const char* what;
    // A std::string with an explicit length is needed because the four-byte contents hold zero
    // bytes. Read little-endian, 3A 04 00 00 is 0x043A = 1082, so the version is right and only
    // the count is missing.
    std::string content;
    bool withDefault;
  } cases[] = {
      {"4 bytes, default list", std::string("\x3A\x04\0\0", 4), true},
      {"4 bytes, no default", std::string("\x3A\x04\0\0", 4), false},
      {"other version", ListHeader(1081, 0), true},
      {"negative count", ListHeader(1082, -1), false},
      {"empty file", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own data folder, so a ".damaged" file left by one case cannot satisfy the
    // check of the next.
    const std::string data = Dir(std::string("data-") + c.what);
    if (!c.withDefault) fs::remove(m_program + "TreeList-s.BDA");
    WriteFile(data + "List_USB2_S_0_1082.bda", c.content);
    WriteFile(data + "List_USB2_S_0_1082.bda.bak", "earlier backup");
    auto s = Started();
    s->DataDirectory = data;
    s->InitPaths();
    // Without a default to copy, the replacement is a bare header with a count of 0.
    EXPECT_EQ(ReadFile(s->m_strListFile), c.withDefault ? m_defaultList : ListHeader(1082, 0));
    EXPECT_EQ(ReadFile(s->m_strListFile + ".damaged"), c.content);
    EXPECT_EQ(ReadFile(s->m_strListFile + ".bak"), "earlier backup");
    // Puts back the default that a case may have removed. The third case relies on it after the
    // second has deleted it.
    WriteFile(m_program + "TreeList-s.BDA", m_defaultList);
  }
}

TEST_F(SettingsPaths, AMissingListBecomesAnEmptyListWithoutTouchingAnOldBackup) {
  fs::remove(m_program + "TreeList-s.BDA");
  const std::string data = Dir("data");
  WriteFile(data + "List_USB2_S_0_1082.bda.bak", "earlier backup");
  auto s = Started();
  s->DataDirectory = data;
  s->m_nNetworkType = 2;  // looks for TreeList-c.BDA, which is missing too
  // The result is false even though the call leaves a new empty list behind, so false does not
  // mean that the file is absent afterwards.
  EXPECT_FALSE(s->CheckListFile());
  EXPECT_EQ(ReadFile(s->m_strListFile), ListHeader(1082, 0));
  EXPECT_EQ(ReadFile(s->m_strListFile + ".bak"), "earlier backup");
}

TEST_F(SettingsPaths, AStoredListPathThatFailsGivesWayToTheDataFoldersList) {
  const std::string data = Dir("data");
  const std::string elsewhere = Dir("elsewhere") + "mine.bda";
  WriteFile(elsewhere, "damaged");
  // The tail differs from the program's default, so reading it back proves that this list was kept
  // and not replaced by a copy.
  const std::string own = ListHeader(1082, 0) + "own list";
  WriteFile(data + "List_USB2_S_0_1082.bda", own);
  auto s = Started();
  s->DataDirectory = data;
  s->ListPath = elsewhere;
  s->InitPaths();
  // The data folder's valid list is taken as it is; the foreign file stays untouched.
  EXPECT_EQ(s->m_strListFile, data + "List_USB2_S_0_1082.bda");
  EXPECT_EQ(s->ListPath, s->m_strListFile);
  EXPECT_EQ(ReadFile(s->m_strListFile), own);
  EXPECT_EQ(ReadFile(elsewhere), "damaged");
  // A stored data folder counts as the user's: a list that had to be supplied brings the
  // templates.
  EXPECT_EQ(ReadFile(data + "HTML/epg.htm"), "guide template");
}

TEST_F(SettingsPaths, WithoutAHomeTheProgramFolderServesAsDataFolder) {
  unsetenv("HOME");
  std::string path = "unchanged";
  EXPECT_FALSE(CBDASettings::InitDataDirectory(path));
  // On failure the argument must keep its value, so a caller can still choose another folder.
  EXPECT_EQ(path, "unchanged");
  auto s = Started();
  s->InitPaths();
  EXPECT_EQ(s->DataDirectory, m_program);
  // Source and target now share one folder and differ only in name: TreeList-s.BDA is copied to
  // the List_ file beside it.
  EXPECT_EQ(s->m_strListFile, m_program + "List_USB2_S_0_1082.bda");
  EXPECT_EQ(ReadFile(s->m_strListFile), m_defaultList);
}

TEST_F(SettingsPaths, TheLogFileIsNamedByTheFirstReceiversPosition) {
  auto s = Started(0);
  s->DataDirectory = Dir("data");
  s->InitPaths();
  EXPECT_EQ(s->m_strLogFile, s->DataDirectory + "~BDA1Log.txt");
  // With no device added there is no position to name, so the number drops out of the file name.
  CBDASettings none;
  none.m_strProgramFolder = m_program;
  none.DataDirectory = s->DataDirectory;
  none.InitPaths();
  EXPECT_EQ(none.m_strLogFile, s->DataDirectory + "~BDALog.txt");
}

TEST_F(SettingsPaths, ABigLogFileMakesWayForANewOne) {
  // The two sizes sit on either side of the limit: 3999999 bytes stay, 4000000 bytes are moved.
  for (uintmax_t size : {uintmax_t{3999999}, uintmax_t{4000000}}) {
    CBDASettings s;
    s.m_strLogFile = Dir("log") + "~BDALog.txt";
    fs::remove(s.m_strLogFile + ".bak");
    WriteFile(s.m_strLogFile, "");
    // Growing an empty file with resize_file gives it the wanted size without writing four million
    // bytes.
    fs::resize_file(s.m_strLogFile, size);
    TraceCapture trace(4);
    s.CheckLogFile();
    const bool moved = size >= 4000000;
    // The old log is renamed to ".bak" and no new one exists right after the call, so the original
    // name must be free.
    EXPECT_EQ(fs::exists(s.m_strLogFile), !moved) << size;
    EXPECT_EQ(fs::exists(s.m_strLogFile + ".bak"), moved) << size;
    EXPECT_EQ(trace.Contains("CBDASettings::CheckLogFile() INFO: Create a new Logfile!"), moved);
  }
}

TEST_F(SettingsPaths, EmptyMediaFoldersBecomeTheUsersAndAreCreated) {
  const std::string home = std::string(getenv("HOME")) + "/";
  // The folder names differ from the usual Music and Videos, so a match proves that this file was
  // read and its literal $HOME replaced.
  WriteFile(std::string(getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs",
            "XDG_MUSIC_DIR=\"$HOME/Musik\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n");
  CBDASettings s;
  s.ValidateMultimediaPath(s.Audio, PATH_TYPE_AUDIO);
  s.ValidateMultimediaPath(s.Video, PATH_TYPE_VIDEO);
  EXPECT_EQ(s.Audio, home + "Musik/");
  EXPECT_EQ(s.Video, home + "Filme/");
  EXPECT_TRUE(platform::IsDir(s.Audio));
  EXPECT_TRUE(platform::IsDir(s.Video));

  // Neither "given" nor "deep" exists yet, so the missing parent has to be created as well.
  std::string given = m_folder + "/given/deep";
  s.ValidateMultimediaPath(given, PATH_TYPE_VIDEO);
  EXPECT_EQ(given, m_folder + "/given/deep/");
  EXPECT_TRUE(platform::IsDir(given));

  std::string other;
  TraceCapture trace(1);
  s.ValidateMultimediaPath(other, 2);
  EXPECT_TRUE(trace.Contains("CBDASettings::ValidateMultimediaPath() Unknow eTypePath!"));
}

TEST_F(SettingsPaths, FoldersKeepTheirSlashesAndGetATrailingOne) {
  const struct {
    const char* in;
    // An empty path must stay empty, as adding a slash would turn "not set" into the root folder.
    // Backslashes are kept, and only a final "/" counts as the trailing one.
    const char* out;
  } cases[] = {{"", ""}, {"/a", "/a/"}, {"/a/", "/a/"}, {"a/b", "a/b/"}, {"C:\\Rec", "C:\\Rec/"}};
  for (const auto& c : cases) {
    std::string path = c.in;
    CBDASettings::NormalizeFolder(path);
    EXPECT_EQ(path, c.out) << c.in;
  }
}

TEST_F(SettingsPaths, TemplatesAreListedWithoutFoldersAndCopiedWithoutOverwriting) {
  std::vector<std::string> files;
  CBDASettings::ListDataFiles((m_program + "HTML/").c_str(), files);
  EXPECT_EQ(files, (std::vector<std::string>{m_program + "HTML/epg.htm"}));
  // A null folder and a missing one add nothing and leave the entry already collected in place.
  CBDASettings::ListDataFiles(nullptr, files);
  CBDASettings::ListDataFiles((m_program + "missing/").c_str(), files);
  EXPECT_EQ(files.size(), 1u);

  const std::string data = Dir("data");
  Dir("data/HTML");
  WriteFile(data + "HTML/epg.htm", "the user's own");
  CBDASettings s;
  s.m_strProgramFolder = m_program;
  s.CopyDataFiles(data);
  EXPECT_EQ(ReadFile(data + "HTML/epg.htm"), "the user's own");
  // An existing file is skipped on its own, so the rest of the templates still arrive beside the
  // user's guide page.
  EXPECT_EQ(ReadFile(data + "HTML/PIC/logo.png"), "logo");
}

}  // namespace
