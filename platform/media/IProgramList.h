// The program list of "Zorb PSI": the programs of the current PAT with the streams of their
// PMTs. Read from any thread (copies); Reset from any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::media {

struct ProgramStreamInfo {
  uint8_t streamType;
  uint16_t pid;
};

struct ProgramInfo {
  uint16_t programNumber = 0;
  uint16_t pmtPid = 0;
  bool hasPmt = false;  // the PMT has arrived; pcrPid and streams are valid
  uint16_t pcrPid = 0x1FFF;
  std::vector<ProgramStreamInfo> streams;  // in PMT order
};

class IProgramList {
 public:
  virtual ~IProgramList() = default;
  // In PAT order; program number 0 (network PID) is not a program.
  virtual std::vector<ProgramInfo> GetPrograms() const = 0;
  virtual int32_t GetTransportStreamId() const = 0;  // -1 before the first PAT
  // Forgets the programs; they are learnt again from the next PAT and PMTs.
  virtual void ResetPrograms() = 0;
};

}  // namespace platform::media
