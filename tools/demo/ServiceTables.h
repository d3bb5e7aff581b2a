// The service description table of a multiplex.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/demo/DemoSet.h"

namespace demo {

constexpr uint16_t kSdtPid = 0x0011;

// SDT actual: every service with its type, provider and name; scrambled services with
// free_CA_mode 1 and a CA identifier descriptor. Empty when it would not fit a section.
std::vector<uint8_t> BuildSdt(const MultiplexDef& mux);

}  // namespace demo
