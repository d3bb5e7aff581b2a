// The demo H.264 service decoded into a null sink, as fast as it goes: through our
// demultiplexer and the render engine (file read in 64 KiB chunks -> "Demux" -> "H.264
// Decoder" -> "Video Mixing Renderer(9)" with an unsynchronised fakesink), beside a plain
// GStreamer pipeline on the same file (filesrc ! tsdemux ! h264parse ! avdec_h264 ! fakesink).
// Both run the whole file per iteration, building their pipeline each time; MB/s of the file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gst/gst.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/media/ClassIds.h"
#include "platform/media/Graph.h"
#include "platform/media/IDecoder.h"
#include "platform/media/IDemux.h"
#include "platform/media/StreamDecoder.h"
#include "platform/media/TsDemux.h"
#include "platform/media/VideoRenderer.h"

using namespace platform::media;

namespace {

const std::string kFile = std::string(LUMIVOX_DEMO_DIR) + "/dvbs-11836h.ts";
// Only the plain pipeline selects by program number; the render engine selects by kVideoPid. Both
// must name the same service, or the two figures compare different streams.
constexpr uint16_t kProgram = 28102;  // "Orbis HD"
constexpr uint16_t kVideoPid = 0x121;
// Not a multiple of the 188-byte packet: 65536 = 348 * 188 + 112, so a chunk usually ends inside a
// packet and the demultiplexer has to join the pieces.
constexpr size_t kChunk = 64 * 1024;

// A source with no thread of its own: the benchmark loop pushes samples through its pin.
class Feeder : public Component {
 public:
  Feeder() : Component(Guid::FromText("{00000000-0000-0000-0000-00000000BE4D}"), "Feeder") {
    m_out = AddPin(std::make_unique<Pin>(*this, "Out", PinDirection::Output,
                                         std::vector{MediaType::Of(MediaKind::TransportPackets)}));
  }
  Pin* m_out;
};

// Waits for the renderer's end of stream.
class EndWaiter {
 public:
  void Attach(Graph& g, Component* renderer) {
    g.SetEventHandler([this, renderer](const GraphEvent& e) {
      // Other components may report an end of stream too; only the renderer's means that the last
      // frame came through.
      if (e.code != GraphEventCode::EndOfStream || e.component != renderer) return;
      std::lock_guard<std::mutex> guard(m_lock);
      m_ended = true;
      m_cv.notify_all();
    });
  }
  void Reset() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ended = false;
  }
  // Returns at once if the end came before the call, since the flag stays set until Reset. There
  // is no time limit.
  void Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_cv.wait(lock, [this] { return m_ended; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_cv;
  bool m_ended = false;
};

// Gives 0 when the file cannot be opened.
size_t FileSize() {
  int fd = open(kFile.c_str(), O_RDONLY);
  off_t size = fd >= 0 ? lseek(fd, 0, SEEK_END) : 0;
  if (fd >= 0) close(fd);
  return size_t(size);
}

// The graph is built once, before the timed loop; an iteration covers Run, feeding the file, the
// wait for the end and Stop.
void RenderEngine(benchmark::State& state) {
  Graph g;
  auto feeder = std::make_unique<Feeder>();
  // Kept because the graph takes over the component in Add, while the loop still needs its pin.
  Feeder* in = feeder.get();
  (void)g.Add(std::move(feeder), "");
  Component* c = nullptr;
  (void)g.AddNew(clsid::Mpeg2Demux, names::Demux, &c);
  auto* demux = dynamic_cast<TsDemux*>(c);
  (void)g.AddNew(clsid::H264Decoder2, names::H264Decoder, &c);
  auto* decoder = dynamic_cast<StreamDecoder*>(c);
  (void)g.AddNew(clsid::VideoMixingRenderer9, names::VideoMixingRenderer, &c);
  auto* renderer = dynamic_cast<VideoRenderer*>(c);
  (void)renderer->SetVideoOutput({VideoOutputMode::Software, "fakesink", false});
  decoder->SetDecoderElements({"avdec_h264"});
  Pin* video = nullptr;
  (void)demux->CreateOutputPin("Video", MediaType::Of(MediaKind::H264Video), &video);
  // Stops at the first step that fails. The mapping routes the video PID to the demultiplexer's
  // new pin as an elementary stream, which is what the decoder's input is fed.
  if (Failed(g.ConnectDirect(*in->m_out, *demux->Input())) ||
      Failed(g.ConnectDirect(*video, *decoder->Input())) ||
      Failed(g.ConnectDirect(*decoder->Output(), *renderer->VideoInput())) ||
      Failed(video->Query<IPidMap>()->MapPid(kVideoPid, PidMappingType::ElementaryStream))) {
    state.SkipWithError("cannot build the graph");
    return;
  }
  EndWaiter end;
  end.Attach(g, renderer);
  // Samples only point into this buffer and the next read overwrites it, so Deliver must be done
  // with the bytes when it returns.
  std::vector<uint8_t> buffer(kChunk);
  size_t bytes = 0;
  uint64_t frames = 0;
  for (auto _ : state) {
    // Must come before Run: a flag left from the previous iteration would end the wait early.
    end.Reset();
    // The difference counts this iteration alone: from 600 to 900 adds 300 frames.
    uint64_t before = renderer->GetFramesRendered();
    (void)g.Run();
    int fd = open(kFile.c_str(), O_RDONLY);
    ssize_t n;
    while ((n = read(fd, buffer.data(), buffer.size())) > 0) {
      Sample s;
      s.data = buffer.data();
      s.size = size_t(n);
      in->m_out->Deliver(s);
      bytes += size_t(n);
    }
    close(fd);
    in->m_out->DeliverEndOfStream();
    // Keeps the frames still in the decoder inside the measured time; stopping right after the
    // last chunk could cut them off.
    end.Wait();
    (void)g.Stop();
    frames += renderer->GetFramesRendered() - before;
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  // Dropped samples mean less work done, which would make the speed look better than it is.
  if (decoder->GetStatistics().dropped) state.SkipWithError("samples were dropped");
}

void PlainPipeline(benchmark::State& state) {
  const std::string description = "filesrc location=\"" + kFile + "\" ! tsdemux program-number=" +
                                  std::to_string(kProgram) +
                                  " ! h264parse ! avdec_h264 ! fakesink sync=false name=sink";
  size_t bytes = 0, size = FileSize();
  uint64_t frames = 0;
  for (auto _ : state) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    if (!pipeline) {
      state.SkipWithError(error ? error->message : "no pipeline");
      if (error) g_error_free(error);
      return;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    // fakesink emits "handoff" only with this property set; without it the frame count stays 0.
    g_object_set(sink, "signal-handoffs", TRUE, nullptr);
    // Runs on a streaming thread, yet a plain integer is enough: frames is read only after the
    // pipeline has gone to the NULL state.
    g_signal_connect(sink, "handoff",
                     G_CALLBACK(+[](GstElement*, GstBuffer*, GstPad*, gpointer count) {
                       ++*static_cast<uint64_t*>(count);
                     }),
                     &frames);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits without limit, so a message always comes back, either the end of stream or an error.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) state.SkipWithError("pipeline error");
    gst_message_unref(message);
    gst_object_unref(bus);
    // GStreamer requires the NULL state before the last reference is dropped; it also ends the
    // streaming threads.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    bytes += size;
  }
  state.SetBytesProcessed(int64_t(bytes));
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

}  // namespace

// Wall-clock time, because decoding runs on other threads that the main thread's processor time
// would miss.
BENCHMARK(PlainPipeline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(RenderEngine)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

int main(int argc, char** argv) {
  // Comes first so that GStreamer takes its own options out of argv before the benchmark library
  // parses the rest.
  gst_init(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
