#include "tests/teletext/TeletextStream.h"

#include <gtest/gtest.h>

#include <bit>

#include "tests/platform/media/TsBuilder.h"

namespace teletext_test {

namespace {

// The 16 Hamming 8/4 bytes, as the standard lists them for the data values 0..15.
constexpr uint8_t kHamming84[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                    0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};

// Hamming 24/18: data bits D1..D18 at bit positions 3, 5-7, 9-15 and 17-23 (position 1 is the
// first transmitted bit); protection bit P1, P2, P3, P4 and P5 at position 1, 2, 4, 8 and 16
// makes odd the positions it checks (those whose number has its bit set), P6 at 24 all of them.
void AppendHamming2418(TeletextPacket& packet, uint32_t data) {
  constexpr int kDataPositions[18] = {3, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21,
                                      22, 23};
  constexpr uint32_t kChecked[5] = {0x555555, 0x666666, 0x787878, 0x007F80, 0x7F8000};
  uint32_t word = 0;
  for (int d = 0; d < 18; ++d) word |= (data >> d & 1) << (kDataPositions[d] - 1);
  for (int k = 0; k < 5; ++k)
    if (std::popcount(word & kChecked[k]) % 2 == 0) word |= 1u << ((1 << k) - 1);
  if (std::popcount(word) % 2 == 0) word |= 1u << 23;
  packet.insert(packet.end(), {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16)});
}

uint8_t OddParity(char c) {
  const uint8_t v = uint8_t(c) & 0x7F;
  return std::popcount(v) % 2 ? v : uint8_t(v | 0x80);
}

TeletextPacket Address(int magazine, int row) {
  return {kHamming84[(magazine & 7) | (row & 1) << 3], kHamming84[row >> 1 & 0xF]};
}

// The data units carry each byte with its first transmitted bit as the most significant.
uint8_t Reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = uint8_t(r | (b >> i & 1) << (7 - i));
  return r;
}

constexpr uint8_t kEbuTeletext = 0x10, kUnitText = 0x02, kUnitStuffing = 0xFF,
                  kUnitLength = 0x2C, kFramingCode = 0xE4;
constexpr size_t kUnitsPerPes = 3;  // with the PES header, one transport packet

}  // namespace

TeletextPacket HeaderPacket(int page, const std::string& c12c13c14) {
  const int c11c14 = 1 | (c12c13c14.at(0) == '1') << 1 | (c12c13c14.at(1) == '1') << 2 |
                     (c12c13c14.at(2) == '1') << 3;
  TeletextPacket p = Address(page >> 8, 0);
  for (int nibble : {page & 0xF, page >> 4 & 0xF, 0, 0, 0, 0, 0, c11c14})
    p.push_back(kHamming84[nibble]);
  for (int i = 0; i < 32; ++i) p.push_back(OddParity(' '));
  return p;
}

TeletextPacket RowPacket(int magazine, int row, const std::string& text) {
  TeletextPacket p = Address(magazine, row);
  for (size_t i = 0; i < 40; ++i) p.push_back(OddParity(i < text.size() ? text[i] : ' '));
  return p;
}

TeletextPacket DesignationPacket(int magazine, int number, int designation) {
  TeletextPacket p = Address(magazine, number);
  p.push_back(kHamming84[0]);  // designation code 0
  // Triplet 1: page function and coding 0 (a basic level one page), bits 8-14 the set.
  AppendHamming2418(p, uint32_t(designation & 0x7F) << 7);
  for (int triplet = 2; triplet <= 13; ++triplet) AppendHamming2418(p, 0);
  return p;
}

std::vector<uint8_t> TeletextTransportStream(const std::vector<TeletextPacket>& packets,
                                             uint16_t pid) {
  media_test::TsWriter writer;
  for (size_t first = 0; first < packets.size(); first += kUnitsPerPes) {
    media_test::Bytes data = {kEbuTeletext};
    for (size_t i = first; i < first + kUnitsPerPes; ++i) {
      if (i < packets.size()) {
        data.insert(data.end(), {kUnitText, kUnitLength, 0xE0 | 7, kFramingCode});
        for (uint8_t b : packets[i]) data.push_back(Reversed(b));
      } else {
        data.insert(data.end(), {kUnitStuffing, kUnitLength});
        data.insert(data.end(), kUnitLength, 0xFF);
      }
    }
    writer.PesPacket(pid, media_test::Pes(0xBD, data, int64_t(first) * 3600));
  }
  return writer.Data();
}

Record BroadcastPage(const std::string& c12c13c14, int designationPacket, int designation,
                     const std::vector<std::pair<int, std::string>>& rows, int page) {
  const int magazine = page >> 8 & 7;
  std::vector<TeletextPacket> packets;
  if (designationPacket == 29) packets.push_back(DesignationPacket(magazine, 29, designation));
  packets.push_back(HeaderPacket(page, c12c13c14));
  if (designationPacket == 28) packets.push_back(DesignationPacket(magazine, 28, designation));
  for (const auto& [row, text] : rows) packets.push_back(RowPacket(magazine, row, text));
  packets.push_back(HeaderPacket(page | 0xFF, "000"));  // time filling: ends the page
  const std::vector<Record> records = RecordsOfStream(TeletextTransportStream(packets, 0x1F0),
                                                      0x1F0);
  EXPECT_EQ(records.size(), 1u);
  return records.empty() ? Record{} : records.front();
}

}  // namespace teletext_test
