// The network information table of a multiplex and the delivery system descriptors in it.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/demo/DemoSet.h"

namespace demo {

// The delivery system descriptor (tag and length included) that tells a receiver how to tune
// the multiplex: satellite 0x43, cable 0x44 or terrestrial 0x5A. Empty for a tuning record
// whose FEC, modulation or other choice has no code.
std::vector<uint8_t> DeliveryDescriptor(const TuningDef& tuning);

// NIT actual: the network name and, for every multiplex of the network, its delivery system
// descriptor and service list. Empty when it would not fit a section.
std::vector<uint8_t> BuildNit(const MultiplexDef& mux);

}  // namespace demo
