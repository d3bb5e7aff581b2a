// The Linux DVB backend: every /dev/dvb/adapterN with a frontend0 appears as a generic box of
// the maker's USB family (the code set every layer above uses), with the generic product id of
// its delivery system; every V4L2 analog capture card as a hybrid card (V4l2Receiver.cpp).
// It answers what the DVB API can carry out: identification, DiSEqC and tone burst, recording
// state, section filters (demux0), tuning and signal statistics (frontend0), the stream
// (dvr0), the Common Interface slot of ca0 in link mode (DvbCaSlot.h) and infrared keys (the
// lirc node of the adapter's rc device, DvbInfrared.h). Antenna power, driver counters and
// vendor requests fail with a trace line. A call that finds the adapter gone (ENODEV) reports
// its removal once.
//
// Every call on the adapter's nodes goes through DvbSystem (the kernel, or a simulated adapter
// in tests). Nodes are opened non-blocking; one poll thread per open adapter reads the section
// filters and the stream with a bounded wait, so no caller ever waits on the device.
#include <fcntl.h>
#include <linux/dvb/dmx.h>
#include <linux/dvb/frontend.h>
#include <linux/dvb/version.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/devices/CallbackSet.h"
#include "platform/devices/DeviceBackend_p.h"
#include "platform/devices/DeviceEvent.h"
#include "platform/devices/Diseqc.h"
#include "platform/devices/DvbCaSlot.h"
#include "platform/devices/DvbFilter.h"
#include "platform/devices/DvbInfrared.h"
#include "platform/devices/DvbSystem.h"
#include "platform/devices/DvbTuning.h"
#include "platform/devices/Products.h"
#include "platform/devices/V4l2Analog_p.h"
#include "platform/threads/Wait.h"
#include "platform/trace/Trace.h"
#include "platform/ts/Section.h"

namespace platform {
namespace {

constexpr int kMaxAdapters = 16;
constexpr size_t kMaxQueued = 64;
constexpr int kPollMs = 100;
constexpr size_t kDvrChunk = ts::kPacketSize * 256;

std::string AdapterPath(int n) { return "/dev/dvb/adapter" + std::to_string(n); }

// What one adapter is: its delivery systems decide the product row it stands for, and a
// frontend for cable and terrestrial is the combined box, which offers both.
struct AdapterFacts {
  int number = -1;
  dvb_frontend_info info{};
  DeliverySystems systems = 0;
  const ProductRow* row = nullptr;
  std::string hardwareId;
};

DeliverySystems ReadSystems(DvbSystem& sys, int frontend, const dvb_frontend_info& info) {
  dtv_property p{};
  p.cmd = DTV_ENUM_DELSYS;
  dtv_properties props{1, &p};
  DeliverySystems systems = 0;
  if (sys.Ioctl(frontend, FE_GET_PROPERTY, &props) == 0)
    for (uint32_t i = 0; i < p.u.buffer.len && i < sizeof p.u.buffer.data; ++i)
      systems |= SystemBit(p.u.buffer.data[i]);
  // A driver older than the call, or one that lists nothing of ours.
  if (!(HasSatellite(systems) || HasCable(systems) || HasTerrestrial(systems)))
    systems = SystemsOfType(info);
  return systems;
}

// `frontend`: the adapter's frontend0, open.
bool ReadFacts(DvbSystem& sys, int n, int frontend, AdapterFacts* facts) {
  if (sys.Ioctl(frontend, FE_GET_INFO, &facts->info) != 0) return false;
  facts->number = n;
  facts->systems = ReadSystems(sys, frontend, facts->info);
  const DeliverySystems s = facts->systems;
  const char* key = HasSatellite(s)                        ? "vessik-s-generic"
                    : HasCable(s) && HasTerrestrial(s) ? "CT-8475"
                    : HasCable(s)                          ? "vessik-c-generic"
                                                           : "vessik-t-generic";
  facts->row = FindProductByKey(key);
  facts->hardwareId = sys.HardwareIdOf(n);
  return true;
}

bool ReadFacts(DvbSystem& sys, int n, AdapterFacts* facts) {
  int fd = sys.Open(AdapterPath(n) + "/frontend0", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ReadFacts(sys, n, fd, facts);
  sys.Close(fd);
  return ok;
}

// One adapter's nodes, shared by every open of its path in this process: the kernel lets one
// opener tune the frontend, and the card driver API and the media layer each open the adapter.
class DvbAdapter {
 public:
  DvbAdapter(std::shared_ptr<DvbSystem> system, AdapterFacts facts, int frontend)
      : m_system(std::move(system)),
        m_sys(*m_system),
        m_facts(std::move(facts)),
        m_path(AdapterPath(m_facts.number)),
        m_frontend(frontend),
        m_ca(m_sys, m_path, [this](int result, const char* what) { return Check(result, what); }) {}

  ~DvbAdapter() {
    StopThread();
    for (int fd : m_closing) m_sys.Close(fd);
    for (auto& [index, f] : m_filters) m_sys.Close(f.fd);
    if (m_dvr >= 0) m_sys.Close(m_dvr);
    if (m_tap >= 0) m_sys.Close(m_tap);
    m_sys.Close(m_frontend);
  }

  const std::string& Path() const { return m_path; }
  const std::string& HardwareId() const { return m_facts.hardwareId; }
  bool Gone() const { return m_gone; }

  bool Control(uint32_t code, const void* inPtr, uint32_t inSize, void* outPtr, uint32_t outSize,
               uint32_t* returned) {
    uint32_t ignored;
    if (!returned) returned = &ignored;
    *returned = 0;
    std::vector<uint8_t> reply;
    return Answer(code, static_cast<const uint8_t*>(inPtr), inSize, &reply) &&
           CopyReply(reply, outPtr, outSize, returned);
  }

  bool Tune(const TuneRequest& r);
  std::string RefusedByDriver() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_refused;
  }
  bool HasSystemFor(const TuneRequest& r) const {
    std::vector<dtv_property> props;
    std::string error;
    return PlanDvbTuning(r, m_facts.info, m_facts.systems, 0, &props, &error);
  }
  SignalStatus GetSignal();
  uint64_t AddStreamListener(TsPacketCallback callback);
  void RemoveStreamListener(uint64_t id);

 private:
  struct Filter {
    int fd = -1;
    uint32_t event = 0;
    std::vector<std::vector<uint8_t>> queue;
  };

  bool Answer(uint32_t code, const uint8_t* in, uint32_t inSize, std::vector<uint8_t>* reply);
  bool SectionRequest(uint32_t code, const uint8_t* in, uint32_t inSize,
                      std::vector<uint8_t>* reply);
  bool Diseqc(const uint8_t* in, uint32_t inSize, std::vector<uint8_t>* reply);
  bool SwitchSequence(uint8_t polarisation, const uint8_t* message, uint8_t length,
                      uint8_t repeat, uint8_t burst);
  bool SetVoltage(uint8_t polarisation);
  bool SelectSatellite(const TuneRequest& r, bool high);
  bool OpenFilter(const uint8_t* in, uint32_t inSize, std::vector<uint8_t>* reply);
  bool SetIrEvent(const uint8_t* in, uint32_t inSize);
  bool ReadIrCode(std::vector<uint8_t>* reply);
  void QueueIrFrames();
  bool Check(int result, const char* what);
  void EnsureThread();
  void StopThread();
  void Poll();
  // What a readable node holds; false when its read failed otherwise than by waiting.
  bool ReadFilter(int fd, uint8_t index, std::vector<uint8_t>& buffer);
  bool ReadStream(int fd);

  std::shared_ptr<DvbSystem> m_system;
  DvbSystem& m_sys;
  AdapterFacts m_facts;
  std::string m_path;
  int m_frontend;
  std::mutex m_lock;
  std::string m_refused;  // what the driver refuses of the last tuning
  std::map<uint8_t, Filter> m_filters;
  std::vector<int> m_closing;  // filter nodes closed by their users, not by the poll thread yet
  int m_tap = -1;   // demux fd routing every PID to dvr0
  int m_dvr = -1;
  // dvr0 bytes after the last whole packet, kept for the next read (poll thread only).
  std::vector<uint8_t> m_stream = std::vector<uint8_t>(kDvrChunk + ts::kPacketSize);
  size_t m_carry = 0;
  bool m_discontinuity = true;
  std::atomic<bool> m_restart{false};  // a tuning: the stream starts afresh
  CallbackSet<TsPacketCallback> m_listeners;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_gone{false};
  // Opened with the first IR event and kept (drained) until the device closes, so the poll
  // thread never polls a closed descriptor.
  std::unique_ptr<DvbInfrared> m_ir;
  uint32_t m_irEvent = 0;
  std::vector<uint32_t> m_irCodes;
  std::atomic<uint8_t> m_polarisation{0};  // of the last voltage set, for tunings without one
  DvbCaSlot m_ca;
};

bool DvbAdapter::Check(int result, const char* what) {
  if (result == 0) return true;
  int e = errno;
  TraceError("DVB %s: %s failed: %s", m_path.c_str(), what, strerror(e));
  if (e == ENODEV && !m_gone.exchange(true)) {
    TraceError("DVB %s: the adapter is gone", m_path.c_str());
    detail::NotifyDeviceRemoved(m_facts.hardwareId);
  }
  return false;
}

bool DvbAdapter::Answer(uint32_t code, const uint8_t* in, uint32_t inSize,
                       std::vector<uint8_t>* reply) {
  const ctl::CodeSet& c = ctl::kUsbMaker;
  if (inSize && !in) return false;
  if (code == c.getDrvVersion) {
    AppendLe32(reply, uint32_t(DVB_API_VERSION) << 24 | uint32_t(DVB_API_VERSION_MINOR) << 16);
  } else if (code == c.getUsbSpeed) {
    AppendLe32(reply, 1);  // the DVB API does not say; the adapter works, so count it fast enough
  } else if (code == c.getHwIdx) {
    AppendLe32(reply, static_cast<uint32_t>(m_facts.number));
  } else if (code == c.getMac) {
    reply->assign(8, 0);
  } else if (code == c.getDeviceIds) {
    for (uint16_t w : BusIdsOf(*m_facts.row)) AppendLe16(reply, w);
  } else if (code == c.getDvbtFakeMode) {
    AppendLe32(reply, 0);
  } else if (code == c.setRecordState) {
    return inSize >= 4;
  } else if (code == c.setIrEvent) {
    return SetIrEvent(in, inSize);
  } else if (code == c.readIrCode) {
    return ReadIrCode(reply);
  } else if (code == c.sendDiseqc) {
    return Diseqc(in, inSize, reply);
  } else if (code == c.openSectionFilter) {
    return OpenFilter(in, inSize, reply);
  } else if (code == c.closeSectionFilter || code == c.readSection) {
    return SectionRequest(code, in, inSize, reply);
  } else if (code == ctl::kCaLinkInfo) {
    return m_ca.Info(reply);
  } else if (code == ctl::kCaLinkReset) {
    return m_ca.Reset();
  } else if (code == ctl::kCaLinkWrite) {
    return m_ca.Write(in, inSize);
  } else if (code == ctl::kCaLinkRead) {
    return m_ca.Read(reply);
  } else {
    TraceError("DVB %s: control code 0x%X is not available on Linux DVB adapters",
               m_path.c_str(), code);
    return false;
  }
  return true;
}

bool DvbAdapter::SectionRequest(uint32_t code, const uint8_t* in, uint32_t inSize,
                               std::vector<uint8_t>* reply) {
  if (inSize < 1) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_filters.find(in[0]);
  if (it == m_filters.end()) return false;
  if (code == ctl::kUsbMaker.closeSectionFilter) {
    // The poll thread may be reading it: it closes the node between its rounds.
    m_closing.push_back(it->second.fd);
    m_filters.erase(it);
  } else if (!it->second.queue.empty()) {
    *reply = std::move(it->second.queue.front());
    it->second.queue.erase(it->second.queue.begin());
    if (!it->second.queue.empty()) SignalDeviceEvent(it->second.event);
  }
  return true;
}

bool DvbAdapter::Diseqc(const uint8_t* in, uint32_t inSize, std::vector<uint8_t>* reply) {
  if (inSize < ctl::kDiseqcRequestSize || in[0] > ctl::kDiseqcMaxMessage) return false;
  if (!SwitchSequence(in[ctl::kDiseqcPolarisationOffset], in + 1, in[0],
                      in[ctl::kDiseqcRepeatOffset], in[ctl::kDiseqcBurstOffset]))
    return false;
  reply->push_back(0);
  return true;
}

// The request carries no band: the tone goes off (commands need a silent line) and the tuning
// switches it on for the high band. The voltage of the polarisation is set even when nothing
// else is sent; the switch needs it settled before a command, and a command settled before
// the burst.
bool DvbAdapter::SwitchSequence(uint8_t pol, const uint8_t* message, uint8_t length,
                               uint8_t repeat, uint8_t burst) {
  if (!Check(m_sys.Ioctl(m_frontend, FE_SET_TONE, IoctlValue(SEC_TONE_OFF)), "FE_SET_TONE") ||
      !SetVoltage(pol))
    return false;
  bool withBurst = burst == 1 || burst == 2;
  if (!length && !withBurst) return true;
  Sleep(diseqc::kSettleMs);
  if (length) {
    dvb_diseqc_master_cmd cmd{};
    std::memcpy(cmd.msg, message, length);
    cmd.msg_len = length;
    for (int i = 0; i <= repeat; ++i) {
      if (i > 0) {
        // A repeat says so in its framing byte, so a switch that heard the first one ignores it.
        if (cmd.msg[0] == diseqc::kFramingFirst) cmd.msg[0] = diseqc::kFramingRepeat;
        Sleep(diseqc::kSettleMs);
      }
      if (!Check(m_sys.Ioctl(m_frontend, FE_DISEQC_SEND_MASTER_CMD, &cmd),
                 "FE_DISEQC_SEND_MASTER_CMD"))
        return false;
    }
    if (withBurst) Sleep(diseqc::kSettleMs);
  }
  return !withBurst || Check(m_sys.Ioctl(m_frontend, FE_DISEQC_SEND_BURST,
                                         IoctlValue(burst == 1 ? SEC_MINI_A : SEC_MINI_B)),
                             "FE_DISEQC_SEND_BURST");
}

bool DvbAdapter::OpenFilter(const uint8_t* in, uint32_t inSize, std::vector<uint8_t>* reply) {
  if (inSize < ctl::kSectionFilterRequestSize) return false;
  uint32_t pid = ctl::ReadLe32(in + ctl::kSectionFilterPidOffset);
  if (pid > 0x1FFF) return false;
  int fd = m_sys.Open(m_path + "/demux0", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Check(-1, "open demux0");
  dmx_sct_filter_params params{};
  params.pid = static_cast<uint16_t>(pid);
  TranslateSectionFilter(in + ctl::kSectionFilterBytesOffset, in + ctl::kSectionFilterMaskOffset,
                         params.filter.filter, params.filter.mask);
  params.flags = DMX_IMMEDIATE_START | DMX_CHECK_CRC;
  if (!Check(m_sys.Ioctl(fd, DMX_SET_FILTER, &params), "DMX_SET_FILTER")) {
    m_sys.Close(fd);
    return false;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  uint8_t index = 0;
  while (m_filters.count(index) && index < 255) ++index;
  if (m_filters.count(index)) {
    m_sys.Close(fd);
    return false;
  }
  m_filters[index] = Filter{fd, ctl::ReadLe32(in + ctl::kSectionFilterEventOffset), {}};
  reply->push_back(index);
  EnsureThread();
  return true;
}

bool DvbAdapter::SetIrEvent(const uint8_t* in, uint32_t inSize) {
  if (inSize < 8) return false;
  uint32_t event = ctl::ReadLe32(in) ? ctl::ReadLe32(in + 4) : 0;
  std::lock_guard<std::mutex> guard(m_lock);
  if (event && !m_ir && !(m_ir = DvbInfrared::Open(m_facts.hardwareId))) return false;
  if (event != m_irEvent) m_irCodes.clear();
  m_irEvent = event;
  if (m_ir) EnsureThread();
  return true;
}

bool DvbAdapter::ReadIrCode(std::vector<uint8_t>* reply) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_irCodes.empty()) return true;  // nothing ready: an empty answer
  AppendLe32(reply, m_irCodes.front());
  m_irCodes.erase(m_irCodes.begin());
  if (!m_irCodes.empty()) KeepDeviceEventSignaled(m_irEvent);
  return true;
}

// One signal per frame, as the cards' drivers give one per code.
void DvbAdapter::QueueIrFrames() {
  std::vector<uint32_t> frames;
  m_ir->Read(&frames);
  std::lock_guard<std::mutex> guard(m_lock);
  for (uint32_t frame : frames) {
    if (!m_irEvent || m_irCodes.size() >= kMaxQueued) break;
    m_irCodes.push_back(frame);
    SignalDeviceEvent(m_irEvent);
  }
}

bool DvbAdapter::Tune(const TuneRequest& r) {
  bool satellite = HasSatellite(m_facts.systems);
  bool high = satellite && r.frequencyKHz >= r.lnbSwitchKHz;
  uint32_t ifreq = 0;
  if (satellite) {
    // A single-oscillator LNB has both oscillators on its one frequency; a C-band one lies
    // above the transponder, so the intermediate frequency is the distance either way.
    uint32_t lof = high ? r.highOscillatorKHz : r.lowOscillatorKHz;
    ifreq = r.frequencyKHz > lof ? r.frequencyKHz - lof : lof - r.frequencyKHz;
  }
  std::vector<dtv_property> props;
  std::string error;
  if (!PlanDvbTuning(r, m_facts.info, m_facts.systems, ifreq, &props, &error)) {
    TraceError("DVB %s: cannot tune %u kHz: %s", m_path.c_str(), r.frequencyKHz, error.c_str());
    return false;
  }
  // The driver's refusal never comes back: the lock just does not come. The tuning goes out
  // all the same (the frontend leaves the old carrier as it would), and fails here with the
  // value named.
  std::string refused = DriverRefusal(m_facts.info.name, props);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_refused = refused;
  }
  if (satellite && !SelectSatellite(r, high)) return false;
  m_restart = true;
  dtv_properties all{static_cast<uint32_t>(props.size()), props.data()};
  const bool sent = Check(m_sys.Ioctl(m_frontend, FE_SET_PROPERTY, &all), "FE_SET_PROPERTY");
  if (refused.empty()) return sent;
  TraceError("DVB %s: cannot tune %u kHz: the frontend's driver (%s) refuses %s", m_path.c_str(),
             r.frequencyKHz, m_facts.info.name, refused.c_str());
  return false;
}

// 18 V for H and L, 13 V for V and R; any other code leaves the voltage as it is.
bool DvbAdapter::SetVoltage(uint8_t pol) {
  if (pol < 1 || pol > 4) return true;
  fe_sec_voltage voltage = (pol == 1 || pol == 3) ? SEC_VOLTAGE_18 : SEC_VOLTAGE_13;
  if (!Check(m_sys.Ioctl(m_frontend, FE_SET_VOLTAGE, IoctlValue(voltage)), "FE_SET_VOLTAGE"))
    return false;
  m_polarisation = pol;
  return true;
}

// Switch input (when the tuning carries a range: the committed command, then the mini-DiSEqC
// burst), voltage, then the 22 kHz tone of the band.
bool DvbAdapter::SelectSatellite(const TuneRequest& r, bool high) {
  uint8_t pol = r.polarisation != Polarisation::None ? static_cast<uint8_t>(r.polarisation)
                                                     : m_polarisation.load();
  diseqc::SwitchInput input;
  if (diseqc::SwitchInputOfRange(r.inputRange, &input)) {
    diseqc::Command command = diseqc::CommittedSwitch(high, pol == 1 || pol == 3, input);
    // The burst of the same position after it, for the switches that hear only bursts.
    if (!SwitchSequence(pol, command.data(), diseqc::kCommandSize, 0, input.positionB ? 2 : 1))
      return false;
    Sleep(diseqc::kSettleMs);
  } else if (!SetVoltage(static_cast<uint8_t>(r.polarisation))) {
    return false;
  }
  return Check(m_sys.Ioctl(m_frontend, FE_SET_TONE, IoctlValue(high ? SEC_TONE_ON : SEC_TONE_OFF)),
               "FE_SET_TONE");
}

// Strength and quality from the DVBv5 statistics; where the frontend gives none, from the
// older calls, which not every driver fills either (zero then).
SignalStatus DvbAdapter::GetSignal() {
  SignalStatus s;
  fe_status_t status{};
  if (!Check(m_sys.Ioctl(m_frontend, FE_READ_STATUS, &status), "FE_READ_STATUS")) return s;
  s.present = status & FE_HAS_SIGNAL;
  s.locked = status & FE_HAS_LOCK;
  dtv_property stats[2] = {};
  stats[0].cmd = DTV_STAT_SIGNAL_STRENGTH;
  stats[1].cmd = DTV_STAT_CNR;
  dtv_properties query{2, stats};
  int strength = -1, quality = -1;
  if (m_sys.Ioctl(m_frontend, FE_GET_PROPERTY, &query) == 0) {
    strength = StatPercent(stats[0].u.st, false);
    quality = StatPercent(stats[1].u.st, true);
  }
  uint16_t value = 0;
  if (strength < 0)
    strength = m_sys.Ioctl(m_frontend, FE_READ_SIGNAL_STRENGTH, &value) == 0
                   ? RelativePercent(value) : 0;
  value = 0;
  if (quality < 0)
    quality = m_sys.Ioctl(m_frontend, FE_READ_SNR, &value) == 0 ? RelativePercent(value) : 0;
  s.strength = strength;
  s.quality = quality;
  return s;
}

uint64_t DvbAdapter::AddStreamListener(TsPacketCallback callback) {
  if (!callback) return 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_tap < 0) {
      int tap = m_sys.Open(m_path + "/demux0", O_RDWR | O_NONBLOCK | O_CLOEXEC);
      if (tap < 0) {
        Check(-1, "open demux0");
        return 0;
      }
      dmx_pes_filter_params pes{};
      pes.pid = 0x2000;  // every PID
      pes.input = DMX_IN_FRONTEND;
      pes.output = DMX_OUT_TS_TAP;
      pes.pes_type = DMX_PES_OTHER;
      pes.flags = DMX_IMMEDIATE_START;
      int dvr = m_sys.Open(m_path + "/dvr0", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (dvr < 0 || !Check(m_sys.Ioctl(tap, DMX_SET_PES_FILTER, &pes), "DMX_SET_PES_FILTER")) {
        if (dvr < 0) Check(-1, "open dvr0");
        if (dvr >= 0) m_sys.Close(dvr);
        m_sys.Close(tap);
        return 0;
      }
      m_tap = tap;
      m_dvr = dvr;
    }
    EnsureThread();
  }
  return m_listeners.Add(std::move(callback));
}

void DvbAdapter::RemoveStreamListener(uint64_t id) { m_listeners.Remove(id); }

void DvbAdapter::EnsureThread() {
  if (!m_thread.joinable()) m_thread = std::thread([this] { Poll(); });
}

void DvbAdapter::StopThread() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

bool DvbAdapter::ReadFilter(int fd, uint8_t index, std::vector<uint8_t>& buffer) {
  ssize_t n = m_sys.Read(fd, buffer.data(), ts::kMaxSectionSize);
  if (n < 0) {
    // Sections lost to a full kernel buffer are gone; the next ones come as usual.
    if (errno == EAGAIN || errno == EOVERFLOW || errno == ETIMEDOUT) return true;
    return Check(-1, "read demux0");
  }
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_filters.find(index);
  // A filter closed since the poll began may have given its index to a new one: the section
  // is not the new one's. (Its node is closed only by this thread, so its number is not reused
  // meanwhile.)
  if (n == 0 || it == m_filters.end() || it->second.fd != fd ||
      it->second.queue.size() >= kMaxQueued)
    return true;
  it->second.queue.emplace_back(buffer.data(), buffer.data() + n);
  SignalDeviceEvent(it->second.event);
  return true;
}

// Whole packets go to the listeners; the bytes of a packet a read cut go in front of the next
// read. A tuning or an overflow of the kernel's buffer (which it empties) starts afresh.
bool DvbAdapter::ReadStream(int fd) {
  if (m_restart.exchange(false)) {
    m_carry = 0;
    m_discontinuity = true;
  }
  ssize_t n = m_sys.Read(fd, m_stream.data() + m_carry, kDvrChunk);
  if (n < 0) {
    if (errno == EAGAIN) return true;
    if (errno == EOVERFLOW) {
      TraceWarning("DVB %s: the stream overflowed the kernel's buffer, packets lost",
                   m_path.c_str());
      m_carry = 0;
      m_discontinuity = true;
      return true;
    }
    return Check(-1, "read dvr0");
  }
  size_t total = m_carry + size_t(n);
  size_t whole = total / ts::kPacketSize;
  if (whole) {
    m_listeners.Call(m_stream.data(), whole, m_discontinuity);
    m_discontinuity = false;
  }
  m_carry = total - whole * ts::kPacketSize;
  std::memmove(m_stream.data(), m_stream.data() + whole * ts::kPacketSize, m_carry);
  return true;
}

// One thread per open adapter reads the section filters, the stream and the infrared node.
void DvbAdapter::Poll() {
  std::vector<uint8_t> section(ts::kMaxSectionSize);
  while (!m_stop && !m_gone) {
    std::vector<pollfd> fds;
    std::vector<uint8_t> indexes;
    size_t irAt = SIZE_MAX;
    int dvr = -1;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (int fd : m_closing) m_sys.Close(fd);
      m_closing.clear();
      for (auto& [index, f] : m_filters) {
        fds.push_back({f.fd, POLLIN, 0});
        indexes.push_back(index);
      }
      if (m_dvr >= 0) fds.push_back({dvr = m_dvr, POLLIN, 0});
      if (m_ir) {
        irAt = fds.size();
        fds.push_back({m_ir->Fd(), POLLIN, 0});
      }
    }
    if (m_sys.Poll(fds.data(), fds.size(), kPollMs) <= 0) continue;
    bool failed = false;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      if (i == irAt) {
        if (fds[i].revents & POLLIN) QueueIrFrames();
      } else if (i < indexes.size()) {
        failed |= !ReadFilter(fds[i].fd, indexes[i], section);
      } else if (fds[i].fd == dvr) {
        failed |= !ReadStream(dvr);
      }
    }
    // A node that keeps failing is readable at once again: wait a round instead of spinning.
    if (failed && !m_stop) Sleep(kPollMs);
  }
}

// One open of an adapter's path. What it added (stream listeners, section filters) goes with
// it.
class DvbDevice : public Device {
 public:
  explicit DvbDevice(std::shared_ptr<DvbAdapter> adapter) : m_adapter(std::move(adapter)) {}
  ~DvbDevice() override {
    for (uint64_t id : m_listeners) m_adapter->RemoveStreamListener(id);
    for (uint8_t index : m_filters) {
      uint32_t returned = 0;
      uint8_t none = 0;
      m_adapter->Control(ctl::kUsbMaker.closeSectionFilter, &index, 1, &none, 0, &returned);
    }
  }

  bool Control(uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
               uint32_t* returned) override {
    uint32_t ignored = 0;
    if (!returned) returned = &ignored;
    bool ok = m_adapter->Control(code, in, inSize, out, outSize, returned);
    if (!ok || inSize < 1 || !in) return ok;
    std::lock_guard<std::mutex> guard(m_lock);
    if (code == ctl::kUsbMaker.openSectionFilter && *returned == 1)
      m_filters.insert(*static_cast<const uint8_t*>(out));
    else if (code == ctl::kUsbMaker.closeSectionFilter)
      m_filters.erase(*static_cast<const uint8_t*>(in));
    return ok;
  }
  const std::string& Path() const override { return m_adapter->Path(); }
  const std::string& HardwareId() const override { return m_adapter->HardwareId(); }
  bool Tune(const TuneRequest& request) override { return m_adapter->Tune(request); }
  std::string RefusedByDriver() const override { return m_adapter->RefusedByDriver(); }
  bool HasSystemFor(const TuneRequest& request) override {
    return m_adapter->HasSystemFor(request);
  }
  SignalStatus GetSignal() override { return m_adapter->GetSignal(); }
  uint64_t AddStreamListener(TsPacketCallback callback) override {
    uint64_t id = m_adapter->AddStreamListener(std::move(callback));
    std::lock_guard<std::mutex> guard(m_lock);
    if (id) m_listeners.insert(id);
    return id;
  }
  void RemoveStreamListener(uint64_t id) override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (!m_listeners.erase(id)) return;
    }
    m_adapter->RemoveStreamListener(id);
  }

 private:
  std::shared_ptr<DvbAdapter> m_adapter;
  std::mutex m_lock;
  std::set<uint64_t> m_listeners;
  std::set<uint8_t> m_filters;
};

class DvbBackend : public DeviceBackend {
 public:
  DvbBackend() : m_system(CurrentDvbSystem()) {}

  std::vector<DeviceEntry> Enumerate(DeviceCategory category) override {
    std::vector<DeviceEntry> entries;
    if (category == DeviceCategory::VideoInput) {
      for (AnalogDeviceEntry& e : EnumerateV4l2Devices()) entries.push_back(std::move(e.entry));
      return entries;
    }
    if (category != DeviceCategory::ReceiverComponent) return entries;
    for (int n = 0; n < kMaxAdapters; ++n) {
      AdapterFacts facts;
      if (!ReadFacts(*m_system, n, &facts)) continue;
      DeviceEntry e;
      e.category = category;
      e.friendlyName = kUsbCaptureName;
      e.devicePath = AdapterPath(n);
      e.busIds = BusIdsOf(*facts.row);
      e.hardwareId = facts.hardwareId;
      entries.push_back(std::move(e));
    }
    for (DeviceEntry& e : EnumerateV4l2Receivers()) entries.push_back(std::move(e));
    return entries;
  }

  std::unique_ptr<Device> Open(const std::string& path, int* error) override {
    if (IsV4l2Path(path)) return OpenV4l2Receiver(path, error);
    std::lock_guard<std::mutex> guard(m_lock);
    for (int n = 0; n < kMaxAdapters; ++n) {
      if (path != AdapterPath(n)) continue;
      // An adapter open already is shared; one that went away is opened afresh.
      if (auto open = m_open[path].lock(); open && !open->Gone())
        return std::make_unique<DvbDevice>(std::move(open));
      AdapterFacts facts;
      std::string frontend = path + "/frontend0";
      int fd = m_system->Open(frontend, O_RDWR | O_NONBLOCK | O_CLOEXEC);
      // Another program tunes it: identification and statistics still work read-only, and
      // a tuning then fails with its trace line.
      if (fd < 0 && errno == EBUSY)
        fd = m_system->Open(frontend, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 || !ReadFacts(*m_system, n, fd, &facts)) {
        int e = fd < 0 ? errno : ENODEV;
        if (fd >= 0) m_system->Close(fd);
        TraceError("DVB %s: cannot open frontend0: %s", path.c_str(), strerror(e));
        if (error) *error = e;
        return nullptr;
      }
      auto adapter = std::make_shared<DvbAdapter>(m_system, std::move(facts), fd);
      m_open[path] = adapter;
      return std::make_unique<DvbDevice>(std::move(adapter));
    }
    if (error) *error = ENOENT;
    return nullptr;
  }

 private:
  std::shared_ptr<DvbSystem> m_system;
  std::mutex m_lock;
  std::map<std::string, std::weak_ptr<DvbAdapter>> m_open;
};

}  // namespace

std::unique_ptr<DeviceBackend> MakeDvbBackend() { return std::make_unique<DvbBackend>(); }

}  // namespace platform
