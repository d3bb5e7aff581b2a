#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/registry/Registry.h"
#include "platform/threads/Wait.h"
#include "tests/platform/registry/ChildProcess.h"

namespace {

using platform::RegKey;
using platform::RegRoot;
using registry_test::ChildProcess;

// Long enough never to be reached on a slow machine; a notification comes within milliseconds.
constexpr uint32_t kGenerous = 10000;

// Counts the calls of one armed notification and signals each.
struct Probe {
  std::atomic<int> calls{0};
  platform::Event fired{true, false};
  std::function<void()> Callback() {
    return [this] {
      ++calls;
      fired.Set();
    };
  }
};

RegKey Create(const char* path) {
  RegKey k;
  EXPECT_EQ(RegKey::Create(RegRoot::CurrentUser, path, k), platform::REG_OK);
  return k;
}

TEST(RegistryNotify, FiresOnceOnAValueChangeOfThatKey) {
  RegKey watched = Create("Notify\\Local");
  RegKey other = Create("Notify\\Other");
  Probe probe, otherProbe;
  ASSERT_EQ(watched.NotifyChange(probe.Callback()), platform::REG_OK);
  ASSERT_EQ(other.NotifyChange(otherProbe.Callback()), platform::REG_OK);
  DWORD one = 1;
  RegKey writer = Create("notify\\local");
  ASSERT_EQ(writer.SetValue("a", platform::REG_TYPE_DWORD, &one, 4), platform::REG_OK);
  ASSERT_EQ(probe.fired.Wait(kGenerous), platform::WaitResult::Signaled);
  ASSERT_EQ(writer.SetValue("b", platform::REG_TYPE_DWORD, &one, 4), platform::REG_OK);
  // The second write is checked in a later pass of the watcher; the other key's notification
  // sees it too, so once that one fires the first one's count is final.
  RegKey otherWriter = Create("Notify\\Other");
  ASSERT_EQ(otherWriter.DeleteValue("none"), platform::REG_NOT_FOUND);  // no change
  ASSERT_EQ(otherWriter.SetValue("x", platform::REG_TYPE_DWORD, &one, 4), platform::REG_OK);
  ASSERT_EQ(otherProbe.fired.Wait(kGenerous), platform::WaitResult::Signaled);
  EXPECT_EQ(probe.calls, 1);
  EXPECT_EQ(otherProbe.calls, 1);
}

TEST(RegistryNotify, SubkeysAndDeletionCountClosingCancels) {
  RegKey parent = Create("NotifyTree");
  Probe onParent;
  ASSERT_EQ(parent.NotifyChange(onParent.Callback()), platform::REG_OK);
  Create("NotifyTree\\Child");
  ASSERT_EQ(onParent.fired.Wait(kGenerous), platform::WaitResult::Signaled);

  RegKey child = Create("NotifyTree\\Child");
  Probe onChild;
  ASSERT_EQ(child.NotifyChange(onChild.Callback()), platform::REG_OK);
  ASSERT_EQ(platform::DeleteKeyTree(RegRoot::CurrentUser, "NotifyTree"), platform::REG_OK);
  ASSERT_EQ(onChild.fired.Wait(kGenerous), platform::WaitResult::Signaled);

  // A closed key's notification never runs, even for a change it was armed for.
  auto cancelled = std::make_unique<Probe>();
  RegKey closing = Create("NotifyClosed");
  ASSERT_EQ(closing.NotifyChange(cancelled->Callback()), platform::REG_OK);
  closing.Close();
  Probe witness;
  RegKey seen = Create("NotifyClosed");
  ASSERT_EQ(seen.NotifyChange(witness.Callback()), platform::REG_OK);
  DWORD one = 1;
  ASSERT_EQ(seen.SetValue("v", platform::REG_TYPE_DWORD, &one, 4), platform::REG_OK);
  ASSERT_EQ(witness.fired.Wait(kGenerous), platform::WaitResult::Signaled);
  EXPECT_EQ(cancelled->calls, 0);
}

TEST(RegistryNotify, AnotherProcessWakesTheWaiter) {
  RegKey near = Create("NotifyCross\\Near");
  RegKey far = Create("NotifyCross\\Far");
  Probe onNear, onFar;
  ASSERT_EQ(near.NotifyChange(onNear.Callback()), platform::REG_OK);
  ASSERT_EQ(far.NotifyChange(onFar.Callback()), platform::REG_OK);
  {
    ChildProcess writer("set", {"LUMIVOX_CHILD_KEY=NotifyCross\\Far", "LUMIVOX_CHILD_VALUE=v"});
    ASSERT_EQ(writer.Wait(), 0);
  }
  ASSERT_EQ(onFar.fired.Wait(kGenerous), platform::WaitResult::Signaled);
  EXPECT_EQ(onNear.calls, 0);  // checked in the same pass as Far
  ChildProcess writer("set", {"LUMIVOX_CHILD_KEY=NotifyCross\\Near", "LUMIVOX_CHILD_VALUE=v"});
  ASSERT_EQ(writer.Wait(), 0);
  ASSERT_EQ(onNear.fired.Wait(kGenerous), platform::WaitResult::Signaled);
}

}  // namespace
