// Simulated adapters that carry the demo multiplexes (as demo.ini describes them), and the
// scope in which the device layer's DVB backend runs on a simulation.
#pragma once

#include <memory>
#include <string>

#include "platform/devices/Devices.h"
#include "tests/platform/devices/support/SimDvb.h"

namespace simdvb {

// A file of the demo set.
std::string DemoFile(const std::string& name);

// A dish on a universal LNB (input A): 11836 MHz H, DVB-S, 27500 kS/s, FEC 3/4 and 12551.5 MHz
// V, DVB-S2 8PSK, 22000 kS/s, FEC 5/6, roll-off 0.35. Frontend with DVB-S2 (s2) or without;
// statistics in decibels.
Adapter SatelliteAdapter(bool s2 = true);
// The dish of SatelliteAdapter behind a driver of the kernel (SimDvb.h), named as the kernel
// names its frontend, with FE_CAN_FEC_AUTO and the driver's symbol rates.
Adapter SatelliteAdapter(SatelliteDriver driver);
// 346 MHz, QAM-256, 6900 kS/s; relative statistics.
Adapter CableAdapter(bool autoCaps = true);
// 506 MHz, QAM-16, 8 MHz; no DVBv5 statistics, the older calls answer.
Adapter TerrestrialAdapter(bool autoCaps = true);
// One frontend for DVB-T, DVB-T2 and DVB-C (in that order of DTV_ENUM_DELSYS): the cable
// and terrestrial multiplexes above, and a DVB-T2 one at 690 MHz whose stream is in pipe 1.
Adapter CombinedAdapter();

// A tuning of one of these satellite transponders, as a record makes it: universal LNB, no
// switch input.
platform::TuneRequest SatelliteTuning(uint32_t khz, platform::Polarisation pol,
                                      platform::SatelliteSystem system, uint32_t rate,
                                      const platform::DeliveryDetails& details = {});

// The DVB backend on a fresh simulation for the scope (LUMIVOX_DEVICES=dvb); the virtual
// receivers and the kernel's calls come back afterwards.
class ScopedSimDvb {
 public:
  ScopedSimDvb();
  ~ScopedSimDvb();
  ScopedSimDvb(const ScopedSimDvb&) = delete;
  ScopedSimDvb& operator=(const ScopedSimDvb&) = delete;

  SimDvb& operator*() { return *m_sim; }
  SimDvb* operator->() { return m_sim.get(); }

 private:
  std::shared_ptr<SimDvb> m_sim;
};

}  // namespace simdvb
