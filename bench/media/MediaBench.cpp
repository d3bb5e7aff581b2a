// A transport stream through demultiplexer, PID filter and file writer (the recording), beside a
// plain PID filter that writes the same packets: both read the stream from a file in 64 KiB
// chunks and write the packets of the recorded PIDs to a file in a temporary folder. The digital
// graph's TS recording branch (pin tee, demultiplexer, writer inserting a PAT and a PMT every 500
// packets, with running counters) is compared with the plain filter inserting the same table
// packets, so that both write the same bytes (checked). The plain filter writes full blocks of
// the writer's size (FileWriter::kBufferSize), the anchor both ratios divide by. Each round is a
// process that times the recording and its filter in turn, pass by pass (see RunArm). Printed:
// input MB/s by the clock and per processor second, medians with their spread, and the ratios of
// the rounds (the goal: at least 1, the recording as fast as the filter).
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/InTurn.h"
#include "platform/media/FileWriter.h"
#include "platform/media/Graph.h"
#include "platform/media/PinTee.h"
#include "platform/media/TsDemux.h"
#include "platform/ts/Packet.h"

using namespace platform::media;

namespace {

constexpr size_t kChunk = 64 * 1024;
constexpr size_t kStreamBytes = 64 * 1024 * 1024;

// Packets of a video, an audio, a guide and some other PIDs in a broadcast's proportions.
std::vector<uint8_t> MakeStream() {
  static const uint16_t pids[] = {0x100, 0x100, 0x100, 0x100, 0x100, 0x100,
                                  0x100, 0x101, 0x12,  0x200, 0x201, 0x1FFF};
  std::vector<uint8_t> ts(kStreamBytes - kStreamBytes % platform::ts::kPacketSize);
  uint8_t counters[0x2000] = {};
  for (size_t n = 0; n * platform::ts::kPacketSize < ts.size(); ++n) {
    uint8_t* p = ts.data() + n * platform::ts::kPacketSize;
    uint16_t pid = pids[n % (sizeof pids / sizeof pids[0])];
    p[0] = platform::ts::kSyncByte;
    p[1] = static_cast<uint8_t>(pid >> 8);
    p[2] = static_cast<uint8_t>(pid);
    p[3] = static_cast<uint8_t>(0x10 | (counters[pid]++ & 0x0F));
    std::memset(p + 4, static_cast<int>(n), platform::ts::kPacketSize - 4);
  }
  return ts;
}

constexpr int kTableEvery = 500;  // packets between the inserted PAT and PMT

struct Files {
  std::string input, output;
  Files(const std::string& dir, const std::string& arm)
      : input(dir + "/input.ts"), output(dir + "/" + arm + ".ts") {}
};

void WriteInput(const std::string& path) {
  std::vector<uint8_t> ts = MakeStream();
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, ts.data(), ts.size()) != static_cast<ssize_t>(ts.size())) abort();
  close(fd);
}

bool Recorded(uint16_t pid) { return pid == 0x100 || pid == 0x101; }

// Reads the input file chunk by chunk and hands each chunk on.
// Adds a new component of the kind to the graph and hands back the graph's copy.
template <class T>
T* AddTo(Graph& g) {
  auto component = std::make_unique<T>();
  T* raw = component.get();
  (void)g.Add(std::move(component), "");
  return raw;
}

template <class Handle>
size_t ReadThrough(const std::string& path, Handle&& handle) {
  std::vector<uint8_t> buffer(kChunk);
  int fd = open(path.c_str(), O_RDONLY);
  size_t total = 0;
  ssize_t n;
  while ((n = read(fd, buffer.data(), buffer.size())) > 0) {
    handle(buffer.data(), static_cast<size_t>(n));
    total += static_cast<size_t>(n);
  }
  close(fd);
  return total;
}

class Feeder : public Component {
 public:
  Feeder() : Component(Guid::FromText("{00000000-0000-0000-0000-00000000BE4C}"), "Feeder") {
    m_out = AddPin(std::make_unique<Pin>(*this, "Out", PinDirection::Output,
                                         std::vector{MediaType::Of(MediaKind::TransportPackets)}));
  }
  Pin* m_out;
};

// Feeds the whole input file through the graph into the writer's output file; the bytes read.
size_t FeedThrough(const Files& f, Graph& g, Feeder* in, FileWriter* w) {
  (void)w->SetFileName(f.output);
  (void)g.Run();
  const size_t bytes = ReadThrough(f.input, [&](const uint8_t* data, size_t size) {
    Sample s;
    s.data = data;
    s.size = size;
    in->m_out->Deliver(s);
  });
  (void)g.Stop();
  (void)w->SetFileName("");
  return w->GetWriteError() == Result::Ok ? bytes : 0;
}

// The plain filter: the packets of the recorded PIDs (and, with tables, a PAT and a PMT packet
// before every 500th written packet, as the writer puts them), gathered and written in blocks of
// the writer's size, each block full (a packet may end in the next), so that both sides make the
// same writes.
size_t PlainFilter(const Files& f, const uint8_t* pat, const uint8_t* pmt) {
  int out = open(f.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<uint8_t> kept;
  kept.reserve(FileWriter::kBufferSize);
  // The table packets with running continuity counters, as the writer inserts them.
  uint8_t tables[2][platform::ts::kPacketSize];
  if (pat) {
    std::memcpy(tables[0], pat, platform::ts::kPacketSize);
    std::memcpy(tables[1], pmt, platform::ts::kPacketSize);
  }
  uint8_t counter = 0;
  auto put = [&](const uint8_t* p) {
    const size_t room = FileWriter::kBufferSize - kept.size();
    if (room > platform::ts::kPacketSize) {
      kept.insert(kept.end(), p, p + platform::ts::kPacketSize);
      return;
    }
    kept.insert(kept.end(), p, p + room);
    if (write(out, kept.data(), kept.size()) != static_cast<ssize_t>(kept.size())) abort();
    kept.assign(p + room, p + platform::ts::kPacketSize);
  };
  size_t written = 0;
  std::vector<uint8_t> carry;  // the start of a packet the chunk cut
  const size_t bytes = ReadThrough(f.input, [&](const uint8_t* data, size_t size) {
    auto take = [&](const uint8_t* p) {
      if (!Recorded(uint16_t((p[1] & 0x1F) << 8 | p[2]))) return;
      if (pat && written % kTableEvery == 0) {
        platform::ts::SetContinuity(tables[0], counter);
        platform::ts::SetContinuity(tables[1], counter++);
        put(tables[0]);
        put(tables[1]);
      }
      put(p);
      ++written;
    };
    size_t at = 0;
    if (!carry.empty()) {
      at = platform::ts::kPacketSize - carry.size();
      carry.insert(carry.end(), data, data + at);
      take(carry.data());
      carry.clear();
    }
    for (; at + platform::ts::kPacketSize <= size; at += platform::ts::kPacketSize) take(data + at);
    carry.assign(data + at, data + size);
  });
  if (!kept.empty() && write(out, kept.data(), kept.size()) != static_cast<ssize_t>(kept.size()))
    abort();
  close(out);
  return bytes;
}

void TablePackets(uint8_t* pat, uint8_t* pmt) {
  std::memset(pat, 0xFF, platform::ts::kPacketSize);
  std::memset(pmt, 0xFF, platform::ts::kPacketSize);
  const uint8_t patHead[] = {platform::ts::kSyncByte, 0x40, 0x00, 0x10},
                pmtHead[] = {platform::ts::kSyncByte, 0x50, 0x00, 0x10};
  std::memcpy(pat, patHead, sizeof patHead);
  std::memcpy(pmt, pmtHead, sizeof pmtHead);
}

size_t DemuxPidFilterFileWriter(const Files& f) {
  Graph g;
  Feeder* in = AddTo<Feeder>(g);
  TsDemux* d = AddTo<TsDemux>(g);
  FileWriter* w = AddTo<FileWriter>(g);
  Pin* ts = nullptr;
  (void)d->CreateOutputPin("TS complete", MediaType::Of(MediaKind::TransportPackets), &ts);
  (void)g.ConnectDirect(*in->m_out, *d->Input());
  (void)g.ConnectDirect(*ts, *w->Input());
  std::vector<uint32_t> pids = {0x100, 0x101};
  (void)ts->Query<IPidMap>()->MapPids(pids, PidMappingType::TransportPacket);
  return FeedThrough(f, g, in, w);
}

// The digital graph's transport-stream recording branch: pin tee, TS demultiplexer, file writer
// that inserts a PAT and a PMT every 500 packets.
size_t PinTeeDemuxTableWriter(const Files& f) {
  Graph g;
  Feeder* in = AddTo<Feeder>(g);
  PinTee* t = AddTo<PinTee>(g);
  TsDemux* d = AddTo<TsDemux>(g);
  FileWriter* w = AddTo<FileWriter>(g);
  (void)g.ConnectDirect(*in->m_out, *t->PinAt(PinDirection::Input, 0));
  Pin* ts = nullptr;
  (void)d->CreateOutputPin("TS complete", MediaType::Of(MediaKind::TransportPackets), &ts);
  (void)g.ConnectDirect(*t->PinAt(PinDirection::Output, 0), *d->Input());
  (void)g.ConnectDirect(*ts, *w->Input());
  std::vector<uint32_t> pids = {0x100, 0x101};
  (void)ts->Query<IPidMap>()->MapPids(pids, PidMappingType::TransportPacket);
  uint8_t pat[platform::ts::kPacketSize], pmt[platform::ts::kPacketSize];
  TablePackets(pat, pmt);
  (void)w->SetTablePackets(pat, pmt, kTableEvery);
  return FeedThrough(f, g, in, w);
}

// The processor time of the process, user and system: on a shared machine it counts what the
// arm does, not how long it waited for a processor.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// One pass of the arm, what the clock times: a function of its own, for a profiler to count
// alone (valgrind --tool=callgrind --toggle-collect='*TimedPass*').
[[gnu::noinline]] size_t TimedPass(const std::string& arm, const Files& f, const uint8_t* pat,
                                   const uint8_t* pmt) {
  if (arm == "filter") return PlainFilter(f, nullptr, nullptr);
  if (arm == "filter-tables") return PlainFilter(f, pat, pmt);
  if (arm == "demux") return DemuxPidFilterFileWriter(f);
  if (arm == "tee-demux-tables") return PinTeeDemuxTableWriter(f);
  return 0;
}

struct Pass {
  double mbps = 0, cpuMbps = 0;  // input MB per second by the clock and per processor second
};

Pass TimePass(const std::string& arm, const Files& f, const uint8_t* pat, const uint8_t* pmt) {
  // A recording writes a new file. Truncating the file this side wrote a moment ago would time
  // the kernel's dropping of its pages still waiting to be written out, and the sides take turns
  // so that each in turn runs twice in a row: whichever runs first in a pass would pay for that.
  std::filesystem::remove(f.output);
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  const size_t bytes = TimedPass(arm, f, pat, pmt);
  const double cpu = CpuSeconds() - cpuStart;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (bytes == 0) return {};
  return {double(bytes) / 1e6 / seconds, double(bytes) / 1e6 / cpu};
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  int fd = open(path.c_str(), O_RDONLY);
  size_t at = 0;
  for (ssize_t n; at < bytes.size() && (n = read(fd, bytes.data() + at, bytes.size() - at)) > 0;)
    at += static_cast<size_t>(n);
  close(fd);
  bytes.resize(at);
  return bytes;
}

// The comparison `arm` ("recording": filter against demux; "recording-tables": filter-tables
// against tee-demux-tables) in one process: `passes` pairs, the sides in turn (which goes first
// alternates), so that both meet the same machine; each pair's ratios are their own. Reported:
// the medians of both sides' rates and of the pairs' ratios, and whether both wrote the same
// bytes. A single side ("filter", "demux", ...) runs alone, as under a profiler. A folder
// without the input gets it first.
int RunArm(const std::string& arm, const std::string& dir, int passes) {
  std::string reference = arm, recorder;
  if (arm == "recording") reference = "filter", recorder = "demux";
  if (arm == "recording-tables") reference = "filter-tables", recorder = "tee-demux-tables";
  const Files fr(dir, reference), fw(dir, recorder);
  if (!std::filesystem::exists(fr.input)) WriteInput(fr.input);
  uint8_t pat[platform::ts::kPacketSize], pmt[platform::ts::kPacketSize];
  TablePackets(pat, pmt);
  // The media framework's one-off start (the component registry, GStreamer's plugins) is the
  // program's, long done when a recording starts: not timed, in every arm alike.
  { const Graph warmUp; }
  std::vector<double> rates, cpuRates, recRates, recCpuRates, ratios, cpuRatios;
  for (int pass = 0; pass < passes; ++pass) {
    Pass r, w;
    if (!recorder.empty() && pass % 2) w = TimePass(recorder, fw, pat, pmt);
    r = TimePass(reference, fr, pat, pmt);
    if (!recorder.empty() && pass % 2 == 0) w = TimePass(recorder, fw, pat, pmt);
    if (r.mbps == 0 || (!recorder.empty() && w.mbps == 0)) return 1;
    rates.push_back(r.mbps);
    cpuRates.push_back(r.cpuMbps);
    if (recorder.empty()) continue;
    recRates.push_back(w.mbps);
    recCpuRates.push_back(w.cpuMbps);
    ratios.push_back(w.mbps / r.mbps);
    cpuRatios.push_back(w.cpuMbps / r.cpuMbps);
  }
  using bench_support::Median;
  bench_support::Report(reference + ".MBps", Median(rates));
  bench_support::Report(reference + ".cpu_MBps", Median(cpuRates));
  if (recorder.empty()) return 0;
  bench_support::Report(recorder + ".MBps", Median(recRates));
  bench_support::Report(recorder + ".cpu_MBps", Median(recCpuRates));
  bench_support::Report(recorder + ".ratio", Median(ratios));
  bench_support::Report(recorder + ".cpu_ratio", Median(cpuRatios));
  bench_support::Report(recorder + ".same_bytes", ReadAll(fr.output) == ReadAll(fw.output));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string arm = bench_support::ArmOf(argc, argv);
  if (!arm.empty()) {
    const std::string passes = bench_support::OptionOf(argc, argv, "--passes=");
    return RunArm(arm, bench_support::OptionOf(argc, argv, "--folder="),
                  passes.empty() ? 9 : std::max(1, std::atoi(passes.c_str())));
  }
  const int rounds = bench_support::RoundsOf(argc, argv, 9);
  char pattern[] = "/tmp/lumivox-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  WriteInput(dir + "/input.ts");
  const bench_support::Figures f = bench_support::RunInTurn(
      "/proc/self/exe", {"recording", "recording-tables"}, rounds, {"--folder=" + dir});
  std::filesystem::remove_all(dir);
  auto spread = [&](const std::string& key) { return bench_support::Spread(f, key); };
  for (const char* side : {"filter", "demux", "filter-tables", "tee-demux-tables"})
    std::printf("%-17s %s MB/s of input, %s MB/s per processor second\n", side,
                spread(std::string(side) + ".MBps").c_str(),
                spread(std::string(side) + ".cpu_MBps").c_str());
  std::printf("machine load (1, 5, 15 min): %s\n", bench_support::MachineLoad().c_str());
  std::printf("anchor: the plain filter of this program, reading the same 64 KiB chunks and "
              "writing the same bytes in full %zu KiB blocks (the file writer's block size)\n",
              FileWriter::kBufferSize / 1024);
  auto ratios = [&](const char* what, const std::string& recorder) {
    auto worst = [&](const std::string& key) {
      auto it = f.find(key);
      return it == f.end() || it->second.empty()
                 ? 0.0
                 : *std::min_element(it->second.begin(), it->second.end());
    };
    std::printf("%s, per round: %s, worst %.2f; per processor second %s (goal: at least 1)\n",
                what, spread(recorder + ".ratio").c_str(), worst(recorder + ".ratio"),
                spread(recorder + ".cpu_ratio").c_str());
    std::printf("  the same bytes written in %s\n", spread(recorder + ".same_bytes").c_str());
  };
  ratios("demux + PID filter + recording / plain filter", "demux");
  ratios("TS recording branch / plain filter with tables", "tee-demux-tables");
  return 0;
}
