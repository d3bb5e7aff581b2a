#include <gtest/gtest.h>

#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/Store_p.h"
#include "tests/platform/registry/ChildProcess.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

TEST(RegistryCrash, AWriterKilledMidWriteLeavesAConsistentDatabase) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    registry_test::ChildProcess writer("churn");
    ASSERT_TRUE(writer.Started());
    // Let it get going, then kill it while it writes.
    for (int progress = 0; progress < 10 + 7 * attempt; ++progress)
      ASSERT_EQ(writer.Receive(), '.') << "the writer stopped by itself";
    writer.Kill();
    EXPECT_EQ(writer.Wait(), -1);
  }
  EXPECT_EQ(platform::registry::Store::Instance().CheckIntegrity(), platform::REG_OK);

  // The large value is whole: one round's bytes throughout.
  RegKey k;
  ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, "Churn", k), platform::REG_OK);
  std::vector<BYTE> blob(64 * 1024);
  DWORD size = static_cast<DWORD>(blob.size()), type = 0;
  ASSERT_EQ(k.QueryValue("Blob", &type, blob.data(), &size), platform::REG_OK);
  ASSERT_EQ(size, blob.size());
  for (BYTE b : blob) ASSERT_EQ(b, blob[0]);
  // Every leaf that exists is usable, and the store takes new writes.
  RegKey tree;
  if (RegKey::Open(RegRoot::CurrentUser, "Churn\\Tree", tree) == platform::REG_OK) {
    std::string name;
    for (DWORD i = 0; tree.EnumKey(i, name) == platform::REG_OK; ++i) {
      RegKey leaf;
      EXPECT_EQ(tree.OpenSubKey(name, leaf), platform::REG_OK) << name;
    }
  }
  DWORD one = 1;
  EXPECT_EQ(k.SetValue("After", platform::REG_TYPE_DWORD, &one, 4), platform::REG_OK);
  EXPECT_EQ(platform::DeleteKeyTree(RegRoot::CurrentUser, "Churn"), platform::REG_OK);
}

}  // namespace
