// Zap time of the digital graph on the virtual satellite receiver, from the tuning command to the
// first picture of the new service that the video sink renders, beside what the stream allows:
// the presentation time of the first picture that can be decoded after the point where the
// receiver's replay starts, counted on the stream's own clock from there (the I-frame's arrival
// plus the stream's delay from its clock to its presentation).
//
// Arms, each run a process of its own, in turn:
//   zap-sd, zap-hd        from the other service (another transponder and codec) to the target;
//   retune-sd, retune-hd  the target tuned once more while it plays.
// A picture of the target is known by its content: the first picture rendered after a fresh
// tune to the target is kept, and the zap ends when that picture is rendered again.
// The goal: the zap within 1.2 times what the stream allows.
#include <QApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/InTurn.h"
#include "bench/support/SatelliteBench.h"
#include "foundation/IniFile.h"
#include "graph/DigitalGraph.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/media/ClassIds.h"
#include "platform/media/Graph.h"
#include "platform/media/IDecoder.h"
#include "platform/media/IVideoRenderer.h"
#include "platform/media/ReceiverFacts.h"
#include "platform/ts/Pes.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

namespace {

namespace media = platform::media;
using bench_support::DemoIni;
using bench_support::Report;
using Clock = std::chrono::steady_clock;

struct Target {
  const char* name;
  const char* multiplex;
  LONG sid, pmt, video, h264, audio;
};
const Target kSd{"sd", "dvbs-12551v", 28201, 512, 513, 0, 514};
const Target kHd{"hd", "dvbs-11836h", 28102, 288, 0, 289, 290};

int ServiceInt(const Target& t, const char* key) {
  return CIniFile::ReadInt(DemoIni(), std::string(t.multiplex) + "/" + std::to_string(t.sid), key,
                           -1);
}

// With the multiplex's ids, as a tuned service's record has them.
DVBParam BlockOf(const Target& t) {
  DVBParam b = bench_support::DemoBlockOf(t.multiplex);
  b.lONID = CIniFile::ReadInt(DemoIni(), t.multiplex, "OriginalNetworkId", -1);
  b.lTSID = CIniFile::ReadInt(DemoIni(), t.multiplex, "TransportStreamId", -1);
  return b;
}

// What the stream allows, read from the file from the byte the replay starts with.
struct StreamFacts {
  double iframeMs = 0;  // the last packet of the first decodable picture, after the start
  double anchorMs = 0;  // that picture's presentation time, after the start
  bool ok = false;
};

StreamFacts ReadStream(const std::string& file, uint64_t startByte, int videoPid, int pcrPid,
                       bool h264) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> ts((std::istreambuf_iterator<char>(in)), {});
  const size_t packets = ts.size() / 188, start = size_t(startByte / 188);
  auto pid = [&](size_t i) { return (ts[i * 188 + 1] & 0x1F) << 8 | ts[i * 188 + 2]; };
  auto payload = [&](size_t i) -> size_t {
    const uint8_t* p = &ts[i * 188];
    if (!(p[3] & 0x10)) return 188;
    return (p[3] & 0x20) ? 5 + p[4] : 4;
  };
  auto pcr = [&](size_t i) -> int64_t {  // 90 kHz base, -1 without
    const uint8_t* p = &ts[i * 188];
    if (!(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return -1;
    return int64_t(p[6]) << 25 | p[7] << 17 | p[8] << 9 | p[9] << 1 | p[10] >> 7;
  };
  // The packet rate from the first and the last clock of the file (a constant-rate stream).
  int64_t firstPcr = -1, lastPcr = -1;
  size_t firstAt = 0, lastAt = 0;
  for (size_t i = 0; i < packets; ++i) {
    if (pid(i) != pcrPid || pcr(i) < 0) continue;
    if (firstPcr < 0) firstPcr = pcr(i), firstAt = i;
    lastPcr = pcr(i), lastAt = i;
  }
  StreamFacts f;
  if (firstPcr < 0 || lastAt <= firstAt) return f;
  const double ticksPerPacket = double(lastPcr - firstPcr) / double(lastAt - firstAt);
  int64_t stcAtStart = -1;
  for (size_t i = start; i < packets && stcAtStart < 0; ++i)
    if (pid(i) == pcrPid && pcr(i) >= 0)
      stcAtStart = pcr(i) - int64_t(double(i - start) * ticksPerPacket);
  // The first PES of the video PID from the start on that holds a key picture.
  std::vector<uint8_t> pes;
  size_t pesEnd = 0;
  auto keyPicture = [&] {
    if (pes.size() < 14 || !(pes[7] & 0x80)) return false;
    const size_t payload = 9 + size_t(pes[8]);
    return payload < pes.size() &&
           platform::ts::HoldsKeyPicture(h264, pes.data() + payload, pes.size() - payload);
  };
  for (size_t i = start; i < packets && stcAtStart >= 0; ++i) {
    if (pid(i) != videoPid || payload(i) >= 188) continue;
    const bool unitStart = ts[i * 188 + 1] & 0x40;
    if (unitStart && !pes.empty()) {
      if (keyPicture()) {
        const uint8_t* h = pes.data() + 9;
        const int64_t pts =
            int64_t(h[0] >> 1 & 7) << 30 | h[1] << 22 | (h[2] >> 1) << 15 | h[3] << 7 | h[4] >> 1;
        f.iframeMs = double(pesEnd + 1 - start) * ticksPerPacket / 90.0;
        f.anchorMs = double(pts - stcAtStart) / 90.0;
        f.ok = true;
        return f;
      }
      pes.clear();
    }
    if (unitStart || !pes.empty()) {
      pes.insert(pes.end(), ts.begin() + long(i * 188 + payload(i)),
                 ts.begin() + long(i * 188 + 188));
      pesEnd = i;
    }
  }
  return f;
}

class ZapGraph : public CDigitalGraph {
 public:
  ZapGraph() : CDigitalGraph(glbSettings->ProgramServices()) {}
  media::IVideoRenderer* Renderer() {
    return m_pVideoRenderer ? m_pVideoRenderer->Query<media::IVideoRenderer>() : nullptr;
  }
  // The running time less the stream time of the latest sound and picture handed to the
  // decoders: equal when the two are presented in step. NaN without both.
  double AvOffsetMs(bool h264) {
    auto offset = [&](const char* name, double* ms) {
      media::Component* c = GetGraphBuilder() ? GetGraphBuilder()->Find(name) : nullptr;
      auto* d = c ? c->Query<media::IDecoder>() : nullptr;
      if (!d || d->GetStatistics().samples == 0) return false;
      *ms = double(d->GetStatistics().offsetNs) / 1e6;
      return true;
    };
    double audio = 0, video = 0;
    if (!offset(media::names::AudioDecoder, &audio)) return NAN;
    if (!offset(h264 ? media::names::H264Decoder : media::names::VideoDecoder, &video)) return NAN;
    return video - audio;
  }
};

// The pictures the sink renders, as they are rendered.
class Pictures {
 public:
  void Attach(media::IVideoRenderer* renderer) {
    renderer->SetFrameCallback([this](const QImage& frame) { OnFrame(frame); });
  }
  // Keeps the next picture rendered from now on whose size is not `other` as the reference,
  // and when it was rendered.
  void TakeNextAsReference(QSize other) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_reference = QImage();
    m_referenceNot = other;
    m_wantReference = true;
    m_matched = false;
  }
  Clock::time_point ReferenceShown() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_referenceAt;
  }
  QSize LastSize() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastSize;
  }
  // Waits for the next picture equal to the reference, from now on; its render time.
  bool WaitForReference(Clock::time_point* shown, std::chrono::seconds limit) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_matched = false;
      m_watch = true;
    }
    return WaitFor([&] { return m_matched; }, limit, shown);
  }
  bool WaitForAnyReference(std::chrono::seconds limit) {
    return WaitFor([&] { return !m_wantReference; }, limit, nullptr);
  }
  uint64_t Frames() const { return m_frames.load(); }

 private:
  template <class Done>
  bool WaitFor(Done done, std::chrono::seconds limit, Clock::time_point* at) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        if (done()) {
          if (at) *at = m_matchedAt;
          m_watch = false;
          return true;
        }
      }
      QApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // The mean difference of the two pictures on a sparse grid, in levels.
  static double Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return 255;
    double sum = 0;
    int n = 0;
    for (int y = 0; y < a.height(); y += 4)
      for (int x = 0; x < a.width(); x += 4) {
        QRgb p = a.pixel(x, y), q = b.pixel(x, y);
        sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
               std::abs(qBlue(p) - qBlue(q));
        n += 3;
      }
    return n ? sum / n : 255;
  }

  void OnFrame(const QImage& frame) {
    const auto now = Clock::now();
    m_frames.fetch_add(1);
    std::lock_guard<std::mutex> guard(m_lock);
    m_lastSize = frame.size();
    if (m_wantReference && frame.size() != m_referenceNot) {
      m_reference = frame.copy();
      m_referenceAt = now;
      m_wantReference = false;
      return;
    }
    if (m_watch && !m_matched && Difference(frame, m_reference) < 2.0) {
      m_matched = true;
      m_matchedAt = now;
    }
  }

  std::mutex m_lock;
  QImage m_reference;
  QSize m_referenceNot, m_lastSize;
  bool m_wantReference = false, m_watch = false, m_matched = false;
  Clock::time_point m_matchedAt, m_referenceAt;
  std::atomic<uint64_t> m_frames{0};
};

void Tune(ZapGraph& graph, const Target& t) {
  const DVBParam block = BlockOf(t);
  (void)graph.ChangeParameters(t.sid, &block);
  (void)graph.ChangePIDs(t.sid, t.pmt, t.video, t.h264, t.audio, 0, 0);
}

void Play(std::chrono::milliseconds time) {
  const auto until = Clock::now() + time;
  while (Clock::now() < until) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int RunArm(const std::string& arm) {
  const bool retune = arm.rfind("retune-", 0) == 0;
  const bool hd = arm.size() > 3 && arm.compare(arm.size() - 2, 2, "hd") == 0;
  const Target& target = hd ? kHd : kSd;
  const Target& other = hd ? kSd : kHd;
  auto device = std::make_unique<CParamDevice>();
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
  if (graph.BuildGraph(device.get()) != 0 || !graph.Renderer()) {
    std::fprintf(stderr, "cannot build the graph\n");
    return 1;
  }
  Pictures pictures;
  pictures.Attach(graph.Renderer());
  // The other service plays a while; the zap to the target ends with its first picture, which
  // is of another size. It is the first picture the target's stream offers after the tune:
  // the reference for a retune.
  pictures.TakeNextAsReference(QSize());
  Tune(graph, other);
  (void)graph.StartGraph();
  if (!pictures.WaitForAnyReference(std::chrono::seconds(10))) {
    std::fprintf(stderr, "no picture of the other service\n");
    return 1;
  }
  Play(std::chrono::milliseconds(1500));
  pictures.TakeNextAsReference(pictures.LastSize());
  auto start = Clock::now();
  Tune(graph, target);
  if (!pictures.WaitForAnyReference(std::chrono::seconds(10))) {
    std::fprintf(stderr, "no picture of the target\n");
    return 1;
  }
  Clock::time_point shown = pictures.ReferenceShown();
  if (retune) {
    Play(std::chrono::milliseconds(1500));  // the target plays a while
    start = Clock::now();
    Tune(graph, target);
    if (!pictures.WaitForReference(&shown, std::chrono::seconds(10))) {
      std::fprintf(stderr, "no picture after the retune\n");
      return 1;
    }
  }
  const double zapMs = std::chrono::duration<double, std::milli>(shown - start).count();
  Play(std::chrono::milliseconds(600));
  const double avMs = graph.AvOffsetMs(target.h264 != 0);
  const platform::VirtualReceiver::State state = platform::FindVirtualReceiver("sat")->GetState();
  const StreamFacts facts = ReadStream(state.replayFile, state.replayStartByte,
                                       int(target.h264 ? target.h264 : target.video),
                                       ServiceInt(target, "PcrPid"), target.h264 != 0);
  if (!facts.ok) {
    std::fprintf(stderr, "the stream facts cannot be read\n");
    return 1;
  }
  Report(arm + ".zap_ms", zapMs);
  Report(arm + ".anchor_ms", facts.anchorMs);
  Report(arm + ".iframe_ms", facts.iframeMs);
  Report(arm + ".ratio", zapMs / facts.anchorMs);
  if (!std::isnan(avMs)) Report(arm + ".av_offset_ms", avMs);
  (void)graph.StopGraph();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string arm = bench_support::ArmOf(argc, argv);
  if (!arm.empty()) {
    return bench_support::WithSatellite(
        argc, argv, "digital-bench-root", [&] { return RunArm(arm); },
        [] { glbSettings->VideoRender = 2; });  // frames handed out: a picture also offscreen
  }
  const int rounds = bench_support::RoundsOf(argc, argv, 7);
  const std::vector<std::string> arms = {"zap-sd", "zap-hd", "retune-sd", "retune-hd"};
  const bench_support::Figures figures = bench_support::RunInTurn("/proc/self/exe", arms, rounds);
  std::printf("%-10s %-28s %-28s %-24s %s\n", "arm", "zap ms", "stream allows ms",
              "ratio (goal <= 1.2)", "A/V offset ms");
  for (const std::string& a : arms) {
    auto spread = [&](const char* key) { return bench_support::Spread(figures, a + "." + key); };
    std::printf("%-10s %-28s %-28s %-24s %s\n", a.c_str(), spread("zap_ms").c_str(),
                spread("anchor_ms").c_str(), spread("ratio").c_str(),
                spread("av_offset_ms").c_str());
  }
  std::printf("(I-frame complete after the replay's start: sd %s ms, hd %s ms)\n",
              bench_support::Spread(figures, "zap-sd.iframe_ms").c_str(),
              bench_support::Spread(figures, "zap-hd.iframe_ms").c_str());
  return 0;
}
