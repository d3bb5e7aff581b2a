// Zap time of the digital graph on the virtual satellite receiver: ChangeParameters and
// ChangePIDs between an H.264 and an MPEG-2 service of the two transponders, until the renderer
// shows a picture of the new service's size.
// Beside it, on the same demo streams in the same run, what the stream itself allows: from a
// stream position to the first I-frame of the service that follows its next PMT, at the
// stream's bit rate, averaged over positions spread across the file. The ratio of the two is
// the counter "ratio" (the zap should stay within 1.3 times the stream's own time).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/SatelliteBench.h"
#include "foundation/IniFile.h"
#include "graph/DigitalGraph.h"
#include "platform/media/IVideoRenderer.h"
#include "platform/media/ReceiverFacts.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

namespace {

namespace media = platform::media;

struct Target {
  const char* multiplex;
  LONG sid, pmt, video, h264, audio;
  int32_t width, height;  // of the service's pictures
};
// Services of different picture sizes on the two satellite transponders.
const Target kTargets[] = {{"dvbs-11836h", 28102, 288, 0, 289, 290, 640, 360},
                           {"dvbs-12551v", 28201, 512, 513, 0, 514, 352, 288}};

using bench_support::DemoIni;

// With the multiplex's ids, as a tuned service's record has them.
DVBParam BlockOf(const char* multiplex) {
  DVBParam b = bench_support::DemoBlockOf(multiplex);
  b.lONID = CIniFile::ReadInt(DemoIni(), multiplex, "OriginalNetworkId", -1);
  b.lTSID = CIniFile::ReadInt(DemoIni(), multiplex, "TransportStreamId", -1);
  return b;
}

// Milliseconds from a position to the first I-frame of the video PID after the next packet of
// the PMT PID, averaged over positions every 500 packets.
double StreamReferenceMs(const Target& t) {
  std::ifstream in(std::string(LUMIVOX_DEMO_DIR) + "/" + t.multiplex + ".ts", std::ios::binary);
  const std::vector<uint8_t> ts((std::istreambuf_iterator<char>(in)), {});
  const size_t packets = ts.size() / 188;
  const double bitRate = CIniFile::ReadInt(DemoIni(), t.multiplex, "BitRate", 1);
  auto pidOf = [&](size_t i) { return (ts[i * 188 + 1] & 0x1F) << 8 | ts[i * 188 + 2]; };
  const LONG videoPid = t.h264 ? t.h264 : t.video;
  // An MPEG-2 I picture, or an H.264 IDR slice, starts in the packet.
  auto isIFrame = [&](size_t i) {
    const uint8_t* p = &ts[i * 188];
    size_t start = 4;
    if (p[3] & 0x20) start += 1 + p[4];
    for (size_t k = start; k + 5 < 188; ++k) {
      if (p[k] != 0 || p[k + 1] != 0 || p[k + 2] != 1) continue;
      if (t.h264 && (p[k + 3] & 0x1F) == 5) return true;
      if (!t.h264 && p[k + 3] == 0) return ((p[k + 5] >> 3) & 7) == 1;
    }
    return false;
  };
  double total = 0;
  int samples = 0;
  for (size_t from = 0; from < packets; from += 500) {
    size_t i = from, steps = 0;
    while (pidOf(i % packets) != t.pmt) ++i, ++steps;
    while (!(pidOf(i % packets) == videoPid && isIFrame(i % packets))) ++i, ++steps;
    total += double(steps) * 188 * 8 * 1000 / bitRate;
    ++samples;
  }
  return samples ? total / samples : 0;
}

bool Shows(media::IVideoRenderer* renderer, const Target& t) {
  media::PictureSize size;
  return renderer && media::Succeeded(renderer->GetPictureSize(&size)) &&
         size.width == t.width && size.height == t.height;
}

class ZapGraph : public CDigitalGraph {
 public:
  ZapGraph() : CDigitalGraph(glbSettings->ProgramServices()) {}
  media::IVideoRenderer* Renderer() {
    return m_pVideoRenderer ? m_pVideoRenderer->Query<media::IVideoRenderer>() : nullptr;
  }
};

void BM_DigitalZap(benchmark::State& state) {
  std::unique_ptr<CParamDevice> device = std::make_unique<CParamDevice>();
  for (const media::ReceiverFacts& f : media::EnumerateReceivers()) {
    if (f.devicePath != "virtual:sat/capture") continue;
    std::snprintf(device->m_Digital.szTunerName, DeviceParam::NAME_SIZE, "%s",
                  f.tunerNames.at(0).c_str());
    std::snprintf(device->m_Digital.szCaptureName, DeviceParam::NAME_SIZE, "%s",
                  f.captureName.c_str());
    device->m_Digital.nHwIndex = int(f.hardwareIndex);
    device->m_Digital.nNetworkType = 1;
  }
  ZapGraph graph;
  if (graph.BuildGraph(device.get()) != 0) {
    state.SkipWithError("cannot build the graph");
    return;
  }
  const DVBParam first = BlockOf(kTargets[0].multiplex);
  (void)graph.ChangeParameters(kTargets[0].sid, &first);
  (void)graph.ChangePIDs(kTargets[0].sid, kTargets[0].pmt, kTargets[0].video, kTargets[0].h264,
                         kTargets[0].audio, 0, 0);
  (void)graph.StartGraph();
  const auto warm = std::chrono::steady_clock::now();
  while (!Shows(graph.Renderer(), kTargets[0]) &&
         std::chrono::steady_clock::now() - warm < std::chrono::seconds(10)) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Both read from the demo files once: the same for every zap to the target.
  const DVBParam blocks[] = {first, BlockOf(kTargets[1].multiplex)};
  const double streamMs[] = {StreamReferenceMs(kTargets[0]), StreamReferenceMs(kTargets[1])};
  double zapMs = 0, referenceMs = 0;
  int zaps = 0, next = 1;
  for (auto _ : state) {
    const int target = next;
    const Target& t = kTargets[target];
    next ^= 1;
    const DVBParam& block = blocks[target];
    const auto start = std::chrono::steady_clock::now();
    (void)graph.ChangeParameters(t.sid, &block);
    (void)graph.ChangePIDs(t.sid, t.pmt, t.video, t.h264, t.audio, 0, 0);
    while (!Shows(graph.Renderer(), t) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    zapMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                 .count();
    referenceMs += streamMs[target];
    ++zaps;
  }
  if (zaps) {
    state.counters["zap_ms"] = zapMs / zaps;
    state.counters["stream_ms"] = referenceMs / zaps;
    state.counters["ratio"] = referenceMs > 0 ? zapMs / referenceMs : 0;
  }
}
BENCHMARK(BM_DigitalZap)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunSatelliteBenchmarks(argc, argv, "digital-bench-root");
}
