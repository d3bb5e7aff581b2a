// A transport stream through demultiplexer, PID filter and file writer, in MB/s, beside a
// plain file copy of the same bytes. Both read the stream from a file in 64 KiB chunks and
// write to a file in a temporary folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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
  static const uint16_t pids[] = {0x100, 0x100, 0x100, 0x100, 0x100, 0x100, 0x100,
                                  0x101, 0x12,  0x200, 0x201, 0x1FFF};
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

struct Files {
  std::string dir, input, output;
  Files() {
    char pattern[] = "/tmp/lumivox-bench-XXXXXX";
    dir = mkdtemp(pattern);
    input = dir + "/input.ts";
    output = dir + "/output.ts";
    std::vector<uint8_t> ts = MakeStream();
    int fd = open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, ts.data(), ts.size()) != static_cast<ssize_t>(ts.size())) abort();
    close(fd);
  }
  ~Files() { std::filesystem::remove_all(dir); }
};

Files& TheFiles() {
  static Files files;
  return files;
}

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

// Each iteration feeds the whole input file through the graph into the writer's output file.
void FeedThrough(benchmark::State& state, Graph& g, Feeder* in, FileWriter* w) {
  Files& f = TheFiles();
  size_t bytes = 0;
  for (auto _ : state) {
    (void)w->SetFileName(f.output);
    (void)g.Run();
    bytes += ReadThrough(f.input, [&](const uint8_t* data, size_t size) {
      Sample s;
      s.data = data;
      s.size = size;
      in->m_out->Deliver(s);
    });
    (void)g.Stop();
    (void)w->SetFileName("");
  }
  if (w->GetWriteError() != Result::Ok) state.SkipWithError("write failed");
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void FileCopy(benchmark::State& state) {
  Files& f = TheFiles();
  size_t bytes = 0;
  for (auto _ : state) {
    int out = open(f.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bytes += ReadThrough(f.input, [&](const uint8_t* data, size_t size) {
      if (write(out, data, size) != static_cast<ssize_t>(size)) abort();
    });
    close(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void DemuxPidFilterFileWriter(benchmark::State& state) {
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
  FeedThrough(state, g, in, w);
}


// The digital graph's transport-stream recording branch: pin tee, TS demultiplexer, file writer
// that inserts a PAT and a PMT every 500 packets.
void PinTeeDemuxTableWriter(benchmark::State& state) {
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
  std::memset(pat, 0xFF, sizeof pat);
  std::memset(pmt, 0xFF, sizeof pmt);
  const uint8_t patHead[] = {platform::ts::kSyncByte, 0x40, 0x00, 0x10}, pmtHead[] = {platform::ts::kSyncByte, 0x50, 0x00, 0x10};
  std::memcpy(pat, patHead, sizeof patHead);
  std::memcpy(pmt, pmtHead, sizeof pmtHead);
  (void)w->SetTablePackets(pat, pmt, 500);
  FeedThrough(state, g, in, w);
}

}  // namespace

BENCHMARK(FileCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(DemuxPidFilterFileWriter)->Unit(benchmark::kMillisecond);
BENCHMARK(PinTeeDemuxTableWriter)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
