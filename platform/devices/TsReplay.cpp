#include "platform/devices/TsReplay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/Trace.h"

namespace platform {
namespace {

constexpr size_t kPacket = 188;
constexpr size_t kBatch = 64;                  // packets per sink call at most
constexpr int64_t kPcrHz = 27000000;
constexpr int64_t kPcrWrap = (int64_t(1) << 33) * 300;
constexpr int64_t kMaxPcrStep = 2 * kPcrHz;   // a larger step counts as a discontinuity
constexpr double kFallbackBytesPerUs = 4000000.0 / 8 / 1000000;
constexpr auto kMinLoop = std::chrono::milliseconds(10);  // a tiny file never spins

using Clock = std::chrono::steady_clock;

// A packet-aligned reader over the file that resynchronises on lost sync bytes.
class PacketReader {
 public:
  explicit PacketReader(FILE* f) : m_file(f), m_buffer(kPacket * 512) {}

  // The next packet, or nullptr at the end of the file. Counts skipped garbage in *errors.
  const uint8_t* Next(uint32_t* errors) {
    bool lost = false;
    for (;;) {
      if (m_end - m_pos < 2 * kPacket && !m_eof) Refill();
      if (m_end - m_pos < kPacket) return nullptr;
      const uint8_t* p = m_buffer.data() + m_pos;
      bool nextInStep = m_end - m_pos < 2 * kPacket || p[kPacket] == 0x47;
      if (p[0] == 0x47 && (nextInStep || !lost)) {
        m_pos += kPacket;
        if (lost) ++*errors;
        return p;
      }
      lost = true;
      ++m_pos;
    }
  }

  bool Rewind() {
    m_pos = m_end = 0;
    m_eof = false;
    return std::fseek(m_file, 0, SEEK_SET) == 0;
  }

 private:
  void Refill() {
    std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
    m_end -= m_pos;
    m_pos = 0;
    size_t n = std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - m_end, m_file);
    if (n == 0) m_eof = true;
    m_end += n;
  }

  FILE* m_file;
  std::vector<uint8_t> m_buffer;
  size_t m_pos = 0;
  size_t m_end = 0;
  bool m_eof = false;
};

// The 27 MHz PCR of a packet, or -1 when it carries none.
int64_t PacketPcr(const uint8_t* p) {
  if (!(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10)) return -1;
  int64_t base = int64_t(p[6]) << 25 | int64_t(p[7]) << 17 | int64_t(p[8]) << 9 |
                 int64_t(p[9]) << 1 | int64_t(p[10] >> 7);
  int64_t ext = int64_t(p[10] & 1) << 8 | p[11];
  return base * 300 + ext;
}

}  // namespace

TsReplay::TsReplay(Sink sink) : m_sink(std::move(sink)) {}

TsReplay::~TsReplay() { Stop(); }

bool TsReplay::Start(const std::string& path) {
  Stop();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    TraceError("TsReplay: cannot open \"%s\"", path.c_str());
    return false;
  }
  uint32_t ignored = 0;
  PacketReader probe(file);
  if (!probe.Next(&ignored) || !probe.Rewind()) {
    TraceError("TsReplay: \"%s\" holds no transport-stream packet", path.c_str());
    std::fclose(file);
    return false;
  }
  m_interrupt = std::make_unique<Interrupt>();
  m_thread = std::thread([this, file, interrupt = m_interrupt.get()] {
    Run(file, interrupt);
    std::fclose(file);
  });
  return true;
}

void TsReplay::Stop() {
  if (!m_thread.joinable()) return;
  m_interrupt->Request();
  m_thread.join();
}

void TsReplay::Run(FILE* file, Interrupt* interrupt) {
  ScopedInterrupt scope(interrupt);
  PacketReader reader(file);
  std::vector<uint8_t> batch;
  batch.reserve(kBatch * kPacket);
  bool discontinuity = true;
  uint32_t errors = 0;
  int pcrPid = -1;
  int64_t firstPcr = -1, lastPcr = -1;
  Clock::time_point base = Clock::now();
  Clock::time_point loopStart = base;
  double unpacedBytes = 0;
  auto unpacedDue = [&] {
    return base + std::chrono::microseconds(int64_t(unpacedBytes / kFallbackBytesPerUs));
  };

  auto flush = [&] {
    if (batch.empty()) return;
    m_sink(batch.data(), batch.size() / kPacket, discontinuity, errors);
    discontinuity = false;
    errors = 0;
    batch.clear();
  };
  auto waitUntil = [&](Clock::time_point due) {
    auto now = Clock::now();
    if (due <= now) return true;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
    return Sleep(static_cast<uint32_t>(ms + 1)) != WaitResult::Interrupted;
  };

  while (!interrupt->Requested()) {
    const uint8_t* p = reader.Next(&errors);
    if (!p) {
      flush();
      // Without a usable PCR the loop is paced by its size.
      Clock::time_point due = loopStart + kMinLoop;
      if (firstPcr < 0) due = std::max(due, unpacedDue());
      if (!waitUntil(due) || !reader.Rewind()) break;
      discontinuity = true;
      firstPcr = lastPcr = -1;
      base = loopStart = Clock::now();
      unpacedBytes = 0;
      continue;
    }
    int pid = (p[1] & 0x1F) << 8 | p[2];
    int64_t pcr = PacketPcr(p);
    if (pcr >= 0 && (pcrPid < 0 || pid == pcrPid)) {
      pcrPid = pid;
      int64_t step = lastPcr < 0 ? 0 : (pcr - lastPcr + kPcrWrap) % kPcrWrap;
      if (firstPcr < 0 || step > kMaxPcrStep) {
        firstPcr = pcr;
        base = Clock::now();
      }
      lastPcr = pcr;
      int64_t sinceFirst = (pcr - firstPcr + kPcrWrap) % kPcrWrap;
      flush();
      if (!waitUntil(base + std::chrono::microseconds(sinceFirst / 27))) break;
    } else if (firstPcr < 0) {
      unpacedBytes += kPacket;
    }
    batch.insert(batch.end(), p, p + kPacket);
    if (batch.size() >= kBatch * kPacket) {
      flush();
      if (firstPcr < 0 && !waitUntil(unpacedDue())) break;
    }
  }
}

}  // namespace platform
