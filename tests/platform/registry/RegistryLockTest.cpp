#include <gtest/gtest.h>

#include <string>

#include "platform/registry/Registry.h"
#include "tests/platform/registry/ChildProcess.h"

namespace {

using platform::RegKey;
using platform::RegRoot;
using registry_test::ChildProcess;

DWORD LockValue(RegKey& k) {
  DWORD v = 0xDEAD, size = 4;
  k.QueryValue("Lock", nullptr, &v, &size);
  return v;
}

TEST(RegistryLock, TestAndSetWithinOneProcess) {
  RegKey k;
  ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, "LockLocal", k), platform::REG_OK);
  bool wasHeld = true;
  // Releasing a free lock writes 0 and tells it was not held.
  ASSERT_EQ(k.ReleaseLock("Lock", &wasHeld), platform::REG_OK);
  EXPECT_FALSE(wasHeld);
  EXPECT_EQ(LockValue(k), 0u);

  ASSERT_EQ(k.TakeLock("lock"), platform::REG_OK);
  EXPECT_EQ(LockValue(k), 1u);
  EXPECT_EQ(k.TakeLock("Lock"), platform::REG_BUSY);  // it does not nest
  ASSERT_EQ(k.ReleaseLock("Lock", &wasHeld), platform::REG_OK);
  EXPECT_TRUE(wasHeld);
  EXPECT_EQ(LockValue(k), 0u);

  // A 1 written plainly has no known holder and counts as held; 2 is free.
  DWORD value = 1;
  ASSERT_EQ(k.SetValue("Lock", platform::REG_TYPE_DWORD, &value, 4), platform::REG_OK);
  EXPECT_EQ(k.TakeLock("Lock"), platform::REG_BUSY);
  ASSERT_EQ(k.ReleaseLock("Lock", &wasHeld), platform::REG_OK);
  EXPECT_TRUE(wasHeld);
  value = 2;
  ASSERT_EQ(k.SetValue("Lock", platform::REG_TYPE_DWORD, &value, 4), platform::REG_OK);
  EXPECT_EQ(k.TakeLock("Lock"), platform::REG_OK);
  // A text "1" is no lock value.
  ASSERT_EQ(k.SetValue("Lock", platform::REG_TYPE_SZ, "1", 2), platform::REG_OK);
  EXPECT_EQ(k.TakeLock("Lock"), platform::REG_OK);
}

TEST(RegistryLock, TwoProcessesNeverBothHoldIt) {
  std::vector<std::string> env{"LUMIVOX_CHILD_KEY=LockRace"};
  ChildProcess a("lock", env), b("lock", env);
  ASSERT_TRUE(a.Started() && b.Started());
  for (int round = 0; round < 40; ++round) {
    // Both try at the same moment; then the winner lets go, once both have answered.
    ASSERT_TRUE(a.Send('t') && b.Send('t'));
    int ra = a.Receive(), rb = b.Receive();
    ASSERT_TRUE((ra == '1' && rb == '0') || (ra == '0' && rb == '1'))
        << "round " << round << ": " << char(ra) << char(rb);
    ASSERT_TRUE(a.Send('r') && b.Send('r'));
    ASSERT_EQ(a.Receive(), 'd');
    ASSERT_EQ(b.Receive(), 'd');
  }
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  RegKey k;
  ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, "LockRace", k), platform::REG_OK);
  EXPECT_EQ(LockValue(k), 0u);  // the loser's release did not free the winner's lock early
}

TEST(RegistryLock, ALiveHoldersLockIsNotReleasedByOthers) {
  ChildProcess holder("lock", {"LUMIVOX_CHILD_KEY=LockHeld"});
  ASSERT_TRUE(holder.Send('t'));
  ASSERT_EQ(holder.Receive(), '1');
  RegKey k;
  ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, "LockHeld", k), platform::REG_OK);
  bool wasHeld = true;
  EXPECT_EQ(k.ReleaseLock("Lock", &wasHeld), platform::REG_BUSY);
  EXPECT_FALSE(wasHeld);
  EXPECT_EQ(LockValue(k), 1u);
  EXPECT_EQ(k.TakeLock("Lock"), platform::REG_BUSY);
  ASSERT_TRUE(holder.Send('r'));
  ASSERT_EQ(holder.Receive(), 'd');
  EXPECT_EQ(k.TakeLock("Lock"), platform::REG_OK);
}

TEST(RegistryLock, TheLockOfADeadProcessIsFree) {
  ChildProcess holder("hold", {"LUMIVOX_CHILD_KEY=LockDead"});
  ASSERT_EQ(holder.Wait(), 0);
  RegKey k;
  ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, "LockDead", k), platform::REG_OK);
  EXPECT_EQ(LockValue(k), 1u);  // the value still reads as the crash left it
  EXPECT_EQ(k.TakeLock("Lock"), platform::REG_OK);
  bool wasHeld = false;
  ASSERT_EQ(k.ReleaseLock("Lock", &wasHeld), platform::REG_OK);
  EXPECT_TRUE(wasHeld);
}

}  // namespace
