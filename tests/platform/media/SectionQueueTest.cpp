#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "platform/media/SectionQueue.h"

using platform::media::SectionQueue;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Section(size_t size, uint8_t seed) {
  Bytes s(size);
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<uint8_t>(seed + i * 7);
  return s;
}

Bytes TakeFront(SectionQueue& q, uint16_t* pid = nullptr) {
  SectionQueue::Entry e{};
  if (!q.Front(&e)) return {};
  Bytes got(e.data, e.data + e.size);
  if (pid) *pid = e.pid;
  q.Pop();
  return got;
}

TEST(SectionQueue, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
  // 1000 bytes of room: records are the section plus 8 header bytes, rounded up to 8.
  SectionQueue q(1000);
  Bytes a = Section(300, 1), b = Section(301, 2), c = Section(290, 3);
  EXPECT_NE(q.TryPush(0x10, a.data(), a.size()), 0u);  // 312 bytes
  EXPECT_NE(q.TryPush(0x11, b.data(), b.size()), 0u);  // 312
  EXPECT_NE(q.TryPush(0x12, c.data(), c.size()), 0u);  // 304: 928 of 1000 used
  Bytes d = Section(100, 4);
  EXPECT_EQ(q.TryPush(0x13, d.data(), d.size()), 0u) << "full: nothing may be written";

  uint16_t pid = 0;
  EXPECT_EQ(TakeFront(q, &pid), a);
  EXPECT_EQ(pid, 0x10);
  // 72 bytes are left before the end, so the next record starts again at the beginning.
  EXPECT_NE(q.TryPush(0x13, d.data(), d.size()), 0u);
  EXPECT_EQ(TakeFront(q, &pid), b);
  EXPECT_EQ(TakeFront(q, &pid), c);
  EXPECT_EQ(TakeFront(q, &pid), d);
  EXPECT_EQ(pid, 0x13);
  EXPECT_TRUE(q.Empty());
  SectionQueue::Entry e{};
  EXPECT_FALSE(q.Front(&e));
}

TEST(SectionQueue, MarksTellWhatHasBeenConsumed) {
  SectionQueue q(4096);
  Bytes s = Section(100, 9);
  const uint64_t first = q.TryPush(1, s.data(), s.size());
  const uint64_t second = q.TryPush(2, s.data(), s.size());
  ASSERT_NE(first, 0u);
  EXPECT_FALSE(q.Consumed(first));
  // Each record takes 112 bytes (100, the 8-byte header, rounded up to 8).
  EXPECT_EQ(q.MarkWithRoom(4096), second) << "all room: everything consumed";
  EXPECT_EQ(q.MarkWithRoom(4096 - 112), first) << "room for all but the last";
  EXPECT_GT(q.MarkWithRoom(4096 - 111), first);
  EXPECT_EQ(q.MarkWithRoom(100), 0u) << "that much room there is already";
  TakeFront(q);
  EXPECT_TRUE(q.Consumed(first));
  EXPECT_FALSE(q.Consumed(second));
  q.TryPush(3, s.data(), s.size());
  q.Clear();
  EXPECT_TRUE(q.Consumed(second));
  EXPECT_TRUE(q.Empty());
  // The reader goes on behind what was cleared.
  Bytes t = Section(50, 4);
  ASSERT_NE(q.TryPush(4, t.data(), t.size()), 0u);
  uint16_t pid = 0;
  EXPECT_EQ(TakeFront(q, &pid), t);
  EXPECT_EQ(pid, 4);
  EXPECT_TRUE(q.Empty());
}

// One thread writes, another reads, with the queue full much of the time: every section
// arrives once, whole, in order.
TEST(SectionQueue, AProducerAndAConsumerOnTwoThreadsLoseNothing) {
  SectionQueue q(16 * 1024);
  constexpr int kCount = 20000;
  std::thread producer([&] {
    std::mt19937 random(7);
    for (int i = 0; i < kCount; ++i) {
      Bytes s = Section(3 + random() % 4094, static_cast<uint8_t>(i));
      s[0] = static_cast<uint8_t>(i);
      s[1] = static_cast<uint8_t>(i >> 8);
      while (!q.TryPush(static_cast<uint16_t>(i & 0x1FFF), s.data(), s.size()))
        std::this_thread::yield();
    }
  });
  std::mt19937 random(7);
  int bad = 0;
  for (int i = 0; i < kCount;) {
    SectionQueue::Entry e{};
    if (!q.Front(&e)) {
      std::this_thread::yield();
      continue;
    }
    Bytes expected = Section(3 + random() % 4094, static_cast<uint8_t>(i));
    expected[0] = static_cast<uint8_t>(i);
    expected[1] = static_cast<uint8_t>(i >> 8);
    if (e.pid != (i & 0x1FFF) || Bytes(e.data, e.data + e.size) != expected) ++bad;
    q.Pop();
    ++i;
  }
  producer.join();
  EXPECT_EQ(bad, 0);
  EXPECT_TRUE(q.Empty());
}

}  // namespace
