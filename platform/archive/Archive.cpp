/*
 * Reads and writes a byte buffer of little-endian numbers, counts and strings, and moves it to and
 * from files. An archive either loads, advancing m_nPosition through m_buffer, or stores,
 * appending at the buffer's end. The public calls check mode, error state and remaining size
 * before they touch the buffer, while the little-endian helpers rely on that. The first error
 * stays and makes later reads and writes fail, so a caller may run a whole sequence and check once
 * at the end.
 */
#include "platform/archive/Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/archive/Codepage.h"

namespace platform {

namespace {

// An escape in a short field says that the value follows in the next wider one. The values are
// therefore reserved and cannot be stored as lengths or counts in that field.
constexpr uint8_t kByteEscape = 0xFF;
constexpr uint16_t kWordEscape = 0xFFFF;
constexpr uint16_t kWideMarker = 0xFFFE;
constexpr uint32_t kDwordEscape = 0xFFFFFFFFu;

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : m_fd(fd) {}
  ~FileDescriptor() {
    if (m_fd >= 0) close(m_fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return m_fd; }
  // Closes now and reports whether the close succeeded (late write errors show up here).
  bool Close() {
    // The member is cleared before closing, so the destructor does not close the number again
    // after the system may have given it to another file.
    int fd = m_fd;
    m_fd = -1;
    return close(fd) == 0;
  }

 private:
  int m_fd;
};

// Loops because read may deliver less than asked or be interrupted by a signal. At the end of the
// file read leaves errno alone, so one is set for the caller to report.
bool ReadAll(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the file shrank under us
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

Archive::Archive() : m_bLoading(false) {}

Archive::Archive(std::vector<uint8_t> bytes) : m_buffer(std::move(bytes)), m_bLoading(true) {}

size_t Archive::BytesLeft() const { return m_bLoading ? m_buffer.size() - m_nPosition : 0; }

// While storing, the position is the buffer's end, because writes only append.
size_t Archive::GetPosition() const { return m_bLoading ? m_nPosition : m_buffer.size(); }

// Keeps the first error, since later ones are mostly its consequences. The constant false lets
// callers fail and return in one statement.
bool Archive::Fail(Error error) {
  if (m_eError == ARCHIVE_OK) m_eError = error;
  return false;
}

bool Archive::CanRead(size_t size) {
  if (!IsOk()) return false;
  if (!m_bLoading) return Fail(ARCHIVE_WRONG_MODE);
  if (size > BytesLeft()) return Fail(ARCHIVE_END_OF_FILE);
  return true;
}

bool Archive::CanWrite() {
  if (!IsOk()) return false;
  if (m_bLoading) return Fail(ARCHIVE_WRONG_MODE);
  return true;
}

// Does no bounds check: the caller must have passed CanRead or Require for these bytes. The low
// byte comes first, so 34 12 reads as 0x1234.
uint64_t Archive::ReadLittleEndian(size_t size) {
  uint64_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= uint64_t{m_buffer[m_nPosition + i]} << (8 * i);
  m_nPosition += size;
  return value;
}

void Archive::WriteLittleEndian(uint64_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) m_buffer.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool Archive::ReadBytes(void* data, size_t size) {
  if (!CanRead(size)) return false;
  // An empty buffer may have a null data pointer, which memcpy must not get even for zero bytes.
  if (size > 0) std::memcpy(data, m_buffer.data() + m_nPosition, size);
  m_nPosition += size;
  return true;
}

bool Archive::WriteBytes(const void* data, size_t size) {
  if (!CanWrite()) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  m_buffer.insert(m_buffer.end(), bytes, bytes + size);
  return true;
}

bool Archive::Require(uint64_t count, size_t elementSize) {
  if (!CanRead(0)) return false;
  // Divides instead of multiplying, because a huge count from a damaged file could overflow the
  // product and pass. With 10 bytes left and elements of 4, a count of 3 fails against 2. An
  // element size of 0 skips the test.
  if (elementSize > 0 && count > BytesLeft() / elementSize) return Fail(ARCHIVE_END_OF_FILE);
  return true;
}

bool Archive::ReadCount(uint64_t& count, size_t elementSize) {
  uint16_t word = 0;
  uint32_t dword = 0;
  uint64_t value = 0;
  if (!Read(word)) return false;
  if (word != kWordEscape) {
    value = word;
  } else {
    if (!Read(dword)) return false;
    if (dword != kDwordEscape) {
      value = dword;
    } else if (!Read(value)) {
      return false;
    }
  }
  // The count is handed out only if that many elements can still follow, so a caller may size a
  // container by it.
  if (!Require(value, elementSize)) return false;
  count = value;
  return true;
}

bool Archive::WriteCount(uint64_t count) {
  if (!CanWrite()) return false;
  // The escape value itself needs the wider field: 65534 takes two bytes, 65535 is written as FF
  // FF FF FF 00 00, and 70000 as FF FF 70 11 01 00.
  if (count < kWordEscape) {
    WriteLittleEndian(count, 2);
    return true;
  }
  WriteLittleEndian(kWordEscape, 2);
  if (count < kDwordEscape) {
    WriteLittleEndian(count, 4);
    return true;
  }
  WriteLittleEndian(kDwordEscape, 4);
  WriteLittleEndian(count, 8);
  return true;
}

// A wide marker is recognised only in the first 2-byte field; after it, a 2-byte value of
// 0xFFFE or more leads to the 4-byte field, as the class library reads it.
bool Archive::ReadLength(uint64_t& length, bool& wide) {
  uint8_t byte = 0;
  uint16_t word = 0;
  uint32_t dword = 0;
  wide = false;
  if (!Read(byte)) return false;
  if (byte == kByteEscape) {
    if (!Read(word)) return false;
    if (word == kWideMarker) {
      wide = true;
      if (!Read(byte)) return false;
      // After the marker the length starts afresh with its own byte, and word is overwritten only
      // if that byte is an escape. FF FE FF 03 thus means three wide units, while FF 2C 01 means
      // 300 narrow characters.
      if (byte == kByteEscape && !Read(word)) return false;
    }
  }
  if (byte != kByteEscape) {
    length = byte;
  } else if (word < kWideMarker) {
    length = word;
  } else {
    if (!Read(dword)) return false;
    if (dword == kDwordEscape) return Read(length);
    length = dword;
  }
  return true;
}

void Archive::WriteLength(uint64_t length) {
  if (length < kByteEscape) return WriteLittleEndian(length, 1);
  WriteLittleEndian(kByteEscape, 1);
  // The limit is one lower than in WriteCount, because 0xFFFE in this field would read back as the
  // wide marker. So 65533 still fits and 65534 moves on to four bytes.
  if (length < kWideMarker) return WriteLittleEndian(length, 2);
  WriteLittleEndian(kWordEscape, 2);
  if (length < kDwordEscape) return WriteLittleEndian(length, 4);
  WriteLittleEndian(kDwordEscape, 4);
  WriteLittleEndian(length, 8);
}

bool Archive::ReadString(std::string& text) {
  uint64_t length = 0;
  bool wide = false;
  // The length is checked against the bytes left before anything is allocated, two bytes per unit
  // for wide text. The cast to size_t and the unchecked reads below depend on it.
  if (!ReadLength(length, wide) || !Require(length, wide ? 2 : 1)) return false;
  const auto count = static_cast<size_t>(length);
  if (!wide) {
    text = Cp1252ToUtf8(
        std::string_view(reinterpret_cast<const char*>(m_buffer.data() + m_nPosition), count));
    m_nPosition += count;
    return true;
  }
  std::u16string units(count, u'\0');
  for (auto& unit : units) unit = static_cast<char16_t>(ReadLittleEndian(2));
  text = Utf16ToUtf8(units);
  return true;
}

bool Archive::WriteString(std::string_view text) {
  if (!CanWrite()) return false;
  std::string ansi;
  // Text that fits code page 1252 takes one byte per character. One character outside it makes the
  // whole string wide: U+0141 alone is written as FF FE FF 01 41 01. The wide length counts UTF-16
  // units, so a surrogate pair counts two.
  if (Utf8ToCp1252(text, ansi)) {
    WriteLength(ansi.size());
    m_buffer.insert(m_buffer.end(), ansi.begin(), ansi.end());
    return true;
  }
  const std::u16string units = Utf8ToUtf16(text);
  WriteLittleEndian(kByteEscape, 1);
  WriteLittleEndian(kWideMarker, 2);
  WriteLength(units.size());
  for (char16_t unit : units) WriteLittleEndian(unit, 2);
  return true;
}

bool Archive::LoadFromFile(const std::string& path) {
  // Drops the old content, mode and error first, so a failed archive can be loaded again. After a
  // failed load it stays in loading mode with an empty buffer.
  m_buffer.clear();
  m_nPosition = 0;
  m_bLoading = true;
  m_eError = ARCHIVE_OK;
  m_iSystemError = 0;
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (file.Get() < 0 || fstat(file.Get(), &info) != 0) {
    m_iSystemError = errno;
    return Fail(ARCHIVE_FILE_ERROR);
  }
  if (!S_ISREG(info.st_mode) || static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
    // No system call failed here, so the error number is chosen by hand: too large for a regular
    // file, invalid for anything else.
    m_iSystemError = S_ISREG(info.st_mode) ? EFBIG : EINVAL;
    return Fail(ARCHIVE_FILE_ERROR);
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
  if (!ReadAll(file.Get(), bytes.data(), bytes.size())) {
    m_iSystemError = errno;
    return Fail(ARCHIVE_FILE_ERROR);
  }
  m_buffer = std::move(bytes);
  return true;
}

bool Archive::SaveToFile(const std::string& path) {
  if (!CanWrite()) return false;
  // The data goes to a neighbouring file that replaces the target by rename only after it was
  // written, synced and closed. If an earlier step fails, the old file stays as it was.
  const std::string temporary = path + ".new";
  FileDescriptor file(open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  bool ok = file.Get() >= 0 && WriteAll(file.Get(), m_buffer.data(), m_buffer.size()) &&
            fsync(file.Get()) == 0 && file.Close() && rename(temporary.c_str(), path.c_str()) == 0;
  if (ok) return true;
  // Saved before unlink, which may change errno.
  m_iSystemError = errno;
  unlink(temporary.c_str());
  return Fail(ARCHIVE_FILE_ERROR);
}

}  // namespace platform
