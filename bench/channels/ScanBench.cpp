// The digital scan's time per transponder with "FastScan" on the virtual satellite receiver: the
// scan engine, stepped every 100 ms as the dialog's thread steps it, with the program's SI
// client, from the tune until the transponder's services are taken. Beside it what the stream
// allows: from the byte where the receiver's replay starts, the stream time until a whole PAT,
// a whole SDT, and a whole section of every PMT the PAT names (begun after the PAT was whole, as
// a reader learns the PMT PIDs from it) have arrived. Each scan is a process of its own, the
// two transponders in turn; printed: medians with their spread and the ratio (the goal: at
// most 1.3).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/InTurn.h"
#include "bench/support/SatelliteBench.h"
#include "channels/ChannelScan.h"
#include "foundation/IniFile.h"
#include "graph/DigitalGraph.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/media/ReceiverFacts.h"
#include "settings/BDASettings.h"
#include "settings/MediaElementChoice.h"
#include "settings/ParamDevice.h"
#include "si/ProgramListApp.h"

namespace {

namespace media = platform::media;

using bench_support::DemoBlockOf;

// Stream milliseconds from the start byte until the PAT, the SDT (every section of it) and a
// section of each PMT named by the PAT have arrived whole.
double SectionReaderMs(const std::string& file, uint64_t startByte) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> ts((std::istreambuf_iterator<char>(in)), {});
  const size_t packets = ts.size() / 188, start = size_t(startByte / 188);
  auto pidOf = [&](size_t i) { return (ts[i * 188 + 1] & 0x1F) << 8 | ts[i * 188 + 2]; };
  auto pcr = [&](size_t i) -> int64_t {
    const uint8_t* p = &ts[i * 188];
    if (!(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return -1;
    return int64_t(p[6]) << 25 | p[7] << 17 | p[8] << 9 | p[9] << 1 | p[10] >> 7;
  };
  // Stream time per packet, from the file's clock (any PID's: they share it).
  std::map<int, std::pair<size_t, int64_t>> firstPcr, lastPcr;
  for (size_t i = 0; i < packets; ++i)
    if (int64_t c = pcr(i); c >= 0) {
      firstPcr.try_emplace(pidOf(i), i, c);
      lastPcr[pidOf(i)] = {i, c};
    }
  if (firstPcr.empty()) return 0;
  const int clockPid = firstPcr.begin()->first;
  const double msPerPacket = double(lastPcr[clockPid].second - firstPcr[clockPid].second) / 90.0 /
                             double(lastPcr[clockPid].first - firstPcr[clockPid].first);
  // Sections per PID, from the start on (a section begun before the start is not whole).
  struct Assembly {
    std::vector<uint8_t> bytes;
    bool active = false;
  };
  std::map<int, Assembly> assembling;
  std::set<int> pmtPids;
  bool pat = false;
  std::set<int> sdtSections, pmtDone;
  int sdtLast = -1;
  auto whole = [&](int pid, const std::vector<uint8_t>& section) {
    const int table = section[0];
    if (pid == 0 && table == 0x00 && !pat) {
      pat = true;
      for (size_t k = 8; k + 4 <= section.size() - 4; k += 4) {
        const int program = section[k] << 8 | section[k + 1];
        if (program) pmtPids.insert((section[k + 2] & 0x1F) << 8 | section[k + 3]);
      }
      for (int p : pmtPids) assembling[p] = Assembly{};  // filters set now
    } else if (pid == 0x11 && table == 0x42) {
      sdtSections.insert(section[6]);
      sdtLast = section[7];
    } else if (pat && pmtPids.count(pid) && table == 0x02) {
      pmtDone.insert(pid);
    }
  };
  for (size_t n = 0; n < 20 * packets; ++n) {
    const size_t i = (start + n) % packets;
    const uint8_t* p = &ts[i * 188];
    const int pid = pidOf(i);
    if (pid != 0 && pid != 0x11 && !(pat && pmtPids.count(pid))) continue;
    if (!(p[3] & 0x10)) continue;
    size_t off = (p[3] & 0x20) ? 5 + p[4] : 4;
    if (off >= 188) continue;
    Assembly& a = assembling[pid];
    if (p[1] & 0x40) {
      const size_t pointer = p[off];
      if (off + 1 + pointer > 188) continue;
      if (a.active) a.bytes.insert(a.bytes.end(), p + off + 1, p + off + 1 + pointer);
      if (a.active && a.bytes.size() >= 3) whole(pid, a.bytes);
      a.bytes.assign(p + off + 1 + pointer, p + 188);
      a.active = true;
    } else if (a.active) {
      a.bytes.insert(a.bytes.end(), p + off, p + 188);
    }
    while (a.active && a.bytes.size() >= 3 && a.bytes[0] != 0xFF) {
      const size_t length = 3 + ((a.bytes[1] & 0x0F) << 8 | a.bytes[2]);
      if (a.bytes.size() < length) break;
      whole(pid, std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + long(length)));
      a.bytes.erase(a.bytes.begin(), a.bytes.begin() + long(length));
    }
    if (a.active && !a.bytes.empty() && a.bytes[0] == 0xFF) a.active = false;
    const bool sdt = sdtLast >= 0 && int(sdtSections.size()) == sdtLast + 1;
    if (pat && sdt && pmtDone.size() == pmtPids.size()) return double(n + 1) * msPerPacket;
  }
  return 0;
}

class GraphTuner : public IScanTuner {
 public:
  explicit GraphTuner(CFilterGraph& graph) : m_graph(graph) {}
  BOOL Tune(const DVBParam& block) override { return m_graph.ChangeParameters(0, &block) == 0; }
  BOOL GetSignal(LONG& strength, LONG& quality, BOOL& locked) override {
    return m_graph.GetSignalStatistics(strength, quality, locked);
  }

 private:
  CFilterGraph& m_graph;
};

class EndSink : public IScanSink {
 public:
  void OnSignal(LONG, LONG, BOOL) override {}
  void OnStatus(int, BOOL) override {}
  void OnProgress(int) override {}
  void OnDetails(int, const std::string&) override {}
  void OnServices(std::shared_ptr<ScanRecords> records, const DVBParam&) override {
    services += int(records->size());
  }
  void OnFinished(BOOL) override {}
  int services = 0;
};

int ScanOnce(const std::string& multiplex) {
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
  CDigitalGraph graph(glbSettings->ProgramServices());
  if (graph.BuildGraph(device.get()) != 0 || graph.StartGraph() != 0) {
    std::fprintf(stderr, "cannot build the graph\n");
    return 1;
  }
  CProgramListApp client;
  CProgramListCollector collector(client);
  GraphTuner tuner(graph);
  EndSink sink;
  CChannelScan scan(tuner, collector, sink);
  ScanJob job;
  job.transponders = {DemoBlockOf(multiplex.c_str())};
  job.fastScan = TRUE;
  const auto start = std::chrono::steady_clock::now();
  scan.Start(job);
  while (scan.IsRunning() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    scan.Step();
  }
  const double scanMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const platform::VirtualReceiver::State state = platform::FindVirtualReceiver("sat")->GetState();
  const double readerMs = SectionReaderMs(state.replayFile, state.replayStartByte);
  if (sink.services == 0 || readerMs <= 0) {
    std::fprintf(stderr, "no services, or the stream cannot be read\n");
    return 1;
  }
  bench_support::Report(multiplex + ".scan_ms", scanMs);
  bench_support::Report(multiplex + ".reader_ms", readerMs);
  bench_support::Report(multiplex + ".ratio", scanMs / readerMs);
  (void)graph.StopGraph();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string arm = bench_support::ArmOf(argc, argv);
  if (!arm.empty()) {
    return bench_support::WithSatellite(
        argc, argv, "scan-bench-root", [&] { return ScanOnce(arm); },
        [] {
          glbSettings->VideoRender = RENDERER_VMR9;  // software frames: works offscreen
          glbSettings->TimeOSD = 0;
        });
  }
  const int rounds = bench_support::RoundsOf(argc, argv, 5);
  const std::vector<std::string> arms = {"dvbs-11836h", "dvbs-12551v"};
  const bench_support::Figures f = bench_support::RunInTurn("/proc/self/exe", arms, rounds);
  auto spread = [&](const std::string& key) { return bench_support::Spread(f, key); };
  for (const std::string& a : arms)
    std::printf("%s: scan %s ms, the stream allows %s ms, ratio %s (goal: at most 1.3)\n",
                a.c_str(), spread(a + ".scan_ms").c_str(), spread(a + ".reader_ms").c_str(),
                spread(a + ".ratio").c_str());
  return 0;
}
