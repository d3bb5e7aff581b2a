// Stores that a killed program or a damaged disc leaves behind: a job command whose hand-over was
// cut (Kestrune wrote the mailbox and died before starting Telvana) is not recorded at a later
// start, and a settings store that cannot be read is kept aside and replaced by defaults, which
// the user is told once.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

constexpr const char* kTold = "Settings store damaged, told the user:";

long long Now() { return static_cast<long long>(std::time(nullptr)); }

// The files of the root that keep a damaged settings store.
std::vector<std::string> KeptStores(const ProgramRig& rig) {
  std::vector<std::string> kept;
  for (const auto& entry : std::filesystem::directory_iterator(rig.Root())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("registry.sqlite.damaged-", 0) == 0 && name.find("-wal") == std::string::npos)
      kept.push_back(entry.path().string());
  }
  return kept;
}

TEST(StoreDamageTest, AJobLeftByACutHandOverIsDroppedWhileACurrentOneRecords) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  // Two minutes ago Kestrune wrote this one-minute job and died before it started Telvana.
  const std::string stale = rig.Home() + "/stale.mpg";
  ASSERT_TRUE(rig.WriteMailbox(
      ProgramRig::MailboxJob(kTerrestrial, kAntenneEinsKey, 1, stale, Now() - 120)));
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForLine({"CMainFrame::OnRegistryCallback() job", "is over; dropped"}, mark))
      << rig.Lines();

  // A job handed over now records.
  const std::string current = rig.Home() + "/current.mpg";
  mark = rig.Mark();
  ASSERT_TRUE(rig.WriteMailbox(
      ProgramRig::MailboxJob(kTerrestrial, kAntenneEinsKey, 1, current, Now())));
  ASSERT_TRUE(rig.WaitForFile(current, 100000)) << rig.Lines();
  EXPECT_EQ(SizeOf(stale), -1);
  const std::string output = rig.Output();
  const std::string started = "CMainFrame::StartTimerRecord() Step 1/3";
  EXPECT_EQ(output.find(started), output.rfind(started)) << "the stale job was started too";
}

TEST(StoreDamageTest, AnOverwrittenSettingsStoreIsKeptAsideToldOnceAndDefaultsAreUsed) {
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, false));
  const std::string store = rig.Root() + "/registry.sqlite";
  // Overwritten with other bytes, as a stray write or a failing disc leaves it; its log is gone
  // (while the log holds every page, the store reads whole from it).
  ASSERT_GT(SizeOf(store), 0);
  std::filesystem::remove(store + "-wal");
  std::filesystem::remove(store + "-shm");
  std::mt19937 random(66);
  std::string damaged(32 * 1024, '\0');
  for (char& c : damaged) c = static_cast<char>(random());
  std::ofstream(store, std::ios::binary | std::ios::trunc) << damaged;

  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace(kTold, mark)) << rig.Lines();
  // The damaged file is kept as it was, and the reason is traced.
  const std::vector<std::string> kept = KeptStores(rig);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ContentOf(kept.front()), damaged);
  EXPECT_TRUE(rig.WaitForLine({"registry:", "is damaged (", "kept as " + kept.front()}, mark))
      << rig.Lines();
  rig.KillTelvana();
  // The user's settings went with the damaged file: the program ran on the defaults.
  DWORD level = 0;
  EXPECT_FALSE(rig.ReadReceiverDword("Settings\\Layout", "TraceLevel", level) && level == 4);

  // The new store keeps what is written to it, and the next start tells nothing.
  ASSERT_TRUE(PrepareUser(rig, false));
  mark = rig.Mark();
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)", mark)) << rig.Lines();
  ASSERT_TRUE(rig.RequestClose());
  const ProgramEnd end = rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << rig.Lines();
  EXPECT_EQ(rig.Output().find(kTold, mark), std::string::npos);
  EXPECT_EQ(rig.Output().find(kTold), rig.Output().rfind(kTold));  // told once
  EXPECT_EQ(KeptStores(rig), kept);
  DWORD firstStart = 1;
  ASSERT_TRUE(rig.ReadReceiverDword("Settings\\Control", "FirstStart", firstStart));
  EXPECT_EQ(firstStart, 0u);
}

}  // namespace
}  // namespace whole
