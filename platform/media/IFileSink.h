// The file writer's interfaces: the file it writes to, and the transport-stream table insertion
// with its write-error report. Any thread; a file change applies from the next sample on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/media/Result.h"

namespace platform::media {

class IFileSink {
 public:
  virtual ~IFileSink() = default;
  // Closes the current file (writing out what is buffered) and creates or truncates the new
  // one; an empty name only closes. IoError when the file cannot be created.
  virtual Result SetFileName(const std::string& path) = 0;
  virtual std::string GetFileName() const = 0;
};

class IFileWriterConfig {
 public:
  virtual ~IFileWriterConfig() = default;
  // In transport-stream mode (input of transport packets) the two 188-byte packets are written
  // before the first packet of each file and again after every `repetition` packets, each time
  // with the next continuity counter of their PID; packets of PID 0 and of the PMT's PID in the
  // input are left out, since these tables replace them. (nullptr, nullptr, 0) turns it off;
  // packets without the sync byte, or a repetition of 0 with packets, give InvalidArg.
  virtual Result SetTablePackets(const uint8_t* pat, const uint8_t* pmt, uint32_t repetition) = 0;
  // Ok while everything reached the file; DiskFull or IoError after a failed write. From then
  // on the file gets nothing more and the lost bytes are counted, until a new file is set.
  virtual Result GetWriteError() const = 0;
  virtual uint64_t GetBytesWritten() const = 0;
  virtual uint64_t GetBytesLost() const = 0;
};

}  // namespace platform::media
