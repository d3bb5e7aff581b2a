// The user's channel list through starts and closes when it was damaged between two runs: what
// the program cannot read survives in a file of its own that no later save replaces, the user is
// told once what took its place, and the channels go on in the list: the backup of the close
// before, or what could be read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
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

// Replaces every occurrence of a text of the same length.
std::string Replaced(std::string bytes, const std::string& from, const std::string& to) {
  for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1))
    bytes.replace(at, from.size(), to);
  return bytes;
}

// Runs the program once: the list is the user's (7 nodes), its backup the default list the
// start took (4 nodes). Both are returned.
void RunOnce(ProgramRig& rig, std::string& list, std::string& good, std::string& first) {
  ASSERT_TRUE(PrepareUser(rig, false));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.")) << rig.Lines();
  ASSERT_TRUE(CloseTelvana(rig)) << rig.Lines();
  list = ListFileOf(rig);
  ASSERT_FALSE(list.empty()) << "no list under " << rig.Home();
  good = ContentOf(list);
  first = ContentOf(list + ".bak");
  ASSERT_GT(first.size(), 100u);
  ASSERT_NE(first, good);
}

// A list whose only damage is its count holds every channel: it is taken as it is, even over
// a backup that holds more nodes, and the close writes it with the right count.
TEST(ListCountTest, AListReadWholeIsTakenOverAnOlderBackupWithMoreNodes) {
  ProgramRig rig;
  std::string list, good, first;
  ASSERT_NO_FATAL_FAILURE(RunOnce(rig, list, good, first));
  // The user's newer list renamed a channel and has fewer nodes than the backup.
  ASSERT_NE(first.find("Antenne HD"), std::string::npos);
  const std::string users = Replaced(first, "Antenne HD", "Antenne XY");
  WriteContent(list, WithInt32At(4, 0x7FFFFFFF)(users));
  WriteContent(list + ".bak", good);
  ASSERT_LT(Int32At(first, 4), Int32At(good, 4));

  const size_t mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.", mark)) << rig.Lines();
  ASSERT_TRUE(CloseTelvana(rig)) << rig.Lines();
  EXPECT_EQ(rig.Output().find(kTold, mark), std::string::npos) << rig.Lines(kTold);
  const std::string saved = ContentOf(list);
  EXPECT_NE(saved.find("Antenne XY"), std::string::npos) << "the user's list is not the one kept";
  EXPECT_EQ(saved.find("Antenne HD"), std::string::npos);
  // What the close wrote is the user's list with its roots, as the first close wrote the
  // default list's.
  EXPECT_EQ(saved, Replaced(good, "Antenne HD", "Antenne XY"));
  EXPECT_EQ(SizeOf(list + ".damaged"), -1);
}

// A list file of no bytes and no backup: the default list takes its place, and the user is
// told.
TEST(ListCountTest, AnEmptyListWithoutABackupIsToldAndTheDefaultListTakesItsPlace) {
  ProgramRig rig;
  std::string list, good, first;
  ASSERT_NO_FATAL_FAILURE(RunOnce(rig, list, good, first));
  WriteContent(list, "");
  ASSERT_EQ(std::remove((list + ".bak").c_str()), 0);

  const size_t mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  EXPECT_TRUE(rig.WaitForLine({kTold, "The channel list " + list + " was empty.",
                               "the receiver's default channel list took its place"},
                              mark))
      << rig.Lines("channel list");
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.", mark)) << rig.Lines();
  ASSERT_TRUE(CloseTelvana(rig)) << rig.Lines();
  // The close wrote the default list with its roots, as the first close did.
  EXPECT_EQ(ContentOf(list), good);
}

// The close cannot write the list (the disk is full): the user is told before the program
// ends, and the list stays as it was.
TEST(ListCountTest, AListThatCannotBeWrittenAtTheCloseIsToldAndStaysAsItWas) {
  ProgramRig rig;
  std::string list, good, first;
  ASSERT_NO_FATAL_FAILURE(RunOnce(rig, list, good, first));
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success.", mark)) << rig.Lines();
  // The list's new copy goes where every write fails with "no space left on the device".
  ASSERT_EQ(::symlink("/dev/full", (list + ".new").c_str()), 0);

  mark = rig.Mark();
  ASSERT_TRUE(rig.RequestClose());
  // The message box waits for the user, who is not there: the test ends the program.
  ASSERT_TRUE(rig.WaitForLine({kTold, "The channel list " + list +
                                          " could not be written; it stays as it was, without "
                                          "the changes made since it was last saved."},
                              mark))
      << rig.Lines();
  EXPECT_EQ(ContentOf(list), good);
  EXPECT_EQ(ContentOf(list + ".bak"), good) << "the backup is the list as it was";
  rig.KillTelvana();
  EXPECT_EQ(ContentOf(list), good);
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
