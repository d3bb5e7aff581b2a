// Telvana on the terrestrial demo receiver as a user runs it: services tuned and switched with
// the remote control, a recording made with it, and a kill in the middle of a recording.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "tests/whole/DemoOnAir.h"
#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace whole {
namespace {

// The demo terrestrial services, told apart in the trace by the sound PID the graph maps.
constexpr int kAntenneEins = 1026;  // MPEG-2 picture and sound
constexpr int kAntenneHd = 1058;    // H.264 picture
constexpr int kRadioAntenne = 1089;  // sound only
// The terrestrial receiver's settings.
const std::string kReceiverKey = std::string(kProductKey) + "\\USB2_T_1_1079";

// The title as a recording's name shows it: the characters a file name must not hold
// (* / \ : ? " < > | ! ' ;) written as "_".
std::string AsFileName(std::string title) {
  for (char& c : title)
    if (std::string_view("*/\\:?\"<>|!';").find(c) != std::string_view::npos) c = '_';
  return title;
}

// Whether the info pane has shown a programme running now (its trace line with a title).
bool PaneShowsAProgramme(const std::string& output) {
  const std::string line = "CBDAInfoView::SetEpgEvents: now \"";
  for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
    if (at + line.size() < output.size() && output[at + line.size()] != '"') return true;
  return false;
}

std::string Mapped(int audioPid) {
  return "Audio mapping success. (" + std::to_string(audioPid) + ")";
}

class WatchAndRecordTest : public ::testing::Test {
 protected:
  // As a user who has set the receiver up runs it: the first-start questions answered on an
  // earlier run, and the pictures painted by the program itself, which needs no display.
  void PrepareTerrestrial() { ASSERT_TRUE(PrepareUser(m_rig, true)); }

  // Waits until the graph maps the service's sound; the output's mark right after.
  size_t WaitForService(int audioPid, size_t from) {
    EXPECT_TRUE(m_rig.WaitForTrace(Mapped(audioPid), from)) << "service " << audioPid << "\n"
                                                        << m_rig.Lines();
    return m_rig.Mark();
  }

  // Presses the key and waits for the service it leads to.
  size_t Press(const char* key, int audioPid) {
    const size_t mark = m_rig.Mark();
    EXPECT_TRUE(m_rig.PressKeys("terrestrial", {key}));
    return WaitForService(audioPid, mark);
  }

  // Started on the first service, playing, and recording it by remote: the recording's file
  // once it holds a few seconds of the service (about 200 kB at its rate). The guide has come
  // round first and the info pane shows the programme running now, which names the recording.
  std::string StartRecording() {
    PrepareTerrestrial();
    if (!m_rig.StartTelvana({kTerrestrial})) return {};
    if (!m_rig.WaitForPicture(WaitForService(kAntenneEins, 0))) return {};
    if (!m_rig.WaitForTrace("CEPG_Helper::Run() All Files written!")) return {};
    if (!WaitUntil([&] { return PaneShowsAProgramme(m_rig.Output()); })) return {};
    if (!m_rig.PressKeys("terrestrial", {kRecord})) return {};
    return m_rig.WaitForFileUnder(m_rig.Home(), ".mpg", 200000);
  }

  ProgramRig m_rig;
};

TEST_F(WatchAndRecordTest, TvAndRadioServicesReachTheSinksAndChannelKeysSwitchThem) {
  PrepareTerrestrial();
  ASSERT_TRUE(m_rig.StartTelvana({kTerrestrial}));
  // The start plays the list's last service: a picture and its sound are rendered.
  size_t mark = WaitForService(kAntenneEins, 0);
  EXPECT_TRUE(m_rig.WaitForPicture(mark));
  EXPECT_TRUE(m_rig.WaitForSound(mark));

  // Channel up: the HD service, its H.264 picture and its sound; then the radio service, whose
  // sound is rendered.
  mark = Press(kChannelUp, kAntenneHd);
  EXPECT_TRUE(m_rig.WaitForPicture(mark));
  EXPECT_TRUE(m_rig.WaitForSound(mark));
  mark = Press(kChannelUp, kRadioAntenne);
  EXPECT_TRUE(m_rig.WaitForSound(mark));

  // And back down to the first service, picture and sound again.
  (void)Press(kChannelDown, kAntenneHd);
  mark = Press(kChannelDown, kAntenneEins);
  EXPECT_TRUE(m_rig.WaitForPicture(mark));
  EXPECT_TRUE(m_rig.WaitForSound(mark));
}

TEST_F(WatchAndRecordTest, ARecordingMadeByRemoteHoldsTheServicesStreamsAndPlaysBack) {
  const std::time_t before = std::time(nullptr);
  const std::string file = StartRecording();
  const std::time_t after = std::time(nullptr);
  ASSERT_FALSE(file.empty()) << m_rig.Lines();
  // Named after the programme the broadcast says is running when the key is pressed (one of
  // two, should a programme end meanwhile).
  const std::string name = NameOf(file),
                    now = AsFileName(DemoOnAirAt("Antenne Eins", after).now),
                    earlier = AsFileName(DemoOnAirAt("Antenne Eins", before).now);
  ASSERT_FALSE(now.empty());
  EXPECT_TRUE(name.rfind(now, 0) == 0 || name.rfind(earlier, 0) == 0)
      << name << " is neither " << now << " nor " << earlier;
  size_t mark = m_rig.Mark();
  ASSERT_TRUE(m_rig.PressKeys("terrestrial", {kRecord}));
  // The graph runs on without the recording.
  ASSERT_TRUE(m_rig.WaitForTrace("CDigitalGraph::RunCore End!", mark));
  ASSERT_TRUE(m_rig.WaitForPicture(m_rig.Mark()));
  const long long size = SizeOf(file);

  // The service's picture and sound, and nothing else; every picture decodes.
  EXPECT_EQ(ProgramRig::ProbeStreams(file),
            (std::vector<std::string>{"audio mp2", "video mpeg2video"}));
  EXPECT_GT(ProgramRig::DecodedFrames(file, "video"), 25);
  EXPECT_GT(ProgramRig::DecodedFrames(file, "audio"), 25);
  // Stopped: nothing more is written while the service plays on.
  ASSERT_TRUE(m_rig.WaitForPicture(m_rig.Mark()));
  EXPECT_EQ(SizeOf(file), size);

  // The recording is in the channel list after the services, in the media folders: the channel
  // key goes on to it (opening the folders on the way, among them those the start found in the
  // home folder) and the play graph shows its picture and sound.
  (void)Press(kChannelUp, kAntenneHd);
  (void)Press(kChannelUp, kRadioAntenne);
  bool playing = false;
  for (int press = 0; press < 20 && !playing; ++press) {
    mark = m_rig.Mark();
    ASSERT_TRUE(m_rig.PressKeys("terrestrial", {kChannelUp}));
    ASSERT_TRUE(m_rig.WaitForTrace("CMainFrame::CmdSetCurrItem: Unlock!", mark));
    playing = m_rig.Output().find("CPlayItem::SelChanged", mark) != std::string::npos;
  }
  ASSERT_TRUE(playing) << m_rig.Lines();
  mark = m_rig.Mark();
  EXPECT_TRUE(m_rig.WaitForPicture(mark));
  EXPECT_TRUE(m_rig.WaitForSound(mark));
  EXPECT_TRUE(m_rig.TelvanaHasOpen(file));
}

TEST_F(WatchAndRecordTest, AfterAKillDuringARecordingTheRecordingListSettingsAndMailboxHold) {
  const std::string file = StartRecording();
  ASSERT_FALSE(file.empty()) << m_rig.Lines();
  // The channel list the start wrote.
  const std::vector<std::string> lists = ProgramRig::FilesUnder(m_rig.Home(), ".bda");
  ASSERT_EQ(lists.size(), 1u);
  const std::string list = ContentOf(lists.front());
  ASSERT_FALSE(list.empty());
  m_rig.KillTelvana();

  // What was written up to the kill plays.
  EXPECT_EQ(ProgramRig::ProbeStreams(file),
            (std::vector<std::string>{"audio mp2", "video mpeg2video"}));
  EXPECT_GT(ProgramRig::DecodedFrames(file, "video"), 25);

  // Started again: the same list, the settings as they were (the trace level shows), the last
  // service playing.
  size_t mark = m_rig.Mark();
  ASSERT_TRUE(m_rig.StartTelvana({kTerrestrial}));
  mark = WaitForService(kAntenneEins, mark);
  EXPECT_TRUE(m_rig.WaitForPicture(mark));
  EXPECT_EQ(ProgramRig::FilesUnder(m_rig.Home(), ".bda"), lists);
  EXPECT_EQ(ContentOf(lists.front()), list);
  DWORD version = 0, level = 0;
  EXPECT_TRUE(m_rig.ReadDword(kGlobalSettingsKey, "Version", version));
  EXPECT_EQ(version, 1079u);
  EXPECT_TRUE(m_rig.ReadDword(kReceiverKey + "\\Settings\\Layout", "TraceLevel", level));
  EXPECT_EQ(level, 4u);

  // A job handed over through the mailbox is taken and records into its file.
  const std::string jobFile = m_rig.Home() + "/job.mpg";
  ASSERT_TRUE(
      m_rig.WriteMailbox(ProgramRig::MailboxJob(kTerrestrial, kAntenneEinsKey, 1, jobFile)));
  EXPECT_TRUE(m_rig.WaitForFile(jobFile, 100000)) << m_rig.Lines();
}

}  // namespace
}  // namespace whole
