#include "platform/devices/TsReplay.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/devices/TsReplayLoop.h"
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
      // In step, a sync byte is taken; after a loss only one that the next packet confirms
      // (the refill above keeps two packets in the buffer until the end of the file).
      const size_t skip = lost ? ts::FindSync(p, m_end - m_pos) : p[0] == ts::kSyncByte ? 0 : 1;
      if (skip == 0) {
        m_pos += kPacket;
        if (lost) ++*errors;
        return p;
      }
      lost = true;
      m_pos += skip;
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

class TsReplay::Source {
 public:
  virtual ~Source() = default;
  // The next packet of the pass, or nullptr at its end. Counts skipped garbage in *errors.
  virtual const uint8_t* Next(uint32_t* errors) = 0;
  // Starts the next pass; false when the file cannot be read again.
  virtual bool NextPass() = 0;
  // Whether the passes form one time line.
  virtual bool Continuous() const = 0;
};

namespace {

// A file too large to hold: read afresh on each pass, unchanged.
class FileSource : public TsReplay::Source {
 public:
  explicit FileSource(FILE* file) : m_file(file), m_reader(file) {}
  ~FileSource() override { std::fclose(m_file); }
  const uint8_t* Next(uint32_t* errors) override { return m_reader.Next(errors); }
  bool NextPass() override { return m_reader.Rewind(); }
  bool Continuous() const override { return false; }

 private:
  FILE* m_file;
  PacketReader m_reader;
};

// A file held in memory: each pass is written from the original with its times moved on.
class MemorySource : public TsReplay::Source {
 public:
  MemorySource(std::shared_ptr<const std::vector<uint8_t>> pass, uint32_t errors,
               TsReplayLoop loop, int64_t machineUtc)
      : m_original(std::move(pass)), m_loop(std::move(loop)), m_errors(errors) {
    m_loop.SetMachineUtc(machineUtc);
    m_loop.MakePass(*m_original, 0, m_pass);
  }
  const uint8_t* Next(uint32_t* errors) override {
    if (m_pos + kPacket > m_pass.size()) return nullptr;
    if (m_pos == 0) *errors += m_errors;
    const uint8_t* p = m_pass.data() + m_pos;
    m_pos += kPacket;
    return p;
  }
  bool NextPass() override {
    m_loop.MakePass(*m_original, ++m_passes, m_pass);
    m_pos = 0;
    return true;
  }
  bool Continuous() const override { return m_loop.Continuous(); }

 private:
  std::shared_ptr<const std::vector<uint8_t>> m_original;
  std::vector<uint8_t> m_pass;
  TsReplayLoop m_loop;
  uint32_t m_errors;  // garbage skipped in the file, counted again on each pass
  uint64_t m_passes = 0;
  size_t m_pos = 0;
};

// Larger files are streamed from disk as they are.
constexpr long kMaxHeldFile = 64L << 20;

// The moment the guide of every replay in this process is moved to, so that retuning does not
// shift it.
int64_t GuideMoment() {
  static const int64_t moment = int64_t(std::time(nullptr));
  return moment;
}

// A held file as read and studied, which every replay of it starts from.
struct StudiedFile {
  std::string path;
  off_t size = 0;
  timespec modified{};
  std::shared_ptr<const std::vector<uint8_t>> pass;
  uint32_t errors = 0;
  std::shared_ptr<const TsReplayLoop> loop;
};

// The files studied last: a retune to the same multiplex (every zap tunes, also within one)
// starts its replay at once instead of reading and studying the file again. The file on disk
// decides: one changed since is read again.
class StudiedFiles {
 public:
  std::shared_ptr<const StudiedFile> Find(const std::string& path, const struct stat& st) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
      const StudiedFile& f = **it;
      if (f.path != path) continue;
      if (f.size == st.st_size && f.modified.tv_sec == st.st_mtim.tv_sec &&
          f.modified.tv_nsec == st.st_mtim.tv_nsec) {
        m_files.splice(m_files.begin(), m_files, it);  // the most recent first
        return m_files.front();
      }
      m_files.erase(it);
      return nullptr;
    }
    return nullptr;
  }

  void Keep(std::shared_ptr<const StudiedFile> file) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_files.remove_if([&](const auto& f) { return f->path == file->path; });
    m_files.push_front(std::move(file));
    size_t bytes = 0, count = 0;
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
      bytes += (*it)->pass->size();
      if (++count > kMaxFiles || bytes > kMaxBytes) {
        m_files.erase(it, m_files.end());
        break;
      }
    }
  }

 private:
  // The multiplexes of a receiver's zaps (each held file is 64 MiB at most).
  static constexpr size_t kMaxFiles = 4;
  static constexpr size_t kMaxBytes = size_t(128) << 20;
  std::mutex m_lock;
  std::list<std::shared_ptr<const StudiedFile>> m_files;
};

StudiedFiles& Studied() {
  static StudiedFiles files;
  return files;
}

std::atomic<uint64_t> g_studies{0};

}  // namespace

uint64_t TsReplay::FilesStudied() { return g_studies.load(); }

TsReplay::TsReplay(Sink sink) : m_sink(std::move(sink)) {}

TsReplay::~TsReplay() { Stop(); }

bool TsReplay::Start(const std::string& path) {
  Stop();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    TraceError("TsReplay: cannot open \"%s\"", path.c_str());
    return false;
  }
  std::unique_ptr<Source> source;
  struct stat st {};
  const bool known = fstat(fileno(file), &st) == 0;
  std::shared_ptr<const StudiedFile> studied = known ? Studied().Find(path, st) : nullptr;
  if (studied) {
    std::fclose(file);
  } else if (known && st.st_size <= kMaxHeldFile) {
    PacketReader reader(file);
    auto pass = std::make_shared<std::vector<uint8_t>>();
    pass->reserve(size_t(st.st_size));
    uint32_t errors = 0;
    while (const uint8_t* p = reader.Next(&errors)) pass->insert(pass->end(), p, p + kPacket);
    std::fclose(file);
    if (!pass->empty()) {
      auto f = std::make_shared<StudiedFile>();
      f->path = path;
      f->size = st.st_size;
      f->modified = st.st_mtim;
      f->errors = errors;
      f->loop = std::make_shared<const TsReplayLoop>(*pass, int64_t(std::time(nullptr)),
                                                     GuideMoment());
      f->pass = std::move(pass);
      g_studies.fetch_add(1);
      Studied().Keep(f);
      studied = std::move(f);
    }
  } else {
    uint32_t errors = 0;
    PacketReader reader(file);
    if (reader.Rewind() && reader.Next(&errors) && reader.Rewind())
      source = std::make_unique<FileSource>(file);
    else
      std::fclose(file);
  }
  if (studied)
    source = std::make_unique<MemorySource>(studied->pass, studied->errors, *studied->loop,
                                            int64_t(std::time(nullptr)));
  if (!source) {
    TraceError("TsReplay: \"%s\" holds no transport-stream packet", path.c_str());
    return false;
  }
  m_interrupt = std::make_unique<Interrupt>();
  m_thread = std::thread([this, source = std::move(source), interrupt = m_interrupt.get()] {
    Run(source.get(), interrupt);
  });
  return true;
}

void TsReplay::Stop() {
  if (!m_thread.joinable()) return;
  m_interrupt->Request();
  m_thread.join();
}

void TsReplay::Run(Source* reader, Interrupt* interrupt) {
  ScopedInterrupt scope(interrupt);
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
    const uint8_t* p = reader->Next(&errors);
    if (!p) {
      flush();
      // Without a usable PCR the loop is paced by its size.
      Clock::time_point due = loopStart + kMinLoop;
      if (!pacer.Based()) due = std::max(due, unpacedDue());
      if (!waitUntil(due) || !reader->NextPass()) break;
      if (!reader->Continuous()) {
        discontinuity = true;
        pacer.Reset();
      }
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
