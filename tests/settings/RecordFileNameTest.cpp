// Names of recordings and their side files, made from service and event names that come from
// the broadcast and so may hold anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <string>

#include "foundation/PathHelpers.h"
#include "seams/FilterGraph.h"
#include "settings/BDASettings.h"
#include "settings/FileNameValid.h"
#include "tests/settings/SettingsFixture.h"

namespace {

using settings_test::FakeApp;
using settings_test::FakeGraph;
using settings_test::SettingsTest;
using testing_support::TraceCapture;
namespace fs = std::filesystem;

// std::tm counts years from 1900 and months from 0, so 2008 and 12 are stored as 108 and 11. The
// remaining fields stay 0, weekday and day of the year included, because nothing here calculates
// them.
std::tm At(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  return t;
}

// Walks the text with mbrtowc, which decodes by the current LC_CTYPE, so a UTF-8 locale must be
// set before the call. The result -1 means an invalid sequence and -2 one cut off at the end; both
// are refused.
bool IsValidUtf8(const std::string& s) {
  std::mbstate_t state{};
  const char* p = s.data();
  for (size_t left = s.size(); left > 0;) {
    wchar_t wc;
    const size_t n = std::mbrtowc(&wc, p, left, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return false;
    // mbrtowc returns 0 for a null character. Counting it as one byte keeps the loop moving.
    const size_t step = n == 0 ? 1 : n;
    p += step;
    left -= step;
  }
  return true;
}

class RecordFileNames : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // IsValidUtf8 depends on this. A C++ program starts in the "C" locale, where mbrtowc does not
    // decode UTF-8.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    m_settings.Video = Dir("video");
    m_settings.Audio = Dir("audio");
  }
  CBDASettings m_settings;
};

TEST_F(RecordFileNames, FolderAndExtensionFollowTheStreams) {
  const struct {
    BOOL video, audio, ts;
    bool inAudio;
    const char* extension;
  } cases[] = {
      {1, 1, 0, false, ".mpg"}, {0, 1, 0, true, ".mp2"}, {0, 1, 1, false, ".ts"},
      {1, 0, 1, false, ".ts"},  {0, 0, 0, false, ".mpg"},
  };
  for (const auto& c : cases) {
    std::string folder, extension;
    m_settings.GetRecordFolderAndExt(c.video, c.audio, c.ts, folder, extension);
    EXPECT_EQ(folder, c.inAudio ? m_settings.Audio : m_settings.Video);
    EXPECT_EQ(extension, c.extension);
  }
}

// The fixed time makes the whole name comparable. Date and time use commas where a colon or slash
// would be usual, and the slash in "News/Weather" becomes an underscore, so it cannot start a
// subfolder.
TEST_F(RecordFileNames, TheNameCarriesTheLocalTimeUnlessLeftOut) {
  std::string name;
  m_settings.GenerateRecordFileNameAt(name, "News/Weather", TRUE, TRUE, FALSE, FALSE,
                                      At(2008, 12, 1, 20, 15, 7));
  EXPECT_EQ(name, m_settings.Video + "News_Weather - 2008,12,01 20,15,07.mpg");
  m_settings.GenerateRecordFileNameAt(name, "Radio 1", FALSE, TRUE, TRUE, FALSE,
                                      At(2008, 12, 1, 20, 15, 7));
  EXPECT_EQ(name, m_settings.Audio + "Radio 1.mp2");

  // Capturing starts just before the call with neither video nor audio. That call traces the
  // condition but still produces a name.
  TraceCapture trace(1);
  m_settings.GenerateRecordFileName(name, "Nothing", FALSE, FALSE, TRUE, FALSE);
  EXPECT_EQ(name, m_settings.Video + "Nothing.mpg");
  EXPECT_TRUE(trace.Contains("bHasVideo == FALSE & bHasAudio == FALSE"));
}

TEST_F(RecordFileNames, HostileServiceAndEventNamesStayOneFileInTheFolder) {
  // The strings with control characters are given an explicit length. Without it "nul\0inside"
  // would end after three bytes and the null character would not be tested.
  const std::string cases[] = {
      "..",
      ".",
      "../../etc/passwd",
      "/",
      "/absolute/path",
      "a/../../b",
      "\\..\\..\\windows",
      std::string("line\nbreak\ttab\rreturn\x1b[31m", 25),
      std::string("nul\0inside", 10),
      "\x7f\xc2\x85",  // DEL and the C1 control NEL
      std::string(5000, 'A'),
      std::string(300, '.'),
      "\xff\xfe\xc3\x28 bad \xe2\x82 bytes \xed\xa0\x80 \xf8\x88\x80\x80\x80",
      std::string(200, 'x') + "\xc3\xa9\xc3\xa9\xc3\xa9" + std::string(100, 'y'),
      ".hidden",
      "",
  };
  for (const std::string& hostile : cases) {
    for (BOOL withoutTime : {FALSE, TRUE}) {
      std::string path;
      m_settings.GenerateRecordFileName(path, hostile, TRUE, TRUE, withoutTime, FALSE);
      SCOPED_TRACE(testing::PrintToString(hostile) + " -> " + testing::PrintToString(path));
      // This must hold before substr cuts the folder off, so it is an ASSERT: a path shorter than
      // the folder would make substr throw.
      ASSERT_EQ(path.compare(0, m_settings.Video.size(), m_settings.Video), 0);
      const std::string file = path.substr(m_settings.Video.size());
      EXPECT_EQ(file.find('/'), std::string::npos);
      EXPECT_NE(file, ".");
      EXPECT_NE(file, "..");
      // 255 bytes is the usual limit for one file name. The side file adds the five bytes of
      // ".info", so the recording has to stay five bytes lower for the second open below to
      // succeed.
      EXPECT_LE(file.size(), 255u);
      EXPECT_TRUE(IsValidUtf8(file));
      // The bytes are read as unsigned, so those of UTF-8 characters count as 0x80 and above and
      // pass.
      for (unsigned char ch : file) EXPECT_TRUE(ch >= 0x20 && ch != 0x7F) << int(ch);
      // NEL is two bytes in UTF-8, and each of them passes the check above, so the pair is
      // searched for.
      EXPECT_EQ(file.find("\xc2\x85"), std::string::npos);
      // The name really is a file of the folder, and so is its side file.
      std::string info = path;
      CBDASettings::GetInfoFileName(info);
      for (const std::string& p : {path, info}) {
        // O_EXCL is left out because different inputs may clean up to the same name, and opening
        // an existing file must then succeed as well.
        const int fd = open(p.c_str(), O_CREAT | O_WRONLY, 0644);
        EXPECT_GE(fd, 0) << p;
        if (fd >= 0) close(fd);
        // The folder text ends in a slash, so its parent_path is the folder itself. Equality means
        // that the file lies directly in it.
        EXPECT_EQ(fs::path(p).parent_path(), fs::path(m_settings.Video).parent_path());
      }
    }
  }
}

// Replacement is one underscore for each bad byte: the two bytes of the overlong slash give two.
// Dots are replaced only at the start, so "...x.y" becomes "___x.y" and keeps its inner dot. An
// empty text stays empty.
TEST(FileNameValid, ReplacesWhatNoFileNameMayHold) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a:b", "a_b"},
      {"", ""},
      {"*/\\:?\"<>|!';", "____________"},
      {"Tagesschau 20:00", "Tagesschau 20_00"},
      {"Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 text stays
      {"..", "__"},
      {"...x.y", "___x.y"},
      {"a\x01" "b", "a_b"},
      {"\xc0\xaf", "__"},  // an overlong "/"
      {std::string(kMaxValidFileName + 10, 'z'), std::string(kMaxValidFileName, 'z')},
      // Cut before a character that would not fit whole.
      {std::string(kMaxValidFileName - 1, 'z') + "\xc3\xa9", std::string(kMaxValidFileName - 1, 'z')},
  };
  for (const auto& c : cases) {
    std::string text = c.in;
    MakeFileNameValid(text);
    EXPECT_EQ(text, c.out) << testing::PrintToString(c.in);
  }
}

// The number goes before the extension and counts up from 1. A.mpg and A_1.mpg exist, so the
// result is A_2.mpg.
TEST_F(RecordFileNames, AnExistingFileGetsTheNextFreeNumber) {
  const std::string folder = Dir("rec");
  WriteFile(folder + "A.mpg", "");
  WriteFile(folder + "A_1.mpg", "");
  std::string path = folder + "A.mpg";
  ASSERT_TRUE(CBDASettings::MakeUniqueFileName(path));
  EXPECT_EQ(path, folder + "A_2.mpg");

  // A free name stays as it is, but its missing folder is created by the call. An empty path is
  // refused.
  path = folder + "new/B.ts";
  ASSERT_TRUE(CBDASettings::MakeUniqueFileName(path));
  EXPECT_EQ(path, folder + "new/B.ts");
  EXPECT_TRUE(fs::is_directory(folder + "new"));

  std::string empty;
  EXPECT_FALSE(CBDASettings::MakeUniqueFileName(empty));
}

TEST_F(RecordFileNames, TheSideFileAndTheRecordingOfTheCurrentGraph) {
  std::string path = "/rec/News.mpg";
  CBDASettings::GetInfoFileName(path);
  EXPECT_EQ(path, "/rec/News.mpg.info");

  // Without a current graph the path must keep its old content, so it is given a recognisable text
  // first.
  path = "kept";
  TraceCapture trace(1);
  m_settings.GetRecFilePath(path);
  EXPECT_EQ(path, "kept");
  EXPECT_TRUE(trace.Contains("CBDASettings::GetRecFilePath() Invalid Graph Handle!"));

  struct RecordingGraph : FakeGraph {
    RecordingGraph() : FakeGraph(GRAPH_DIGITAL) { m_recordFile = "/rec/News.ts"; }
  } graph;
  m_app.m_slots[0] = &graph;
  m_settings.ProgramServices().m_pApp = &m_app;
  m_settings.GetRecFilePath(path);
  EXPECT_EQ(path, "/rec/News.ts");
  // The graph is a local while m_settings lives on in the fixture, so the way to it is cut before
  // the test ends.
  m_settings.ProgramServices().m_pApp = nullptr;
}

}  // namespace
