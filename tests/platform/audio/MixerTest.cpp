// The mixer facility: the backend choice, the virtual card's controls and their change
// notifications, and the ALSA backend on what devices this machine has.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <thread>
#include <vector>

#include "platform/audio/Mixer.h"
#include "platform/audio/VirtualMixer.h"
#include "tests/common/ScopedEnv.h"
#include "tests/common/TraceCapture.h"

namespace {

using platform::MixerControl;
using platform::MixerLine;
using platform::MixerOptions;
using testing_support::ScopedEnv;
using testing_support::TraceCapture;

// Qt allows one application object per process and keeps references to argc and argv for as long
// as it lives, so all of them are static. It is made on the first call and shared by the tests
// after that.
QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "platform_audio_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

MixerOptions Virtual() {
  MixerOptions options;
  options.backend = "virtual";
  return options;
}

// Runs the event loop until the list holds count entries, or for at most five seconds.
void RunUntil(const std::vector<uint32_t>& seen, size_t count) {
  // Returns without a word when the time is up; the caller's check of the list then shows what is
  // missing. The handler fills the list on this same thread while processEvents runs, so no lock
  // is needed.
  QElapsedTimer timer;
  timer.start();
  while (seen.size() < count && timer.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The virtual card is state of the whole process, shared by all mixers opened on it. Resetting it
// before a test removes what others set; resetting it afterwards matters for tests outside this
// fixture, such as MixerChoice, which also opens the virtual backend and would fail on a card left
// unplugged.
class VirtualMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Change notifications arrive through the event loop, so the application must exist before a
    // test sets a handler.
    App();
    platform::ResetVirtualMixer();
  }
  void TearDown() override { platform::ResetVirtualMixer(); }
};

TEST(MixerChoice, TheConfigurationNamesTheBackendAndNothingFallsBack) {
  struct Case {
    const char* backend;
    const char* device;
    bool opens;
    const char* errorPart;
  };
  // The second row leaves the backend unset and so gets the ALSA default; its unknown device must
  // give an error that quotes the name, not a mixer on another device. The last row does the same
  // for an unknown backend.
  const Case cases[] = {
      {"virtual", nullptr, true, ""},
      {nullptr, "lumivox-no-such-mixer", false, "\"lumivox-no-such-mixer\""},
      {"alsa", "lumivox-no-such-mixer", false, "cannot open ALSA mixer device"},
      {"pulse", nullptr, false, "no mixer backend \"pulse\""},
  };
  for (const Case& c : cases) {
    ScopedEnv backend("LUMIVOX_AUDIO", c.backend);
    ScopedEnv device("LUMIVOX_AUDIO_DEVICE", c.device);
    platform::MixerOpenResult result = platform::OpenMixer(platform::MixerOptionsFromEnvironment());
    EXPECT_EQ(result.mixer != nullptr, c.opens) << (c.backend ? c.backend : "(unset)");
    // An empty errorPart is found in every string, so for the row that opens this check says
    // nothing; the test for an empty error below covers it.
    EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
    if (result.mixer) {
      EXPECT_EQ(result.mixer->BackendName(), c.backend);
      EXPECT_TRUE(result.error.empty());
    }
  }
}

// An element variable that is set but empty counts as not set, so the wave element is still "PCM".
// The inner block ends the two settings before the defaults are checked. Those defaults also need
// the device variable to be unset where the tests run.
TEST(MixerChoice, ElementNamesComeFromTheEnvironmentOrTheDefaults) {
  {
    ScopedEnv master("LUMIVOX_AUDIO_MASTER", "Speaker");
    ScopedEnv wave("LUMIVOX_AUDIO_WAVE", "");
    const MixerOptions options = platform::MixerOptionsFromEnvironment();
    EXPECT_EQ(options.masterElement, "Speaker");
    EXPECT_EQ(options.waveOutElement, "PCM");
  }
  ScopedEnv backend("LUMIVOX_AUDIO", nullptr);
  const MixerOptions options = platform::MixerOptionsFromEnvironment();
  EXPECT_EQ(options.backend, "alsa");
  EXPECT_EQ(options.device, "default");
  EXPECT_EQ(options.masterElement, "Master");
}

// The ALSA backend on the null and default devices: where the machine has them, the lines it
// finds keep their values inside their ranges; where it does not, the open fails and says which
// device, never handing back another mixer.
TEST(AlsaMixer, OpensTheDevicesThisMachineHasAndNamesTheOnesItLacks) {
  // The result depends on the machine, so both outcomes are accepted, but each has its own demand:
  // an error that quotes the device, or an ALSA mixer with consistent lines.
  for (const char* device : {"null", "default"}) {
    MixerOptions options;
    options.device = device;
    platform::MixerOpenResult result = platform::OpenMixer(options);
    if (!result.mixer) {
      EXPECT_NE(result.error.find(std::string("\"") + device + "\""), std::string::npos)
          << result.error;
      continue;
    }
    EXPECT_EQ(result.mixer->BackendName(), "alsa");
    for (MixerLine line : {MixerLine::Master, MixerLine::WaveOut}) {
      platform::VolumeRange range;
      long value = 0;
      // A line without a volume range must also report id 0 for its volume control, so the two
      // ways to ask whether the control exists agree.
      if (!result.mixer->GetVolumeRange(line, range)) {
        EXPECT_EQ(result.mixer->ControlId(line, MixerControl::Volume), 0u);
        continue;
      }
      ASSERT_TRUE(result.mixer->ReadVolume(line, value)) << device;
      EXPECT_GE(value, range.minimum);
      EXPECT_LE(value, range.maximum);
    }
  }
}

// Id 0 means that a line has no such control, so real ids must differ from 0 and from each other:
// a change handler gets nothing but the id to tell volume from mute.
TEST_F(VirtualMixerTest, EachPresentControlHasItsOwnIdAndMissingOnesDoNothing) {
  platform::VirtualMixerLine noWave;
  noWave.hasVolume = false;
  noWave.hasMute = false;
  platform::SetVirtualMixerLine(MixerLine::WaveOut, noWave);
  auto mixer = platform::OpenMixer(Virtual()).mixer;
  ASSERT_NE(mixer, nullptr);
  const uint32_t volume = mixer->ControlId(MixerLine::Master, MixerControl::Volume);
  const uint32_t mute = mixer->ControlId(MixerLine::Master, MixerControl::Mute);
  EXPECT_NE(volume, 0u);
  EXPECT_NE(mute, 0u);
  EXPECT_NE(volume, mute);
  EXPECT_EQ(mixer->ControlId(MixerLine::WaveOut, MixerControl::Volume), 0u);
  EXPECT_EQ(mixer->ControlId(MixerLine::WaveOut, MixerControl::Mute), 0u);
  long value = 7;
  bool muted = false;
  platform::VolumeRange range;
  EXPECT_FALSE(mixer->ReadVolume(MixerLine::WaveOut, value));
  EXPECT_FALSE(mixer->WriteVolume(MixerLine::WaveOut, 10));
  EXPECT_FALSE(mixer->ReadMute(MixerLine::WaveOut, muted));
  EXPECT_FALSE(mixer->WriteMute(MixerLine::WaveOut, true));
  EXPECT_FALSE(mixer->GetVolumeRange(MixerLine::WaveOut, range));
  // Looks at the card itself, past the mixer: the refused write of 10 must not have reached it.
  EXPECT_EQ(platform::GetVirtualMixerLine(MixerLine::WaveOut).volume, noWave.volume);
  // Another mixer opened later has its own handle.
  auto second = platform::OpenMixer(Virtual()).mixer;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->Id(), mixer->Id());
  EXPECT_NE(mixer->Id(), 0u);
}

// Volumes are in the card's own units, which may be negative. Both ends of the range belong to it:
// -6400 is accepted, -6401 and 1 are refused. A refused value is not moved to the nearest end, so
// the volume stays at -3200.
TEST_F(VirtualMixerTest, ValuesOutsideTheRangeAreRefusedAndChangeNothing) {
  platform::VirtualMixerLine line;
  line.minimum = -6400;
  line.maximum = 0;
  line.volume = -3200;
  platform::SetVirtualMixerLine(MixerLine::Master, line);
  auto mixer = platform::OpenMixer(Virtual()).mixer;
  ASSERT_NE(mixer, nullptr);
  platform::VolumeRange range;
  ASSERT_TRUE(mixer->GetVolumeRange(MixerLine::Master, range));
  EXPECT_EQ(range.minimum, -6400);
  EXPECT_EQ(range.maximum, 0);
  for (long bad : {-6401L, 1L, 65535L}) EXPECT_FALSE(mixer->WriteVolume(MixerLine::Master, bad));
  long value = 0;
  ASSERT_TRUE(mixer->ReadVolume(MixerLine::Master, value));
  EXPECT_EQ(value, -3200);
  EXPECT_TRUE(mixer->WriteVolume(MixerLine::Master, -6400));
  ASSERT_TRUE(mixer->ReadVolume(MixerLine::Master, value));
  EXPECT_EQ(value, -6400);
}

TEST_F(VirtualMixerTest, ChangesByAnyoneReachTheWatchingMixerOncePerControl) {
  auto watcher = platform::OpenMixer(Virtual()).mixer;
  auto other = platform::OpenMixer(Virtual()).mixer;
  ASSERT_NE(watcher, nullptr);
  ASSERT_NE(other, nullptr);
  std::vector<uint32_t> seen;
  ASSERT_TRUE(watcher->SetChangeHandler([&](uint32_t id) { seen.push_back(id); }));
  const uint32_t waveVolume = watcher->ControlId(MixerLine::WaveOut, MixerControl::Volume);
  const uint32_t masterMute = watcher->ControlId(MixerLine::Master, MixerControl::Mute);

  // Another program's change, then the watcher's own.
  ASSERT_TRUE(other->WriteVolume(MixerLine::WaveOut, 100));
  // Waiting here before the next write fixes the order of the two notifications, which the
  // comparison below relies on.
  RunUntil(seen, 1);
  ASSERT_TRUE(watcher->WriteMute(MixerLine::Master, true));
  RunUntil(seen, 2);
  EXPECT_EQ(seen, (std::vector<uint32_t>{waveVolume, masterMute}));

  // Writing the value a control already has is no change.
  ASSERT_TRUE(other->WriteVolume(MixerLine::WaveOut, 100));
  ASSERT_TRUE(other->WriteMute(MixerLine::Master, true));
  // There is no event to wait for when nothing should happen, so a few turns of the loop give an
  // unwanted notification the chance to arrive.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(seen.size(), 2u);

  // Without a handler nothing is watched.
  ASSERT_TRUE(watcher->SetChangeHandler(nullptr));
  ASSERT_TRUE(other->WriteVolume(MixerLine::WaveOut, 200));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(VirtualMixerTest, AControlThatDisappearsIsNotReportedAsChanged) {
  auto watcher = platform::OpenMixer(Virtual()).mixer;
  ASSERT_NE(watcher, nullptr);
  std::vector<uint32_t> seen;
  ASSERT_TRUE(watcher->SetChangeHandler([&](uint32_t id) { seen.push_back(id); }));
  // Two things change in one step: the volume control vanishes and the mute switches on. Only the
  // mute may be reported, as the id of a vanished control would lead the handler to something it
  // cannot read.
  platform::VirtualMixerLine gone;
  gone.hasVolume = false;
  gone.muted = true;
  platform::SetVirtualMixerLine(MixerLine::Master, gone);
  RunUntil(seen, 1);
  const uint32_t mute = watcher->ControlId(MixerLine::Master, MixerControl::Mute);
  EXPECT_EQ(seen, (std::vector<uint32_t>{mute}));
  EXPECT_EQ(watcher->ControlId(MixerLine::Master, MixerControl::Volume), 0u);
}

// A device that goes away keeps its descriptor readable; the watch must end rather than spin.
TEST_F(VirtualMixerTest, ADeviceThatFailsEndsTheWatchWithOneTrace) {
  auto watcher = platform::OpenMixer(Virtual()).mixer;
  ASSERT_NE(watcher, nullptr);
  std::vector<uint32_t> seen;
  ASSERT_TRUE(watcher->SetChangeHandler([&](uint32_t id) { seen.push_back(id); }));
  // Starts after the watch is set up, so the lines counted below come from the unplugging and what
  // follows it.
  TraceCapture trace(1);
  platform::UnplugVirtualMixer();
  // Twenty turns, although one would show the failure: a watch that stayed active would report
  // again on later turns and give more than one line.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  std::vector<std::string> lines = trace.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no further change notifications"), std::string::npos) << lines[0];
  EXPECT_TRUE(seen.empty());
  long value = 0;
  // The open mixer object stays usable after the card is gone; its reads fail and its ids become
  // 0.
  EXPECT_FALSE(watcher->ReadVolume(MixerLine::Master, value));
  EXPECT_EQ(watcher->ControlId(MixerLine::Master, MixerControl::Volume), 0u);
  // Opening the card again must fail with the reason in the error text.
  platform::MixerOpenResult again = platform::OpenMixer(Virtual());
  EXPECT_EQ(again.mixer, nullptr);
  EXPECT_NE(again.error.find("unplugged"), std::string::npos) << again.error;
}

TEST_F(VirtualMixerTest, AThreadWithoutAnEventLoopCannotWatch) {
  auto mixer = platform::OpenMixer(Virtual()).mixer;
  ASSERT_NE(mixer, nullptr);
  // Starts as true so that the false checked below must come from SetChangeHandler. The thread is
  // joined in the same statement that starts it, so the variable is read after the thread has
  // written it.
  bool watched = true;
  std::thread([&] { watched = mixer->SetChangeHandler([](uint32_t) {}); }).join();
  EXPECT_FALSE(watched);
}

}  // namespace
