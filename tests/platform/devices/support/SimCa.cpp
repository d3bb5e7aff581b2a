// ca0 of the simulated adapter: the kernel's CA core for one slot (see SimCa.h), on the virtual
// CAM's registers.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tests/platform/devices/support/SimDvb_p.h"

namespace simdvb {
namespace {

using platform::VirtualCam;

constexpr uint32_t kInitTimeoutMs = 10000;  // WAITREADY and WAITFR
constexpr uint32_t kRoundMs = 100;          // the thread's pace while a module is in the slot
constexpr uint32_t kEmptyRoundMs = 5000;    // and while the slot is empty (poll mode)
constexpr uint32_t kFragmentMs = 500;       // write(): the time a busy module gets per LPDU
constexpr uint32_t kSizeWaitMs = 1000;      // link init: DA with the module's buffer size
constexpr uint32_t kFreeWaitMs = 100;       // link init: FR before the host's buffer size
constexpr uint16_t kHostLinkBuffer = 512;
constexpr size_t kRingSize = 65535;
constexpr size_t kRingHeader = 3;       // per LPDU in the ring
constexpr int kReadsPerRound = 10;      // then the thread goes round again at once
constexpr int kRoundsPerLook = 8;       // rounds that wake each other, run in one look

// The kernel's time_after: strictly later.
bool After(uint32_t now, uint32_t limit) { return int32_t(now - limit) > 0; }

uint8_t Status(VirtualCam& cam) { return cam.ReadRegister(VirtualCam::REG_COMSTAT); }
void Command(VirtualCam& cam, uint8_t bits) { cam.WriteRegister(VirtualCam::REG_COMSTAT, bits); }

// The module answers on its attribute memory once its reset is over.
bool ModuleReady(VirtualCam& cam) { return cam.ReadAttribute(0) != 0xFF; }

class Core {
 public:
  Core(SimDvb::Impl& sim, AdapterState& a)
      : m_sim(sim), m_a(a), m_slot(a.ca), m_cam(*a.config.cam) {}

  void Round(uint32_t now);
  int ReadData(Bytes* unit, size_t limit);
  // `sizeWrite`: CMD_SW, held with HC, when the unit is the host's buffer size.
  int WriteData(const Bytes& unit, uint8_t sizeWrite = 0);
  void Shutdown() { m_slot.state = CaState::None; }

 private:
  void CheckCamStatus();
  void Validate(uint32_t now);
  bool ParseAttributes(uint16_t* configBase, uint8_t* configOption);
  int LinkInit();
  bool WaitStatus(uint8_t bits, uint32_t ms);
  void Log(const char* text) { m_slot.log.emplace_back(text); }

  uint32_t Now() { return m_sim.caNow(); }

  SimDvb::Impl& m_sim;
  AdapterState& m_a;
  CaSlot& m_slot;
  VirtualCam& m_cam;
};

// Card detect: an insertion starts the slot afresh, a removal shuts it down; a module coming out
// of its reset moves on to validation.
void Core::CheckCamStatus() {
  const bool present = m_cam.IsInserted();
  if (present != (m_slot.state != CaState::None)) {
    if (m_slot.state != CaState::None) Shutdown();
    if (present) m_slot.state = CaState::Uninitialised;
  } else if (m_slot.state == CaState::WaitReady && ModuleReady(m_cam)) {
    m_slot.state = CaState::Validate;
  }
}

void Core::Round(uint32_t now) {
  CheckCamStatus();
  switch (m_slot.state) {
    case CaState::None:
    case CaState::Invalid:
      break;
    case CaState::Uninitialised:
      m_slot.state = CaState::WaitReady;
      m_cam.SetReset(true);
      m_cam.SetReset(false);
      m_slot.timeout = now + kInitTimeoutMs;
      break;
    case CaState::WaitReady:
      if (After(now, m_slot.timeout)) {
        Log("PC card did not respond :(");
        m_slot.state = CaState::Invalid;
      }
      break;
    case CaState::Validate:
      Validate(now);
      break;
    case CaState::WaitFr:
      if (After(now, m_slot.timeout)) {
        Log("DVB CAM did not respond :(");
        m_slot.state = CaState::Invalid;
      } else if (Status(m_cam) & VirtualCam::STA_FR) {
        m_slot.state = CaState::LinkInit;
        m_slot.wakeup = true;
      }
      break;
    case CaState::LinkInit:
      if (LinkInit() != 0) {
        Log("DVB CAM link initialisation failed :(");
        m_slot.state = CaState::Uninitialised;
        break;
      }
      m_slot.state = CaState::Running;
      Log("DVB CAM detected and initialised successfully");
      break;
    case CaState::Running: {
      if (!m_a.caOpen) break;
      int n = 0;
      while (ReadData(nullptr, 0) > 0) {
        if (++n >= kReadsPerRound) {
          m_slot.wakeup = true;
          break;
        }
      }
      break;
    }
  }
}

void Core::Validate(uint32_t now) {
  uint16_t base = 0;
  uint8_t option = 0;
  if (!ParseAttributes(&base, &option)) {
    if (!m_cam.IsInserted()) {
      m_slot.state = CaState::None;
      return;
    }
    Log("Invalid PC card inserted :(");
    m_slot.state = CaState::Invalid;
    return;
  }
  m_cam.WriteAttribute(base, option);
  (void)m_cam.ReadAttribute(base);
  Command(m_cam, VirtualCam::CMD_RS);
  m_slot.timeout = now + kInitTimeoutMs;
  m_slot.state = CaState::WaitFr;
  m_slot.wakeup = true;
}

// The CIS as the core reads it: DEVICE_0A, DEVICE_0C, VERS_1, MANFID and CONFIG in this order,
// CONFIG naming DVB_CI_V1.00, then a CFTABLE_ENTRY with DVB_HOST and DVB_CI_MODULE before END.
bool Core::ParseAttributes(uint16_t* configBase, uint8_t* configOption) {
  int address = 0;
  auto tuple = [&](int* type, Bytes* body) {
    *type = m_cam.ReadAttribute(uint16_t(address));
    body->clear();
    if (*type == 0xFF) {
      address += 2;
      return;
    }
    int length = m_cam.ReadAttribute(uint16_t(address + 2));
    address += 4;
    for (int i = 0; i < length; ++i) body->push_back(m_cam.ReadAttribute(uint16_t(address + 2 * i)));
    address += 2 * length;
  };
  auto find = [](const Bytes& body, const char* text) {
    const size_t n = std::strlen(text);
    auto it = std::search(body.begin(), body.end(), text, text + n);
    return it == body.end() ? -1 : int(it - body.begin());
  };
  int type = 0;
  Bytes body;
  for (int expected : {0x1D, 0x1C, 0x15}) {
    tuple(&type, &body);
    if (type != expected) return false;
  }
  tuple(&type, &body);
  if (type != 0x20 || body.size() != 4) return false;
  tuple(&type, &body);
  if (type != 0x1A || body.size() < 3) return false;
  const int rasz = body[0] & 3;
  if (body.size() < size_t(3 + rasz + 14)) return false;
  uint32_t base = 0;
  for (int i = 0; i < rasz + 1; ++i) base |= uint32_t(body[2 + i]) << (8 * i);
  const int dvb = find(body, "DVB_CI_V");
  if (dvb < 0 || body.size() < size_t(dvb + 12) ||
      std::memcmp(body.data() + dvb + 8, "1.00", 4) != 0)
    return false;
  bool entry = false;
  bool end = false;
  while (!end && address < 0x1000) {
    tuple(&type, &body);
    if (type == 0xFF) {
      end = true;
    } else if (type == 0x1B && body.size() >= 30 && !entry) {
      *configOption = body[0] & 0x3F;
      entry = find(body, "DVB_HOST") >= 0 && find(body, "DVB_CI_MODULE") >= 0;
    }
  }
  *configBase = uint16_t(base);
  return address <= 0x1000 && entry;
}

bool Core::WaitStatus(uint8_t bits, uint32_t ms) {
  const uint32_t limit = Now() + ms;
  for (;;) {
    if (Status(m_cam) & bits) return true;
    if (After(Now(), limit)) return false;
    m_sim.caSleep(1);
  }
}

// The buffer size: the module's, cut to the host's, read and written on the command interface.
int Core::LinkInit() {
  m_slot.linkBufSize = 2;
  Command(m_cam, VirtualCam::CMD_SR);
  if (!WaitStatus(VirtualCam::STA_DA, kSizeWaitMs)) return -ETIMEDOUT;
  Bytes size;
  if (ReadData(&size, 2) != 2) return -EIO;
  Command(m_cam, 0);
  const uint16_t chosen = std::min<uint16_t>(uint16_t(size[0] << 8 | size[1]), kHostLinkBuffer);
  m_slot.linkBufSize = chosen;
  Command(m_cam, VirtualCam::CMD_SW);
  if (!WaitStatus(VirtualCam::STA_FR, kFreeWaitMs)) return -ETIMEDOUT;
  if (WriteData({uint8_t(chosen >> 8), uint8_t(chosen & 0xFF)}, VirtualCam::CMD_SW) != 2)
    return -EIO;
  Command(m_cam, 0);
  return 0;
}

// One unit from the module: into `unit` (at most `limit` bytes) during the link initialisation,
// else into the ring. The bytes read, 0 when the module has none, or a negative errno.
int Core::ReadData(Bytes* unit, size_t limit) {
  if (!unit && kRingSize - m_slot.ringBytes < size_t(m_slot.linkBufSize) + kRingHeader)
    return -EAGAIN;
  if (!(Status(m_cam) & VirtualCam::STA_DA)) return 0;
  const size_t n = size_t(m_cam.ReadRegister(VirtualCam::REG_SIZE_HIGH)) << 8 |
                   m_cam.ReadRegister(VirtualCam::REG_SIZE_LOW);
  if (!unit && (n > m_slot.linkBufSize || n < 2)) {
    Log(n < 2 ? "CAM sent a buffer that was less than 2 bytes!"
              : "CAM tried to send a buffer larger than the link buffer size");
    m_slot.state = CaState::LinkInit;
    return -EIO;
  }
  if (unit && n > limit) {
    Log("CAM tried to send a buffer larger than the ecount size!");
    return -EIO;
  }
  Bytes bytes(n);
  for (auto& b : bytes) b = m_cam.ReadRegister(VirtualCam::REG_DATA);
  if (Status(m_cam) & VirtualCam::STA_RE) {
    m_slot.state = CaState::LinkInit;
    return -EIO;
  }
  if (unit) {
    *unit = std::move(bytes);
  } else {
    m_slot.ringBytes += n + kRingHeader;
    m_slot.ring.push_back(std::move(bytes));
  }
  return int(n);
}

// One unit to the module: its size, or -EAGAIN while the module has something to give or is
// not free, -EIO when it reports a write error.
int Core::WriteData(const Bytes& unit, uint8_t sizeWrite) {
  if (unit.size() > m_slot.linkBufSize) return -EINVAL;
  uint8_t status = Status(m_cam);
  if (status & (VirtualCam::STA_DA | VirtualCam::STA_RE)) {
    if (status & VirtualCam::STA_DA) m_slot.wakeup = true;
    return -EAGAIN;
  }
  Command(m_cam, uint8_t(VirtualCam::CMD_HC | sizeWrite));
  int result = int(unit.size());
  status = Status(m_cam);
  if (!(status & VirtualCam::STA_FR)) {
    result = -EAGAIN;
  } else if ((status = Status(m_cam)) & (VirtualCam::STA_DA | VirtualCam::STA_RE)) {
    if (status & VirtualCam::STA_DA) m_slot.wakeup = true;
    result = -EAGAIN;
  } else {
    m_cam.WriteRegister(VirtualCam::REG_SIZE_HIGH, uint8_t(unit.size() >> 8));
    m_cam.WriteRegister(VirtualCam::REG_SIZE_LOW, uint8_t(unit.size() & 0xFF));
    for (uint8_t b : unit) m_cam.WriteRegister(VirtualCam::REG_DATA, b);
    if (Status(m_cam) & VirtualCam::STA_WE) {
      m_slot.state = CaState::LinkInit;
      result = -EIO;
    }
  }
  Command(m_cam, 0);
  return result;
}

uint32_t RoundDelay(CaState state) {
  return state == CaState::None ? kEmptyRoundMs : kRoundMs;
}

// read(): the LPDUs of the first connection in the ring, once its last one has come.
bool WholeTpduWaits(const CaSlot& slot) {
  if (slot.state != CaState::Running || slot.ring.empty()) return false;
  const uint8_t tcid = slot.ring.front()[0];
  for (const Bytes& lpdu : slot.ring)
    if (lpdu[0] == tcid && !(lpdu[1] & 0x80)) return true;
  return false;
}

Bytes TakeTpdu(CaSlot& slot) {
  const uint8_t tcid = slot.ring.front()[0];
  Bytes message{0, tcid};
  for (auto it = slot.ring.begin(); it != slot.ring.end();) {
    if ((*it)[0] != tcid) {
      ++it;
      continue;
    }
    const bool last = !((*it)[1] & 0x80);
    message.insert(message.end(), it->begin() + 2, it->end());
    slot.ringBytes -= it->size() + kRingHeader;
    it = slot.ring.erase(it);
    if (last) break;
  }
  return message;
}

}  // namespace

void SimDvb::SetCaClock(std::function<uint32_t()> now, std::function<void(uint32_t ms)> sleep) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->caNow = std::move(now);
  m_impl->caSleep = std::move(sleep);
}

void SimDvb::Impl::CaOpened(AdapterState& a) {
  a.caOpen = true;
  a.ca.wakeup = true;
}

bool SimDvb::Impl::CaRefresh(AdapterState& a) {
  CaSlot& slot = a.ca;
  Core core(*this, a);
  const uint32_t now = caNow();
  if (!slot.booted) {
    // The thread has run since the adapter came up: a module in the slot then is up by now.
    slot.booted = true;
    for (int i = 0; i < kRoundsPerLook; ++i) core.Round(now);
    slot.lastRound = now;
    slot.wakeup = false;
  }
  for (int i = 0; i < kRoundsPerLook; ++i) {
    if (!slot.wakeup && int32_t(now - slot.lastRound) < int32_t(RoundDelay(slot.state))) break;
    slot.wakeup = false;
    slot.lastRound = now;
    core.Round(now);
  }
  return WholeTpduWaits(slot) || slot.faults.count(CaFault::ReadError) ||
         slot.faults.count(CaFault::OversizedRead);
}

int SimDvb::Impl::CaIoctl(AdapterState& a, unsigned long request, void* arg) {
  switch (request) {
    case CA_GET_CAP: {
      auto* caps = static_cast<ca_caps*>(arg);
      *caps = ca_caps{};
      caps->slot_num = 1;
      caps->slot_type = a.config.caSlotType;
      return 0;
    }
    case CA_GET_SLOT_INFO: {
      auto* info = static_cast<ca_slot_info*>(arg);
      if (info->num != 0) return Fail(EINVAL);
      if (a.ca.faults.erase(CaFault::SlotInfoError)) return Fail(EIO);
      CaRefresh(a);
      const CaState state = a.ca.state;
      info->type = int(a.config.caSlotType);
      info->flags = 0;
      if (state != CaState::None && state != CaState::Invalid) info->flags = CA_CI_MODULE_PRESENT;
      if (state == CaState::Running) info->flags |= CA_CI_MODULE_READY;
      return 0;
    }
    case CA_RESET:
      CaRefresh(a);
      ++a.ca.resets;
      // The slot is shut down; the thread, woken, finds the module and starts it afresh. An
      // empty slot stays as it is.
      if (a.ca.state != CaState::None) Core(*this, a).Shutdown();
      a.ca.wakeup = true;
      return 0;
    default:
      return Fail(ENOTTY);
  }
}

ssize_t SimDvb::Impl::CaRead(AdapterState& a, uint8_t* buffer, size_t size) {
  if (size < 2) return Fail(EINVAL);
  CaSlot& slot = a.ca;
  CaRefresh(a);
  if (slot.faults.erase(CaFault::ReadError)) return Fail(EIO);
  if (slot.faults.erase(CaFault::OversizedRead)) {
    // A T_Data_Last that claims 8 KiB, cut by the kernel to the reader's buffer.
    Bytes huge{0, 1, 0xA0, 0x82, 0x20, 0x00, 1};
    huge.resize(size, 0x55);
    std::memcpy(buffer, huge.data(), size);
    return ssize_t(size);
  }
  if (!WholeTpduWaits(slot)) return Fail(EAGAIN);
  Bytes message = TakeTpdu(slot);
  // The kernel cuts a TPDU to the reader's buffer.
  size_t n = std::min(size, message.size());
  if (slot.faults.erase(CaFault::ShortRead)) n = std::min<size_t>(n, 5);
  std::memcpy(buffer, message.data(), n);
  return ssize_t(n);
}

ssize_t SimDvb::Impl::CaWrite(std::unique_lock<std::mutex>& guard, AdapterState& a,
                              const uint8_t* data, size_t size) {
  CaSlot& slot = a.ca;
  if (size < 2 || data[0] != 0) return Fail(EINVAL);
  if (slot.faults.erase(CaFault::WriteError)) return Fail(EIO);
  CaRefresh(a);
  if (slot.state != CaState::Running) return Fail(EINVAL);
  const size_t length = size - 2;
  for (size_t pos = 0; pos < length;) {
    if (slot.linkBufSize < 2) break;
    const size_t n = std::min<size_t>(slot.linkBufSize - 2, length - pos);
    Bytes lpdu{data[1], uint8_t(pos + n < length ? 0x80 : 0x00)};
    lpdu.insert(lpdu.end(), data + 2 + pos, data + 2 + pos + n);
    const uint32_t limit = caNow() + kFragmentMs;
    bool written = false;
    while (!After(caNow(), limit)) {
      // Pulled or reset meanwhile.
      if (slot.state != CaState::Running) return Fail(EIO);
      const int result = Core(*this, a).WriteData(lpdu);
      if (result == int(lpdu.size())) {
        written = true;
        break;
      }
      if (result != -EAGAIN) return Fail(-result);
      // The thread takes what the module offers meanwhile.
      CaRefresh(a);
      const auto sleep = caSleep;
      guard.unlock();
      sleep(1);
      guard.lock();
    }
    if (!written) return Fail(EIO);
    pos += n;
  }
  changed.notify_all();
  return ssize_t(size);
}

}  // namespace simdvb
