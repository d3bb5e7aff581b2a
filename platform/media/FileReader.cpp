/*
 * Reads a loaded file block by block from a position of its own and gives the blocks to the push
 * source through ReadSome. The lock covers the descriptor, path and position, so the position can
 * be queried or moved between two reads. In packet mode blocks are cut to whole packets and a lost
 * sync is searched for; at the end of the file the reader either finishes or waits for more.
 */
#include "platform/media/FileReader.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/media/ClassIds.h"
#include "platform/ts/Packet.h"
#include "platform/trace/Trace.h"

namespace platform::media {

FileReader::FileReader()
    : FileReader(clsid::FileReader, names::FileReader, MediaType::AnyOf(MediaMajor::Stream),
                 false) {}

FileReader::FileReader(const Guid& classId, std::string name, const MediaType& type,
                       bool packets)
    // A multiple of the packet size, so that aligned reads stay aligned; small, so that the
    // read position moves with what is played rather than in leaps.
    : PushSource(classId, std::move(name), type, 64 * ts::kPacketSize),
      m_packets(packets),
      m_follow(packets) {
  SetConsumerPaced(true);  // a file is read as fast as the graph takes it, never dropped
}

FileReader::~FileReader() {
  // Streaming has to end before the descriptor is closed and while this class's ReadSome still
  // exists.
  StopStreaming();
  if (m_fd >= 0) close(m_fd);
}

TsReader::TsReader()
    : FileReader(clsid::TStreamReader, names::TsReader,
                 MediaType::Of(MediaKind::TransportPackets), true) {}

// The new file is opened and checked before the old one is closed, so a failed Load leaves the
// earlier file and position in place.
Result FileReader::Load(const std::string& path) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // The code is taken before close can change errno. A directory opens but is no regular file,
    // so it gives EINVAL and thus IoError.
    int code = fd < 0 ? errno : EINVAL;
    if (fd >= 0) close(fd);
    TraceErr("%s: cannot open \"%s\": %s", Name().c_str(), path.c_str(), strerror(code));
    return code == ENOENT ? Result::NotFound : Result::IoError;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_fd >= 0) close(m_fd);
  m_fd = fd;
  m_path = path;
  m_position = 0;
  return Result::Ok;
}

std::string FileReader::GetFileName() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_path;
}

Result FileReader::GetSizeAndPosition(uint64_t* size, uint64_t* position) const {
  std::lock_guard<std::mutex> guard(m_lock);
  struct stat st;
  // Asked anew each time, so a growing file shows its current size.
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return Result::NotFound;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  if (position) *position = m_position;
  return Result::Ok;
}

Result FileReader::SetPosition(uint64_t position) {
  std::lock_guard<std::mutex> guard(m_lock);
  struct stat st;
  if (m_fd < 0 || fstat(m_fd, &st) != 0) return Result::NotFound;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (position > size) position = size;
  // Rounds down to a packet boundary after the clamp: 2000 in a file of 1000 bytes becomes 1000,
  // then 940.
  if (m_packets) position -= position % ts::kPacketSize;
  m_position = position;
  MarkDiscontinuity();
  return Result::Ok;
}

Result FileReader::OpenStream() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_fd >= 0) return Result::Ok;
  TraceErr("%s: no file loaded", Name().c_str());
  return Result::NotFound;
}

PushSource::ReadStatus FileReader::AtEnd() {
  if (!m_follow) return ReadStatus::End;
  (void)platform::Sleep(kFollowPollMs);
  return ReadStatus::Again;
}

PushSource::ReadStatus FileReader::ReadSome(uint8_t* buffer, size_t capacity, size_t* got) {
  std::unique_lock<std::mutex> lock(m_lock);
  // Reads at m_position and leaves it alone; it advances only once the bytes are accepted.
  ssize_t n = pread(m_fd, buffer, capacity, static_cast<off_t>(m_position));
  if (n < 0) {
    if (errno == EINTR) return ReadStatus::Again;
    TraceErr("%s: reading \"%s\" failed: %s", Name().c_str(), m_path.c_str(), strerror(errno));
    return ReadStatus::Error;
  }
  size_t length = static_cast<size_t>(n);
  if (m_packets && length > 0 && buffer[0] != ts::kSyncByte) {
    SkipToSync(buffer, length);
    return ReadStatus::Again;
  }
  // An incomplete last packet stays unread: of 500 bytes 376 go out, and the other 124 are read
  // again next time. Less than one packet counts as the end of the file.
  if (m_packets) length -= length % ts::kPacketSize;
  if (length == 0) {
    // AtEnd may sleep, so the lock is released first and position calls need not wait for it.
    lock.unlock();
    return AtEnd();
  }
  m_position += length;
  *got = length;
  return ReadStatus::Data;
}

// The position is off the packet sync (a damaged file): moves to the next sync byte that the
// next packet confirms, so the next read starts there.
void FileReader::SkipToSync(const uint8_t* buffer, size_t length) {
  // The search starts one byte on, past the byte that failed, so a sync found 99 bytes into it
  // moves the position by 100.
  m_position += 1 + ts::FindSync(buffer + 1, length - 1);
  MarkDiscontinuity();
}

}  // namespace platform::media
