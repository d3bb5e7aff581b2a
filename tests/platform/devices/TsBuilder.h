// Small transport streams for the device tests: sections with CRC, packets, PCR, files, control
// requests, and a receivers.ini fixture. Header-only, shared with the driver tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ts/Crc32.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/devices/Devices.h"
#include "platform/devices/ReceiversIni.h"

namespace tsb {

using Bytes = std::vector<uint8_t>;

// A long-form section with the CRC filled in.
inline Bytes Section(uint8_t tableId, uint16_t extension, uint8_t version, const Bytes& body) {
  size_t length = 5 + body.size() + 4;  // after the length field
  Bytes s;
  s.reserve(3 + length);
  for (uint8_t b : {tableId, uint8_t(0xB0 | (length >> 8)), uint8_t(length),
                    uint8_t(extension >> 8), uint8_t(extension), uint8_t(0xC1 | (version << 1)),
                    uint8_t(0), uint8_t(0)})
    s.push_back(b);
  for (uint8_t b : body) s.push_back(b);
  uint32_t crc = platform::ts::Crc32Mpeg(s.data(), s.size());
  for (int i = 3; i >= 0; --i) s.push_back(uint8_t(crc >> (8 * i)));
  return s;
}

inline Bytes Pat(uint16_t tsid, const std::vector<std::pair<uint16_t, uint16_t>>& programs) {
  Bytes body;
  for (auto [number, pid] : programs) {
    body.insert(body.end(), {uint8_t(number >> 8), uint8_t(number), uint8_t(0xE0 | pid >> 8),
                             uint8_t(pid)});
  }
  return Section(0x00, tsid, 0, body);
}

inline Bytes Pmt(uint16_t program, uint16_t pcrPid, uint8_t version = 0) {
  Bytes body = {uint8_t(0xE0 | pcrPid >> 8), uint8_t(pcrPid), 0xF0, 0x00,
                0x02, uint8_t(0xE0 | pcrPid >> 8), uint8_t(pcrPid), 0xF0, 0x00};
  return Section(0x02, program, version, body);
}

// The section split into packets of the PID (pointer field 0, stuffing 0xFF).
inline std::vector<Bytes> Packetize(uint16_t pid, const Bytes& section, uint8_t* cc) {
  std::vector<Bytes> packets;
  size_t pos = 0;
  bool first = true;
  while (pos < section.size() || first) {
    Bytes p(188, 0xFF);
    p[0] = 0x47;
    p[1] = uint8_t((first ? 0x40 : 0) | (pid >> 8));
    p[2] = uint8_t(pid);
    p[3] = uint8_t(0x10 | (*cc & 0x0F));
    *cc = uint8_t((*cc + 1) & 0x0F);
    size_t at = 4;
    if (first) p[at++] = 0;
    size_t n = std::min(section.size() - pos, size_t(188) - at);
    std::copy(section.begin() + long(pos), section.begin() + long(pos + n), p.begin() + long(at));
    pos += n;
    first = false;
    packets.push_back(p);
  }
  return packets;
}

// An adaptation-only packet carrying a PCR (27 MHz).
inline Bytes PcrPacket(uint16_t pid, int64_t pcr) {
  Bytes p(188, 0xFF);
  int64_t base = pcr / 300, ext = pcr % 300;
  p[0] = 0x47;
  p[1] = uint8_t(pid >> 8);
  p[2] = uint8_t(pid);
  p[3] = 0x20;
  p[4] = 183;
  p[5] = 0x10;
  p[6] = uint8_t(base >> 25);
  p[7] = uint8_t(base >> 17);
  p[8] = uint8_t(base >> 9);
  p[9] = uint8_t(base >> 1);
  p[10] = uint8_t((base & 1) << 7 | 0x7E | (ext >> 8));
  p[11] = uint8_t(ext);
  return p;
}

// A multiplex loop of `loopMs` milliseconds: PAT (program 1 -> PMT 0x100, program 2 -> 0x200),
// both PMTs, PCR packets on 0x101 every 5 ms.
inline std::vector<Bytes> Multiplex(int loopMs = 20, uint16_t tsid = 7) {
  std::vector<Bytes> packets;
  uint8_t cc0 = 0, cc1 = 0, cc2 = 0;
  for (auto& p : Packetize(0, Pat(tsid, {{1, 0x100}, {2, 0x200}}), &cc0)) packets.push_back(p);
  for (auto& p : Packetize(0x100, Pmt(1, 0x101), &cc1)) packets.push_back(p);
  for (auto& p : Packetize(0x200, Pmt(2, 0x101), &cc2)) packets.push_back(p);
  for (int ms = 0; ms < loopMs; ms += 5) packets.push_back(PcrPacket(0x101, int64_t(ms) * 27000));
  return packets;
}

inline std::string WriteTs(const std::string& name, const std::vector<Bytes>& packets) {
  std::string path = platform::JoinPath(platform::Root(), name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& p : packets) out.write(reinterpret_cast<const char*>(p.data()), long(p.size()));
  return path;
}

inline Bytes Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// A control request and what it answered.
struct Answer {
  bool ok;
  Bytes out;
};

inline Answer Send(platform::Device& d, uint32_t code, const Bytes& in = {},
                   uint32_t outSize = 4096) {
  Bytes out(outSize);
  uint32_t returned = 0;
  bool ok = d.Control(code, in.data(), uint32_t(in.size()), out.data(), outSize, &returned);
  out.resize(returned);
  return {ok, out};
}

// Writes receivers.ini into the root and makes the device layer read it; clears it afterwards.
class ReceiversFixture : public ::testing::Test {
 protected:
  void UseReceivers(const std::string& text) {
    std::ofstream out(platform::ReceiversIniPath(), std::ios::trunc);
    out << text;
    out.close();
    platform::ReloadDevices();
  }
  void TearDown() override {
    std::remove(platform::ReceiversIniPath().c_str());
    platform::ReloadDevices();
  }
};

}  // namespace tsb
