// A small transport-stream reader of its own for the demo-set tests: it shares no code with the
// generator, so a mistake there is not repeated here.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace demotest {

// CRC-32/MPEG-2, bit by bit.
uint32_t Crc32(const uint8_t* data, size_t length);

struct Packet {
  uint16_t pid = 0;
  bool payloadStart = false;
  bool transportError = false;
  uint8_t scrambling = 0;
  uint8_t continuity = 0;
  bool hasPayload = false;
  bool adaptationValid = true;  // the adaptation field fits the packet
  bool discontinuity = false;
  bool randomAccess = false;
  bool hasPcr = false;
  uint64_t pcr = 0;  // 27 MHz
  const uint8_t* payload = nullptr;
  size_t payloadSize = 0;
};

// Reads the header and adaptation field of one 188-byte packet.
Packet ParsePacket(const uint8_t* bytes);

// The fields of a long-form section.
struct LongSection {
  uint8_t tableId = 0;
  uint16_t extension = 0;
  uint8_t version = 0;
  uint8_t number = 0;
  uint8_t lastNumber = 0;
  std::vector<uint8_t> body;  // after last_section_number, without the CRC
};
bool ParseLongSection(const std::vector<uint8_t>& section, LongSection& out);

struct Descriptor {
  uint8_t tag;
  std::vector<uint8_t> body;
};
// False when a descriptor runs past the loop.
bool ParseDescriptors(const uint8_t* data, size_t length, std::vector<Descriptor>& out);

class CTsFile {
 public:
  bool Load(const std::string& path, std::string& error);
  size_t PacketCount() const { return m_bytes.size() / 188; }
  Packet At(size_t index) const;

  // Complete sections of a PID in stream order. Sections cut off by the next payload start
  // count in `broken`.
  std::vector<std::vector<uint8_t>> Sections(uint16_t pid, int* broken = nullptr) const;
  // PES packets of a PID, each from one payload start to the next.
  std::vector<std::vector<uint8_t>> PesPackets(uint16_t pid) const;
  std::map<uint16_t, size_t> PidCounts() const;

 private:
  std::vector<uint8_t> m_bytes;
};

// The 33-bit PTS of a PES packet with one; -1 without.
int64_t PesPts(const std::vector<uint8_t>& pes);

// Hamming 8/4 of EN 300 706 read from the bits (data in b2, b4, b6, b8); -1 when a parity
// check fails.
int Hamming84Decode(uint8_t byte);
uint8_t ReverseBitOrder(uint8_t byte);

// demo.ini: sections of key=value lines.
class CIni {
 public:
  bool Load(const std::string& path);
  std::string Get(const std::string& section, const std::string& key) const;
  long Number(const std::string& section, const std::string& key) const;  // -1 when absent
  std::vector<std::string> List(const std::string& section, const std::string& key) const;
  bool Has(const std::string& section) const { return m_values.count(section) != 0; }

 private:
  std::map<std::string, std::map<std::string, std::string>> m_values;
};

// Where the build put the demo set.
std::string DemoDir();
std::string DemoPath(const std::string& name);

}  // namespace demotest
