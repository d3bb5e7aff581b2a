#include "platform/devices/TsReplay.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/trace/Trace.h"
#include "platform/ts/Packet.h"
#include "platform/ts/PcrPacer.h"

namespace platform {
namespace {

constexpr size_t kPacket = ts::kPacketSize;
constexpr size_t kBatch = 64;                  // packets per sink call at most
constexpr double kFallbackBytesPerUs = 4000000.0 / 8 / 1000000;
constexpr auto kMinLoop = std::chrono::milliseconds(10);  // a tiny file never spins

using Clock = std::chrono::steady_clock;

int64_t Micros(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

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
      bool nextInStep = m_end - m_pos < 2 * kPacket || p[kPacket] == ts::kSyncByte;
      if (p[0] == ts::kSyncByte && (nextInStep || !lost)) {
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
  ts::PcrPacer pacer;
  Clock::time_point loopStart = Clock::now();
  double unpacedBytes = 0;
  auto unpacedDue = [&] {
    return loopStart + std::chrono::microseconds(int64_t(unpacedBytes / kFallbackBytesPerUs));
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
      if (!pacer.Based()) due = std::max(due, unpacedDue());
      if (!waitUntil(due) || !reader.Rewind()) break;
      discontinuity = true;
      pacer.Reset();
      loopStart = Clock::now();
      unpacedBytes = 0;
      continue;
    }
    int64_t pcr = ts::PacketPcr(p);
    if (pcr >= 0 && pacer.Paces(ts::PacketPid(p))) {
      Clock::time_point now = Clock::now();
      Clock::time_point due = now + std::chrono::microseconds(pacer.DelayUs(pcr, Micros(now)));
      flush();
      if (!waitUntil(due)) break;
    } else if (!pacer.Based()) {
      unpacedBytes += kPacket;
    }
    batch.insert(batch.end(), p, p + kPacket);
    if (batch.size() >= kBatch * kPacket) {
      flush();
      if (!pacer.Based() && !waitUntil(unpacedDue())) break;
    }
  }
}

}  // namespace platform
