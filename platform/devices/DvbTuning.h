// What a tuning request becomes on a Linux DVB frontend (DVBv5 properties), and the frontend's
// statistics on the 0..100 scale of SignalStatus.
//
// The tuning blocks carry frequency, inversion, modulation, symbol rate (satellite, cable) and
// bandwidth (terrestrial), for satellite whether the transponder is DVB-S2 and 8PSK, and for a
// receiver with cable and terrestrial inputs which one is meant. A DVB-S2 tuning always sends
// modulation, roll-off and pilot: after DTV_CLEAR the kernel holds QPSK and roll-off 0.35,
// which some demodulators refuse for DVB-S2 and others apply to an 8PSK carrier. Everything they
// leave open is left to the frontend where its capabilities (FE_CAN_*_AUTO) say it finds the
// value itself, and is otherwise set to the fixed value below that most networks use.
#pragma once

#include <linux/dvb/frontend.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/Devices.h"

namespace platform {

// Values for what a tuning leaves open on a frontend that cannot detect them.
inline constexpr uint32_t kDefaultSatelliteSymbolRate = 27500;  // kSymbols/s
inline constexpr uint32_t kDefaultCableSymbolRate = 6900;       // kSymbols/s
inline constexpr fe_modulation kDefaultCableModulation = QAM_256;
inline constexpr fe_modulation kDefaultTerrestrialModulation = QAM_64;
inline constexpr uint32_t kDefaultBandwidthHz = 8000000;
inline constexpr fe_code_rate kDefaultSatelliteFec = FEC_3_4;
inline constexpr fe_code_rate kDefaultTerrestrialCodeRate = FEC_2_3;
inline constexpr fe_guard_interval kDefaultGuardInterval = GUARD_INTERVAL_1_4;
inline constexpr fe_transmit_mode kDefaultTransmissionMode = TRANSMISSION_MODE_8K;

// The delivery systems of a frontend, one bit per fe_delivery_system (1 << SYS_...): what
// DTV_ENUM_DELSYS lists, or, from a driver that lists none, the one of its FE_GET_INFO type.
// That type alone is not enough: the kernel derives it from the system tuned last.
using DeliverySystems = uint64_t;
inline constexpr DeliverySystems SystemBit(uint32_t system) {
  return system < 64 ? DeliverySystems(1) << system : 0;
}
DeliverySystems SystemsOfType(const dvb_frontend_info& info);
bool HasSatellite(DeliverySystems systems);
bool HasCable(DeliverySystems systems);
bool HasTerrestrial(DeliverySystems systems);

// The properties of a tuning of the frontend described by `info` and `systems`, from
// DTV_CLEAR to DTV_TUNE, with the delivery system the request needs always set.
// `satelliteIfKHz` is the intermediate frequency a satellite frontend tunes (the LNB already
// applied). False with the reason in *error when the frontend cannot carry out the tuning (a
// DVB-S2 transponder on a DVB-S frontend, a cable request on a terrestrial one, ATSC).
bool PlanDvbTuning(const TuneRequest& request, const dvb_frontend_info& info,
                   DeliverySystems systems, uint32_t satelliteIfKHz,
                   std::vector<dtv_property>* properties, std::string* error);

// The fixed ranges of the decibel scales: signal strength from kStrengthFloor (0) to
// kStrengthCeiling (100) in 0.001 dBm, carrier-to-noise ratio from 0 dB (0) to kCnrCeiling
// (100) in 0.001 dB. Relative values map 0..0xFFFF onto 0..100.
inline constexpr int64_t kStrengthFloor = -85000;
inline constexpr int64_t kStrengthCeiling = -25000;
inline constexpr int64_t kCnrCeiling = 30000;

// The first value of a DTV_STAT_SIGNAL_STRENGTH (cnr false) or DTV_STAT_CNR (cnr true)
// property on 0..100; -1 when the frontend gives none on a scale that says so.
int StatPercent(const dtv_fe_stats& stats, bool cnr);

// A value of the older FE_READ_SIGNAL_STRENGTH / FE_READ_SNR calls (0..0xFFFF) on 0..100.
inline int RelativePercent(uint64_t value) {
  return static_cast<int>((value > 0xFFFF ? 0xFFFF : value) * 100 / 0xFFFF);
}

}  // namespace platform
