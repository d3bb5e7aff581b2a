// The Linux DVB backend: every /dev/dvb/adapterN with a frontend0 appears as a generic box of
// the maker's USB family (the code set every layer above uses), with the generic product id of
// its delivery system. It answers what the DVB API can carry out: identification, DiSEqC and
// tone burst, recording state, section filters (demux0), tuning and signal statistics
// (frontend0), the stream (dvr0) and infrared keys (the lirc node of the adapter's rc device,
// DvbInfrared.h). Antenna power, driver counters, the CI slot and vendor requests fail with a
// trace line. A call that finds the adapter gone (ENODEV)
// reports its removal once.
#include <fcntl.h>
#include <linux/dvb/dmx.h>
#include <linux/dvb/frontend.h>
#include <linux/dvb/version.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/devices/CallbackSet.h"
#include "platform/devices/DeviceBackend_p.h"
#include "platform/devices/DeviceEvent.h"
#include "platform/devices/Diseqc.h"
#include "platform/devices/DvbFilter.h"
#include "platform/devices/DvbInfrared.h"
#include "platform/devices/Products.h"
#include "platform/threads/Wait.h"
#include "platform/trace/Trace.h"
#include "platform/ts/Section.h"

namespace platform {
namespace {

constexpr int kMaxAdapters = 16;
constexpr size_t kMaxQueued = 64;

std::string AdapterPath(int n) { return "/dev/dvb/adapter" + std::to_string(n); }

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

// What one adapter is: its delivery system decides the product row it stands for.
struct AdapterFacts {
  int number = -1;
  bool satellite = false;
  const ProductRow* row = nullptr;
  std::string syspath;
};

// `frontend`: the adapter's frontend0, open.
bool ReadFacts(int n, int frontend, AdapterFacts* facts) {
  dvb_frontend_info info{};
  if (ioctl(frontend, FE_GET_INFO, &info) != 0) return false;
  facts->number = n;
  facts->satellite = info.type == FE_QPSK;
  const char* key = info.type == FE_QPSK ? "vessik-s-generic"
                    : info.type == FE_QAM ? "vessik-c-generic"
                                          : "vessik-t-generic";
  facts->row = FindProductByKey(key);
  char real[PATH_MAX];
  std::string sys = "/sys/class/dvb/dvb" + std::to_string(n) + ".frontend0/device";
  facts->syspath = realpath(sys.c_str(), real) ? real : sys;
  return true;
}

bool ReadFacts(int n, AdapterFacts* facts) {
  int fd = open((AdapterPath(n) + "/frontend0").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ReadFacts(n, fd, facts);
  close(fd);
  return ok;
}

class DvbDevice : public Device {
 public:
  DvbDevice(AdapterFacts facts, int frontend)
      : m_facts(std::move(facts)), m_path(AdapterPath(m_facts.number)), m_frontend(frontend) {}

  ~DvbDevice() override {
    StopThread();
    for (auto& [index, f] : m_filters) close(f.fd);
    if (m_dvr >= 0) close(m_dvr);
    if (m_tap >= 0) close(m_tap);
    close(m_frontend);
  }

  const std::string& Path() const override { return m_path; }
  const std::string& HardwareId() const override { return m_facts.syspath; }

  bool Control(uint32_t code, const void* inPtr, uint32_t inSize, void* outPtr, uint32_t outSize,
               uint32_t* returned) override {
    uint32_t ignored;
    if (!returned) returned = &ignored;
    *returned = 0;
    std::vector<uint8_t> reply;
    return Answer(code, static_cast<const uint8_t*>(inPtr), inSize, &reply) &&
           CopyReply(reply, outPtr, outSize, returned);
  }

  bool Tune(const TuneRequest& r) override;
  SignalStatus GetSignal() override;
  uint64_t AddStreamListener(TsPacketCallback callback) override;
  void RemoveStreamListener(uint64_t id) override;

 private:
  struct Filter {
    int fd = -1;
    uint32_t event = 0;
    std::vector<std::vector<uint8_t>> queue;
  };

  bool Answer(uint32_t code, const uint8_t* in, uint32_t inSize, std::vector<uint8_t>* reply);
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

  AdapterFacts m_facts;
  std::string m_path;
  int m_frontend;
  std::mutex m_lock;
  std::map<uint8_t, Filter> m_filters;
  int m_tap = -1;   // demux fd routing every PID to dvr0
  int m_dvr = -1;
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
};

bool DvbDevice::Check(int result, const char* what) {
  if (result == 0) return true;
  int e = errno;
  TraceError("DVB %s: %s failed: %s", m_path.c_str(), what, strerror(e));
  if (e == ENODEV && !m_gone.exchange(true)) detail::NotifyDeviceRemoved(m_facts.syspath);
  return false;
}

bool DvbDevice::Answer(uint32_t code, const uint8_t* in, uint32_t inSize,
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
    if (inSize < 1) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_filters.find(in[0]);
    if (it == m_filters.end()) return false;
    if (code == c.closeSectionFilter) {
      close(it->second.fd);
      m_filters.erase(it);
    } else if (!it->second.queue.empty()) {
      *reply = std::move(it->second.queue.front());
      it->second.queue.erase(it->second.queue.begin());
      if (!it->second.queue.empty()) SignalDeviceEvent(it->second.event);
    }
  } else {
    TraceError("DVB %s: control code 0x%X is not available on Linux DVB adapters",
               m_path.c_str(), code);
    return false;
  }
  return true;
}

bool DvbDevice::Diseqc(const uint8_t* in, uint32_t inSize, std::vector<uint8_t>* reply) {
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
bool DvbDevice::SwitchSequence(uint8_t pol, const uint8_t* message, uint8_t length,
                               uint8_t repeat, uint8_t burst) {
  if (!Check(ioctl(m_frontend, FE_SET_TONE, SEC_TONE_OFF), "FE_SET_TONE") || !SetVoltage(pol))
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
      if (!Check(ioctl(m_frontend, FE_DISEQC_SEND_MASTER_CMD, &cmd), "FE_DISEQC_SEND_MASTER_CMD"))
        return false;
    }
    if (withBurst) Sleep(diseqc::kSettleMs);
  }
  return !withBurst ||
         Check(ioctl(m_frontend, FE_DISEQC_SEND_BURST, burst == 1 ? SEC_MINI_A : SEC_MINI_B),
               "FE_DISEQC_SEND_BURST");
}

bool DvbDevice::OpenFilter(const uint8_t* in, uint32_t inSize, std::vector<uint8_t>* reply) {
  if (inSize < ctl::kSectionFilterRequestSize) return false;
  uint32_t pid = ctl::ReadLe32(in + ctl::kSectionFilterPidOffset);
  if (pid > 0x1FFF) return false;
  int fd = open((m_path + "/demux0").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Check(-1, "open demux0");
  dmx_sct_filter_params params{};
  params.pid = static_cast<uint16_t>(pid);
  TranslateSectionFilter(in + ctl::kSectionFilterBytesOffset, in + ctl::kSectionFilterMaskOffset,
                         params.filter.filter, params.filter.mask);
  params.flags = DMX_IMMEDIATE_START | DMX_CHECK_CRC;
  if (!Check(ioctl(fd, DMX_SET_FILTER, &params), "DMX_SET_FILTER")) {
    close(fd);
    return false;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  uint8_t index = 0;
  while (m_filters.count(index) && index < 255) ++index;
  if (m_filters.count(index)) {
    close(fd);
    return false;
  }
  m_filters[index] = Filter{fd, ctl::ReadLe32(in + ctl::kSectionFilterEventOffset), {}};
  reply->push_back(index);
  EnsureThread();
  return true;
}

bool DvbDevice::SetIrEvent(const uint8_t* in, uint32_t inSize) {
  if (inSize < 8) return false;
  uint32_t event = ctl::ReadLe32(in) ? ctl::ReadLe32(in + 4) : 0;
  std::lock_guard<std::mutex> guard(m_lock);
  if (event && !m_ir && !(m_ir = DvbInfrared::Open(m_facts.syspath))) return false;
  if (event != m_irEvent) m_irCodes.clear();
  m_irEvent = event;
  if (m_ir) EnsureThread();
  return true;
}

bool DvbDevice::ReadIrCode(std::vector<uint8_t>* reply) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_irCodes.empty()) return true;  // nothing ready: an empty answer
  AppendLe32(reply, m_irCodes.front());
  m_irCodes.erase(m_irCodes.begin());
  if (!m_irCodes.empty()) KeepDeviceEventSignaled(m_irEvent);
  return true;
}

// One signal per frame, as the cards' drivers give one per code.
void DvbDevice::QueueIrFrames() {
  std::vector<uint32_t> frames;
  m_ir->Read(&frames);
  std::lock_guard<std::mutex> guard(m_lock);
  for (uint32_t frame : frames) {
    if (!m_irEvent || m_irCodes.size() >= kMaxQueued) break;
    m_irCodes.push_back(frame);
    SignalDeviceEvent(m_irEvent);
  }
}

bool DvbDevice::Tune(const TuneRequest& r) {
  bool high = r.frequencyKHz >= r.lnbSwitchKHz;
  std::vector<dtv_property> props;
  auto add = [&](uint32_t cmd, uint32_t value) {
    dtv_property p{};
    p.cmd = cmd;
    p.u.data = value;
    props.push_back(p);
  };
  add(DTV_CLEAR, 0);
  if (m_facts.satellite) {
    // A single-oscillator LNB has both oscillators on its one frequency; a C-band one lies
    // above the transponder, so the intermediate frequency is the distance either way.
    uint32_t lof = high ? r.highOscillatorKHz : r.lowOscillatorKHz;
    uint32_t ifreq = r.frequencyKHz > lof ? r.frequencyKHz - lof : lof - r.frequencyKHz;
    if (!SelectSatellite(r, high)) return false;
    add(DTV_DELIVERY_SYSTEM, r.satelliteSystem == SatelliteSystem::DvbS ? SYS_DVBS : SYS_DVBS2);
    add(DTV_FREQUENCY, ifreq);
    add(DTV_SYMBOL_RATE, r.symbolRate * 1000);
  } else if (m_facts.row->frontEnd == kFrontEndDvbC) {
    add(DTV_DELIVERY_SYSTEM, SYS_DVBC_ANNEX_A);
    add(DTV_FREQUENCY, r.frequencyKHz * 1000);
    add(DTV_SYMBOL_RATE, r.symbolRate * 1000);
    add(DTV_MODULATION, QamOf(r.modulation));
  } else {
    add(DTV_DELIVERY_SYSTEM, SYS_DVBT);
    add(DTV_FREQUENCY, r.frequencyKHz * 1000);
    add(DTV_BANDWIDTH_HZ, r.bandwidthMHz * 1000000);  // 0: the frontend finds it
    add(DTV_MODULATION, QamOf(r.modulation));
  }
  add(DTV_INVERSION, r.inversion == Inversion::Off  ? INVERSION_OFF
                     : r.inversion == Inversion::On ? INVERSION_ON
                                                    : INVERSION_AUTO);
  add(DTV_TUNE, 0);
  dtv_properties all{static_cast<uint32_t>(props.size()), props.data()};
  return Check(ioctl(m_frontend, FE_SET_PROPERTY, &all), "FE_SET_PROPERTY");
}

// 18 V for H and L, 13 V for V and R; any other code leaves the voltage as it is.
bool DvbDevice::SetVoltage(uint8_t pol) {
  if (pol < 1 || pol > 4) return true;
  if (!Check(ioctl(m_frontend, FE_SET_VOLTAGE, (pol == 1 || pol == 3) ? SEC_VOLTAGE_18
                                                                        : SEC_VOLTAGE_13),
             "FE_SET_VOLTAGE"))
    return false;
  m_polarisation = pol;
  return true;
}

// Switch input (when the tuning carries a range), voltage, then the 22 kHz tone of the band.
bool DvbDevice::SelectSatellite(const TuneRequest& r, bool high) {
  uint8_t pol = r.polarisation != Polarisation::None ? static_cast<uint8_t>(r.polarisation)
                                                     : m_polarisation.load();
  diseqc::SwitchInput input;
  if (diseqc::SwitchInputOfRange(r.inputRange, &input)) {
    diseqc::Command command = diseqc::CommittedSwitch(high, pol == 1 || pol == 3, input);
    if (!SwitchSequence(pol, command.data(), diseqc::kCommandSize, 0, 0)) return false;
    Sleep(diseqc::kSettleMs);
  } else if (!SetVoltage(static_cast<uint8_t>(r.polarisation))) {
    return false;
  }
  return Check(ioctl(m_frontend, FE_SET_TONE, high ? SEC_TONE_ON : SEC_TONE_OFF), "FE_SET_TONE");
}

SignalStatus DvbDevice::GetSignal() {
  SignalStatus s;
  fe_status_t status{};
  if (!Check(ioctl(m_frontend, FE_READ_STATUS, &status), "FE_READ_STATUS")) return s;
  s.present = status & FE_HAS_SIGNAL;
  s.locked = status & FE_HAS_LOCK;
  uint16_t strength = 0, snr = 0;
  // Older statistics calls: not every driver fills them; zero then.
  if (ioctl(m_frontend, FE_READ_SIGNAL_STRENGTH, &strength) == 0)
    s.strength = strength * 100 / 65535;
  if (ioctl(m_frontend, FE_READ_SNR, &snr) == 0) s.quality = snr * 100 / 65535;
  return s;
}

uint64_t DvbDevice::AddStreamListener(TsPacketCallback callback) {
  if (!callback) return 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_tap < 0) {
      int tap = open((m_path + "/demux0").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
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
      int dvr = open((m_path + "/dvr0").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (dvr < 0 || !Check(ioctl(tap, DMX_SET_PES_FILTER, &pes), "DMX_SET_PES_FILTER")) {
        if (dvr < 0) Check(-1, "open dvr0");
        if (dvr >= 0) close(dvr);
        close(tap);
        return 0;
      }
      m_tap = tap;
      m_dvr = dvr;
    }
    EnsureThread();
  }
  return m_listeners.Add(std::move(callback));
}

void DvbDevice::RemoveStreamListener(uint64_t id) { m_listeners.Remove(id); }

void DvbDevice::EnsureThread() {
  if (!m_thread.joinable()) m_thread = std::thread([this] { Poll(); });
}

void DvbDevice::StopThread() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

// One thread per open adapter reads the section filters, the stream and the infrared node.
void DvbDevice::Poll() {
  std::vector<uint8_t> buffer(ts::kPacketSize * 256);
  while (!m_stop) {
    std::vector<pollfd> fds;
    std::vector<uint8_t> indexes;
    size_t irAt = SIZE_MAX;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      for (auto& [index, f] : m_filters) {
        fds.push_back({f.fd, POLLIN, 0});
        indexes.push_back(index);
      }
      if (m_dvr >= 0) fds.push_back({m_dvr, POLLIN, 0});
      if (m_ir) {
        irAt = fds.size();
        fds.push_back({m_ir->Fd(), POLLIN, 0});
      }
    }
    if (poll(fds.data(), fds.size(), 100) <= 0) continue;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      if (i == irAt) {
        QueueIrFrames();
        continue;
      }
      size_t room = i < indexes.size() ? ts::kMaxSectionSize : buffer.size();
      ssize_t n = read(fds[i].fd, buffer.data(), room);
      if (n <= 0) continue;
      if (i < indexes.size()) {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_filters.find(indexes[i]);
        if (it == m_filters.end() || it->second.queue.size() >= kMaxQueued) continue;
        it->second.queue.emplace_back(buffer.data(), buffer.data() + n);
        SignalDeviceEvent(it->second.event);
      } else {
        m_listeners.Call(buffer.data(), size_t(n) / ts::kPacketSize, false);
      }
    }
  }
}

class DvbBackend : public DeviceBackend {
 public:
  std::vector<DeviceEntry> Enumerate(DeviceCategory category) override {
    std::vector<DeviceEntry> entries;
    if (category != DeviceCategory::ReceiverComponent) return entries;
    for (int n = 0; n < kMaxAdapters; ++n) {
      AdapterFacts facts;
      if (!ReadFacts(n, &facts)) continue;
      DeviceEntry e;
      e.category = category;
      e.friendlyName = kUsbCaptureName;
      e.devicePath = AdapterPath(n);
      e.busIds = BusIdsOf(*facts.row);
      e.hardwareId = facts.syspath;
      entries.push_back(std::move(e));
    }
    return entries;
  }

  std::unique_ptr<Device> Open(const std::string& path, int* error) override {
    for (int n = 0; n < kMaxAdapters; ++n) {
      if (path != AdapterPath(n)) continue;
      AdapterFacts facts;
      std::string frontend = path + "/frontend0";
      int fd = open(frontend.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      // Another program tunes it: identification and statistics still work read-only, and
      // a tuning then fails with its trace line.
      if (fd < 0 && errno == EBUSY) fd = open(frontend.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0 || !ReadFacts(n, fd, &facts)) {
        int e = fd < 0 ? errno : ENODEV;
        if (fd >= 0) close(fd);
        TraceError("DVB %s: cannot open frontend0: %s", path.c_str(), strerror(e));
        if (error) *error = e;
        return nullptr;
      }
      return std::make_unique<DvbDevice>(std::move(facts), fd);
    }
    if (error) *error = ENOENT;
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<DeviceBackend> MakeDvbBackend() { return std::make_unique<DvbBackend>(); }

}  // namespace platform
