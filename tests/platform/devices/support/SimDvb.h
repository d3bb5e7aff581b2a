// A simulated kernel DVB adapter for the tests, written from the kernel's DVB API
// (linux/dvb/frontend.h, dmx.h, ca.h): the nodes frontend0, demux0, dvr0 and ca0 of
// /dev/dvb/adapterN behind platform::DvbSystem, so the Linux DVB backend runs on it unchanged.
//
// - frontend0: FE_GET_INFO; FE_SET_PROPERTY / FE_GET_PROPERTY (DVBv5: DTV_CLEAR resets the
//   cache to the automatic values, DTV_TUNE tunes it; DTV_STAT_SIGNAL_STRENGTH, DTV_STAT_CNR);
//   FE_READ_STATUS locks only when the tuning meets one of the adapter's transponders in every
//   parameter (an automatic value counts only where the frontend's FE_CAN_*_AUTO allows it,
//   and not where its driver refuses it: a refusal fails the driver's tuning inside the kernel,
//   so FE_SET_PROPERTY still succeeds and the lock never comes);
//   the older FE_READ_SIGNAL_STRENGTH / FE_READ_SNR; voltage, tone, DiSEqC master commands and
//   bursts recorded (a committed-switch command selects the dish's input).
// - demux0: each open is one filter: section filters (DMX_SET_FILTER with filter, mask, mode
//   and the CRC check flag; one section per read) and PES filters to dvr0 (DMX_OUT_TS_TAP, one
//   PID or 0x2000 for all, DMX_ADD_PID); DMX_START, DMX_STOP.
// - dvr0: the locked transponder's stream, replayed at its PCR pace (TsReplay), through the
//   PES filters; a full buffer gives EOVERFLOW once.
// - ca0: one slot in link mode with a virtual CAM, run as the kernel's CA core runs it (slot
//   states and their time limits, see SimCa.h); read and write carry the slot and transport
//   connection id before each TPDU. Faults can be scripted.
// Every node is non-blocking only (the backend never opens one otherwise). A removed adapter
// answers ENODEV on every node.
#pragma once

#include <linux/dvb/ca.h>
#include <linux/dvb/frontend.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/DvbSystem.h"
#include "platform/vcam/VirtualCam.h"

namespace simdvb {

struct Stat {
  uint8_t scale = FE_SCALE_NOT_AVAILABLE;
  int64_t value = 0;  // 0.001 dB(m) for FE_SCALE_DECIBEL, 0..0xFFFF for FE_SCALE_RELATIVE
};

struct Transponder {
  uint32_t frequencyKHz = 0;  // satellite: the transponder's own frequency (the dish's LNB applies)
  uint32_t toleranceKHz = 2000;
  fe_delivery_system system = SYS_DVBT;
  uint32_t symbolRate = 0;                 // symbols/s; 0: not checked
  fe_modulation modulation = QAM_AUTO;     // QAM_AUTO: not checked (DVB-S: never)
  fe_code_rate fec = FEC_AUTO;             // satellite inner code rate; FEC_AUTO: not checked
  fe_rolloff rollOff = ROLLOFF_AUTO;       // DVB-S2; ROLLOFF_AUTO: not checked
  uint32_t plp = NO_STREAM_ID_FILTER;      // DVB-T2: the pipe that carries the stream
  fe_spectral_inversion inversion = INVERSION_OFF;
  uint32_t bandwidthHz = 0;                // terrestrial; 0: not checked
  fe_sec_voltage voltage = SEC_VOLTAGE_18;  // satellite: 18 V horizontal, 13 V vertical
  int port = 0;                            // satellite: the committed-switch input 0..3
  std::string file;                        // the transport stream it carries
};

// The kernel driver behind a satellite frontend, for what its set_frontend refuses although the
// API has it: Lenient refuses nothing. A refusal fails the driver's tuning inside the kernel, so
// FE_SET_PROPERTY still succeeds and the lock never comes.
// - cx24116: DVB-S with QPSK and roll-off 0.35 only, any code rate of DVB-S (those it cannot
//   set it finds itself) but 3/5 and 9/10; DVB-S2 with QPSK or 8PSK, a roll-off named (not
//   AUTO) and a code rate named of its table: QPSK 1/2 3/5 2/3 3/4 4/5 5/6 8/9 9/10, 8PSK 3/5
//   2/3 3/4 5/6 8/9 9/10 (no FEC_AUTO).
// - tda10071: DVB-S with QPSK and AUTO 1/2 2/3 3/4 5/6 7/8 (not NONE, 4/5, 6/7, 8/9); DVB-S2
//   with a roll-off named, QPSK with AUTO 1/2 3/5 2/3 3/4 4/5 5/6 8/9 9/10, 8PSK with AUTO 3/5
//   2/3 3/4 5/6 8/9 9/10.
// Neither takes 16APSK or 32APSK. Both frontends admit 1 to 45 MS/s.
enum class SatelliteDriver { Lenient, Cx24116, Tda10071 };

// Why the driver refuses the tuning in the cache (DTV_* -> value); empty when it takes it.
std::string DriverRefusal(SatelliteDriver driver, const std::map<uint32_t, uint32_t>& cache);

struct Frontend {
  std::string name = "Simulated frontend";
  fe_type type = FE_OFDM;
  // What DTV_ENUM_DELSYS lists, the first in use at the start; empty: the one of `type` (and
  // DVB-S2 with FE_CAN_2G_MODULATION). FE_GET_INFO's type follows the system last set.
  std::vector<fe_delivery_system> systems;
  uint32_t caps = 0;
  // As FE_GET_INFO gives them: kHz on a satellite frontend, else Hz.
  uint32_t minFrequency = 0, maxFrequency = 0;
  Stat strength, cnr;                           // while locked
  bool oldCalls = true;                         // FE_READ_SIGNAL_STRENGTH / FE_READ_SNR answer
  uint16_t oldStrength = 0, oldSnr = 0;
  uint32_t lowLofKHz = 9750000, highLofKHz = 10600000;  // the dish's universal LNB
  SatelliteDriver driver = SatelliteDriver::Lenient;
  // What FE_GET_INFO admits (symbols/s; 0: no limit): outside it the kernel's own parameter
  // check fails DTV_TUNE with EINVAL.
  uint32_t minSymbolRate = 0, maxSymbolRate = 0;
};

struct Adapter {
  Frontend frontend;
  std::vector<Transponder> transponders;
  std::shared_ptr<platform::VirtualCam> cam;  // non-null: ca0 with a slot
  unsigned caSlotType = CA_CI_LINK;           // what CA_GET_CAP reports for it
  size_t dvrReadLimit = 0;     // non-zero: one dvr0 read gives at most this many bytes
  uint16_t hostBufferSize = 512;  // the link buffer the simulated kernel offers the module
};

// One-shot faults of ca0, for the next call of their kind.
enum class CaFault { ShortRead, OversizedRead, ReadError, WriteError, SlotInfoError };

class SimDvb final : public platform::DvbSystem {
 public:
  SimDvb();
  ~SimDvb() override;
  SimDvb(const SimDvb&) = delete;
  SimDvb& operator=(const SimDvb&) = delete;

  // The adapter's number (0, 1, ...).
  int AddAdapter(Adapter adapter);
  // Unplugged: every node answers ENODEV from now on, and cannot be opened again.
  void RemoveAdapter(int n);

  // The frontend's SEC commands in order: "voltage 13|18|off", "tone on|off",
  // "diseqc E0 10 38 F3", "burst A|B".
  std::vector<std::string> SecLog(int n) const;
  // The cache as the last DTV_TUNE took it (DTV_* command -> value), and how many tunes came.
  std::map<uint32_t, uint32_t> Tuned(int n) const;
  int TuneCount(int n) const;
  // The properties of the last FE_SET_PROPERTY call, in their order (command, value).
  std::vector<std::pair<uint32_t, uint32_t>> LastProperties(int n) const;
  // The transponder the frontend is locked to, -1 none.
  int Locked(int n) const;
  // Bytes of the stream that went to dvr0 readers so far.
  uint64_t DvrBytesRead(int n) const;
  void InjectCaFault(int n, CaFault fault);
  // The module stays busy (FR low) until told otherwise: each write then fails with EIO once
  // the kernel's half second for it has run out, and after a CA_RESET the slot turns invalid
  // when the module has not got free within the kernel's 10 s.
  void SetCaBusy(int n, bool busy);
  // CA_RESET requests so far.
  int CaResets(int n) const;
  // What the kernel's CA core wrote to its log, e.g. "DVB CAM did not respond :(".
  std::vector<std::string> CaKernelLog(int n) const;
  // ca0's time: its millisecond clock and the sleep of its waits for a busy module (default
  // the platform tick count and a real sleep). A test's clock makes the waits pass its time.
  void SetCaClock(std::function<uint32_t()> now, std::function<void(uint32_t ms)> sleep);

  // platform::DvbSystem
  int Open(const std::string& path, int flags) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  ssize_t Read(int fd, void* buffer, size_t size) override;
  ssize_t Write(int fd, const void* data, size_t size) override;
  int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;
  std::string HardwareIdOf(int adapter) override;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_impl;
};

}  // namespace simdvb
