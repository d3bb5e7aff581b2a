// frontend0 of the simulated adapter.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/devices/Diseqc.h"
#include "tests/platform/devices/support/SimDvb_p.h"

namespace simdvb {
namespace {

// What DTV_ENUM_DELSYS lists: the configured systems, else the one of the frontend's type.
std::vector<uint32_t> SystemsOf(const Frontend& f) {
  // An explicit list wins over the type, and its first entry is the system in use at the start.
  if (!f.systems.empty()) return {f.systems.begin(), f.systems.end()};
  switch (f.type) {
    case FE_QPSK:
      if (f.caps & FE_CAN_2G_MODULATION) return {SYS_DVBS, SYS_DVBS2};
      return {SYS_DVBS};
    case FE_QAM: return {SYS_DVBC_ANNEX_A};
    case FE_OFDM: return {SYS_DVBT};
    // Other types have no default system. They need an explicit list, since ClearedCache takes the
    // first entry with at(0), which throws on an empty one.
    default: return {};
  }
}

// The kernel derives FE_GET_INFO's type from the delivery system in use.
fe_type TypeOf(uint32_t system) {
  switch (system) {
    case SYS_DVBS:
    case SYS_DVBS2: return FE_QPSK;
    case SYS_DVBC_ANNEX_A: return FE_QAM;
    // Covers DVB-T and DVB-T2 as well as any system not named above.
    default: return FE_OFDM;
  }
}

// The cache after DTV_CLEAR, as the kernel clears it: everything left to the frontend but the
// delivery system, which stays the last one set (the first listed at the start), the
// inversion and frequency, which are zeroed, and on a satellite system QPSK and roll-off 0.35,
// which DVB-S implies.
std::map<uint32_t, uint32_t> ClearedCache(const Frontend& f,
                                          const std::map<uint32_t, uint32_t>& old) {
  // The very first call passes an empty map and gets the first listed system; later ones keep the
  // system last set.
  auto it = old.find(DTV_DELIVERY_SYSTEM);
  uint32_t system = it != old.end() ? it->second : SystemsOf(f).at(0);
  const bool satellite = system == SYS_DVBS || system == SYS_DVBS2;
  // Match reads its properties with at(), so each one it uses has to be present here.
  return {{DTV_DELIVERY_SYSTEM, system},
          {DTV_FREQUENCY, 0},
          {DTV_SYMBOL_RATE, 0},
          {DTV_MODULATION, satellite ? QPSK : QAM_AUTO},
          {DTV_INVERSION, INVERSION_OFF},
          {DTV_INNER_FEC, FEC_AUTO},
          {DTV_ROLLOFF, satellite ? ROLLOFF_35 : ROLLOFF_AUTO},
          {DTV_PILOT, PILOT_AUTO},
          {DTV_BANDWIDTH_HZ, 0},
          {DTV_CODE_RATE_HP, FEC_AUTO},
          {DTV_CODE_RATE_LP, FEC_AUTO},
          {DTV_GUARD_INTERVAL, GUARD_INTERVAL_AUTO},
          {DTV_TRANSMISSION_MODE, TRANSMISSION_MODE_AUTO},
          {DTV_HIERARCHY, HIERARCHY_AUTO},
          {DTV_STREAM_ID, NO_STREAM_ID_FILTER}};
}

bool Supports(const Frontend& f, uint32_t system) {
  for (uint32_t s : SystemsOf(f))
    if (s == system) return true;
  return false;
}

// The larger value comes first because an unsigned difference would otherwise wrap around.
uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// An automatic value the frontend cannot resolve never locks; a set one must be the signal's.
bool Resolves(uint32_t value, uint32_t autoValue, uint32_t caps, uint32_t cap, uint32_t actual,
              uint32_t unchecked) {
  // QAM_AUTO meets a QAM-64 signal only when the frontend has FE_CAN_QAM_AUTO; without it the
  // tuning never locks, whatever the signal is.
  if (value == autoValue) return (caps & cap) != 0;
  // A transponder holding the unchecked value accepts any named setting.
  return actual == unchecked || value == actual;
}

// Judges the current cache against one transponder at a time: Carrier decides on signal, Lock on a
// full lock. It keeps references into the adapter state, so it is for use under the lock within a
// single DTV_TUNE.
class Match {
 public:
  Match(const AdapterState& a)
      : m_a(a), m_f(a.config.frontend), m_c(a.cache), m_type(TypeOf(m_c.at(DTV_DELIVERY_SYSTEM))) {}

  // The transponder's carrier is there: the frequency meets it (and on a dish the voltage and
  // the switch input).
  bool Carrier(const Transponder& t) const {
    uint32_t f = m_c.at(DTV_FREQUENCY);
    // A satellite frequency is the intermediate one in kHz, and the tone selects the oscillator
    // added to it. For 11836 MHz the tuning is 1236000 with the tone on: 10600000 + 1236000 =
    // 11836000. With the tone off the sum is 10986000 and misses. Other systems give Hz, so
    // 506000000 becomes 506000.
    uint32_t khz = m_type == FE_QPSK ? f + (m_a.tone ? m_f.highLofKHz : m_f.lowLofKHz) : f / 1000;
    if (Distance(khz, t.frequencyKHz) > t.toleranceKHz) return false;
    // On a dish the right frequency alone is not enough: the wrong voltage or switch input selects
    // a different signal, so there is no carrier.
    return m_type != FE_QPSK || (m_a.voltage == t.voltage && m_a.port == t.port);
  }

  bool Lock(const Transponder& t) const {
    uint32_t caps = m_f.caps;
    const uint32_t system = m_c.at(DTV_DELIVERY_SYSTEM);
    // The right carrier with another delivery system, such as DVB-S set for a DVB-S2 transponder,
    // gives signal but no lock.
    if (!Carrier(t) || system != uint32_t(t.system)) return false;
    // 0xFFFF is no inversion value, so a named inversion is compared for every transponder.
    if (!Resolves(m_c.at(DTV_INVERSION), INVERSION_AUTO, caps, FE_CAN_INVERSION_AUTO,
                  t.inversion, 0xFFFF))
      return false;
    // Satellite tunings leave here because their modulation, roll-off and code rate follow rules
    // of their own.
    if (m_type == FE_QPSK) return Satellite(t, system == SYS_DVBS2);
    if (m_type == FE_QAM) {
      if (!SymbolRate(t)) return false;
      // A named cable code rate is not compared with the transponder; only the automatic one
      // depends on a capability.
      if (m_c.at(DTV_INNER_FEC) == FEC_AUTO && !(caps & FE_CAN_FEC_AUTO)) return false;
    }
    if (!Resolves(m_c.at(DTV_MODULATION), QAM_AUTO, caps, FE_CAN_QAM_AUTO, t.modulation, QAM_AUTO))
      return false;
    if (m_type == FE_QAM) return true;
    // A DVB-T2 multiplex gives the stream of the pipe chosen, or of its first with none chosen.
    const uint32_t plp = m_c.at(DTV_STREAM_ID);
    // For a transponder with its stream in pipe 1, choosing 1 or no pipe can lock, while choosing
    // 0 cannot.
    if (system == SYS_DVBT2 && plp != NO_STREAM_ID_FILTER && t.plp != NO_STREAM_ID_FILTER &&
        plp != t.plp)
      return false;
    // Bandwidth 0 means automatic in the cache and unchecked in the transponder. The remaining
    // parameters have no counterpart in Transponder, so a named value passes and an automatic one
    // needs its capability.
    return Resolves(m_c.at(DTV_BANDWIDTH_HZ), 0, caps, FE_CAN_BANDWIDTH_AUTO, t.bandwidthHz, 0) &&
           (m_c.at(DTV_CODE_RATE_HP) != FEC_AUTO || (caps & FE_CAN_FEC_AUTO)) &&
           (m_c.at(DTV_GUARD_INTERVAL) != GUARD_INTERVAL_AUTO ||
            (caps & FE_CAN_GUARD_INTERVAL_AUTO)) &&
           (m_c.at(DTV_TRANSMISSION_MODE) != TRANSMISSION_MODE_AUTO ||
            (caps & FE_CAN_TRANSMISSION_MODE_AUTO)) &&
           (m_c.at(DTV_HIERARCHY) != HIERARCHY_AUTO || (caps & FE_CAN_HIERARCHY_AUTO));
  }

 private:
  bool SymbolRate(const Transponder& t) const {
    uint32_t rate = m_c.at(DTV_SYMBOL_RATE);
    // Allows 1 % either way: 27500000 accepts 27225000 to 27775000. A rate of 0, as left by
    // DTV_CLEAR, never passes.
    return rate != 0 && (!t.symbolRate || Distance(rate, t.symbolRate) * 100 <= t.symbolRate);
  }

  // A satellite carrier the driver takes: its code rate found or named; a DVB-S2 one also its
  // modulation and roll-off named (the cache holds QPSK and 0.35 unless told otherwise).
  bool Satellite(const Transponder& t, bool s2) const {
    // A driver's refusal takes effect here as a missing lock; the ioctl itself still reports
    // success.
    if (!SymbolRate(t) || !DriverRefusal(m_f.driver, m_c).empty()) return false;
    const uint32_t fec = m_c.at(DTV_INNER_FEC);
    if (fec == FEC_AUTO) {
      if (!(m_f.caps & FE_CAN_FEC_AUTO)) return false;
    } else if (t.fec != FEC_AUTO && fec != uint32_t(t.fec)) {
      return false;
    }
    // For DVB-S neither modulation nor roll-off is compared with the transponder; a non-lenient
    // driver has already checked the modulation above.
    if (!s2) return true;
    const uint32_t rollOff = m_c.at(DTV_ROLLOFF);
    // An automatic roll-off passes this test, but drivers that want it named have refused it
    // before.
    if (rollOff != ROLLOFF_AUTO && t.rollOff != ROLLOFF_AUTO && rollOff != uint32_t(t.rollOff))
      return false;
    // An automatic modulation in the cache does not match a named one, and the cleared cache holds
    // QPSK, so an 8PSK transponder needs PSK_8 set explicitly.
    return t.modulation == QAM_AUTO || m_c.at(DTV_MODULATION) == uint32_t(t.modulation);
  }

  const AdapterState& m_a;
  const Frontend& m_f;
  const std::map<uint32_t, uint32_t>& m_c;
  // Computed from m_c in the constructor, so it must stay declared after it.
  const fe_type m_type;
};

void FillStat(dtv_property& p, const Stat& s, bool locked) {
  p.u.st.len = 1;
  // Without a lock only the scale says that the value is not available; the number is still
  // written below.
  p.u.st.stat[0].scale = locked ? s.scale : uint8_t(FE_SCALE_NOT_AVAILABLE);
  // Decibels can be negative and use the signed member of the union; the other scales use the
  // unsigned one.
  if (s.scale == FE_SCALE_DECIBEL)
    p.u.st.stat[0].svalue = s.value;
  else
    p.u.st.stat[0].uvalue = uint64_t(s.value);
}

std::string Hex(const uint8_t* bytes, size_t n) {
  std::string out;
  // Room for a space, two digits and the terminating zero.
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%s%02X", i ? " " : "", bytes[i]);
    out += b;
  }
  return out;
}

bool In(uint32_t value, std::initializer_list<fe_code_rate> rates) {
  for (fe_code_rate r : rates)
    if (value == uint32_t(r)) return true;
  return false;
}

}  // namespace

// Works on the cache alone, without the transponder, so a refusal depends on what was asked and
// not on the signal.
std::string DriverRefusal(SatelliteDriver driver, const std::map<uint32_t, uint32_t>& cache) {
  if (driver == SatelliteDriver::Lenient) return {};
  // A property absent from the map counts as 0.
  auto get = [&](uint32_t cmd) {
    auto it = cache.find(cmd);
    return it != cache.end() ? it->second : 0u;
  };
  const uint32_t system = get(DTV_DELIVERY_SYSTEM), modulation = get(DTV_MODULATION),
                 fec = get(DTV_INNER_FEC), rollOff = get(DTV_ROLLOFF);
  const bool cx = driver == SatelliteDriver::Cx24116;
  if (system == SYS_DVBS) {
    if (modulation != QPSK) return "DVB-S modulation";
    if (cx && rollOff != ROLLOFF_35) return "DVB-S roll-off";
    // The two lists differ in both directions of use: FEC 4/5, for example, is taken by the first
    // driver and refused by the second.
    const bool rate =
        cx ? In(fec, {FEC_NONE, FEC_1_2, FEC_2_3, FEC_3_4, FEC_4_5, FEC_5_6, FEC_6_7, FEC_7_8,
                      FEC_8_9, FEC_AUTO})
           : In(fec, {FEC_AUTO, FEC_1_2, FEC_2_3, FEC_3_4, FEC_5_6, FEC_7_8});
    return rate ? "" : "DVB-S code rate";
  }
  // Cable and terrestrial systems are never refused here.
  if (system != SYS_DVBS2) return {};
  if (modulation != QPSK && modulation != PSK_8) return "DVB-S2 modulation";
  // ROLLOFF_AUTO is among the values refused, for both drivers.
  if (rollOff != ROLLOFF_20 && rollOff != ROLLOFF_25 && rollOff != ROLLOFF_35)
    return "DVB-S2 roll-off";
  // Decided before the tables because only this value splits the drivers for DVB-S2: Cx24116
  // refuses it, Tda10071 takes it.
  if (fec == FEC_AUTO) return cx ? "DVB-S2 code rate" : "";
  // The rates depend on the modulation: 1/2 and 4/5 pass with QPSK but are refused with 8PSK.
  const bool rate = modulation == QPSK ? In(fec, {FEC_1_2, FEC_3_5, FEC_2_3, FEC_3_4, FEC_4_5,
                                                  FEC_5_6, FEC_8_9, FEC_9_10})
                                       : In(fec, {FEC_3_5, FEC_2_3, FEC_3_4, FEC_5_6, FEC_8_9,
                                                  FEC_9_10});
  return rate ? "" : "DVB-S2 code rate";
}

// Answers the reading requests first, for any opener, then lets only the writer reach those that
// change the frontend. The guard comes in locked and is locked again on return, but a tuning
// releases it in between.
int SimDvb::Impl::FrontendIoctl(std::unique_lock<std::mutex>& guard, Node& node,
                                unsigned long request, void* arg) {
  AdapterState& a = Of(node);
  const Frontend& f = a.config.frontend;
  const bool writer = (node.flags & O_ACCMODE) != O_RDONLY;
  // The voltage, tone and burst requests carry their value in the argument itself instead of
  // pointing to it.
  const unsigned long value = reinterpret_cast<unsigned long>(arg);
  // A new adapter starts with an empty cache; filling it on the first request means the code below
  // always finds a delivery system.
  if (a.cache.empty()) a.cache = ClearedCache(f, a.cache);
  switch (request) {
    case FE_GET_INFO: {
      auto* info = static_cast<dvb_frontend_info*>(arg);
      *info = dvb_frontend_info{};
      // Names too long for the kernel's fixed field are cut and still terminated.
      std::snprintf(info->name, sizeof info->name, "%s", f.name.c_str());
      info->type = TypeOf(a.cache[DTV_DELIVERY_SYSTEM]);
      info->frequency_min = f.minFrequency;
      info->frequency_max = f.maxFrequency;
      info->caps = static_cast<fe_caps>(f.caps);
      return 0;
    }
    case FE_READ_STATUS: {
      auto* status = static_cast<fe_status_t*>(arg);
      *status = fe_status_t(0);
      // Signal without lock tells a carrier met with wrong parameters from an empty frequency.
      if (a.signal) *status = FE_HAS_SIGNAL;
      if (a.locked >= 0)
        *status = fe_status_t(FE_HAS_SIGNAL | FE_HAS_CARRIER | FE_HAS_VITERBI | FE_HAS_SYNC |
                              FE_HAS_LOCK);
      return 0;
    }
    case FE_READ_SIGNAL_STRENGTH:
    case FE_READ_SNR:
      if (!f.oldCalls) return Fail(EOPNOTSUPP);
      *static_cast<uint16_t*>(arg) = request == FE_READ_SNR ? f.oldSnr : f.oldStrength;
      return 0;
    case FE_GET_PROPERTY: {
      auto* props = static_cast<dtv_properties*>(arg);
      // Properties are answered in order, so an unknown one fails the call after earlier ones have
      // been filled in.
      for (uint32_t i = 0; i < props->num; ++i) {
        dtv_property& p = props->props[i];
        if (p.cmd == DTV_STAT_SIGNAL_STRENGTH) FillStat(p, f.strength, a.locked >= 0);
        else if (p.cmd == DTV_STAT_CNR) FillStat(p, f.cnr, a.locked >= 0);
        else if (p.cmd == DTV_ENUM_DELSYS) {
          const std::vector<uint32_t> systems = SystemsOf(f);
          p.u.buffer.len = uint32_t(systems.size());
          // The kernel's property buffer holds 32 bytes, one for each system, so a configured list
          // must not be longer.
          for (size_t k = 0; k < systems.size(); ++k) p.u.buffer.data[k] = uint8_t(systems[k]);
        }
        else if (a.cache.count(p.cmd)) p.u.data = a.cache[p.cmd];
        else return Fail(EINVAL);
      }
      return 0;
    }
    default:
      break;
  }
  // What follows changes the frontend: the read-only opener may not.
  if (!writer) return Fail(EPERM);
  switch (request) {
    case FE_SET_VOLTAGE:
    case FE_SET_TONE:
    case FE_DISEQC_SEND_BURST:
    case FE_DISEQC_SEND_MASTER_CMD:
      // The configured type decides here, not the delivery system currently set.
      if (f.type != FE_QPSK) return Fail(EOPNOTSUPP);
      break;
    default:
      break;
  }
  switch (request) {
    case FE_SET_VOLTAGE:
      a.voltage = fe_sec_voltage(value);
      a.secLog.push_back(value == SEC_VOLTAGE_13   ? "voltage 13"
                         : value == SEC_VOLTAGE_18 ? "voltage 18"
                                                   : "voltage off");
      return 0;
    case FE_SET_TONE:
      // Besides being logged, the tone selects the oscillator that Match adds to the frequency at
      // the next tuning.
      a.tone = value == SEC_TONE_ON;
      a.secLog.push_back(a.tone ? "tone on" : "tone off");
      return 0;
    // From port 3, burst A gives (3 & 2) | 0 = 2 and burst B gives 3 again.
    case FE_DISEQC_SEND_BURST:
      // The burst picks the position; the option stays what a committed command chose.
      a.port = (a.port & 2) | (value == SEC_MINI_A ? 0 : 1);
      a.secLog.push_back(value == SEC_MINI_A ? "burst A" : "burst B");
      return 0;
    case FE_DISEQC_SEND_MASTER_CMD: {
      auto* cmd = static_cast<dvb_diseqc_master_cmd*>(arg);
      // The message array has six bytes, so the upper bound also keeps the reads and the log
      // inside it.
      if (cmd->msg_len < 3 || cmd->msg_len > 6) return Fail(EINVAL);
      // The mask ignores the two lowest framing bits, so four framing bytes are accepted. Other
      // commands are logged but leave the port unchanged.
      if (cmd->msg_len >= 4 && (cmd->msg[0] & 0xFC) == platform::diseqc::kFramingFirst &&
          cmd->msg[2] == platform::diseqc::kCommandWriteN0)
        a.port = platform::diseqc::PortOfData(cmd->msg[3]);
      a.secLog.push_back("diseqc " + Hex(cmd->msg, cmd->msg_len));
      return 0;
    }
    case FE_SET_PROPERTY:
      break;
    default:
      return Fail(ENOTTY);
  }
  auto* props = static_cast<dtv_properties*>(arg);
  a.lastSet.clear();
  // Recorded in a pass of its own so that the list is complete even when the second pass fails
  // partway.
  for (uint32_t i = 0; i < props->num; ++i) {
    const uint32_t cmd = props->props[i].cmd, value = props->props[i].u.data;
    a.lastSet.emplace_back(cmd, value);
  }
  for (uint32_t i = 0; i < props->num; ++i) {
    const dtv_property& p = props->props[i];
    if (p.cmd == DTV_CLEAR) {
      a.cache = ClearedCache(f, a.cache);
      continue;
    }
    if (p.cmd != DTV_TUNE) {
      // Properties set before an unsupported system stay in the cache when the call fails.
      if (p.cmd == DTV_DELIVERY_SYSTEM && !Supports(f, p.u.data)) return Fail(EINVAL);
      a.cache[p.cmd] = p.u.data;
      continue;
    }
    uint32_t freq = a.cache[DTV_FREQUENCY];
    // Both sides are in the unit of the frontend, kHz for satellite and Hz otherwise. Unlike the
    // symbol rates, a maximum of 0 is a real limit here.
    if (freq < f.minFrequency || freq > f.maxFrequency) return Fail(EINVAL);
    const uint32_t rate = a.cache[DTV_SYMBOL_RATE];
    const uint32_t system = a.cache[DTV_DELIVERY_SYSTEM];
    // Terrestrial systems have no symbol rate, and their cached 0 would fail a minimum.
    if ((system == SYS_DVBS || system == SYS_DVBS2 || system == SYS_DVBC_ANNEX_A) &&
        ((f.minSymbolRate && rate < f.minSymbolRate) || (f.maxSymbolRate && rate > f.maxSymbolRate)))
      return Fail(EINVAL);
    // Copied only after the range checks, so a tuning refused with EINVAL is neither recorded nor
    // counted, and the previous lock stays.
    a.tuned = a.cache;
    ++a.tunes;
    Match match(a);
    a.locked = -1;
    a.signal = false;
    // The first transponder that fits gets the lock, while signal is set by a carrier of any of
    // them.
    for (size_t t = 0; t < a.config.transponders.size(); ++t) {
      const Transponder& tp = a.config.transponders[t];
      a.signal |= match.Carrier(tp);
      if (a.locked < 0 && match.Lock(tp)) a.locked = int(t);
    }
    // The old stream stops, the new one starts, outside the lock its replay takes.
    std::unique_ptr<platform::TsReplay> old = std::move(a.replay);
    // Raised before the lock is released, so packets the old replay still delivers are recognised
    // as outdated.
    uint64_t generation = ++a.generation;
    // Copied now because the node may be closed by another thread once the lock is released.
    int adapter = node.adapter;
    std::string file = a.locked >= 0 ? a.config.transponders[size_t(a.locked)].file : "";
    // A section begun on the old stream must not be completed with bytes of the new one, and the
    // old counters would report a loss at its first packet.
    for (auto& [pid, assembler] : a.assemblers) assembler->Reset();
    for (auto& [pid, counter] : a.continuity) counter.Reset();
    a.dvr.clear();
    // Destroying the old replay joins its thread, which may be waiting for this lock in OnPackets.
    guard.unlock();
    old.reset();
    std::unique_ptr<platform::TsReplay> replay;
    if (!file.empty()) {
      replay = std::make_unique<platform::TsReplay>(
          [this, adapter, generation](const uint8_t* packets, size_t count, bool, uint32_t) {
            OnPackets(adapter, generation, packets, count);
          });
      // When the file cannot be started the frontend stays locked, but no stream arrives.
      if (!replay->Start(file)) replay.reset();
    }
    guard.lock();
    AdapterState& now = *adapters[size_t(adapter)];
    // While the lock was free another tuning or a removal may have happened, and storing this
    // replay would then revive a stream nobody is tuned to.
    if (now.generation == generation && !now.removed) now.replay = std::move(replay);
    // else a later tuning or the removal won: the replay stops as it goes (outside the lock)
    if (replay) {
      guard.unlock();
      replay.reset();
      guard.lock();
    }
    // DTV_TUNE ends the call, so properties listed after it are not applied.
    return 0;
  }
  // A call without DTV_TUNE only changes the cache; the current lock and stream go on.
  return 0;
}

}  // namespace simdvb
