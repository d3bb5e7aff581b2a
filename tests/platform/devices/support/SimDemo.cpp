/*
 * Builds ready-made simulated DVB adapters for satellite, cable and terrestrial reception, and
 * installs a simulated DVB system for as long as a scope object lives. Each adapter function
 * returns a fresh value holding a frontend description and the transponders it can receive, so a
 * caller may change its copy freely. The variants start from the simpler adapters and override
 * fields, so a change to a base adapter reaches them too.
 */
#include "tests/platform/devices/support/SimDemo.h"

#include <cstdlib>

#include "platform/devices/Devices.h"

namespace simdvb {

std::string DemoFile(const std::string& name) { return std::string(LUMIVOX_DEMO_DIR) + "/" + name; }

Adapter SatelliteAdapter(bool s2) {
  Adapter a;
  a.frontend.name = "Simulated DVB-S2 frontend";
  a.frontend.type = FE_QPSK;
  // The S2 flag alters the advertised capabilities alone; the DVB-S2 transponder below is listed
  // either way.
  a.frontend.caps = FE_CAN_INVERSION_AUTO | FE_CAN_FEC_AUTO | FE_CAN_QPSK |
                    (s2 ? uint32_t(FE_CAN_2G_MODULATION) : 0u);
  a.frontend.minFrequency = 950000;  // kHz of the intermediate frequency
  a.frontend.maxFrequency = 2150000;
  // The decibel scale counts thousandths, so this is -45 dBm, and the 12000 below is 12 dB.
  a.frontend.strength = {FE_SCALE_DECIBEL, -45000};
  a.frontend.cnr = {FE_SCALE_DECIBEL, 12000};
  Transponder h;
  h.frequencyKHz = 11836000;
  h.system = SYS_DVBS;
  h.symbolRate = 27500000;
  h.fec = FEC_3_4;
  // 18 V selects horizontal polarisation and 13 V vertical, which is how the two transponders
  // differ on the cable.
  h.voltage = SEC_VOLTAGE_18;
  h.file = DemoFile("dvbs-11836h.ts");
  Transponder v;
  v.frequencyKHz = 12551500;
  v.system = SYS_DVBS2;
  v.modulation = PSK_8;
  v.symbolRate = 22000000;
  v.fec = FEC_5_6;
  v.rollOff = ROLLOFF_35;
  v.voltage = SEC_VOLTAGE_13;
  v.file = DemoFile("dvbs-12551v.ts");
  a.transponders = {h, v};
  return a;
}

Adapter SatelliteAdapter(SatelliteDriver driver) {
  Adapter a = SatelliteAdapter();
  a.frontend.name = driver == SatelliteDriver::Cx24116    ? "Conexant CX24116/CX24118"
                    : driver == SatelliteDriver::Tda10071 ? "NXP TDA10071"
                                                          : a.frontend.name;
  a.frontend.driver = driver;
  // A lenient driver keeps the frontend's default symbol rate limits; the others get 1 to 45
  // MSym/s, which admits both transponders at 27.5 and 22 MSym/s.
  if (driver != SatelliteDriver::Lenient) {
    a.frontend.minSymbolRate = 1000000;
    a.frontend.maxSymbolRate = 45000000;
  }
  return a;
}

Adapter CableAdapter(bool autoCaps) {
  Adapter a;
  a.frontend.name = "Simulated DVB-C frontend";
  a.frontend.type = FE_QAM;
  a.frontend.caps = FE_CAN_QAM_16 | FE_CAN_QAM_32 | FE_CAN_QAM_64 | FE_CAN_QAM_128 |
                    FE_CAN_QAM_256 |
                    (autoCaps ? uint32_t(FE_CAN_QAM_AUTO | FE_CAN_FEC_AUTO | FE_CAN_INVERSION_AUTO)
                              : 0u);
  // Hz here, unlike the satellite limits in kHz, while transponders stay in kHz: 346000 below is
  // 346 MHz, inside 47 to 862 MHz.
  a.frontend.minFrequency = 47000000;
  a.frontend.maxFrequency = 862000000;
  // Relative scale, where 0xFFFF is full: 0xC000 is about 75 % and 0x8000 about 50 %.
  a.frontend.strength = {FE_SCALE_RELATIVE, 0xC000};
  a.frontend.cnr = {FE_SCALE_RELATIVE, 0x8000};
  Transponder t;
  t.frequencyKHz = 346000;
  t.system = SYS_DVBC_ANNEX_A;
  t.symbolRate = 6900000;
  t.modulation = QAM_256;
  t.file = DemoFile("dvbc-346.ts");
  a.transponders = {t};
  return a;
}

Adapter TerrestrialAdapter(bool autoCaps) {
  Adapter a;
  a.frontend.name = "Simulated DVB-T frontend";
  a.frontend.type = FE_OFDM;
  a.frontend.caps = FE_CAN_QAM_16 | FE_CAN_QAM_64 |
                    (autoCaps ? uint32_t(FE_CAN_QAM_AUTO | FE_CAN_FEC_AUTO | FE_CAN_INVERSION_AUTO |
                                         FE_CAN_BANDWIDTH_AUTO | FE_CAN_GUARD_INTERVAL_AUTO |
                                         FE_CAN_TRANSMISSION_MODE_AUTO | FE_CAN_HIERARCHY_AUTO)
                              : 0u);
  a.frontend.minFrequency = 174000000;
  a.frontend.maxFrequency = 862000000;
  a.frontend.oldStrength = 0x8000;
  a.frontend.oldSnr = 0x4000;
  Transponder t;
  t.frequencyKHz = 506000;
  t.system = SYS_DVBT;
  t.modulation = QAM_16;
  t.bandwidthHz = 8000000;
  t.file = DemoFile("dvbt-506.ts");
  a.transponders = {t};
  return a;
}

Adapter CombinedAdapter() {
  Adapter a = TerrestrialAdapter();
  a.frontend.name = "Simulated DVB-T/T2/C frontend";
  a.frontend.systems = {SYS_DVBT, SYS_DVBT2, SYS_DVBC_ANNEX_A};
  a.frontend.minFrequency = 47000000;
  // The copy keeps the DVB-T transponder's 8 MHz bandwidth and its stream file, so both play the
  // same recording.
  Transponder t2 = a.transponders[0];
  t2.frequencyKHz = 690000;
  t2.system = SYS_DVBT2;
  t2.modulation = QAM_AUTO;
  t2.plp = 1;
  a.transponders.push_back(t2);
  a.transponders.push_back(CableAdapter().transponders[0]);
  return a;
}

platform::TuneRequest SatelliteTuning(uint32_t khz, platform::Polarisation pol,
                                      platform::SatelliteSystem system, uint32_t rate,
                                      const platform::DeliveryDetails& details) {
  platform::TuneRequest r;
  r.frequencyKHz = khz;
  r.polarisation = pol;
  r.satelliteSystem = system;
  r.symbolRate = rate;
  r.details = details;
  return r;
}

ScopedSimDvb::ScopedSimDvb() : m_sim(std::make_shared<SimDvb>()) {
  platform::UseDvbSystem(m_sim);
  setenv("LUMIVOX_DEVICES", "dvb", 1);
  // Reload comes last, so that the device list is rebuilt with the simulated system and the
  // variable already in place.
  platform::ReloadDevices();
}

ScopedSimDvb::~ScopedSimDvb() {
  unsetenv("LUMIVOX_DEVICES");
  // Null withdraws the simulation before the reload, so the rebuilt list no longer draws on it.
  platform::UseDvbSystem(nullptr);
  platform::ReloadDevices();
}

}  // namespace simdvb
