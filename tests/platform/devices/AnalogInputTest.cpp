// The analog inputs: the analog part of a virtual hybrid receiver in receivers.ini, its listing
// under the video-input category, its tuner, inputs, format and captured pictures and sound;
// and the V4L2 backend's answer for a path that is no capture device.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/devices/AnalogInput.h"
#include "platform/devices/ReceiversIni.h"
#include "platform/devices/VirtualReceivers.h"
#include "tests/common/ScopedEnv.h"
#include "tests/platform/devices/TsBuilder.h"

using namespace platform;

namespace {

// Two receivers of one product, of which the first alone has an analog part, so the tests can
// check both the present and the absent case from the same file.
constexpr const char* kHybrid =
    "[receiver hybrid]\nproduct = T-8410\nanalog = yes\nanalog_channels = 175250 503250\n"
    "[receiver digital]\nproduct = T-8410\nindex = 1\n";

class AnalogInputs : public tsb::ReceiversFixture {
 protected:
  // Writes the receivers first, as the device is looked up in them. A failure is recorded with
  // EXPECT and a null pointer returned, so callers must assert the result before they use it.
  std::unique_ptr<AnalogDevice> Open() {
    UseReceivers(kHybrid);
    int error = 0;
    auto d = OpenAnalogDevice("virtual:hybrid/analog", &error);
    EXPECT_TRUE(d) << "errno " << error;
    return d;
  }
  // The next unit of the kind, reading past the others.
  static AnalogCaptureUnit Next(AnalogDevice& d, AnalogCaptureUnit::Kind kind) {
    // Gives up after 100 reads and then returns the last unit, with the failure recorded. Units of
    // the other kind are dropped on the way, so a picture passed while looking for sound cannot be
    // fetched later.
    AnalogCaptureUnit unit;
    bool failed = false;
    for (int i = 0; i < 100; ++i)
      if (d.Read(&unit, &failed) && unit.kind == kind) return unit;
    ADD_FAILURE() << "no unit of the kind";
    return unit;
  }
};

TEST(ReceiversIniAnalog, AnalogPartOnlyOnTheHybridFamily) {
  struct Case {
    const char* text;
    const char* error;  // nullptr: accepted
  };
  // The accepted row mixes decimal and hexadecimal channels: 0x1EB52 is 125778 kHz. In the other
  // rows one bad line costs the whole receiver, which is left out of the result, and the error has
  // to contain the given words.
  const Case cases[] = {
      {"[receiver a]\nfamily = 2\nanalog = yes\nanalog_channels = 175250 0x1EB52\n", nullptr},
      {"[receiver a]\nfamily = 1\nanalog = yes\n", "has no analog part"},
      {"[receiver a]\nfamily = 3\nanalog_channels = 175250\n", "has no analog part"},
      {"[receiver a]\nfamily = 2\nanalog = maybe\n", "bad analog"},
      {"[receiver a]\nfamily = 2\nanalog_channels = 175250 x\n", "bad analog channel"},
      {"[receiver a]\nfamily = 2\nanalog_channels = 0\n", "bad analog channel"},
      {"[receiver a]\nfamily = 2\nanalog_sound = none\n", "bad analog_sound"},
  };
  for (const Case& c : cases) {
    ReceiversFile f = ParseReceiversIni(c.text, "/base");
    if (!c.error) {
      // The message is built only when the assertion fails, so errors[0] exists whenever it is
      // read.
      ASSERT_TRUE(f.errors.empty()) << f.errors[0];
      ASSERT_EQ(f.receivers.size(), 1u);
      EXPECT_TRUE(f.receivers[0].analog);
      EXPECT_EQ(f.receivers[0].analogChannelsKHz, (std::vector<uint32_t>{175250, 125778}));
      continue;
    }
    EXPECT_TRUE(f.receivers.empty()) << c.text;
    ASSERT_FALSE(f.errors.empty()) << c.text;
    EXPECT_NE(f.errors[0].find(c.error), std::string::npos) << f.errors[0];
  }
}

TEST_F(AnalogInputs, OnlyTheAnalogPartIsListedAsVideoInput) {
  UseReceivers(kHybrid);
  std::vector<DeviceEntry> inputs = EnumerateDevices(DeviceCategory::VideoInput);
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].friendlyName, kDornexAnalogCaptureName);
  EXPECT_EQ(inputs[0].devicePath, "virtual:hybrid/analog");
  std::vector<AnalogDeviceEntry> analog = EnumerateAnalogDevices();
  ASSERT_EQ(analog.size(), 1u);
  EXPECT_EQ(analog[0].hwIndex, 0u);
  int error = 0;
  // The same product without analog = yes has no such path and gives ENOENT. The analog path is in
  // turn unknown to OpenDevicePath, so the two kinds of device cannot be opened as each other.
  EXPECT_FALSE(OpenAnalogDevice("virtual:digital/analog", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(OpenDevicePath("virtual:hybrid/analog"));  // no digital device
}

TEST_F(AnalogInputs, TunerFindsACarrierNearTheListedFrequencies) {
  auto d = Open();
  ASSERT_TRUE(d);
  ASSERT_EQ(d->Inputs().size(), 3u);
  EXPECT_EQ(d->Inputs()[0].kind, AnalogInputKind::Tuner);
  EXPECT_EQ(d->Inputs()[2].kind, AnalogInputKind::SVideo);
  ASSERT_TRUE(d->SelectInput(0));
  struct Case {
    uint32_t kHz;
    bool set, signal;
  };
  // The carriers are at 175250 and 503250 kHz. 176250 is 1000 kHz off and still has a signal,
  // 176300 is 1050 kHz off and has none. 43000 and 900000 are refused by SetFrequency itself, so
  // the signal is not looked at for them.
  for (const Case c : {Case{175250, true, true}, Case{176250, true, true},
                       Case{176300, true, false}, Case{182250, true, false},
                       Case{503250, true, true}, Case{43000, false, false},
                       Case{900000, false, false}}) {
    EXPECT_EQ(d->SetFrequency(c.kHz), c.set) << c.kHz;
    if (c.set) {
      EXPECT_EQ(d->SignalPresent(), c.signal) << c.kHz;
    }
  }
  ASSERT_TRUE(d->SelectInput(1));
  EXPECT_TRUE(d->SignalPresent());  // line inputs always carry a picture
  // Inputs count from 0, so 3 is one past the last. A refused selection leaves the earlier input
  // in force.
  EXPECT_FALSE(d->SelectInput(3));
  EXPECT_EQ(d->CurrentInput(), 1);
  EXPECT_TRUE(d->SetStandard(0x1));
  EXPECT_FALSE(d->SetStandard(0));
}

TEST_F(AnalogInputs, CapturesPicturesAndSoundInTheFormatInForce) {
  auto d = Open();
  ASSERT_TRUE(d);
  // SetFormat succeeds for a size or rate the device lacks and writes what it chose back into the
  // argument, so a caller has to read the format again before it computes buffer sizes. An unknown
  // pixel format is refused instead of replaced.
  AnalogFormat format{kPixelRgb32, 1001, 999, 30};
  ASSERT_TRUE(d->SetFormat(&format));
  EXPECT_EQ(format.width, 768);  // the device's largest, as a capture chip scales
  EXPECT_EQ(format.height, 576);
  EXPECT_EQ(format.framesPerSecond, 25);
  format = {kPixelYuy2, 161, 120, 25};
  ASSERT_TRUE(d->SetFormat(&format));
  EXPECT_EQ(format.width, 160);
  AnalogFormat bad{FourCc('N', 'V', '1', '2'), 160, 120, 25};
  EXPECT_FALSE(d->SetFormat(&bad));

  ASSERT_TRUE(d->SelectInput(0));
  ASSERT_TRUE(d->SetFrequency(175250));
  ASSERT_TRUE(d->StartCapture());
  AnalogCaptureUnit picture = Next(*d, AnalogCaptureUnit::Kind::Picture);
  // YUY2 takes two bytes a pixel, so 160 x 120 gives 38400 bytes.
  EXPECT_EQ(picture.data.size(), 160u * 120u * 2u);
  EXPECT_EQ(picture.data[0], 0xDA);  // the white bar's luma on the left
  AnalogCaptureUnit sound = Next(*d, AnalogCaptureUnit::Kind::Sound);
  // 48000 / 25 is 1920 samples a picture, and at 4 bytes for both channels that makes 7680 bytes.
  EXPECT_EQ(sound.data.size(), 48000u / 25u * 4u);  // one picture's time of 16-bit stereo
  bool tone = false;
  for (uint8_t b : sound.data) tone = tone || b != 0;
  EXPECT_TRUE(tone);
  AnalogCaptureUnit later = Next(*d, AnalogCaptureUnit::Kind::Picture);
  // A picture every 40 ms of capture time (pictures nobody read in time are skipped).
  EXPECT_GE(later.timeUs - picture.timeUs, 40000);
  // Skipped pictures leave gaps of 80000 or 120000 microseconds, so the distance is checked as a
  // multiple of 40000 and not as one fixed value.
  EXPECT_EQ((later.timeUs - picture.timeUs) % 40000, 0);

  // No carrier: snow and silence.
  ASSERT_TRUE(d->SetFrequency(182250));
  (void)Next(*d, AnalogCaptureUnit::Kind::Picture);
  // A picture was read and thrown away since the new frequency was set, so this is not simply the
  // first unit after the change.
  AnalogCaptureUnit quiet = Next(*d, AnalogCaptureUnit::Kind::Sound);
  for (uint8_t b : quiet.data) ASSERT_EQ(b, 0);
  d->StopCapture();
}

TEST_F(AnalogInputs, ARemovedReceiverFailsTheCapture) {
  auto d = Open();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->StartCapture());
  // The open device outlives the removal but stops working: Read reports it through failed, which
  // tells it from a read that merely has no unit. Opening the path again gives ENODEV, unlike the
  // ENOENT of a receiver without an analog part.
  ASSERT_TRUE(RemoveVirtualReceiver("hybrid"));
  AnalogCaptureUnit unit;
  bool failed = false;
  EXPECT_FALSE(d->Read(&unit, &failed));
  EXPECT_TRUE(failed);
  EXPECT_FALSE(d->SelectInput(1));
  int error = 0;
  EXPECT_FALSE(OpenAnalogDevice("virtual:hybrid/analog", &error));
  EXPECT_EQ(error, ENODEV);
}

TEST(AnalogInputsV4l2, PathsThatAreNoCaptureDeviceFail) {
  // Selects the other backend for the length of this test; the earlier value has to come back
  // afterwards because the other tests open virtual receivers.
  testing_support::ScopedEnv backend("LUMIVOX_DEVICES", "dvb");
  int error = 0;
  EXPECT_FALSE(OpenAnalogDevice("virtual:hybrid/analog", &error));  // never the virtual one
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(OpenAnalogDevice("/dev/video999", &error));
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
