/*
 * Tests CIniFile, which reads and changes ini files in the manner of the Windows profile
 * functions. Reading goes through a loaded or parsed object or through static calls that take the
 * path each time; writing and deleting are static and work on the file on disk. The write tests
 * compare the complete bytes of the file afterwards, because untouched lines, line ends, file mode
 * and links have to survive. Further cases feed in old encodings, damaged and oversized files and
 * several threads at once.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/IniFile.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "tests/common/TraceCapture.h"

namespace {

namespace fs = std::filesystem;

// Gives a test its own folder, named after the test, so that the files of one test cannot disturb
// another and the folder's listing shows exactly what the test left behind.
class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = platform::JoinPath(platform::Root(),
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run may have left, or a test that expects a missing file could find
    // one.
    fs::remove_all(m_dir);
    ASSERT_TRUE(platform::MakeDirs(m_dir));
  }
  std::string PathOf(const std::string& name) const { return platform::JoinPath(m_dir, name); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps the bytes as given, and the temporary stream is closed before the path is
    // returned.
    std::ofstream(PathOf(name), std::ios::binary) << bytes;
    return PathOf(name);
  }
  static std::string Contents(const std::string& path) {
    // Binary here too, so that a comparison sees each CR and LF.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename());
    return names;
  }
  std::string m_dir;
};

// Collects the odd forms that the reader has to cope with: an entry before any section, blanks
// around names and values, paired, mismatched and lone quotes, a comment, a line without an equals
// sign, an empty value, and a key and a section that each occur twice.
const char* const kSample =
    "stray=before any section\r\n"
    "[Dialog]\r\n"
    "  Title  =   Sender suchen   \r\n"
    "TX_IDC_A=\"  quoted keeps blanks  \"\r\n"
    "TX_IDC_B='single'\r\n"
    "TX_IDC_C=\"mismatched'\r\n"
    "TX_IDC_D=\"\r\n"
    "; TX_IDC_E=a comment\r\n"
    "a line without equals sign\r\n"
    "empty=\r\n"
    "title=second of the same key\r\n"
    "[ dialog ]\r\n"
    "TX_IDC_F=second section of the same name\r\n"
    "[Numbers]\r\n"
    "n=42\r\n";

TEST_F(IniFileTest, ReadFollowsTheProfileRules) {
  std::string path = Write("sample.ini", kSample);
  // Names match without regard to case and outer blanks. One pair of equal quotes is removed and
  // protects the blanks inside, while a lone or mismatched quote stays part of the value. A key
  // with nothing after the equals sign gives the empty text, not the default.
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"dialog", "TITLE", "Sender suchen"},
      {" DIALOG ", " title ", "Sender suchen"},
      {"Dialog", "TX_IDC_A", "  quoted keeps blanks  "},
      {"Dialog", "TX_IDC_B", "single"},
      {"Dialog", "TX_IDC_C", "\"mismatched'"},
      {"Dialog", "TX_IDC_D", "\""},
      {"Dialog", "; TX_IDC_E", "<default>"},
      {"Dialog", "empty", ""},
      {"Dialog", "TX_IDC_F", "<default>"},  // only the first of two sections counts
      {"Dialog", "stray", "<default>"},
      {"Missing", "TITLE", "<default>"},
      {"Numbers", "n", "42"},
  };
  CIniFile file;
  ASSERT_EQ(file.Load(path), CIniFile::LoadResult::Loaded);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(file.GetString(c.section, c.key, "<default>"), c.expected);
    // The static call opens the file on its own and must agree with the loaded object.
    EXPECT_EQ(CIniFile::ReadString(path, c.section, c.key, "<default>"), c.expected);
  }
  // The names leave out the second "title", while ReadSection below lists it as a seventh entry.
  std::vector<std::string> keys = file.GetKeyNames("dialog");
  EXPECT_EQ(keys, (std::vector<std::string>{"Title", "TX_IDC_A", "TX_IDC_B", "TX_IDC_C",
                                            "TX_IDC_D", "empty"}));
  EXPECT_EQ(file.GetSectionNames(), (std::vector<std::string>{"Dialog", "Numbers"}));
  auto section = CIniFile::ReadSection(path, "dialog");
  ASSERT_EQ(section.size(), 7u);
  EXPECT_EQ(section[6].key, "title");
  EXPECT_EQ(section[6].value, "second of the same key");
}

TEST_F(IniFileTest, IntegersReadLikeTheProfileFunctions) {
  // Reading stops at the first character that is not part of the number, so 12abc gives 12 and abc
  // gives 0. Only an empty or missing value yields the default 99, and numbers too large for an
  // int stop at its limits.
  struct Case {
    const char* value;
    int expected;
  } cases[] = {{"42", 42},       {" -7 ", -7},           {"+5", 5},
               {"12abc", 12},    {"abc", 0},             {"", 99},
               {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    CIniFile file;
    file.Parse(std::string("[S]\nk=") + c.value + "\n");
    EXPECT_EQ(file.GetInt("S", "k", 99), c.expected);
  }
  CIniFile empty;
  EXPECT_EQ(empty.GetInt("S", "k", 99), 99);
}

TEST_F(IniFileTest, BufferLimitsCutWholeCharactersAndWholeEntries) {
  // The first byte of the two-byte character would be the last one to fit. Keeping it alone would
  // leave broken UTF-8, so the whole character is dropped and the result is one byte shorter than
  // the limit.
  std::string longValue(CIniFile::MAX_VALUE_CHARS - 1, 'a');
  longValue += "\xC3\xA4tail";  // a two-byte character across the limit
  CIniFile file;
  file.Parse("[S]\nlong=" + longValue + "\n");
  std::string read = file.GetString("S", "long");
  EXPECT_EQ(read, std::string(CIniFile::MAX_VALUE_CHARS - 1, 'a'));

  std::string big = "[Big]\n";
  // The 4000 entries need 54891 bytes by the count used below, so the section must be cut.
  for (int i = 0; i < 4000; ++i) big += "key" + std::to_string(i) + "=value\n";
  file.Parse(big);
  testing_support::TraceCapture trace(3);
  auto entries = file.GetSection("Big");
  // Counts the key, the value and 2 more bytes for each entry, and 1 byte for the end of the list.
  size_t bytes = 1;
  for (const auto& e : entries) bytes += e.key.size() + e.value.size() + 2;
  EXPECT_LE(bytes, CIniFile::MAX_SECTION_BYTES);
  // The largest entry, such as key3999=value, counts 14 bytes. A gap of 20 or more would mean that
  // an entry was dropped although it fitted.
  EXPECT_GT(bytes, CIniFile::MAX_SECTION_BYTES - 20);
  EXPECT_TRUE(trace.Contains("longer than 32767 bytes"));
  EXPECT_EQ(file.GetString("Big", "key3999"), "value");  // single reads are not limited
}

TEST_F(IniFileTest, WriteChangesOneLineAndKeepsTheRest) {
  std::string path = Write("keep.ini",
                           "; header comment\r\n"
                           "[Languages]\r\n"
                           "1 = English#english.ini\r\n"
                           "Current = 1\r\n"
                           "\r\n"
                           "[Icons]\r\n"
                           "1=flg_01.ico\r\n");
  // The changed line keeps the spelling of the key in the file but loses the blanks around the
  // equals sign.
  ASSERT_EQ(CIniFile::WriteInt(path, "languages", "current", 2), TRUE);
  // A new key goes after the last entry of its section, before the blank line that parts it from
  // the next one. A new section, as in the next call, goes to the end after a blank line. Both
  // take over the CR LF line ends of the file.
  ASSERT_EQ(CIniFile::WriteString(path, "Languages", "2", "Deutsch#german.ini"), TRUE);
  ASSERT_EQ(CIniFile::WriteString(path, "OEM", "BN", "Receiver"), TRUE);
  EXPECT_EQ(Contents(path),
            "; header comment\r\n"
            "[Languages]\r\n"
            "1 = English#english.ini\r\n"
            "Current=2\r\n"
            "2=Deutsch#german.ini\r\n"
            "\r\n"
            "[Icons]\r\n"
            "1=flg_01.ico\r\n"
            "\r\n"
            "[OEM]\r\n"
            "BN=Receiver\r\n");
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"keep.ini"}) << "no temporary file left";

  ASSERT_EQ(CIniFile::DeleteKey(path, "LANGUAGES", "2"), TRUE);
  ASSERT_EQ(CIniFile::DeleteSection(path, "icons"), TRUE);
  // The key is gone already, and deleting nothing is reported as FALSE.
  EXPECT_EQ(CIniFile::DeleteKey(path, "Languages", "2"), FALSE);
  EXPECT_EQ(CIniFile::ReadSectionNames(path), (std::vector<std::string>{"Languages", "OEM"}));
  EXPECT_EQ(CIniFile::ReadKeyNames(path, "Languages"),
            (std::vector<std::string>{"1", "Current"}));
}

TEST_F(IniFileTest, WriteCreatesAMissingFileButNotItsFolder) {
  std::string path = PathOf("new.ini");
  ASSERT_EQ(CIniFile::WriteString(path, "S", "k", "v"), TRUE);
  // A new file has no line ends to copy and gets plain LF.
  EXPECT_EQ(Contents(path), "[S]\nk=v\n");
  EXPECT_EQ(CIniFile::WriteString(PathOf("no/such/folder.ini"), "S", "k", "v"), FALSE);
  // Deleting must not create the file as a side effect, unlike writing.
  EXPECT_EQ(CIniFile::DeleteKey(PathOf("absent.ini"), "S", "k"), FALSE);
  EXPECT_FALSE(platform::IsFile(PathOf("absent.ini")));
}

TEST_F(IniFileTest, NamesAndValuesThatWouldBreakTheFileAreRefused) {
  std::string path = Write("safe.ini", "[S]\nk=v\n");
  // Each case would read back as something else: a line break starts a new line, a=b would be
  // split at the first equals sign, [T] looks like a header and ;c like a comment, and S]x would
  // end the section name early. Names that are blank or empty are refused as well.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "k", "two\nlines"}, {"S", "k", "cr\rhere"},   {"S", "new\nkey", "v"},
      {"S", "a=b", "v"},        {"S", "[T]", "v"},        {"S", ";c", "v"},
      {"S", "  ", "v"},         {"S]x", "k", "v"},        {"", "k", "v"},
  };
  testing_support::TraceCapture trace;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(CIniFile::WriteString(path, c.section, c.key, c.value), FALSE);
  }
  EXPECT_EQ(Contents(path), "[S]\nk=v\n");
  EXPECT_TRUE(trace.Contains("CIniFile::SetString() refused"));
}

TEST_F(IniFileTest, EightBitFilesAreReadAsWindows1252AndWrittenAsUtf8) {
  std::string path = Write("old.ini", "[STR_STRINGTABLE]\nIDS_A=Gr\xFC\xDF \x80 \x93ok\x94\n");
  // The bytes 0x80, 0x93 and 0x94 are the euro sign and curly quotes in Windows-1252, but control
  // codes in Latin-1, so they show which table is used.
  const std::string expected = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xE2\x80\x9Cok\xE2\x80\x9D";
  EXPECT_EQ(CIniFile::ReadString(path, "STR_STRINGTABLE", "IDS_A"), expected);
  ASSERT_EQ(CIniFile::WriteString(path, "STR_STRINGTABLE", "IDS_B", "neu"), TRUE);
  // The write converts the whole file, the untouched line included, since one file cannot hold
  // both encodings.
  EXPECT_EQ(Contents(path), "[STR_STRINGTABLE]\nIDS_A=" + expected + "\nIDS_B=neu\n");

  // The byte order mark must not become part of the first header, or section S would not be found.
  // It is kept on writing.
  std::string bom = Write("bom.ini", "\xEF\xBB\xBF[S]\nk=\xC3\xA4\n");
  EXPECT_EQ(CIniFile::ReadString(bom, "S", "k"), "\xC3\xA4");
  ASSERT_EQ(CIniFile::WriteString(bom, "S", "k", "b"), TRUE);
  EXPECT_EQ(Contents(bom), "\xEF\xBB\xBF[S]\nk=b\n");

  // Overlong forms and lone continuation bytes are not UTF-8.
  EXPECT_EQ(CIniFile::ToUtf8("\xC0\xAF"), "\xC3\x80\xC2\xAF");
  EXPECT_EQ(CIniFile::ToUtf8("a\xA9"), "a\xC2\xA9");
  // A three-byte character cut after two bytes. Both bytes are converted singly, and 0x82 becomes
  // the low quote U+201A, which takes three bytes in UTF-8.
  EXPECT_EQ(CIniFile::ToUtf8("\xE2\x82"), "\xC3\xA2\xE2\x80\x9A");
}

TEST_F(IniFileTest, CorruptAndOversizedFilesReadAsEmptyAndAreNeverReplaced) {
  std::string garbage;
  // 7919 is odd, so the low byte runs through all 256 values in each 256 steps, zero and line ends
  // among them.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
  std::string corrupt = Write("corrupt.ini", garbage + "\n[S\nk=v\n[");
  EXPECT_EQ(CIniFile::ReadString(corrupt, "S", "k", "d"), "v");  // an unclosed header still names
  EXPECT_EQ(CIniFile::ReadString(corrupt, "", "k", "d"), "d");

  testing_support::TraceCapture trace;
  std::string huge = Write("huge.ini", "[S]\nk=v\n");
  // Growing the file with truncate gets it one byte over the limit without writing that much data.
  ASSERT_EQ(truncate(huge.c_str(), CIniFile::MAX_FILE_BYTES + 1), 0);
  EXPECT_EQ(CIniFile::ReadString(huge, "S", "k", "d"), "d");
  // A file that could not be read must not be taken for an empty one, because the write would then
  // replace its whole content with a single key.
  EXPECT_EQ(CIniFile::WriteString(huge, "S", "k", "w"), FALSE);
  EXPECT_EQ(fs::file_size(huge), CIniFile::MAX_FILE_BYTES + 1);
  EXPECT_TRUE(trace.Contains("CIniFile::Load()"));

  EXPECT_EQ(CIniFile::ReadString(m_dir, "S", "k", "d"), "d");  // a folder is no file
  EXPECT_EQ(CIniFile::WriteString(m_dir, "S", "k", "v"), FALSE);
  EXPECT_TRUE(platform::IsDir(m_dir));
}

TEST_F(IniFileTest, WriteKeepsTheModeAndWritesThroughALink) {
  std::string target = Write("target.ini", "[S]\nk=v\n");
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  std::string link = PathOf("link.ini");
  // Putting a new file in the place of the link would leave the target unchanged and turn the link
  // into a plain file, so both are checked after the write.
  fs::create_symlink(target, link);
  ASSERT_EQ(CIniFile::WriteString(link, "S", "k", "w"), TRUE);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Contents(target), "[S]\nk=w\n");
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // The mode must stay 0600; a replacement with default rights could let others read the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(IniFileTest, WritersOfOneProcessDoNotLoseEachOthersKeys) {
  std::string path = PathOf("shared.ini");
  std::vector<std::thread> writers;
  // The threads use different keys, 4 * 25 = 100 in all. A write reads the file, changes it and
  // stores it, so if two of them overlapped, the later one would drop the key of the earlier. The
  // file does not exist at first, which puts its creation under the same contest.
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i)
        CIniFile::WriteInt(path, "S", "k" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  for (auto& w : writers) w.join();
  EXPECT_EQ(CIniFile::ReadKeyNames(path, "S").size(), 100u);
}

}  // namespace
