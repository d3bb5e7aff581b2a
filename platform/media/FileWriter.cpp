#include "platform/media/FileWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cstring>

#include "platform/media/ClassIds.h"
#include "platform/threads/TickClock.h"
#include "platform/trace/Trace.h"

namespace platform::media {

FileWriter::FileWriter()
    : Component(clsid::FileWriter, names::FileWriter), m_clock(&platform::TickCount) {
  m_input = AddPin(std::make_unique<Pin>(*this, "In", PinDirection::Input,
                                         std::vector{MediaType::Anything()}));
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
  if (!pat || !pmt || repetition == 0 || pat[0] != ts::kSyncByte || pmt[0] != ts::kSyncByte)
    return Result::InvalidArg;
  std::memcpy(m_pat.data(), pat, ts::kPacketSize);
  std::memcpy(m_pmt.data(), pmt, ts::kPacketSize);
  m_pmtPid = ts::PacketPid(pmt);
  m_repetition = repetition;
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
    Flush();
  }
  ReportIfFailed();
  NotifyEvent(GraphEventCode::EndOfStream);
}

bool FileWriter::TransportMode(const Sample& sample) const {
  return m_tables && m_input->ConnectionType().kind == MediaKind::TransportPackets &&
         sample.size % ts::kPacketSize == 0 && sample.data[0] == ts::kSyncByte;
}

void FileWriter::Receive(Pin&, const Sample& sample) {
  if (!sample.data || !sample.size) return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_fd < 0) return;  // no file set: not recording
    m_now = m_clock();
    if (TransportMode(sample))
      WritePackets(sample.data, sample.size);
    else
      Append(sample.data, sample.size);
    FlushIfDue();
  }
  ReportIfFailed();
}

void FileWriter::WritePackets(const uint8_t* data, size_t size) {
  for (size_t off = 0; off < size; off += ts::kPacketSize) {
    const uint8_t* p = data + off;
    uint16_t pid = ts::PacketPid(p);
    if (pid == 0 || pid == m_pmtPid) continue;
    if (m_sinceTables >= m_repetition) WriteTables();
    Append(p, ts::kPacketSize);
    ++m_sinceTables;
  }
}

void FileWriter::WriteTables() {
  ts::SetContinuity(m_pat.data(), m_patCounter++);
  ts::SetContinuity(m_pmt.data(), m_pmtCounter++);
  Append(m_pat.data(), ts::kPacketSize);
  Append(m_pmt.data(), ts::kPacketSize);
  m_sinceTables = 0;
}

void FileWriter::Append(const uint8_t* data, size_t size) {
  if (m_error != Result::Ok) {
    m_lost += size;
    return;
  }
  if (m_buffer.size() + size > kBufferSize && !Flush()) {
    m_lost += size;
    return;
  }
  if (size >= kBufferSize) {
    if (WriteOut(data, size)) m_written += size;
    else m_lost += size;
    return;
  }
  if (m_buffer.empty()) m_bufferedSince = m_now;
  m_buffer.insert(m_buffer.end(), data, data + size);
}

void FileWriter::FlushIfDue() {
  if (!m_buffer.empty() && platform::TickReached(m_now, m_bufferedSince + kFlushIntervalMs))
    Flush();
}

bool FileWriter::Flush() {
  if (m_buffer.empty() || m_fd < 0) return m_error == Result::Ok;
  bool ok = WriteOut(m_buffer.data(), m_buffer.size());
  if (ok) m_written += m_buffer.size();
  else m_lost += m_buffer.size();
  m_buffer.clear();
  return ok;
}

bool FileWriter::WriteOut(const uint8_t* data, size_t size) {
  if (m_error != Result::Ok) return false;
  while (size > 0) {
    ssize_t n = write(m_fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int code = n < 0 ? errno : ENOSPC;
      m_error = (code == ENOSPC || code == EDQUOT) ? Result::DiskFull : Result::IoError;
      m_errorReported = false;
      TraceErr("Zorb FileWriter: write to \"%s\" failed: %s", m_path.c_str(), strerror(code));
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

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
    m_errorReported = true;
    error = m_error;
  }
  NotifyEvent(GraphEventCode::WriteError, error);
}

}  // namespace platform::media
