/*
 * Builds sections, PES packets and 188-byte transport packets byte by byte, and adds small helpers
 * for commands, folders and files. Pat and Pmt lay out a payload and hand it to TableSection,
 * which must fix the length field before the CRC is taken over it. TsWriter then cuts finished
 * sections or PES packets into transport packets and appends them to one buffer, drawing the
 * continuity counter of the PID for each packet.
 */
#include "tests/platform/media/TsBuilder.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/ts/Crc32.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"

namespace media_test {

namespace {

// The sum covers all that s holds at the call, length field included, so nothing before it may
// change afterwards. It is appended high byte first.
void AppendCrc(Bytes& s) {
  uint32_t crc = platform::ts::Crc32Mpeg(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<uint8_t>(crc >> shift));
}

// The length counts what follows the first three bytes, so s must have its final size by now, CRC
// included. Eight header bytes, four of payload and four of CRC make 16, which gives 13 and, with
// syntax set, the bytes B0 0D. Only twelve bits are stored, so the length must not exceed 4095.
void PutLength(Bytes& s, bool syntax) {
  size_t length = s.size() - 3;
  s[1] = static_cast<uint8_t>((syntax ? 0xB0 : 0x70) | ((length >> 8) & 0x0F));
  s[2] = static_cast<uint8_t>(length);
}

// Splits a 33-bit time into 3, 8, 7, 8 and 7 bits, with a marker bit set at the end of the first,
// third and fifth byte. For prefix 2 and ts 90000 the bytes are 21 00 05 BF 21.
void PutTimestamp(Bytes& b, uint8_t prefix, int64_t ts) {
  b.push_back(static_cast<uint8_t>((prefix << 4) | (((ts >> 30) & 0x07) << 1) | 1));
  b.push_back(static_cast<uint8_t>(ts >> 22));
  b.push_back(static_cast<uint8_t>(((ts >> 15) & 0x7F) << 1 | 1));
  b.push_back(static_cast<uint8_t>(ts >> 7));
  b.push_back(static_cast<uint8_t>((ts & 0x7F) << 1 | 1));
}

}  // namespace

Bytes TableSection(uint8_t tableId, uint16_t extension, uint8_t version, uint8_t number,
                  uint8_t last, const Bytes& payload) {
  // The version sits in bits 1 to 5, so it must be 0 to 31; version 3 gives 0xC7. Bit 0 marks the
  // table as currently valid.
  Bytes s = {tableId, 0, 0, static_cast<uint8_t>(extension >> 8),
             static_cast<uint8_t>(extension), static_cast<uint8_t>(0xC1 | (version << 1)),
             number, last};
  s.insert(s.end(), payload.begin(), payload.end());
  // Room for the CRC is added only so that PutLength counts it, and dropped again so that
  // AppendCrc does not sum the four placeholder bytes.
  s.resize(s.size() + 4);
  PutLength(s, true);
  s.resize(s.size() - 4);
  AppendCrc(s);
  return s;
}

Bytes ShortSection(uint8_t tableId, const Bytes& payload) {
  Bytes s = {tableId, 0, 0};
  s.insert(s.end(), payload.begin(), payload.end());
  PutLength(s, false);
  return s;
}

Bytes ShortSectionWithCrc(uint8_t tableId, const Bytes& payload) {
  Bytes s = {tableId, 0, 0};
  s.insert(s.end(), payload.begin(), payload.end());
  s.resize(s.size() + 4);
  PutLength(s, false);
  s.resize(s.size() - 4);
  AppendCrc(s);
  return s;
}

Bytes Pat(uint16_t tsId, const std::vector<std::pair<uint16_t, uint16_t>>& programs,
          uint8_t version) {
  Bytes payload;
  for (auto [number, pid] : programs) {
    payload.push_back(static_cast<uint8_t>(number >> 8));
    payload.push_back(static_cast<uint8_t>(number));
    // The three bits above the 13-bit PID are reserved and set to 1: PID 0x100 becomes E1 00.
    payload.push_back(static_cast<uint8_t>(0xE0 | (pid >> 8)));
    payload.push_back(static_cast<uint8_t>(pid));
  }
  return TableSection(0x00, tsId, version, 0, 0, payload);
}

Bytes Pmt(uint16_t program, uint16_t pcrPid,
          const std::vector<std::pair<uint8_t, uint16_t>>& streams, uint8_t version) {
  // F0 00 is a descriptor length of zero under four reserved bits; each stream entry below ends
  // the same way.
  Bytes payload = {static_cast<uint8_t>(0xE0 | (pcrPid >> 8)), static_cast<uint8_t>(pcrPid),
                   0xF0, 0x00};
  for (auto [type, pid] : streams) {
    Bytes entry = {type, static_cast<uint8_t>(0xE0 | (pid >> 8)), static_cast<uint8_t>(pid),
                   0xF0, 0x00};
    payload.insert(payload.end(), entry.begin(), entry.end());
  }
  return TableSection(0x02, program, version, 0, 0, payload);
}

Bytes Pes(uint8_t streamId, const Bytes& payload, int64_t pts, int64_t dts, bool bounded) {
  Bytes header;
  uint8_t flags = pts < 0 ? 0x00 : (dts < 0 ? 0x80 : 0xC0);
  // The prefix must match the flags above: 2 for a PTS alone, 3 for a PTS that a DTS follows, 1
  // for the DTS itself.
  if (pts >= 0) PutTimestamp(header, dts < 0 ? 0x2 : 0x3, pts);
  if (dts >= 0) PutTimestamp(header, 0x1, dts);
  Bytes pes = {0, 0, 1, streamId, 0, 0, 0x80, flags, static_cast<uint8_t>(header.size())};
  pes.insert(pes.end(), header.begin(), header.end());
  pes.insert(pes.end(), payload.begin(), payload.end());
  // Counted from behind the length field. Ten payload bytes with a PTS alone make 9 + 5 + 10 = 24
  // bytes, so 18 is stored. Zero leaves the length open.
  size_t length = bounded ? pes.size() - 6 : 0;
  pes[4] = static_cast<uint8_t>(length >> 8);
  pes[5] = static_cast<uint8_t>(length);
  return pes;
}

void TsWriter::Packet(uint16_t pid, bool unitStart, const uint8_t* payload, size_t size,
                      int64_t pcr) {
  uint8_t p[188];
  std::memset(p, 0xFF, sizeof p);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8));
  p[2] = static_cast<uint8_t>(pid);
  size_t room = 184;
  size_t adaptation = 0;
  if (pcr >= 0) adaptation = 8;
  // Header, adaptation field and payload must fill 188 bytes exactly. With 100 payload bytes the
  // field grows to 84, its length byte says 83 and the payload starts at offset 88. With 183 bytes
  // the field is the length byte alone, holding 0, and has no flags byte.
  if (size < room - adaptation) adaptation = room - size;  // pad with the adaptation field
  p[3] = static_cast<uint8_t>((adaptation ? 0x30 : 0x10) | NextCounter(pid));
  if (adaptation) {
    p[4] = static_cast<uint8_t>(adaptation - 1);
    if (adaptation > 1) p[5] = 0x00;
    if (pcr >= 0) {
      p[5] = 0x10;
      // The PCR counts at 27 MHz and is stored as a 33-bit base at 90 kHz and a 9-bit remainder. A
      // pcr of 27000000 gives base 90000 and ext 0, written as 00 00 AF C8 7E 00.
      int64_t base = pcr / 300, ext = pcr % 300;
      p[6] = static_cast<uint8_t>(base >> 25);
      p[7] = static_cast<uint8_t>(base >> 17);
      p[8] = static_cast<uint8_t>(base >> 9);
      p[9] = static_cast<uint8_t>(base >> 1);
      p[10] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | (ext >> 8));
      p[11] = static_cast<uint8_t>(ext);
    }
  }
  std::memcpy(p + 4 + adaptation, payload, std::min(size, room - adaptation));
  m_data.insert(m_data.end(), p, p + 188);
}

void TsWriter::Raw(uint16_t pid, bool unitStart, const Bytes& payload) {
  uint8_t p[188];
  std::memset(p, 0xFF, sizeof p);
  p[0] = 0x47;
  p[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8));
  p[2] = static_cast<uint8_t>(pid);
  p[3] = static_cast<uint8_t>(0x10 | NextCounter(pid));
  // A payload beyond 184 bytes is cut, so Sections hands over chunks of exactly that size.
  std::memcpy(p + 4, payload.data(), std::min<size_t>(payload.size(), 184));
  m_data.insert(m_data.end(), p, p + 188);
}

void TsWriter::Sections(uint16_t pid, const std::vector<Bytes>& sections, bool pack) {
  std::vector<Bytes> units;
  if (pack) {
    // Packed sections share one pointer field and follow each other without a gap, so only the
    // first starts where that field points.
    Bytes all;
    for (const Bytes& s : sections) all.insert(all.end(), s.begin(), s.end());
    units.push_back(all);
  } else {
    units = sections;
  }
  for (const Bytes& unit : units) {
    Bytes data = {0x00};  // pointer field
    data.insert(data.end(), unit.begin(), unit.end());
    // The pointer field counts as data: a 200-byte section makes 201 bytes, sent as 184 and 17,
    // the second packet stuffed with 167 bytes of 0xFF. Only the first packet has the unit start
    // flag.
    for (size_t off = 0; off < data.size(); off += 184) {
      size_t n = std::min<size_t>(184, data.size() - off);
      Bytes chunk(data.begin() + off, data.begin() + off + n);
      chunk.resize(184, 0xFF);  // stuffing, not an adaptation field
      Raw(pid, off == 0, chunk);
    }
  }
}

void TsWriter::PesPacket(uint16_t pid, const Bytes& pes, int64_t pcr) {
  size_t off = 0;
  bool first = true;
  while (off < pes.size()) {
    // A PCR takes eight bytes of the first packet. A 400-byte PES with one is split into 176, 184
    // and 40 bytes, and the last packet gets an adaptation field of 144. Packet would silently cut
    // anything above this room.
    size_t room = first && pcr >= 0 ? 176 : 184;
    size_t n = std::min(room, pes.size() - off);
    Packet(pid, first, pes.data() + off, n, first ? pcr : -1);
    off += n;
    first = false;
  }
}

int Shell(const std::string& command) {
  int status = system(command.c_str());
  // A command ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ShellOutput(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string TempDir() {
  static std::atomic<int> counter{0};
  std::string dir = platform::JoinPath(platform::Root(), "media-" + std::to_string(counter++));
  platform::MakeDirs(dir);
  return dir;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

const std::string& FfmpegStream() {
  // The static's initialiser runs once, and other threads wait for it. A failed run is remembered
  // too, so later callers get the empty path without another try.
  static const std::string path = [] {
    std::string file = platform::JoinPath(TempDir(), "ffmpeg.ts");
    std::string cmd =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000 -t 2 -c:v mpeg2video -g 12 -c:a mp2 "
        "-mpegts_service_id 0x6D66 -mpegts_pmt_start_pid 0x64 -streamid 0:0x100 "
        "-streamid 1:0x101 -f mpegts '" + file + "'";
    return Shell(cmd) == 0 ? file : std::string();
  }();
  return path;
}

}  // namespace media_test
