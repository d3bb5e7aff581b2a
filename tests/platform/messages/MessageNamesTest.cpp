/*
 * Checks the table that gives message names their numeric ids. Registering creates an id or
 * returns the existing one, regardless of case, while a lookup only reads. Zero stands for failure
 * in both directions of use: an invalid name, an unknown name or a full table. The table is shared
 * by the whole process, so tests use names of their own and the one that fills it runs in a child.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/messages/MessageNames.h"
#include "tests/common/ChildProcess.h"

namespace {

using platform::LookupMessageName;
using platform::MessageNameOf;
using platform::RegisterMessageName;

TEST(MessageNames, SameNameSameIdDistinctNamesDistinctIds) {
  uint32_t mute = RegisterMessageName("BDA_ALLAPP_MUTEON_MSG");
  uint32_t remote = RegisterMessageName("BDA_REMOTE_MSG_PCI2_S_0_1079");
  EXPECT_GE(mute, platform::kFirstMessageId);
  EXPECT_LE(mute, platform::kLastMessageId);
  EXPECT_NE(mute, remote);
  EXPECT_EQ(RegisterMessageName("BDA_ALLAPP_MUTEON_MSG"), mute);
  // The case of a name does not matter; the first spelling is kept.
  EXPECT_EQ(RegisterMessageName("bda_allapp_muteon_msg"), mute);
  EXPECT_EQ(MessageNameOf(mute), "BDA_ALLAPP_MUTEON_MSG");
  EXPECT_EQ(LookupMessageName("Bda_AllApp_MuteOn_Msg"), mute);
}

TEST(MessageNames, LookupNeverRegisters) {
  EXPECT_EQ(LookupMessageName("NEVER_REGISTERED"), 0u);
  // The second lookup would find the name if the first had added it.
  EXPECT_EQ(LookupMessageName("NEVER_REGISTERED"), 0u);
  uint32_t id = RegisterMessageName("NEVER_REGISTERED");
  EXPECT_NE(id, 0u);
  EXPECT_EQ(LookupMessageName("NEVER_REGISTERED"), id);
}

TEST(MessageNames, RefusesInvalidNamesAndUnknownIds) {
  // The explicit length 3 keeps the zero byte inside the last name; without it the string would
  // end after "a".
  const std::string invalid[] = {"", std::string(256, 'x'), std::string("a\0b", 3)};
  for (const auto& name : invalid) {
    EXPECT_EQ(RegisterMessageName(name), 0u) << name.size();
    EXPECT_EQ(LookupMessageName(name), 0u) << name.size();
  }
  EXPECT_NE(RegisterMessageName(std::string(255, 'x')), 0u);
  EXPECT_EQ(MessageNameOf(0), "");
  EXPECT_EQ(MessageNameOf(0xBFFF), "");
  // The last id lies in the valid range but has not been given out here.
  EXPECT_EQ(MessageNameOf(platform::kLastMessageId), "");
}

TEST(MessageNames, RangeRunsOutCleanly) {
  // In a child, so the full table does not reach other tests of this process.
  testing_support::ChildProcess child([](testing_support::ChildProcess& self) {
    uint32_t first = RegisterMessageName("FILL_0");
    uint32_t last = first, id;
    // Registers until the table answers 0, and checks that each new id is one above the previous.
    for (int n = 1; (id = RegisterMessageName("FILL_" + std::to_string(n))) != 0; ++n) {
      if (id != last + 1) return 1;
      last = id;
    }
    // The parent compares this with kLastMessageId, which proves that the range was used to its
    // end.
    self.Tell(std::to_string(last));
    // Names registered before still answer; new ones get 0.
    bool ok = RegisterMessageName("FILL_0") == first && RegisterMessageName("ONE_MORE") == 0 &&
              first >= platform::kFirstMessageId;
    return ok ? 0 : 2;
  });
  EXPECT_EQ(child.ReadLine(), std::to_string(platform::kLastMessageId));
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
