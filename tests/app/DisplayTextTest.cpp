// Paths shortened for display and tooltip texts cut to their length.
#include <gtest/gtest.h>

#include <string>

#include "settings/DisplayText.h"

namespace {

struct ShortenCase {
  const char* name;
  std::string text;
  int n;
  std::string expected;
  bool bounded = true;  // at most n + 4 characters
};

// Counts UTF-8 characters.
size_t Characters(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

const std::string kLongName(50, 'n');
const std::string kUmlauts = [] {
  std::string s;
  for (int i = 0; i < 12; ++i) s += "\xC3\xA4\xC3\xB6";  // "äö"
  return s;
}();

class ShortenPathTest : public ::testing::TestWithParam<ShortenCase> {};

TEST_P(ShortenPathTest, ShortensAsExpected) {
  const ShortenCase& c = GetParam();
  const std::string result = ShortenPath(c.text, c.n);
  EXPECT_EQ(result, c.expected);
  if (c.bounded && result != c.text) {
    EXPECT_LE(Characters(result), size_t(c.n) + 4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortenPathTest,
    ::testing::Values(
        // 41 characters, n 30: whole leading folders go, ".../" marks them.
        ShortenCase{"LeadingFolders", "/home/user/media/tv/recordings/evening.ts", 30,
                    "/.../tv/recordings/evening.ts"},
        ShortenCase{"NTenUnchanged", "/home/user/media/tv/recordings/evening.ts", 10,
                    "/home/user/media/tv/recordings/evening.ts"},
        ShortenCase{"ShortUnchanged", "/home/user/a.ts", 30, "/home/user/a.ts"},
        ShortenCase{"ExactlyNUnchanged", "/home/user/media/tv/abc.ts", 26,
                    "/home/user/media/tv/abc.ts"},
        // A name longer than n: its front is cut as well.
        ShortenCase{"LongName", "/a/b/" + kLongName, 30, "/.../..." + std::string(26, 'n')},
        // No "/": counting starts after the first character.
        ShortenCase{"NoSlash", std::string(40, 'x'), 20, "x.../..." + std::string(16, 'x')},
        // The path behind a recording-time prefix: its folders go, the prefix stays.
        ShortenCase{"RecordTip",
                    "( 01:02:03 ) /home/user/Videos/Telvana/2024/Das Erste HD 20240101.ts", 60,
                    "( 01:02:03 ) /.../Videos/Telvana/2024/Das Erste HD 20240101.ts"},
        // The path starts after the limit: the cut stops at the end of the text.
        ShortenCase{"RemovalClamped", std::string(30, 'p') + "/" + std::string(40, 'f'), 20,
                    std::string(30, 'p') + "/.../...", false},
        // Multi-byte characters count as one and are never split.
        ShortenCase{"Utf8", "/music/" + kUmlauts, 15,
                    "/.../..." + kUmlauts.substr(kUmlauts.size() - 2 * 11)}),
    [](const ::testing::TestParamInfo<ShortenCase>& info) { return info.param.name; });

TEST(ToolTipTextTest, CutsToSeventyNineCharacters) {
  EXPECT_EQ(CutToolTipText(std::string(100, 'a')), std::string(79, 'a'));
  EXPECT_EQ(CutToolTipText("short"), "short");
  std::string umlauts;
  for (int i = 0; i < 100; ++i) umlauts += "\xC3\xA4";
  const std::string cut = CutToolTipText(umlauts);
  EXPECT_EQ(cut.size(), 2u * 79);
  EXPECT_EQ(Characters(cut), 79u);
}

}  // namespace
