// One multiplex of the demo set: its encoded elementary streams packed into PES packets, its
// teletext, and the repeated PSI/SI tables, multiplexed into one loop and written to a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/demo/DemoSet.h"
#include "tools/demo/Encoder.h"
#include "tools/demo/EventPlan.h"
#include "tools/demo/TsMultiplexer.h"

namespace demo {

// PTS = loop time + this delay: the time every access unit has to reach the decoder.
constexpr int64_t kDecoderDelay = 45000;  // 500 ms

struct MultiplexResult {
  size_t packets = 0;
  uint64_t bitRate = 0;
};

class CMultiplexBuilder {
 public:
  CMultiplexBuilder(const MultiplexDef& mux, const CEncoder& encoder, int64_t utcStart);

  // Builds the loop and writes it to the path (through a temporary file, so a failed run never
  // leaves a half-written stream behind).
  bool Build(const std::string& path, MultiplexResult& result, std::string& error);

 private:
  bool AddElementaryStream(const ServiceDef& service, const StreamDef& stream, std::string& error);
  void AddTeletext(const ServiceDef& service, const StreamDef& stream,
                   const std::vector<EventDef>& plan);
  bool AddTables(std::string& error);
  bool AddProgramTables();  // PAT, CAT, PMTs, NIT, SDT
  bool AddClockTables();    // TDT, TOT
  bool AddEventTables();    // EIT present/following and schedule
  bool AddSection(uint16_t pid, const std::vector<uint8_t>& section, int64_t ready, int64_t slack);
  bool AddRepeated(uint16_t pid, const std::vector<uint8_t>& section, int perLoop, int64_t offset,
                   int64_t slack);

  const MultiplexDef& m_mux;
  const CEncoder& m_encoder;
  int64_t m_utcStart;
  CTsMultiplexer m_multiplexer;
};

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error);

}  // namespace demo
