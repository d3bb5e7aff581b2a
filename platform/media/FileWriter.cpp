/*
 * Gathers the bytes that reach one input pin and writes them to a file, swapping the stream's own
 * tables for the set ones when the input is transport packets. Samples pass from Receive through
 * ReceivePieces and Take into the buffer, which Flush empties through WriteOut. One mutex covers
 * all of this state, and events go out only after it is released. The first write error sticks
 * until SetFileName is called again, and bytes arriving meanwhile count as lost.
 */
#include "platform/media/FileWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/media/ClassIds.h"
#include "platform/threads/TickClock.h"
#include "platform/trace/Trace.h"

namespace platform::media {

FileWriter::FileWriter()
    : Component(clsid::FileWriter, names::FileWriter), m_clock(&platform::TickCount) {
  m_input = AddPin(std::make_unique<Pin>(*this, "In", PinDirection::Input,
                                         std::vector{MediaType::Anything()}));
  // Put never fills past kBufferSize and clear() keeps the capacity, so streaming causes no
  // reallocation.
  m_buffer.reserve(kBufferSize);
}

void FileWriter::SetClock(TickClock clock) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_clock = clock ? std::move(clock) : TickClock(&platform::TickCount);
}

FileWriter::~FileWriter() {
  std::lock_guard<std::mutex> guard(m_lock);
  CloseLocked();
}

// The old file is closed first because its final flush can still fail, and that error must be
// picked up before the fields are reset for the new file. An empty path only closes. If opening
// fails, no file is set and the counters are already zero.
Result FileWriter::SetFileName(const std::string& path) {
  Result result = Result::Ok;
  Result closeError = Result::Ok;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    CloseLocked();
    if (!m_errorReported) closeError = m_error;  // the old file's last write failed
    m_path.clear();
    m_error = Result::Ok;
    m_errorReported = true;
    m_written = m_lost = 0;
    if (!path.empty()) result = OpenLocked(path);
  }
  if (closeError != Result::Ok) NotifyEvent(GraphEventCode::WriteError, closeError);
  return result;
}

Result FileWriter::OpenLocked(const std::string& path) {
  m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (m_fd < 0) {
    TraceErr("Zorb FileWriter: cannot create \"%s\": %s", path.c_str(), strerror(errno));
    return Result::IoError;
  }
  m_path = path;
  m_sinceTables = m_repetition;  // every file starts with the tables
  return Result::Ok;
}

std::string FileWriter::GetFileName() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_path;
}

Result FileWriter::SetTablePackets(const uint8_t* pat, const uint8_t* pmt, uint32_t repetition) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!pat && !pmt && repetition == 0) {
    m_tables = false;
    return Result::Ok;
  }
  // A rejected call leaves the tables set earlier in force.
  if (!pat || !pmt || repetition == 0 || pat[0] != ts::kSyncByte || pmt[0] != ts::kSyncByte)
    return Result::InvalidArg;
  std::memcpy(m_pat.data(), pat, ts::kPacketSize);
  std::memcpy(m_pmt.data(), pmt, ts::kPacketSize);
  m_pmtPid = ts::PacketPid(pmt);
  m_repetition = repetition;
  // Makes the new tables due before the next packet kept, without waiting out the old interval.
  m_sinceTables = repetition;
  m_tables = true;
  return Result::Ok;
}

Result FileWriter::GetWriteError() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_error;
}

uint64_t FileWriter::GetBytesWritten() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_written;
}

uint64_t FileWriter::GetBytesLost() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lost;
}

Result FileWriter::ChangeState(GraphState, GraphState to) {
  // Stopping flushes but leaves the file open, so a later run goes on at its end.
  if (to == GraphState::Stopped) {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      Flush();
    }
    ReportIfFailed();
  }
  return Result::Ok;
}

void FileWriter::EndOfStream(Pin&) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Flushed before the event, so whoever reacts to the end of the stream finds the buffered
    // bytes already handed to the kernel.
    Flush();
  }
  ReportIfFailed();
  NotifyEvent(GraphEventCode::EndOfStream);
}

bool FileWriter::TransportMode(const uint8_t* data, size_t size) const {
  return m_tables && m_input->ConnectionType().kind == MediaKind::TransportPackets &&
         size % ts::kPacketSize == 0 && data[0] == ts::kSyncByte;
}

void FileWriter::Receive(Pin& input, const Sample& sample) {
  if (!sample.data || !sample.size) return;
  // iovec has no const form; the bytes are only read.
  const iovec piece{const_cast<uint8_t*>(sample.data), sample.size};
  ReceivePieces(input, {&piece, 1}, sample.discontinuity);
}

void FileWriter::ReceivePieces(Pin&, std::span<const iovec> pieces, bool) {
  if (pieces.empty()) return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd < 0) return;  // no file set: not recording
    // Read once per sample, with m_lock held, so a clock must not call back into this object.
    m_now = m_clock();
    Take(pieces);
  }
  ReportIfFailed();
}

void FileWriter::Take(std::span<const iovec> pieces) {
  // The mode is settled for the whole sample before a byte is copied: one unsuitable piece sends
  // all of them through Put unchanged.
  bool packets = m_tables;
  for (size_t n = 0; packets && n < pieces.size(); ++n)
    packets = TransportMode(static_cast<const uint8_t*>(pieces[n].iov_base), pieces[n].iov_len);
  if (packets) {
    for (const iovec& piece : pieces)
      PutPackets(static_cast<const uint8_t*>(piece.iov_base), piece.iov_len);
  } else {
    for (const iovec& piece : pieces)
      Put(static_cast<const uint8_t*>(piece.iov_base), piece.iov_len);
  }
  FlushIfDue();
}

// Only kept packets count towards the interval. With repetition 3 and the tables due, packets A B
// C D E come out as PAT PMT A B C PAT PMT D E, and m_sinceTables is left at 2 for the next sample.
void FileWriter::PutPackets(const uint8_t* data, size_t size) {
  const uint8_t* const end = data + size;
  const uint8_t* run = nullptr;  // the first of the packets taken as they lie
  // Each run is copied as soon as it ends.
  auto endRun = [&](const uint8_t* at) {
    if (run) Put(run, static_cast<size_t>(at - run));
    run = nullptr;
  };
  // In locals, kept in registers over the loop.
  const uint16_t pmtPid = m_pmtPid;
  const uint32_t repetition = m_repetition;
  uint32_t since = m_sinceTables;
  for (const uint8_t* p = data; p < end; p += ts::kPacketSize) {
    const uint16_t pid = ts::PacketPid(p);
    if (pid == 0 || pid == pmtPid) {  // the broadcast's own tables are replaced
      endRun(p);
      continue;
    }
    if (since >= repetition) {
      // The packets before this point must reach the buffer first, or the tables would land ahead
      // of them.
      endRun(p);
      ts::SetContinuity(m_pat.data(), m_patCounter++);
      ts::SetContinuity(m_pmt.data(), m_pmtCounter++);
      Put(m_pat.data(), ts::kPacketSize);
      Put(m_pmt.data(), ts::kPacketSize);
      since = 0;
    }
    if (!run) run = p;
    ++since;
  }
  endRun(end);
  m_sinceTables = since;
}

// With 262,000 of 262,144 bytes buffered, a 500-byte call copies 144, flushes, and starts the next
// buffer with 356. On failure Flush has already counted the buffered bytes, so only the uncopied
// rest is added here.
void FileWriter::Put(const uint8_t* bytes, size_t left) {
  if (m_error != Result::Ok) {
    m_lost += left;
    return;
  }
  while (left > 0) {
    if (m_buffer.empty()) m_bufferedSince = m_now;
    const size_t step = std::min(left, kBufferSize - m_buffer.size());
    m_buffer.insert(m_buffer.end(), bytes, bytes + step);
    bytes += step;
    left -= step;
    if (m_buffer.size() < kBufferSize || Flush()) continue;
    // The write failed: the rest of the bytes is lost with it (and what follows, at the top).
    m_lost += left;
    return;
  }
}

void FileWriter::FlushIfDue() {
  if (!m_buffer.empty() && platform::TickReached(m_now, m_bufferedSince + kFlushIntervalMs))
    Flush();
}

// The buffer is emptied even on failure, and each byte counts once: if 100,000 of 262,144 get out,
// 162,144 are lost.
bool FileWriter::Flush() {
  if (m_buffer.empty() || m_fd < 0) return m_error == Result::Ok;
  const size_t written = m_error == Result::Ok ? WriteOut(m_buffer.data(), m_buffer.size()) : 0;
  m_written += written;
  m_lost += m_buffer.size() - written;
  m_buffer.clear();
  return m_error == Result::Ok;
}

size_t FileWriter::WriteOut(const uint8_t* data, size_t size) {
  size_t written = 0;
  while (written < size) {
    const ssize_t n = write(m_fd, data + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of zero sets no errno, so it is treated as a full disk instead of looping
      // forever.
      int code = n < 0 ? errno : ENOSPC;
      m_error = (code == ENOSPC || code == EDQUOT) ? Result::DiskFull : Result::IoError;
      m_errorReported = false;
      TraceErr("Zorb FileWriter: write to \"%s\" failed: %s", m_path.c_str(), strerror(code));
      return written;
    }
    written += static_cast<size_t>(n);  // a short write goes on from the first byte not taken
  }
  return written;
}

// Some file systems report a failed write only at close, so its result counts too, but an earlier
// error is kept.
void FileWriter::CloseLocked() {
  if (m_fd < 0) return;
  Flush();
  if (close(m_fd) != 0 && m_error == Result::Ok) {
    m_error = Result::IoError;
    m_errorReported = false;
    TraceErr("Zorb FileWriter: closing \"%s\" failed: %s", m_path.c_str(), strerror(errno));
  }
  m_fd = -1;
  m_buffer.clear();
}

void FileWriter::ReportIfFailed() {
  Result error;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_errorReported) return;
    // Claimed under the lock so that only one thread sends the event, which then goes out unlocked
    // so that a handler can call GetWriteError without deadlock.
    m_errorReported = true;
    error = m_error;
  }
  NotifyEvent(GraphEventCode::WriteError, error);
}

}  // namespace platform::media
