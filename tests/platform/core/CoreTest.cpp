/*
 * Tests the CRC of transport stream sections, the path and file helpers, and the root folder on
 * which the other platform paths rest. The file tests work on the real file system in folders
 * below platform::Root(), so the program has to run with LUMIVOX_ROOT set to a writable place. The
 * tests share no variables and use different folder names, so their order is free.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ts/Crc32.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"

namespace {

TEST(Crc32Mpeg, CheckValueAndSectionResidue) {
  const char* check = "123456789";
  EXPECT_EQ(platform::ts::Crc32Mpeg(reinterpret_cast<const uint8_t*>(check), 9), 0x0376E6E7u);
  // A PAT section with its CRC appended checks to zero.
  uint8_t pat[] = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00,
                   0x00, 0x01, 0xE1, 0x00, 0, 0, 0, 0};
  // The CRC of the first 12 bytes is stored high byte first. In that byte order, running the CRC
  // on over its own value leaves 0, so a receiver can check a section without cutting the CRC off;
  // one flipped bit leaves another value.
  uint32_t crc = platform::ts::Crc32Mpeg(pat, 12);
  pat[12] = crc >> 24;
  pat[13] = crc >> 16;
  pat[14] = crc >> 8;
  pat[15] = crc;
  EXPECT_EQ(platform::ts::Crc32Mpeg(pat, sizeof pat), 0u);
  pat[5] ^= 1;
  EXPECT_NE(platform::ts::Crc32Mpeg(pat, sizeof pat), 0u);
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

TEST(Path, WriteFileReplacingSetsTheModeAndLeavesNoTemporary) {
  const std::string folder = platform::JoinPath(platform::Root(), "replacing");
  ASSERT_TRUE(platform::MakeDirs(folder));
  const std::string path = platform::JoinPath(folder, "file");
  // With umask 022 a plain open with 0775 would give 0755, so finding 0775 below proves that the
  // mode is set explicitly.
  const mode_t old = umask(022);
  ASSERT_EQ(platform::WriteFileReplacing(path, "old", 0600), 0);
  ASSERT_EQ(platform::WriteFileReplacing(path, "new text", 0775), 0);
  umask(old);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "new text");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0775u) << "the umask takes no bits away";
  EXPECT_FALSE(platform::IsFile(path + ".new"));
  // A temporary of the caller's, and a target that cannot be written: the error, nothing left.
  const std::string own = path + ".mine";
  EXPECT_NE(platform::WriteFileReplacing(platform::JoinPath(folder, "missing/x"), "x", 0600), 0);
  ASSERT_TRUE(platform::MakeDirs(platform::JoinPath(folder, "taken")));
  EXPECT_NE(platform::WriteFileReplacing(platform::JoinPath(folder, "taken"), "x", 0600, own), 0);
  EXPECT_FALSE(platform::IsFile(own));
}

TEST(Root, ComesFromTheEnvironmentAndHashesShort) {
  EXPECT_EQ(platform::Root(), std::string(getenv("LUMIVOX_ROOT")));
  EXPECT_EQ(platform::RootHash().size(), 12u);
  EXPECT_TRUE(platform::IsDir(platform::RuntimeDir()));
}

}  // namespace
