/*
 * Decodes transport stream files from their raw bytes and reads ini files, so that tests can
 * compare the two. CTsFile holds the whole file, and its other methods walk it packet by packet
 * through ParsePacket, so Load must have returned true first. Sections and PesPackets join
 * payloads into byte vectors, which ParseLongSection, ParseDescriptors and PesPts then take apart.
 * None of these checks a CRC: that is left to the caller, with Crc32.
 */
#include "tests/tools/TsCheck.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace demotest {

// Run over a whole section with its CRC field included, this gives 0 when the section is intact.
// No bytes give the start value, 0xFFFFFFFF.
uint32_t Crc32(const uint8_t* data, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      bool in = (data[i] >> bit) & 1;
      bool top = crc >> 31;
      crc <<= 1;
      if (in != top) crc ^= 0x04C11DB7u;
    }
  }
  return crc;
}

bool ParseLongSection(const std::vector<uint8_t>& s, LongSection& out) {
  // The least is 8 header bytes and 4 of CRC. On false, out is left as it was.
  if (s.size() < 12 || !(s[1] & 0x80)) return false;
  size_t length = size_t(s[1] & 0x0F) << 8 | s[2];
  // The length field counts what follows the first three bytes: B0 0D gives 13, so the section
  // must have 16 bytes, and the body gets 4 of them.
  if (length + 3 != s.size()) return false;
  out.tableId = s[0];
  out.extension = uint16_t(s[3] << 8 | s[4]);
  out.version = (s[5] >> 1) & 0x1F;
  out.number = s[6];
  out.lastNumber = s[7];
  out.body.assign(s.begin() + 8, s.end() - 4);
  return true;
}

bool ParseDescriptors(const uint8_t* data, size_t length, std::vector<Descriptor>& out) {
  out.clear();
  size_t at = 0;
  while (at < length) {
    // The order matters: the first test makes sure there is a length byte to read and keeps the
    // second subtraction from wrapping below zero. On false, out keeps the descriptors before the
    // bad one.
    if (length - at < 2 || length - at - 2 < data[at + 1]) return false;
    out.push_back({data[at], std::vector<uint8_t>(data + at + 2, data + at + 2 + data[at + 1])});
    at += 2 + data[at + 1];
  }
  return true;
}

bool CTsFile::Load(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path;
    return false;
  }
  m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (m_bytes.empty() || m_bytes.size() % 188 != 0) {
    error = path + " is not a whole number of packets";
    return false;
  }
  for (size_t i = 0; i < m_bytes.size(); i += 188) {
    if (m_bytes[i] != 0x47) {
      error = path + ": no sync byte at packet " + std::to_string(i / 188);
      return false;
    }
  }
  return true;
}

// The index is not checked and must be below PacketCount. The packet's payload points into
// m_bytes, so it is valid only while this object lives and is not loaded again.
Packet CTsFile::At(size_t index) const { return ParsePacket(m_bytes.data() + index * 188); }

Packet ParsePacket(const uint8_t* b) {
  Packet p;
  p.transportError = b[1] & 0x80;
  p.payloadStart = b[1] & 0x40;
  p.pid = uint16_t((b[1] & 0x1F) << 8 | b[2]);
  p.scrambling = b[3] >> 6;
  p.continuity = b[3] & 0x0F;
  bool hasAdaptation = b[3] & 0x20;
  p.hasPayload = b[3] & 0x10;
  size_t at = 4;
  if (hasAdaptation) {
    size_t length = b[4];
    // A length of 183 fills the packet (4 + 1 + 183 = 188) and leaves no room for a payload; with
    // a payload it is 182 at most. After this return hasPayload may be true while payloadSize is
    // 0.
    if (length > 183 || (length == 183 && p.hasPayload) || (length < 183 && !p.hasPayload)) {
      p.adaptationValid = false;
      return p;
    }
    // A length of 0 is a single stuffing byte: there is no flags byte to read.
    if (length > 0) {
      p.discontinuity = b[5] & 0x80;
      p.randomAccess = b[5] & 0x40;
      p.hasPcr = b[5] & 0x10;
      if (p.hasPcr && length < 7) {
        p.adaptationValid = false;
        return p;
      }
      if (p.hasPcr) {
        // A base of 33 bits counts at 90 kHz and an extension of 9 bits counts the 27 MHz ticks
        // between. Bytes 00 00 00 01 80 05 give base 3 and extension 5, so 3 * 300 + 5 = 905.
        uint64_t base = uint64_t(b[6]) << 25 | uint64_t(b[7]) << 17 | uint64_t(b[8]) << 9 |
                        uint64_t(b[9]) << 1 | b[10] >> 7;
        p.pcr = base * 300 + ((b[10] & 1u) << 8 | b[11]);
      }
    }
    at = 5 + length;
  }
  if (p.hasPayload) {
    p.payload = b + at;
    p.payloadSize = 188 - at;
  }
  return p;
}

std::vector<std::vector<uint8_t>> CTsFile::Sections(uint16_t pid, int* broken) const {
  std::vector<std::vector<uint8_t>> sections;
  std::vector<uint8_t> buffer;
  bool inSection = false;
  // Moves each complete section from the front of the buffer to the result. An unfinished one
  // stays there until a later packet brings the rest.
  auto extract = [&] {
    while (buffer.size() >= 3 && buffer[0] != 0xFF) {
      size_t length = 3 + (size_t(buffer[1] & 0x0F) << 8 | buffer[2]);
      if (buffer.size() < length) return;
      sections.emplace_back(buffer.begin(), buffer.begin() + long(length));
      buffer.erase(buffer.begin(), buffer.begin() + long(length));
    }
    if (!buffer.empty() && buffer[0] == 0xFF) {  // stuffing up to the packet's end
      buffer.clear();
      inSection = false;
    }
  };
  for (size_t i = 0; i < PacketCount(); ++i) {
    Packet p = At(i);
    if (p.pid != pid || !p.hasPayload || p.payloadSize == 0) continue;
    if (p.payloadStart) {
      size_t pointer = p.payload[0];
      if (pointer + 1 > p.payloadSize) continue;
      if (inSection) {
        // The pointer counts the bytes that still belong to the section under way. With pointer 5,
        // payload bytes 1 to 5 finish the old section and the new one starts at byte 6. What is
        // still left over after that was cut off.
        buffer.insert(buffer.end(), p.payload + 1, p.payload + 1 + pointer);
        extract();
        if (inSection && !buffer.empty() && broken) ++*broken;
      }
      buffer.assign(p.payload + 1 + pointer, p.payload + p.payloadSize);
      inSection = true;
      extract();
    } else if (inSection) {
      buffer.insert(buffer.end(), p.payload, p.payload + p.payloadSize);
      extract();
    }
  }
  // A section still unfinished at the end of the file is dropped and not counted in broken.
  return sections;
}

std::vector<std::vector<uint8_t>> CTsFile::PesPackets(uint16_t pid) const {
  std::vector<std::vector<uint8_t>> packets;
  for (size_t i = 0; i < PacketCount(); ++i) {
    Packet p = At(i);
    if (p.pid != pid || !p.hasPayload) continue;
    if (p.payloadStart) packets.emplace_back();
    // Payload before the first start has no packet to join and is skipped. The last packet is kept
    // even if the file ends within it.
    if (!packets.empty())
      packets.back().insert(packets.back().end(), p.payload, p.payload + p.payloadSize);
  }
  return packets;
}

std::map<uint16_t, size_t> CTsFile::PidCounts() const {
  std::map<uint16_t, size_t> counts;
  for (size_t i = 0; i < PacketCount(); ++i) ++counts[At(i).pid];
  return counts;
}

int64_t PesPts(const std::vector<uint8_t>& pes) {
  if (pes.size() < 14 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1 || !(pes[7] & 0x80)) return -1;
  const uint8_t* t = pes.data() + 9;
  // The 33 bits lie in groups of 3, 8, 7, 8 and 7, with marker bits between that the shifts drop.
  // Bytes 21 00 05 BF 21 give 65536 + 24448 + 16 = 90000, one second.
  return int64_t(t[0] >> 1 & 0x07) << 30 | int64_t(t[1]) << 22 | int64_t(t[2] >> 1) << 15 |
         int64_t(t[3]) << 7 | int64_t(t[4] >> 1);
}

int Hamming84Decode(uint8_t byte) {
  auto b = [byte](int n) { return (byte >> (n - 1)) & 1; };
  bool a = b(1) ^ b(2) ^ b(6) ^ b(8), c = b(2) ^ b(3) ^ b(4) ^ b(8), d = b(2) ^ b(4) ^ b(5) ^ b(6);
  bool all = __builtin_popcount(byte) & 1;
  // All four parities must be odd. 0x15 passes and decodes to 0; 0x14, one bit away, is refused
  // rather than corrected.
  if (!a || !c || !d || !all) return -1;
  return b(2) | b(4) << 1 | b(6) << 2 | b(8) << 3;
}

uint8_t ReverseBitOrder(uint8_t v) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i)
    if (v & (1 << i)) out = uint8_t(out | 1 << (7 - i));
  return out;
}

bool CIni::Load(const std::string& path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line, section;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // Creates the section even if no keys follow, so that Has finds it.
      m_values[section];
      continue;
    }
    size_t equals = line.find('=');
    // Split at the first "=", so a value may contain more of them. Nothing is trimmed, and a
    // repeated key keeps its last value.
    if (equals != std::string::npos)
      m_values[section][line.substr(0, equals)] = line.substr(equals + 1);
  }
  return true;
}

// A missing key and an empty value both give "". Looking up with find adds no section, which would
// change what Has answers.
std::string CIni::Get(const std::string& section, const std::string& key) const {
  auto s = m_values.find(section);
  if (s == m_values.end()) return "";
  auto k = s->second.find(key);
  return k == s->second.end() ? "" : k->second;
}

long CIni::Number(const std::string& section, const std::string& key) const {
  std::string value = Get(section, key);
  char* end = nullptr;
  long number = std::strtol(value.c_str(), &end, 10);
  // The whole value must be a number: "12x" stops at the x and gives -1.
  return value.empty() || *end ? -1 : number;
}

std::vector<std::string> CIni::List(const std::string& section, const std::string& key) const {
  std::vector<std::string> items;
  std::string value = Get(section, key), item;
  for (char c : value) {
    if (c == ',') {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  // A comma at the end adds no empty item, but one in the middle does: "1,2," gives two items,
  // "1,,2" three.
  if (!item.empty()) items.push_back(item);
  return items;
}

std::string DemoDir() { return LUMIVOX_DEMO_DIR; }

std::string DemoPath(const std::string& name) { return DemoDir() + "/" + name; }

}  // namespace demotest
