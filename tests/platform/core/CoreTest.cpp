#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/Crc32.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"

namespace {

TEST(Crc32Mpeg, CheckValueAndSectionResidue) {
  const char* check = "123456789";
  EXPECT_EQ(platform::Crc32Mpeg(reinterpret_cast<const uint8_t*>(check), 9), 0x0376E6E7u);
  // A PAT section with its CRC appended checks to zero.
  uint8_t pat[] = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                   0x00, 0x01, 0xE1, 0x00, 0, 0, 0, 0};
  uint32_t crc = platform::Crc32Mpeg(pat, 12);
  pat[12] = crc >> 24;
  pat[13] = crc >> 16;
  pat[14] = crc >> 8;
  pat[15] = crc;
  EXPECT_EQ(platform::Crc32Mpeg(pat, sizeof pat), 0u);
  pat[5] ^= 1;
  EXPECT_NE(platform::Crc32Mpeg(pat, sizeof pat), 0u);
}

TEST(Path, JoinAndMakeDirs) {
  EXPECT_EQ(platform::JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(platform::JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(platform::JoinPath("", "b"), "b");
  EXPECT_EQ(platform::JoinPath("/a", ""), "/a");
  std::string deep = platform::JoinPath(platform::Root(), "x/y/z");
  EXPECT_TRUE(platform::MakeDirs(deep));
  EXPECT_TRUE(platform::IsDir(deep));
  EXPECT_TRUE(platform::MakeDirs(deep));  // already there
  EXPECT_FALSE(platform::IsFile(deep));
}

TEST(Root, ComesFromTheEnvironmentAndHashesShort) {
  EXPECT_EQ(platform::Root(), std::string(getenv("LUMIVOX_ROOT")));
  EXPECT_EQ(platform::RootHash().size(), 12u);
  EXPECT_TRUE(platform::IsDir(platform::RuntimeDir()));
}

}  // namespace
