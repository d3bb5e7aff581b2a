#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/ts/Crc32.h"

using platform::ts::Crc32Mpeg;

namespace {

// The CRC as its definition states it: one bit at a time, most significant bit first.
uint32_t BitByBit(const uint8_t* data, size_t length, uint32_t crc) {
  for (size_t i = 0; i < length; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool in = ((data[i] >> bit) & 1) != 0;
      const bool top = (crc & 0x80000000u) != 0;
      crc <<= 1;
      if (in != top) crc ^= 0x04C11DB7u;
    }
  }
  return crc;
}

TEST(TsCrc32, MatchesTheBitwiseDefinitionOnRandomData) {
  std::mt19937 random(20240554);
  std::vector<uint8_t> buffer(4200);
  for (uint8_t& b : buffer) b = static_cast<uint8_t>(random());
  // Every length up to a few blocks, then section-sized ones, from every alignment, and with
  // a running value carried in from earlier data.
  for (int round = 0; round < 2000; ++round) {
    const size_t offset = random() % 8;
    const size_t length = round < 64 ? static_cast<size_t>(round) : random() % 4097;
    const uint32_t start = round % 2 ? 0xFFFFFFFFu : static_cast<uint32_t>(random());
    const uint8_t* data = buffer.data() + offset;
    ASSERT_EQ(Crc32Mpeg(data, length, start), BitByBit(data, length, start))
        << "length " << length << " offset " << offset;
  }
}

TEST(TsCrc32, CheckValueAndSectionsCheckToZero) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Crc32Mpeg(check, sizeof check), 0x0376E6E7u);
  EXPECT_EQ(Crc32Mpeg(check, 0), 0xFFFFFFFFu);

  std::vector<uint8_t> section = {0x00, 0xB0, 0x11, 0x04, 0x01, 0xC3, 0x00, 0x00,
                                  0x00, 0x00, 0xE0, 0x10, 0x6D, 0x66, 0xE0, 0x64};
  const uint32_t crc = Crc32Mpeg(section.data(), section.size());
  for (int shift = 24; shift >= 0; shift -= 8) section.push_back(static_cast<uint8_t>(crc >> shift));
  EXPECT_EQ(Crc32Mpeg(section.data(), section.size()), 0u);
  // Split anywhere, the running value carries over.
  for (size_t cut = 0; cut <= section.size(); ++cut)
    EXPECT_EQ(Crc32Mpeg(section.data() + cut, section.size() - cut, Crc32Mpeg(section.data(), cut)),
              0u)
        << cut;
}

}  // namespace
