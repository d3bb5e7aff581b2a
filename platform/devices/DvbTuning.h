// What a tuning request becomes on a Linux DVB frontend (DVBv5 properties), and the frontend's
// statistics on the 0..100 scale of SignalStatus.
//
// A tuning starts with DTV_CLEAR, names its delivery system and then the values of that
// system, so that nothing of an earlier tuning stays in the frontend's cache. What the request
// knows goes out as it is: a satellite carrier's modulation, roll-off and inner code rate, a
// DVB-T2 multiplex's physical layer pipe (DTV_STREAM_ID). What it leaves open goes out as the
// automatic value where the frontend's capabilities (FE_CAN_*_AUTO) say it finds the value
// itself, and otherwise as the fixed value below that most networks use.
//
// Some demodulators refuse what they cannot find themselves, and the kernel does not pass
// their refusal on to FE_SET_PROPERTY: the call succeeds and the lock never comes. No
// capability tells of the roll-off, and cx24116 and tda10071 refuse ROLLOFF_AUTO: a satellite
// tuning names 0.35, the standard's, unless the request says otherwise. A DVB-S2 carrier's
// modulation is always named (8PSK, the most used, where the request does not know it). A code
// rate that is not known goes out as FEC_AUTO on a frontend with FE_CAN_FEC_AUTO, although
// cx24116 takes that for DVB-S only: there only a known code rate finds a DVB-S2 carrier.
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
inline constexpr fe_modulation kDefaultDvbS2Modulation = PSK_8;
inline constexpr fe_rolloff kDefaultRollOff = ROLLOFF_35;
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
// DVB-S2 transponder on a DVB-S frontend, a cable request on a terrestrial one, a DVB-T2
// multiplex on a frontend without DVB-T2, ATSC).
bool PlanDvbTuning(const TuneRequest& request, const dvb_frontend_info& info,
                   DeliverySystems systems, uint32_t satelliteIfKHz,
                   std::vector<dtv_property>* properties, std::string* error);

// What the kernel driver of a satellite frontend, known by the name FE_GET_INFO gives, refuses
// of a planned tuning although the API has it: its refusal never reaches FE_SET_PROPERTY, the
// lock just never comes, so the tuning is reported as failed and the user told the value.
// cx24116 ("Conexant CX24116/CX24118"): DVB-S with QPSK and roll-off 0.35 only, not code rate
// 3/5 or 9/10; DVB-S2 with QPSK or 8PSK, a roll-off named and a code rate of its table, not
// AUTO. tda10071 ("NXP TDA10071"): DVB-S with QPSK and code rate AUTO, 1/2, 2/3, 3/4, 5/6 or
// 7/8; DVB-S2 with QPSK or 8PSK, a roll-off named and a code rate of its table or AUTO. The
// DVB-S2 tables of both: QPSK 1/2 3/5 2/3 3/4 4/5 5/6 8/9 9/10, 8PSK 3/5 2/3 3/4 5/6 8/9 9/10.
// The refused value as the user reads it ("code rate AUTO for DVB-S2", "modulation 16APSK"),
// empty when the driver takes the tuning or is not one of these.
std::string DriverRefusal(const std::string& frontendName,
                          const std::vector<dtv_property>& properties);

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
