// Teletext and the programme guide of the terrestrial demo service, reached with the remote
// control and seen in the files the program writes for its browser windows.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/whole/DemoOnAir.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

// The file of a teletext page in the teletext folder.
std::string PageFile(unsigned page, unsigned code) {
  char name[32];
  std::snprintf(name, sizeof name, "VT%04X%04X.htm", page, code);
  return name;
}

struct GuideRow {
  int start;     // minutes since midnight
  int duration;  // minutes
};

// The events of a guide page in their order, from each row's record token
// ("<key><yyyymmdd><hh>:<mm><weekday>D<hh>:<mm>", the hour 24 standing for 00).
std::vector<GuideRow> RowsOf(const std::string& page) {
  static const std::regex token(R"re(num="[0-9A-F]{20}\d{8}(\d\d):(\d\d)\d\dD(\d\d):(\d\d)")re");
  std::vector<GuideRow> rows;
  for (std::sregex_iterator it(page.begin(), page.end(), token), end; it != end; ++it)
    rows.push_back({std::stoi((*it)[1]) % 24 * 60 + std::stoi((*it)[2]),
                    std::stoi((*it)[3]) * 60 + std::stoi((*it)[4])});
  return rows;
}

class TeletextGuideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(PrepareUser(m_rig, false));
    ASSERT_TRUE(m_rig.StartTelvana({kTerrestrial}));
    // The start plays the list's last service, Antenne Eins (sound PID 1026).
    ASSERT_TRUE(m_rig.WaitForTrace("Audio mapping success. (1026)")) << m_rig.Lines();
    m_data = m_rig.Home() + "/.local/share/Korvalen/Lumivox/";
  }

  // Waits for a teletext page file whose name starts with the prefix, is not `except` and holds
  // the text; its name, or empty. The window keeps one page file at a time.
  std::string WaitForPage(const std::string& prefix, const std::string& text,
                          const std::string& except = "") {
    std::string found;
    (void)WaitUntil([&] {
      for (const std::string& file : ProgramRig::FilesUnder(m_data + "VideoText", ".htm")) {
        const std::string name = NameOf(file);
        if (name.compare(0, prefix.size(), prefix) == 0 && name != except &&
            ContentOf(file).find(text) != std::string::npos)
          found = name;
      }
      return !found.empty();
    });
    return found;
  }

  ProgramRig m_rig;
  std::string m_data;  // the user's data folder
};

TEST_F(TeletextGuideTest, TeletextShowsPage100AndTheSubPagesOfAnotherPage) {
  ASSERT_TRUE(m_rig.PressKeys("terrestrial", {kText}));
  // Page 100 shows as soon as it arrives: the demo service's index.
  ASSERT_EQ(WaitForPage(PageFile(0x100, 0), "Tonight"), PageFile(0x100, 0)) << m_rig.Lines();
  EXPECT_NE(ContentOf(m_data + "VideoText/" + PageFile(0x100, 0)).find("Antenne Eins-100-00"),
            std::string::npos);

  // 1 0 3: the page has three sub-pages, which the window shows in turn as they come round.
  ASSERT_TRUE(m_rig.PressKeys("terrestrial", {kDigitOne, kDigitZero, kDigitThree}));
  const std::string first = WaitForPage("VT0103", "TONIGHT");
  ASSERT_FALSE(first.empty()) << m_rig.Lines();
  const std::string next = WaitForPage("VT0103", "TONIGHT", first);
  ASSERT_FALSE(next.empty()) << "no other sub-page of 103 after " << first;
  for (const std::string& shown : {first, next}) EXPECT_NE(shown, PageFile(0x103, 0));

  // OK closes the window, which takes its page file with it.
  ASSERT_TRUE(m_rig.PressKeys("terrestrial", {kOk}));
  EXPECT_TRUE(WaitUntil([&] {
    for (const std::string& file : ProgramRig::FilesUnder(m_data + "VideoText", ".htm"))
      if (NameOf(file).compare(0, 2, "VT") == 0) return false;
    return true;
  }));
}

TEST_F(TeletextGuideTest, GuideHoldsTheDaysScheduleAndItsWindowListsTheServices) {
  // The guide collector writes a page per service once the schedule has come round.
  const std::string page = m_data + "EPG/" + kAntenneEinsKey + ".htm";
  ASSERT_TRUE(m_rig.WaitForTrace("CEPG_Helper::Run() All Files written!")) << m_rig.Lines();
  ASSERT_TRUE(m_rig.WaitForFile(page));
  const std::string schedule = ContentOf(page);
  // The demo day: events back to back from midnight to midnight, with their titles.
  const std::vector<GuideRow> rows = RowsOf(schedule);
  ASSERT_GE(rows.size(), 20u) << schedule.substr(0, 2000);
  int minutes = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i > 0) {
      EXPECT_EQ(rows[i].start, (rows[i - 1].start + rows[i - 1].duration) % 1440) << i;
    }
    minutes += rows[i].duration;
  }
  EXPECT_EQ(minutes, 24 * 60);
  for (const char* title : {"Rivers of the North", "The Lighthouse Keeper", "News"})
    EXPECT_NE(schedule.find(title), std::string::npos) << title;

  // The guide key opens the guide window on the current service's page.
  ASSERT_TRUE(m_rig.PressKeys("terrestrial", {kGuide}));
  ASSERT_TRUE(m_rig.WaitForFile(m_data + "EPG/EPGIndex.htm")) << m_rig.Lines();
  ASSERT_TRUE(m_rig.WaitForFile(m_data + "EPG/EPGData.htm"));
  EXPECT_NE(ContentOf(m_data + "EPG/EPGData.htm").find(std::string(kAntenneEinsKey) + ".htm#"),
            std::string::npos);
  EXPECT_NE(ContentOf(m_data + "EPG/EPGProgName.htm").find("Antenne Eins"), std::string::npos);
  // Every demo service of the receiver has its page and its line in the list.
  const std::string contents = ContentOf(m_data + "EPG/EPGContents.htm");
  for (const char* name : {"Antenne Eins", "Antenne HD", "Radio Antenne"})
    EXPECT_NE(contents.find(std::string(name) + "<br></span>"), std::string::npos) << name;
  // OK closes it; the program goes on.
  ASSERT_TRUE(m_rig.PressKeys("terrestrial", {kOk}));
  ASSERT_TRUE(m_rig.RequestClose());
  const ProgramEnd end = m_rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << m_rig.Lines();
}

// The guide pages of earlier days go when the program starts, before the guide window could
// list their services; today's pages stay.
TEST(GuidePagesTest, PagesOfEarlierDaysGoAtTheStartAndTodaysStay) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  const std::string epg = rig.Home() + "/.local/share/Korvalen/Lumivox/EPG/";
  std::filesystem::create_directories(epg);
  const std::string old = epg + "11110000000000000001.htm";
  const std::string today = epg + "11110000000000000002.htm";
  for (const std::string& page : {old, today}) std::ofstream(page) << "<html></html>\n";
  std::filesystem::last_write_time(
      old, std::filesystem::file_time_type::clock::now() - std::chrono::hours(50));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(old); }))
      << "a page of two days ago survives the start\n" << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();
  EXPECT_TRUE(std::filesystem::exists(today));
}

// The events of a guide page as "<yyyymmdd><hh>:<mm>D<hh>:<mm> <title>" (date, start and
// duration of each row's record token, the name of its cell), in their order.
std::vector<std::string> EventsOf(const std::string& page) {
  static const std::regex row(
      R"re(num="[0-9A-F]{20}(\d{8}\d\d:\d\d)\d\d(D\d\d:\d\d)"[^\n]*onclick="Reveal\(this,\d+\)">([^<]*)<)re");
  std::vector<std::string> events;
  for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it)
    events.push_back((*it)[1].str() + (*it)[2].str() + " " + (*it)[3].str());
  return events;
}

// Antenne Eins's day of the demo broadcast around the time (UTC), as a page lists it: the hour
// 00 written as 24.
std::vector<std::string> DemoDayOf(std::time_t time) {
  std::vector<std::string> events;
  for (const demo::EventDef& event : DemoDayPlan("Antenne Eins", time)) {
    const std::time_t start = std::time_t(event.start);
    std::tm utc{};
    gmtime_r(&start, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d:%02dD%02d:%02d ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour == 0 ? 24 : utc.tm_hour, utc.tm_min,
                  event.duration / 3600, event.duration / 60 % 60);
    events.push_back(text + event.title);
  }
  return events;
}

// Whenever the program starts, the guide holds the broadcast's day with each programme at its
// time of day, as the broadcast airs it.
TEST(GuidePagesTest, ThePageHoldsEveryProgrammeAtItsTimeOfDay) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  rig.SetEnvironment("TZ", "UTC0");  // the page's local times are the broadcast's UTC
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("CEPG_Helper::Run() All Files written!")) << rig.Lines();
  const std::time_t after = std::time(nullptr);
  const std::string page = rig.Home() + "/.local/share/Korvalen/Lumivox/EPG/" + kAntenneEinsKey +
                           ".htm";
  ASSERT_TRUE(rig.WaitForFile(page));
  const std::vector<std::string> events = EventsOf(ContentOf(page));
  const std::vector<std::string> day = DemoDayOf(after);
  ASSERT_FALSE(day.empty());
  // Should midnight pass during the start, the day before is the broadcast's.
  if (events != day) {
    EXPECT_EQ(events, DemoDayOf(before));
  }
}

}  // namespace
}  // namespace whole
