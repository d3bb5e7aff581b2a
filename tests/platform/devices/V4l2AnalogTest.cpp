// The V4L2 backend on simulated capture cards: which video nodes are offered (as analog inputs
// and as receivers of the hybrid family), the sound input that follows the video input, the
// sound card found beside the video node in sysfs, the capture itself, and the driver's bad
// answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/devices/AnalogInput.h"
#include "platform/devices/ControlCodes.h"
#include "platform/devices/Products.h"
#include "platform/devices/V4l2Sound.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/devices/support/SimDemo.h"
#include "tests/platform/devices/support/SimV4l2.h"

using namespace platform;
using simv4l2::Card;
using simv4l2::Faults;

namespace {

// Each test gets fresh simulations, so cards, faults and counters never carry over from one test
// to the next. The tests reach a card from two sides: through the AnalogDevice under test, and
// through sim, which tells what the driver was really asked to do.
class V4l2Cards : public ::testing::Test {
 protected:
  // Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. The caller
  // gets null after a failure, so the tests check the result with ASSERT_TRUE before using it.
  std::unique_ptr<AnalogDevice> Open(int node) {
    int error = 0;
    auto d = OpenAnalogDevice("/dev/video" + std::to_string(node), &error);
    EXPECT_TRUE(d) << "errno " << error;
    return d;
  }
  // The next picture, waiting for it in the device's own short steps.
  static bool NextPicture(AnalogDevice& d, AnalogCaptureUnit* unit, bool* failed,
                          int reads = 100) {
    for (int i = 0; i < reads; ++i) {
      // Read answers false both for "nothing yet" and for a broken capture; only *failed tells
      // them apart, so it is looked at after each empty read.
      if (d.Read(unit, failed)) return true;
      if (*failed) return false;
    }
    // The reads ran out with *failed still false. The limit keeps a silent card from hanging the
    // test.
    return false;
  }

  simdvb::ScopedSimDvb dvb;  // no DVB adapters: the receivers below are the cards alone
  simv4l2::ScopedSimV4l2 sim;
};

// Reads a reply that must be exactly one little-endian 32-bit word. A refused code is reported in
// hex, and the reply buffer starts as zeros, so no uninitialised bytes are decoded.
uint32_t ReadLe32Reply(Device& d, uint32_t code) {
  uint8_t b[4] = {};
  uint32_t returned = 0;
  EXPECT_TRUE(d.Control(code, nullptr, 0, b, sizeof b, &returned)) << std::hex << code;
  EXPECT_EQ(returned, 4u);
  return ctl::ReadLe32(b);
}

TEST_F(V4l2Cards, AnalogCardsAreOfferedAsHybridReceiversWithTheirVideoNode) {
  sim->AddCard(simv4l2::TvCard(), 0);
  sim->AddCard(simv4l2::Webcam(), 1);
  Card output = simv4l2::TvCard();
  // Without the capture capability this node can only play pictures out. Like the webcam at node 1
  // it must be passed over, which leaves nodes 0 and 3.
  output.caps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  sim->AddCard(output, 2);
  sim->AddCard(simv4l2::CaptureCard(), 3);

  std::vector<AnalogDeviceEntry> analog = EnumerateAnalogDevices();
  ASSERT_EQ(analog.size(), 2u);
  EXPECT_EQ(analog[0].entry.devicePath, "/dev/video0");
  EXPECT_EQ(analog[0].hwIndex, 0u);
  EXPECT_EQ(analog[1].entry.devicePath, "/dev/video3");
  // The index is the node's number, not its place in the list: the second entry has index 3.
  EXPECT_EQ(analog[1].hwIndex, 3u);
  for (const AnalogDeviceEntry& e : analog) {
    EXPECT_EQ(e.entry.friendlyName, kDornexAnalogCaptureName);
    // "/dev/video" has ten characters, so substr(10) leaves the node's number: for /dev/video3 the
    // hardware id must contain 0000:03:00.0. This works for one-digit nodes only.
    EXPECT_NE(e.entry.hardwareId.find("0000:0" + e.entry.devicePath.substr(10) + ":00.0"),
              std::string::npos)
        << e.entry.hardwareId;
  }
  EXPECT_EQ(EnumerateDevices(DeviceCategory::VideoInput).size(), 2u);

  std::vector<DeviceEntry> receivers = EnumerateDevices(DeviceCategory::ReceiverComponent);
  ASSERT_EQ(receivers.size(), 2u);
  // The product is looked up by the fourth bus id, and the row that is found must itself belong to
  // family 2, whose capture name the receivers carry below.
  const ProductRow* hybrid = FindProductById(2, receivers[0].busIds[3]);
  ASSERT_TRUE(hybrid);
  EXPECT_EQ(hybrid->family, 2);
  EXPECT_EQ(receivers[0].busIds[2], kMakerPciSubsystemVendorId);
  for (size_t i = 0; i < receivers.size(); ++i) {
    EXPECT_EQ(receivers[i].friendlyName, FindFamily(2)->captureName);
    // Both lists come in the same order, so entry i of one is the same card as entry i of the
    // other.
    EXPECT_EQ(receivers[i].devicePath, analog[i].entry.devicePath);
    auto device = OpenDevicePath(receivers[i].devicePath);
    ASSERT_TRUE(device);
    // The hardware index ties the receiver to its analog capture device.
    EXPECT_EQ(ReadLe32Reply(*device, ctl::kPci.getHwIdx), analog[i].hwIndex);
    EXPECT_EQ(ReadLe32Reply(*device, ctl::kPci.getDrvVersion), 0x06010C00u);
    EXPECT_EQ(ReadLe32Reply(*device, ctl::kPci.getDvbtFakeMode), 0u);
    uint8_t ids[8] = {};
    uint32_t returned = 0;
    ASSERT_TRUE(device->Control(ctl::kPci.getDeviceIds, nullptr, 0, ids, sizeof ids, &returned));
    // The eight bytes are four little-endian 16-bit words in the order of busIds, word w at offset
    // 2 * w.
    for (size_t w = 0; w < 4; ++w) EXPECT_EQ(ctl::ReadLe16(ids + 2 * w), receivers[i].busIds[w]);
  }
}

TEST_F(V4l2Cards, TheReceiversDigitalPartFailsClearly) {
  sim->AddCard(simv4l2::TvCard(), 0);
  auto device = OpenDevicePath("/dev/video0");
  ASSERT_TRUE(device);
  testing_support::TraceCapture trace;
  TuneRequest r;
  r.frequencyKHz = 506000;
  EXPECT_FALSE(device->Tune(r));
  EXPECT_TRUE(trace.Contains("has no digital tuner"));
  // Listener id 0 means the listener was not taken.
  EXPECT_EQ(device->AddStreamListener([](const uint8_t*, size_t, bool) {}), 0u);
  // The request has its full size, so the refusal below does not come from a short input buffer.
  uint8_t request[ctl::kSectionFilterRequestSize] = {};
  uint8_t index = 0;
  uint32_t returned = 0;
  EXPECT_FALSE(device->Control(ctl::kPci.openSectionFilter, request, sizeof request, &index, 1,
                               &returned));
  EXPECT_EQ(returned, 0u);
  // A small buffer is never written past.
  uint8_t small[2] = {};
  // The index needs four bytes, as ReadLe32Reply shows. With room for two the whole call fails
  // instead of giving half an answer.
  EXPECT_FALSE(device->Control(ctl::kPci.getHwIdx, nullptr, 0, small, sizeof small, &returned));
}

TEST_F(V4l2Cards, NodesThatAreNoAnalogCardFailToOpen) {
  sim->AddCard(simv4l2::Webcam(), 1);
  struct Case {
    const char* path;
    int error;
  };
  // The webcam exists but is no analog card, hence ENODEV. A node that is not there, a name with a
  // letter after its digits and a virtual path with no receiver behind it give ENOENT; video01x
  // must not be read as node 1.
  for (const Case c : {Case{"/dev/video1", ENODEV}, Case{"/dev/video7", ENOENT},
                       Case{"/dev/video01x", ENOENT}, Case{"virtual:hybrid/analog", ENOENT}}) {
    int error = 0;
    EXPECT_FALSE(OpenAnalogDevice(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
    // Cleared so that the second check cannot pass on the value left by the first open.
    error = 0;
    EXPECT_FALSE(OpenDevicePath(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
  // Refused nodes must not stay open.
  EXPECT_EQ(sim->OpenCount(), 0);
}

TEST_F(V4l2Cards, TheSoundInputFollowsTheVideoInput) {
  struct Step {
    // The video input to select; the other two members are what the simulated card must show right
    // afterwards.
    size_t input;
    int sound;     // the card's sound input afterwards
    int routings;  // VIDIOC_S_AUDIO calls so far
  };
  struct Case {
    const char* what;
    Card card;
    std::vector<Step> steps;
  };
  Card ivtvLike = simv4l2::TvCard();
  ivtvLike.soundInputs = {"Line In 1", "Tuner 1"};
  // audioset is a bit mask of the sound inputs a video input may use: 0x3 allows inputs 0 and 1,
  // so the mask alone does not decide.
  for (auto& input : ivtvLike.inputs) input.audioset = 0x3;
  Card unnamed = simv4l2::TvCard();
  unnamed.soundInputs = {"Audio 1", "Audio 2"};
  for (auto& input : unnamed.inputs) input.audioset = 0x3;
  Card following = simv4l2::TvCard();
  // This driver moves the sound together with the picture, so no VIDIOC_S_AUDIO is expected from
  // the device.
  following.soundFollowsInput = true;
  // In the first case input 1 moves the sound to 1 with one call, input 2 shares that sound and
  // needs none, and input 0 takes it back to 0 with the second call. In the second case the
  // tuner's sound is number 1, so going by order instead of by name would choose wrongly.
  const Case cases[] = {
      {"tuner to TV, line inputs to Line In, a routed input not again",
       simv4l2::TvCard(),
       {{1, 1, 1}, {2, 1, 1}, {0, 0, 2}, {0, 0, 2}}},
      {"chosen by name among the allowed ones", ivtvLike, {{0, 1, 1}, {1, 0, 2}, {2, 0, 2}}},
      {"no name fits: the first allowed", unnamed, {{0, 0, 0}, {1, 0, 0}}},
      {"the driver switched it already", following, {{1, 1, 0}, {0, 0, 0}}},
      {"no sound inputs at all", simv4l2::CaptureCard(), {{1, 0, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A card of its own for each case, so its routing count starts at zero.
    const int node = sim->AddCard(c.card);
    auto d = Open(node);
    ASSERT_TRUE(d);
    for (const Step& s : c.steps) {
      ASSERT_TRUE(d->SelectInput(s.input)) << s.input;
      EXPECT_EQ(d->CurrentInput(), int(s.input));
      EXPECT_EQ(sim->VideoInput(node), int(s.input));
      EXPECT_EQ(sim->SoundInput(node), s.sound) << s.input;
      EXPECT_EQ(sim->SoundRoutings(node), s.routings) << s.input;
    }
    // The number of inputs is the first index past the end and must be refused.
    EXPECT_FALSE(d->SelectInput(c.card.inputs.size()));
  }
}

TEST_F(V4l2Cards, ARefusedSoundRoutingBringsThePreviousInputBack) {
  const int node = sim->AddCard(simv4l2::TvCard());
  auto d = Open(node);
  ASSERT_TRUE(d);
  // Gives the device a known input to return to when the next selection fails.
  ASSERT_TRUE(d->SelectInput(0));
  Faults refuse;
  refuse.refuseSound = true;
  sim->SetFaults(node, refuse);
  testing_support::TraceCapture trace;
  // Input 1 needs the sound moved from 0 to 1, which the fault refuses. The selection counts as a
  // whole: without its sound the picture must not stay switched either.
  EXPECT_FALSE(d->SelectInput(1));
  EXPECT_TRUE(trace.Contains("the sound of input 1 cannot be routed"));
  EXPECT_EQ(sim->VideoInput(node), 0);  // picture and sound of the tuner, as before
  EXPECT_EQ(sim->SoundInput(node), 0);
  EXPECT_EQ(d->CurrentInput(), 0);
  sim->SetFaults(node, {});
  // The same selection works once the fault is gone, so the failed attempt left nothing behind
  // that blocks it.
  ASSERT_TRUE(d->SelectInput(1));
  EXPECT_EQ(sim->SoundInput(node), 1);
}

TEST_F(V4l2Cards, TheSoundCardIsFoundBesideTheVideoNode) {
  using simv4l2::Bus;
  using simv4l2::SoundCard;
  struct Case {
    Bus bus;
    SoundCard sound;
    bool found;
  };
  // Sound beside the video device is accepted on PCI and USB. On the platform bus only sound under
  // the video device itself counts.
  const Case cases[] = {
      {Bus::Pci, SoundCard::OnTheCard, true},       {Bus::Pci, SoundCard::BesideTheCard, true},
      {Bus::Usb, SoundCard::OnTheCard, true},       {Bus::Usb, SoundCard::BesideTheCard, true},
      {Bus::Platform, SoundCard::OnTheCard, true},  {Bus::Platform, SoundCard::BesideTheCard, false},
      {Bus::Pci, SoundCard::None, false},
  };
  for (const Case& c : cases) {
    Card card = simv4l2::TvCard();
    card.bus = c.bus;
    card.sound = c.sound;
    const int node = sim->AddCard(card);
    SCOPED_TRACE(node);
    auto d = Open(node);
    ASSERT_TRUE(d);
    const std::string expected = sim->SoundDevice(node);
    // Checks the simulation against the table first, so that an empty name on both sides cannot
    // hide a wrongly built case.
    EXPECT_EQ(!expected.empty(), c.found);
    EXPECT_EQ(d->HasSound(), c.found);
    EXPECT_EQ(d->SoundCaptureDevice(), expected);
    if (c.found) {
      EXPECT_EQ(expected.rfind("hw:", 0), 0u);
    }
  }
}

TEST(V4l2SoundBeside, OnlyCapturePcmsOfTheSameHardwareCount) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's trees; remove_all clears
  // what an earlier run with the same id may have left.
  const fs::path root = fs::path(testing::TempDir()) / ("sysfs-" + std::to_string(getpid()));
  fs::remove_all(root);
  const fs::path slot = root / "devices/pci0000:00/0000:00:1c.0";
  // Builds what sysfs shows for a video node: the hardware's directory, and a "device" link to it
  // under class/video4linux.
  auto node = [&](const std::string& video, const fs::path& device) {
    fs::create_directories(device);
    fs::create_directories(root / "class/video4linux" / video);
    fs::create_directory_symlink(device, root / "class/video4linux" / video / "device");
  };
  // The card number goes into the directory and stands again in the PCM's name, so a test can make
  // the two disagree.
  auto pcm = [&](const fs::path& device, int card, const std::string& name) {
    fs::create_directories(device / "sound" / ("card" + std::to_string(card)) / name);
  };
  // Two sound cards on the card: the lower number counts; playback alone is no capture.
  node("video0", slot / "0000:05:00.0");
  // Card 3 has the lowest number but only playback, and card 7 loses to card 4. Of card 4's two
  // PCMs only device 2 ends in c for capture, which gives hw:4,2.
  pcm(slot / "0000:05:00.0", 7, "pcmC7D0c");
  pcm(slot / "0000:05:00.0", 3, "pcmC3D0p");
  pcm(slot / "0000:05:00.0", 4, "pcmC4D2c");
  pcm(slot / "0000:05:00.0", 4, "pcmC4D1p");
  // The sound of the card in the next slot is not this one's.
  node("video1", slot / "0000:06:00.0");
  // One neighbour is on another bus and the other on the same bus in another slot; neither shares
  // bus and slot with 0000:06:00.0.
  pcm(slot / "0000:07:00.1", 5, "pcmC5D0c");
  pcm(slot / "0000:06:01.0", 6, "pcmC6D0c");
  // A name that looks like a PCM but is none.
  node("video2", slot / "0000:08:00.0");
  // The first has no device number after D; the second names card 1 while lying under card 9.
  pcm(slot / "0000:08:00.0", 9, "pcmC9Dxc");
  pcm(slot / "0000:08:00.0", 9, "pcmC1D0c");
  EXPECT_EQ(FindSoundCaptureBeside(root.string(), "video0"), "hw:4,2");
  EXPECT_EQ(FindSoundCaptureBeside(root.string(), "video1"), "");
  EXPECT_EQ(FindSoundCaptureBeside(root.string(), "video2"), "");
  // An unknown node and a name containing a path both give the empty answer, not an error.
  EXPECT_EQ(FindSoundCaptureBeside(root.string(), "video9"), "");
  EXPECT_EQ(FindSoundCaptureBeside(root.string(), "../video0"), "");
  fs::remove_all(root);
}

TEST_F(V4l2Cards, CapturesPicturesOfTheRoutedInputOnTheMonotonicClock) {
  const int node = sim->AddCard(simv4l2::TvCard());
  auto d = Open(node);
  ASSERT_TRUE(d);
  AnalogFormat format{kPixelYuy2, 1001, 999, 30};
  ASSERT_TRUE(d->SetFormat(&format));
  // SetFormat writes back what the card really gives: 1001 x 999 comes down to 720 x 576, and the
  // width 161 below to 160.
  EXPECT_EQ(format.width, 720);
  EXPECT_EQ(format.height, 576);
  format = {kPixelRgb32, 161, 120, 25};
  ASSERT_TRUE(d->SetFormat(&format));
  EXPECT_EQ(format.width, 160);
  EXPECT_EQ(format.pixel, kPixelRgb32);

  // Input 0 is the tuner, so it is routed before the frequency is set. The simulation has a signal
  // at 175250 kHz and none at 182250 kHz.
  ASSERT_TRUE(d->SelectInput(0));
  ASSERT_TRUE(d->SetFrequency(175250));
  EXPECT_EQ(sim->FrequencyKHz(node), 175250u);
  EXPECT_TRUE(d->SignalPresent());
  ASSERT_TRUE(d->SetFrequency(182250));
  EXPECT_FALSE(d->SignalPresent());
  AnalogTunerRange range;
  ASSERT_TRUE(d->GetTunerRange(&range));
  EXPECT_EQ(range.minKHz, 44000u);
  EXPECT_EQ(range.maxKHz, 958000u);

  ASSERT_TRUE(d->SelectInput(2));
  // There is no origin before the capture starts; -1 cannot be mistaken for a time.
  EXPECT_EQ(d->CaptureOriginUs(), -1);
  ASSERT_TRUE(d->StartCapture());
  EXPECT_GT(d->CaptureOriginUs(), 0);
  AnalogCaptureUnit first, second;
  bool failed = false;
  ASSERT_TRUE(NextPicture(*d, &first, &failed));
  ASSERT_TRUE(NextPicture(*d, &second, &failed));
  EXPECT_EQ(first.kind, AnalogCaptureUnit::Kind::Picture);
  // Four bytes a pixel: 160 x 120 x 4 = 76800 bytes.
  ASSERT_EQ(first.data.size(), 160u * 120u * 4u);
  // The simulated picture carries its input in the last byte and a running number in the first
  // four, so the checks below see both a wrong input and a lost picture.
  EXPECT_EQ(first.data.back(), simv4l2::PictureByte(2));
  uint32_t a = 0, b = 0;
  std::memcpy(&a, first.data.data(), 4);
  std::memcpy(&b, second.data.data(), 4);
  EXPECT_EQ(b, a + 1);
  EXPECT_GE(first.timeUs, 0);
  // Picture times count from the capture's origin, so the first one lies within the first second.
  EXPECT_LT(first.timeUs, 1000000);
  // 25 pictures a second are 1000000 / 25 = 40000 microseconds apart.
  EXPECT_EQ(second.timeUs - first.timeUs, 40000);
  // Another input while capturing: its pictures and its sound follow.
  ASSERT_TRUE(d->SelectInput(0));
  EXPECT_EQ(sim->SoundInput(node), 0);
  // The very next picture must already be of input 0; one still queued from input 2 would show
  // here.
  ASSERT_TRUE(NextPicture(*d, &second, &failed));
  EXPECT_EQ(second.data.back(), simv4l2::PictureByte(0));
  d->StopCapture();
  EXPECT_EQ(sim->MappedCount(), 0);
  // The buffers went back to the driver: a new format is taken.
  format = {kPixelYuy2, 320, 240, 25};
  EXPECT_TRUE(d->SetFormat(&format));
  d.reset();
  EXPECT_EQ(sim->OpenCount(), 0);
}

TEST_F(V4l2Cards, BadAnswersOfTheDriverAreRefused) {
  struct Case {
    const char* what;
    Faults faults;
    // How far each case gets: format accepted, capture started, a picture delivered, and failure
    // reported while reading.
    bool format, start, picture, failed;
  };
  Faults wide, tall, narrowLines, noSize, manyBuffers, badIndex, damaged;
  wide.width = 100000;
  tall.height = 70000;
  // A YUY2 row of 320 pixels takes 640 bytes; lines of 100 would make rows overlap.
  narrowLines.bytesPerLine = 100;
  noSize.width = 1;
  manyBuffers.buffers = 1000;
  // An index past the mapped buffers would lead to memory that is not the capture's, so it ends
  // the capture as failed.
  badIndex.bufferIndex = 77;
  damaged.damaged = true;
  const Case cases[] = {
      {"width beyond any card", wide, false, false, false, false},
      {"height beyond any card", tall, false, false, false, false},
      {"lines shorter than a row", narrowLines, false, false, false, false},
      {"a picture of one column", noSize, false, false, false, false},
      {"more buffers than it has", manyBuffers, true, false, false, false},
      {"a buffer it never had", badIndex, true, true, false, true},
      {"pictures marked damaged", damaged, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int node = sim->AddCard(simv4l2::TvCard());
    sim->SetFaults(node, c.faults);
    auto d = Open(node);
    ASSERT_TRUE(d);
    testing_support::TraceCapture trace;
    AnalogFormat format{kPixelYuy2, 320, 240, 25};
    EXPECT_EQ(d->SetFormat(&format), c.format);
    if (!c.format) {
      EXPECT_TRUE(trace.Contains("answers a picture of"));
      continue;
    }
    EXPECT_EQ(d->StartCapture(), c.start);
    if (!c.start) {
      // A start that is refused after the buffers were asked for must leave none of them mapped.
      EXPECT_EQ(sim->MappedCount(), 0);
      continue;
    }
    AnalogCaptureUnit unit;
    bool failed = false;
    // A few pictures' time: a damaged one is left out, the next is damaged too.
    EXPECT_EQ(NextPicture(*d, &unit, &failed, 5), c.picture);
    // The bad index sets failed. Damaged pictures only use up the five reads, and failed stays
    // false.
    EXPECT_EQ(failed, c.failed);
    d->StopCapture();
    EXPECT_EQ(sim->MappedCount(), 0);
  }
}

TEST_F(V4l2Cards, BadNamesListsAndRangesAreBounded) {
  Card card = simv4l2::TvCard();
  // Fifty characters, while the name field of a V4L2 input has 32 bytes. The 32 letters expected
  // below fill it without a closing zero, so the reader must stop at the field's size.
  card.inputs[1].name = std::string(40, 'C') + " composite";
  const int node = sim->AddCard(card);
  Faults faults;
  faults.endlessInputs = true;
  faults.backwardsRange = true;
  sim->SetFaults(node, faults);
  auto d = Open(node);
  ASSERT_TRUE(d);
  std::vector<AnalogInputInfo> inputs = d->Inputs();
  // This driver never says that its inputs end, so the listing stops by itself at 32.
  EXPECT_EQ(inputs.size(), 32u);
  EXPECT_EQ(inputs[1].name, std::string(32, 'C'));
  AnalogTunerRange range;
  EXPECT_FALSE(d->GetTunerRange(&range));
  // The frequency is one the capture test tunes to; here it is refused because the range is not
  // usable.
  EXPECT_FALSE(d->SetFrequency(175250));
}

TEST_F(V4l2Cards, PicturesShortOrLongerThanTheBufferAreCutToIt) {
  struct Case {
    uint32_t bytesUsed;
    size_t filledRows;
  };
  // The first case is 100 rows of 640 bytes and 7 bytes more, 64007 in all. The second claims
  // 52428800 bytes for a picture of 153600, so all 240 rows are filled and nothing beyond.
  for (const Case c : {Case{320 * 2 * 100 + 7, 100}, Case{50u << 20, 240}}) {
    const int node = sim->AddCard(simv4l2::TvCard());
    Faults f;
    f.bytesUsed = c.bytesUsed;
    sim->SetFaults(node, f);
    auto d = Open(node);
    ASSERT_TRUE(d);
    AnalogFormat format{kPixelYuy2, 320, 240, 25};
    ASSERT_TRUE(d->SetFormat(&format));
    ASSERT_TRUE(d->SelectInput(1));
    ASSERT_TRUE(d->StartCapture());
    AnalogCaptureUnit unit;
    bool failed = false;
    ASSERT_TRUE(NextPicture(*d, &unit, &failed));
    // The unit always has the size of the full picture, however many bytes the driver reports.
    ASSERT_EQ(unit.data.size(), 320u * 2u * 240u);
    const size_t row = 320 * 2;
    EXPECT_EQ(unit.data[c.filledRows * row - 1], simv4l2::PictureByte(1));
    // With 240 filled rows the index below would lie one past the end. With 100 it is the first
    // byte of the broken row, which stays zero because only whole rows are taken.
    if (c.filledRows < 240) {
      EXPECT_EQ(unit.data[c.filledRows * row], 0);
    }
  }
}

TEST_F(V4l2Cards, ARemovedCardFailsTheCaptureAndTheControls) {
  const int node = sim->AddCard(simv4l2::TvCard());
  auto d = Open(node);
  ASSERT_TRUE(d);
  AnalogFormat format{kPixelYuy2, 320, 240, 25};
  ASSERT_TRUE(d->SetFormat(&format));
  ASSERT_TRUE(d->StartCapture());
  // The card goes while its device is still open and capturing.
  sim->RemoveCard(node);
  AnalogCaptureUnit unit;
  bool failed = false;
  EXPECT_FALSE(NextPicture(*d, &unit, &failed));
  // The reading must end by reporting the failure, not by running out of its 100 tries.
  EXPECT_TRUE(failed);
  EXPECT_FALSE(d->SelectInput(1));
  EXPECT_FALSE(d->SignalPresent());
  int error = 0;
  EXPECT_FALSE(OpenAnalogDevice("/dev/video" + std::to_string(node), &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_TRUE(EnumerateAnalogDevices().empty());
}

}  // namespace
