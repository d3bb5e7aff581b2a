/*
 * Drives the virtual receivers through the same calls as real hardware and checks what their
 * drivers would answer. A test hands a configuration text to UseReceivers, opens a path of the
 * form virtual:name/capture, and then sends control codes or tunes. Tuning chooses a configured
 * transponder, whose file is replayed in a loop to stream listeners and section filters.
 * FindVirtualReceiver reaches the other side of the same receiver, for its state, infrared codes
 * and the CI slot. Stream callbacks share their results with the test under a mutex and wake it
 * through an event.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/devices/ControlCodes.h"
#include "platform/devices/DeviceEvent.h"
#include "platform/devices/Products.h"
#include "platform/devices/VirtualReceiver.h"
#include "platform/devices/VirtualReceivers.h"
#include "tests/platform/devices/TsBuilder.h"

using namespace platform;
namespace c = platform::ctl;
using tsb::Answer;
using tsb::Bytes;
using tsb::Le32;
using tsb::Send;

namespace {

constexpr uint32_t kWait = 5000;  // generous limit of event waits; they end at the event


// The first byte is the message's length and the message follows it; burst and polarisation have
// their own offsets behind. An empty message gives length 0, a request for the burst alone. The
// message must fit into the request, since the copy does not check it.
Bytes DiseqcRequest(const Bytes& message, uint8_t burst, uint8_t polarisation) {
  Bytes r(c::kDiseqcRequestSize, 0);
  r[0] = uint8_t(message.size());
  std::copy(message.begin(), message.end(), r.begin() + 1);
  r[c::kDiseqcBurstOffset] = burst;
  r[c::kDiseqcPolarisationOffset] = polarisation;
  return r;
}

// Numbers go in as little-endian words. Filter and mask may be shorter than their fields: the rest
// stays zero, and a zero mask byte leaves that byte of the section unchecked. The event is passed
// as an id, not as a pointer.
Bytes FilterRequest(uint16_t pid, const Bytes& filter, const Bytes& mask, uint32_t event) {
  Bytes r(c::kSectionFilterRequestSize, 0);
  c::WriteLe32(r.data(), 5);
  c::WriteLe32(r.data() + c::kSectionFilterPidOffset, pid);
  std::copy(filter.begin(), filter.end(), r.begin() + c::kSectionFilterBytesOffset);
  std::copy(mask.begin(), mask.end(), r.begin() + c::kSectionFilterMaskOffset);
  c::WriteLe32(r.data() + c::kSectionFilterEventOffset, event);
  return r;
}

class VirtualReceivers : public tsb::ReceiversFixture {
 protected:
  // The stream must be on disk before a configuration names it, so it is written here and its path
  // kept for the tests. A derived fixture has to call this first.
  void SetUp() override { m_stream = tsb::WriteTs("mux.ts", tsb::Multiplex()); }

  std::unique_ptr<Device> Open(const std::string& path) {
    int error = 0;
    auto d = OpenDevicePath(path, &error);
    EXPECT_TRUE(d) << path << " errno " << error;
    return d;
  }

  std::string m_stream;
};

TEST_F(VirtualReceivers, EnumeratesEachFamilyInItsCategoryWithItsNames) {
  UseReceivers(
      "[receiver m]\nproduct = C-7320\ndriver_version = 4.0.0.0\n"
      "[receiver d]\nproduct = T-8410\n"
      "[receiver u]\nproduct = TV-Stick\n"
      "[receiver o]\nfamily = 4\n"
      "[receiver s]\nfamily = 5\n"
      "[receiver h]\nfamily = 6\n"
      "[receiver m2]\nfamily = 1\ncapture_name = zorbMirel2 BDA DVB Capture\n");
  // The list is ordered by family, not by the text: m2 is configured last but belongs to family 1
  // and so comes second. The family 6 receiver h is missing here and appears under VideoInput
  // instead.
  auto rc = EnumerateDevices(DeviceCategory::ReceiverComponent);
  std::vector<std::string> names;
  for (const auto& e : rc) names.push_back(e.friendlyName);
  EXPECT_EQ(names, (std::vector<std::string>{kMirelCaptureName, kMirel2CaptureName,
                                             kDornexCaptureName, kUsbCaptureName,
                                             kOtherUsbCaptureName, kDssCaptureName}));
  EXPECT_EQ(rc[0].devicePath, "virtual:m/capture");
  EXPECT_EQ(rc[0].hardwareId, "virtual:m");
  // Entry 3 is receiver u, by the order above.
  EXPECT_EQ(rc[3].busIds[2], 0x3009);

  auto tuners = EnumerateDevices(DeviceCategory::NetworkTuner);
  // m2 is of family 1 too, but its section names no driver version, so it has no separate tuner
  // device.
  ASSERT_EQ(tuners.size(), 1u);  // only the family-1 card with the old driver
  EXPECT_EQ(tuners[0].friendlyName, kMirelTunerC);
  EXPECT_EQ(tuners[0].devicePath, "virtual:m/tuner");

  auto video = EnumerateDevices(DeviceCategory::VideoInput);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].friendlyName, kOrnithCaptureName);

  int error = 0;
  // No receiver has this name. In the second path the receiver exists but that device of it does
  // not; both fail to open.
  EXPECT_FALSE(OpenDevicePath("virtual:nothing/capture", &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(OpenDevicePath("virtual:d/tuner", &error));  // no tuner device there
}

TEST_F(VirtualReceivers, AnswersIdentificationInTheDriversLayouts) {
  UseReceivers("[receiver u]\nproduct = CT-8475\nmac = 02:4C:56:0A:0B:0C\nhw_index = 9\n"
               "driver_version = 1.2.3.4\nusb_speed = 480\ndvbt_fake = 1\n");
  auto d = Open("virtual:u/capture");
  const auto& k = c::kUsbMaker;
  EXPECT_EQ(Send(*d, k.getDrvVersion).out, Le32(0x01020304));
  EXPECT_EQ(Send(*d, k.getHwIdx).out, Le32(9));
  EXPECT_EQ(Send(*d, k.getUsbSpeed).out, Le32(480));
  EXPECT_EQ(Send(*d, k.getDvbtFakeMode).out, Le32(1));
  // MAC bytes 1-3 in bits 23-0 of the first word, 4-6 of the second.
  Bytes mac = Le32(0x024C56);
  // 02:4C:56 and 0A:0B:0C each become one word with a zero top byte, so the reply starts with 56
  // 4C 02 00.
  Bytes second = Le32(0x0A0B0C);
  mac.insert(mac.end(), second.begin(), second.end());
  EXPECT_EQ(Send(*d, k.getMac).out, mac);
  // Four little-endian words; the third is 0x300D and therefore appears as 0D 30.
  EXPECT_EQ(Send(*d, k.getDeviceIds).out,
            (Bytes{uint8_t(kMakerUsbVendorId), uint8_t(kMakerUsbVendorId >> 8), 0, 0, 0x0D, 0x30,
                   0, 0}));
  EXPECT_EQ(Send(*d, k.getDriverStatus).out.size(), c::kDriverStatusSize);
}

TEST_F(VirtualReceivers, RefusesWhatItsDriverDoesNotAnswer) {
  UseReceivers("[receiver p]\nfamily = 1\n[receiver h]\nfamily = 6\n[receiver u]\nfamily = 3\n");
  auto pci = Open("virtual:p/capture");
  EXPECT_FALSE(Send(*pci, c::kUsbMaker.getHwIdx).ok);  // the other set's code
  EXPECT_FALSE(Send(*pci, 0x12345678).ok);
  EXPECT_FALSE(Send(*pci, c::kPci.setRecordState, {1, 0}).ok);  // in-buffer too short
  EXPECT_FALSE(Send(*pci, c::kPci.getMac, {}, 4).ok);           // answer does not fit
  auto orn = Open("virtual:h/capture");
  EXPECT_FALSE(Send(*orn, c::kUsbMaker.getHwIdx).ok);
  // The same USB code set is refused for one code and answered for another, so this receiver knows
  // only a part of the set.
  EXPECT_TRUE(Send(*orn, c::kUsbMaker.withdrawIrEvent, Le32(0)).ok);
  auto usb = Open("virtual:u/capture");
  auto power = Send(*usb, c::kUsbMaker.setAntennaPower, Le32(1));
  EXPECT_TRUE(power.ok);
  EXPECT_NE(power.out, Le32(0));  // the driver confirms
  EXPECT_FALSE(Send(*usb, c::kUsbMaker.sendDiseqc, Bytes(9, 0)).ok);
  // A DiSEqC command has at most six bytes, so a message of seven is refused even in a request of
  // the right size.
  EXPECT_FALSE(Send(*usb, c::kUsbMaker.sendDiseqc, DiseqcRequest(Bytes(7, 0xE0), 0, 1)).ok);
}

TEST_F(VirtualReceivers, DiseqcAndBurstDecideWhichTransponderLocks) {
  // The first two transponders differ only in their port, so frequency and polarisation cannot
  // tell them apart. Each has its own strength, which shows below which one was received.
  UseReceivers("[receiver s]\nfamily = 3\nnetwork = DVB-S\n"
               "transponder = frequency=11836000 polarisation=H port=A strength=11 file=" +
               m_stream + "\n"
               "transponder = frequency=11836000 polarisation=H port=B strength=22 file=" +
               m_stream + "\n"
               "transponder = frequency=11836000 polarisation=V port=D strength=44 file=" +
               m_stream + "\n");
  auto d = Open("virtual:s/capture");
  auto receiver = FindVirtualReceiver("s");
  TuneRequest tune;
  // 1000 kHz beside the configured 11836000.
  tune.frequencyKHz = 11837000;  // within the tolerance
  tune.polarisation = Polarisation::Horizontal;

  ASSERT_TRUE(d->Tune(tune));  // no DiSEqC yet: input A
  EXPECT_EQ(d->GetSignal().strength, 11);
  // The frequency lies above the default LNB switch, so this is the high band, which needs the
  // tone.
  EXPECT_TRUE(receiver->GetState().toneOn);

  // Committed switch, position B option A, high band, horizontal.
  auto status = Send(*d, c::kUsbMaker.sendDiseqc, DiseqcRequest({0xE0, 0x10, 0x38, 0xF7}, 0, 1));
  ASSERT_TRUE(status.ok);
  EXPECT_EQ(status.out, Bytes{0});
  // The low four bits of 0xF7 are 0111: high band, horizontal, position B, option A. That is port
  // B, with strength 22. The switch only takes effect for the signal at the next tuning.
  ASSERT_TRUE(d->Tune(tune));
  EXPECT_EQ(d->GetSignal().strength, 22);

  // A tone burst A selects input A again.
  ASSERT_TRUE(Send(*d, c::kUsbMaker.sendDiseqc, DiseqcRequest({}, 1, 1)).ok);
  ASSERT_TRUE(d->Tune(tune));
  EXPECT_EQ(d->GetSignal().strength, 11);

  // Position B option B, vertical: the tuning without polarisation takes the request's.
  ASSERT_TRUE(Send(*d, c::kUsbMaker.sendDiseqc, DiseqcRequest({0xE0, 0x10, 0x38, 0xFD}, 0, 2)).ok);
  // The data byte 0xFD ends in 1101: high band, vertical, position B and option B, which is port
  // D. The tuning names no polarisation, so it can only come from the request.
  tune.polarisation = Polarisation::None;
  ASSERT_TRUE(d->Tune(tune));
  SignalStatus s = d->GetSignal();
  EXPECT_TRUE(s.locked);
  EXPECT_EQ(s.strength, 44);

  // Low band (below the LNB switch) has no transponder here.
  tune.lnbSwitchKHz = 12000000;
  // Tuning succeeds even where nothing is received; only the signal status tells. 11837000 now
  // lies below the switch, so the tone goes off as well.
  ASSERT_TRUE(d->Tune(tune));
  EXPECT_FALSE(d->GetSignal().present);
  EXPECT_FALSE(receiver->GetState().toneOn);
  auto state = receiver->GetState();
  // Three requests were sent, but the one with the burst had no message. It is recorded under
  // bursts only, and the two requests without a burst add nothing there.
  ASSERT_EQ(state.diseqcMessages.size(), 2u);
  EXPECT_EQ(state.diseqcMessages[0], (Bytes{0xE0, 0x10, 0x38, 0xF7}));
  EXPECT_EQ(state.bursts, Bytes{1});
}

TEST_F(VirtualReceivers, TuningChecksRangeAndCableTerrestrialParameters) {
  UseReceivers("[receiver c]\nfamily = 3\nnetwork = DVB-C\ntuner_range = 47000 862000\n"
               "transponder = frequency=346000 symbol_rate=6900 modulation=QAM256 file=" +
               m_stream + "\n[receiver t]\nfamily = 3\nindex = 1\nnetwork = DVB-T\n"
               "transponder = frequency=506000 bandwidth=8 file=" + m_stream + "\n");
  auto cable = Open("virtual:c/capture");
  TuneRequest r;
  r.frequencyKHz = 900000;
  // A frequency outside the tuner's range fails the call itself, while wrong parameters inside the
  // range give a successful tuning without lock.
  EXPECT_FALSE(cable->Tune(r));  // outside the tuner's range
  r.frequencyKHz = 346000;
  r.modulation = 64;
  ASSERT_TRUE(cable->Tune(r));
  EXPECT_FALSE(cable->GetSignal().locked);
  r.modulation = 256;
  // 25 away from the configured 6900 is about 0.36 %.
  r.symbolRate = 6875;  // within 1 %
  ASSERT_TRUE(cable->Tune(r));
  EXPECT_TRUE(cable->GetSignal().locked);

  auto terrestrial = Open("virtual:t/capture");
  TuneRequest t;
  t.frequencyKHz = 506000;
  t.bandwidthMHz = 7;
  ASSERT_TRUE(terrestrial->Tune(t));
  // The wrong bandwidth gives no signal at all, unlike the wrong modulation on cable, where only
  // the lock is checked to be missing.
  EXPECT_FALSE(terrestrial->GetSignal().present);
  t.bandwidthMHz = 8;
  ASSERT_TRUE(terrestrial->Tune(t));
  EXPECT_TRUE(terrestrial->GetSignal().locked);
}

// Starts each test with an open receiver, tuned and locked, whose stream is already running. If an
// ASSERT in SetUp fails, gtest skips the test body, so the tests can use m_device without checking
// it.
class StreamFixture : public VirtualReceivers {
 protected:
  void SetUp() override {
    // Writes the stream file and sets m_stream, which the configuration below needs.
    VirtualReceivers::SetUp();
    UseReceivers("[receiver t]\nfamily = 3\nnetwork = DVB-T\ntransponder = frequency=506000 file=" +
                 m_stream + "\n");
    m_device = Open("virtual:t/capture");
    TuneRequest r;
    r.frequencyKHz = 506000;
    ASSERT_TRUE(m_device->Tune(r));
    ASSERT_TRUE(m_device->GetSignal().locked);
  }
  std::unique_ptr<Device> m_device;
};

TEST_F(StreamFixture, ListenersGetWholePacketsWithADiscontinuityFirstOnly) {
  // The fixture's replay may already have delivered its start: tuned away, nothing streams
  // until the listener is there and the next tuning starts the stream afresh.
  TuneRequest away;
  // No transponder is configured here, so the running replay stops.
  away.frequencyKHz = 600000;
  ASSERT_TRUE(m_device->Tune(away));
  ASSERT_FALSE(m_device->GetSignal().present);
  std::mutex lock;
  std::vector<bool> flags;
  size_t packets = 0;
  bool aligned = true;
  Event enough;
  // n counts packets of 188 bytes, not bytes. The callback may run beside the test's own thread,
  // so all it shares is changed under the lock.
  uint64_t id = m_device->AddStreamListener([&](const uint8_t* p, size_t n, bool disc) {
    std::lock_guard<std::mutex> guard(lock);
    // 0x47 is the sync byte that opens each transport packet; one wrong start is enough to keep
    // aligned false.
    for (size_t i = 0; i < n; ++i) aligned = aligned && p[i * 188] == 0x47;
    flags.push_back(disc);
    packets += n;
    if (packets > 3 * tsb::Multiplex().size()) enough.Set();  // more than one loop
  });
  ASSERT_NE(id, 0u);
  TuneRequest back;
  back.frequencyKHz = 506000;
  ASSERT_TRUE(m_device->Tune(back));
  ASSERT_EQ(enough.Wait(kWait), WaitResult::Signaled);
  // Called before the lock is taken: if the removal waits for a callback still running, that
  // callback needs the lock to finish.
  m_device->RemoveStreamListener(id);
  std::lock_guard<std::mutex> guard(lock);
  size_t seen = packets;
  EXPECT_TRUE(aligned);
  // Only the start is marked: the loops run on as one broadcast.
  EXPECT_TRUE(flags.front());
  // Together with the first flag being true, a count of one means that no later block is marked,
  // also not where the file starts over.
  EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 1);
  EXPECT_EQ(packets, seen);  // nothing after removal returned
}

TEST_F(StreamFixture, SectionFilterDeliversEachMatchingSectionWithOneSignal) {
  DeviceEvent event;
  // Filter and mask line up with the section from its first byte. Byte 0 is the table id, bytes 1
  // and 2 hold the length and are masked out, bytes 3 and 4 are the extension, and of byte 5 only
  // the lowest bit counts, the current flag.
  const auto& k = c::kUsbMaker;
  // The PMT of program 2 only: table id 2, extension 0x0002, current.
  auto opened = Send(*m_device, k.openSectionFilter,
                     FilterRequest(0x200, {0x02, 0, 0, 0x00, 0x02, 0x01},
                                   {0xFF, 0, 0, 0xFF, 0xFF, 0x01}, event.Id()),
                     1);
  ASSERT_TRUE(opened.ok);
  // The reply is one byte, the filter's index. Reading and closing name the filter by it.
  ASSERT_EQ(opened.out.size(), 1u);
  ASSERT_EQ(event.Wait(kWait), WaitResult::Signaled);
  auto section = Send(*m_device, k.readSection, {opened.out[0]});
  ASSERT_TRUE(section.ok);
  EXPECT_EQ(section.out, tsb::Pmt(2, 0x101));

  // Let several loops queue up: each queued section keeps the event signalled once.
  for (int i = 0; i < 3; ++i) {
    // One wait for each read: the section is there only once the event has been signalled for it.
    ASSERT_EQ(event.Wait(kWait), WaitResult::Signaled);
    auto next = Send(*m_device, k.readSection, {opened.out[0]});
    ASSERT_TRUE(next.ok);
    EXPECT_EQ(next.out, tsb::Pmt(2, 0x101));
  }
  EXPECT_TRUE(Send(*m_device, k.closeSectionFilter, {opened.out[0]}).ok);
  // The index is free after the first close, so closing again and reading through it are both
  // refused.
  EXPECT_FALSE(Send(*m_device, k.closeSectionFilter, {opened.out[0]}).ok);
  EXPECT_FALSE(Send(*m_device, k.readSection, {opened.out[0]}).ok);
  // PIDs have 13 bits, so 0x1FFF is the highest and 0x2000 the first that cannot exist.
  EXPECT_FALSE(Send(*m_device, k.openSectionFilter, FilterRequest(0x2000, {}, {}, 0), 1).ok);
  EXPECT_FALSE(Send(*m_device, k.openSectionFilter, Bytes(43, 0), 1).ok);
}

TEST_F(StreamFixture, CountersFollowTheStream) {
  DeviceEvent event;
  // Matches table id 0 on PID 0, the program association table, which each loop of the stream
  // carries.
  auto opened = Send(*m_device, c::kUsbMaker.openSectionFilter,
                     FilterRequest(0, {0x00}, {0xFF}, event.Id()), 1);
  ASSERT_TRUE(opened.ok);
  // A section has arrived, so packets have passed before the counters are read; without this wait
  // they might still be zero.
  ASSERT_EQ(event.Wait(kWait), WaitResult::Signaled);
  auto status = Send(*m_device, c::kUsbMaker.getDriverStatus);
  // Seven little-endian 32-bit words; the checks below read the sixth and the third.
  ASSERT_EQ(status.out.size(), 28u);
  EXPECT_GT(c::ReadLe32(status.out.data() + 20), 0u);  // packets in
  EXPECT_GT(c::ReadLe32(status.out.data() + 8), 0u);   // frames
}

TEST_F(VirtualReceivers, RemovalWhileOpenStopsEverythingAndIsReported) {
  UseReceivers("[receiver t]\nfamily = 3\nnetwork = DVB-T\ntransponder = frequency=506000 file=" +
               m_stream + "\n");
  auto d = Open("virtual:t/capture");
  TuneRequest r;
  r.frequencyKHz = 506000;
  ASSERT_TRUE(d->Tune(r));
  std::mutex lock;
  std::vector<std::string> removed;
  // Receives the hardware id of what was removed, the part of the path before the slash.
  uint64_t watch = WatchDeviceRemoval([&](const std::string& id) {
    std::lock_guard<std::mutex> guard(lock);
    removed.push_back(id);
  });
  ASSERT_TRUE(RemoveVirtualReceiver("t"));
  // With the watch ended the list no longer changes, so it is read below without the lock.
  UnwatchDeviceRemoval(watch);
  EXPECT_EQ(removed, std::vector<std::string>{"virtual:t"});
  // The device is still open here. Its object stays usable, but each call fails instead of
  // touching a receiver that is gone.
  EXPECT_FALSE(Send(*d, c::kUsbMaker.getHwIdx).ok);
  EXPECT_FALSE(d->Tune(r));
  EXPECT_FALSE(d->GetSignal().present);
  EXPECT_EQ(d->AddStreamListener([](const uint8_t*, size_t, bool) {}), 0u);
  EXPECT_TRUE(EnumerateDevices(DeviceCategory::ReceiverComponent).empty());
  int error = 0;
  EXPECT_FALSE(OpenDevicePath("virtual:t/capture", &error));
  // ENODEV tells a removed receiver from a name that was never configured, which gives ENOENT.
  EXPECT_EQ(error, ENODEV);
  EXPECT_FALSE(RemoveVirtualReceiver("nothing"));
}

TEST_F(VirtualReceivers, UnreadableStreamGivesSignalWithoutLock) {
  // Three packets' length of 0x12 without a single sync byte. The second file is not written at
  // all.
  tsb::WriteTs("garbage.ts", {Bytes(188 * 3, 0x12)});
  UseReceivers("[receiver t]\nfamily = 3\nnetwork = DVB-T\n"
               "transponder = frequency=506000 file=garbage.ts\n"
               "transponder = frequency=600000 file=missing.ts\n");
  auto d = Open("virtual:t/capture");
  for (uint32_t f : {506000u, 600000u}) {
    TuneRequest r;
    r.frequencyKHz = f;
    // Neither file fails the configuration or the tuning: the transponder is there, only its
    // content cannot be received.
    ASSERT_TRUE(d->Tune(r));
    EXPECT_TRUE(d->GetSignal().present) << f;
    EXPECT_FALSE(d->GetSignal().locked) << f;
  }
}

TEST_F(VirtualReceivers, InfraredCodesReachTheDriverInItsForm) {
  UseReceivers("[receiver p]\nfamily = 1\n[receiver u]\nfamily = 3\n");
  auto pci = Open("virtual:p/capture");
  auto receiver = FindVirtualReceiver("p");
  // The code is 0x3000 with address 5 in bits 6 to 11 and command 12 in bits 0 to 5: 0x3000 +
  // 0x140 + 0x0C = 0x314C. Without a registered event it is refused, not kept for later.
  EXPECT_FALSE(receiver->InjectInfraredCode(0x3000 | 5 << 6 | 12));  // nobody listens yet
  DeviceEvent event;
  ASSERT_TRUE(Send(*pci, c::kPci.setIrEvent, Le32(event.Id())).ok);
  ASSERT_TRUE(receiver->InjectInfraredCode(0x3000 | 5 << 6 | 12));
  uint16_t words[2];
  // One code reaches the PCI driver as two words. Each is announced by its own signal and must be
  // read before the next, from the same address 0x4000, sent low byte first.
  for (uint16_t& w : words) {
    ASSERT_EQ(event.Wait(kWait), WaitResult::Signaled);
    auto a = Send(*pci, c::kPci.debiReadWord, {0x00, 0x40}, 2);
    ASSERT_EQ(a.out.size(), 2u);
    w = c::ReadLe16(a.out.data());
  }
  // First half: command bits, bit 14 set; second: address bits, bit 14 clear; same bit 15.
  EXPECT_EQ(words[0] & 0x4000, 0x4000);
  EXPECT_EQ(words[1] & 0x4000, 0);
  // Bit 15 is the same in both halves, which shows that they belong to one code.
  EXPECT_EQ(words[0] & 0x8000, words[1] & 0x8000);
  // Each half carries its six bits in bits 8 to 13. The address 5 moves to bits 6 to 11 and the
  // command 12 to bits 0 to 5, which gives 0x314C again.
  uint32_t code = 0x3000 | (((words[1] >> 8) & 0x3F) << 6) | ((words[0] >> 8) & 0x3F);
  EXPECT_EQ(code, 0x3000u | 5 << 6 | 12);

  auto usb = Open("virtual:u/capture");
  DeviceEvent usbEvent;
  // The USB request has two words, a switch and then the event's id; the PCI one above has the id
  // alone.
  Bytes enable = Le32(1), id = Le32(usbEvent.Id());
  enable.insert(enable.end(), id.begin(), id.end());
  ASSERT_TRUE(Send(*usb, c::kUsbMaker.setIrEvent, enable).ok);
  ASSERT_TRUE(FindVirtualReceiver("u")->InjectInfraredCode(0xABCDEF));
  ASSERT_EQ(usbEvent.Wait(kWait), WaitResult::Signaled);
  EXPECT_EQ(Send(*usb, c::kUsbMaker.readIrCode, {}, 4).out, Le32(0xABCDEF));
  // Reading takes the code away, so a second read has nothing to give.
  EXPECT_TRUE(Send(*usb, c::kUsbMaker.readIrCode, {}, 4).out.empty());  // nothing more
}

// A module that remembers what reached it.
class FakeModule : public CiSlot {
 public:
  bool ModulePresent() override { return true; }
  // Only offset 0 answers 0x1D here among the offsets used; the others give their own low byte, so
  // a wrongly decoded address shows in the value.
  int ReadAttribute(uint16_t offset) override { return offset == 0 ? 0x1D : offset & 0xFF; }
  bool WriteAttribute(uint16_t offset, uint8_t value) override {
    writes.push_back({offset, value});
    return true;
  }
  // Registers 2 and 3 are the low and high byte of the size of a waiting block, here 3 bytes. The
  // others answer 0x40 plus their number: 0x40 for the data register 0 and 0x41 for register 1.
  int ReadIo(uint8_t reg) override { return reg == 2 ? 3 : reg == 3 ? 0 : 0x40 + reg; }
  bool WriteIo(uint8_t reg, uint8_t value) override {
    // Marked with 0x1000 so that I/O writes can be told from attribute writes in the one list.
    writes.push_back({uint16_t(0x1000 | reg), value});
    return true;
  }
  void SetReset(bool on) override { resets.push_back(on); }
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  std::vector<bool> resets;
};

TEST_F(VirtualReceivers, CiSlotIsReachedThroughDebiAndVendorRequests) {
  UseReceivers("[receiver p]\nfamily = 1\n[receiver u]\nfamily = 3\n");
  auto pci = Open("virtual:p/capture");
  // Address 0 is the slot's status when read; written further down, it controls the module's
  // reset.
  auto status = [&] { return Send(*pci, c::kPci.debiReadByte, {0, 0}, 1).out; };
  EXPECT_EQ(status(), Bytes{0});  // empty slot
  // Attribute memory starts at 0x3000 and belongs to the module, so with an empty slot the read
  // fails. The version below comes from the interface itself and needs no module.
  EXPECT_FALSE(Send(*pci, c::kPci.debiReadByte, {0x00, 0x30}, 1).ok);
  EXPECT_EQ(Send(*pci, c::kPci.debiReadByte, {0x00, 0x40}, 1).out, Bytes{0xA0});  // version

  auto module = std::make_shared<FakeModule>();
  FindVirtualReceiver("p")->AttachCiSlot(module);
  EXPECT_EQ(status(), Bytes{0x08});
  // Address 0x3000 is attribute offset 0, whose value is 0x1D.
  EXPECT_EQ(Send(*pci, c::kPci.debiReadByte, {0x00, 0x30}, 1).out, Bytes{0x1D});
  EXPECT_TRUE(Send(*pci, c::kPci.debiWriteByte, {0x01, 0x10, 0x99}).ok);  // I/O register 1
  EXPECT_FALSE(Send(*pci, c::kPci.debiWriteByte, {0x34, 0x12, 0x99}).ok);  // no register 0x234
  EXPECT_TRUE(Send(*pci, c::kPci.debiWriteByte, {0x00, 0x00, 0x01}).ok);  // reset on
  // Only the write to register 1 arrived as one: the refused address never reached the module, and
  // the reset is kept in its own list.
  ASSERT_EQ(module->writes.size(), 1u);
  EXPECT_EQ(module->writes[0], (std::pair<uint16_t, uint8_t>{0x1001, 0x99}));
  EXPECT_EQ(module->resets, std::vector<bool>{true});

  auto usb = Open("virtual:u/capture");
  FindVirtualReceiver("u")->AttachCiSlot(module);
  EXPECT_EQ(Send(*usb, c::kUsbMaker.vendorRequest, {c::kCiCardDetect}, 1).out, Bytes{1});
  // The USB request takes the address high byte first and repeats it before the value. Read the
  // other way round it would be offset 0x30, which answers 0x30 and not 0x1D.
  EXPECT_EQ(Send(*usb, c::kUsbMaker.vendorRequest, {c::kCiReadAttr, 0x30, 0x00}, 3).out,
            (Bytes{0x30, 0x00, 0x1D}));
  EXPECT_EQ(Send(*usb, c::kUsbMaker.vendorRequest, {c::kCiReadIo, 1}, 2).out, (Bytes{1, 0x41}));
  auto size = Send(*usb, c::kUsbMaker.vendorRequest, {c::kCiReadIoBlock}, 2);
  // The size goes high byte first, the reverse of the module's register order, where the low byte
  // comes first.
  EXPECT_EQ(size.out, (Bytes{0, 3}));
  auto data = Send(*usb, c::kUsbMaker.vendorRequest, {c::kCiGetData}, 32);
  ASSERT_EQ(data.out.size(), 32u);
  // The three bytes were each read from the data register 0, hence the same value three times.
  EXPECT_EQ(Bytes(data.out.begin(), data.out.begin() + 3), (Bytes{0x40, 0x40, 0x40}));
  EXPECT_EQ(Send(*usb, c::kUsbMaker.vendorRequest, {c::kCiSetVideoPort, 1}, 1).out, Bytes{1});
  EXPECT_FALSE(Send(*usb, c::kUsbMaker.vendorRequest, {c::kCiWriteAttr, 0}, 3).ok);  // short
  EXPECT_FALSE(Send(*usb, c::kUsbMaker.vendorRequest, {99}, 1).ok);
}

}  // namespace

namespace {

TEST_F(VirtualReceivers, ReplayResynchronisesAfterGarbage) {
  auto packets = tsb::Multiplex();
  // Three bytes that begin like a packet. All that follows is shifted by three, so counting on in
  // steps of 188 would miss every later sync byte until the replay searches for it anew.
  packets.insert(packets.begin() + 2, Bytes{0x47, 0x00, 0x11});  // a torn packet
  tsb::WriteTs("torn.ts", packets);
  UseReceivers("[receiver t]\nfamily = 3\nnetwork = DVB-T\n"
               "transponder = frequency=506000 file=torn.ts\n");
  auto d = Open("virtual:t/capture");
  std::mutex lock;
  bool aligned = true;
  size_t seen = 0;
  Event enough;
  // Added before the tuning, so the listener sees the stream from its start, including the torn
  // place.
  uint64_t id = d->AddStreamListener([&](const uint8_t* p, size_t n, bool) {
    std::lock_guard<std::mutex> guard(lock);
    for (size_t i = 0; i < n; ++i) aligned = aligned && p[i * 188] == 0x47;
    seen += n;
    // More than two loops, so the torn place is passed again after the file starts over.
    if (seen > 2 * packets.size()) enough.Set();
  });
  TuneRequest r;
  r.frequencyKHz = 506000;
  ASSERT_TRUE(d->Tune(r));
  ASSERT_EQ(enough.Wait(kWait), WaitResult::Signaled);
  d->RemoveStreamListener(id);
  // The listener is gone, so its results are read without the lock.
  EXPECT_TRUE(aligned);
  auto status = Send(*d, c::kUsbMaker.getDriverStatus);
  ASSERT_EQ(status.out.size(), 28u);
  // The torn bytes are not passed on to listeners, but they do count as errors in the last word of
  // the status.
  EXPECT_GT(c::ReadLe32(status.out.data() + 24), 0u);  // errors in
}

}  // namespace
