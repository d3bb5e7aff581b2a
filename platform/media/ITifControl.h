// The transport information filter's PID list: the PIDs of service information it takes from
// the demultiplexer. The tuning code deletes them after a tune so the demultiplexer drops that
// load. PIDs are checked to 0..8191; a list with one out of range is refused whole.
// Any thread; a change applies from the next input sample on.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/media/Result.h"

namespace platform::media {

class ITifControl {
 public:
  virtual ~ITifControl() = default;
  virtual Result AddPids(std::span<const uint32_t> pids) = 0;
  // PIDs not in the list are ignored.
  virtual Result RemovePids(std::span<const uint32_t> pids) = 0;
  virtual Result CountPids(uint32_t* count) const = 0;
  // In ascending order.
  virtual Result ListPids(std::vector<uint32_t>* pids) const = 0;
};

}  // namespace platform::media
