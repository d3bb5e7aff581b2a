// The user's channel list through starts and closes when it was damaged between two runs: what
// the program cannot read survives in a file of its own that no later save replaces, the user is
// told once, and what the program could read goes on in the list.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

constexpr const char* kKept = "was kept as";
constexpr const char* kTold = "Info: told the user:";

void WriteContent(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

void PutInt32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

uint32_t Int32At(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
  return value;
}

// The user's list in the data folder, once a start has made it.
std::string ListFileOf(ProgramRig& rig) {
  for (const std::string& file : ProgramRig::FilesUnder(rig.Home(), ".bda"))
    if (NameOf(file).rfind("List_", 0) == 0) return file;
  return {};
}

::testing::AssertionResult CloseTelvana(ProgramRig& rig) {
  if (!rig.RequestClose()) return ::testing::AssertionFailure() << "the close was not sent";
  const ProgramEnd end = rig.WaitForExit();
  if (end.exited && end.code == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the program " << (!end.ended ? "still runs"
                                        : end.exited ? "exited with " + std::to_string(end.code)
                                        : "ended by signal " + std::to_string(end.signal));
}

struct Damage {
  const char* what;
  std::function<std::string(const std::string&)> make;
  // The user's services stay in the list itself (read as far as they go), and the program
  // plays the last service again; otherwise they are only in the kept copy.
  bool servicesInTheList;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.what; }

const Damage kDamages[] = {
    {"the end cut off",
     [](const std::string& good) { return good.substr(0, good.size() - 7); }, false},
    {"a node of an unknown item type after the services",
     [](const std::string& good) {
       std::string bytes = good;
       PutInt32(bytes, 4, Int32At(good, 4) + 1);
       // No children, last sibling, top level, item type 7.
       for (uint32_t value : {0u, 1u, 1u, 7u}) {
         bytes.append(4, '\0');
         PutInt32(bytes, bytes.size() - 4, value);
       }
       return bytes;
     },
     true},
    {"another version", [](const std::string& good) {
       std::string bytes = good;
       PutInt32(bytes, 0, 9999);
       return bytes;
     },
     // The default list of the receiver takes its place: it holds the same demo services.
     true},
};

class ListSafetyTest : public ::testing::TestWithParam<Damage> {};

TEST_P(ListSafetyTest, ADamagedListOutlivesTwoClosesAndIsToldOnce) {
  const Damage& damage = GetParam();
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.")) << rig.Lines();
  ASSERT_TRUE(CloseTelvana(rig)) << rig.Lines();
  const std::string list = ListFileOf(rig);
  ASSERT_FALSE(list.empty()) << "no list under " << rig.Home();
  const std::string good = ContentOf(list);
  ASSERT_GT(good.size(), 100u);
  const std::string damaged = damage.make(good);
  WriteContent(list, damaged);

  // The start keeps the file and tells the user.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace(kTold, mark)) << rig.Lines();
  EXPECT_EQ(ContentOf(list + ".damaged"), damaged);
  if (damage.servicesInTheList) {
    EXPECT_TRUE(rig.WaitForTrace("Audio mapping success.", mark)) << rig.Lines();
  }
  // Closed with the message still up, as a user may.
  ASSERT_TRUE(CloseTelvana(rig)) << rig.Lines();

  // The next start has nothing to tell; its close saves again.
  mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace(damage.servicesInTheList ? "Audio mapping success."
                                                        : "Info: SelLastProgram failed!",
                               mark))
      << rig.Lines();
  ASSERT_TRUE(CloseTelvana(rig)) << rig.Lines();
  EXPECT_EQ(rig.Output().find(kTold, mark), std::string::npos) << rig.Lines(kTold);
  EXPECT_EQ(rig.Output().find(kKept, mark), std::string::npos) << rig.Lines(kKept);

  // After both closes the damaged file is there as it was, and nowhere else twice.
  EXPECT_EQ(ContentOf(list + ".damaged"), damaged);
  EXPECT_EQ(SizeOf(list + ".damaged.1"), -1);
  if (damage.servicesInTheList) {
    EXPECT_GT(Int32At(ContentOf(list), 4), 4u) << "more than the four roots";
  }
}

// Each damage in a test of its own: every one starts the program three times.
INSTANTIATE_TEST_SUITE_P(Damages, ListSafetyTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace whole
