// Tuning blocks of the transponder lists as tunings of the device layer: the block's codes
// turned into delivery system, QAM order, inversion and bandwidth, the LNB's oscillators and
// its switch input as the tuner's range.
#include <gtest/gtest.h>

#include "settings/Lnb.h"
#include "settings/TuningBlock.h"

namespace {

using platform::Inversion;
using platform::SatelliteSystem;

// Builds tuning blocks by hand, passes them to TuneRequestOfBlock and checks the request that
// comes out, without reading any list. The type argument decides how a block is read: 1 is
// satellite, 2 cable and 3 terrestrial. Block names its last two parameters after this double use,
// since lSymbolRate holds a bandwidth index for terrestrial blocks and lPolarisation holds one for
// cable. An LNB record supplies oscillators and switch input for satellites, and delivery details
// set on the block travel on into the request.
DVBParam Block(LONG frequency, LONG inversion, LONG modulation, LONG rateOrBandwidth,
               LONG polarisationOrBandwidth) {
  DVBParam block{};
  block.lFrequency = frequency;
  block.lSpectralInversion = inversion;
  block.lModulation = modulation;
  block.lSymbolRate = rateOrBandwidth;
  block.lPolarisation = polarisationOrBandwidth;
  block.lOrbitalPos = 192;
  return block;
}

TEST(TransponderTuning, SatelliteBlocksTakeTheLnbAndTheDeliverySystem) {
  // Modulation 20 means DVB-S and 23 DVB-S2; -1 and 0 leave the system open. Inversion 2 is off, 3
  // is on and the other values are automatic. Polarisations 1 to 4 have a meaning, while 0 and 5
  // give none.
  struct Case {
    LONG modulation, inversion, polarisation;
    SatelliteSystem system;
    Inversion expectedInversion;
    platform::Polarisation expectedPolarisation;
  } cases[] = {
      {20, 1, 1, SatelliteSystem::DvbS, Inversion::Auto, platform::Polarisation::Horizontal},
      {23, 2, 2, SatelliteSystem::DvbS2, Inversion::Off, platform::Polarisation::Vertical},
      {-1, 3, 3, SatelliteSystem::Any, Inversion::On, platform::Polarisation::Left},
      {0, -1, 4, SatelliteSystem::Any, Inversion::Auto, platform::Polarisation::Right},
      {20, 0, 0, SatelliteSystem::DvbS, Inversion::Auto, platform::Polarisation::None},
      {20, 0, 5, SatelliteSystem::DvbS, Inversion::Auto, platform::Polarisation::None},
  };
  // Both oscillators are 5150 MHz and the switch frequency is 0, so this LNB has one range and
  // nothing to switch. Values unlike the universal LNB's show that the record is really used.
  CLnb cBand;
  cBand.LowOscillator = cBand.HighOscillator = 5150000;
  cBand.LNBType = 1;
  cBand.LNBSwitch = 0;
  cBand.SetDiseqcPos(3, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.modulation);
    auto r = TuneRequestOfBlock(1, Block(3840000, c.inversion, c.modulation, 27500, c.polarisation),
                                &cBand, FALSE);
    EXPECT_EQ(r.frequencyKHz, 3840000u);
    EXPECT_EQ(r.satelliteSystem, c.system);
    EXPECT_EQ(r.inversion, c.expectedInversion);
    EXPECT_EQ(r.polarisation, c.expectedPolarisation);
    EXPECT_EQ(r.symbolRate, 27500u);
    EXPECT_EQ(r.lowOscillatorKHz, 5150000u);
    EXPECT_EQ(r.highOscillatorKHz, 5150000u);
    EXPECT_EQ(r.lnbSwitchKHz, 0u);
    EXPECT_EQ(r.inputRange, -1);  // DiSEqC went out through the driver
    // QAM order and bandwidth belong to cable and terrestrial tuning and stay 0 for satellites.
    EXPECT_EQ(r.modulation, 0u);
    EXPECT_EQ(r.bandwidthMHz, 0u);
  }
  // DiseqcMode 0: the tuner selects the input from the range.
  EXPECT_EQ(TuneRequestOfBlock(1, Block(11836000, 1, 20, 27500, 1), &cBand, TRUE).inputRange, 257);
  // Without a record: a universal LNB, no switching.
  auto r = TuneRequestOfBlock(1, Block(11836000, 1, 20, 27500, 1), nullptr, TRUE);
  EXPECT_EQ(r.lowOscillatorKHz, 9750000u);
  EXPECT_EQ(r.highOscillatorKHz, 10600000u);
  EXPECT_EQ(r.lnbSwitchKHz, 11700000u);
  EXPECT_EQ(r.inputRange, 0);
}

// What the block's codes lack comes from its delivery details; the code 27 (8PSK) is DVB-S2.
TEST(TransponderTuning, TheDeliveryDetailsGoWithTheTuning) {
  platform::DeliveryDetails s2;
  s2.secondGeneration = true;
  s2.modulation = platform::PskModulation::Qpsk;
  s2.rollOff = platform::RollOff::R20;
  s2.innerFec = platform::CodeRate::R2_3;
  DVBParam block = Block(11222170, 1, 23, 22000, 1);
  SetDeliveryDetails(block, s2);
  auto r = TuneRequestOfBlock(1, block, nullptr, TRUE);
  EXPECT_EQ(r.satelliteSystem, SatelliteSystem::DvbS2);
  EXPECT_EQ(r.details, s2);

  // No details were set on this block, so both the system and 8PSK have to come from the code 27
  // alone.
  r = TuneRequestOfBlock(1, Block(12551500, 1, 27, 22000, 2), nullptr, TRUE);
  EXPECT_EQ(r.satelliteSystem, SatelliteSystem::DvbS2);
  EXPECT_EQ(r.details.modulation, platform::PskModulation::Psk8);

  platform::DeliveryDetails t2;
  t2.secondGeneration = true;
  t2.streamId = 3;
  // Index 3 in the rate field is the 8 MHz expected below, and modulation 0 leaves the QAM order
  // open.
  block = Block(690000, 1, 0, 3, 0);
  SetDeliveryDetails(block, t2);
  r = TuneRequestOfBlock(3, block, nullptr, FALSE);
  EXPECT_EQ(r.groundSystem, platform::GroundSystem::Terrestrial);
  EXPECT_EQ(r.details, t2);
  EXPECT_EQ(r.bandwidthMHz, 8u);
  EXPECT_EQ(TuneRequestOfBlock(2, Block(346000, 1, 11, 6900, 3), nullptr, FALSE).groundSystem,
            platform::GroundSystem::Cable);
}

TEST(TransponderTuning, CableAndTerrestrialCodes) {
  // Cable takes the rate as it is, with -5 turned into 0, and its bandwidth stays 0 in the request
  // even if the block has an index. Terrestrial indexes 1, 2 and 3 give 6, 7 and 8 MHz; 0 and 4
  // give 0. The satellite code 20 is no QAM order, so it gives 0 as well.
  struct Case {
    int type;
    LONG modulation, rateOrBandwidth, polarisationOrBandwidth;
    uint32_t qam, symbolRate, bandwidth;
  } cases[] = {
      {2, 1, 6900, 3, 16, 6900, 0},  {2, 2, 6875, 0, 32, 6875, 0},  {2, 3, 6900, 1, 64, 6900, 0},
      {2, 7, 6900, 3, 128, 6900, 0}, {2, 11, 6900, 3, 256, 6900, 0}, {2, 0, -5, 3, 0, 0, 0},
      {3, 3, 1, 0, 64, 0, 6},        {3, 1, 2, 0, 16, 0, 7},         {3, 11, 3, 0, 256, 0, 8},
      {3, 0, 4, 0, 0, 0, 0},         {3, 20, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.modulation << " " << c.rateOrBandwidth);
    auto r = TuneRequestOfBlock(
        c.type, Block(474000, 3, c.modulation, c.rateOrBandwidth, c.polarisationOrBandwidth),
        nullptr, TRUE);
    EXPECT_EQ(r.frequencyKHz, 474000u);
    EXPECT_EQ(r.inversion, Inversion::On);
    EXPECT_EQ(r.modulation, c.qam);
    EXPECT_EQ(r.symbolRate, c.symbolRate);
    EXPECT_EQ(r.bandwidthMHz, c.bandwidth);
    EXPECT_EQ(r.polarisation, platform::Polarisation::None);
    // TRUE would let the tuner choose the switch input, but there is none to choose outside
    // satellite tuning, so the range stays -1.
    EXPECT_EQ(r.inputRange, -1);
  }
  // The request's frequency is unsigned; without the clamp to 0, -1 would turn into a huge value.
  EXPECT_EQ(TuneRequestOfBlock(3, Block(-1, 2, 3, 3, 0), nullptr, FALSE).frequencyKHz, 0u);
}

}  // namespace
