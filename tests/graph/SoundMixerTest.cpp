// The program's sound mixer on the virtual mixer: percent and raw values, the line choice, the
// mute flag and the current graph's sound, the change messages to the main window, and what a
// missing or failing mixer leaves working.
#include <gtest/gtest.h>

#include "graph/SoundMixer.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/VirtualMixer.h"
#include "platform/media/IAudioRenderer.h"
#include "settings/BDASettings.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/TraceCapture.h"
#include "tests/graph/GraphTestSupport.h"

namespace graph_test {
namespace {

using platform::GetVirtualMixerLine;
using platform::MixerLine;
using platform::SetVirtualMixerLine;
using platform::VirtualMixerLine;
using testing_support::ScopedEnv;
using testing_support::TraceCapture;

// Searched for as a substring of a trace line, so whatever the trace puts before or after it does
// not matter.
constexpr const char* kInitFailed = " SoundMixer Init() failed.";

// The default range is 0 to 65535. Equal ends, as in LineAt(7, 7, 7), describe a volume control
// that has no room to move.
VirtualMixerLine LineAt(long volume, long minimum = 0, long maximum = 65535) {
  VirtualMixerLine line;
  line.minimum = minimum;
  line.maximum = maximum;
  line.volume = volume;
  return line;
}

// Has neither control, but the volume field keeps its default, so a write that reached such a line
// would still show up.
VirtualMixerLine MissingLine() {
  VirtualMixerLine line;
  line.hasVolume = false;
  line.hasMute = false;
  return line;
}

// Writing cuts the fraction off while reading rounds to the nearest percent. That pairing lets
// most percents survive a round trip on a wide range, while coarse ranges lose some.
TEST(MixerPercent, ValuesAndPercentsConvertWithinTheControlsRange) {
  struct Case {
    long minimum, maximum;
    int percent;
    long value;        // what the percent writes
    int readBack;      // what reading that value gives
  };
  // Half of 0..31 is 15.5, written as 15, which is 48.4 % and reads back as 48. In -6400..0, 33 %
  // is 2112 steps above the minimum, so -4288. A percent above 100 counts as 100, and an empty or
  // reversed range gives its minimum and reads as 0.
  const Case cases[] = {
      {0, 65535, 50, 32767, 50},     {0, 65535, 100, 65535, 100}, {0, 65535, 0, 0, 0},
      {0, 65535, 1, 655, 1},         {-6400, 0, 50, -3200, 50},   {-6400, 0, 33, -4288, 33},
      {0, 31, 50, 15, 48},           {0, 1, 49, 0, 0},            {0, 1, 100, 1, 100},
      {0, 65535, 130, 65535, 100},   {5, 5, 50, 5, 0},            {10, 3, 50, 10, 0},
  };
  for (const Case& c : cases) {
    const long value = MixerPercentToValue(c.percent, c.minimum, c.maximum);
    EXPECT_EQ(value, c.value) << c.percent << "% of " << c.minimum << ".." << c.maximum;
    EXPECT_EQ(MixerValueToPercent(value, c.minimum, c.maximum), c.readBack)
        << value << " in " << c.minimum << ".." << c.maximum;
  }
  // Rounded to the nearest percent; values a driver reports outside the range count as its ends.
  EXPECT_EQ(MixerValueToPercent(32439, 0, 65535), 49);  // 49.4992 %
  // The step from 49 to 50 lies at 49.5 % of 65535, which is 32439.825, so these two neighbouring
  // values fall on either side of it.
  EXPECT_EQ(MixerValueToPercent(32440, 0, 65535), 50);  // 49.5007 %
  EXPECT_EQ(MixerValueToPercent(-1, 0, 100), 0);
  EXPECT_EQ(MixerValueToPercent(250, 0, 100), 100);
}

// The mixer under test is reached through glbSettings, while the lines it moves belong to the
// virtual mixer and are read and set by free functions. That state outlives a mixer object, so it
// is reset both before and after each test.
class SoundMixerTest : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    platform::ResetVirtualMixer();
    // Selects the master line; tests that need the wave-out line change this themselves.
    glbSettings->UseMixerLine = 1;
  }
  void TearDown() override {
    // The slot may still point to a DemoGraph that was local to the test body and is already
    // destroyed, also when an ASSERT left the test early. It has to be emptied before the base
    // class cleans up.
    m_app.m_slots[0] = nullptr;
    GraphTest::TearDown();
    platform::ResetVirtualMixer();
  }
  // The cast is unchecked; TheSettingsOwnTheOneMixer verifies the type with a dynamic_cast.
  CSoundMixer& Mixer() { return *static_cast<CSoundMixer*>(glbSettings->GetSoundMixer()); }
  int Percent() {
    // 0xEE is 238, no valid percent, so a GetVolume that leaves its outputs untouched cannot pass
    // for a real reading.
    BYTE left = 0xEE, right = 0xEE;
    Mixer().GetVolume(left, right);
    EXPECT_EQ(left, right);
    return left;
  }
  // The mixer messages the frame got, as (handle, control id).
  std::vector<std::pair<uint64_t, int64_t>> MixerMessages() {
    std::vector<std::pair<uint64_t, int64_t>> found;
    for (const FrameMessage& m : m_frame.Messages())
      if (m.message == MixerControlChangeMessage()) found.emplace_back(m.wParam, m.lParam);
    return found;
  }

  // As a member it is in place before SetUp runs and lasts until after TearDown. A test that needs
  // another backend puts its own ScopedEnv on top.
  ScopedEnv m_backend{"LUMIVOX_AUDIO", "virtual"};
};

TEST_F(SoundMixerTest, TheSettingsOwnTheOneMixer) {
  ASSERT_NE(dynamic_cast<CSoundMixer*>(glbSettings->GetSoundMixer()), nullptr);
  EXPECT_FALSE(glbSettings->GetSoundMixer()->GetMute());
  // Settings created on their own have no mixer, so GetSoundMixer() can return null.
  CBDASettings without;
  EXPECT_EQ(without.GetSoundMixer(), nullptr);
}

// 32767 of 65535 is slightly under 50 %, and the rounding on reading brings it back to 50.
TEST_F(SoundMixerTest, FiftyPercentOfAFullRangeWritesHalfAndReadsBackFifty) {
  ASSERT_TRUE(Mixer().Init(&m_frame));
  Mixer().SetVolume(50);
  EXPECT_EQ(GetVirtualMixerLine(MixerLine::Master).volume, 32767);
  EXPECT_EQ(Percent(), 50);
}

TEST_F(SoundMixerTest, OnlyTheLowEightBitsCountAndNothingGoesPastTheTop) {
  ASSERT_TRUE(Mixer().Init(&m_frame));
  // The low byte is taken first and then capped at 100: 286 is 0x11E, whose low byte 0x1E is 30.
  // Capping first would give 100 instead. 0x1FF leaves 255, which becomes 100.
  const std::pair<DWORD, int> cases[] = {{0, 0},      {100, 100},        {200, 100},
                                         {255, 100},  {256 + 30, 30},    {0xFFFFFF00u, 0},
                                         {0x1FF, 100}};
  for (auto [percent, expected] : cases) {
    Mixer().SetVolume(percent);
    EXPECT_EQ(Percent(), expected) << percent;
    const VirtualMixerLine master = GetVirtualMixerLine(MixerLine::Master);
    EXPECT_LE(master.volume, master.maximum) << percent;
  }
}

TEST_F(SoundMixerTest, TheSettingChoosesTheLineAndLeavesTheOtherAlone) {
  struct Case {
    int useMixerLine;
    MixerLine changed, kept;
  };
  // The value 1 picks the master line; both 0 and 2 lead to wave-out.
  const Case cases[] = {{1, MixerLine::Master, MixerLine::WaveOut},
                        {0, MixerLine::WaveOut, MixerLine::Master},
                        {2, MixerLine::WaveOut, MixerLine::Master}};
  ASSERT_TRUE(Mixer().Init(&m_frame));
  for (const Case& c : cases) {
    // Puts both lines back to their defaults, so the 13107 of an earlier round cannot satisfy this
    // one. The mixer stays open across the reset.
    platform::ResetVirtualMixer();
    glbSettings->UseMixerLine = c.useMixerLine;
    const long kept = GetVirtualMixerLine(c.kept).volume;
    Mixer().SetVolume(20);
    EXPECT_EQ(GetVirtualMixerLine(c.changed).volume, 13107) << c.useMixerLine;
    EXPECT_EQ(GetVirtualMixerLine(c.kept).volume, kept) << c.useMixerLine;
    EXPECT_EQ(Percent(), 20) << c.useMixerLine;
  }
}

TEST_F(SoundMixerTest, MuteSilencesTheCurrentGraphAndKeepsTheFlagOnlyWhenThereIsOne) {
  TraceCapture trace(1);
  // The result is TRUE even though nothing was muted, so callers must ask GetMute() for the actual
  // state.
  EXPECT_TRUE(Mixer().SetMute(TRUE));  // no graph: nothing changes
  EXPECT_FALSE(Mixer().GetMute());
  EXPECT_FALSE(trace.Contains("GetGraph not build"));  // no error trace for the missing graph

  DemoGraph graph;
  ASSERT_EQ(graph.BuildGraph(nullptr), GRAPH_S_OK);
  auto* sound = graph.Find("Sound Renderer")->Query<platform::media::IAudioRenderer>();
  ASSERT_NE(sound, nullptr);
  // LastPIP counts from 1 and the slots from 0, so 1 makes slot 0 the current graph.
  glbSettings->LastPIP = 1;
  m_app.m_slots[0] = &graph;
  EXPECT_TRUE(Mixer().SetMute(TRUE));
  EXPECT_TRUE(Mixer().GetMute());
  EXPECT_EQ(sound->GetVolume(), platform::media::IAudioRenderer::kSilence);
  // The machine's own mute switches stay as they were.
  EXPECT_FALSE(GetVirtualMixerLine(MixerLine::Master).muted);
  EXPECT_FALSE(GetVirtualMixerLine(MixerLine::WaveOut).muted);

  m_app.m_slots[0] = nullptr;
  EXPECT_TRUE(Mixer().SetMute(FALSE));
  EXPECT_TRUE(Mixer().GetMute());  // the old flag stays without a graph
  m_app.m_slots[0] = &graph;
  EXPECT_TRUE(Mixer().SetMute(FALSE));
  EXPECT_FALSE(Mixer().GetMute());
  // For the renderer 0 is the audible level, not silence; the muted level is kSilence.
  EXPECT_EQ(sound->GetVolume(), 0);
}

TEST_F(SoundMixerTest, ChangesReachTheMainWindowAndMatchTheChosenLinesControls) {
  ASSERT_TRUE(Mixer().Init(&m_frame));
  const uint64_t handle = Mixer().GetMixerControl().GetHandle();
  // A second mixer opened from the same environment works on the same virtual lines and so plays
  // the other program.
  auto other = platform::OpenMixer(platform::MixerOptionsFromEnvironment()).mixer;
  ASSERT_NE(other, nullptr);

  // Another program moves the master volume and mutes the wave-out line.
  ASSERT_TRUE(other->WriteVolume(MixerLine::Master, 1000));
  ASSERT_TRUE(other->WriteMute(MixerLine::WaveOut, true));
  // The messages arrive through the event loop, so they have to be waited for. Their order follows
  // the two writes above, which is what lets messages[0] be taken as the master volume.
  ASSERT_TRUE(WaitUntil([&] { return MixerMessages().size() >= 2; }));
  const auto messages = MixerMessages();
  ASSERT_EQ(messages.size(), 2u);
  const auto [masterHandle, masterVolume] = messages[0];
  const auto [waveHandle, waveMute] = messages[1];
  EXPECT_EQ(masterHandle, handle);
  EXPECT_EQ(waveHandle, handle);
  for (const FrameMessage& m : m_frame.Messages()) EXPECT_FALSE(m.sent);

  struct Case {
    int useMixerLine;
    uint64_t wParam;
    int64_t lParam;
    MixerChange expected;
  };
  // A message counts if its handle is this mixer's and its id belongs to the line chosen at that
  // moment. The same master volume id is therefore a change with setting 1 and nothing with 0. The
  // ids 0 and -1 match no control.
  const Case cases[] = {
      {1, handle, masterVolume, MIXER_CHANGE_VOLUME}, {0, handle, masterVolume, MIXER_CHANGE_NONE},
      {0, handle, waveMute, MIXER_CHANGE_MUTE},       {1, handle, waveMute, MIXER_CHANGE_NONE},
      {1, handle + 1, masterVolume, MIXER_CHANGE_NONE}, {1, handle, 0, MIXER_CHANGE_NONE},
      {1, handle, -1, MIXER_CHANGE_NONE},
  };
  for (const Case& c : cases) {
    glbSettings->UseMixerLine = c.useMixerLine;
    EXPECT_EQ(Mixer().MatchControlChange(c.wParam, c.lParam), c.expected)
        << c.useMixerLine << " " << c.wParam << " " << c.lParam;
  }
  // The program's own volume change is reported too; the chosen line's mute id is matched.
  glbSettings->UseMixerLine = 1;
  // Drops the messages of the earlier writes, so the wait below can end only on the one from
  // SetVolume.
  m_frame.Clear();
  Mixer().SetVolume(77);
  ASSERT_TRUE(WaitUntil([&] { return !MixerMessages().empty(); }));
  EXPECT_EQ(Mixer().MatchControlChange(handle, MixerMessages()[0].second), MIXER_CHANGE_VOLUME);
  // SetVolume produces no mute message, so the id is taken from the line's controls.
  EXPECT_EQ(Mixer().MatchControlChange(
                handle, Mixer().GetMixerControl().GetLineControls(CMixerControl::LINE_MASTER)
                            .dwMuteControlID),
            MIXER_CHANGE_MUTE);
}

TEST_F(SoundMixerTest, AWindowThatIsGoneGetsNothing) {
  ASSERT_TRUE(Mixer().Init(&m_frame));
  auto other = platform::OpenMixer(platform::MixerOptionsFromEnvironment()).mixer;
  ASSERT_NE(other, nullptr);
  // The other mixer hears the same changes in the same pass of the event loop.
  int heard = 0;
  // That nothing arrived can be judged only once the change has been delivered, and this counter
  // shows when that is.
  ASSERT_TRUE(other->SetChangeHandler([&](uint32_t) { ++heard; }));
  // Init was given the window, yet clearing this pointer afterwards is enough to stop the
  // messages.
  glbSettings->ProgramServices().m_pMainFrame = nullptr;
  ASSERT_TRUE(other->WriteVolume(MixerLine::Master, 1000));
  ASSERT_TRUE(WaitUntil([&] { return heard == 1; }));
  QApplication::processEvents();
  glbSettings->ProgramServices().m_pMainFrame = &m_frame;
  ASSERT_TRUE(other->WriteVolume(MixerLine::WaveOut, 1000));
  ASSERT_TRUE(WaitUntil([&] { return !MixerMessages().empty(); }));
  // One message with the wave-out id shows that the master change was dropped, not held back until
  // the window returned.
  ASSERT_EQ(MixerMessages().size(), 1u);
  const MixerLineControls& wave =
      Mixer().GetMixerControl().GetLineControls(CMixerControl::LINE_WAVEOUT);
  EXPECT_EQ(MixerMessages()[0].second, wave.dwVolumeControlID);
}

TEST_F(SoundMixerTest, WithoutAMixerOnlyTheGraphsOwnSoundWorksAndTheFailureIsTracedOnce) {
  struct Case {
    const char* backend;
    const char* device;
    bool window;
  };
  const Case cases[] = {
      {"virtual", nullptr, false},                 // no window
      {"alsa", "lumivox-no-such-mixer", true},     // ALSA fails: no fall-back to the virtual one
      {"none", nullptr, true},                     // no such backend
  };
  for (const Case& c : cases) {
    ScopedEnv backend("LUMIVOX_AUDIO", c.backend);
    ScopedEnv device("LUMIVOX_AUDIO_DEVICE", c.device);
    platform::ResetVirtualMixer();
    // Created anew for each case, so the count of one line covers a single Init.
    TraceCapture trace(1);
    EXPECT_FALSE(Mixer().Init(c.window ? &m_frame : nullptr)) << c.backend;
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 1u) << c.backend;
    EXPECT_NE(lines[0].find(kInitFailed), std::string::npos) << lines[0];
    Mixer().SetVolume(10);
    // The virtual line still has its default volume, so SetVolume(10) wrote nothing, even where
    // the backend is not the virtual one.
    EXPECT_EQ(GetVirtualMixerLine(MixerLine::Master).volume, VirtualMixerLine{}.volume);
    EXPECT_EQ(Percent(), 0) << c.backend;
    EXPECT_EQ(Mixer().MatchControlChange(0, 1), MIXER_CHANGE_NONE);
  }
  // Mute still switches the graph's own sound.
  DemoGraph graph;
  ASSERT_EQ(graph.BuildGraph(nullptr), GRAPH_S_OK);
  glbSettings->LastPIP = 1;
  m_app.m_slots[0] = &graph;
  // The last Init above failed and is not repeated, so this mute works without an open mixer.
  EXPECT_TRUE(Mixer().SetMute(TRUE));
  EXPECT_EQ(graph.Find("Sound Renderer")->Query<platform::media::IAudioRenderer>()->GetVolume(),
            platform::media::IAudioRenderer::kSilence);
}

TEST_F(SoundMixerTest, ALineWithoutControlsDoesNothingAndReadsZero) {
  struct Case {
    VirtualMixerLine master, wave;
    bool opens;
  };
  // Init succeeds as soon as one of the two lines has a usable volume range, whichever line the
  // setting chooses.
  const Case cases[] = {
      {LineAt(100), MissingLine(), true},
      {MissingLine(), LineAt(100), true},
      {MissingLine(), MissingLine(), false},
      {LineAt(0, 0, 0), MissingLine(), false},  // an empty range is no volume control
      {LineAt(7, 7, 7), LineAt(100), true},
  };
  for (const Case& c : cases) {
    // The lines are set before Init because its result depends on the controls it finds. The same
    // mixer object is initialised again in each round.
    SetVirtualMixerLine(MixerLine::Master, c.master);
    SetVirtualMixerLine(MixerLine::WaveOut, c.wave);
    TraceCapture trace(1);
    ASSERT_EQ(Mixer().Init(&m_frame), c.opens ? TRUE : FALSE);
    EXPECT_EQ(trace.Contains(kInitFailed), !c.opens);
    for (int useMixerLine : {1, 0}) {
      glbSettings->UseMixerLine = useMixerLine;
      const MixerLine chosen = useMixerLine == 1 ? MixerLine::Master : MixerLine::WaveOut;
      const VirtualMixerLine before = GetVirtualMixerLine(chosen);
      // The chosen line needs a control and a range of its own; an open mixer is not enough. With
      // {7, 7, 7} beside a working wave-out line, Init succeeds but the master stays at 7.
      const bool usable = c.opens && before.hasVolume && before.maximum > before.minimum;
      Mixer().SetVolume(100);
      EXPECT_EQ(GetVirtualMixerLine(chosen).volume, usable ? before.maximum : before.volume);
      // A line without a control reads 0, the same as one turned fully down.
      EXPECT_EQ(Percent(), usable ? 100 : 0) << useMixerLine;
    }
  }
}

}  // namespace
}  // namespace graph_test
