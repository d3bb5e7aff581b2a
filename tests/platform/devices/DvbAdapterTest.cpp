// The Linux DVB backend on a simulated kernel adapter: enumeration, tuning of each delivery
// system with the frontend's capabilities, DiSEqC and tone, statistics, section filters, the
// stream from dvr0, the CA device's requests, and the adapter's removal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/devices/ControlCodes.h"
#include "platform/devices/DeviceEvent.h"
#include "platform/devices/Devices.h"
#include "platform/devices/DvbTuning.h"
#include "platform/devices/Products.h"
#include "platform/threads/Wait.h"
#include "platform/ts/Packet.h"
#include "tests/common/TraceCapture.h"
#include "tests/platform/devices/TsBuilder.h"
#include "tests/platform/devices/support/SimDemo.h"

using namespace platform;

namespace {

using tsb::Bytes;

// A failed open is recorded but does not stop the test, so callers assert the pointer before use.
std::unique_ptr<Device> OpenAdapter(int n) {
  auto device = OpenDevicePath("/dev/dvb/adapter" + std::to_string(n));
  EXPECT_TRUE(device) << n;
  return device;
}

using simdvb::SatelliteTuning;

// Takes kHz and kilosymbols a second, which reach the frontend as Hz and symbols: 346000 becomes
// 346000000 and 6900 becomes 6900000. A 0 leaves the value open. The ground system is not set
// here, which matters for a frontend with more than one.
TuneRequest Cable(uint32_t khz, uint32_t qam, uint32_t rate) {
  TuneRequest r;
  r.frequencyKHz = khz;
  r.modulation = qam;
  r.symbolRate = rate;
  return r;
}

// The bandwidth is in MHz and reaches the frontend in Hz, so 8 becomes 8000000. As in Cable, 0
// leaves a value open and the ground system stays unset.
TuneRequest Terrestrial(uint32_t khz, uint32_t qam, uint32_t mhz) {
  TuneRequest r;
  r.frequencyKHz = khz;
  r.modulation = qam;
  r.bandwidthMHz = mhz;
  return r;
}

class DvbAdapter : public ::testing::Test {
 protected:
  // A dish whose 8PSK transponder 12551.5 V sits on switch input B, tuned through the switch
  // (position B, option A); nullptr when that failed.
  std::unique_ptr<Device> TuneTheS2TransponderOnInputB() {
    simdvb::Adapter dish = simdvb::SatelliteAdapter();
    // The transponder's port and the request's inputRange below have to name the same input, both
    // counted from 0; otherwise the switch would connect the wrong dish input and nothing would
    // lock.
    dish.transponders[1].port = 1;
    sim->AddAdapter(dish);
    auto device = OpenAdapter(0);
    TuneRequest r = SatelliteTuning(12551500, Polarisation::Vertical, SatelliteSystem::DvbS2, 22000);
    r.inputRange = 1;
    if (!device || !device->Tune(r)) return nullptr;
    return device;
  }

  // A simulated kernel for each test, with adapters numbered from 0 in the order they are added.
  // As a fixture member it outlives the devices a test body opens.
  simdvb::ScopedSimDvb sim;
};

TEST_F(DvbAdapter, EachAdapterIsAGenericBoxOfItsDeliverySystem) {
  sim->AddAdapter(simdvb::SatelliteAdapter());
  sim->AddAdapter(simdvb::CableAdapter());
  sim->AddAdapter(simdvb::TerrestrialAdapter());
  auto entries = EnumerateDevices(DeviceCategory::ReceiverComponent);
  ASSERT_EQ(entries.size(), 3u);
  const char* rows[] = {"vessik-s-generic", "vessik-c-generic", "vessik-t-generic"};
  // The entries have to come in adapter order, since each is compared with the product row at the
  // same position. The product is dereferenced directly, so its key must exist in the product
  // table.
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(entries[n].devicePath, "/dev/dvb/adapter" + std::to_string(n));
    EXPECT_EQ(entries[n].friendlyName, kUsbCaptureName);
    EXPECT_EQ(entries[n].busIds, BusIdsOf(*FindProductByKey(rows[n])));
    EXPECT_EQ(entries[n].hardwareId, "sim:adapter" + std::to_string(n));
  }
  EXPECT_TRUE(EnumerateDevices(DeviceCategory::NetworkTuner).empty());
}

// An empty tuned map means that the properties are not checked for this case, whereas an empty sec
// list demands that no voltage, tone or switch command went out.
struct TuneCase {
  const char* name;
  int adapter;  // 0 satellite, 1 cable, 2 terrestrial
  TuneRequest request;
  bool locked;
  std::map<uint32_t, uint32_t> tuned;  // what the frontend must have been given
  std::vector<std::string> sec;
};

TEST_F(DvbAdapter, EachDeliverySystemLocksOnItsTransponderOnly) {
  sim->AddAdapter(simdvb::SatelliteAdapter());
  sim->AddAdapter(simdvb::CableAdapter());
  sim->AddAdapter(simdvb::TerrestrialAdapter());
  // The satellite frequencies arrive as intermediate frequencies in kHz: with the 10600000 kHz
  // oscillator of the high band, 11836000 gives 1236000 and 12551500 gives 1951500. The band also
  // calls for the tone, while the polarisation picks the voltage, 18 for horizontal and 13 for
  // vertical.
  const TuneCase cases[] = {
      {"DVB-S", 0, SatelliteTuning(11836000, Polarisation::Horizontal, SatelliteSystem::DvbS, 27500),
       true, {{DTV_DELIVERY_SYSTEM, SYS_DVBS}, {DTV_FREQUENCY, 1236000},
              {DTV_SYMBOL_RATE, 27500000}}, {"voltage 18", "tone on"}},
      {"DVB-S2", 0, SatelliteTuning(12551500, Polarisation::Vertical, SatelliteSystem::DvbS2, 22000),
       true, {{DTV_DELIVERY_SYSTEM, SYS_DVBS2}, {DTV_FREQUENCY, 1951500}},
       {"voltage 13", "tone on"}},
      // A block without the S2 mark is DVB-S: the DVB-S2 transponder does not lock that way.
      {"S2 transponder as DVB-S", 0,
       SatelliteTuning(12551500, Polarisation::Vertical, SatelliteSystem::Any, 22000), false,
       {{DTV_DELIVERY_SYSTEM, SYS_DVBS}}, {"voltage 13", "tone on"}},
      {"wrong polarisation", 0,
       SatelliteTuning(11836000, Polarisation::Vertical, SatelliteSystem::DvbS, 27500), false, {},
       {"voltage 13", "tone on"}},
      {"DVB-C", 1, Cable(346000, 256, 6900), true,
       {{DTV_DELIVERY_SYSTEM, SYS_DVBC_ANNEX_A}, {DTV_FREQUENCY, 346000000},
        {DTV_MODULATION, QAM_256}, {DTV_SYMBOL_RATE, 6900000}}, {}},
      {"DVB-C wrong frequency", 1, Cable(354000, 256, 6900), false, {}, {}},
      {"DVB-T", 2, Terrestrial(506000, 16, 8), true,
       {{DTV_DELIVERY_SYSTEM, SYS_DVBT}, {DTV_FREQUENCY, 506000000},
        {DTV_BANDWIDTH_HZ, 8000000}, {DTV_MODULATION, QAM_16}}, {}},
      {"DVB-T wrong modulation", 2, Terrestrial(506000, 64, 8), false, {}, {}},
  };
  for (const TuneCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = OpenAdapter(c.adapter);
    ASSERT_TRUE(device);
    // The log of an adapter grows over all cases that use it, so its length is noted here and the
    // comparison below takes just what this tuning added.
    size_t secBefore = sim->SecLog(c.adapter).size();
    // Tune succeeds even for the cases that cannot lock: it reports that the frontend took the
    // request, and the lock is asked for separately.
    ASSERT_TRUE(device->Tune(c.request));
    SignalStatus s = device->GetSignal();
    EXPECT_EQ(s.locked, c.locked);
    // The simulation gives the index of the locked transponder, or a negative number for none, so
    // the device's answer is checked against the simulated signal.
    EXPECT_EQ(sim->Locked(c.adapter) >= 0, c.locked);
    auto tuned = sim->Tuned(c.adapter);
    for (auto [cmd, value] : c.tuned) EXPECT_EQ(tuned[cmd], value) << "property " << cmd;
    auto sec = sim->SecLog(c.adapter);
    EXPECT_EQ(std::vector<std::string>(sec.begin() + long(secBefore), sec.end()), c.sec);
  }
}

// The whole tuning as the frontend receives it: a DVB-S2 tuning names its modulation, a
// roll-off (0.35 where the request does not know it: no capability covers ROLLOFF_AUTO) and the
// pilot; the code rate it does not know is left to a frontend that finds it.
TEST_F(DvbAdapter, ADvbS2TuningSendsModulationRollOffAndPilot) {
  auto device = TuneTheS2TransponderOnInputB();
  ASSERT_TRUE(device);
  // The order is part of the check. DTV_CLEAR comes first so that no property of an earlier tuning
  // stays in force, and DTV_TUNE last because it starts the tuning with what was set before it.
  EXPECT_EQ(sim->LastProperties(0),
            (std::vector<std::pair<uint32_t, uint32_t>>{{DTV_CLEAR, 0},
                                                        {DTV_DELIVERY_SYSTEM, SYS_DVBS2},
                                                        {DTV_FREQUENCY, 1951500},
                                                        {DTV_SYMBOL_RATE, 22000000},
                                                        {DTV_INNER_FEC, FEC_AUTO},
                                                        {DTV_MODULATION, PSK_8},
                                                        {DTV_ROLLOFF, ROLLOFF_35},
                                                        {DTV_PILOT, PILOT_AUTO},
                                                        {DTV_INVERSION, INVERSION_AUTO},
                                                        {DTV_TUNE, 0}}));
  EXPECT_TRUE(device->GetSignal().locked);
  // Tuned as QPSK, the 8PSK carrier does not lock.
  DeliveryDetails qpsk;
  qpsk.modulation = PskModulation::Qpsk;
  ASSERT_TRUE(device->Tune(
      SatelliteTuning(12551500, Polarisation::Vertical, SatelliteSystem::DvbS2, 22000, qpsk)));
  EXPECT_EQ(sim->Tuned(0)[DTV_MODULATION], uint32_t(QPSK));
  EXPECT_FALSE(device->GetSignal().locked);
}

// One frontend for DVB-T, DVB-T2 and DVB-C: the kernel's FE_GET_INFO type is the one tuned
// last, so the adapter is read by the systems it lists, offered as the combined box, and
// each tuning names its system.
TEST_F(DvbAdapter, ACombinedFrontendIsOfferedForEachSystemAndTunedWithIt) {
  // Three delivery systems in one frontend must still give one entry, not one for each system.
  sim->AddAdapter(simdvb::CombinedAdapter());
  auto entries = EnumerateDevices(DeviceCategory::ReceiverComponent);
  ASSERT_EQ(entries.size(), 1u);
  const ProductRow* combined = FindProductByKey("CT-8475");
  ASSERT_TRUE(combined);
  EXPECT_EQ(combined->frontEnd, kFrontEndDvbCT);
  EXPECT_EQ(entries[0].busIds, BusIdsOf(*combined));
  auto device = OpenAdapter(0);
  ASSERT_TRUE(device);
  TuneRequest terrestrial = Terrestrial(506000, 16, 8);
  terrestrial.groundSystem = GroundSystem::Terrestrial;
  TuneRequest cable = Cable(346000, 256, 6900);
  cable.groundSystem = GroundSystem::Cable;
  // Modulation 0 leaves the constellation to the frontend.
  TuneRequest t2 = Terrestrial(690000, 0, 8);
  t2.groundSystem = GroundSystem::TerrestrialT2;
  // The rows run in order on one open device, so each tuning starts from the state the one before
  // left. The last returns to DVB-T to show that nothing of DVB-T2 sticks. The transponder is the
  // index the simulation must report as locked.
  struct Case {
    const char* name;
    TuneRequest request;
    uint32_t system;
    int transponder;
  } cases[] = {
      {"DVB-T", terrestrial, SYS_DVBT, 0},
      {"cable after DVB-T", cable, SYS_DVBC_ANNEX_A, 2},
      {"DVB-T2", t2, SYS_DVBT2, 1},
      {"DVB-T after DVB-T2", terrestrial, SYS_DVBT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(device->Tune(c.request));
    EXPECT_EQ(sim->Tuned(0)[DTV_DELIVERY_SYSTEM], c.system);
    EXPECT_EQ(sim->Locked(0), c.transponder);
    EXPECT_TRUE(device->GetSignal().locked);
  }
  // A request that names neither is not guessed at.
  testing_support::TraceCapture trace;
  // The count before the refused request is compared with the count after it, which shows that the
  // refusal came before anything reached the frontend. The symbol rate in the request is not taken
  // as a sign of cable, though the same request tunes an adapter that has cable alone.
  const int tunes = sim->TuneCount(0);
  EXPECT_FALSE(device->Tune(Cable(346000, 256, 6900)));
  EXPECT_TRUE(trace.Contains("the request says neither cable nor terrestrial"));
  EXPECT_EQ(sim->TuneCount(0), tunes);
}

TEST_F(DvbAdapter, ATuningForANetworkTheFrontendLacksIsRefusedWithAReason) {
  sim->AddAdapter(simdvb::TerrestrialAdapter());
  auto device = OpenAdapter(0);
  ASSERT_TRUE(device);
  // The capture has to exist before the refused calls, as their reasons are looked for in it
  // afterwards.
  testing_support::TraceCapture trace;
  TuneRequest cable = Cable(346000, 256, 6900);
  cable.groundSystem = GroundSystem::Cable;
  EXPECT_FALSE(device->Tune(cable));
  TuneRequest t2 = Terrestrial(690000, 0, 8);
  t2.groundSystem = GroundSystem::TerrestrialT2;
  EXPECT_FALSE(device->Tune(t2));
  EXPECT_TRUE(trace.Contains("the frontend has no DVB-C"));
  EXPECT_TRUE(trace.Contains("the frontend has no DVB-T2"));
  // Both refusals happen before the frontend is touched, so a tuning that was running would go on
  // undisturbed.
  EXPECT_EQ(sim->TuneCount(0), 0);
}

TEST_F(DvbAdapter, ASwitchInputAndADiseqcRequestGoOutInTheirOrder) {
  // In the switch command F5, the lowest bit stands for the high band, the next, clear here, for
  // vertical, and the third for position B. The switch has to stand on the right input before the
  // carrier is searched.
  auto device = TuneTheS2TransponderOnInputB();
  ASSERT_TRUE(device);
  EXPECT_TRUE(device->GetSignal().locked);
  // The committed switch command and the burst of its position before the tuning, the band's
  // tone after them.
  EXPECT_EQ(sim->SecLog(0), (std::vector<std::string>{"tone off", "voltage 13",
                                                       "diseqc E0 10 38 F5", "burst B", "tone on"}));
  // The driver's request: a repeated command and tone burst B on horizontal.
  Bytes diseqc = {4, 0xE0, 0x10, 0x38, 0xF2, 0, 0, 1, 2, 1};
  auto answer = tsb::Send(*device, ctl::kUsbMaker.sendDiseqc, diseqc);
  ASSERT_TRUE(answer.ok);
  // The request answers with one status byte, 0 for success.
  EXPECT_EQ(answer.out, Bytes{0});
  // The first five entries belong to the tuning checked above, so the driver's request starts at
  // the sixth. Its repeat goes out with E1 in place of E0, which is how DiSEqC marks a command
  // sent again, and the burst follows both.
  auto sec = sim->SecLog(0);
  EXPECT_EQ(std::vector<std::string>(sec.begin() + 5, sec.end()),
            (std::vector<std::string>{"tone off", "voltage 18", "diseqc E0 10 38 F2",
                                      "diseqc E1 10 38 F2", "burst B"}));
}

TEST_F(DvbAdapter, WhatATuningLeavesOpenIsSetWhereTheFrontendCannotFindIt) {
  // The argument says whether the frontend can find open values by itself. Adapters 0 and 2 cannot
  // and must be given concrete defaults; adapter 1 can and must be given the AUTO values.
  sim->AddAdapter(simdvb::TerrestrialAdapter(false));
  sim->AddAdapter(simdvb::TerrestrialAdapter(true));
  sim->AddAdapter(simdvb::CableAdapter(false));
  struct Case {
    int adapter;
    TuneRequest request;
    bool locked;
    std::map<uint32_t, uint32_t> tuned;
  };
  // An inversion the request states is passed on even to a frontend that could find it. The
  // simulated signal is not inverted, so this tuning does not lock.
  TuneRequest inverted = Terrestrial(506000, 16, 8);
  inverted.inversion = Inversion::On;
  // The defaults are a guess that may miss. QAM-256 and 6900 kilosymbols fit the cable
  // transponder, so that request locks with both left open, whereas the QAM-64 default does not
  // fit the terrestrial one. With AUTO the same open request locks, and bandwidth 0 leaves the
  // width to the frontend.
  const Case cases[] = {
      {0, Terrestrial(506000, 16, 8), true,
       {{DTV_INVERSION, INVERSION_OFF}, {DTV_CODE_RATE_HP, FEC_2_3},
        {DTV_GUARD_INTERVAL, GUARD_INTERVAL_1_4}, {DTV_TRANSMISSION_MODE, TRANSMISSION_MODE_8K},
        {DTV_HIERARCHY, HIERARCHY_NONE}}},
      {0, Terrestrial(506000, 0, 0), false,  // QAM-64 and 8 MHz taken: the signal is QAM-16
       {{DTV_MODULATION, QAM_64}, {DTV_BANDWIDTH_HZ, 8000000}}},
      {1, Terrestrial(506000, 0, 0), true,
       {{DTV_INVERSION, INVERSION_AUTO}, {DTV_MODULATION, QAM_AUTO}, {DTV_BANDWIDTH_HZ, 0},
        {DTV_CODE_RATE_HP, FEC_AUTO}, {DTV_GUARD_INTERVAL, GUARD_INTERVAL_AUTO},
        {DTV_TRANSMISSION_MODE, TRANSMISSION_MODE_AUTO}, {DTV_HIERARCHY, HIERARCHY_AUTO}}},
      {1, inverted, false, {{DTV_INVERSION, INVERSION_ON}}},
      {2, Cable(346000, 0, 0), true,
       {{DTV_MODULATION, QAM_256}, {DTV_SYMBOL_RATE, 6900000}, {DTV_INNER_FEC, FEC_NONE},
        {DTV_INVERSION, INVERSION_OFF}}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    auto device = OpenAdapter(c.adapter);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Tune(c.request));
    EXPECT_EQ(device->GetSignal().locked, c.locked);
    auto tuned = sim->Tuned(c.adapter);
    // Just the listed properties are compared, so a case names what it is about and leaves the
    // rest unchecked.
    for (auto [cmd, value] : c.tuned) EXPECT_EQ(tuned[cmd], value) << "property " << cmd;
  }
}

TEST_F(DvbAdapter, ADvbS2TransponderOnADvbSFrontendIsRefusedWithAReason) {
  // The argument makes this a frontend for DVB-S alone.
  sim->AddAdapter(simdvb::SatelliteAdapter(false));
  auto device = OpenAdapter(0);
  ASSERT_TRUE(device);
  testing_support::TraceCapture trace;
  EXPECT_FALSE(
      device->Tune(SatelliteTuning(12551500, Polarisation::Vertical, SatelliteSystem::DvbS2, 22000)));
  EXPECT_TRUE(trace.Contains("the frontend has no DVB-S2"));
  EXPECT_EQ(sim->TuneCount(0), 0);
}

TEST_F(DvbAdapter, StrengthAndQualityComeFromTheStatisticsFirst) {
  sim->AddAdapter(simdvb::SatelliteAdapter());    // decibels: -45 dBm, 12 dB
  sim->AddAdapter(simdvb::CableAdapter());        // relative: 0xC000, 0x8000
  sim->AddAdapter(simdvb::TerrestrialAdapter());  // none: the older calls, 0x8000 and 0x4000
  struct Case {
    int adapter;
    TuneRequest request;
    int strength, quality;
  };
  // On the relative scale 0xC000 of 0xFFFF is 75 percent and 0x8000 is 50; the older calls use the
  // same span, so 0x4000 gives 25. On the decibel scale -45 dBm gives 66 percent, the fraction cut
  // off, and 12 dB gives 40.
  const Case cases[] = {
      {0, SatelliteTuning(11836000, Polarisation::Horizontal, SatelliteSystem::DvbS, 27500), 66, 40},
      {1, Cable(346000, 256, 6900), 75, 50},
      {2, Terrestrial(506000, 16, 8), 50, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    auto device = OpenAdapter(c.adapter);
    ASSERT_TRUE(device && device->Tune(c.request));
    SignalStatus s = device->GetSignal();
    EXPECT_TRUE(s.present);
    EXPECT_EQ(s.strength, c.strength);
    EXPECT_EQ(s.quality, c.quality);
  }
}

TEST(DvbStatistics, ScalesMapOntoTheirFixedRanges) {
  // The kernel keeps the value in a union: decibels are signed and in thousandths, the other
  // scales unsigned. Writing the member that fits the scale keeps a negative level such as -55000,
  // which is -55 dBm, intact.
  auto stat = [](uint8_t scale, int64_t value, uint8_t len = 1) {
    dtv_fe_stats s{};
    s.len = len;
    s.stat[0].scale = scale;
    if (scale == FE_SCALE_DECIBEL) s.stat[0].svalue = value;
    else s.stat[0].uvalue = uint64_t(value);
    return s;
  };
  // The second argument picks the range: false for strength, true for quality. Values 5 dB beyond
  // either end of the strength range are held at 0 and 100 instead of running past them.
  EXPECT_EQ(StatPercent(stat(FE_SCALE_DECIBEL, kStrengthFloor - 5000), false), 0);
  EXPECT_EQ(StatPercent(stat(FE_SCALE_DECIBEL, kStrengthCeiling + 5000), false), 100);
  EXPECT_EQ(StatPercent(stat(FE_SCALE_DECIBEL, -55000), false), 50);
  EXPECT_EQ(StatPercent(stat(FE_SCALE_DECIBEL, 15000), true), 50);
  EXPECT_EQ(StatPercent(stat(FE_SCALE_DECIBEL, -3000), true), 0);
  EXPECT_EQ(StatPercent(stat(FE_SCALE_RELATIVE, 0xFFFF), true), 100);
  // A counter, a scale that is not available and an empty list all give -1. That is distinct from
  // a measured 0 percent, so a caller can tell that it has to look elsewhere for the value. The
  // last line has a usable value but length 0, so the length decides.
  EXPECT_EQ(StatPercent(stat(FE_SCALE_COUNTER, 5), false), -1);
  EXPECT_EQ(StatPercent(stat(FE_SCALE_NOT_AVAILABLE, 0), false), -1);
  EXPECT_EQ(StatPercent(stat(FE_SCALE_RELATIVE, 0x8000, 0), false), -1);
}

// A section filter of the driver's request layout on a device; ReadOne waits for its event.
class SectionFilter {
 public:
  SectionFilter(Device& device, uint16_t pid, Bytes filter, Bytes mask) : m_device(device) {
    // The request starts as zeros, so filter and mask may be shorter than their fields: the bytes
    // left out have mask 0 and match anything.
    Bytes request(ctl::kSectionFilterRequestSize, 0);
    ctl::WriteLe32(request.data(), 5);
    ctl::WriteLe32(request.data() + ctl::kSectionFilterPidOffset, pid);
    std::copy(filter.begin(), filter.end(), request.begin() + ctl::kSectionFilterBytesOffset);
    std::copy(mask.begin(), mask.end(), request.begin() + ctl::kSectionFilterMaskOffset);
    // The event travels as an id in the request, which is how the device can signal the event that
    // ReadOne waits on.
    ctl::WriteLe32(request.data() + ctl::kSectionFilterEventOffset, m_event.Id());
    auto answer = tsb::Send(device, ctl::kUsbMaker.openSectionFilter, request);
    EXPECT_TRUE(answer.ok && answer.out.size() == 1);
    // The one byte of the answer is the filter's index, which the read and close requests need. If
    // opening failed it stays 0xFF and the failure is already recorded.
    if (answer.ok && answer.out.size() == 1) m_index = answer.out[0];
  }
  // Runs before the members are destroyed, so the filter is closed while its event still exists.
  // The device is held by reference and must outlive this object.
  ~SectionFilter() { tsb::Send(m_device, ctl::kUsbMaker.closeSectionFilter, {m_index}); }

  Bytes ReadOne() {
    for (int i = 0; i < 100; ++i) {
      // Reads before it waits, so a section that arrived earlier is returned at once. An empty
      // answer means nothing yet and leads to a wait of up to 100 ms, about 10 seconds in all. A
      // failed request ends the loop early. Callers have to check the size, since a timeout
      // returns no bytes.
      auto answer = tsb::Send(m_device, ctl::kUsbMaker.readSection, {m_index});
      if (!answer.ok || !answer.out.empty()) return answer.out;
      m_event.Wait(100);
    }
    return {};
  }

 private:
  Device& m_device;
  DeviceEvent m_event;
  uint8_t m_index = 0xFF;
};

TEST_F(DvbAdapter, SectionFiltersDeliverTheDemoStreamsTables) {
  sim->AddAdapter(simdvb::SatelliteAdapter());
  auto device = OpenAdapter(0);
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->Tune(
      SatelliteTuning(11836000, Polarisation::Horizontal, SatelliteSystem::DvbS, 27500)));
  // Both filters are open at once on one device, on different PIDs, and each must deliver its own
  // table. The mask 0x01 on byte 5 asks for a section that is currently valid.
  SectionFilter pat(*device, 0, {0x00, 0, 0, 0, 0, 0x01}, {0xFF, 0, 0, 0, 0, 0x01});
  // The PMT of service 28104 (0x6DC8) on PID 352, by table id and program number.
  SectionFilter pmt(*device, 352, {0x02, 0, 0, 0x6D, 0xC8, 0x01}, {0xFF, 0, 0, 0xFF, 0xFF, 0x01});
  Bytes p = pat.ReadOne();
  // Twelve bytes are the 8 of the header and the 4 of the CRC, the least a section of this form
  // can have, so the reads below stay inside it.
  ASSERT_GE(p.size(), 12u);
  EXPECT_EQ(p[0], 0x00);
  EXPECT_EQ(p[3] << 8 | p[4], 1101);  // the transport stream id demo.ini gives
  Bytes m = pmt.ReadOne();
  ASSERT_GE(m.size(), 12u);
  EXPECT_EQ(m[0], 0x02);
  EXPECT_EQ(m[3] << 8 | m[4], 28104);
}

// (GCC 12 sees an overflow in the inlined section builder that is not there.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
TEST_F(DvbAdapter, OnlySectionsWithAGoodCrcComeThrough) {
  Bytes broken = tsb::Pat(7, {{1, 0x100}});
  // Inverting the last byte spoils the CRC and leaves the rest a well-formed PAT with transport
  // stream id 7. The good one has id 8, so the id tells which of them came through.
  broken.back() ^= 0xFF;
  Bytes good = tsb::Section(0x00, 8, 1, {0, 1, 0xE1, 0x00});
  std::vector<Bytes> packets;
  uint8_t cc = 0;
  // Both sections use one continuity counter, so the second follows the first without a gap and
  // the CRC is the sole reason to drop anything.
  for (auto& p : tsb::Packetize(0, broken, &cc)) packets.push_back(p);
  for (auto& p : tsb::Packetize(0, good, &cc)) packets.push_back(p);
  // Four clock packets 10 ms apart, at 27000 ticks a millisecond of the 27 MHz clock, so the short
  // file has a time base.
  for (int ms = 0; ms < 40; ms += 10) packets.push_back(tsb::PcrPacket(0x101, int64_t(ms) * 27000));
  simdvb::Adapter a = simdvb::TerrestrialAdapter();
  a.transponders[0].file = tsb::WriteTs("crc.ts", packets);
  sim->AddAdapter(a);
  auto device = OpenAdapter(0);
  ASSERT_TRUE(device && device->Tune(Terrestrial(506000, 16, 8)));
  // Filters by table id alone, which both sections satisfy, so the filter bytes cannot be what
  // keeps the broken one out.
  SectionFilter pat(*device, 0, {0x00}, {0xFF});
  // The file holds the good section once, so three reads mean that it was played again and that
  // the broken section went by in between.
  for (int i = 0; i < 3; ++i) {
    Bytes s = pat.ReadOne();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[3] << 8 | s[4], 8) << "a section with a bad CRC came through";
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Collects what a stream listener gets.
struct StreamLog {
  std::mutex lock;
  std::condition_variable changed;
  size_t packets = 0, calls = 0, discontinuities = 0, badSync = 0, ccGaps = 0;
  int lastCc = -1;
  // Runs where the device delivers the stream, while the test waits in WaitForPackets, so all
  // counters are changed under the lock.
  void Add(const uint8_t* p, size_t count, bool discontinuity) {
    std::lock_guard<std::mutex> guard(lock);
    ++calls;
    if (discontinuity) {
      ++discontinuities;
      // After an announced break the counter may continue anywhere. Forgetting the last value
      // keeps the first packet afterwards from being counted as a gap.
      lastCc = -1;
    }
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* packet = p + i * ts::kPacketSize;
      if (packet[0] != ts::kSyncByte) ++badSync;
      // The PCR PID of the first service runs without a gap in the demo stream.
      if (ts::PacketPid(packet) == 257 && (packet[3] & 0x10)) {
        int cc = packet[3] & 0x0F;
        // The counter has four bits, so 15 is followed by 0. Packets without payload do not raise
        // it and were left out by the condition above.
        if (lastCc >= 0 && cc != ((lastCc + 1) & 0x0F)) ++ccGaps;
        lastCc = cc;
      }
    }
    // Added after the loop and under the same lock, so a test that wakes up on the packet count
    // finds the error counters complete for those packets.
    packets += count;
    changed.notify_all();
  }
  bool WaitForPackets(size_t n) {
    // The predicate is tested before the first wait, so packets that came earlier count too. After
    // 20 seconds the result is false.
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(20), [&] { return packets >= n; });
  }
};

TEST_F(DvbAdapter, TheStreamReachesTheListenerWholeWhenReadsCutPackets) {
  simdvb::Adapter dish = simdvb::SatelliteAdapter();
  // A read of 1000 bytes holds five packets and 60 bytes of a sixth, which have to be kept and
  // joined with the next read.
  dish.dvrReadLimit = 1000;  // no multiple of 188: every read ends inside a packet
  sim->AddAdapter(dish);
  auto device = OpenAdapter(0);
  ASSERT_TRUE(device);
  StreamLog log;
  // The listener is added before the tuning so that it sees the stream from its first packet; the
  // byte count at the end relies on that.
  uint64_t id = device->AddStreamListener(
      [&](const uint8_t* p, size_t count, bool discontinuity) {
        log.Add(p, count, discontinuity);
      });
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(device->Tune(
      SatelliteTuning(11836000, Polarisation::Horizontal, SatelliteSystem::DvbS, 27500)));
  ASSERT_TRUE(log.WaitForPackets(2000));
  device->RemoveStreamListener(id);
  std::lock_guard<std::mutex> guard(log.lock);
  EXPECT_EQ(log.badSync, 0u);
  EXPECT_EQ(log.ccGaps, 0u);
  // The one break is the start of the stream after the tuning; the cut packets must not add
  // others.
  EXPECT_EQ(log.discontinuities, 1u);
  // Nothing is lost but the part of a packet still waiting for its next read.
  uint64_t read = sim->DvrBytesRead(0);
  // The remainder must be shorter than a packet. The subtraction is unsigned, so if more bytes had
  // been delivered than read, it would wrap to a huge number and fail as well.
  EXPECT_LT(read - log.packets * ts::kPacketSize, ts::kPacketSize);
}

TEST_F(DvbAdapter, TheCaDeviceAnnouncesASlotOnlyInLinkMode) {
  sim->AddAdapter(simdvb::TerrestrialAdapter());  // no ca0
  simdvb::Adapter highLevel = simdvb::TerrestrialAdapter();
  highLevel.cam = std::make_shared<VirtualCam>();
  // The slot works on the high-level interface, so it does not count as a link slot although a CA
  // device exists.
  highLevel.caSlotType = CA_CI;
  sim->AddAdapter(highLevel);
  simdvb::Adapter link = simdvb::TerrestrialAdapter();
  link.cam = std::make_shared<VirtualCam>();
  link.cam->Insert();
  sim->AddAdapter(link);
  testing_support::TraceCapture trace;
  // Without a usable slot the request still succeeds and answers four zero bytes, so callers see a
  // missing slot in the flags and not as an error.
  const uint32_t expected[] = {0, 0, ctl::kCaLinkSlot | ctl::kCaLinkModulePresent |
                                         ctl::kCaLinkModuleReady};
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    auto device = OpenAdapter(n);
    ASSERT_TRUE(device);
    auto answer = tsb::Send(*device, ctl::kCaLinkInfo);
    ASSERT_TRUE(answer.ok);
    ASSERT_EQ(answer.out.size(), 4u);
    EXPECT_EQ(ctl::ReadLe32(answer.out.data()), expected[n]);
  }
  EXPECT_TRUE(trace.Contains("none in link mode"));
}

TEST_F(DvbAdapter, TpdusPassTheCaDeviceWithTheirHeaderAndBadReadsFail) {
  simdvb::Adapter a = simdvb::TerrestrialAdapter();
  a.cam = std::make_shared<VirtualCam>();
  a.cam->Insert();
  sim->AddAdapter(a);
  auto device = OpenAdapter(0);
  ASSERT_TRUE(device);
  ASSERT_TRUE(tsb::Send(*device, ctl::kCaLinkReset).ok);
  // The kernel brings the module up again by itself; TPDUs pass once it reports it ready.
  bool ready = false;
  // Waits at most 400 times 5 ms, about two seconds. Writing before the module is ready is
  // avoided, because the reset has just thrown its state away.
  for (int i = 0; i < 400 && !ready; ++i) {
    auto info = tsb::Send(*device, ctl::kCaLinkInfo);
    ready = info.ok && info.out.size() == 4 &&
            (ctl::ReadLe32(info.out.data()) & ctl::kCaLinkModuleReady);
    if (!ready) Sleep(5);
  }
  ASSERT_TRUE(ready);
  // The first two bytes are the header, slot 0 and connection 1. The TPDU after them, tag 0x82
  // with length 1, asks the module to create transport connection 1.
  ASSERT_TRUE(tsb::Send(*device, ctl::kCaLinkWrite, {0, 1, 0x82, 0x01, 0x01}).ok);
  // The module's reply (C_T_C_Reply and its status, data waiting: its first session request)
  // comes as one TPDU with the header.
  tsb::Answer reply{true, {}};
  // A successful but empty answer means that no TPDU is waiting yet, so it is asked for again; a
  // failed request ends the loop and is caught by the assertion below.
  for (int i = 0; i < 100 && reply.ok && reply.out.empty(); ++i) {
    reply = tsb::Send(*device, ctl::kCaLinkRead, {}, 8192);
    if (reply.out.empty()) Sleep(5);
  }
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.out, (Bytes{0, 1, 0x83, 0x01, 0x01, 0x80, 0x02, 0x01, 0x80}));

  struct Case {
    simdvb::CaFault fault;
    uint32_t code;
    const char* trace;
  };
  const Case cases[] = {
      {simdvb::CaFault::OversizedRead, ctl::kCaLinkRead, "a TPDU larger than 4096 bytes"},
      {simdvb::CaFault::ReadError, ctl::kCaLinkRead, "read ca0 failed: Input/output error"},
      {simdvb::CaFault::WriteError, ctl::kCaLinkWrite, "write ca0 failed: Input/output error"},
      {simdvb::CaFault::SlotInfoError, ctl::kCaLinkInfo, "CA_GET_SLOT_INFO failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    // A new capture for each case, so a line written by an earlier fault cannot satisfy the check.
    testing_support::TraceCapture trace;
    sim->InjectCaFault(0, c.fault);
    // The write alone carries a body, a TPDU on the connection opened above, as there must be
    // something to write for its fault to show.
    Bytes in = c.code == ctl::kCaLinkWrite ? Bytes{0, 1, 0xA0, 0x01, 0x01} : Bytes{};
    EXPECT_FALSE(tsb::Send(*device, c.code, in, 8192).ok);
    EXPECT_TRUE(trace.Contains(c.trace));
  }
}

TEST_F(DvbAdapter, ARemovedAdapterIsReportedOnce) {
  sim->AddAdapter(simdvb::CableAdapter());
  std::atomic<int> removals{0};
  std::string removedId;
  uint64_t watch = WatchDeviceRemoval([&](const std::string& id) {
    // The id is stored before the atomic counter is raised. The test looks at the id after it has
    // seen the counter change, so the callback's write is complete by then.
    removedId = id;
    ++removals;
  });
  auto device = OpenAdapter(0);
  ASSERT_TRUE(device && device->Tune(Cable(346000, 256, 6900)));
  StreamLog log;
  uint64_t id = device->AddStreamListener(
      [&](const uint8_t* p, size_t count, bool d) { log.Add(p, count, d); });
  // The stream must be running before the adapter is taken away, so that the removal hits a device
  // in use.
  ASSERT_TRUE(log.WaitForPackets(100));
  testing_support::TraceCapture trace;
  sim->RemoveAdapter(0);
  // The removal is noticed in the background, so the test gives it up to 2 seconds. The count is
  // compared with 1 here and again after the failing calls, as those must not report the removal a
  // second time.
  for (int i = 0; i < 200 && removals == 0; ++i) Sleep(10);
  EXPECT_EQ(removals, 1);
  // Later calls fail with their trace lines, and say nothing more of the removal.
  EXPECT_FALSE(device->GetSignal().locked);
  EXPECT_FALSE(device->Tune(Cable(346000, 256, 6900)));
  EXPECT_FALSE(tsb::Send(*device, ctl::kUsbMaker.sendDiseqc, Bytes(10, 0)).ok);
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(removedId, "sim:adapter0");
  EXPECT_TRUE(trace.Contains("the adapter is gone"));
  // The listener refers to log, which is destroyed before the device because it was declared
  // later, so it has to be removed by hand even though the adapter is gone. The watch refers to
  // local variables in the same way.
  device->RemoveStreamListener(id);
  UnwatchDeviceRemoval(watch);
  int error = 0;
  // The path is unknown again once the adapter is gone, so opening it gives ENOENT.
  EXPECT_FALSE(OpenDevicePath("/dev/dvb/adapter0", &error));
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
