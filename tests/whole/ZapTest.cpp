// An evening of zapping in full screen with the OSD: the playing service tuned again and again
// (OK on it), then the channel keys, as fast as the remote goes. The window keeps answering,
// and nothing a switch makes is left behind: the program holds as many descriptors and render
// pipelines as after the first switch.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

constexpr int kRetunes = 20;
constexpr int kZaps = 200;
// The end of a tuning, with its duration: "CMainFrame::CmdSetCurrItem: [ 123 ms]!".
// The media layer's count of its render pipelines: "Media: render pipeline made, 2 live".
constexpr const char* kLivePipelines = "Media: render pipeline ";

// The descriptors the process has open now; -1 when it is gone.
int OpenDescriptors(pid_t pid) {
  DIR* folder = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!folder) return -1;
  int count = 0;
  while (dirent* entry = readdir(folder))
    if (entry->d_name[0] != '.') ++count;
  closedir(folder);
  return count;
}

// The render pipelines the program had at its last report; -1 before the first.
int LivePipelines(const ProgramRig& rig) {
  const std::string output = rig.Output();
  const size_t report = output.rfind(kLivePipelines);
  if (report == std::string::npos) return -1;
  const size_t comma = output.find(", ", report);
  if (comma == std::string::npos) return -1;
  return std::atoi(output.c_str() + comma + 2);
}

class ZapTest : public ::testing::Test {
 protected:
  // Presses the key and waits until the tuning it starts has ended.
  bool Switch(const char* key) {
    const size_t mark = m_rig.Mark();
    return m_rig.PressKeys(kRemote, {key}) && m_rig.WaitForTrace(kTuned, mark);
  }

  ProgramRig m_rig;
};

TEST_F(ZapTest, RetuningAndZappingWithTheOsdLeaveNothingBehindAndTheWindowAnswers) {
  ASSERT_TRUE(PrepareUser(m_rig, false));
  ASSERT_TRUE(m_rig.SetReceiverDword("Settings\\Layout", "TimeOSD", 1));  // 3 s
  ASSERT_TRUE(m_rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(m_rig.WaitForTrace("Audio mapping success. (1026)")) << m_rig.Lines();
  const pid_t pid = m_rig.TelvanaPid();

  // Full screen, where the OSD is shown after every tuning.
  size_t mark = m_rig.Mark();
  ASSERT_TRUE(m_rig.PressKeys(kRemote, {kFullScreen}));
  ASSERT_TRUE(Switch(kChannelUp)) << m_rig.Lines();
  ASSERT_TRUE(m_rig.WaitForTrace("OSD_WND\t -Info-", mark)) << m_rig.Lines();
  ASSERT_TRUE(m_rig.WaitForTrace(kLivePipelines, mark)) << m_rig.Lines();
  const int descriptors = OpenDescriptors(pid);
  const int pipelines = LivePipelines(m_rig);
  ASSERT_GT(descriptors, 0);
  ASSERT_GT(pipelines, 0);

  // OK tunes the service that plays again, which rebuilds its graph.
  mark = m_rig.Mark();
  for (int i = 0; i < kRetunes; ++i) ASSERT_TRUE(Switch(kOk)) << "retune " << i << m_rig.Lines();
  EXPECT_TRUE(m_rig.WaitForTrace("Info: Rebuild graph with same item!!!", mark));
  for (int i = 0; i < kZaps; ++i)
    ASSERT_TRUE(Switch(i % 2 ? kChannelDown : kChannelUp)) << "switch " << i << m_rig.Lines();

  // The window still answers a key, and what the switches made has gone again (a descriptor
  // of the last tuning may take a moment to close).
  ASSERT_TRUE(Switch(kChannelUp)) << m_rig.Lines();
  EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors(pid) <= descriptors; }, 30))
      << OpenDescriptors(pid) << " descriptors against " << descriptors;
  EXPECT_TRUE(WaitUntil([&] { return LivePipelines(m_rig) <= pipelines; }, 30))
      << LivePipelines(m_rig) << " render pipelines against " << pipelines;
  EXPECT_EQ(kill(pid, 0), 0);
  ASSERT_TRUE(m_rig.RequestClose());
  const ProgramEnd end = m_rig.WaitForExit();
  EXPECT_TRUE(end.exited && end.code == 0) << m_rig.Lines();
}

}  // namespace
}  // namespace whole
