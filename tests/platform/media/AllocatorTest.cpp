#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/media/GstSupport.h"

namespace {

// Whether the page holding the address is in memory.
bool Resident(const void* address) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  unsigned char state = 0;
  void* start = reinterpret_cast<void*>(uintptr_t(address) / page * page);
  return mincore(start, page, &state) == 0 && (state & 1) != 0;
}

// Blocks freed between two blocks still in use stay in the middle of the arena, where the
// allocator's own trimming of its top never reaches; their pages stay resident until trimmed.
TEST(AllocatorTest, TrimGivesBackThePagesOfBlocksFreedInTheMiddle) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator holds freed blocks back itself";
#endif
  constexpr size_t kBlock = 64 * 1024;  // below the allocator's mapping threshold
  constexpr int kBlocks = 32;
  std::vector<char*> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), 0x5A, kBlock);
  }
  for (int i = 1; i < kBlocks - 1; ++i) std::free(blocks[i]);
  const char* middle = blocks[kBlocks / 2] + kBlock / 2;
  ASSERT_TRUE(Resident(middle)) << "the freed block's pages went without a trim";

  platform::media::gst::TrimAllocator();

  EXPECT_FALSE(Resident(middle));
  EXPECT_TRUE(Resident(blocks[0] + kBlock / 2));  // a block in use keeps its pages
  EXPECT_EQ(blocks[kBlocks - 1][kBlock / 2], 0x5A);
  std::free(blocks[0]);
  std::free(blocks[kBlocks - 1]);
}

}  // namespace
