// The service selection of "CyberLink Demux": which program's video and audio leave its
// "Video" and "Audio" pins. Any thread; a change applies from the next input sample on.
#pragma once

#include <cstdint>

#include "platform/media/Result.h"

namespace platform::media {

// A PID of -1 is taken from the PAT and the program's PMT: the program's first video stream
// of the "Video" pin's kind (MPEG-1/2 video or H.264) and its first audio stream of the
// "Audio" pin's kind (MPEG audio, or AC-3 of stream type 0x81). A PID of 0 leaves that pin
// without a stream. A program number of 0 clears the selection.
struct CyberServicePids {
  int32_t programNumber = 0;
  int32_t pmtPid = -1;
  int32_t videoPid = -1;
  int32_t audioPid = -1;
};

class ICyberDemux {
 public:
  virtual ~ICyberDemux() = default;
  // Forgets the selection and the programs learnt so far.
  virtual Result ResetDemux() = 0;
  // InvalidArg for a program number outside 0..65535 or a PID outside -1..8191.
  virtual Result SelectService(const CyberServicePids& pids) = 0;
  // The PIDs in use now (-1 while a stream is still being looked up in the PMT).
  virtual CyberServicePids GetSelection() const = 0;
};

}  // namespace platform::media
