// The program-specific tables of a multiplex: PAT, CAT and one PMT per service.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/demo/DemoSet.h"

namespace demo {

constexpr uint16_t kPatPid = 0x0000;
constexpr uint16_t kCatPid = 0x0001;
constexpr uint16_t kNitPid = 0x0010;

// Each returns one complete section; empty when it would not fit a section.
std::vector<uint8_t> BuildPat(const MultiplexDef& mux);
// The CAT names the EMM PID of the CA system; only multiplexes with a scrambled service have one.
std::vector<uint8_t> BuildCat(const MultiplexDef& mux);
std::vector<uint8_t> BuildPmt(const ServiceDef& service);

}  // namespace demo
