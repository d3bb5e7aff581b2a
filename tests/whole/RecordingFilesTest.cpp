// Recording jobs handed to a running Telvana through the mailbox, as Kestrune hands them over:
// the file a job names is made where the user finds it, in the form its name says, and the
// recording runs its time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/whole/ProgramRig.h"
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

}  // namespace
}  // namespace whole
