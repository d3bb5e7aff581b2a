// The binary archive of the channel list files: a plain little-endian byte stream in the layout
// the class library's archives use, read and written byte for byte the same.
//
// An archive either loads (over the bytes of a file) or stores (into a buffer that is saved as
// a whole). Errors do not throw: the first failure puts the archive into its error state, the
// failing call returns false and leaves its destination untouched, and every later call fails
// as well, so a caller may read a whole record and check once. Archive contents are outside
// input: a count or length that claims more bytes than are left is end of file, the same as a
// truncated file.
//
// Layout of the composite forms:
// - count: 2 bytes below 0xFFFF; else 0xFFFF and 4 bytes below 0xFFFFFFFF; else 0xFFFF,
//   0xFFFFFFFF and 8 bytes.
// - text: a length prefix, then the characters. The prefix is 1 byte below 0xFF; else 0xFF and
//   2 bytes below 0xFFFE; else 0xFF, 0xFFFF and 4 bytes below 0xFFFFFFFF; else 0xFF, 0xFFFF,
//   0xFFFFFFFF and 8 bytes. The ANSI form carries Windows-1252 bytes. The wide form starts with
//   0xFF and 0xFFFE, then a prefix of the same kind counting UTF-16 units, then the units.
//   Texts are written in the ANSI form when Windows-1252 holds them, else in the wide form;
//   both forms are read. Inside the program texts are UTF-8.
//
// Not thread-safe; one archive belongs to one thread at a time.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

template <class T>
concept ArchiveInteger = std::integral<T> && !std::same_as<T, bool>;

class Archive {
 public:
  enum Error {
    ARCHIVE_OK = 0,
    ARCHIVE_END_OF_FILE = 1,  // truncated, or a count or length beyond the bytes left
    ARCHIVE_WRONG_MODE = 2,   // a read on a storing archive or a write on a loading one
    ARCHIVE_FILE_ERROR = 3,   // the file could not be read or written (see GetSystemError)
  };

  // Files above this size are refused on loading: no list file comes near it.
  static constexpr size_t kMaxFileSize = 256u << 20;

  // An empty storing archive.
  Archive();
  // A loading archive over the given bytes.
  explicit Archive(std::vector<uint8_t> bytes);

  bool IsLoading() const { return m_bLoading; }
  bool IsStoring() const { return !m_bLoading; }
  bool IsOk() const { return m_eError == ARCHIVE_OK; }
  Error GetError() const { return m_eError; }
  // errno of the last failed file operation, 0 otherwise.
  int GetSystemError() const { return m_iSystemError; }

  // Loading: bytes not read yet. Storing: 0.
  size_t BytesLeft() const;
  // Loading: bytes read so far. Storing: bytes written.
  size_t GetPosition() const;
  // The stored bytes (storing) or the bytes loaded from (loading).
  const std::vector<uint8_t>& GetBuffer() const { return m_buffer; }

  template <ArchiveInteger T>
  bool Read(T& value);
  bool ReadBytes(void* data, size_t size);
  // A count of elements of at least elementSize bytes each (0 checks nothing beyond the count's
  // own bytes); a count the rest of the archive cannot hold is end of file.
  bool ReadCount(uint64_t& count, size_t elementSize = 1);
  bool ReadString(std::string& text);
  // End of file unless count elements of elementSize bytes are left to read.
  bool Require(uint64_t count, size_t elementSize);

  template <ArchiveInteger T>
  bool Write(T value);
  bool WriteBytes(const void* data, size_t size);
  bool WriteCount(uint64_t count);
  bool WriteString(std::string_view text);

  // Reads when loading, writes when storing.
  template <ArchiveInteger T>
  bool Exchange(T& value) {
    return m_bLoading ? Read(value) : Write(value);
  }
  bool ExchangeString(std::string& text) {
    return m_bLoading ? ReadString(text) : WriteString(text);
  }

  // Turns this archive into a loading archive over the whole file. On failure the archive is
  // in the file error state and holds no bytes.
  bool LoadFromFile(const std::string& path);
  // Saves the stored bytes; the file is replaced only once the new content is complete on disc,
  // so a failed save leaves the old file as it was. Fails on a loading or failed archive.
  bool SaveToFile(const std::string& path);

 private:
  bool Fail(Error error);
  bool CanRead(size_t size);
  bool CanWrite();
  bool ReadLength(uint64_t& length, bool& wide);
  void WriteLength(uint64_t length);
  uint64_t ReadLittleEndian(size_t size);
  void WriteLittleEndian(uint64_t value, size_t size);

  std::vector<uint8_t> m_buffer;
  size_t m_nPosition = 0;
  bool m_bLoading;
  Error m_eError = ARCHIVE_OK;
  int m_iSystemError = 0;
};

template <ArchiveInteger T>
bool Archive::Read(T& value) {
  if (!CanRead(sizeof(T))) return false;
  value = static_cast<T>(ReadLittleEndian(sizeof(T)));
  return true;
}

template <ArchiveInteger T>
bool Archive::Write(T value) {
  if (!CanWrite()) return false;
  WriteLittleEndian(static_cast<uint64_t>(value), sizeof(T));
  return true;
}

}  // namespace platform
