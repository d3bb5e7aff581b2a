// The info view: what its setters keep, the text cut, the record file title, the badges and the
// bar with their clicks, the drawing for the on-screen display, the throttled repaint from other
// threads, and pictures of the panel in now/next mode and with a position bar.
#include <QApplication>
#include <QPainter>

#include <atomic>
#include <cstring>
#include <thread>

#include "app/InfoView.h"
#include "app/PanePanel.h"
#include "foundation/LangMaster.h"
#include "graph/FilterGraph.h"
#include "platform/threads/TickClock.h"
#include "seams/CommandCodes.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"

namespace app_test {
namespace {

using testing_support::TraceCapture;

// These tests drive a real info view through its setters, then check what its getters, its drawing
// and its clicks give back. A drawing also sets the rectangles of the badges and the bar, so the
// click tests draw first, read the rectangles next and press inside them last. Badge commands are
// collected by the fixture's frame, while seeks go through the view's worker thread to a
// SeekGraph. The tick below is shared by the whole file and is only moved forward; it is atomic
// because other threads may read it.
std::atomic<uint32_t> g_tick{1000};
uint32_t TestTick() { return g_tick.load(); }

// A play graph that keeps the seeks it is asked for (from the view's worker).
class SeekGraph : public CFilterGraph {
 public:
  SeekGraph() { m_bBuilt = 1; }
  int GetTypeGraph() override { return GRAPH_PLAY; }
  LONG ChangeParameters(LONG, const DVBParam*) override { return GRAPH_E_FAIL; }
  LONG ChangePIDs(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return GRAPH_E_FAIL; }
  LONG SetTeletextPID(LONG) override { return GRAPH_E_FAIL; }
  BOOL SeekToPercent(double percent) override {
    // The fraction is cut, so 25.7 is kept as 25 and a test can compare whole percents. The call
    // comes from the view's worker while the test polls, hence the atomic.
    m_seek = int(percent);
    return TRUE;
  }
  // Starts at -1, outside 0..100, so that a seek to 0 can be told from no seek at all.
  std::atomic<int> m_seek{-1};
};

// The struct is zeroed first, so fields not set here are empty. A name or number longer than its
// field is cut and still terminated.
ChannelInfo Channel(const char* name, int mhp = 0, const char* number = "") {
  ChannelInfo info{};
  std::snprintf(info.szName, sizeof info.szName, "%s", name);
  std::snprintf(info.szFavorite, sizeof info.szFavorite, "%s", number);
  info.nMHP = mhp;
  return info;
}

class InfoViewTest : public AppTest {
 protected:
  // The base fixture must be set up first, because the view is built on its Services().
  void SetUp() override {
    AppTest::SetUp();
    m_view = std::make_unique<CBDAInfoView>(Services());
    m_view->resize(720, 164);
  }
  // The view goes first, which ends its worker while the services it was given still exist. The
  // tick source is reset for the benefit of later tests, as one test here injects its own.
  void TearDown() override {
    m_view.reset();
    platform::SetTickSource(nullptr);
    AppTest::TearDown();
  }
  // Draws the view now (as the pane) and hands back the picture.
  QImage Drawn() { return m_view->grab().toImage(); }
  // Sends a press without a release, so the view has to act on the press itself.
  void ClickAt(QPoint at) { Mouse(m_view.get(), QEvent::MouseButtonPress, Qt::LeftButton,
                                  Qt::LeftButton, at); }
  static QPoint Inside(const CBDAInfoView::HitRect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Puts the view into now/next mode with both badges on show: the channel has MHP and the stream
  // format brings the DD badge. The ASSERT leaves only this helper when it fails; the calling test
  // goes on.
  void NowNext() {
    PROGRAM_INFO events[2];
    events[0] = {"Abendnachrichten", "Berichte aus aller Welt und dem Land", 0, 7, "20:00"};
    events[1] = {"Wetter", "Die Aussichten", 1, 8, "20:15"};
    m_view->SetChannel(Channel("Demo Eins", 1, "12"), FALSE);
    m_view->SetStreamFormat(2, 2, FALSE);
    ASSERT_EQ(m_view->SetEpgEvents(events, 2, FALSE), 2);
  }

  std::unique_ptr<CBDAInfoView> m_view;
};

TEST_F(InfoViewTest, RegistersItselfAndRunsItsWorkerWhileItLives) {
  EXPECT_EQ(glbSettings->ProgramServices().m_pInfoView.load(), static_cast<IBDAInfoView*>(m_view.get()));
  EXPECT_TRUE(m_view->IsRunning());
  // Capturing has to begin before the view is destroyed, since the message is written while it
  // goes down.
  TraceCapture trace(2);
  m_view.reset();
  EXPECT_EQ(glbSettings->ProgramServices().m_pInfoView.load(), nullptr);
  EXPECT_TRUE(trace.Contains("CleanUp InfoThread"));
}

TEST_F(InfoViewTest, GuideEventsAndPlayPositionReplaceEachOther) {
  PROGRAM_INFO events[3] = {{"News", "Today", 0, 1, "20:00"}, {"Film", "Late", 1, 2, "20:15"},
                            {"Extra", "", 2, 3, "22:00"}};
  // A position is set first so that the -1 checked below proves the guide events removed it, not
  // that it was never there.
  const PROGRAM_INFO before{"01:00:00", "00:30:00", 50, 0, "Play"};
  m_view->SetProgramInfo(&before, FALSE);
  EXPECT_EQ(m_view->SetEpgEvents(events, 3, FALSE), 2) << "present and following only";
  EXPECT_EQ(m_view->GetPercent(), -1);
  const std::vector<std::string> expected = {"20:00", "News", "Today", "20:15", "Film", "Late",
                                             "", ""};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m_view->GetLine(i), expected[size_t(i)]) << i;

  const PROGRAM_INFO position{"01:00:00", "00:30:00", 50, 0, "Play"};
  m_view->SetProgramInfo(&position, FALSE);
  EXPECT_EQ(m_view->GetPercent(), 50);
  EXPECT_EQ(m_view->GetLine(1), "") << "the guide lines are gone";
  // The second field comes before the first, so the position stands ahead of the total length.
  EXPECT_EQ(m_view->GetLine(6), "00:30:00 / 01:00:00");
  EXPECT_EQ(m_view->GetLine(7), "Play");
  // Breaks two rules at once: 101 is just past the range for a bar, and the first time is empty,
  // so neither the bar nor the time line may stay from the position before.
  const PROGRAM_INFO beyond{"", "00:10:00", 101, 0, ""};
  m_view->SetProgramInfo(&beyond, FALSE);
  EXPECT_EQ(m_view->GetPercent(), -1) << "only 0..100 makes a bar";
  EXPECT_EQ(m_view->GetLine(6), "") << "a line needs both times";
}

TEST_F(InfoViewTest, NoSignalKeepsTheChannelAndClearInfoForgetsIt) {
  m_view->SetChannel(Channel("Demo Eins"), FALSE);
  m_view->SetStreamFormat(1, 2, FALSE);
  m_view->ShowNoSignal(FALSE);
  EXPECT_EQ(m_view->GetLine(2), glbLangMaster.LocalizeString("IDS_NO_SIGNAL"));
  EXPECT_EQ(m_view->GetLine(5), glbLangMaster.LocalizeString("IDS_CHECK_ANTENNA"));
  // Without this check the comparisons above would also pass if the localized text were empty.
  EXPECT_FALSE(m_view->GetLine(2).empty());
  EXPECT_STREQ(m_view->GetChannel().szName, "Demo Eins");
  m_view->ClearSignalLines(FALSE);
  EXPECT_EQ(m_view->GetLine(2), "");
  m_view->ClearInfo(FALSE);
  EXPECT_STREQ(m_view->GetChannel().szName, "");
}

TEST_F(InfoViewTest, StatusAndTimerTextsAreCutToTheirFields) {
  // The status text shares szFavorite with the channel number, so setting one replaces the other.
  // Of 80 characters 49 stay, leaving room for the terminator.
  m_view->SetStatusText(std::string(80, '7').c_str(), FALSE);
  EXPECT_EQ(std::strlen(m_view->GetChannel().szFavorite), 49u);
  m_view->SetTimerText(std::string(300, 'x').c_str());
  EXPECT_EQ(m_view->GetTimerText().size(), 255u);
  m_view->SetTimerState(1);
  EXPECT_EQ(m_view->GetTimerText(), "") << "a new timer state starts without text";
}

struct CutCase {
  int n, p, a, kept;
};

TEST(InfoViewCut, KeptCharactersStayWithinTheText) {
  // The first row in full: 800 / 40 is 20 per character, 800 - 400 is 400 too many, 400 / 20 takes
  // off 20 and the dots 3 more, which leaves 17. The third gives 10 - 150 / 10 - 3 = -8 and is
  // raised to 0. In the last the surplus is negative, 5 + 5 - 3 = 7, and is held at 5.
  const CutCase cases[] = {
      {40, 800, 400, 17},   // twice as wide: 40 - 400 / 20 - 3
      {40, 800, 799, 37},   // one pixel too wide: room for "..." only
      {10, 100, -50, 0},    // a panel narrower than its margins keeps nothing
      {10, 100, 0, 0},
      {10, 5, 2, 4},        // narrower than a pixel per character: p / n counts as 1
      {0, 0, -10, 0},       // an empty text
      {5, 50, 100, 5},      // never more than the text has
  };
  for (const CutCase& c : cases)
    EXPECT_EQ(CBDAInfoView::KeptCharacters(c.n, c.p, c.a), c.kept) << c.n << " " << c.p << " " << c.a;
}

TEST_F(InfoViewTest, SmallWidthsDrawWithoutBar) {
  const std::vector<PROGRAM_INFO> wide(2, {"Name", std::string(200, 'w'), 0, 0, "20:00"});
  const PROGRAM_INFO position{"01:00:00", "00:30:00", 50, 0, "Play"};
  // The widest comes first, so the round at 40 also proves that the bar rectangle left from 300 is
  // dropped. Each round sets the events again to leave the bar mode of the round before.
  for (int width : {300, 40, 8, 1}) {
    m_view->resize(width, 164);
    // Now/next with texts far wider than the panel: cut to nothing, not below.
    m_view->SetChannel(Channel("Demo Eins", 1, "7"), FALSE);
    ASSERT_EQ(m_view->SetEpgEvents(wide.data(), 2, FALSE), 2);
    EXPECT_EQ(Drawn().width(), width);
    m_view->SetProgramInfo(&position, FALSE);
    // Starts after the now/next drawing, so only messages from drawing the bar count.
    TraceCapture trace(2);
    EXPECT_EQ(Drawn().width(), width);
    // The bar needs more than four "A" widths (about 60 pixels here).
    EXPECT_EQ(trace.Contains("Info::InfoView iWidth <= 0"), width <= 40) << width;
    EXPECT_EQ(m_view->GetBarRect().Width() > 0, width > 40) << width;
  }
}

struct TitleCase {
  const char* present;
  const char* channel;
  int limit;
  const char* title;
  BOOL found;
};

TEST_F(InfoViewTest, RecordFileTitleFromTheProgrammeOrTheChannel) {
  // Outer blanks are trimmed and each forbidden character becomes one underscore, while inner
  // spaces and the colon stay. A blank programme name falls back to the channel, and an empty
  // channel to a fixed name with FALSE. The last row also shows that the limit counts characters:
  // "Über" has four, but five bytes in UTF-8.
  const TitleCase cases[] = {
      {"A/B: C?", "Demo", 32, "A_B: C_", TRUE},
      {"  *Tat|ort<>\"'; ", "Demo", 32, "_Tat_ort_____", TRUE},
      {"   ", "Demo Eins", 32, "Demo Eins", TRUE},
      {"", "", 32, "RecordFile", FALSE},
      {"Ein sehr langer Titel ohne Ende in Sicht", "", 10, "Ein sehr l", TRUE},
      {"Übertragung", "", 260, "Über", TRUE},  // the limit is taken as a byte: 260 is 4
  };
  for (const TitleCase& c : cases) {
    PROGRAM_INFO events[1] = {{c.present, "", 0, 0, "20:00"}};
    m_view->SetChannel(Channel(c.channel), FALSE);
    (void)m_view->SetEpgEvents(events, 1, FALSE);
    std::string title;
    // A new capture for each row keeps the message of one row from answering for another.
    TraceCapture trace;
    EXPECT_EQ(m_view->GetRecordFileTitle(title, c.limit), c.found) << c.present;
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(trace.Contains("Problem with GetProgramInfo!"), !c.found);
  }
}

TEST_F(InfoViewTest, BadgeClicksIssueTheirCommands) {
  NowNext();
  (void)Drawn();
  const CBDAInfoView::HitRect dolby = m_view->GetDolbyRect(), mhp = m_view->GetMhpRect();
  ASSERT_GT(dolby.Width(), 0);
  ASSERT_GT(mhp.Width(), 0);
  EXPECT_LT(mhp.right, dolby.left) << "MHP left of DD";
  ClickAt(Inside(dolby));
  ClickAt(Inside(mhp));
  // The order follows the clicks, so this also ties each badge to its own command.
  EXPECT_EQ(m_frame.m_commands, std::vector<UINT>({CMD_DOLBYONOFF, CMD_POWER}));
  // Without MHP on the channel the badge takes no click.
  m_frame.m_commands.clear();
  m_view->SetChannel(Channel("Demo Eins", 0), FALSE);
  (void)Drawn();
  ClickAt(Inside(m_view->GetMhpRect()));
  EXPECT_TRUE(m_frame.m_commands.empty());
}

TEST_F(InfoViewTest, LongChannelNameLeavesNoBadgeToClick) {
  NowNext();
  (void)Drawn();
  // The points are taken while the badges are still drawn, so the later clicks land where they
  // used to be.
  const QPoint oldMhp = Inside(m_view->GetMhpRect()), oldDolby = Inside(m_view->GetDolbyRect());
  m_view->SetChannel(Channel(std::string(60, 'W').c_str(), 1), FALSE);
  (void)Drawn();
  EXPECT_EQ(m_view->GetMhpRect().Width(), -1);
  EXPECT_EQ(m_view->GetDolbyRect().Width(), -1);
  ClickAt(oldMhp);
  ClickAt(oldDolby);
  EXPECT_TRUE(m_frame.m_commands.empty()) << "old rectangles answer no click";
}

TEST_F(InfoViewTest, BarClickSeeksOnlyAPlayedFile) {
  const PROGRAM_INFO position{"01:00:00", "00:30:00", 50, 0, "Play"};
  m_view->SetProgramInfo(&position, FALSE);
  (void)Drawn();
  const CBDAInfoView::HitRect bar = m_view->GetBarRect();
  ASSERT_GT(bar.Width(), 0);
  // A quarter of the way in would be a seek to 25 percent, the same click that succeeds further
  // down once a graph is set.
  ClickAt({bar.left + bar.Width() / 4, bar.top + 1});
  EXPECT_EQ(m_view->GetPendingSeek(), -1) << "no file is played";

  SeekGraph graph;
  SetCurrentGraph(&graph);
  ClickAt({bar.left, bar.top + 1});
  // The seek is carried out by the worker, so the result has to be waited for.
  ASSERT_TRUE(graph_test::WaitUntil([&] { return graph.m_seek.load() == 0; })) << "left edge";
  ClickAt({bar.left + bar.Width() / 4, bar.top + 1});
  ASSERT_TRUE(graph_test::WaitUntil([&] { return graph.m_seek.load() == 25; }));
  // Checked as soon as the graph has seen the seek, so the worker must clear the pending value
  // before it seeks; clearing it afterwards would race with this line.
  EXPECT_EQ(m_view->GetPendingSeek(), -1);
  // The graph is local to this test, so it is taken out before it is destroyed and the view is
  // torn down.
  SetCurrentGraph(nullptr);
}

TEST_F(InfoViewTest, OsdDrawingMakesTheBarColourTransparent) {
  NowNext();
  const QImage pane = Drawn();
  const QColor bar = CPanePanel::ColorOf(glbSettings->ColorColorBar);
  const QColor back = CPanePanel::ColorOf(glbSettings->ColorInfoBackGrd);
  // In the pane the corners are painted opaque in the bar colour; the same pixels must be
  // transparent in the OSD drawings below.
  EXPECT_EQ(pane.pixelColor(0, 0), bar);
  EXPECT_EQ(pane.pixelColor(700, 150), bar);

  // The graphs draw the OSD window into an image with an alpha channel.
  QImage osd(720, 164, QImage::Format_ARGB32_Premultiplied);
  osd.fill(Qt::transparent);
  {
    // The inner block ends the painter before the image's pixels are read.
    QPainter painter(&osd);
    m_view->render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground);
  }
  EXPECT_EQ(qAlpha(osd.pixel(0, 0)), 0) << "outside the rounded frame";
  EXPECT_EQ(qAlpha(osd.pixel(719, 80)), 0);
  EXPECT_EQ(osd.pixelColor(360, 140), back) << "inside it, the panel's background";
  QImage printed(720, 164, QImage::Format_ARGB32_Premultiplied);
  printed.fill(Qt::transparent);
  {
    QPainter painter(&printed);
    // Called directly, PrintOsd must give the same result as rendering the widget into such an
    // image.
    m_view->PrintOsd(painter);
  }
  EXPECT_EQ(qAlpha(printed.pixel(0, 0)), 0);
  EXPECT_EQ(printed.pixelColor(360, 140), back);
}

TEST_F(InfoViewTest, RepaintFromAnotherThreadIsDrawnByTheGuiThrottled) {
  platform::SetTickSource(&TestTick);
  m_view->show();
  QApplication::processEvents();
  // Moves well past the throttle, so the first drawing from show() cannot hold back the request
  // that follows.
  g_tick += 1000;
  std::thread worker([this] { m_view->Repaint(); });
  worker.join();
  // The GUI thread has only waited in join() and handled no events since the request, so nothing
  // can have been drawn yet.
  EXPECT_NE(m_view->GetLastDrawTick(), g_tick.load()) << "not drawn on the calling thread";
  ASSERT_TRUE(graph_test::WaitUntil([&] { return m_view->GetLastDrawTick() == g_tick.load(); }));
  // Within 334 ms of a drawing a request draws nothing.
  const uint32_t drawn = g_tick.load();
  g_tick += 300;
  m_view->Repaint();
  EXPECT_EQ(m_view->GetLastDrawTick(), drawn);
  // 300 + 34 is exactly 334, the first tick at which a drawing is allowed again. Both requests
  // come from the GUI thread, which draws at once, so no waiting is needed.
  g_tick += 34;
  m_view->Repaint();
  EXPECT_EQ(m_view->GetLastDrawTick(), g_tick.load());
}

TEST_F(InfoViewTest, PicturesInNowNextModeAndWithABar) {
  NowNext();
  // Replaces the channel number "12" that NowNext() has set.
  m_view->SetStatusText("--", FALSE);
  const std::string nowNext = testing_support::SaveScreenshot(*m_view, "info_view_now_next",
                                                              {720, 164});
  EXPECT_FALSE(nowNext.empty());
  m_view->SetChannel(Channel("Aufnahme vom Dienstag.ts"), FALSE);
  m_view->SetStreamFormat(1, 1, FALSE);
  // The values agree: 21:36 is 1296 of 3600 seconds, which is 36 percent.
  const PROGRAM_INFO position{"01:00:00", "00:21:36", 36, 0, "Play >>"};
  m_view->SetProgramInfo(&position, FALSE);
  testing_support::SaveScreenshot(*m_view, "info_view_bar", {720, 164});
  EXPECT_GT(m_view->GetBarRect().Width(), 600);
  // The drawing for the OSD, on a grey picture.
  QImage osd(720, 164, QImage::Format_ARGB32_Premultiplied);
  osd.fill(QColor(120, 120, 120));
  // Leaves the bar mode of the picture before, so the OSD picture shows the two events.
  NowNext();
  {
    QPainter painter(&osd);
    m_view->PrintOsd(painter);
  }
  testing_support::SavePicture(osd, {720, 164}, "info_view_osd");
}

}  // namespace
}  // namespace app_test
