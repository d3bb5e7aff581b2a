// A transport stream of PSI/SI only, for the decoder throughput comparison: the demo set's first
// multiplex as the actual transport stream (PAT, CAT, PMTs, NIT, SDT, EIT present/following and
// schedule, TDT, TOT) and the SDT and EIT of the other multiplexes as the "other" tables, sent
// round after round until the stream reaches the asked size. Every `roundsPerVersion` rounds
// each table of the round gets a new version (and CRC), so a decoder builds it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace si_bench {

struct SiStream {
  std::vector<uint8_t> bytes;  // whole transport packets
  uint64_t sections = 0;       // sections in the stream
  uint64_t newVersions = 0;    // of which the first of their table version
  std::vector<uint16_t> pids;  // PIDs that carry sections
};

SiStream BuildSiStream(size_t bytes, int roundsPerVersion);

}  // namespace si_bench
