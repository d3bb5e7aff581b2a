// The media layer's tuner component on simulated Linux DVB adapters: what the tuning of a
// service record becomes on the frontend. A combined cable and terrestrial box has one tuner
// component per network; each tunes its own delivery system, whatever the frontend tuned last.
#include <gtest/gtest.h>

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
