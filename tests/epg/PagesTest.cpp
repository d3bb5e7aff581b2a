// The pages as a file format: rows, tokens, anchors and day rows, reading events back, and the
// folder's housekeeping.
#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>

#include "epg/EpgFiles.h"
#include "tests/epg/EpgSupport.h"

namespace fs = std::filesystem;
using namespace epg_test;

namespace {

// Twenty characters. With the date's eight and the start time's five they make the 33 of Token33,
// and the first twelve come back as Key12.
constexpr const char* kKey = "00010401100100000000";

// Splits at CRLF only, so a lone line feed stays inside its line. What follows the last CRLF is
// kept too, even if empty: "a\r\nb\r\n" gives "a", "b" and "".
std::vector<std::string> Lines(const std::string& page) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = page.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(page.substr(start, end - start));
  }
  lines.push_back(page.substr(start));
  return lines;
}

// The name must be given as it stands in the page, that is escaped. The tag ends on both sides
// keep a name from matching as part of a longer one; without a match the result is empty.
std::string RowOf(const std::string& page, const std::string& name) {
  for (const std::string& line : Lines(page)) {
    if (line.find(">" + name + "</span>") != std::string::npos) return line;
  }
  return {};
}

class PagesTest : public EpgFixture {};

TEST_F(PagesTest, AMidnightEventCarriesHour24AndSortsFirst) {
  CService service;
  // The later event is added first, so the order in the page has to come from sorting. Sorting by
  // the written hour would put 24:30 last, which the comparison of positions below rules out.
  service.AddEvent(MakeEvent("20300614", "01:00", 2, "Late"));
  service.AddEvent(MakeEvent("20300614", "00:30", 1, "Midnight"));
  const std::string page = BuildEpgPage(kKey, service, 14);
  const std::string row = RowOf(page, "Midnight");
  ASSERT_FALSE(row.empty());
  // The comment goes in front of the row opener, at the end of the line before.
  EXPECT_NE(page.find(std::string("<!--") + kKey +
                      "2030061424:3005--></td></tr>\r\n<tr><td width=35 class=\"tdtim\">"),
            std::string::npos);
  // After the key come the date 20300614, the start written as 24:30, the weekday 05, a "D" and
  // the duration 01:30. The visible time next to it stays 00:30.
  EXPECT_NE(row.find(std::string("num=\"") + kKey + "2030061424:3005D01:30\""), std::string::npos);
  EXPECT_NE(row.find("cursor:hand\">00:30<nobr><a name=\"00\">I</a></nobr></span>"),
            std::string::npos);
  EXPECT_LT(page.find(">Midnight<"), page.find(">Late<"));
  // Today's rows (day 14) use today's cells.
  EXPECT_NE(row.find("class=\"tdtim\""), std::string::npos);
  int64_t start = 0, duration = 0;
  // Hour 24 means the beginning of the day named in the token, not its end: 24:30 on the 14th is
  // read back as 00:30 on the 14th.
  ASSERT_TRUE(ParseRecTimerToken(row, start, duration, Utc(2030, 6, 1, 0, 0)));
  EXPECT_EQ(start, Utc(2030, 6, 14, 0, 30));
  EXPECT_EQ(duration, 90 * 60);
}

TEST_F(PagesTest, EveryDayHasAHeadingAndTheSecondAnEveningRow) {
  CService service;
  service.AddEvent(MakeEvent("20300614", "20:15", 1, "Friday film", 5));
  service.AddEvent(MakeEvent("20300614", "22:00", 2, "Friday news", 5));
  service.AddEvent(MakeEvent("20300615", "06:00", 3, "Saturday", 6));
  // Day 20 matches neither the 14th nor the 15th, so the three rows get the cells for other days.
  const std::string page = BuildEpgPage(kKey, service, 20);
  EXPECT_EQ(CountOf(page, "class=\"tdday\""), 2u);
  // With two days there is one evening row. It stands after Friday's events and in front of
  // Saturday's heading, as the positions below show.
  EXPECT_EQ(CountOf(page, "class=\"tdnon\""), 1u);
  EXPECT_LT(page.find("tdnon"), page.find("Saturday 2030/06/15"));
  EXPECT_GT(page.find("tdnon"), page.find(">Friday news<"));
  EXPECT_NE(page.find("Friday 2030/06/14"), std::string::npos);
  EXPECT_EQ(CountOf(page, "class=\"tdti2\""), 3u);  // none of them today
}

TEST_F(PagesTest, HourAnchorsNeverGoBack) {
  CService service;
  service.AddEvent(MakeEvent("20300614", "20:15", 1, "First"));
  service.AddEvent(MakeEvent("20300614", "21:00", 2, "Second"));
  service.AddEvent(MakeEvent("20300615", "06:00", 3, "Next day"));
  const std::string page = BuildEpgPage(kKey, service, 1);
  const std::string first = RowOf(page, "First");
  std::string anchors = "<nobr>";
  // The first row takes the anchors 00 to 20, so a jump to an hour before 20:15 still finds a
  // target.
  for (int h = 0; h <= 20; ++h) {
    char a[32];
    std::snprintf(a, sizeof a, "<a name=\"%02d\">I</a>", h);
    anchors += a;
  }
  EXPECT_NE(first.find("20:15" + anchors + "</nobr></span>"), std::string::npos) << first;
  EXPECT_NE(RowOf(page, "Second").find("21:00<nobr><a name=\"21\">I</a></nobr></span>"),
            std::string::npos);
  // The anchors have reached 21 by now, so 06:00 on the next day gets none; a second "06" would
  // make the jump ambiguous.
  EXPECT_EQ(RowOf(page, "Next day").find("<nobr>"), std::string::npos);
}

TEST_F(PagesTest, ANamelessEventHasNoSecondCell) {
  CService service;
  service.AddEvent(MakeEvent("20300614", "10:00", 1, ""));
  const std::string page = BuildEpgPage(kKey, service, 1);
  EXPECT_EQ(page.find("tdose"), std::string::npos);
  EXPECT_EQ(page.find("cssName"), std::string::npos);
  // Without a name the row closes right after the duration, here MakeEvent's 01:30.
  EXPECT_NE(page.find("</span><br>01:30</td></tr>"), std::string::npos);
}

TEST_F(PagesTest, HostileTextsGoInEscapedAndComeBackWhole) {
  CService service;
  const std::string name = "A<b onmouseover=x>&\"Q\"";
  const std::string text = "first<br>line\nsecond";
  // Begins with closing tags, which would end the table if they reached the page unescaped.
  const std::string extended = "</td></tr><script>alert(1)</script>";
  service.AddEvent(MakeEvent("20300614", "20:15", 77, name, 5, "00:45", text, extended));
  const std::string page = BuildEpgPage(kKey, service, 1);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  EXPECT_EQ(page.find("<b onmouseover"), std::string::npos);
  EpgFileEvent record;
  // The row holds the escaped name, so the search needs it in that form, while the parsed record
  // must give back the original.
  const std::string row = RowOf(page, EpgHtmlEscape(name));
  ASSERT_TRUE(ParseEpgLine(row, record, Utc(2030, 1, 1, 0, 0)));
  EXPECT_EQ(record.Name, name);
  // The reader takes the text up to its first line break.
  EXPECT_EQ(record.Text, "first<br>line");
  EXPECT_EQ(record.ExtendedText, extended);
  EXPECT_EQ(record.Token33, std::string(kKey) + "2030061420:15");
  EXPECT_EQ(record.Key12, "000104011001");
  EXPECT_EQ(record.Duration, 45 * 60);
}

// For refused tokens start and duration are not compared, so their zeros only fill the fields.
struct TokenCase {
  const char* what;
  std::string token;  // after num="
  bool ok;
  int64_t start;
  int64_t duration;
};

class TokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTest, ReadsTheFixedPositions) {
  const TokenCase& c = GetParam();
  int64_t start = 0, duration = -1;
  // The token is wrapped as in a page, between num=" and the closing quote, because the function
  // looks for it there.
  const BOOL ok = ParseRecTimerToken("<span class=\"cssTime\" num=\"" + c.token + "\" onClick",
                                     start, duration, Utc(2030, 6, 1, 0, 0));
  ASSERT_EQ(ok != FALSE, c.ok);
  if (!c.ok) return;
  EXPECT_EQ(start, c.start);
  EXPECT_EQ(duration, c.duration);
}

// Behind the key, "2030061420:1505D01:30" holds date, start, weekday, "D" and duration. Parts out
// of range are treated differently: in the start they refuse the token, in the duration they count
// as 0, so 24:10 gives ten minutes (600) and 01:75 one hour (3600).
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenTest,
    ::testing::Values(
        TokenCase{"plain", std::string(kKey) + "2030061420:1505D01:30", true,
                  Utc(2030, 6, 14, 20, 15), 5400},
        TokenCase{"midnight", std::string(kKey) + "2030061424:0505D00:50", true,
                  Utc(2030, 6, 14, 0, 5), 3000},
        TokenCase{"hours_24_count_0", std::string(kKey) + "2030061410:0005D24:10", true,
                  Utc(2030, 6, 14, 10, 0), 600},
        TokenCase{"minutes_75_count_0", std::string(kKey) + "2030061410:0005D01:75", true,
                  Utc(2030, 6, 14, 10, 0), 3600},
        TokenCase{"past", std::string(kKey) + "2030053120:1505D01:30", false, 0, 0},
        TokenCase{"month_13", std::string(kKey) + "2030131420:1505D01:30", false, 0, 0},
        TokenCase{"day_31_april", std::string(kKey) + "2030043120:1505D01:30", false, 0, 0},
        TokenCase{"minute_60", std::string(kKey) + "2030061420:6005D01:30", false, 0, 0},
        TokenCase{"year_2003", std::string(kKey) + "2003061420:1505D01:30", false, 0, 0},
        TokenCase{"letters", std::string(kKey) + "2030x61420:1505D01:30", false, 0, 0},
        TokenCase{"short", std::string(kKey) + "2030061420:1505D01:3", false, 0, 0}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return info.param.what; });

TEST_F(PagesTest, FindEventInFileTakesTheFirstAtOrAfterTheTime) {
  CService service;
  service.AddEvent(MakeEvent("20300614", "18:00", 1, "Early"));
  service.AddEvent(MakeEvent("20300614", "20:15", 2, "Film"));
  service.AddEvent(MakeEvent("20300614", "22:00", 3, "Late"));
  ASSERT_TRUE(WriteEpgPageFile(PageOf(kKey), BuildEpgPage(kKey, service, 1)));
  const int64_t now = Utc(2030, 6, 1, 0, 0);
  EpgFileEvent record;
  // 20:00 lies after the event of 18:00 and before the one of 20:15, so "Film" is the first that
  // starts at or after it.
  ASSERT_TRUE(FindEventInFile(m_epg, Utc(2030, 6, 14, 20, 0), kKey, record, now));
  EXPECT_EQ(record.Name, "Film");
  // 23:00 is later than the last start, and the next line asks for a service without a page; both
  // give no event.
  EXPECT_FALSE(FindEventInFile(m_epg, Utc(2030, 6, 14, 23, 0), kKey, record, now));
  EXPECT_FALSE(FindEventInFile(m_epg, 0, "00010401100200000000", record, now));
  // Only a service key names a page: nothing outside the folder is read.
  fs::create_directories(m_data + "x");
  // The page outside the folder is a valid one with events, so the refusal below comes from the
  // name and not from a missing file.
  ASSERT_TRUE(WriteEpgPageFile(m_data + "x/evil.htm", BuildEpgPage(kKey, service, 1)));
  EXPECT_FALSE(FindEventInFile(m_epg, 0, "../x/evil", record, now));
}

TEST_F(PagesTest, OldPagesGoAndTodaysStay) {
  const int64_t now = Utc(2030, 6, 14, 12, 0);
  const auto make = [&](const std::string& name, int64_t modified) {
    ASSERT_TRUE(WriteEpgPageFile(m_epg + name, "x"));
    // Writing sets the time to the present, so access and modification time are set afterwards.
    struct utimbuf times {static_cast<time_t>(modified), static_cast<time_t>(modified)};
    ASSERT_EQ(utime((m_epg + name).c_str(), &times), 0);
  };
  make("today.htm", Utc(2030, 6, 14, 0, 10));
  // Only 12 hours and 10 minutes old, yet deleted: the calendar day counts, not the age. The page
  // of a year ago has the same day and month, so the year must count too.
  make("yesterday.htm", Utc(2030, 6, 13, 23, 50));
  make("a_year_ago.htm", Utc(2029, 6, 14, 12, 0));
  // Ten years old but kept, since only pages with the .htm ending are cleaned up.
  make("other.txt", Utc(2020, 1, 1, 0, 0));
  DeleteOldEPGFiles(m_epg, now);
  EXPECT_TRUE(fs::exists(m_epg + "today.htm"));
  EXPECT_FALSE(fs::exists(m_epg + "yesterday.htm"));
  EXPECT_FALSE(fs::exists(m_epg + "a_year_ago.htm"));
  EXPECT_TRUE(fs::exists(m_epg + "other.txt"));
  EXPECT_TRUE(IsTodayPage(m_epg + "today.htm", now));
  DeleteEPGFiles(m_epg, {"today", kKey});
  EXPECT_TRUE(fs::exists(m_epg + "today.htm"));  // not a service key
}

TEST_F(PagesTest, APageIsReplacedWholeOrNotAtAll) {
  ASSERT_TRUE(WriteEpgPageFile(PageOf(kKey), "old"));
  ASSERT_TRUE(WriteEpgPageFile(PageOf(kKey), "new page"));
  EXPECT_EQ(ReadFile(PageOf(kKey)), "new page");
  // The folder does not exist, and the writer must report that without creating it.
  EXPECT_FALSE(WriteEpgPageFile(m_data + "missing/x.htm", "page"));
  EXPECT_FALSE(fs::exists(m_data + "missing"));
  // After two writes nothing but .htm files may remain, so a helper file used for replacing the
  // page would be noticed here.
  for (const auto& entry : fs::directory_iterator(m_epg)) {
    EXPECT_EQ(entry.path().extension(), ".htm");
  }
}

TEST_F(PagesTest, DayHeadingFollowsTheLanguage) {
  EXPECT_EQ(FormatDayHeading("20300614", 5), "Friday 2030/06/14");
  // Day 0 has no weekday name; the blanks in front of the date remain.
  EXPECT_EQ(FormatDayHeading("20300615", 0), "  2030/06/15");
}

}  // namespace
