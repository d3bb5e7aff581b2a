// Hand-made transport streams for the media tests: sections with their CRC, PES packets, and
// their packetisation with pointer fields, adaptation fields and continuity counters.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace media_test {

using Bytes = std::vector<uint8_t>;

// A long-form section (syntax indicator 1) with its CRC_32.
Bytes TableSection(uint8_t tableId, uint16_t extension, uint8_t version, uint8_t number,
                  uint8_t last, const Bytes& payload);
// A short-form section without CRC (TDT and the like).
Bytes ShortSection(uint8_t tableId, const Bytes& payload);
// A short-form section with a CRC_32 (TOT).
Bytes ShortSectionWithCrc(uint8_t tableId, const Bytes& payload);

Bytes Pat(uint16_t tsId, const std::vector<std::pair<uint16_t, uint16_t>>& programs,
          uint8_t version = 0);
Bytes Pmt(uint16_t program, uint16_t pcrPid,
          const std::vector<std::pair<uint8_t, uint16_t>>& streams, uint8_t version = 0);

// A PES packet with optional PTS/DTS (90 kHz); bounded sets PES_packet_length.
Bytes Pes(uint8_t streamId, const Bytes& payload, int64_t pts, int64_t dts = -1,
          bool bounded = true);

// Writes packets; keeps a continuity counter per PID.
class TsWriter {
 public:
  // Sections, each starting in a new packet with a pointer field (or packed together when
  // `pack` is set), split over as many packets as they need; the last packet is stuffed.
  void Sections(uint16_t pid, const std::vector<Bytes>& sections, bool pack = false);
  // One PES packet over as many packets as it needs (the last one padded by an adaptation
  // field); the first carries a PCR when pcr >= 0.
  void PesPacket(uint16_t pid, const Bytes& pes, int64_t pcr = -1);
  // One raw packet with the given header fields and payload (padded with 0xFF).
  void Raw(uint16_t pid, bool unitStart, const Bytes& payload);
  Bytes& Data() { return m_data; }
  uint8_t NextCounter(uint16_t pid) { return m_counters[pid]++ & 0x0F; }

 private:
  void Packet(uint16_t pid, bool unitStart, const uint8_t* payload, size_t size,
              int64_t pcr = -1);
  Bytes m_data;
  std::map<uint16_t, uint8_t> m_counters;
};

// Runs a command line through the shell; its exit code.
int Shell(const std::string& command);
// Runs a command line and returns its standard output.
std::string ShellOutput(const std::string& command);
// A small transport stream made by ffmpeg (MPEG-2 video PID 0x100, MP2 audio PID 0x101,
// program 0x6D66 with PMT PID 0x64), made once per process; empty when ffmpeg failed.
const std::string& FfmpegStream();
// A fresh temporary folder of this test process.
std::string TempDir();
// The whole file's bytes; empty when it cannot be read.
Bytes ReadFile(const std::string& path);

}  // namespace media_test
