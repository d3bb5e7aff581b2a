/*
 * Tests two small string classes: an array that sorts itself without regard to case and drops
 * repeats, and a string holder that hands a text from one thread to another. The array is checked
 * as a whole and then one compare step at a time; the holder is read while a second thread keeps
 * replacing its text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "foundation/SaveString.h"
#include "foundation/SortStringArray.h"

namespace {

TEST(HelpersStrings, SortDropsCaseDuplicatesKeepingTheFirst) {
  // Of entries that differ only in case, the one that came first stays, so b wins over B. Digits
  // compare as characters, not as numbers, which puts "video 10" before "Video 2". Bytes above
  // 0x7F must compare as unsigned to come after z.
  struct {
    CSortStringArray in;
    CSortStringArray out;
  } cases[] = {
      {{"b", "A", "a", "B"}, {"A", "b"}},
      {{"zeta", "Alpha", "beta", "ALPHA", "Beta"}, {"Alpha", "beta", "zeta"}},
      {{"Video 2", "video 10", "Video 1"}, {"Video 1", "video 10", "Video 2"}},
      {{"\xc3\xa4", "z", "A"}, {"A", "z", "\xc3\xa4"}},  // UTF-8 after ASCII
      {{"same", "same", "same"}, {"same"}},
      {{"one"}, {"one"}},
      {{}, {}},
  };
  for (auto& c : cases) {
    CSortStringArray sorted = c.in;
    sorted.Sort();
    EXPECT_EQ(sorted, c.out);
  }
}

TEST(HelpersStrings, CompareAndSwapIsOneStep) {
  CSortStringArray a{"b", "a", "A"};
  // The step compares an entry with its right neighbour, so -1 and the last index 2 have no pair
  // and change nothing.
  EXPECT_FALSE(a.CompareAndSwap(-1));
  EXPECT_FALSE(a.CompareAndSwap(2));
  EXPECT_TRUE(a.CompareAndSwap(0));  // swapped
  EXPECT_EQ(a, (CSortStringArray{"a", "b", "A"}));
  EXPECT_FALSE(a.CompareAndSwap(0));  // already in order
  // The array is now a, A, b. True means that something changed, either by a swap or by a removal.
  EXPECT_TRUE(a.CompareAndSwap(1));   // b > A: swapped
  EXPECT_TRUE(a.CompareAndSwap(0));   // a equals A: A removed
  EXPECT_EQ(a, (CSortStringArray{"a", "b"}));
}

TEST(HelpersStrings, SaveStringHandsOverWhole) {
  CSaveString s;
  EXPECT_TRUE(s.IsEmpty());
  s.SetString("callScript('menu')");
  EXPECT_EQ(s.GetString(), "callScript('menu')");
  // Taking the text also empties the holder, so it is handed over once.
  EXPECT_EQ(s.TakeString(), "callScript('menu')");
  EXPECT_TRUE(s.IsEmpty());
  s.SetString(nullptr);
  EXPECT_TRUE(s.IsEmpty());

  // A reader never sees a text that is half of one write and half of another.
  const std::string a(4096, 'a'), b(4096, 'b');
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; !stop; ++i) s.SetString((i % 2 ? a : b).c_str());
  });
  for (int i = 0; i < 2000; ++i) {
    std::string seen = s.GetString();
    // Empty is allowed because the reader may come before the writer's first text.
    ASSERT_TRUE(seen.empty() || seen == a || seen == b);
  }
  stop = true;
  writer.join();
}

}  // namespace
