/*
 * Exercises the registry lock, a DWORD value named "Lock" under a key in which 1 means held,
 * through the user and machine variants of CRegistry's calls. The fixture swaps the lock's wait
 * for a function that records the requested delay in g_waits, so a test can check how long a
 * caller would have waited without spending that time. The hook is set through a static call and
 * would outlive the fixture, so TearDown has to take it out again.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/system/Registry.h"

namespace {

// Counts the lock's waits instead of sleeping them.
std::vector<DWORD> g_waits;
void CountWait(DWORD ms) { g_waits.push_back(ms); }

class RegistryLockKey : public ::testing::Test {
 protected:
  void SetUp() override {
    g_waits.clear();
    CRegistry::SetLockWait(&CountWait);
  }
  void TearDown() override { CRegistry::SetLockWait(nullptr); }
  CRegistry reg;
};

TEST_F(RegistryLockKey, FreeLocksAreTakenAtOnce) {
  EXPECT_TRUE(reg.LockKey("LockKey\\Missing"));  // no value, no key yet
  EXPECT_TRUE(g_waits.empty());
  // A stored 2 does not count as held: the lock is taken without a wait and the 2 becomes 1.
  ASSERT_TRUE(reg.WriteDWORD("LockKey\\Two", "Lock", 2));
  EXPECT_TRUE(reg.LockKey("LockKey\\Two"));
  EXPECT_TRUE(g_waits.empty());
  DWORD value = 0;
  ASSERT_TRUE(reg.ReadDWORD("LockKey\\Two", "Lock", value));
  EXPECT_EQ(value, 1u);
  EXPECT_TRUE(reg.UnlockKey("LockKey\\Two"));
  ASSERT_TRUE(reg.ReadDWORD("LockKey\\Two", "Lock", value));
  EXPECT_EQ(value, 0u);
}

TEST_F(RegistryLockKey, AHeldLockIsWaitedForTwentyTimesThenGivenUp) {
  ASSERT_TRUE(reg.WriteDWORD("LockKey\\Held", "Lock", 1));
  EXPECT_FALSE(reg.LockKey("LockKey\\Held"));
  // Twenty waits of 100 ms make 2 seconds before LockKey gives up; the holder's 1 stays.
  EXPECT_EQ(g_waits, std::vector<DWORD>(20, 100));
  DWORD value = 0;
  ASSERT_TRUE(reg.ReadDWORD("LockKey\\Held", "Lock", value));
  EXPECT_EQ(value, 1u);
  // Taking it twice in one process waits just the same: it does not nest.
  g_waits.clear();
  ASSERT_TRUE(reg.Lock("LockKey\\Own", TRUE));
  EXPECT_FALSE(reg.Lock("LockKey\\Own", TRUE));
  EXPECT_EQ(g_waits.size(), 20u);
  EXPECT_TRUE(reg.Unlock("LockKey\\Own", TRUE));
}

TEST_F(RegistryLockKey, UnlockOfAFreeLockWritesZeroAndSaysSo) {
  ASSERT_TRUE(reg.WriteDWORD("LockKey\\Free", "Other", 1));
  EXPECT_FALSE(reg.UnlockKey("LockKey\\Free"));
  DWORD value = 7;
  ASSERT_TRUE(reg.ReadDWORD("LockKey\\Free", "Lock", value));
  EXPECT_EQ(value, 0u);
  EXPECT_FALSE(reg.UnlockKey("LockKey\\Free"));
}

TEST_F(RegistryLockKey, TheMachineTreeHasItsOwnLocks) {
  ASSERT_TRUE(reg.LockKeyLM("LockKey\\Shared"));
  EXPECT_TRUE(reg.LockKey("LockKey\\Shared"));  // the user's key of that name is another
  // FALSE selects the machine tree, still held through LockKeyLM; TRUE selects the user's.
  EXPECT_FALSE(reg.Lock("LockKey\\Shared", FALSE));
  EXPECT_TRUE(reg.UnlockKeyLM("LockKey\\Shared"));
  EXPECT_TRUE(reg.Lock("LockKey\\Shared", FALSE));
  EXPECT_TRUE(reg.Unlock("LockKey\\Shared", FALSE));
  EXPECT_TRUE(reg.Unlock("LockKey\\Shared", TRUE));
  EXPECT_FALSE(reg.LockKey(nullptr));
}

}  // namespace
