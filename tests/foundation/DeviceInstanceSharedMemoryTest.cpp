/*
 * Checks CSharedMemory, which couples a named block with a named mutex. An object goes from
 * Create, which either makes the block or joins one of the same name, to Delete, after which it
 * can be asked again but holds nothing. The tests compare pairs of objects to see who shares bytes
 * with whom and which of them counts as the first instance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "foundation/system/SharedMemory.h"
#include "tests/common/TraceCapture.h"

namespace {

using testing_support::TraceCapture;

TEST(DeviceInstanceSharedMemory, CreateWithoutNameMakesFreshGuidBlocks) {
  TraceCapture trace;
  CSharedMemory a, b;
  ASSERT_TRUE(a.Create(64));
  ASSERT_TRUE(b.Create(64));
  // The pattern is that of a random GUID in braces with capital hex digits: the third group starts
  // with the version digit 4 and the fourth with the variant digit 8, 9, A or B.
  const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  EXPECT_TRUE(std::regex_match(a.GetName(), guid)) << a.GetName();
  EXPECT_NE(a.GetName(), b.GetName());
  EXPECT_TRUE(a.IsFirstInstance());
  EXPECT_TRUE(b.IsFirstInstance());
  // Writing through a must not show in b, and b's untouched block reads as zeros.
  std::strcpy(reinterpret_cast<char*>(a.GetData()), "only in a");
  EXPECT_EQ(b.GetData()[0], 0);
  EXPECT_TRUE(trace.Contains("FileMappingName: FILE_" + a.GetName()));
  EXPECT_TRUE(trace.Contains("MutexName: MUTEX_" + a.GetName()));
}

TEST(DeviceInstanceSharedMemory, SecondObjectOfTheNameJoinsWithoutClearing) {
  CSharedMemory a, b;
  ASSERT_TRUE(a.Create(256, "Joint"));
  // The last byte of the block is used, so the check covers its full length as well as the
  // joining.
  a.GetData()[255] = 0x5A;
  ASSERT_TRUE(b.Create(256, "Joint"));
  EXPECT_FALSE(b.IsFirstInstance());
  EXPECT_EQ(b.GetData()[255], 0x5A);
  EXPECT_EQ(b.GetSize(), 256u);
}

TEST(DeviceInstanceSharedMemory, CreateRefusesBadArgumentsAndSecondCreate) {
  TraceCapture trace;
  CSharedMemory m;
  EXPECT_FALSE(m.Create(0, "Zero"));
  // A name may have 89 characters at most. The refused calls leave the object uncreated, so the
  // later Create on the same object still works.
  EXPECT_FALSE(m.Create(16, std::string(90, 'n').c_str()));
  EXPECT_FALSE(m.GetData());
  ASSERT_TRUE(m.Create(16, std::string(89, 'n').c_str()));
  // An object holds one block at a time, and a refused second Create keeps the first name.
  EXPECT_FALSE(m.Create(16, "Other"));
  EXPECT_EQ(m.GetName(), std::string(89, 'n'));
}

TEST(DeviceInstanceSharedMemory, DeleteOfAnUncreatedObjectSaysSoWhateverTheLevel) {
  // With the trace level at 0, the message shows up only if it does not depend on the level.
  TraceCapture trace(0);
  CSharedMemory m;
  EXPECT_FALSE(m.Delete());
  EXPECT_TRUE(trace.Contains("CSharedMemory::Delete () m_hMapping = NULL   SharedMemory not Create?"));
  ASSERT_TRUE(m.Create(16, "Once"));
  EXPECT_TRUE(m.Delete());
  EXPECT_FALSE(m.GetData());
  EXPECT_EQ(m.GetSize(), 0u);
  EXPECT_EQ(m.GetName(), "");
  EXPECT_FALSE(m.IsFirstInstance());
  // Deleted with its last user: a new object makes it anew.
  CSharedMemory again;
  ASSERT_TRUE(again.Create(16, "Once"));
  EXPECT_TRUE(again.IsFirstInstance());
}

}  // namespace
