// The play graph on files made from the demo multiplex: a recording played to its end, the
// seek steps, time shift on a recording that grows while it is played, and files it refuses.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QImage>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "graph/PlayGraph.h"
#include "platform/media/FileRenderer.h"
#include "platform/media/Graph.h"
#include "platform/media/IAudioRenderer.h"
#include "platform/media/IFileSource.h"
#include "platform/media/IVideoRenderer.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"
#include "tests/platform/media/support/ReceiverGraph.h"

namespace graph_test {
namespace {

namespace fs = std::filesystem;
namespace media = platform::media;
using testing_support::TraceCapture;

// SetUp stores this number in the settings and EndMessages filters on it. Both must use the same
// constant, or the waits for the end of a file would run out.
constexpr UINT kPlayFileEndMsg = 0xC002;

// ----- The position arithmetic -----

TEST(PlayGraphSteps, SpeedsStepBy15And60And300And900Seconds) {
  // Indexed by speed. Only the speeds 1 to 4 have a step; 0 and 5 lie just outside that range and
  // must give 0.
  const int expected[] = {0, 15, 60, 300, 900, 0};
  for (int speed = 0; speed <= 5; ++speed)
    EXPECT_EQ(playgraph::SeekStepSeconds(speed), expected[speed]) << speed;
}

TEST(PlayGraphSteps, StepsLandOnWholeMultiplesOfTheStep) {
  struct Case {
    double position, step, target;
  };
  // The targets fit adding the step and then cutting to a multiple of its size: 100 + 60 = 160,
  // two whole steps, gives 120. A position already on a multiple still moves a full step, so 120
  // goes to 180. Back from 10 by 15 gives -5, which cuts to 0 and not to -15.
  const Case cases[] = {
      {100, 60, 120},  {120, 60, 180},  {180, 60, 240},  // forward at speed 2
      {100, -15, 75},  {75, -15, 60},   {10, -15, 0},    // back at speed 1
      {0, 15, 15},     {899, 900, 900}, {3, -15, 0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(playgraph::StepTarget(c.position, c.step), c.target)
        << c.position << " + " << c.step;
}

TEST(PlayGraphSteps, TimesAndPercent) {
  EXPECT_EQ(playgraph::FormatPlayTime(0), "00:00:00");
  // 3725.9 seconds are 1 hour, 2 minutes and 5.9 seconds. The fraction is cut, not rounded up to
  // 06.
  EXPECT_EQ(playgraph::FormatPlayTime(3725.9), "01:02:05");
  EXPECT_EQ(playgraph::FormatPlayTime(90000), "25:00:00");  // hours are not wrapped
  EXPECT_EQ(playgraph::FormatPlayTime(-3), "00:00:00");
  // A duration of 0 must give 0 percent instead of dividing by it; a time-shift player has that
  // duration before its first full second.
  EXPECT_EQ(playgraph::PlayPercent(5, 0), 0);
  EXPECT_EQ(playgraph::PlayPercent(1, 3), 33);
  // Percentages round to the nearest whole number: 66.7 becomes 67, while 33.3 above becomes 33.
  EXPECT_EQ(playgraph::PlayPercent(2, 3), 67);
  EXPECT_EQ(playgraph::PlayPercent(12, 12), 100);
}

TEST(PlayGraphSteps, FileKindsByExtension) {
  struct Case {
    const char* ext;
    bool video, audio;
  };
  // The extension alone decides. A container such as ".ts" may hold both kinds and counts as both,
  // and an extension that is not known counts as neither.
  const Case cases[] = {{".mp3", false, true}, {".wav", false, true}, {".jpg", true, false},
                        {".ts", true, true},   {".mpeg", true, true}, {".mkv", false, false}};
  for (const Case& c : cases) {
    const playgraph::FileKind kind = playgraph::FileKindOf(c.ext);
    EXPECT_EQ(kind.video, c.video) << c.ext;
    EXPECT_EQ(kind.audio, c.audio) << c.ext;
  }
}

// ----- Graphs -----

class TestPlayGraph : public CPlayGraph {
 public:
  // A partner of 0 gives an ordinary file player. The time-shift tests pass 1 and put their
  // recording graph into slot 0 of the application.
  explicit TestPlayGraph(int timeShiftPartner, const platform::media::ComponentRegistry* registry = nullptr)
      : CPlayGraph(glbSettings->ProgramServices(), timeShiftPartner, registry) {}
  // The info thread calls the graph's virtual functions: it ends before this class comes apart,
  // as it does in the program's own graph classes.
  ~TestPlayGraph() override { m_GraphThread.StopAndWait(kInfoStopMs); }
  using CPlayGraph::GetTimes;
  using CPlayGraph::m_GraphThread;
  using CPlayGraph::m_pFileRead;
  using CPlayGraph::m_pAudioRenderer;
  using CPlayGraph::m_pRenderFile;
  using CPlayGraph::m_pVideoRenderer;

  // Null as long as no render-file component exists, which is also the case for a ".ts" file
  // played through the demultiplexer. The helpers below use the result unchecked, so they need a
  // graph built on the render-file path.
  media::FileRenderer* Renderer() const {
    return m_pRenderFile ? dynamic_cast<media::FileRenderer*>(m_pRenderFile) : nullptr;
  }
  // Pictures shown as they are decoded, sound nowhere: the tests need not watch in real time.
  void PlayUnpaced() {
    // The present output is read first and only its pacing flag changed, so the window and the
    // other settings of the graph stay as they were.
    media::VideoOutput output = Renderer()->GetVideoOutput();
    output.synchronised = false;
    // A failed ASSERT leaves only this helper, not the test that called it; the test goes on with
    // the failure recorded.
    ASSERT_EQ(Renderer()->SetVideoOutput(output), media::Result::Ok);
    ASSERT_EQ(Renderer()->SetAudioSink("fakesink", false), media::Result::Ok);
  }
  // Unlike PlayUnpaced this keeps the sink on the clock, so the file runs at its normal speed and
  // cannot reach its end before a test has paused or moved it.
  void SoundNowhere() { ASSERT_EQ(Renderer()->SetAudioSink("fakesink", true), media::Result::Ok); }
  // The demultiplexer's renderers of a ".ts" file.
  media::IVideoRenderer* Video() const {
    return m_pVideoRenderer ? m_pVideoRenderer->Query<media::IVideoRenderer>() : nullptr;
  }
  // Does for a ".ts" file what PlayUnpaced does for the others. Here picture and sound have
  // separate renderers, and both must be released from the clock, or the paced one would hold the
  // file to real time.
  void DemuxUnpaced() {
    media::VideoOutput output = Video()->GetVideoOutput();
    output.synchronised = false;
    ASSERT_EQ(Video()->SetVideoOutput(output), media::Result::Ok);
    ASSERT_EQ(m_pAudioRenderer->Query<media::IAudioRenderer>()->SetAudioSink("fakesink", false),
              media::Result::Ok);
  }
  // The result of the query is dropped because the tests poll this until the size they expect
  // appears.
  media::PictureSize Picture() const {
    media::PictureSize size;
    (void)Video()->GetPictureSize(&size);
    return size;
  }
  // Gives -1 when the times cannot be read, a value no real position has, so a comparison with an
  // expected position fails instead of passing on a leftover 0.
  double Position() {
    double position = 0, duration = 0;
    return GetTimes(position, duration) ? position : -1;
  }
  // No builder and an empty builder both count as 0, so a refused file can be checked whichever of
  // the two the graph leaves behind.
  size_t ComponentCount() const {
    return GetGraphBuilder() ? GetGraphBuilder()->Components().size() : 0;
  }
};

// The recording graph of a time shift: reports the record time the test sets.
class RecordingPartner : public CFilterGraph {
 public:
  // The built flag is set by hand, as BuildGraph is not run on this graph.
  RecordingPartner() { m_bBuilt = 1; }
  int GetTypeGraph() override { return GRAPH_DIGITAL; }
  LONG ChangeParameters(LONG, const DVBParam*) override { return 0; }
  LONG ChangePIDs(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return 0; }
  LONG SetTeletextPID(LONG) override { return 0; }
  // Milliseconds, while the player reports seconds: a record time of 12000 shows up there as a
  // duration of 12.
  DWORD GetRecordTime() override { return m_recordMs; }
  BOOL IsH264Service() override { return TRUE; }
  // Atomic because the test raises it while the player, with a thread of its own, may be reading
  // it.
  std::atomic<DWORD> m_recordMs{0};
};

// The main window, also keeping the play information shown in it and the thread it came on.
class InfoFrame : public FakeFrame {
 public:
  // The information is copied at once, as the pointer need not stay valid after the call. The
  // thread id is added under the same lock, so both lists grow in step.
  void SetInfoProgram(const PROGRAM_INFO* info) override {
    std::lock_guard<std::mutex> guard(m_infoLock);
    m_infos.push_back(*info);
    m_infoThreads.push_back(std::this_thread::get_id());
  }
  // Returns a copy, so a caller can walk through it while further calls add to the list.
  std::vector<PROGRAM_INFO> Infos() const {
    std::lock_guard<std::mutex> guard(m_infoLock);
    return m_infos;
  }
  std::vector<std::thread::id> m_infoThreads;

 private:
  // Mutable so that the const reader Infos can lock it.
  mutable std::mutex m_infoLock;
  std::vector<PROGRAM_INFO> m_infos;
};

class PlayGraphTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    m_infoFrame.m_view = &m_view;
    m_infoFrame.m_slot0 = &m_videoWnd.m_widget;
    // This frame takes the place of the main window, so the end messages and the play information
    // of the graphs arrive where the tests can read them.
    glbSettings->ProgramServices().m_pMainFrame = &m_infoFrame;
    glbSettings->m_uMsgPlayFileEnd = kPlayFileEndMsg;
    // The application is where a time-shift player finds its partner; the time-shift tests fill
    // its slot 0.
    glbSettings->ProgramServices().m_pApp = &m_timeShiftApp;
    // Static, so it counts on over all tests of the process: play1, play2 and so on. Each test
    // gets a folder of its own and does not meet files another one wrote.
    static int counter = 0;
    m_dir = fs::path(std::getenv("LUMIVOX_ROOT")) / ("play" + std::to_string(++counter));
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    // The application object is a member of this fixture and goes with it, so the settings must
    // not keep pointing to it.
    glbSettings->ProgramServices().m_pApp = nullptr;
    GraphTest::TearDown();
  }

  static std::vector<char> DemoBytes() {
    std::ifstream in(media_test::DemoStream("dvbs-11836h"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The stream is a local object, so the file is flushed and closed by the time the caller has the
  // path and opens it.
  std::string WriteFile(const std::string& name, const std::vector<char>& bytes) {
    const std::string path = (m_dir / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return path;
  }
  // A transport stream named ".mpg": the render-file component plays it, seeking in time.
  std::string Recording(const std::string& name = "recording.mpg") {
    return WriteFile(name, DemoBytes());
  }
  // The path reaches the graph through the fixed-size field of the device record. A path longer
  // than the field would be cut, not written past its end. All builds of a test share this record,
  // so a later one replaces the path.
  LONG Build(CPlayGraph& graph, const std::string& path) {
    std::snprintf(m_device.m_szPlayFile, sizeof m_device.m_szPlayFile, "%s", path.c_str());
    return graph.BuildGraph(&m_device);
  }
  // Keeps the order of arrival and builds a new list on each call, which is why the tests can poll
  // it and compare its size with an earlier one.
  std::vector<FrameMessage> EndMessages() const {
    std::vector<FrameMessage> ends;
    for (const FrameMessage& m : m_infoFrame.Messages())
      if (m.message == kPlayFileEndMsg) ends.push_back(m);
    return ends;
  }

  InfoFrame m_infoFrame;
  FakeApp m_timeShiftApp;
  // The graphs are local to the test bodies and end before the fixture's members, so the record
  // they were built from outlives them.
  CParamDevice m_device;
  fs::path m_dir;
};

TEST_F(PlayGraphTest, RecordingPlaysToItsEndAndAsksForTheNextFile) {
  TestPlayGraph graph(0);
  // Index 1 makes this the main graph, whose play information goes to the frame; the checks on
  // Infos further down depend on it.
  graph.SetPipIndex(1);
  ASSERT_EQ(Build(graph, Recording()), GRAPH_S_OK);
  EXPECT_TRUE(graph.IsBuilt());
  EXPECT_FALSE(graph.IsByteFormat());
  EXPECT_TRUE(graph.HasVideo());
  EXPECT_TRUE(graph.HasAudio());
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_STOPPED);
  EXPECT_EQ(graph.GetDuration(), 12);
  graph.SetVideoWnd(&m_videoWnd, TRUE, FALSE);
  m_videoWnd.m_widget.resize(640, 360);
  m_videoWnd.m_widget.show();
  graph.PlayUnpaced();

  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  // The device record is marked in use from the start of the graph until StopGraph, which is
  // checked at the end.
  EXPECT_EQ(int(m_device.m_bInUse), 1);
  ASSERT_TRUE(WaitUntil([&] { return !EndMessages().empty(); }));
  const FrameMessage end = EndMessages().front();
  EXPECT_EQ(end.wParam, 1u);  // ended by itself: the frame may play the next file
  // The graph's reference travels with the message, so the receiver can tell which graph has
  // ended.
  EXPECT_EQ(end.lParam, graph.GetGraphRef());
  // The message must be posted. If it were sent, the graph's info thread would have to wait until
  // the GUI thread had handled it.
  EXPECT_FALSE(end.sent);
  // The end message may arrive while the info thread is still finishing. The values below are read
  // only once it has stopped, so it cannot change them in between.
  ASSERT_TRUE(WaitUntil([&] { return !graph.m_GraphThread.IsRunning(); }));

  PROGRAM_INFO info;
  graph.GetPlayInfo(&info);
  EXPECT_EQ(info.Flag, 1);
  EXPECT_EQ(info.Percent, 100);
  EXPECT_EQ(info.Name, "00:00:12");
  EXPECT_EQ(info.Text, info.Name);
  std::string position;
  EXPECT_TRUE(graph.GetGraphPosition(position));
  EXPECT_EQ(position, "00:00:12 / 00:00:12");
  // Pictures were shown; how many depends on how fast this machine decodes, as the renderer
  // drops what it cannot show in time.
  EXPECT_GT(graph.Renderer()->GetFramesRendered(), 0u);
  QImage frame;
  ASSERT_TRUE(graph.Renderer()->GetLastFrame(&frame));
  EXPECT_EQ(frame.size(), QSize(352, 288));  // the first programme of the multiplex
  EXPECT_TRUE(WaitUntil([&] { return !m_videoWnd.Painted().isNull(); }));
  testing_support::SaveScreenshot(m_videoWnd.m_widget, "graph_play_recording", {320, 180});

  // The main graph's position reached the info view on the GUI thread, last with the end mark
  // (the thread has ended, but what it posted may still be on its way).
  ASSERT_TRUE(WaitUntil([&] {
    const std::vector<PROGRAM_INFO> infos = m_infoFrame.Infos();
    return infos.size() >= 2 && infos.back().Flag == 1;
  }));
  const std::vector<PROGRAM_INFO> shown = m_infoFrame.Infos();
  EXPECT_EQ(shown.back().Name, "00:00:12");
  // The information originates on the graph's own thread but may touch widgets, so every call must
  // have been passed over to the GUI thread, which is the one running this test.
  for (std::thread::id thread : m_infoFrame.m_infoThreads)
    EXPECT_EQ(thread, std::this_thread::get_id());

  EXPECT_EQ(graph.StopGraph(), GRAPH_S_OK);
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_STOPPED);
  EXPECT_EQ(int(m_device.m_bInUse), 0);
  // Stopping also rewinds: the position is back at 0 although the file had been played to its end.
  EXPECT_NEAR(graph.Position(), 0, 0.01);
}

// One SeekTo: value, type, whether it is done, and the position in seconds after it.
struct SeekStep {
  double value;
  int type;
  BOOL done;
  double position;
};

TEST_F(PlayGraphTest, SeeksAbsoluteRelativeAndByPercent) {
  TestPlayGraph graph(0);
  ASSERT_EQ(Build(graph, Recording()), GRAPH_S_OK);
  graph.SoundNowhere();
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  // Paused, the position stays where a seek has put it, so the tolerance below has to cover only
  // the accuracy of the seek and not the time that passes.
  ASSERT_EQ(graph.PauseGraph(), GRAPH_S_OK);
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_PAUSED);

  // The steps build on one another: a relative step starts from the position the line before it
  // left. The second line adds 4 to the 5 of the first and cuts 9 to 8. A line put in or taken out
  // changes what the relative ones after it must give.
  const SeekStep steps[] = {
      {5, 0, TRUE, 5},    // absolute
      {4, 1, TRUE, 8},    // trunc(9 / 4) x 4
      {-3, 1, TRUE, 3},   // trunc(5 / 3) x 3
      {2, 1, TRUE, 4},    // trunc(5 / 2) x 2
      {0, 1, FALSE, 4},   // a step of 0 is refused
      {7, 2, FALSE, 4},   // an unknown type too
      {-4, 1, TRUE, 0},   // trunc(0 / 4) x 4
      {99, 0, TRUE, 12},  // limited to the duration
      {-9, 0, TRUE, 0},   // and to the start
  };
  for (const SeekStep& s : steps) {
    EXPECT_EQ(graph.SeekTo(s.value, s.type), s.done) << s.value << " type " << s.type;
    EXPECT_NEAR(graph.Position(), s.position, 0.3) << s.value << " type " << s.type;
  }
  // Half of the 12 seconds, so 6.
  EXPECT_TRUE(graph.SeekToPercent(50));
  EXPECT_NEAR(graph.Position(), 6, 0.3);
  std::string position;
  EXPECT_TRUE(graph.GetGraphPosition(position));
  EXPECT_EQ(position, "00:00:06 / 00:00:12");
  graph.StopGraph();
}

TEST_F(PlayGraphTest, SeekingBackToTheStartPostsTheEndWithoutPlayNext) {
  TestPlayGraph graph(0);
  graph.SetPipIndex(2);
  ASSERT_EQ(Build(graph, Recording()), GRAPH_S_OK);
  graph.SoundNowhere();
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  ASSERT_EQ(graph.PauseGraph(), GRAPH_S_OK);
  // Only 3 seconds in, less than the 15-second step of speed 1, so the first step back already
  // lands on the start.
  ASSERT_TRUE(graph.SeekTo(3, 0));
  ASSERT_TRUE(graph.SeekGraph(playgraph::SEEK_BACK, 1));
  std::string position;
  EXPECT_TRUE(graph.GetGraphPosition(position));
  // Two blanks and the seek text: the rewind text (none without a language) and the speed.
  EXPECT_EQ(position, "00:00:03 / 00:00:12   (1x)");
  ASSERT_TRUE(WaitUntil([&] { return !EndMessages().empty(); }));
  // 0 tells the frame that the end was reached by seeking, so it must not go on to the next file;
  // a file that plays out reports 1.
  EXPECT_EQ(EndMessages().front().wParam, 0u);
  EXPECT_EQ(EndMessages().front().lParam, graph.GetGraphRef());
  ASSERT_TRUE(WaitUntil([&] { return !graph.m_GraphThread.IsRunning(); }));
  // Reaching the start also ends the seek, or the graph would still count as rewinding.
  EXPECT_EQ(graph.GetSeekDirection(), playgraph::SEEK_NONE);
  EXPECT_NEAR(graph.Position(), 0, 0.3);
  graph.StopGraph();
}

TEST_F(PlayGraphTest, StartingAtTheEndStartsFromTheBeginning) {
  TestPlayGraph graph(0);
  ASSERT_EQ(Build(graph, Recording()), GRAPH_S_OK);
  graph.SoundNowhere();
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  ASSERT_EQ(graph.PauseGraph(), GRAPH_S_OK);
  // Half a second before the end of the 12 seconds counts as being at the end.
  ASSERT_TRUE(graph.SeekTo(11.5, 0));
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  // The graph is already running when the position is read, so the limit leaves room for the time
  // played since the start.
  EXPECT_LT(graph.Position(), 2.0);
  graph.StopGraph();
}

TEST_F(PlayGraphTest, AudioFileHasNoPicture) {
  // One second of silence, 8 kHz mono, 16 bit.
  const uint32_t samples = 8000, bytes = samples * 2;
  // A 44-byte header and 16000 bytes of samples. The zeros are the silence itself, so only the
  // header has to be filled in.
  std::vector<char> wav(44 + bytes, 0);
  // Numbers in a WAVE file are stored with the lowest byte first, whatever the byte order of the
  // machine.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) wav[at + size_t(i)] = char(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    wav[at] = char(v);
    wav[at + 1] = char(v >> 8);
  };
  std::memcpy(wav.data(), "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 36 remaining header bytes + 16000 = 16036.
  put32(4, 36 + bytes);
  std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
  // The format block is 16 bytes long and starts with format 1, plain PCM, and one channel.
  put32(16, 16);
  put16(20, 1);
  put16(22, 1);
  put32(24, 8000);
  // Bytes per second: 8000 samples of 2 bytes. The 16000 bytes of data divided by this give the
  // duration of 1 second checked below.
  put32(28, 16000);
  put16(32, 2);
  put16(34, 16);
  std::memcpy(wav.data() + 36, "data", 4);
  put32(40, bytes);
  TestPlayGraph graph(0);
  ASSERT_EQ(Build(graph, WriteFile("silence.wav", wav)), GRAPH_S_OK);
  EXPECT_FALSE(graph.HasVideo());
  EXPECT_TRUE(graph.HasAudio());
  EXPECT_TRUE(graph.IsAudioOnly());
  EXPECT_EQ(graph.GetDuration(), 1);
  graph.PlayUnpaced();
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  ASSERT_TRUE(WaitUntil([&] { return !EndMessages().empty(); }));
  // Sound buffers without a single video frame show that the file really played and did not merely
  // report its end.
  EXPECT_GT(graph.Renderer()->GetBuffersRendered(), 0u);
  EXPECT_EQ(graph.Renderer()->GetFramesRendered(), 0u);
}

// The picture of a slot without a stream: shown on and on, never at its end, without sound.
TEST_F(PlayGraphTest, PictureStaysShownWithoutSoundOrEnd) {
  QImage picture(200, 150, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  // Two differently coloured halves show a mirrored picture or swapped colour channels, which a
  // plain one could hide.
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width() / 2; ++x) picture.setPixel(x, y, qRgb(255, 0, 0));
  // BMP keeps the pixels unchanged, so the colours can be compared exactly further down.
  const std::string path = (m_dir / "still.bmp").string();
  ASSERT_TRUE(picture.save(QString::fromStdString(path), "BMP"));
  TestPlayGraph graph(0);
  graph.SetPipIndex(1);
  ASSERT_EQ(Build(graph, path), GRAPH_S_OK);
  EXPECT_TRUE(graph.HasVideo());
  EXPECT_FALSE(graph.HasAudio());
  graph.SetVideoWnd(&m_videoWnd, TRUE, FALSE);
  m_videoWnd.m_widget.resize(400, 300);
  m_videoWnd.m_widget.show();
  graph.PlayUnpaced();
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);

  // The play information came three times, and never with the end mark.
  ASSERT_TRUE(WaitUntil([&] { return m_infoFrame.Infos().size() >= 3; }));
  for (const PROGRAM_INFO& info : m_infoFrame.Infos()) EXPECT_EQ(info.Flag, 0);
  EXPECT_TRUE(EndMessages().empty());
  EXPECT_TRUE(graph.m_GraphThread.IsRunning());
  // There is just one picture in the file, so more than one frame means it is being shown
  // repeatedly.
  EXPECT_GT(graph.Renderer()->GetFramesRendered(), 1u);
  EXPECT_EQ(graph.Renderer()->GetBuffersRendered(), 0u);
  QImage frame;
  ASSERT_TRUE(graph.Renderer()->GetLastFrame(&frame));
  ASSERT_EQ(frame.size(), QSize(200, 150));
  EXPECT_EQ(QColor(frame.pixel(50, 75)), QColor(Qt::red));
  EXPECT_EQ(QColor(frame.pixel(150, 75)), QColor(Qt::blue));
  EXPECT_TRUE(WaitUntil([&] { return !m_videoWnd.Painted().isNull(); }));
  testing_support::SaveScreenshot(m_videoWnd.m_widget, "graph_play_still", {320, 240});
  EXPECT_EQ(graph.StopGraph(), GRAPH_S_OK);
}

TEST_F(PlayGraphTest, FilesThatCannotBePlayedAreRefusedClearly) {
  std::vector<char> noise(64 * 1024);
  // A fixed seed gives the same noise in every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (char& c : noise) c = char(random());
  const std::vector<char> demo = DemoBytes();
  struct Case {
    const char* name;
    std::vector<char> bytes;
    LONG hr;
    const char* trace;
  };
  // The cases get further one after the other: no name, no file, a file one byte short of 1024,
  // and then files large enough to be tried but without anything playable. The cut recording holds
  // seven whole packets of 188 bytes and part of an eighth.
  const Case cases[] = {
      {"", {}, GRAPH_E_POINTER, "CPlayGraph::BuildGraph: Invalid file!"},
      {"missing.mpg", {}, GRAPH_E_POINTER, "CPlayGraph::BuildGraph: Invalid file size!"},
      {"small.mpg", std::vector<char>(1023, 0x47), GRAPH_E_POINTER,
       "CPlayGraph::BuildGraph: Invalid file size!"},
      {"noise.avi", noise, GRAPH_E_FAIL, "FAILED(hr=0x80004005) in RenderFile"},
      {"cut.mpg", std::vector<char>(demo.begin(), demo.begin() + 1500), GRAPH_E_FAIL,
       "FAILED(hr=0x80004005) in RenderFile"},
      {"noise.ts", noise, GRAPH_E_FAIL, "CPlayGraph::BuildGraph: no programme found"},
  };
  for (const Case& c : cases) {
    // A new capture for each file: two cases expect the same text, and the message of the first
    // must not satisfy the second.
    TraceCapture trace(2);
    std::string path;
    // The empty name stays an empty path, while "missing.mpg" gets a path but no file, as only
    // cases with bytes are written.
    if (*c.name) path = (m_dir / c.name).string();
    if (!c.bytes.empty()) path = WriteFile(c.name, c.bytes);
    TestPlayGraph graph(0);
    EXPECT_EQ(Build(graph, path), c.hr) << c.name;
    EXPECT_TRUE(trace.Contains(c.trace)) << c.name;
    EXPECT_FALSE(graph.IsBuilt()) << c.name;
    EXPECT_TRUE(graph.HasBuildError()) << c.name;
    // A refused build must leave no components behind, even if it failed after some had been
    // added.
    EXPECT_EQ(graph.ComponentCount(), 0u) << c.name;
    EXPECT_NE(graph.StartGraph(), GRAPH_S_OK) << c.name;
    if (!c.bytes.empty()) {
      EXPECT_EQ(fs::file_size(path), c.bytes.size()) << "the file is kept";
    }
  }
}

// ----- Transport streams through the demultiplexer -----

struct ServicePids {
  // A service uses either video or h264; the other one is 0, meaning that there is no such stream.
  LONG sid, pmt, video, h264, audio;
};
constexpr ServicePids kFirstService{28101, 0x100, 0x101, 0, 0x102};   // MPEG-2, 352 x 288
constexpr ServicePids kSecondService{28102, 0x120, 0, 0x121, 0x122};  // H.264, 640 x 360

TEST(PlayGraphScan, FindsTheFirstProgrammeAndTheLengthOfADemoStream) {
  playgraph::TsProgram program;
  ASSERT_TRUE(playgraph::ScanTsFile(media_test::DemoStream("dvbs-11836h"), &program));
  EXPECT_EQ(program.serviceID, kFirstService.sid);
  EXPECT_EQ(program.pmtPID, kFirstService.pmt);
  EXPECT_EQ(program.videoPID, kFirstService.video);
  EXPECT_EQ(program.h264PID, 0);
  EXPECT_EQ(program.audioPID, kFirstService.audio);
  EXPECT_NEAR(program.duration, 12, 0.2);
  EXPECT_FALSE(playgraph::ScanTsFile("/nonexistent/file.ts", &program));
}

TEST_F(PlayGraphTest, TsFileShowsTheFirstProgrammeUntilChangePIDsChoosesAnother) {
  TestPlayGraph graph(0);
  graph.SetPipIndex(1);
  ASSERT_EQ(Build(graph, Recording("recording.ts")), GRAPH_S_OK);
  EXPECT_TRUE(graph.IsDemuxFile());
  EXPECT_FALSE(graph.IsByteFormat());
  // An ordinary ".ts" file has no render-file component, so this test works through Video and
  // DemuxUnpaced instead of Renderer and PlayUnpaced.
  EXPECT_EQ(graph.m_pRenderFile, nullptr);
  ASSERT_NE(graph.Video(), nullptr);
  EXPECT_EQ(graph.GetServiceID(), kFirstService.sid);
  EXPECT_EQ(graph.GetVideoPID(), kFirstService.video);
  EXPECT_EQ(graph.GetAudioPID(), kFirstService.audio);
  EXPECT_NEAR(graph.GetDuration(), 12, 1);

  struct Run {
    const ServicePids* pids;  // null: as built
    QSize picture;
  };
  // Going to the second service and back changes the video format in both directions, so a decoder
  // or size left over from the run before would show.
  const Run runs[] = {{nullptr, {352, 288}}, {&kSecondService, {640, 360}},
                      {&kFirstService, {352, 288}}};
  // Messages pile up in the frame over the runs, so each run waits for one more than it found.
  size_t ends = 0;
  for (const Run& run : runs) {
    if (run.pids) {
      const ServicePids& p = *run.pids;
      ASSERT_EQ(graph.ChangePIDs(p.sid, p.pmt, p.video, p.h264, p.audio, 0, 0), GRAPH_S_OK);
      EXPECT_EQ(graph.GetServiceID(), p.sid);
      EXPECT_EQ(graph.GetH264PID(), p.h264);
    }
    // Set anew in each run, so it holds whatever ChangePIDs has done to the renderers.
    graph.DemuxUnpaced();
    const uint64_t frames = graph.Video()->GetFramesRendered();
    ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
    ASSERT_TRUE(WaitUntil([&] { return EndMessages().size() > ends; }));
    ends = EndMessages().size();
    EXPECT_EQ(EndMessages().back().wParam, 1u);  // ended by itself
    EXPECT_EQ(EndMessages().back().lParam, graph.GetGraphRef());
    ASSERT_TRUE(WaitUntil([&] { return graph.Video()->GetFramesRendered() > frames; }));
    const media::PictureSize size = graph.Picture();
    EXPECT_EQ(QSize(size.width, size.height), run.picture) << graph.GetServiceID();
    PROGRAM_INFO info;
    graph.GetPlayInfo(&info);
    EXPECT_EQ(info.Flag, 1);
    EXPECT_EQ(graph.StopGraph(), GRAPH_S_OK);
    EXPECT_NEAR(graph.Position(), 0, 0.01);
  }
}

TEST_F(PlayGraphTest, TsFileChangesProgrammeWhilePlaying) {
  TestPlayGraph graph(0);
  ASSERT_EQ(Build(graph, Recording("recording.ts")), GRAPH_S_OK);
  // Pictures at their time: the file lasts while the programme changes.
  ASSERT_EQ(graph.m_pAudioRenderer->Query<media::IAudioRenderer>()->SetAudioSink("fakesink", true),
            media::Result::Ok);
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  // The change must come after the first programme is really on screen, otherwise the test would
  // not cover a change during playback.
  ASSERT_TRUE(WaitUntil([&] { return graph.Picture().width == 352; }));
  uint64_t size = 0, before = 0, after = 0;
  ASSERT_EQ(graph.m_pFileRead->GetSizeAndPosition(&size, &before), media::Result::Ok);
  const ServicePids& p = kSecondService;
  ASSERT_EQ(graph.ChangePIDs(p.sid, p.pmt, p.video, p.h264, p.audio, 0, 0), GRAPH_S_OK);
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_RUNNING);
  ASSERT_TRUE(WaitUntil([&] { return graph.Picture().width == 640; }));
  EXPECT_EQ(graph.Picture().height, 360);
  // It goes on from where it was, not from the start.
  ASSERT_EQ(graph.m_pFileRead->GetSizeAndPosition(&size, &after), media::Result::Ok);
  // A reader sent back to the beginning would stand below the byte position noted before the
  // change.
  EXPECT_GE(after, before);
  graph.StopGraph();
}

TEST_F(PlayGraphTest, TsFileChangePIDsRefusesInvalidPidsAndKeepsTheProgramme) {
  TestPlayGraph graph(0);
  ASSERT_EQ(Build(graph, Recording("recording.ts")), GRAPH_S_OK);
  TraceCapture trace(1);
  // PIDs have 13 bits, so 0x1FFF is the highest and 0x2000, or 8192, is the first invalid one.
  EXPECT_EQ(graph.ChangePIDs(28102, 0x120, 0, 0x2000, 0x122, 0, 0), GRAPH_E_FAIL);
  EXPECT_TRUE(trace.Contains("CPlayGraph::ChangePIDs: invalid PID 8192"));
  EXPECT_EQ(graph.ChangePIDs(28102, 0x120, 0, 0x121, -5, 0, 0), GRAPH_E_FAIL);
  // One bad PID refuses the whole change: the valid service number and the other PIDs passed with
  // it must not have been taken over.
  EXPECT_EQ(graph.GetServiceID(), kFirstService.sid);
  EXPECT_EQ(graph.GetVideoPID(), kFirstService.video);
  EXPECT_EQ(graph.GetH264PID(), 0);
}

TEST_F(PlayGraphTest, TsFileSeeksByBytesAndEndsAfterward) {
  TestPlayGraph graph(0);
  ASSERT_EQ(Build(graph, Recording("recording.ts")), GRAPH_S_OK);
  double start = 0, length = 0;
  ASSERT_TRUE(graph.GetTimes(start, length));
  EXPECT_NEAR(length, 12, 0.2);
  graph.DemuxUnpaced();
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  ASSERT_EQ(graph.PauseGraph(), GRAPH_S_OK);
  const SeekStep steps[] = {
      {5, 0, TRUE, 5},   {4, 1, TRUE, 8},    {0, 1, FALSE, 8},
      {-9, 0, TRUE, 0},  {99, 0, TRUE, -1},  // -1: the length
  };
  uint64_t fileSize = 0, at = 0;
  for (const SeekStep& s : steps) {
    EXPECT_EQ(graph.SeekTo(s.value, s.type), s.done) << s.value << " type " << s.type;
    ASSERT_EQ(graph.m_pFileRead->GetSizeAndPosition(&fileSize, &at), media::Result::Ok);
    // Seeks must land on the start of a 188-byte packet, or the demultiplexer would first have to
    // find its place in the stream again.
    EXPECT_EQ(at % 188, 0u);
    // The byte position is turned back into seconds by its share of the file: half of the bytes
    // stand for half of the length. The last step compares with the measured length, as that is
    // only roughly 12.
    const double wanted = s.position < 0 ? length : s.position;
    // Some packets may be read on into the paused pipeline.
    EXPECT_NEAR(double(at) / double(fileSize) * length, wanted, 1.0)
        << s.value << " type " << s.type;
  }
  // The last step left the reader at the end, so it is moved back to have something to play before
  // the end message.
  ASSERT_TRUE(graph.SeekTo(6, 0));
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  ASSERT_TRUE(WaitUntil([&] { return !EndMessages().empty(); }));
  EXPECT_EQ(EndMessages().front().wParam, 1u);
  PROGRAM_INFO info;
  graph.GetPlayInfo(&info);
  EXPECT_EQ(info.Percent, 100);
  graph.StopGraph();
}

// ----- Time shift -----

TEST_F(PlayGraphTest, TimeShiftFollowsTheGrowingRecordingOfItsPartner) {
  // Declared before the player, so it is destroyed after it and the player can ask for the record
  // time as long as it lives.
  RecordingPartner partner;
  m_timeShiftApp.m_slots[0] = &partner;
  const std::vector<char> demo = DemoBytes();
  // A whole number of packets, 770048 bytes, so no piece before the last ends inside a packet
  // because of the cutting.
  const size_t chunk = 188 * 4096;  // about 0.75 MB
  const std::string path = WriteFile("timeshift.ts", {demo.begin(), demo.begin() + chunk});
  partner.m_recordMs = 1500;

  TestPlayGraph graph(1);
  graph.SetPipIndex(2);
  // Already true before the build: the partner given to the constructor decides it, not the file.
  EXPECT_TRUE(graph.IsByteFormat());
  EXPECT_EQ(graph.GetTimeShiftRole(), TIMESHIFT_PLAYING);
  ASSERT_EQ(Build(graph, path), GRAPH_S_OK);
  ASSERT_NE(graph.m_pFileRead, nullptr);
  EXPECT_TRUE(graph.m_pFileRead->IsFollowing());
  graph.PlayUnpaced();
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);

  // The recording grows; the player reads on past every earlier end.
  std::ofstream out(path, std::ios::binary | std::ios::app);
  for (size_t at = chunk; at < demo.size(); at += chunk) {
    const uint64_t before = at;
    // The next piece is written only when the reader has reached the old end, so each round makes
    // it run out of data and go on. Writing everything at once would test nothing of this.
    ASSERT_TRUE(WaitUntil([&] {
      uint64_t size = 0, position = 0;
      return media::Succeeded(graph.m_pFileRead->GetSizeAndPosition(&size, &position)) &&
             position >= before;
    })) << "the reader stopped at " << before;
    out.write(demo.data() + at, std::streamsize(std::min(chunk, demo.size() - at)));
    // Without the flush the bytes could stay in the stream's buffer, and the reader would wait for
    // data that is not in the file yet.
    out.flush();
    partner.m_recordMs = DWORD(partner.m_recordMs + 1500);
  }
  out.close();
  EXPECT_TRUE(WaitUntil([&] { return graph.Renderer()->GetFramesRendered() > 100; }));
  // Set to a round value, because the 1500 ms added for each piece need not come to exactly 12
  // seconds.
  partner.m_recordMs = 12000;
  EXPECT_EQ(graph.GetDuration(), 12);  // the partner's record time
  ASSERT_TRUE(WaitUntil([&] { return std::abs(graph.Position() - 12) < 0.01; }));

  // Back to the middle: the read position follows the seconds in bytes, whole packets.
  ASSERT_EQ(graph.PauseGraph(), GRAPH_S_OK);
  ASSERT_TRUE(graph.SeekTo(6, 0));
  uint64_t size = 0, position = 0;
  ASSERT_EQ(graph.m_pFileRead->GetSizeAndPosition(&size, &position), media::Result::Ok);
  EXPECT_EQ(size, demo.size());
  // 6 of 12 seconds is half the file. Going down to a packet start can cost up to 187 bytes, while
  // the upper limit allows for data read on into the paused pipeline.
  EXPECT_GE(position, size / 2 - 188);
  EXPECT_LT(position, size / 2 + 2 * 1024 * 1024);
  EXPECT_EQ(position % 188, 0u);
  PROGRAM_INFO info;
  graph.GetPlayInfo(&info);
  EXPECT_EQ(info.Flag, 0);  // a time-shift player has no end of its own
  EXPECT_EQ(info.Name, "00:00:12");
  // Playing on from there: the decoding starts over at the new bytes.
  const uint64_t frames = graph.Renderer()->GetFramesRendered();
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  EXPECT_TRUE(WaitUntil([&] { return graph.Renderer()->GetFramesRendered() > frames + 50; }));
  graph.StopGraph();
  // The partner is local to this test while the application belongs to the fixture, so the slot is
  // emptied before the partner goes out of scope.
  m_timeShiftApp.m_slots[0] = nullptr;
}

TEST_F(PlayGraphTest, TimeShiftBeforeTheFirstSecondDoesNotSeek) {
  RecordingPartner partner;
  m_timeShiftApp.m_slots[0] = &partner;
  const std::vector<char> demo = DemoBytes();
  TestPlayGraph graph(1);
  ASSERT_EQ(Build(graph, WriteFile("early.ts", {demo.begin(), demo.begin() + 1024})),
            GRAPH_S_OK);  // 1024 bytes are enough to start
  // The partner still reports a record time of 0, and the length comes from there and not from the
  // bytes in the file. Without a length a position cannot be turned into bytes, so both seeks
  // below are refused.
  EXPECT_EQ(graph.GetDuration(), 0);
  EXPECT_FALSE(graph.SeekTo(5, 0));
  EXPECT_FALSE(graph.SeekToPercent(50));
  PROGRAM_INFO info;
  graph.GetPlayInfo(&info);
  EXPECT_EQ(info.Percent, 0);
  EXPECT_EQ(info.Flag, 0);
  m_timeShiftApp.m_slots[0] = nullptr;
}

}  // namespace
}  // namespace graph_test
