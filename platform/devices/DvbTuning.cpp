/*
 * Turns a tuning request into the ordered list of DVBv5 properties for a Linux frontend, predicts
 * what two satellite drivers refuse of such a list, and scales signal statistics to percent.
 * PlanDvbTuning empties the caller's vector, wraps it in a Plan and lets the function for the
 * chosen delivery system append its values, then closes with inversion and DTV_TUNE. The order of
 * the calls is the order of the list. When planning fails the vector still holds DTV_CLEAR but no
 * DTV_TUNE, so it is not a tuning to send. DriverRefusal reads a finished list back and does not
 * touch the frontend.
 */
#include "platform/devices/DvbTuning.h"

#include <algorithm>

namespace platform {
namespace {

// Takes the number of constellation points, so 64 gives QAM_64. Cable and Terrestrial handle 0
// (not known) before they call this, because there AddAuto has to weigh the frontend's
// capabilities first.
fe_modulation QamOf(uint32_t order) {
  switch (order) {
    case 16: return QAM_16;
    case 32: return QAM_32;
    case 64: return QAM_64;
    case 128: return QAM_128;
    case 256: return QAM_256;
    default: return QAM_AUTO;
  }
}

// Appends to a vector it does not own, which must outlive it. The capability bits are copied, so
// the frontend info need not.
class Plan {
 public:
  Plan(const dvb_frontend_info& info, std::vector<dtv_property>* props)
      : m_caps(info.caps), m_props(props) {}

  void Add(uint32_t cmd, uint32_t value) {
    // The braces zero the reserved words and the rest of the union, of which a single member is
    // set below.
    dtv_property p{};
    p.cmd = cmd;
    p.u.data = value;
    m_props->push_back(p);
  }
  // The automatic value where the frontend finds it itself, else the fixed one.
  void AddAuto(uint32_t cmd, fe_caps cap, uint32_t autoValue, uint32_t fixed) {
    Add(cmd, (m_caps & cap) ? autoValue : fixed);
  }
  bool Can(fe_caps cap) const { return (m_caps & cap) != 0; }

 private:
  uint32_t m_caps;
  std::vector<dtv_property>* m_props;
};

// Asked for DVB-S2 alone. No capability bit is consulted for the modulation, so an unknown one
// becomes the fixed default and not an automatic value.
fe_modulation PskOf(PskModulation m) {
  switch (m) {
    case PskModulation::Qpsk: return QPSK;
    case PskModulation::Psk8: return PSK_8;
    case PskModulation::Apsk16: return APSK_16;
    case PskModulation::Apsk32: return APSK_32;
    default: return kDefaultDvbS2Modulation;
  }
}

// 0.35 has no case of its own: it comes out of the default, together with a roll-off that is not
// known.
fe_rolloff RollOffOf(RollOff r) {
  switch (r) {
    case RollOff::R25: return ROLLOFF_25;
    case RollOff::R20: return ROLLOFF_20;
    default: return kDefaultRollOff;
  }
}

// FEC_AUTO for a rate that is not known.
fe_code_rate FecOf(CodeRate rate) {
  switch (rate) {
    case CodeRate::R1_2: return FEC_1_2;
    case CodeRate::R2_3: return FEC_2_3;
    case CodeRate::R3_4: return FEC_3_4;
    case CodeRate::R5_6: return FEC_5_6;
    case CodeRate::R7_8: return FEC_7_8;
    case CodeRate::R8_9: return FEC_8_9;
    case CodeRate::R3_5: return FEC_3_5;
    case CodeRate::R4_5: return FEC_4_5;
    case CodeRate::R9_10: return FEC_9_10;
    case CodeRate::None: return FEC_NONE;
    default: return FEC_AUTO;
  }
}

// Appends the satellite values. The DVB-S2 check stands before the first Add, so a refused request
// leaves nothing of its own in the list.
bool Satellite(const TuneRequest& r, DeliverySystems systems, uint32_t ifKHz, Plan& plan,
               std::string* error) {
  const bool s2 = AsksForDvbS2(r);
  if (s2 && !(systems & SystemBit(SYS_DVBS2))) {
    *error = "a DVB-S2 transponder, and the frontend has no DVB-S2";
    return false;
  }
  plan.Add(DTV_DELIVERY_SYSTEM, s2 ? SYS_DVBS2 : SYS_DVBS);
  // For satellite systems the kernel takes this property in kHz, for cable and terrestrial ones in
  // Hz; hence no factor of 1000 here.
  plan.Add(DTV_FREQUENCY, ifKHz);
  // The request counts in kSymbols/s and the kernel in symbols/s: 27500 goes out as 27500000. A
  // rate of 0 means not known and takes the default.
  plan.Add(DTV_SYMBOL_RATE, (r.symbolRate ? r.symbolRate : kDefaultSatelliteSymbolRate) * 1000);
  const fe_code_rate fec = FecOf(r.details.innerFec);
  // A known rate goes out whatever the capabilities say, and that includes FEC_NONE. Just the
  // unknown one, which FecOf turns into FEC_AUTO, depends on FE_CAN_FEC_AUTO.
  if (fec != FEC_AUTO)
    plan.Add(DTV_INNER_FEC, fec);
  else
    plan.AddAuto(DTV_INNER_FEC, FE_CAN_FEC_AUTO, FEC_AUTO, kDefaultSatelliteFec);
  // Named for DVB-S too (QPSK and 0.35, what the kernel implies): a frontend that tuned
  // another system last keeps that one's values through DTV_CLEAR.
  plan.Add(DTV_MODULATION, s2 ? PskOf(r.details.modulation) : QPSK);
  plan.Add(DTV_ROLLOFF, s2 ? RollOffOf(r.details.rollOff) : ROLLOFF_35);
  // The pilots stay the demodulator's to find: neither the lists nor the NIT tell them.
  if (s2) plan.Add(DTV_PILOT, PILOT_AUTO);
  return true;
}

void Cable(const TuneRequest& r, Plan& plan) {
  plan.Add(DTV_DELIVERY_SYSTEM, SYS_DVBC_ANNEX_A);
  // From kHz to the Hz the kernel takes here: 346000 becomes 346000000.
  plan.Add(DTV_FREQUENCY, r.frequencyKHz * 1000);
  plan.Add(DTV_SYMBOL_RATE, (r.symbolRate ? r.symbolRate : kDefaultCableSymbolRate) * 1000);
  if (r.modulation)
    plan.Add(DTV_MODULATION, QamOf(r.modulation));
  else
    plan.AddAuto(DTV_MODULATION, FE_CAN_QAM_AUTO, QAM_AUTO, kDefaultCableModulation);
  // DVB-C has no convolutional inner code, so FEC_NONE is the fixed value and the request's rate
  // is not consulted.
  plan.AddAuto(DTV_INNER_FEC, FE_CAN_FEC_AUTO, FEC_AUTO, FEC_NONE);
}

// Terrestrial passes the request's stream id on unconverted, so kAnyStream has to equal the
// kernel's own value for no filter. If the two ever differ, the build stops here.
static_assert(kAnyStream == NO_STREAM_ID_FILTER);

// Serves DVB-T and DVB-T2 alike. Frequency, bandwidth, modulation and stream id come from the
// request; the remaining values are left to the frontend, or to the defaults where it cannot find
// them.
void Terrestrial(const TuneRequest& r, uint32_t system, Plan& plan) {
  plan.Add(DTV_DELIVERY_SYSTEM, system);
  plan.Add(DTV_FREQUENCY, r.frequencyKHz * 1000);
  // 8 MHz goes out as 8000000 Hz. As the automatic value the kernel expects 0 here, not an
  // enumerator.
  if (r.bandwidthMHz)
    plan.Add(DTV_BANDWIDTH_HZ, r.bandwidthMHz * 1000000);
  else
    plan.AddAuto(DTV_BANDWIDTH_HZ, FE_CAN_BANDWIDTH_AUTO, 0, kDefaultBandwidthHz);
  if (r.modulation)
    plan.Add(DTV_MODULATION, QamOf(r.modulation));
  else
    plan.AddAuto(DTV_MODULATION, FE_CAN_QAM_AUTO, QAM_AUTO, kDefaultTerrestrialModulation);
  plan.AddAuto(DTV_CODE_RATE_HP, FE_CAN_FEC_AUTO, FEC_AUTO, kDefaultTerrestrialCodeRate);
  // The low priority stream exists in hierarchical transmission only, so its fixed value FEC_NONE
  // goes with HIERARCHY_NONE below.
  plan.AddAuto(DTV_CODE_RATE_LP, FE_CAN_FEC_AUTO, FEC_AUTO, FEC_NONE);
  plan.AddAuto(DTV_GUARD_INTERVAL, FE_CAN_GUARD_INTERVAL_AUTO, GUARD_INTERVAL_AUTO,
               kDefaultGuardInterval);
  plan.AddAuto(DTV_TRANSMISSION_MODE, FE_CAN_TRANSMISSION_MODE_AUTO, TRANSMISSION_MODE_AUTO,
               kDefaultTransmissionMode);
  plan.AddAuto(DTV_HIERARCHY, FE_CAN_HIERARCHY_AUTO, HIERARCHY_AUTO, HIERARCHY_NONE);
  // The multiplex's pipe, or none chosen: the demodulator takes the first.
  if (system == SYS_DVBT2) plan.Add(DTV_STREAM_ID, r.details.streamId);
}

// Cable or terrestrial: the one the request names, or the one the frontend has. SYS_UNDEFINED
// with the reason in *error when it has not that one or the request leaves a choice open.
uint32_t GroundSystemOf(const TuneRequest& r, DeliverySystems systems, std::string* error) {
  const bool cable = HasCable(systems), terrestrial = HasTerrestrial(systems);
  GroundSystem wanted = r.groundSystem;
  // An open request is settled when the frontend has exactly one of the two kinds. With both or
  // neither it stays Any and ends in the default case below.
  if (wanted == GroundSystem::Any && cable != terrestrial)
    wanted = cable ? GroundSystem::Cable : GroundSystem::Terrestrial;
  // Stands after the choice above, so that it also raises a terrestrial system that was inferred
  // from the frontend. From here on DVB-T2 is required and plain DVB-T no longer serves.
  if (wanted == GroundSystem::Terrestrial && r.details.secondGeneration)
    wanted = GroundSystem::TerrestrialT2;
  switch (wanted) {
    case GroundSystem::Cable:
      if (cable) return SYS_DVBC_ANNEX_A;
      *error = "a cable transponder, and the frontend has no DVB-C";
      return SYS_UNDEFINED;
    case GroundSystem::Terrestrial:
      // A frontend for DVB-T2 alone takes DVB-T there.
      if (systems & SystemBit(SYS_DVBT)) return SYS_DVBT;
      if (systems & SystemBit(SYS_DVBT2)) return SYS_DVBT2;
      *error = "a terrestrial transponder, and the frontend has no DVB-T";
      return SYS_UNDEFINED;
    case GroundSystem::TerrestrialT2:
      if (systems & SystemBit(SYS_DVBT2)) return SYS_DVBT2;
      *error = "a DVB-T2 transponder, and the frontend has no DVB-T2";
      return SYS_UNDEFINED;
    // For a request still at Any both flags are equal, so cable alone tells "both" from "neither".
    default:
      *error = cable ? "the request says neither cable nor terrestrial, and the frontend has both"
                     : "the frontend is not for DVB-S, DVB-C or DVB-T";
      return SYS_UNDEFINED;
  }
}

// Limits the value while it still has 64 bits; narrowing first could wrap a far-off reading into
// the range.
int Clamp(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, 100)); }

// The fallback completes the sentence DriverRefusal builds, as in "modulation of this kind for
// DVB-S2".
const char* ModulationName(uint32_t m) {
  switch (m) {
    case QPSK: return "QPSK";
    case PSK_8: return "8PSK";
    case APSK_16: return "16APSK";
    case APSK_32: return "32APSK";
    case QAM_AUTO: return "AUTO";
    default: return "of this kind";
  }
}

const char* CodeRateName(uint32_t fec) {
  switch (fec) {
    case FEC_NONE: return "NONE";
    case FEC_1_2: return "1/2";
    case FEC_2_3: return "2/3";
    case FEC_3_4: return "3/4";
    case FEC_4_5: return "4/5";
    case FEC_5_6: return "5/6";
    case FEC_6_7: return "6/7";
    case FEC_7_8: return "7/8";
    case FEC_8_9: return "8/9";
    case FEC_AUTO: return "AUTO";
    case FEC_3_5: return "3/5";
    case FEC_9_10: return "9/10";
    default: return "of this kind";
  }
}

const char* RollOffName(uint32_t r) {
  switch (r) {
    case ROLLOFF_35: return "0.35";
    case ROLLOFF_20: return "0.20";
    case ROLLOFF_25: return "0.25";
    case ROLLOFF_AUTO: return "AUTO";
    default: return "of this kind";
  }
}

bool OneOf(uint32_t value, std::initializer_list<fe_code_rate> rates) {
  return std::find(rates.begin(), rates.end(), fe_code_rate(value)) != rates.end();
}

}  // namespace

// Replays the driver's checks on the list in the order modulation, roll-off, code rate, and names
// the first value that fails. The frontend name must match exactly; another name gives an empty
// string.
std::string DriverRefusal(const std::string& frontendName,
                          const std::vector<dtv_property>& properties) {
  const bool cx24116 = frontendName == "Conexant CX24116/CX24118";
  if (!cx24116 && frontendName != "NXP TDA10071") return {};
  // These values stand for properties the list does not contain. If a property occurs twice, the
  // later one counts.
  uint32_t system = SYS_UNDEFINED, modulation = QPSK, fec = FEC_AUTO, rollOff = ROLLOFF_35;
  for (const dtv_property& p : properties) {
    if (p.cmd == DTV_DELIVERY_SYSTEM) system = p.u.data;
    else if (p.cmd == DTV_MODULATION) modulation = p.u.data;
    else if (p.cmd == DTV_INNER_FEC) fec = p.u.data;
    else if (p.cmd == DTV_ROLLOFF) rollOff = p.u.data;
  }
  const std::string suffix = system == SYS_DVBS ? " for DVB-S" : " for DVB-S2";
  if (system == SYS_DVBS) {
    if (modulation != QPSK) return std::string("modulation ") + ModulationName(modulation) + suffix;
    if (cx24116 && rollOff != ROLLOFF_35)
      return std::string("roll-off ") + RollOffName(rollOff) + suffix;
    // The cx24116 test names what is refused, so FEC_AUTO passes; the tda10071 test names what is
    // taken. A rate of 4/5 passes the first and gives "code rate 4/5 for DVB-S" in the second.
    const bool taken = cx24116 ? !OneOf(fec, {FEC_3_5, FEC_9_10})
                               : OneOf(fec, {FEC_AUTO, FEC_1_2, FEC_2_3, FEC_3_4, FEC_5_6, FEC_7_8});
    return taken ? std::string() : std::string("code rate ") + CodeRateName(fec) + suffix;
  }
  if (system != SYS_DVBS2) return {};
  if (modulation != QPSK && modulation != PSK_8)
    return std::string("modulation ") + ModulationName(modulation) + suffix;
  if (rollOff != ROLLOFF_20 && rollOff != ROLLOFF_25 && rollOff != ROLLOFF_35)
    return std::string("roll-off ") + RollOffName(rollOff) + suffix;
  // Must come before the tables: neither contains FEC_AUTO, so tda10071 would be reported as
  // refusing it.
  if (fec == FEC_AUTO)
    return cx24116 ? std::string("code rate AUTO") + suffix : std::string();
  // The 8PSK table lacks 1/2 and 4/5, so the message names the modulation as well: "code rate 1/2
  // with 8PSK for DVB-S2".
  const bool taken = modulation == QPSK ? OneOf(fec, {FEC_1_2, FEC_3_5, FEC_2_3, FEC_3_4, FEC_4_5,
                                                      FEC_5_6, FEC_8_9, FEC_9_10})
                                        : OneOf(fec, {FEC_3_5, FEC_2_3, FEC_3_4, FEC_5_6, FEC_8_9,
                                                      FEC_9_10});
  return taken ? std::string()
               : std::string("code rate ") + CodeRateName(fec) + " with " +
                     ModulationName(modulation) + suffix;
}

// A type without a case, such as FE_ATSC, gives no systems at all, and PlanDvbTuning then fails
// with the reason from GroundSystemOf.
DeliverySystems SystemsOfType(const dvb_frontend_info& info) {
  switch (info.type) {
    case FE_QPSK:
      return SystemBit(SYS_DVBS) |
             ((info.caps & FE_CAN_2G_MODULATION) ? SystemBit(SYS_DVBS2) : 0);
    case FE_QAM: return SystemBit(SYS_DVBC_ANNEX_A);
    case FE_OFDM: return SystemBit(SYS_DVBT);
    default: return 0;
  }
}

bool HasSatellite(DeliverySystems systems) {
  return systems & (SystemBit(SYS_DVBS) | SystemBit(SYS_DVBS2));
}
bool HasCable(DeliverySystems systems) { return systems & SystemBit(SYS_DVBC_ANNEX_A); }
bool HasTerrestrial(DeliverySystems systems) {
  return systems & (SystemBit(SYS_DVBT) | SystemBit(SYS_DVBT2));
}

bool PlanDvbTuning(const TuneRequest& r, const dvb_frontend_info& info, DeliverySystems systems,
                   uint32_t satelliteIfKHz, std::vector<dtv_property>* properties,
                   std::string* error) {
  properties->clear();
  Plan plan(info, properties);
  plan.Add(DTV_CLEAR, 0);
  // One satellite bit is enough to take this path, and the request's ground system is then not
  // looked at.
  if (HasSatellite(systems)) {
    if (!Satellite(r, systems, satelliteIfKHz, plan, error)) return false;
  } else {
    const uint32_t system = GroundSystemOf(r, systems, error);
    if (system == SYS_DVBC_ANNEX_A)
      Cable(r, plan);
    else if (system != SYS_UNDEFINED)
      Terrestrial(r, system, plan);
    else
      return false;
  }
  uint32_t inversion = r.inversion == Inversion::Off  ? INVERSION_OFF
                       : r.inversion == Inversion::On ? INVERSION_ON
                                                      : INVERSION_AUTO;
  // An inversion the request names goes out unchecked. Just the automatic one needs the capability
  // and otherwise becomes INVERSION_OFF.
  if (inversion == INVERSION_AUTO && !plan.Can(FE_CAN_INVERSION_AUTO)) inversion = INVERSION_OFF;
  plan.Add(DTV_INVERSION, inversion);
  // Must be last: it makes the kernel tune with the values set before it.
  plan.Add(DTV_TUNE, 0);
  return true;
}

// A relative value is scaled the same way for strength and carrier-to-noise ratio; cnr matters for
// decibels alone.
int StatPercent(const dtv_fe_stats& stats, bool cnr) {
  if (stats.len < 1) return -1;
  const dtv_stats& s = stats.stat[0];
  switch (s.scale) {
    case FE_SCALE_RELATIVE: return RelativePercent(s.uvalue);
    case FE_SCALE_DECIBEL: {
      int64_t v = s.svalue;
      // Multiplies before the integer division, which would otherwise give 0 for everything below
      // the ceiling. 15000 (15 dB) gives 1500000 / 30000 = 50.
      if (cnr) return Clamp(v * 100 / kCnrCeiling);
      // -55000 lies 30000 above the floor in a range of 60000 and gives 50; -90000 comes out
      // negative and is clamped to 0.
      return Clamp((v - kStrengthFloor) * 100 / (kStrengthCeiling - kStrengthFloor));
    }
    default: return -1;
  }
}

}  // namespace platform
