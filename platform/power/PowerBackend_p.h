// The backends behind Power.h. Each request makes its own backend object, so a change of
// LUMIVOX_POWER takes effect at the next request.
#pragma once

#include <memory>
#include <string>

#include "platform/power/Power.h"

namespace platform {

class PowerBackend {
 public:
  virtual ~PowerBackend() = default;
  virtual PowerResult Request(PowerAction action) = 0;
};

std::unique_ptr<PowerBackend> MakeLogindPower();
std::unique_ptr<PowerBackend> MakeDryRunPower();

// Hands a line to the recorder set with SetPowerRecorder.
void RecordPowerLine(const std::string& line);

}  // namespace platform
