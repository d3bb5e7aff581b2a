// The media layer's tuner component on simulated Linux DVB adapters: what the tuning of a
// service record becomes on the frontend. A combined cable and terrestrial box has one tuner
// component per network; each tunes its own delivery system, whatever the frontend tuned last.
#include <gtest/gtest.h>

#include <map>

#include "platform/media/ITunerControl.h"
#include "platform/media/ReceiverFacts.h"
#include "platform/media/ReceiverTuner.h"
#include "platform/media/TuningSpace.h"
#include "tests/platform/devices/support/SimDemo.h"

namespace {

using namespace platform::media;

struct Tuning {
  const char* name;
  int adapter;     // 0 the dish, 1 the combined box
  int tunerIndex;  // which of the receiver's tuner components
  int32_t frequencyKHz, polarity, modulation, symbolRate, bandwidthMHz;
  uint32_t system;
  int transponder;  // the one the frontend locks to
};
void PrintTo(const Tuning& t, std::ostream* out) { *out << t.name; }

class DvbReceiverTuner : public ::testing::TestWithParam<Tuning> {
 protected:
  simdvb::ScopedSimDvb m_sim;
};

TEST_P(DvbReceiverTuner, TunesTheDeliverySystemOfItsNetwork) {
  const Tuning& t = GetParam();
  m_sim->AddAdapter(simdvb::SatelliteAdapter());
  m_sim->AddAdapter(simdvb::CombinedAdapter());
  // The box was last used for DVB-T: its FE_GET_INFO type says terrestrial now.
  auto device1 = platform::OpenDevicePath("/dev/dvb/adapter1");
  ASSERT_TRUE(device1);
  platform::TuneRequest first;
  first.frequencyKHz = 506000;
  first.groundSystem = platform::GroundSystem::Terrestrial;
  ASSERT_TRUE(device1->Tune(first));
  device1.reset();

  std::vector<ReceiverFacts> receivers = EnumerateReceivers();
  ASSERT_EQ(receivers.size(), 2u);
  EXPECT_EQ(receivers[1].tunerNames.size(), 2u);  // offered for cable and for terrestrial
  const ReceiverFacts& facts = receivers[size_t(t.adapter)];
  ASSERT_LT(size_t(t.tunerIndex), facts.tunerNames.size());
  auto device = OpenReceiverDevice(facts.devicePath);
  ASSERT_TRUE(device);
  ReceiverTuner tuner(facts, device, facts.tunerNames[size_t(t.tunerIndex)]);
  auto* control = tuner.Query<IDeviceControl>();
  auto* frequency = tuner.Query<IFrequencyFilter>();
  auto* demodulator = tuner.Query<IDemodulator>();
  ASSERT_TRUE(control && frequency && demodulator);
  ASSERT_EQ(control->BeginChanges(), Result::Ok);
  ASSERT_EQ(frequency->SetFrequency(t.frequencyKHz), Result::Ok);
  ASSERT_EQ(frequency->SetPolarity(t.polarity), Result::Ok);
  ASSERT_EQ(frequency->SetBandwidth(t.bandwidthMHz), Result::Ok);
  ASSERT_EQ(demodulator->SetModulation(t.modulation), Result::Ok);
  ASSERT_EQ(demodulator->SetSymbolRate(t.symbolRate), Result::Ok);
  ASSERT_EQ(control->ApplyChanges(), Result::Ok);
  EXPECT_EQ(m_sim->Tuned(t.adapter)[DTV_DELIVERY_SYSTEM], t.system);
  EXPECT_EQ(m_sim->Locked(t.adapter), t.transponder);
}

// The engine puts what a record's codes lack (DVB-T2 and its pipe, a DVB-S2 carrier's code
// rate) on the tuner before it commits; each commit sends the details last put.
TEST(DvbReceiverTunerDetails, TheDetailsOfTheRecordReachTheFrontend) {
  simdvb::ScopedSimDvb sim;
  sim->AddAdapter(simdvb::CombinedAdapter());
  sim->AddAdapter(simdvb::SatelliteAdapter(simdvb::SatelliteDriver::Cx24116));
  std::vector<ReceiverFacts> receivers = EnumerateReceivers();
  ASSERT_EQ(receivers.size(), 2u);
  struct Commit {
    int adapter, tunerIndex;
    int32_t frequencyKHz, polarity, modulation, symbolRate, bandwidthMHz;
    platform::DeliveryDetails details;
    std::map<uint32_t, uint32_t> tuned;
    int transponder;
    const char* refused = "";  // what the driver refuses: the commit goes out and fails
  };
  platform::DeliveryDetails t2;
  t2.secondGeneration = true;
  t2.streamId = 1;
  platform::DeliveryDetails s2;
  s2.innerFec = platform::CodeRate::R5_6;
  const Commit commits[] = {
      {0, 1, 690000, kNotSet, kNotSet, kNotSet, 8, t2,
       {{DTV_DELIVERY_SYSTEM, SYS_DVBT2}, {DTV_STREAM_ID, 1}}, 1},
      {0, 1, 506000, kNotSet, kModulation16Qam, kNotSet, 8, {},
       {{DTV_DELIVERY_SYSTEM, SYS_DVBT}}, 0},
      // 8PSK from the record's code; the cx24116 wants the code rate, which only the details give.
      {1, 0, 12551500, kPolarisationV, kModulation8Psk, 22000, kNotSet, s2,
       {{DTV_MODULATION, PSK_8}, {DTV_INNER_FEC, FEC_5_6}, {DTV_ROLLOFF, ROLLOFF_35}}, 1},
      // Without them the code rate is FEC_AUTO, which the cx24116 refuses for DVB-S2.
      {1, 0, 12551500, kPolarisationV, kModulation8Psk, 22000, kNotSet, {},
       {{DTV_INNER_FEC, FEC_AUTO}}, -1, "code rate AUTO for DVB-S2"},
  };
  for (size_t i = 0; i < std::size(commits); ++i) {
    SCOPED_TRACE(i);
    const Commit& c = commits[i];
    const ReceiverFacts& facts = receivers[size_t(c.adapter)];
    ReceiverTuner tuner(facts, OpenReceiverDevice(facts.devicePath),
                        facts.tunerNames[size_t(c.tunerIndex)]);
    auto* details = tuner.Query<IDeliveryDetails>();
    ASSERT_TRUE(details);
    ASSERT_EQ(details->SetDeliveryDetails(c.details), Result::Ok);
    ASSERT_EQ(tuner.SetFrequency(c.frequencyKHz), Result::Ok);
    ASSERT_EQ(tuner.SetPolarity(c.polarity), Result::Ok);
    ASSERT_EQ(tuner.SetBandwidth(c.bandwidthMHz), Result::Ok);
    ASSERT_EQ(tuner.SetModulation(c.modulation), Result::Ok);
    ASSERT_EQ(tuner.SetSymbolRate(c.symbolRate), Result::Ok);
    const int tunes = sim->TuneCount(c.adapter);
    const bool refused = *c.refused != 0;
    ASSERT_EQ(tuner.ApplyChanges(), refused ? Result::Fail : Result::Ok);
    EXPECT_EQ(tuner.RefusedByDriver(), c.refused);
    EXPECT_EQ(sim->TuneCount(c.adapter), tunes + 1);
    for (auto [cmd, value] : c.tuned) EXPECT_EQ(sim->Tuned(c.adapter)[cmd], value) << cmd;
    EXPECT_EQ(sim->Locked(c.adapter), c.transponder);
    EXPECT_EQ(details->GetDeliveryDetails(), c.details);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Services, DvbReceiverTuner,
    ::testing::Values(
        Tuning{"DvbS2With8Psk", 0, 0, 12551500, kPolarisationV, kModulation8Psk, 22000,
               kNotSet, SYS_DVBS2, 1},
        Tuning{"CableOnTheCombinedBox", 1, 0, 346000, kNotSet, kModulation256Qam, 6900, kNotSet,
               SYS_DVBC_ANNEX_A, 2},
        Tuning{"TerrestrialOnTheCombinedBox", 1, 1, 506000, kNotSet, kModulation16Qam, kNotSet, 8,
               SYS_DVBT, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
