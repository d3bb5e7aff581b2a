// Recording jobs handed to a running Telvana through the mailbox, as Kestrune hands them over:
// the file a job names is made where the user finds it, in the form its name says, and the
// recording runs its time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/RemoteKeys.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

// What ffprobe names the file's container ("mpegts", "mpeg").
std::string ContainerOf(const std::string& file) {
  std::string out;
  (void)ProgramRig::RunTool(
      {"ffprobe", "-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0", file},
      &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct JobCase {
  const char* what;
  std::string file;        // as the job names it; "<home>" stands for the user's folder
  const char* foundAs;     // where the recording is found, from the user's folder
  const char* container;
};

class RecordingFilesTest : public ::testing::TestWithParam<JobCase> {};

TEST_P(RecordingFilesTest, AJobsFileIsMadeInItsFolderInItsFormAndKeepsGrowing) {
  const JobCase& c = GetParam();
  ProgramRig rig;
  ASSERT_TRUE(PrepareUser(rig, true));
  ASSERT_TRUE(rig.StartTelvana({kTerrestrial}));
  ASSERT_TRUE(rig.WaitForTrace("Audio mapping success. (1026)")) << rig.Lines();
  ASSERT_TRUE(rig.WaitForPicture(rig.Mark()));

  std::string file = c.file;
  if (file.rfind("<home>", 0) == 0) file = rig.Home() + file.substr(6);
  const size_t mark = rig.Mark();
  ASSERT_TRUE(rig.WriteMailbox(ProgramRig::MailboxJob(kTerrestrial, kAntenneEinsKey, 1, file)));
  // Well past the first checks of the free space (every 9 s): about 20 s of the service.
  const std::string found = rig.WaitForFileUnder(rig.Home(), NameOf(c.foundAs), 1200000);
  ASSERT_FALSE(found.empty()) << rig.Lines();
  EXPECT_EQ(found, rig.Home() + c.foundAs);
  EXPECT_EQ(rig.Output().find("CFilterGraph::CheckDiskSpace", mark), std::string::npos)
      << "the free space is measured on the recording's disc";
  EXPECT_EQ(ContainerOf(found), c.container);
  // A transport stream's programme lists its streams once more.
  const std::vector<std::string> streams = ProgramRig::ProbeStreams(found);
  EXPECT_EQ(std::set<std::string>(streams.begin(), streams.end()),
            (std::set<std::string>{"audio mp2", "video mpeg2video"}));
}

INSTANTIATE_TEST_SUITE_P(
    , RecordingFilesTest,
    ::testing::Values(
        // A bare name, as a job written by hand may give it: into the recordings folder.
        JobCase{"bare", "bare-job.mpg", "/bare-job.mpg", "mpeg"},
        // A titled job lies in a folder of the channel's name that does not exist yet; its
        // ".ts" name is kept by the content while the record format is the program stream.
        JobCase{"titled", "<home>/Jobs/Antenne Eins/Rivers.ts", "/Jobs/Antenne Eins/Rivers.ts",
                "mpegts"}),
    [](const auto& info) { return std::string(info.param.what); });

// Where the pointer reaches the settings on the rig's screen, the main window in the screen's
// top left corner and the settings dialog centred over it: the left bar's settings button, the
// dialog's recording tab, its record format list, the list's second entry (the transport
// stream) once open; OK where ScenarioSupport has it.
constexpr int kSettingsButtonX = 22, kSettingsButtonY = 363;
constexpr int kRecordingTabX = 185, kRecordingTabY = 113;
constexpr int kFormatListX = 471, kFormatListY = 280;
constexpr int kTransportStreamX = 476, kTransportStreamY = 303;

TEST(RecordingByRemoteTest, ARecordFormatChangedWhileRecordingLeavesTheRecordingAndHoldsForTheNext) {
  ProgramRig rig;
  ASSERT_TRUE(AllowPointer(rig));
  ASSERT_TRUE(StartWatching(rig)) << rig.Lines();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRecord}));
  const std::string file = rig.WaitForFileUnder(rig.Home(), ".mpg", 200000);
  ASSERT_FALSE(file.empty()) << rig.Lines();

  // The settings by the remote's pointer: the transport stream chosen as the record format, OK.
  size_t mark = rig.Mark();
  ASSERT_TRUE(rig.SwitchPointerMode("terrestrial"));
  ASSERT_TRUE(rig.ClickAt("terrestrial", kSettingsButtonX, kSettingsButtonY));
  for (const auto& [x, y] : {std::pair{kRecordingTabX, kRecordingTabY},
                             std::pair{kFormatListX, kFormatListY},
                             std::pair{kTransportStreamX, kTransportStreamY},
                             std::pair{kSettingsOkX, kSettingsOkY}})
    ASSERT_TRUE(rig.ClickAt("terrestrial", x, y));
  ASSERT_TRUE(rig.WaitForLine({"Pointer emulation: button 1 down at", "in \"Settings\""}, mark))
      << rig.Lines("Pointer emulation");
  // OK closed the dialog: a click there reaches the main window.
  ASSERT_TRUE(ClickLandsIn(rig, kSettingsOkX, kSettingsOkY, "Lumivox"))
      << rig.Lines("Pointer emulation");
  ASSERT_TRUE(rig.SwitchPointerMode("terrestrial"));

  // Stopped by remote: nothing more is written while the service plays on.
  mark = rig.Mark();
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRecord}));
  ASSERT_TRUE(rig.WaitForTrace("CDigitalGraph::RunCore End!", mark)) << rig.Lines();
  ASSERT_TRUE(rig.WaitForPicture(rig.Mark()));
  const long long size = SizeOf(file);
  ASSERT_TRUE(rig.WaitForPicture(rig.Mark()));
  EXPECT_EQ(SizeOf(file), size);

  // The recording keeps the form it was started in, and its picture and sound decode.
  EXPECT_EQ(ContainerOf(file), "mpeg");
  EXPECT_EQ(ProgramRig::ProbeStreams(file),
            (std::vector<std::string>{"audio mp2", "video mpeg2video"}));
  EXPECT_GT(ProgramRig::DecodedFrames(file, "video"), 25);
  EXPECT_GT(ProgramRig::DecodedFrames(file, "audio"), 25);

  // The next recording by remote takes the format chosen.
  ASSERT_TRUE(rig.PressKeys("terrestrial", {kRecord}));
  const std::string next = rig.WaitForFileUnder(rig.Home(), ".ts", 200000);
  ASSERT_FALSE(next.empty()) << rig.Lines();
  EXPECT_EQ(ContainerOf(next), "mpegts");
}

}  // namespace
}  // namespace whole
