// The render-file component: a file examined and played through playbin to its end, files it
// cannot play, and the byte stream a following reader pushes into it (time shift), including
// a jump of the reader and a stop while the stream waits for room; nothing a play made outlives
// its stop.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/media/FileReader.h"
#include "platform/media/FileRenderer.h"
#include "platform/media/Graph.h"
#include "platform/threads/Wait.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/media/support/ElementCensus.h"
#include "tests/platform/media/support/GraphEvents.h"
#include "tests/platform/media/support/ReceiverGraph.h"

using namespace platform::media;

namespace {

namespace fs = std::filesystem;

using media_test::WaitUntil;

std::string WriteTemp(const std::string& name, const std::vector<char>& bytes) {
  const fs::path path = fs::path(std::getenv("LUMIVOX_ROOT")) / name;
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return path.string();
}

// A picture file: left half red, right half blue, as a BMP (the format GStreamer's automatic
// choice decodes nothing of).
std::string WriteBitmap(const std::string& name) {
  QImage picture(160, 120, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width() / 2; ++x) picture.setPixel(x, y, qRgb(255, 0, 0));
  const std::string path = (fs::path(std::getenv("LUMIVOX_ROOT")) / name).string();
  EXPECT_TRUE(picture.save(QString::fromStdString(path), "BMP"));
  return path;
}

// The BMP's bytes with the width and height of its header replaced.
std::vector<char> Header(const std::string& path, int32_t width, int32_t height) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 26) return bytes;
  std::memcpy(bytes.data() + 18, &width, 4);  // little-endian, as the file is
  std::memcpy(bytes.data() + 22, &height, 4);
  return bytes;
}

FileRenderer* AddRenderer(Graph& graph) {
  auto made = std::make_unique<FileRenderer>();
  FileRenderer* renderer = made.get();
  EXPECT_EQ(graph.Add(std::move(made), ""), Result::Ok);
  return renderer;
}

void Unpaced(FileRenderer& renderer) {
  ASSERT_EQ(renderer.SetVideoOutput({VideoOutputMode::Software, "", false}), Result::Ok);
  ASSERT_EQ(renderer.SetAudioSink("fakesink", false), Result::Ok);
}

TEST(FileRenderer, FilesItCannotPlayAreRefusedWithTheReason) {
  std::vector<char> noise(32 * 1024);
  std::mt19937 random(3);
  for (char& c : noise) c = char(random());
  // Pictures whose header is damaged: no width, and a size no memory holds.
  std::vector<char> noWidth = Header(WriteBitmap("whole.bmp"), 0, 120);
  std::vector<char> huge = Header(WriteBitmap("whole.bmp"), 1000000, 1000000);
  struct Case {
    std::string path;
    Result result;
    const char* trace;
  };
  const Case cases[] = {
      {"", Result::NotFound, "no file"},
      {"/nonexistent/film.avi", Result::NotFound, "no file"},
      {WriteTemp("noise.avi", noise), Result::TypeRejected, "Render File:"},
      {WriteTemp("nowidth.bmp", noWidth), Result::TypeRejected, "Render File:"},
      {WriteTemp("huge.bmp", huge), Result::TypeRejected, "Render File:"},
  };
  for (const Case& c : cases) {
    testing_support::TraceCapture trace(2);
    FileRenderer renderer;
    EXPECT_EQ(renderer.Load(c.path), c.result) << c.path;
    EXPECT_TRUE(trace.Contains(c.trace)) << c.path;
    EXPECT_EQ(renderer.GetVideoStreamCount(), -1) << c.path;
    int64_t ns = 0;
    EXPECT_EQ(renderer.GetDuration(&ns), Result::NotAvailable) << c.path;
  }
}

TEST(FileRenderer, PlaysAFileToItsEndAndReportsIt) {
  Graph graph;
  media_test::GraphEvents events;
  events.Attach(graph);
  FileRenderer* renderer = AddRenderer(graph);
  ASSERT_EQ(renderer->Load(media_test::DemoStream("dvbs-11836h")), Result::Ok);
  EXPECT_GE(renderer->GetVideoStreamCount(), 1);
  EXPECT_GE(renderer->GetAudioStreamCount(), 1);
  int64_t duration = 0, position = -1;
  ASSERT_EQ(renderer->GetDuration(&duration), Result::Ok);
  EXPECT_NEAR(double(duration) / 1e9, 12.0, 0.2);
  EXPECT_EQ(renderer->SetVolume(1), Result::InvalidArg);
  EXPECT_EQ(renderer->SetVolume(IAudioRenderer::kSilence - 1), Result::InvalidArg);
  EXPECT_EQ(renderer->SetVolume(-2000), Result::Ok);
  EXPECT_EQ(renderer->SetPosition(0), Result::WrongState);  // nothing to move while stopped
  Unpaced(*renderer);

  ASSERT_EQ(graph.Run(), Result::Ok);
  EXPECT_EQ(renderer->Load(media_test::DemoStream("dvbs-11836h")), Result::WrongState);
  EXPECT_EQ(renderer->SetAudioSink("fakesink", true), Result::WrongState);
  ASSERT_TRUE(events.WaitFor(GraphEventCode::EndOfStream));
  EXPECT_TRUE(renderer->HasEnded());
  ASSERT_EQ(renderer->GetPosition(&position), Result::Ok);
  EXPECT_EQ(position, duration);
  EXPECT_GT(renderer->GetFramesRendered(), 250u);
  EXPECT_GT(renderer->GetBuffersRendered(), 0u);
  PictureSize size;
  ASSERT_EQ(renderer->GetPictureSize(&size), Result::Ok);
  EXPECT_EQ(size.width, 352);
  EXPECT_EQ(size.height, 288);
  ASSERT_EQ(graph.Stop(), Result::Ok);
  ASSERT_EQ(renderer->GetPosition(&position), Result::Ok);
  EXPECT_EQ(position, 0);
  EXPECT_FALSE(renderer->HasEnded());
}

// A still picture stays on screen: it is shown on and on, never ends and has no sound; what
// showed it is gone after the stop.
TEST(FileRenderer, ShowsAStillPictureUntilTheStop) {
  const std::string still = WriteBitmap("still.bmp");
  media_test::ElementCensus census;
  {
    Graph graph;
    FileRenderer* renderer = AddRenderer(graph);
    ASSERT_EQ(renderer->Load(still), Result::Ok);
    EXPECT_EQ(renderer->GetVideoStreamCount(), 1);
    EXPECT_EQ(renderer->GetAudioStreamCount(), 0);
    Unpaced(*renderer);
    ASSERT_EQ(graph.Run(), Result::Ok);
    // Far more pictures than the one the file holds.
    ASSERT_TRUE(WaitUntil([&] { return renderer->GetFramesRendered() > 50; }));
    EXPECT_FALSE(renderer->HasEnded());
    QImage frame;
    ASSERT_TRUE(renderer->GetLastFrame(&frame));
    ASSERT_EQ(frame.size(), QSize(160, 120));
    EXPECT_EQ(QColor(frame.pixel(20, 60)), QColor(Qt::red));
    EXPECT_EQ(QColor(frame.pixel(140, 60)), QColor(Qt::blue));
    EXPECT_EQ(renderer->GetBuffersRendered(), 0u);
    ASSERT_EQ(graph.Stop(), Result::Ok);
  }
  EXPECT_EQ(census.Alive(), std::vector<std::string>{});
}

// The settings' window mode asks for "autovideosink"; without a display GStreamer's own choice
// may take a sink that crashes the program (DirectFB), so none is tried and the file plays on.
TEST(FileRenderer, EmbeddedWindowWithoutADisplayPlaysWithoutPictures) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  testing_support::TraceCapture trace;
  Graph graph;
  media_test::GraphEvents events;
  events.Attach(graph);
  FileRenderer* renderer = AddRenderer(graph);
  ASSERT_EQ(renderer->Load(media_test::DemoStream("dvbs-11836h")), Result::Ok);
  ASSERT_EQ(renderer->SetVideoOutput({VideoOutputMode::EmbeddedWindow, "autovideosink", false}),
            Result::Ok);
  ASSERT_EQ(renderer->SetAudioSink("fakesink", false), Result::Ok);
  ASSERT_EQ(graph.Run(), Result::Ok);
  EXPECT_TRUE(events.WaitFor(GraphEventCode::EndOfStream));
  EXPECT_TRUE(trace.Contains("no video output"));
  EXPECT_FALSE(renderer->GetLastFrame(nullptr));
  EXPECT_EQ(graph.Stop(), Result::Ok);
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
}

// A following reader in front, as for time shift.
struct StreamChain {
  Graph graph;
  FileReader* reader = nullptr;
  FileRenderer* renderer = nullptr;

  explicit StreamChain(const std::string& path) {
    auto made = std::make_unique<TsReader>();
    reader = made.get();
    EXPECT_EQ(graph.Add(std::move(made), ""), Result::Ok);
    EXPECT_EQ(reader->Load(path), Result::Ok);
    renderer = AddRenderer(graph);
    EXPECT_EQ(graph.ConnectDirect(*reader->Pins().front(), *renderer->Pins().front()),
              Result::Ok);
  }
};

TEST(FileRenderer, PlaysTheByteStreamOfAReaderAndStartsOverAfterAJump) {
  StreamChain chain(media_test::DemoStream("dvbs-11836h"));
  Unpaced(*chain.renderer);
  int64_t ns = 0;
  EXPECT_EQ(chain.renderer->GetDuration(&ns), Result::NotAvailable);  // the reader knows
  ASSERT_EQ(chain.graph.Run(), Result::Ok);
  EXPECT_EQ(chain.renderer->SetPosition(0), Result::NotAvailable);
  ASSERT_TRUE(WaitUntil([&] { return chain.renderer->GetFramesRendered() > 100; }));
  const uint64_t before = chain.renderer->GetFramesRendered();
  ASSERT_EQ(chain.reader->SetPosition(0), Result::Ok);
  EXPECT_TRUE(WaitUntil([&] { return chain.renderer->GetFramesRendered() > before + 100; }));
  ASSERT_EQ(chain.graph.Stop(), Result::Ok);
}

TEST(FileRenderer, StopsWhileTheStreamWaitsForRoom) {
  // Played at the clock's pace, the reader soon fills the room in front of the decoding and
  // waits there; the stop must still end it.
  StreamChain chain(media_test::DemoStream("dvbs-11836h"));
  ASSERT_EQ(chain.renderer->SetAudioSink("fakesink", true), Result::Ok);
  ASSERT_EQ(chain.graph.Run(), Result::Ok);
  ASSERT_TRUE(WaitUntil([&] {
    uint64_t size = 0, position = 0;
    return Succeeded(chain.reader->GetSizeAndPosition(&size, &position)) &&
           position > 2 * 1024 * 1024;
  }));
  ASSERT_EQ(chain.graph.Pause(), Result::Ok);
  ASSERT_EQ(chain.graph.Stop(), Result::Ok);
  const uint64_t frames = chain.renderer->GetFramesRendered();
  (void)platform::Sleep(100);
  EXPECT_EQ(chain.renderer->GetFramesRendered(), frames);
}

// Each time-shift start and each played recording makes the player's picture output anew:
// whatever a play made must be gone once it has stopped, or every start leaves it behind.
TEST(FileRenderer, APlayLeavesNoElementAliveAfterItsStop) {
  const std::string stream = media_test::DemoStream("dvbs-11836h");
  for (bool file : {true, false}) {
    SCOPED_TRACE(file ? "a file" : "the byte stream of a reader");
    media_test::ElementCensus census;
    {
      Graph graph;
      FileRenderer* renderer = nullptr;
      TsReader* source = nullptr;
      if (file) {
        renderer = AddRenderer(graph);
        ASSERT_EQ(renderer->Load(stream), Result::Ok);
      } else {
        auto reader = std::make_unique<TsReader>();
        ASSERT_EQ(reader->Load(stream), Result::Ok);
        source = reader.get();
        Pin* output = reader->Pins().front();
        ASSERT_EQ(graph.Add(std::move(reader), ""), Result::Ok);
        renderer = AddRenderer(graph);
        ASSERT_EQ(graph.ConnectDirect(*output, *renderer->Pins().front()), Result::Ok);
      }
      Unpaced(*renderer);
      for (int play = 1; play <= 2; ++play) {
        // Unpaced, the reader may have read the whole file ahead of the pictures by the first
        // stop, and a reader goes on from where it stopped: each play starts at the beginning.
        if (source) {
          ASSERT_EQ(source->SetPosition(0), Result::Ok);
        }
        const uint64_t before = renderer->GetFramesRendered();
        ASSERT_EQ(graph.Run(), Result::Ok);
        ASSERT_TRUE(WaitUntil([&] { return renderer->GetFramesRendered() > before + 25; }))
            << "play " << play;
        ASSERT_EQ(graph.Stop(), Result::Ok);
        EXPECT_EQ(census.Alive(), std::vector<std::string>{}) << "after play " << play;
      }
    }
    EXPECT_GT(census.Made(), 10);
  }
}

}  // namespace
