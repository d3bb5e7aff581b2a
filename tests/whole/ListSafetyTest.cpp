// The user's channel list through starts and closes when it was damaged between two runs: what
// the program cannot read survives in a file of its own that no later save replaces, the user is
// told once what took its place, and the channels go on in the list: the backup of the close
// before, or what could be read.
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

// Bytes that look like nothing the program wrote, the same on every run.
std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = char(seed >> 24);
  }
  return bytes;
}

// The good list with one int32 of its header replaced.
std::function<std::string(const std::string&)> WithInt32At(size_t at, uint32_t value) {
  return [at, value](const std::string& good) {
    std::string bytes = good;
    PutInt32(bytes, at, value);
    return bytes;
  };
}

// What took the damaged list's place, as the program traces it (the line that tells the user
// is cut before the end, after the paths).
constexpr const char* kFromBackup = "was restored from its backup";
constexpr const char* kPartRead = "CBDATreeView::LoadListFile() keeps the";

struct Damage {
  const char* what;
  // Runs of the program before the damage. After one the backup is the receiver's default list,
  // the digital root with every service (4 nodes); after two it is the user's list as the last
  // close wrote it, which adds the other roots after them (7 nodes).
  int runsBefore;
  std::function<std::string(const std::string&)> make;
  const char* told;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.what; }

// A part read holding fewer nodes than the backup gives way to it.
const Damage kDamages[] = {
    // Only the last root is lost.
    {"the end cut off", 1,
     [](const std::string& good) { return good.substr(0, good.size() - 7); }, kPartRead},
    {"the body cut in half", 2,
     [](const std::string& good) { return good.substr(0, 8 + (good.size() - 8) / 2); },
     kFromBackup},
    {"a random body", 2,
     [](const std::string& good) { return good.substr(0, 8) + Noise(good.size() - 8, 7); },
     kFromBackup},
    // Every node is read before the file ends: nothing is lost, and nothing huge is made.
    {"a count of 0x7FFFFFFF", 1, WithInt32At(4, 0x7FFFFFFF), kPartRead},
    {"a node of an unknown item type after the services", 1,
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
     kPartRead},
    // The user's own list comes back, not the default list.
    {"a random header", 2,
     [](const std::string& good) { return Noise(8, 11) + good.substr(8); }, kFromBackup},
    {"version 9999", 2, WithInt32At(0, 9999), kFromBackup},
    {"no bytes at all", 2, [](const std::string&) { return std::string(); }, kFromBackup},
};

class ListSafetyTest : public ::testing::TestWithParam<Damage> {};

TEST_P(ListSafetyTest, ADamagedListIsToldOnceAndTheChannelsOutliveTwoCloses) {
  const Damage& damage = GetParam();
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  for (int run = 0; run < damage.runsBefore; ++run) {
    const size_t mark = rig.Mark();
    ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
    ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.", mark)) << rig.Lines();
    ASSERT_TRUE(CloseTelvana(rig)) << rig.Lines();
  }
  const std::string list = ListFileOf(rig);
  ASSERT_FALSE(list.empty()) << "no list under " << rig.Home();
  const std::string good = ContentOf(list);
  const std::string backup = ContentOf(list + ".bak");
  ASSERT_GT(good.size(), 100u);
  ASSERT_GT(backup.size(), 100u) << "the close made a backup";
  ASSERT_EQ(backup == good, damage.runsBefore == 2) << "the backup is the default list only once";
  const std::string damaged = damage.make(good);
  WriteContent(list, damaged);

  // The start keeps the file, tells the user what took its place, and plays the last service.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace(kTold, mark)) << rig.Lines();
  EXPECT_NE(rig.Output().find(damage.told, mark), std::string::npos) << rig.Lines("channel list");
  if (damaged.empty()) {
    EXPECT_TRUE(rig.WaitForLine({kTold, "was empty"}, mark)) << rig.Lines(kTold);
    EXPECT_EQ(SizeOf(list + ".damaged"), -1) << "nothing to keep";
  } else {
    EXPECT_EQ(ContentOf(list + ".damaged"), damaged);
  }
  EXPECT_TRUE(rig.WaitForTrace("Audio mapping success.", mark)) << rig.Lines();
  // Closed with the message still up, as a user may.
  ASSERT_TRUE(CloseTelvana(rig)) << rig.Lines();
  // The channels are in the list again, and the backup is the good one it was.
  EXPECT_EQ(ContentOf(list), good);
  EXPECT_EQ(ContentOf(list + ".bak"), backup);

  // The next start has nothing to tell; its close saves again.
  mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.", mark)) << rig.Lines();
  ASSERT_TRUE(CloseTelvana(rig)) << rig.Lines();
  EXPECT_EQ(rig.Output().find(kTold, mark), std::string::npos) << rig.Lines(kTold);
  EXPECT_EQ(rig.Output().find(kKept, mark), std::string::npos) << rig.Lines(kKept);
  EXPECT_EQ(ContentOf(list), good);
  EXPECT_EQ(ContentOf(list + ".bak"), good);

  // After both closes the damaged file is there as it was, and nowhere else twice.
  if (!damaged.empty()) {
    EXPECT_EQ(ContentOf(list + ".damaged"), damaged);
  }
  EXPECT_EQ(SizeOf(list + ".damaged.1"), -1);
}

// Each damage in a test of its own: every one starts the program three or four times.
INSTANTIATE_TEST_SUITE_P(Damages, ListSafetyTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

}  // namespace
}  // namespace whole
