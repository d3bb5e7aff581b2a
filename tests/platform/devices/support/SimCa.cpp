// ca0 of the simulated adapter: one slot in link mode. What the kernel does for the module is
// done here: reset, configuration (the virtual CAM's DVB entry), buffer size negotiation on the
// command interface, and the link layer both ways (LPDUs of the negotiated size, reassembled
// per transport connection).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "tests/platform/devices/support/SimDvb_p.h"

namespace simdvb {
namespace {

using platform::VirtualCam;

constexpr size_t kRxQueue = 64;
constexpr int kBusyTries = 200;  // a module busy for 200 ms fails the write

uint8_t Status(VirtualCam& cam) { return cam.ReadRegister(VirtualCam::REG_COMSTAT); }

// Writes one unit (an LPDU, or the two bytes of the buffer size) through the command interface.
bool WriteUnit(VirtualCam& cam, const Bytes& unit, uint8_t command) {
  cam.WriteRegister(VirtualCam::REG_COMSTAT, uint8_t(command | VirtualCam::CMD_HC));
  if (!(Status(cam) & VirtualCam::STA_FR)) {
    cam.WriteRegister(VirtualCam::REG_COMSTAT, command);
    return false;
  }
  cam.WriteRegister(VirtualCam::REG_SIZE_LOW, uint8_t(unit.size() & 0xFF));
  cam.WriteRegister(VirtualCam::REG_SIZE_HIGH, uint8_t(unit.size() >> 8));
  for (uint8_t b : unit) cam.WriteRegister(VirtualCam::REG_DATA, b);
  bool ok = !(Status(cam) & VirtualCam::STA_WE);
  cam.WriteRegister(VirtualCam::REG_COMSTAT, command);
  return ok;
}

// One unit the module has ready; empty when none.
Bytes ReadUnit(VirtualCam& cam) {
  if (!(Status(cam) & VirtualCam::STA_DA)) return {};
  size_t n = cam.ReadRegister(VirtualCam::REG_SIZE_LOW) |
             size_t(cam.ReadRegister(VirtualCam::REG_SIZE_HIGH)) << 8;
  Bytes unit(n);
  for (auto& b : unit) b = cam.ReadRegister(VirtualCam::REG_DATA);
  return unit;
}

// Brings an inserted module up; false while it is not ready yet (tried again later).
bool BringUp(VirtualCam& cam, CaSlot& slot, uint16_t hostSize) {
  cam.WriteAttribute(VirtualCam::kCorAddress, VirtualCam::kConfigIndex);
  cam.WriteRegister(VirtualCam::REG_COMSTAT, VirtualCam::CMD_RS);
  cam.WriteRegister(VirtualCam::REG_COMSTAT, 0);
  if (!(Status(cam) & VirtualCam::STA_FR)) return false;
  cam.WriteRegister(VirtualCam::REG_COMSTAT, VirtualCam::CMD_SR);
  Bytes size = ReadUnit(cam);
  cam.WriteRegister(VirtualCam::REG_COMSTAT, 0);
  if (size.size() != 2) return false;
  uint16_t module = uint16_t(size[0] << 8 | size[1]);
  slot.negotiated = std::min(module, hostSize);
  if (slot.negotiated < 16) return false;
  if (!WriteUnit(cam, {uint8_t(slot.negotiated >> 8), uint8_t(slot.negotiated & 0xFF)},
                 VirtualCam::CMD_SW))
    return false;
  cam.WriteRegister(VirtualCam::REG_COMSTAT, 0);
  slot.ready = true;
  return true;
}

void Forget(CaSlot& slot) {
  slot.ready = false;
  slot.negotiated = 0;
  slot.reassembly.clear();
  slot.rx.clear();
}

// Takes every LPDU the module has ready; whole TPDUs go to the read queue.
void Drain(VirtualCam& cam, CaSlot& slot) {
  for (Bytes lpdu = ReadUnit(cam); !lpdu.empty(); lpdu = ReadUnit(cam)) {
    if (lpdu.size() < 2 || lpdu.size() > slot.negotiated) continue;  // the kernel drops it
    Bytes& tpdu = slot.reassembly[lpdu[0]];
    tpdu.insert(tpdu.end(), lpdu.begin() + 2, lpdu.end());
    if (lpdu[1] & 0x80) continue;
    Bytes message{0, lpdu[0]};
    message.insert(message.end(), tpdu.begin(), tpdu.end());
    slot.reassembly.erase(lpdu[0]);
    if (slot.rx.size() < kRxQueue) slot.rx.push_back(std::move(message));
  }
}

}  // namespace

bool SimDvb::Impl::CaRefresh(AdapterState& a) {
  CaSlot& slot = a.ca;
  VirtualCam& cam = *a.config.cam;
  bool present = cam.IsInserted();
  if (!present) {
    slot.present = false;
    Forget(slot);
  } else {
    if (!slot.present) {
      // Inserted: the kernel resets the module and starts it up.
      slot.present = true;
      Forget(slot);
      cam.SetReset(true);
      cam.SetReset(false);
    }
    if (!slot.ready && !slot.busy) BringUp(cam, slot, a.config.hostBufferSize);
    if (slot.ready) Drain(cam, slot);
  }
  return !slot.rx.empty() || slot.faults.count(CaFault::ReadError) ||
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
      info->type = int(a.config.caSlotType);
      info->flags = (a.ca.present ? CA_CI_MODULE_PRESENT : 0u) |
                    (a.ca.ready ? CA_CI_MODULE_READY : 0u);
      return 0;
    }
    case CA_RESET:
      ++a.ca.resets;
      a.ca.present = false;  // the next look resets the module and brings it up again
      Forget(a.ca);
      CaRefresh(a);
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
  if (slot.rx.empty()) return Fail(EAGAIN);
  Bytes message = std::move(slot.rx.front());
  slot.rx.pop_front();
  // The kernel cuts a TPDU to the reader's buffer.
  size_t n = std::min(size, message.size());
  if (slot.faults.erase(CaFault::ShortRead)) n = std::min<size_t>(n, 5);
  std::memcpy(buffer, message.data(), n);
  return ssize_t(n);
}

ssize_t SimDvb::Impl::CaWrite(AdapterState& a, const uint8_t* data, size_t size) {
  CaSlot& slot = a.ca;
  if (size < 3 || data[0] != 0) return Fail(EINVAL);
  if (slot.faults.erase(CaFault::WriteError)) return Fail(EIO);
  CaRefresh(a);
  if (!slot.ready) return Fail(EINVAL);  // the kernel takes TPDUs for a running slot only
  if (slot.busy) {
    Drain(*a.config.cam, slot);
    return Fail(EIO);
  }
  VirtualCam& cam = *a.config.cam;
  const size_t room = slot.negotiated - 2;
  const size_t length = size - 2;
  for (size_t pos = 0; pos < length;) {
    size_t n = std::min(room, length - pos);
    Bytes lpdu{data[1], uint8_t(pos + n < length ? 0x80 : 0x00)};
    lpdu.insert(lpdu.end(), data + 2 + pos, data + 2 + pos + n);
    int tries = 0;
    for (;;) {
      // A module with data to give is read first: it may have one buffer only.
      Drain(cam, slot);
      if (WriteUnit(cam, lpdu, 0)) break;
      if (++tries >= kBusyTries) return Fail(EIO);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pos += n;
  }
  changed.notify_all();
  return ssize_t(size);
}

}  // namespace simdvb
