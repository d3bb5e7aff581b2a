/*
 * Reads a recording in blocks of whole packets and, when paced, waits after each block according
 * to the last PCR found in it. OpenStream sets up the descriptor, the position and the pacer,
 * ReadSome moves them on, and CloseStream gives the descriptor back. One lock covers these and the
 * path, but it is released before the wait so that other callers are not held up by it. The loop
 * and pacing switches are atomics and can change during a replay.
 */
#include "platform/media/TsReplaySource.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <chrono>

#include "platform/media/ClassIds.h"
#include "platform/ts/Packet.h"
#include "platform/threads/Wait.h"
#include "platform/trace/Trace.h"

namespace platform::media {

namespace {
constexpr size_t kChunkPackets = 70;  // about 13 kB: fine-grained enough for pacing

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

TsReplaySource::TsReplaySource()
    : PushSource(clsid::TsReplay, names::TsReplay, MediaType::Of(MediaKind::TransportPackets),
                 kChunkPackets * ts::kPacketSize) {
  SetConsumerPaced(true);  // a recording: a slow receiver holds it back, nothing is dropped
}

TsReplaySource::~TsReplaySource() {
  // ReadSome uses the descriptor, so streaming is stopped before the descriptor is closed.
  StopStreaming();
  CloseStream();
}

// Checks that the file is readable and stores its path. The file is opened later, in OpenStream,
// which can therefore still fail after a successful Load.
Result TsReplaySource::Load(const std::string& path) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  if (access(path.c_str(), R_OK) != 0) {
    int code = errno;  // the trace may change errno
    TraceErr("TS Replay: cannot read \"%s\": %s", path.c_str(), strerror(code));
    return code == ENOENT ? Result::NotFound : Result::IoError;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_path = path;
  return Result::Ok;
}

std::string TsReplaySource::GetFileName() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_path;
}

Result TsReplaySource::OpenStream() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_fd = m_path.empty() ? -1 : open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) {
    TraceErr("TS Replay: cannot open \"%s\"", m_path.c_str());
    return Result::NotFound;
  }
  m_position = 0;
  m_pacer.Restart();
  return Result::Ok;
}

void TsReplaySource::CloseStream() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

// Returns the last PCR in the block on a PID the pacer accepts, or -1 when there is none, which
// makes ReadSome skip the wait.
int64_t TsReplaySource::LastPcr(const uint8_t* data, size_t size) {
  int64_t last = -1;
  for (size_t off = 0; off + ts::kPacketSize <= size; off += ts::kPacketSize) {
    ts::PacketInfo info;
    if (ts::ParsePacket(data + off, &info) != ts::PacketParse::Ok || info.pcr < 0) continue;
    if (m_pacer.Paces(info.pid)) last = info.pcr;
  }
  return last;
}

void TsReplaySource::Pace(int64_t pcr) {
  int64_t delay = m_pacer.DelayUs(pcr, NowUs());
  // The wait is in whole milliseconds: 2700 us sleeps 2 ms, 900 us does not sleep.
  if (delay >= 1000) (void)platform::Sleep(static_cast<uint32_t>(delay / 1000));
}

PushSource::ReadStatus TsReplaySource::ReadSome(uint8_t* buffer, size_t capacity, size_t* got) {
  std::unique_lock<std::mutex> lock(m_lock);
  ssize_t n = pread(m_fd, buffer, capacity, static_cast<off_t>(m_position));
  if (n < 0) {
    if (errno == EINTR) return ReadStatus::Again;
    TraceErr("TS Replay: reading \"%s\" failed: %s", m_path.c_str(), strerror(errno));
    return ReadStatus::Error;
  }
  // A cut packet at the end is left out: 500 bytes read count as 376, and the next read starts at
  // the remaining 124. At the end of the file such a rest gives length 0 and ends the pass.
  size_t length = static_cast<size_t>(n) - static_cast<size_t>(n) % ts::kPacketSize;
  if (length == 0) {
    if (!m_loop) return ReadStatus::End;
    if (m_position == 0) return ReadStatus::End;  // nothing to replay at all
    m_position = 0;
    // The PCRs jump back with the position, so the next pass must not be timed against the last
    // one.
    m_pacer.Reset();
    MarkDiscontinuity();
    return ReadStatus::Again;
  }
  m_position += length;
  int64_t pcr = m_paced ? LastPcr(buffer, length) : -1;
  lock.unlock();
  if (pcr >= 0) Pace(pcr);
  *got = length;
  return ReadStatus::Data;
}

}  // namespace platform::media
