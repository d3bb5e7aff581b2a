// The analog graph on the virtual hybrid card: built, shown, tuned, switched between inputs and
// recorded (the file opens in ffprobe with MPEG-2 video and MPEG audio), the record-size
// rebuild, the missing device; and the channel and standard tables.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "foundation/ui/CfgPrompt.h"
#include "graph/AnalogGraph.h"
#include "graph/AnalogGraphTables.h"
#include "platform/core/Root.h"
#include "platform/devices/AnalogInput.h"
#include "platform/devices/Devices.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/media/IEncoder.h"
#include "platform/media/IVideoRenderer.h"
#include "settings/BDASettings.h"
#include "settings/CountryTable.h"
#include "settings/ParamDevice.h"
#include "tests/common/Screenshot.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"

namespace graph_test {
namespace {

namespace media = platform::media;
using testing_support::TraceCapture;

// E5 and E25 of the European plan carry a picture; E6 does not.
constexpr int kChannelWithSignal = 5;
constexpr int kChannelWithoutSignal = 6;

void WriteReceivers(bool analog, bool sound = true) {
  std::ofstream out(platform::Root() + "/receivers.ini");
  out << "[receiver hybrid]\nproduct = T-8410\n";
  if (analog) out << "analog = yes\nanalog_channels = 175250 503250\n";
  if (!sound) out << "analog_sound = no\n";
  out.close();
  platform::ReloadDevices();
}

// The graph with its renderer and encoders in reach.
class TestAnalogGraph : public CAnalogGraph {
 public:
  TestAnalogGraph() : CAnalogGraph(glbSettings->ProgramServices()) {}
  // The graph's thread calls this object's virtual functions: like the program's own graph
  // classes, the most derived one ends it before the object comes apart.
  ~TestAnalogGraph() override { m_GraphThread.StopAndWait(777); }
  media::IVideoRenderer* Renderer() const {
    return m_pVideoRenderer ? m_pVideoRenderer->Query<media::IVideoRenderer>() : nullptr;
  }
  // The encoder whose input is "Video In" or "Audio In".
  media::IEncoder* EncoderOf(const std::string& kind) const {
    for (media::Component* c : GetGraphBuilder()->Components())
      if (c->FindPin(kind + " In") && c->Query<media::IEncoder>())
        return c->Query<media::IEncoder>();
    return nullptr;
  }
};

// The colour of a picture at a fraction of its width and height.
QColor At(const QImage& frame, double x, double y) {
  return frame.pixelColor(int(x * (frame.width() - 1)), int(y * (frame.height() - 1)));
}

// The streams ffprobe finds in a file: "codec|width|height" lines.
std::string Probe(const std::string& file) {
  const std::string command = "ffprobe -v error -show_entries stream=codec_name,width,height "
                              "-of compact=p=0:nk=1 '" + file + "' 2>&1";
  std::string output;
  if (FILE* p = popen(command.c_str(), "r")) {
    char line[256];
    while (fgets(line, sizeof line, p)) output += line;
    pclose(p);
  }
  return output;
}

bool Near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
         std::abs(a.blue() - b.blue()) < 40;
}

class AnalogGraphTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    WriteReceivers(true);
    glbSettings->CountryIdx = kDefaultCountry;  // Germany: the European plan
    glbSettings->TunerInput = TUNER_INPUT_ANTENNA;
    glbSettings->CaptureX = 320;
    glbSettings->CaptureY = 240;
    glbSettings->Capture_YUY2 = 1;
    glbSettings->TypeEncoder = 1;
    glbSettings->m_nRecordWidth = 352;
    glbSettings->m_nRecordHeight = 288;
    std::snprintf(m_device.m_Analog.szCaptureName, sizeof m_device.m_Analog.szCaptureName, "%s",
                  platform::kDornexAnalogCaptureName);
    m_device.m_Analog.nDeviceIndex = 0;
    m_device.m_Analog.nHwIndex = 0;
    m_device.m_Analog.nListIndex = 0;
    m_videoWnd.m_widget.resize(320, 240);
    m_videoWnd.m_widget.show();
  }
  // The receivers of these tests are not the demo receivers the other tests of the process use.
  void TearDown() override {
    std::remove((platform::Root() + "/receivers.ini").c_str());
    platform::ReloadDevices();
    GraphTest::TearDown();
  }

  // Built, attached to the video window as the main graph and running.
  void Run(TestAnalogGraph& graph) {
    ASSERT_EQ(graph.BuildGraph(&m_device), GRAPH_S_OK);
    graph.SetVideoWnd(&m_videoWnd, TRUE, FALSE);
    ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  }

  // Waits until a shown picture passes the check (the picture reaches the screen about a second
  // after its capture) and returns it.
  static QImage FrameWhere(TestAnalogGraph& graph, const std::function<bool(const QImage&)>& check) {
    media::IVideoRenderer* renderer = graph.Renderer();
    EXPECT_NE(renderer, nullptr);
    QImage frame;
    if (!renderer) return frame;
    EXPECT_TRUE(WaitUntil([&] { return renderer->GetLastFrame(&frame) && check(frame); }));
    return frame;
  }

  CParamDevice m_device;
};

TEST_F(AnalogGraphTest, ShowsTheTunedChannelAndSwitchesInputs) {
  TestAnalogGraph graph;
  ASSERT_EQ(graph.BuildGraph(&m_device), GRAPH_S_OK);
  EXPECT_TRUE(graph.IsBuilt());
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_STOPPED);
  EXPECT_EQ(graph.GetTypeGraph(), GRAPH_ANALOG);
  EXPECT_EQ(graph.GetDeviceTag(), "A0");
  EXPECT_EQ(m_device.m_bInUse.load(), 1);
  EXPECT_EQ(graph.GetCountryCode(), 49);
  EXPECT_EQ(graph.GetCaptureWidth(), 320);
  EXPECT_TRUE(graph.IsAudioPresent());
  LONG signal = -1;
  ASSERT_EQ(graph.PutChannel(kChannelWithSignal, &signal), GRAPH_S_OK);
  EXPECT_EQ(signal, 1);
  graph.SetVideoWnd(&m_videoWnd, TRUE, FALSE);
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  EXPECT_TRUE(graph.IsRunning());

  // The tuner: vertical colour bars, white on the left, blue near the right.
  const QColor white(235, 235, 235), blue(16, 16, 235);
  const auto upright = [&](const QImage& f) {
    return Near(At(f, 0.02, 0.5), white) && Near(At(f, 0.81, 0.5), blue) &&
           Near(At(f, 0.02, 0.95), white);
  };
  QImage bars = FrameWhere(graph, upright);
  EXPECT_EQ(bars.size(), QSize(320, 240));
  EXPECT_TRUE(WaitUntil([&] {
    const QImage painted = m_videoWnd.Painted();
    return !painted.isNull() && upright(painted);
  }));
  testing_support::SaveScreenshot(m_videoWnd.m_widget, "analog_graph_tuner");

  // Composite: the bars lie across.
  ASSERT_TRUE(graph.ChangeVideoInput(XBAR_INPUT_COMPOSITE));
  EXPECT_EQ(graph.GetXBarInput(), XBAR_INPUT_COMPOSITE);
  const auto across = [&](const QImage& f) {
    return Near(At(f, 0.5, 0.02), white) && Near(At(f, 0.5, 0.81), blue);
  };
  (void)FrameWhere(graph, across);
  EXPECT_TRUE(WaitUntil([&] {
    const QImage painted = m_videoWnd.Painted();
    return !painted.isNull() && across(painted);
  }));
  testing_support::SaveScreenshot(m_videoWnd.m_widget, "analog_graph_composite");

  // S-Video: a grey ramp from black to white.
  ASSERT_TRUE(graph.ChangeVideoInput(XBAR_INPUT_SVIDEO));
  (void)FrameWhere(graph, [&](const QImage& f) {
    return At(f, 0.02, 0.5).lightness() < 60 && At(f, 0.98, 0.5).lightness() > 200 &&
           Near(At(f, 0.5, 0.1), At(f, 0.5, 0.9));
  });

  // Not an input to change to: the routing stays.
  TraceCapture trace(1);
  EXPECT_FALSE(graph.ChangeVideoInput(XBAR_INPUT_TUNER));
  EXPECT_TRUE(trace.Contains("Error: ChangeVideoInput"));
  EXPECT_EQ(graph.GetXBarInput(), XBAR_INPUT_SVIDEO);

  graph.StopGraph();
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_STOPPED);
  EXPECT_EQ(m_device.m_bInUse.load(), 0);
}

// "Capture_YUY2" 0 captures 32-bit RGB; the size the device takes is the one in force.
TEST_F(AnalogGraphTest, RgbCaptureAtTheSizeTheDeviceTakes) {
  glbSettings->Capture_YUY2 = 0;
  glbSettings->CaptureX = 1000;  // beyond the device's largest picture
  glbSettings->CaptureY = 200;
  TestAnalogGraph graph;
  Run(graph);
  EXPECT_EQ(graph.GetCaptureWidth(), 768);
  EXPECT_EQ(graph.GetCaptureHeight(), 200);
  LONG signal = 0;
  ASSERT_EQ(graph.PutChannel(25, &signal), GRAPH_S_OK);
  EXPECT_EQ(signal, 1);
  const QImage frame = FrameWhere(graph, [](const QImage& f) {
    return Near(At(f, 0.02, 0.5), QColor(235, 235, 235)) && Near(At(f, 0.4, 0.5), QColor(16, 235, 16));
  });
  EXPECT_EQ(frame.size(), QSize(768, 200));
}

TEST_F(AnalogGraphTest, TuningFindsTheSignalOnlyWhereACarrierIs) {
  TestAnalogGraph graph;
  ASSERT_EQ(graph.BuildGraph(&m_device), GRAPH_S_OK);
  struct Case {
    LONG channel;
    LONG result;
    LONG signal;
  };
  const Case cases[] = {
      {kChannelWithSignal, GRAPH_S_OK, 1},
      {25, GRAPH_S_OK, 1},
      {kChannelWithoutSignal, GRAPH_S_OK, 0},
      {15, GRAPH_E_FAIL, -1},  // no channel 15 in the European antenna plan
      {70, GRAPH_E_FAIL, -1},  // beyond the plan's highest channel
  };
  for (const Case& c : cases) {
    LONG signal = -1;
    TraceCapture trace(1);
    EXPECT_EQ(graph.PutChannel(c.channel, &signal), c.result) << c.channel;
    EXPECT_EQ(signal, c.signal) << c.channel;
    if (c.result == GRAPH_S_OK) {
      EXPECT_EQ(graph.GetChannel(), c.channel);
    }
    if (c.channel == 70) {
      EXPECT_TRUE(trace.Contains("CAnalogGraph:: Not valid channel!"));
    }
  }
  // The channel that failed left the last good one tuned.
  EXPECT_EQ(graph.GetChannel(), kChannelWithoutSignal);
  EXPECT_EQ(graph.StoreAutoTune(), 0);
}

// The time of the last packet of each stream in a file, by stream index.
std::map<int, double> LastPacketTimes(const std::string& file) {
  const std::string command = "ffprobe -v error -show_entries packet=stream_index,pts_time "
                              "-of csv=p=0 '" + file + "' 2>/dev/null";
  std::map<int, double> last;
  if (FILE* p = popen(command.c_str(), "r")) {
    int index = 0;
    double time = 0;
    while (std::fscanf(p, "%d,%lf", &index, &time) == 2) last[index] = std::max(last[index], time);
    pclose(p);
  }
  return last;
}

// The recording of each encoder family: the file opens in ffprobe with MPEG-2 video at the size
// in force and MPEG audio, and its picture lasts as long as its sound (the encoders finish what
// they took in at the stop, however far behind a busy machine left them). Family 2 records at
// the profile's size, so the graph is built again when the recording starts and again when it
// stops.
TEST_F(AnalogGraphTest, RecordingOpensInFfprobe) {
  struct Case {
    int typeEncoder;
    int builds;  // after start and stop
    int width, height;
  };
  for (const Case c : {Case{1, 1, 320, 240}, Case{2, 3, 352, 288}}) {
    SCOPED_TRACE(c.typeEncoder);
    glbSettings->TypeEncoder = c.typeEncoder;
    TestAnalogGraph graph;
    Run(graph);
    const std::string file = platform::Root() + "/analog" +
                             std::to_string(c.typeEncoder) + ".mpg";
    m_frame.Clear();
    ASSERT_TRUE(graph.StartStopRecord(file.c_str()));
    EXPECT_TRUE(graph.IsRecording());
    EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_START_RECORD);
    EXPECT_EQ(graph.IsRecordSize(), c.typeEncoder == 2);
    auto* video = graph.EncoderOf("Video");
    auto* audio = graph.EncoderOf("Audio");
    ASSERT_TRUE(video && audio);
    EXPECT_TRUE(WaitUntil([&] {
      return video->GetStatistics().encoded >= 50 && audio->GetStatistics().encoded >= 50;
    }));
    EXPECT_FALSE(graph.StartStopRecord(nullptr));
    EXPECT_FALSE(graph.IsRecording());
    EXPECT_FALSE(graph.IsRecordSize());
    EXPECT_TRUE(graph.IsRunning());  // the picture goes on
    EXPECT_EQ(graph.GetBuildCount(), c.builds);
    graph.StopGraph();

    ASSERT_GT(std::filesystem::file_size(file), 20000u);
    const std::string output = Probe(file);
    EXPECT_NE(output.find("mpeg2video|" + std::to_string(c.width) + "|" +
                          std::to_string(c.height)),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("mp2"), std::string::npos) << output;
    const std::map<int, double> last = LastPacketTimes(file);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_NEAR(last.begin()->second, last.rbegin()->second, 0.5);
  }
}

TEST_F(AnalogGraphTest, PausedRecordingKeepsThePictureAndStopsFeedingTheEncoders) {
  TestAnalogGraph graph;
  Run(graph);
  ASSERT_TRUE(graph.StartStopRecord((platform::Root() + "/paused.mpg").c_str()));
  ASSERT_EQ(graph.PauseGraph(), GRAPH_S_OK);
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_PAUSE_RECORD);
  EXPECT_TRUE(graph.IsPaused());
  auto* video = graph.EncoderOf("Video");
  const uint64_t received = video->GetStatistics().received;
  // Pictures are still shown, the encoder gets none.
  const uint64_t shown = graph.Renderer()->GetFramesRendered();
  EXPECT_TRUE(WaitUntil([&] { return graph.Renderer()->GetFramesRendered() > shown + 10; }));
  EXPECT_EQ(video->GetStatistics().received, received);
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  EXPECT_TRUE(WaitUntil([&] { return video->GetStatistics().received > received; }));
  graph.StopGraph();
  EXPECT_FALSE(graph.IsRecording());
}

TEST_F(AnalogGraphTest, PauseHoldsThePictureAndStartGoesOnLive) {
  TestAnalogGraph graph;
  Run(graph);
  media::IVideoRenderer* renderer = graph.Renderer();
  ASSERT_TRUE(WaitUntil([&] { return renderer->GetFramesRendered() > 5; }));
  ASSERT_EQ(graph.PauseGraph(), GRAPH_S_OK);
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_PAUSED);
  EXPECT_FALSE(graph.IsRunning());
  ASSERT_EQ(graph.StartGraph(), GRAPH_S_OK);
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_RUNNING);
  const uint64_t shown = renderer->GetFramesRendered();
  EXPECT_TRUE(WaitUntil([&] { return renderer->GetFramesRendered() > shown + 10; }));
  // No channel was tuned: the composite input, its bars across.
  (void)FrameWhere(graph, [](const QImage& f) {
    return Near(At(f, 0.5, 0.02), QColor(235, 235, 235)) &&
           Near(At(f, 0.5, 0.81), QColor(16, 16, 235));
  });
}

TEST_F(AnalogGraphTest, ACaptureWithoutSoundPinBuildsAndRecordsThePictureOnly) {
  WriteReceivers(true, false);
  TestAnalogGraph graph;
  TraceCapture trace(1);
  Run(graph);
  EXPECT_TRUE(trace.Contains("Failed to connect AudioPin with AudioSplitter"));
  EXPECT_FALSE(graph.IsAudioPresent());
  EXPECT_FALSE(graph.HasAudio());
  const std::string file = platform::Root() + "/silent.mpg";
  ASSERT_TRUE(graph.StartStopRecord(file.c_str()));
  auto* video = graph.EncoderOf("Video");
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return video->GetStatistics().encoded >= 50; }));
  EXPECT_EQ(graph.EncoderOf("Audio")->GetStatistics().received, 0u);
  EXPECT_FALSE(graph.StartStopRecord(""));
  graph.StopGraph();
  const std::string output = Probe(file);
  EXPECT_NE(output.find("mpeg2video|320|240"), std::string::npos) << output;
  EXPECT_EQ(output.find("mp2"), std::string::npos) << output;
}

// The device goes away before a recording that needs the other size: the rebuild fails, the
// graph is left torn down and the recording is reported stopped.
TEST_F(AnalogGraphTest, AFailedRebuildForTheRecordSizeLeavesTheGraphTornDown) {
  glbSettings->TypeEncoder = 2;
  TestAnalogGraph graph;
  Run(graph);
  ASSERT_TRUE(platform::RemoveVirtualReceiver("hybrid"));
  int boxes = 0;
  SetCfgMessageBoxHook([&](const CfgMessage&) { return ++boxes, CFG_IDOK; });
  m_frame.Clear();
  EXPECT_FALSE(graph.StartStopRecord((platform::Root() + "/gone.mpg").c_str()));
  SetCfgMessageBoxHook(nullptr);
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(graph.IsRecording());
  EXPECT_FALSE(graph.IsBuilt());
  EXPECT_TRUE(graph.HasBuildError());
  ASSERT_FALSE(m_frame.Reports().empty());
  EXPECT_EQ(m_frame.Reports().back().state, GRAPH_STATE_STOP_RECORD);
  EXPECT_EQ(m_device.m_bInUse.load(), 0);
}

// The device goes away while the picture runs: the graph cannot run again for the recording,
// which records nothing. It is reported stopped, not running, and leaves no empty file.
TEST_F(AnalogGraphTest, ARecordingWhoseGraphCannotRunIsReportedStoppedAndLeavesNoFile) {
  TestAnalogGraph graph;
  Run(graph);
  ASSERT_TRUE(platform::RemoveVirtualReceiver("hybrid"));
  const std::string file = platform::Root() + "/unplugged.mpg";
  m_frame.Clear();
  TraceCapture trace(1);
  EXPECT_FALSE(graph.StartStopRecord(file.c_str()));
  EXPECT_TRUE(trace.Contains("CAnalogGraph::StartStopRecord: the graph does not run, " + file +
                             " is not recorded"));
  EXPECT_FALSE(graph.IsRecording());
  EXPECT_EQ(graph.GetRecordFileName(), "");
  EXPECT_EQ(graph.GetGraphState(), GRAPH_STATE_STOP_RECORD);
  ASSERT_FALSE(m_frame.Reports().empty());
  EXPECT_EQ(m_frame.Reports().back().state, GRAPH_STATE_STOP_RECORD);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// The encoders write an MPEG program stream with a picture: a recording's name says so,
// whatever form the name asked for, and what it holds is what ffprobe finds.
TEST_F(AnalogGraphTest, ARecordingIsNamedByTheProgramStreamItHolds) {
  TestAnalogGraph graph;
  const std::string folder = platform::Root() + "/jobs/";
  const std::pair<std::string, std::string> names[] = {
      {"news.ts", "news.mpg"},   {"news.TS", "news.mpg"},     {"news.mp2", "news.mpg"},
      {"news.mpg", "news.mpg"},  {"news.MPEG", "news.MPEG"},  {"news", "news.mpg"},
      {"a.b/news.ts", "a.b/news.mpg"},
  };
  for (const auto& [given, named] : names)
    EXPECT_EQ(graph.RecordFileFor(folder + given), folder + named) << given;

  Run(graph);
  std::filesystem::create_directories(folder);
  const std::string file = graph.RecordFileFor(folder + "job.ts");
  ASSERT_TRUE(graph.StartStopRecord(file.c_str()));
  auto* video = graph.EncoderOf("Video");
  ASSERT_NE(video, nullptr);
  EXPECT_TRUE(WaitUntil([&] { return video->GetStatistics().encoded >= 50; }));
  EXPECT_FALSE(graph.StartStopRecord(nullptr));
  graph.StopGraph();
  std::string container;
  if (FILE* p = popen(("ffprobe -v error -show_entries format=format_name -of csv=p=0 '" + file +
                       "'").c_str(), "r")) {
    char line[64] = {};
    if (fgets(line, sizeof line, p)) container = line;
    pclose(p);
  }
  EXPECT_EQ(container, "mpeg\n") << file;
}

TEST_F(AnalogGraphTest, WithoutCaptureDeviceTheBuildFailsWithAMessage) {
  WriteReceivers(false);
  std::vector<CfgMessage> boxes;
  SetCfgMessageBoxHook([&](const CfgMessage& m) {
    boxes.push_back(m);
    return CFG_IDOK;
  });
  TestAnalogGraph graph;
  EXPECT_NE(graph.BuildGraph(&m_device), GRAPH_S_OK);
  SetCfgMessageBoxHook(nullptr);
  EXPECT_FALSE(graph.IsBuilt());
  EXPECT_TRUE(graph.HasBuildError());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No video capture device was detected.");
  EXPECT_EQ(boxes[0].caption, "No Video Capture Hardware");
  std::vector<AnalogDeviceInfo> devices;
  EXPECT_EQ(CAnalogGraph::EnumAnalogDevices(&devices), 1);
  EXPECT_TRUE(devices.empty());
}

TEST_F(AnalogGraphTest, ADeviceOfAnotherNameOrIndexIsNotTaken) {
  std::vector<AnalogDeviceInfo> devices;
  ASSERT_EQ(CAnalogGraph::EnumAnalogDevices(&devices), 1);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].friendlyName, platform::kDornexAnalogCaptureName);
  m_device.m_Analog.nHwIndex = 3;
  TraceCapture trace(1);
  TestAnalogGraph graph;
  EXPECT_EQ(graph.BuildGraph(&m_device), GRAPH_E_FAIL);
  EXPECT_TRUE(trace.Contains("Unable to access video capture device!"));
  EXPECT_TRUE(graph.HasBuildError());
}

// ----- Tables -----

TEST(AnalogGraphTables, CountryStandardsMapToV4l2Standards) {
  struct Case {
    int standard;
    uint64_t v4l2;
  };
  const Case cases[] = {
      {VIDEO_STANDARD_PAL_B, 0x1},
      {VIDEO_STANDARD_PAL_I, 0x10},
      {VIDEO_STANDARD_PAL_D, 0x20},
      {VIDEO_STANDARD_NTSC_M, 0x1000},
      {VIDEO_STANDARD_NTSC_M_J, 0x2000},
      {VIDEO_STANDARD_SECAM_L, 0x400000},
      {VIDEO_STANDARD_PAL_B | VIDEO_STANDARD_SECAM_D, 0x1 | 0x20000},
      {0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AnalogStandardToV4l2(c.standard), c.v4l2) << c.standard;
  // Every country row has a standard that maps.
  for (int i = 0; i < kCountryCount; ++i)
    EXPECT_NE(AnalogStandardToV4l2(FindCountryRow(i)->standard), 0u) << i;
}

TEST(AnalogGraphTables, CountriesChooseTheirChannelPlan) {
  EXPECT_EQ(AnalogPlanOfCountry(49), AnalogChannelPlan::Europe);
  EXPECT_EQ(AnalogPlanOfCountry(44), AnalogChannelPlan::Europe);
  EXPECT_EQ(AnalogPlanOfCountry(1), AnalogChannelPlan::America);
  EXPECT_EQ(AnalogPlanOfCountry(81), AnalogChannelPlan::Japan);
  EXPECT_EQ(AnalogPlanOfCountry(99999), AnalogChannelPlan::Europe);
  EXPECT_EQ(AnalogStandardOfCountry(99999), 0);
}

TEST(AnalogGraphTables, ChannelFrequenciesPerPlanAndInput) {
  using P = AnalogChannelPlan;
  struct Case {
    P plan;
    int input;
    int channel;
    uint32_t kHz;
  };
  const Case cases[] = {
      {P::Europe, TUNER_INPUT_ANTENNA, 2, 48250},    {P::Europe, TUNER_INPUT_ANTENNA, 5, 175250},
      {P::Europe, TUNER_INPUT_ANTENNA, 12, 224250},  {P::Europe, TUNER_INPUT_ANTENNA, 13, 0},
      {P::Europe, TUNER_INPUT_ANTENNA, 21, 471250},  {P::Europe, TUNER_INPUT_ANTENNA, 69, 855250},
      {P::Europe, TUNER_INPUT_CABLE, 1, 105250},     {P::Europe, TUNER_INPUT_CABLE, 11, 231250},
      {P::Europe, TUNER_INPUT_CABLE, 70, 303250},    {P::Europe, TUNER_INPUT_CABLE, 91, 0},
      {P::America, TUNER_INPUT_ANTENNA, 2, 55250},   {P::America, TUNER_INPUT_ANTENNA, 7, 175250},
      {P::America, TUNER_INPUT_ANTENNA, 14, 471250}, {P::America, TUNER_INPUT_ANTENNA, 1, 0},
      {P::America, TUNER_INPUT_CABLE, 1, 73250},     {P::America, TUNER_INPUT_CABLE, 23, 217250},
      {P::America, TUNER_INPUT_CABLE, 95, 91250},    {P::America, TUNER_INPUT_CABLE, 125, 799250},
      {P::Japan, TUNER_INPUT_ANTENNA, 1, 91250},     {P::Japan, TUNER_INPUT_ANTENNA, 13, 471250},
      {P::Japan, TUNER_INPUT_CABLE, 13, 109250},     {P::Japan, TUNER_INPUT_CABLE, 63, 463250},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AnalogChannelFrequency(c.plan, c.input, c.channel), c.kHz)
        << int(c.plan) << " " << c.input << " " << c.channel;
  struct RangeCase {
    P plan;
    int input;
    int lowest, highest;
  };
  for (const RangeCase& r : {RangeCase{P::Europe, TUNER_INPUT_ANTENNA, 2, 69},
                             RangeCase{P::Europe, TUNER_INPUT_CABLE, 1, 90},
                             RangeCase{P::America, TUNER_INPUT_CABLE, 1, 125},
                             RangeCase{P::Japan, TUNER_INPUT_ANTENNA, 1, 62}}) {
    const AnalogChannelRange got = AnalogChannelRangeOf(r.plan, r.input);
    EXPECT_EQ(got.lowest, r.lowest);
    EXPECT_EQ(got.highest, r.highest);
  }
}

}  // namespace
}  // namespace graph_test
