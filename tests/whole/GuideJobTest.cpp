// A recording planned from the programme guide, worked with the remote's mouse mode only: the
// guide window's record link opens the job dialog with the event's times, the job is stored;
// planning the same event again is refused as a clash. Then the test plays the scheduler and
// starts Kestrune with the stored job's command line, and Telvana records the job's service.
//
// The build's demo broadcast lies in the past, where the guide refuses every record link, so the
// test multiplexes a demo set of its own whose broadcast day is tomorrow.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/CmdLineParams.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/tasks/Tasks.h"
#include "tests/whole/DemoDay.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {


// Screen points (the offscreen screen is 800x800). The guide window's place and size come from
// its trace when it shows; its service's page lies in a frame beside the 165 pixels of the
// service list and fills the window's width, with the page's scroll bar at its right edge. The
// page scrolls to the event of the current hour, so the test first pages it up to its top, where
// the rows are the same every day. The job dialog and the message boxes open centred on the main
// window (0,0 800x720).
constexpr int kGuideButton[] = {11, 228};  // the left bar's "Programme guide"
// In the guide window, from its top left corner: the page's scroll bar lies this far left of the
// window's right side; a point of its track near the top (each click pages up until the thumb
// reaches it), and its up arrow above (the last few pixels).
constexpr int kScrollBarFromRight = 12;
constexpr int kTrackTopY = 60;
constexpr int kScrollUpY = 44;
constexpr int kPageUps = 4;  // the day's page is under four frames high
// The time of the day's second event (01:00 to 02:30) on the page's top: its record link. The
// column is wide enough for each event's short text on one line.
constexpr int kSecondEventLink[] = {197, 123};
// The job dialog's buttons.
constexpr int kJobAdd[] = {181, 550};
constexpr int kJobAcceptClose[] = {522, 550};
constexpr int kJobCancel[] = {620, 550};
// The OK of the box that says no job scheduler runs for the user.
constexpr int kSchedulerBoxOk[] = {549, 387};
// The main window's record button, in its bottom bar.
constexpr int kRecordButton[] = {259, 700};
// The OK of the clash box, which opens centred on the screen.
constexpr int kClashOk[] = {579, 419};

bool Click(ProgramRig& rig, const int (&point)[2]) {
  return rig.ClickAt(kRemote, point[0], point[1]);
}

// A point of the guide window, from its top left corner.
bool ClickInGuide(ProgramRig& rig, const ShownWindow& guide, int fromLeft, int fromTop) {
  return rig.ClickAt(kRemote, guide.x + fromLeft, guide.y + fromTop);
}

// The day's date as the job dialog traces it, with the time of day ("16.12.2026  01:00").
std::string DayAt(std::time_t day, const std::string& time) {
  return FormatUtc(day, "%d.%m.%Y") + "  " + time;
}

std::vector<std::string> JobFiles(const ProgramRig& rig) {
  std::vector<std::string> names;
  EXPECT_EQ(JobStore(rig).List(names), 0);
  return names;
}

TEST(GuideJobTest, AnEventPlannedInTheGuideIsStoredRefusedAsAClashAndRecordedAtItsTime) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(AllowPointer(rig));
  ASSERT_TRUE(rig.WriteDword("SOFTWARE\\Korvalen\\Kestrune", "TraceLevel", 4));
  // The broadcast day is tomorrow: every event lies ahead.
  const std::time_t tomorrow = std::time(nullptr) + 24 * 60 * 60;
  ASSERT_EQ(UseDemoSetStartingAt(rig, tomorrow), "");
  // Local time is the broadcast's UTC: the page shows the demo day from its first event, and
  // the job's times are the event's.
  rig.SetEnvironment("TZ", "UTC0");
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("CEPG_Helper::Run() All Files written!")) << rig.Lines();

  // The guide window, from the main window's left bar, paged up to the day's first events.
  ASSERT_TRUE(rig.SwitchPointerMode(kRemote));
  size_t mark = rig.Mark();
  ASSERT_TRUE(Click(rig, kGuideButton));
  ASSERT_TRUE(rig.WaitForTrace("button 1 down at", mark));
  ASSERT_TRUE(rig.WaitForFile(rig.Home() + "/.local/share/Korvalen/Lumivox/EPG/EPGData.htm"));
  ShownWindow guide;
  ASSERT_TRUE(WaitForGuideWindow(rig, mark, guide)) << rig.Lines();
  // The whole window, its scroll bar too, lies on the screen.
  EXPECT_GE(guide.x, 0);
  EXPECT_LE(guide.x + guide.width, 800);
  EXPECT_LE(guide.y + guide.height, 800);
  const int scrollBar = guide.width - kScrollBarFromRight;
  for (int i = 0; i < kPageUps; ++i) ASSERT_TRUE(ClickInGuide(rig, guide, scrollBar, kTrackTopY));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(ClickInGuide(rig, guide, scrollBar, kScrollUpY));
  EXPECT_TRUE(rig.WaitForLine({"button 1 down at", "in \"Programme guide\""}, mark))
      << rig.Lines("Pointer emulation");

  // The event's record link: the job dialog with the event's times; Add, then Accept & Close.
  mark = rig.Mark();
  ASSERT_TRUE(ClickInGuide(rig, guide, kSecondEventLink[0], kSecondEventLink[1]));
  ASSERT_TRUE(Click(rig, kJobAdd));
  ASSERT_TRUE(rig.WaitForLine({"button 1 down at", "in \"Plan a recording\""}, mark))
      << rig.Lines("Pointer emulation");
  ASSERT_TRUE(rig.WaitForLine({"StartBefore_Time+Date: " + DayAt(tomorrow, "01:00")}, mark))
      << rig.Lines();
  ASSERT_TRUE(rig.WaitForLine({"EndBefore_Time+Date: " + DayAt(tomorrow, "02:30")}, mark))
      << rig.Lines();
  mark = rig.Mark();
  ASSERT_TRUE(Click(rig, kJobAcceptClose));
  // No user manager runs under the rig: the job is stored only, which a box tells.
  ASSERT_TRUE(rig.WaitForLine({"job BDA_1 is stored only"}, mark)) << rig.Lines();
  ASSERT_TRUE(Click(rig, kSchedulerBoxOk));
  ASSERT_TRUE(rig.WaitForLine({"button 1 down at", "in \"Job scheduler\""}, mark))
      << rig.Lines("Pointer emulation");
  ASSERT_TRUE(rig.WaitForFile(rig.Root() + "/tasks/BDA_1.job"));
  platform::TaskJob job;
  ASSERT_EQ(JobStore(rig).Load("BDA_1", job), 0);
  const platform::TaskTrigger& when = job.trigger;
  char begin[16];
  std::snprintf(begin, sizeof begin, "%04d-%02d-%02d", when.beginYear, when.beginMonth,
                when.beginDay);
  EXPECT_EQ(begin, FormatUtc(tomorrow, "%Y-%m-%d"));
  EXPECT_EQ(when.startHour * 60 + when.startMinute, 60) << "01:00";
  EXPECT_EQ(when.durationMinutes, 90);
  const std::string parameters = job.parameters;
  const std::vector<std::string> stored = JobFiles(rig);

  // The same event again: the clash is refused and nothing more is stored.
  mark = rig.Mark();
  ASSERT_TRUE(ClickInGuide(rig, guide, kSecondEventLink[0], kSecondEventLink[1]));
  ASSERT_TRUE(Click(rig, kJobAdd));
  ASSERT_TRUE(rig.WaitForTrace("CheckStartTimeTriggerTypeOnceOnce", mark)) << rig.Lines();
  ASSERT_TRUE(Click(rig, kClashOk));
  ASSERT_TRUE(rig.WaitForLine({"button 1 down at", "in \"Planned recordings\""}, mark))
      << rig.Lines("Pointer emulation");
  mark = rig.Mark();
  ASSERT_TRUE(Click(rig, kJobCancel));
  ASSERT_TRUE(rig.WaitForLine({"button 1 down at", "in \"Plan a recording\""}, mark))
      << rig.Lines("Pointer emulation");
  EXPECT_EQ(JobFiles(rig), stored);

  // The scheduler's part: at the job's time it starts the job's program with the job's
  // parameters; Kestrune hands the job to the running Telvana, which records the job's service.
  CCmdLineParams params;
  ASSERT_TRUE(ParseCmdLine(parameters.c_str(), params, TRUE, FALSE)) << parameters;
  EXPECT_EQ(params.m_strServiceKey, kAntenneEinsKey);
  EXPECT_EQ(params.m_nDuration, 90);
  EXPECT_EQ(job.application, KESTRUNE_PROGRAM);
  mark = rig.Mark();
  const ProgramEnd kestrune = rig.RunKestrune({parameters});
  ASSERT_TRUE(kestrune.exited && kestrune.code == 0) << rig.Lines();
  ASSERT_TRUE(rig.WaitForTrace("CMainFrame::StartTimerRecord() Step 3/3 StartSleepTimer", mark))
      << rig.Lines();
  ASSERT_TRUE(rig.WaitForFile(params.m_strFile, 1000000)) << rig.Lines();
  ASSERT_TRUE(rig.TelvanaHasOpen(params.m_strFile));

  // The program keeps running while it records: the user stops the recording with the main
  // window's record button (below the guide window), then closes the program.
  mark = rig.Mark();
  ASSERT_TRUE(Click(rig, kRecordButton));
  ASSERT_TRUE(rig.WaitForLine({"button 1 down at", "in \"Lumivox\""}, mark))
      << rig.Lines("Pointer emulation");
  ASSERT_TRUE(WaitUntil([&] { return !rig.TelvanaHasOpen(params.m_strFile); })) << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
  const std::vector<std::string> probed = ProgramRig::ProbeStreams(params.m_strFile);
  const std::set<std::string> streams(probed.begin(), probed.end());
  EXPECT_EQ(streams, (std::set<std::string>{"audio mp2", "video mpeg2video"}));
}

}  // namespace
}  // namespace whole
