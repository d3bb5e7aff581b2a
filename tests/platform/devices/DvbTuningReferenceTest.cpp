// What the program sends a frontend for one transponder of each delivery system, beside what
// libdvbv5 sends for the same transponder: dvbv5-zap 1.22.1 (Debian's dvb-tools), run against a
// stand-in frontend with the transponder's entry of dtv-scan-tables as its channel file and a
// universal LNB, its FE_SET_PROPERTY calls written down below as they came. Both sequences are
// played to the simulated kernel, which must lock on the transponder with either. Where they
// differ, the difference is listed with its reason; any other difference fails. (libdvbv5 sends
// no DTV_CLEAR and names the delivery system last; it switches the system in a call of its own.)
//
// Then the satellite drivers that refuse automatic values without telling: the tuning that the
// lists and the NIT make finds their carriers, the one of an older program did not.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/devices/Devices.h"
#include "tests/platform/devices/support/SimDemo.h"

using namespace platform;

namespace {

using Props = std::vector<std::pair<uint32_t, uint32_t>>;

struct Difference {
  uint32_t cmd;
  std::optional<uint32_t> ours;  // none: the program does not send it
  const char* reason;
};

struct Reference {
  const char* name;
  simdvb::Adapter adapter;
  TuneRequest request;        // the tuning a record of the transponder makes
  Props ours;                 // the program's FE_SET_PROPERTY
  std::vector<Props> dvbv5;   // libdvbv5's FE_SET_PROPERTY calls (DTV_TUNE's data is junk)
  fe_sec_voltage voltage;     // libdvbv5's SEC before them (satellite)
  fe_sec_tone_mode tone;
  std::vector<Difference> differences;
  int transponder;            // the one both lock on
};
void PrintTo(const Reference& r, std::ostream* out) { *out << r.name; }

constexpr const char* kNamed =
    "named for DVB-S too (the kernel's implied values): a frontend that tuned another system "
    "last keeps that one's through DTV_CLEAR";
constexpr const char* kNoInputStream =
    "no input stream chosen (the kernel's NO_STREAM_ID_FILTER after DTV_CLEAR): a record knows "
    "none, and a carrier of one stream needs none";
constexpr const char* kFoundByFrontend =
    "the tuning block has no field for it: left to the frontend, which finds it (FE_CAN_*_AUTO)";

using simdvb::SatelliteTuning;

DeliveryDetails Details(bool second, PskModulation modulation, RollOff rollOff, CodeRate fec,
                        uint32_t stream = kAnyStream) {
  DeliveryDetails d;
  d.secondGeneration = second;
  d.modulation = modulation;
  d.rollOff = rollOff;
  d.innerFec = fec;
  d.streamId = stream;
  return d;
}

// The dish with a third transponder, DVB-S2 QPSK: 11222.17 MHz H, 22000 kS/s, 2/3, 0.20.
simdvb::Adapter DishWithS2Qpsk() {
  simdvb::Adapter a = simdvb::SatelliteAdapter();
  simdvb::Transponder t = a.transponders[0];
  t.frequencyKHz = 11222170;
  t.system = SYS_DVBS2;
  t.modulation = QPSK;
  t.symbolRate = 22000000;
  t.fec = FEC_2_3;
  t.rollOff = ROLLOFF_20;
  a.transponders.push_back(t);
  return a;
}

std::vector<Reference> References() {
  TuneRequest terrestrial;
  terrestrial.frequencyKHz = 506000;
  terrestrial.modulation = 16;
  terrestrial.bandwidthMHz = 8;
  TuneRequest t2;
  t2.frequencyKHz = 690000;
  t2.bandwidthMHz = 8;
  t2.groundSystem = GroundSystem::Terrestrial;
  t2.details = Details(true, PskModulation::Any, RollOff::Any, CodeRate::Any, 1);
  TuneRequest cable;
  cable.frequencyKHz = 346000;
  cable.modulation = 256;
  cable.symbolRate = 6900;
  return {
      // DELIVERY_SYSTEM = DVBS, FREQUENCY = 11836000, POLARIZATION = HORIZONTAL,
      // SYMBOL_RATE = 27500000, INNER_FEC = 3/4, MODULATION = QPSK, INVERSION = AUTO
      {"DvbS", simdvb::SatelliteAdapter(),
       SatelliteTuning(11836000, Polarisation::Horizontal, SatelliteSystem::DvbS, 27500,
                 Details(false, PskModulation::Qpsk, RollOff::Any, CodeRate::R3_4)),
       {{DTV_CLEAR, 0}, {DTV_DELIVERY_SYSTEM, SYS_DVBS}, {DTV_FREQUENCY, 1236000},
        {DTV_SYMBOL_RATE, 27500000}, {DTV_INNER_FEC, FEC_3_4}, {DTV_MODULATION, QPSK},
        {DTV_ROLLOFF, ROLLOFF_35}, {DTV_INVERSION, INVERSION_AUTO}, {DTV_TUNE, 0}},
       {{{DTV_FREQUENCY, 1236000}, {DTV_INVERSION, 2}, {DTV_SYMBOL_RATE, 27500000},
         {DTV_INNER_FEC, 3}, {DTV_DELIVERY_SYSTEM, 5}, {DTV_TUNE, 5}}},
       SEC_VOLTAGE_18, SEC_TONE_ON,
       {{DTV_MODULATION, QPSK, kNamed}, {DTV_ROLLOFF, ROLLOFF_35, kNamed}},
       0},
      // DELIVERY_SYSTEM = DVBS2, FREQUENCY = 12551500, POLARIZATION = VERTICAL,
      // SYMBOL_RATE = 22000000, INNER_FEC = 5/6, MODULATION = PSK/8, ROLLOFF = 35,
      // PILOT = AUTO, INVERSION = AUTO
      {"DvbS2With8Psk", simdvb::SatelliteAdapter(),
       SatelliteTuning(12551500, Polarisation::Vertical, SatelliteSystem::DvbS2, 22000,
                 Details(true, PskModulation::Psk8, RollOff::R35, CodeRate::R5_6)),
       {{DTV_CLEAR, 0}, {DTV_DELIVERY_SYSTEM, SYS_DVBS2}, {DTV_FREQUENCY, 1951500},
        {DTV_SYMBOL_RATE, 22000000}, {DTV_INNER_FEC, FEC_5_6}, {DTV_MODULATION, PSK_8},
        {DTV_ROLLOFF, ROLLOFF_35}, {DTV_PILOT, PILOT_AUTO}, {DTV_INVERSION, INVERSION_AUTO},
        {DTV_TUNE, 0}},
       {{{DTV_DELIVERY_SYSTEM, 6}},
        {{DTV_FREQUENCY, 1951500}, {DTV_INVERSION, 2}, {DTV_SYMBOL_RATE, 22000000},
         {DTV_INNER_FEC, 5}, {DTV_MODULATION, 9}, {DTV_PILOT, 2}, {DTV_ROLLOFF, 0},
         {DTV_STREAM_ID, 0}, {DTV_DELIVERY_SYSTEM, 6}, {DTV_TUNE, 6}}},
       SEC_VOLTAGE_13, SEC_TONE_ON,
       {{DTV_STREAM_ID, std::nullopt, kNoInputStream}},
       1},
      // DELIVERY_SYSTEM = DVBS2, FREQUENCY = 11222170, POLARIZATION = HORIZONTAL,
      // SYMBOL_RATE = 22000000, INNER_FEC = 2/3, MODULATION = QPSK, ROLLOFF = 20,
      // PILOT = AUTO, INVERSION = AUTO
      {"DvbS2WithQpsk", DishWithS2Qpsk(),
       SatelliteTuning(11222170, Polarisation::Horizontal, SatelliteSystem::DvbS2, 22000,
                 Details(true, PskModulation::Qpsk, RollOff::R20, CodeRate::R2_3)),
       {{DTV_CLEAR, 0}, {DTV_DELIVERY_SYSTEM, SYS_DVBS2}, {DTV_FREQUENCY, 1472170},
        {DTV_SYMBOL_RATE, 22000000}, {DTV_INNER_FEC, FEC_2_3}, {DTV_MODULATION, QPSK},
        {DTV_ROLLOFF, ROLLOFF_20}, {DTV_PILOT, PILOT_AUTO}, {DTV_INVERSION, INVERSION_AUTO},
        {DTV_TUNE, 0}},
       {{{DTV_DELIVERY_SYSTEM, 6}},
        {{DTV_FREQUENCY, 1472170}, {DTV_INVERSION, 2}, {DTV_SYMBOL_RATE, 22000000},
         {DTV_INNER_FEC, 2}, {DTV_MODULATION, 0}, {DTV_PILOT, 2}, {DTV_ROLLOFF, 1},
         {DTV_STREAM_ID, 0}, {DTV_DELIVERY_SYSTEM, 6}, {DTV_TUNE, 6}}},
       SEC_VOLTAGE_18, SEC_TONE_OFF,
       {{DTV_STREAM_ID, std::nullopt, kNoInputStream}},
       2},
      // DELIVERY_SYSTEM = DVBT, FREQUENCY = 506000000, BANDWIDTH_HZ = 8000000,
      // CODE_RATE_HP = 2/3, CODE_RATE_LP = NONE, MODULATION = QAM/16, TRANSMISSION_MODE = 8K,
      // GUARD_INTERVAL = 1/4, HIERARCHY = NONE, INVERSION = AUTO
      {"DvbT", simdvb::TerrestrialAdapter(), terrestrial,
       {{DTV_CLEAR, 0}, {DTV_DELIVERY_SYSTEM, SYS_DVBT}, {DTV_FREQUENCY, 506000000},
        {DTV_BANDWIDTH_HZ, 8000000}, {DTV_MODULATION, QAM_16}, {DTV_CODE_RATE_HP, FEC_AUTO},
        {DTV_CODE_RATE_LP, FEC_AUTO}, {DTV_GUARD_INTERVAL, GUARD_INTERVAL_AUTO},
        {DTV_TRANSMISSION_MODE, TRANSMISSION_MODE_AUTO}, {DTV_HIERARCHY, HIERARCHY_AUTO},
        {DTV_INVERSION, INVERSION_AUTO}, {DTV_TUNE, 0}},
       {{{DTV_FREQUENCY, 506000000}, {DTV_MODULATION, 1}, {DTV_BANDWIDTH_HZ, 8000000},
         {DTV_INVERSION, 2}, {DTV_CODE_RATE_HP, 2}, {DTV_CODE_RATE_LP, 0},
         {DTV_GUARD_INTERVAL, 3}, {DTV_TRANSMISSION_MODE, 1}, {DTV_HIERARCHY, 0},
         {DTV_DELIVERY_SYSTEM, 3}, {DTV_TUNE, 0}}},
       SEC_VOLTAGE_OFF, SEC_TONE_OFF,
       {{DTV_CODE_RATE_HP, FEC_AUTO, kFoundByFrontend},
        {DTV_CODE_RATE_LP, FEC_AUTO, kFoundByFrontend},
        {DTV_GUARD_INTERVAL, GUARD_INTERVAL_AUTO, kFoundByFrontend},
        {DTV_TRANSMISSION_MODE, TRANSMISSION_MODE_AUTO, kFoundByFrontend},
        {DTV_HIERARCHY, HIERARCHY_AUTO, kFoundByFrontend}},
       0},
      // DELIVERY_SYSTEM = DVBT2, FREQUENCY = 690000000, BANDWIDTH_HZ = 8000000,
      // CODE_RATE_HP = AUTO, CODE_RATE_LP = AUTO, MODULATION = QAM/AUTO,
      // TRANSMISSION_MODE = AUTO, GUARD_INTERVAL = AUTO, HIERARCHY = AUTO, INVERSION = AUTO,
      // STREAM_ID = 1
      {"DvbT2WithItsPipe", simdvb::CombinedAdapter(), t2,
       {{DTV_CLEAR, 0}, {DTV_DELIVERY_SYSTEM, SYS_DVBT2}, {DTV_FREQUENCY, 690000000},
        {DTV_BANDWIDTH_HZ, 8000000}, {DTV_MODULATION, QAM_AUTO}, {DTV_CODE_RATE_HP, FEC_AUTO},
        {DTV_CODE_RATE_LP, FEC_AUTO}, {DTV_GUARD_INTERVAL, GUARD_INTERVAL_AUTO},
        {DTV_TRANSMISSION_MODE, TRANSMISSION_MODE_AUTO}, {DTV_HIERARCHY, HIERARCHY_AUTO},
        {DTV_STREAM_ID, 1}, {DTV_INVERSION, INVERSION_AUTO}, {DTV_TUNE, 0}},
       {{{DTV_DELIVERY_SYSTEM, 16}},
        {{DTV_FREQUENCY, 690000000}, {DTV_MODULATION, 6}, {DTV_BANDWIDTH_HZ, 8000000},
         {DTV_INVERSION, 2}, {DTV_CODE_RATE_HP, 9}, {DTV_CODE_RATE_LP, 9},
         {DTV_GUARD_INTERVAL, 4}, {DTV_TRANSMISSION_MODE, 2}, {DTV_HIERARCHY, 4},
         {DTV_STREAM_ID, 1}, {DTV_DELIVERY_SYSTEM, 16}, {DTV_TUNE, 0}}},
       SEC_VOLTAGE_OFF, SEC_TONE_OFF, {}, 1},
      // DELIVERY_SYSTEM = DVBC/ANNEX_A, FREQUENCY = 346000000, SYMBOL_RATE = 6900000,
      // INNER_FEC = NONE, MODULATION = QAM/256, INVERSION = AUTO
      {"DvbC", simdvb::CableAdapter(), cable,
       {{DTV_CLEAR, 0}, {DTV_DELIVERY_SYSTEM, SYS_DVBC_ANNEX_A}, {DTV_FREQUENCY, 346000000},
        {DTV_SYMBOL_RATE, 6900000}, {DTV_MODULATION, QAM_256}, {DTV_INNER_FEC, FEC_AUTO},
        {DTV_INVERSION, INVERSION_AUTO}, {DTV_TUNE, 0}},
       {{{DTV_FREQUENCY, 346000000}, {DTV_MODULATION, 5}, {DTV_INVERSION, 2},
         {DTV_SYMBOL_RATE, 6900000}, {DTV_INNER_FEC, 0}, {DTV_DELIVERY_SYSTEM, 1},
         {DTV_TUNE, 0}}},
       SEC_VOLTAGE_OFF, SEC_TONE_OFF,
       {{DTV_INNER_FEC, FEC_AUTO, kFoundByFrontend}},
       0},
  };
}

// The last value of each property but DTV_CLEAR and DTV_TUNE.
std::map<uint32_t, uint32_t> Values(const std::vector<Props>& calls) {
  std::map<uint32_t, uint32_t> values;
  for (const Props& call : calls)
    for (auto [cmd, value] : call)
      if (cmd != DTV_CLEAR && cmd != DTV_TUNE) values[cmd] = value;
  return values;
}

// The calls of a program that drives the frontend itself, on adapter n of the simulation.
bool PlayToFrontend(simdvb::SimDvb& sim, int n, const Reference& r) {
  const int fd = sim.Open("/dev/dvb/adapter" + std::to_string(n) + "/frontend0",
                          O_RDWR | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok = true;
  if (r.voltage != SEC_VOLTAGE_OFF) {
    ok &= sim.Ioctl(fd, FE_SET_VOLTAGE, reinterpret_cast<void*>(uintptr_t(r.voltage))) == 0;
    ok &= sim.Ioctl(fd, FE_SET_TONE, reinterpret_cast<void*>(uintptr_t(r.tone))) == 0;
  }
  for (const Props& call : r.dvbv5) {
    std::vector<dtv_property> props(call.size());
    for (size_t i = 0; i < call.size(); ++i) {
      props[i].cmd = call[i].first;
      props[i].u.data = call[i].second;
    }
    dtv_properties all{uint32_t(props.size()), props.data()};
    ok &= sim.Ioctl(fd, FE_SET_PROPERTY, &all) == 0;
  }
  sim.Close(fd);
  return ok;
}

class DvbTuningReference : public ::testing::TestWithParam<Reference> {
 protected:
  simdvb::ScopedSimDvb m_sim;
};

TEST_P(DvbTuningReference, TheTuningMatchesLibdvbv5sAndLocksAsItsDoes) {
  const Reference& r = GetParam();
  m_sim->AddAdapter(r.adapter);  // the program's
  m_sim->AddAdapter(r.adapter);  // libdvbv5's
  auto device = OpenDevicePath("/dev/dvb/adapter0");
  ASSERT_TRUE(device);
  ASSERT_TRUE(device->Tune(r.request));
  EXPECT_EQ(m_sim->LastProperties(0), r.ours);
  EXPECT_EQ(m_sim->Locked(0), r.transponder);
  ASSERT_TRUE(PlayToFrontend(*m_sim, 1, r));
  EXPECT_EQ(m_sim->Locked(1), r.transponder);

  const std::map<uint32_t, uint32_t> ours = Values({r.ours}), theirs = Values(r.dvbv5);
  std::map<uint32_t, std::optional<uint32_t>> found;
  for (auto [cmd, value] : theirs) {
    const auto it = ours.find(cmd);
    if (it == ours.end()) found[cmd] = std::nullopt;
    else if (it->second != value) found[cmd] = it->second;
  }
  for (auto [cmd, value] : ours)
    if (!theirs.count(cmd)) found[cmd] = value;
  std::map<uint32_t, std::optional<uint32_t>> listed;
  for (const Difference& d : r.differences) {
    listed[d.cmd] = d.ours;
    EXPECT_TRUE(d.reason && *d.reason);
  }
  EXPECT_EQ(found, listed) << "the differences from libdvbv5 changed";
}

INSTANTIATE_TEST_SUITE_P(Transponders, DvbTuningReference, ::testing::ValuesIn(References()),
                         [](const auto& info) { return std::string(info.param.name); });

// The demo dish's DVB-S2 carrier (8PSK, 5/6, 0.35) behind drivers that refuse what they cannot
// find. Their refusal stays inside the kernel: the tuning call succeeds, the lock never comes.
TEST(StrictSatelliteDrivers, FindTheCarrierWithWhatTheTuningKnows) {
  using Driver = simdvb::SatelliteDriver;
  struct Case {
    const char* name;
    Driver driver;
    bool fecAuto;  // the frontend reports FE_CAN_FEC_AUTO
    SatelliteSystem system;
    DeliveryDetails details;
    bool locked;
    const char* refused = "";  // what the driver refuses: the tuning fails, the value named
  } cases[] = {
      {"cx24116, what the NIT tells", Driver::Cx24116, true, SatelliteSystem::DvbS2,
       Details(true, PskModulation::Psk8, RollOff::R35, CodeRate::R5_6), true},
      {"cx24116, list without roll-off: 0.35", Driver::Cx24116, true, SatelliteSystem::DvbS2,
       Details(true, PskModulation::Psk8, RollOff::Any, CodeRate::R5_6), true},
      {"cx24116, code rate not known", Driver::Cx24116, true, SatelliteSystem::DvbS2,
       Details(true, PskModulation::Psk8, RollOff::Any, CodeRate::Any), false,
       "code rate AUTO for DVB-S2"},
      {"cx24116, code rate not known, modulation neither", Driver::Cx24116, true,
       SatelliteSystem::DvbS2, Details(true, PskModulation::Any, RollOff::Any, CodeRate::Any),
       false, "code rate AUTO for DVB-S2"},
      {"tda10071, code rate and roll-off not known", Driver::Tda10071, true,
       SatelliteSystem::DvbS2, Details(true, PskModulation::Psk8, RollOff::Any, CodeRate::Any),
       true},
      {"tda10071, modulation not known either: 8PSK", Driver::Tda10071, true,
       SatelliteSystem::DvbS2, Details(true, PskModulation::Any, RollOff::Any, CodeRate::Any),
       true},
      {"tda10071, QPSK told", Driver::Tda10071, true, SatelliteSystem::DvbS2,
       Details(true, PskModulation::Qpsk, RollOff::Any, CodeRate::Any), false},
      {"no FE_CAN_FEC_AUTO, code rate known", Driver::Lenient, false, SatelliteSystem::DvbS2,
       Details(true, PskModulation::Psk8, RollOff::Any, CodeRate::R5_6), true},
      {"no FE_CAN_FEC_AUTO, code rate not known: 3/4", Driver::Lenient, false,
       SatelliteSystem::DvbS2, Details(true, PskModulation::Psk8, RollOff::Any, CodeRate::Any),
       false},
      {"DVB-S2 from the details alone", Driver::Cx24116, true, SatelliteSystem::Any,
       Details(true, PskModulation::Psk8, RollOff::Any, CodeRate::R5_6), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simdvb::ScopedSimDvb sim;
    simdvb::Adapter adapter = simdvb::SatelliteAdapter(c.driver);
    if (!c.fecAuto) adapter.frontend.caps &= ~uint32_t(FE_CAN_FEC_AUTO);
    sim->AddAdapter(adapter);
    auto device = OpenDevicePath("/dev/dvb/adapter0");
    ASSERT_TRUE(device);
    EXPECT_EQ(device->Tune(
                  SatelliteTuning(12551500, Polarisation::Vertical, c.system, 22000, c.details)),
              *c.refused == 0);
    EXPECT_EQ(device->RefusedByDriver(), c.refused);
    EXPECT_EQ(sim->TuneCount(0), 1);
    EXPECT_EQ(device->GetSignal().locked, c.locked);
    EXPECT_EQ(sim->Tuned(0)[DTV_DELIVERY_SYSTEM], uint32_t(SYS_DVBS2));
    EXPECT_NE(sim->Tuned(0)[DTV_ROLLOFF], uint32_t(ROLLOFF_AUTO));
  }
}

// What the older tuning sent for the same carrier (FEC_AUTO, ROLLOFF_AUTO after a DTV_CLEAR)
// finds it on a lenient frontend only; the frontend takes the call every time.
TEST(StrictSatelliteDrivers, RefuseAutomaticValuesSilently) {
  const Props older = {{DTV_CLEAR, 0},           {DTV_DELIVERY_SYSTEM, SYS_DVBS2},
                       {DTV_FREQUENCY, 1951500}, {DTV_SYMBOL_RATE, 22000000},
                       {DTV_INNER_FEC, FEC_AUTO}, {DTV_MODULATION, PSK_8},
                       {DTV_ROLLOFF, ROLLOFF_AUTO}, {DTV_PILOT, PILOT_AUTO},
                       {DTV_INVERSION, INVERSION_AUTO}, {DTV_TUNE, 0}};
  const std::pair<simdvb::SatelliteDriver, bool> drivers[] = {
      {simdvb::SatelliteDriver::Lenient, true},
      {simdvb::SatelliteDriver::Cx24116, false},
      {simdvb::SatelliteDriver::Tda10071, false}};
  for (auto [driver, locks] : drivers) {
    SCOPED_TRACE(int(driver));
    simdvb::ScopedSimDvb sim;
    sim->AddAdapter(simdvb::SatelliteAdapter(driver));
    Reference r{"older", {}, {}, {}, {older}, SEC_VOLTAGE_13, SEC_TONE_ON, {}, 1};
    ASSERT_TRUE(PlayToFrontend(*sim, 0, r));
    EXPECT_EQ(sim->TuneCount(0), 1);
    EXPECT_EQ(sim->Locked(0) == 1, locks);
  }
}

// A dish whose two carriers check nothing but their system, frequency and polarisation: a
// tuning locks exactly where the driver takes it.
simdvb::Adapter OpenDish(simdvb::SatelliteDriver driver) {
  simdvb::Adapter a = simdvb::SatelliteAdapter(driver);
  for (simdvb::Transponder& t : a.transponders) {
    t.symbolRate = 0;
    t.fec = FEC_AUTO;
    t.modulation = QAM_AUTO;
    t.rollOff = ROLLOFF_AUTO;
  }
  return a;
}

// What each satellite driver's tables take, played to the simulated kernel: the lock comes
// where the driver takes the tuning; a symbol rate outside the frontend's fails the call.
TEST(SatelliteDriverProfiles, EachDriverTakesWhatItsTablesHold) {
  using D = simdvb::SatelliteDriver;
  struct Case {
    const char* what;
    uint32_t system, modulation, fec, rollOff, rate;
    bool cx24116, tda10071;  // locks
  } cases[] = {
      {"DVB-S QPSK 3/4", SYS_DVBS, QPSK, FEC_3_4, ROLLOFF_35, 27500000, true, true},
      {"DVB-S QPSK AUTO", SYS_DVBS, QPSK, FEC_AUTO, ROLLOFF_35, 27500000, true, true},
      {"DVB-S 8PSK", SYS_DVBS, PSK_8, FEC_3_4, ROLLOFF_35, 27500000, false, false},
      {"DVB-S roll-off 0.20", SYS_DVBS, QPSK, FEC_3_4, ROLLOFF_20, 27500000, false, true},
      {"DVB-S NONE", SYS_DVBS, QPSK, FEC_NONE, ROLLOFF_35, 27500000, true, false},
      {"DVB-S 4/5", SYS_DVBS, QPSK, FEC_4_5, ROLLOFF_35, 27500000, true, false},
      {"DVB-S 6/7", SYS_DVBS, QPSK, FEC_6_7, ROLLOFF_35, 27500000, true, false},
      {"DVB-S 8/9", SYS_DVBS, QPSK, FEC_8_9, ROLLOFF_35, 27500000, true, false},
      {"DVB-S 9/10", SYS_DVBS, QPSK, FEC_9_10, ROLLOFF_35, 27500000, false, false},
      {"DVB-S2 QPSK 9/10", SYS_DVBS2, QPSK, FEC_9_10, ROLLOFF_35, 22000000, true, true},
      {"DVB-S2 QPSK 7/8", SYS_DVBS2, QPSK, FEC_7_8, ROLLOFF_35, 22000000, false, false},
      {"DVB-S2 8PSK 5/6 0.20", SYS_DVBS2, PSK_8, FEC_5_6, ROLLOFF_20, 22000000, true, true},
      {"DVB-S2 8PSK 1/2", SYS_DVBS2, PSK_8, FEC_1_2, ROLLOFF_35, 22000000, false, false},
      {"DVB-S2 8PSK 4/5", SYS_DVBS2, PSK_8, FEC_4_5, ROLLOFF_35, 22000000, false, false},
      {"DVB-S2 8PSK AUTO", SYS_DVBS2, PSK_8, FEC_AUTO, ROLLOFF_35, 22000000, false, true},
      {"DVB-S2 roll-off AUTO", SYS_DVBS2, PSK_8, FEC_5_6, ROLLOFF_AUTO, 22000000, false, false},
      {"DVB-S2 16APSK", SYS_DVBS2, APSK_16, FEC_2_3, ROLLOFF_35, 22000000, false, false},
      {"DVB-S2 32APSK", SYS_DVBS2, APSK_32, FEC_3_4, ROLLOFF_35, 22000000, false, false},
  };
  for (const Case& c : cases) {
    for (auto [driver, locks] : {std::pair{D::Lenient, true}, std::pair{D::Cx24116, c.cx24116},
                                 std::pair{D::Tda10071, c.tda10071}}) {
      SCOPED_TRACE(std::string(c.what) + ", driver " + std::to_string(int(driver)));
      simdvb::ScopedSimDvb sim;
      sim->AddAdapter(OpenDish(driver));
      const bool h = c.system == SYS_DVBS;  // the horizontal carrier is the DVB-S one
      Reference r{"profile", {}, {}, {},
                  {{{DTV_CLEAR, 0}, {DTV_DELIVERY_SYSTEM, c.system},
                    {DTV_FREQUENCY, h ? 1236000u : 1951500u}, {DTV_SYMBOL_RATE, c.rate},
                    {DTV_INNER_FEC, c.fec}, {DTV_MODULATION, c.modulation},
                    {DTV_ROLLOFF, c.rollOff}, {DTV_PILOT, PILOT_AUTO},
                    {DTV_INVERSION, INVERSION_AUTO}, {DTV_TUNE, 0}}},
                  h ? SEC_VOLTAGE_18 : SEC_VOLTAGE_13, h ? SEC_TONE_ON : SEC_TONE_ON, {}, 0};
      ASSERT_TRUE(PlayToFrontend(*sim, 0, r));
      EXPECT_EQ(sim->Locked(0), locks ? (h ? 0 : 1) : -1);
    }
  }
}

// Outside 1 to 45 MS/s the kernel's own check fails the call for both drivers.
TEST(SatelliteDriverProfiles, SymbolRatesOutsideTheFrontendsFailTheCall) {
  using D = simdvb::SatelliteDriver;
  for (uint32_t rate : {999999u, 1000000u, 45000000u, 45000001u}) {
    for (D driver : {D::Lenient, D::Cx24116, D::Tda10071}) {
      SCOPED_TRACE(std::to_string(rate) + ", driver " + std::to_string(int(driver)));
      simdvb::ScopedSimDvb sim;
      sim->AddAdapter(OpenDish(driver));
      Reference r{"rate", {}, {}, {},
                  {{{DTV_CLEAR, 0}, {DTV_DELIVERY_SYSTEM, SYS_DVBS}, {DTV_FREQUENCY, 1236000},
                    {DTV_SYMBOL_RATE, rate}, {DTV_INNER_FEC, FEC_3_4}, {DTV_MODULATION, QPSK},
                    {DTV_ROLLOFF, ROLLOFF_35}, {DTV_INVERSION, INVERSION_AUTO}, {DTV_TUNE, 0}}},
                  SEC_VOLTAGE_18, SEC_TONE_ON, {}, 0};
      const bool inside = driver == D::Lenient || (rate >= 1000000 && rate <= 45000000);
      EXPECT_EQ(PlayToFrontend(*sim, 0, r), inside);
      EXPECT_EQ(sim->TuneCount(0), inside ? 1 : 0);
    }
  }
}

// Every tuning the transponder lists can ask for (system, modulation, code rate; roll-off from
// a NIT), through both strict drivers: the program reports exactly the tunings the driver
// refuses as failed, naming the value, and every other one locks.
TEST(SatelliteDriverProfiles, TheProgramNamesEveryTuningTheDriverRefuses) {
  using D = simdvb::SatelliteDriver;
  const PskModulation modulations[] = {PskModulation::Any, PskModulation::Qpsk,
                                       PskModulation::Psk8, PskModulation::Apsk16,
                                       PskModulation::Apsk32};
  const CodeRate rates[] = {CodeRate::Any,  CodeRate::R1_2, CodeRate::R2_3, CodeRate::R3_4,
                            CodeRate::R5_6, CodeRate::R7_8, CodeRate::R8_9, CodeRate::R3_5,
                            CodeRate::R4_5, CodeRate::R9_10};
  for (D driver : {D::Cx24116, D::Tda10071}) {
    simdvb::ScopedSimDvb sim;
    sim->AddAdapter(OpenDish(driver));
    auto device = OpenDevicePath("/dev/dvb/adapter0");
    ASSERT_TRUE(device);
    int taken = 0, refused = 0;
    for (SatelliteSystem system : {SatelliteSystem::DvbS, SatelliteSystem::DvbS2})
      for (PskModulation modulation : modulations)
        for (CodeRate rate : rates)
          for (RollOff rollOff : {RollOff::Any, RollOff::R20}) {
            const bool s2 = system == SatelliteSystem::DvbS2;
            SCOPED_TRACE(testing::Message() << "driver " << int(driver) << ", S2 " << s2
                                            << ", modulation " << int(modulation) << ", rate "
                                            << int(rate) << ", roll-off " << int(rollOff));
            const TuneRequest request = SatelliteTuning(
                s2 ? 12551500 : 11836000, s2 ? Polarisation::Vertical : Polarisation::Horizontal,
                system, s2 ? 22000 : 27500, Details(s2, modulation, rollOff, rate));
            const int before = sim->TuneCount(0);
            const bool tuned = device->Tune(request);
            EXPECT_EQ(sim->TuneCount(0), before + 1);
            const bool driverTakes = simdvb::DriverRefusal(driver, sim->Tuned(0)).empty();
            EXPECT_EQ(tuned, driverTakes);
            EXPECT_EQ(device->GetSignal().locked, driverTakes);
            EXPECT_EQ(device->RefusedByDriver().empty(), driverTakes);
            ++(driverTakes ? taken : refused);
          }
    EXPECT_GT(taken, 0);
    EXPECT_GT(refused, 0);
  }
}

// The value named is the one the driver refuses.
TEST(SatelliteDriverProfiles, TheRefusedValueIsNamed) {
  using D = simdvb::SatelliteDriver;
  struct Case {
    D driver;
    SatelliteSystem system;
    PskModulation modulation;
    CodeRate rate;
    const char* refused;
  } cases[] = {
      {D::Cx24116, SatelliteSystem::DvbS2, PskModulation::Psk8, CodeRate::Any,
       "code rate AUTO for DVB-S2"},
      {D::Tda10071, SatelliteSystem::DvbS2, PskModulation::Psk8, CodeRate::Any, ""},
      {D::Cx24116, SatelliteSystem::DvbS2, PskModulation::Apsk16, CodeRate::R2_3,
       "modulation 16APSK for DVB-S2"},
      {D::Tda10071, SatelliteSystem::DvbS2, PskModulation::Apsk32, CodeRate::R3_4,
       "modulation 32APSK for DVB-S2"},
      {D::Tda10071, SatelliteSystem::DvbS2, PskModulation::Psk8, CodeRate::R1_2,
       "code rate 1/2 with 8PSK for DVB-S2"},
      {D::Tda10071, SatelliteSystem::DvbS, PskModulation::Any, CodeRate::R4_5,
       "code rate 4/5 for DVB-S"},
      {D::Cx24116, SatelliteSystem::DvbS, PskModulation::Any, CodeRate::R4_5, ""},
      {D::Cx24116, SatelliteSystem::DvbS, PskModulation::Any, CodeRate::R9_10,
       "code rate 9/10 for DVB-S"},
      {D::Lenient, SatelliteSystem::DvbS2, PskModulation::Apsk16, CodeRate::Any, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    simdvb::ScopedSimDvb sim;
    sim->AddAdapter(OpenDish(c.driver));
    auto device = OpenDevicePath("/dev/dvb/adapter0");
    ASSERT_TRUE(device);
    const bool s2 = c.system == SatelliteSystem::DvbS2;
    EXPECT_EQ(device->Tune(SatelliteTuning(
                  s2 ? 12551500 : 11836000, s2 ? Polarisation::Vertical : Polarisation::Horizontal,
                  c.system, 22000, Details(s2, c.modulation, RollOff::Any, c.rate))),
              std::string(c.refused).empty());
    EXPECT_EQ(device->RefusedByDriver(), c.refused);
  }
}

// A DVB-T2 multiplex gives the stream of the pipe named, or of its first with none named; the
// tuning says DTV_STREAM_ID either way.
TEST(DvbT2Pipes, ThePipeNamedOrTheFirst) {
  simdvb::ScopedSimDvb sim;
  sim->AddAdapter(simdvb::CombinedAdapter());  // DVB-T2 690 MHz, the stream in pipe 1
  auto device = OpenDevicePath("/dev/dvb/adapter0");
  ASSERT_TRUE(device);
  const std::pair<uint32_t, bool> pipes[] = {{1, true}, {kAnyStream, true}, {2, false}};
  for (auto [pipe, locked] : pipes) {
    SCOPED_TRACE(pipe);
    TuneRequest r;
    r.frequencyKHz = 690000;
    r.bandwidthMHz = 8;
    r.groundSystem = GroundSystem::Terrestrial;
    r.details = Details(true, PskModulation::Any, RollOff::Any, CodeRate::Any, pipe);
    ASSERT_TRUE(device->Tune(r));
    EXPECT_EQ(sim->Tuned(0)[DTV_DELIVERY_SYSTEM], uint32_t(SYS_DVBT2));
    EXPECT_EQ(sim->Tuned(0)[DTV_STREAM_ID], pipe);
    EXPECT_EQ(device->GetSignal().locked, locked);
  }
  // Without the details' mark the same request is DVB-T, which finds nothing there.
  TuneRequest first;
  first.frequencyKHz = 690000;
  first.bandwidthMHz = 8;
  first.groundSystem = GroundSystem::Terrestrial;
  ASSERT_TRUE(device->Tune(first));
  EXPECT_EQ(sim->Tuned(0)[DTV_DELIVERY_SYSTEM], uint32_t(SYS_DVBT));
  EXPECT_FALSE(device->GetSignal().locked);
}

// The receiver tells which tunings it can carry out, without tuning.
TEST(DvbSystems, AReceiverTellsTheSystemsItHas) {
  simdvb::ScopedSimDvb sim;
  sim->AddAdapter(simdvb::TerrestrialAdapter());
  sim->AddAdapter(simdvb::CombinedAdapter());
  sim->AddAdapter(simdvb::SatelliteAdapter(false));
  TuneRequest t2;
  t2.groundSystem = GroundSystem::TerrestrialT2;
  TuneRequest s2;
  s2.satelliteSystem = SatelliteSystem::DvbS2;
  TuneRequest s;
  s.satelliteSystem = SatelliteSystem::DvbS;
  auto terrestrial = OpenDevicePath("/dev/dvb/adapter0");
  auto combined = OpenDevicePath("/dev/dvb/adapter1");
  auto dish = OpenDevicePath("/dev/dvb/adapter2");
  ASSERT_TRUE(terrestrial && combined && dish);
  EXPECT_FALSE(terrestrial->HasSystemFor(t2));
  EXPECT_TRUE(combined->HasSystemFor(t2));
  EXPECT_FALSE(dish->HasSystemFor(s2));
  EXPECT_TRUE(dish->HasSystemFor(s));
  for (int n = 0; n < 3; ++n) EXPECT_EQ(sim->TuneCount(n), 0);
}

}  // namespace
