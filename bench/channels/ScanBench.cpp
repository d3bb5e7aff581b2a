// The digital scan's time per transponder with "FastScan" on the virtual satellite receiver: the
// scan engine, stepped every 100 ms as the dialog's thread steps it, with the program's SI
// client, from the tune until the transponder's services are taken. Beside it, on the same demo
// streams in the same run, an independent section reader: from positions spread across the
// replayed file, the stream time until a complete PAT, SDT and every PMT of the PAT have passed
// (at the stream's bit rate). The counter "ratio" compares the two (the target: at most 1.2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/SatelliteBench.h"
#include "channels/ChannelScan.h"
#include "foundation/IniFile.h"
#include "graph/DigitalGraph.h"
#include "platform/media/ReceiverFacts.h"
#include "settings/BDASettings.h"
#include "settings/MediaElementChoice.h"
#include "settings/TransponderFile.h"
#include "settings/ParamDevice.h"
#include "si/ProgramListApp.h"

namespace {

namespace media = platform::media;

const char* const kMultiplexes[] = {"dvbs-11836h", "dvbs-12551v"};

using bench_support::DemoBlockOf;
using bench_support::DemoIni;

// Stream milliseconds from a position until a whole section of the PAT, of the SDT and of each
// PMT has passed (a section counts once the next one of its PID begins), averaged over
// positions every 500 packets.
double SectionReaderMs(const char* multiplex) {
  std::ifstream in(std::string(LUMIVOX_DEMO_DIR) + "/" + multiplex + ".ts", std::ios::binary);
  const std::vector<uint8_t> ts((std::istreambuf_iterator<char>(in)), {});
  const size_t packets = ts.size() / 188;
  const double bitRate = CIniFile::ReadInt(DemoIni(), multiplex, "BitRate", 1);
  std::set<int> pids{0x0000, 0x0011};
  for (const std::string& sid :
       SplitTransponderFields(CIniFile::ReadString(DemoIni(), multiplex, "Services", "")))
    pids.insert(CIniFile::ReadInt(DemoIni(), std::string(multiplex) + "/" + sid, "PmtPid", 0));
  auto pidOf = [&](size_t i) { return (ts[i * 188 + 1] & 0x1F) << 8 | ts[i * 188 + 2]; };
  auto starts = [&](size_t i) { return (ts[i * 188 + 1] & 0x40) != 0; };
  double total = 0;
  int samples = 0;
  for (size_t from = 0; packets && from < packets; from += 500) {
    std::set<int> begun, held;
    size_t steps = 0;
    for (size_t i = from; held.size() < pids.size() && steps < 20 * packets; ++i, ++steps) {
      const size_t at = i % packets;
      const int pid = pidOf(at);
      if (!pids.count(pid) || !starts(at)) continue;
      if (begun.count(pid)) held.insert(pid);
      begun.insert(pid);
    }
    total += double(steps) * 188 * 8 * 1000 / bitRate;
    ++samples;
  }
  return samples ? total / samples : 0;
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

void BM_ScanPerTransponder(benchmark::State& state) {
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
    state.SkipWithError("cannot build the graph");
    return;
  }
  CProgramListApp client;
  CProgramListCollector collector(client);
  GraphTuner tuner(graph);
  EndSink sink;
  CChannelScan scan(tuner, collector, sink);
  double scanMs = 0, readerMs = 0;
  int runs = 0, next = 0;
  for (auto _ : state) {
    const char* multiplex = kMultiplexes[next];
    next ^= 1;
    ScanJob job;
    job.transponders = {DemoBlockOf(multiplex)};
    job.fastScan = TRUE;
    const auto start = std::chrono::steady_clock::now();
    scan.Start(job);
    while (scan.IsRunning() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      scan.Step();
    }
    scanMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
    readerMs += SectionReaderMs(multiplex);
    ++runs;
  }
  if (runs) {
    state.counters["scan_ms"] = scanMs / runs;
    state.counters["reader_ms"] = readerMs / runs;
    state.counters["ratio"] = readerMs > 0 ? scanMs / readerMs : 0;
    state.counters["services"] = sink.services;
  }
}
BENCHMARK(BM_ScanPerTransponder)->Iterations(6)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench_support::RunSatelliteBenchmarks(argc, argv, "scan-bench-root", [] {
    glbSettings->VideoRender = RENDERER_VMR9;  // software frames: works offscreen
    glbSettings->TimeOSD = 0;
  });
}
