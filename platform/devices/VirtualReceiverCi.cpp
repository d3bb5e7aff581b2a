// The virtual receiver's local-bus side: the infrared input and the Common Interface slot, as
// the PCI card's DEBI bus and the USB box's vendor requests reach them.
#include <algorithm>

#include "platform/devices/DeviceBackend_p.h"
#include "platform/devices/DeviceEvent.h"
#include "platform/devices/Products.h"
#include "platform/devices/VirtualReceiver.h"

namespace platform {
namespace {

// Byte reads of the logic address answer this value, while word reads of the same address give the
// infrared register (DebiRead).
constexpr uint8_t kLogicVersion = 0xA0;
constexpr uint8_t kStatusModulePresent = 0x08;
// Counted in queue entries: up to 64 codes for a USB box, but 32 key frames for a PCI card, where
// each key takes two words.
constexpr size_t kMaxQueuedIr = 64;
constexpr uint16_t kCisBlockBytes = 256;

}  // namespace

// Takes m_lock itself, so it must not be called with the lock held. The readers below take no lock
// and rely on their caller for it. Both queues are first in, first out.
bool VirtualReceiver::InjectInfraredCode(uint32_t code) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_removed || !m_state.irEvent) return false;
  int words = 1;
  if (FindFamily(m_config.family)->usb) {
    if (m_irCodes.size() >= kMaxQueuedIr) return false;
    m_irCodes.push_back(code);
  } else {
    // Room for both halves is checked before either is queued, so a full queue never leaves half a
    // frame behind.
    if (m_irWords.size() + 2 > kMaxQueuedIr) return false;
    // The card's register gives an RC-5 frame in two halves of six bits (bits 8-13): the
    // command first (bit 14 set), then address and toggle; bit 15 is the same in both halves
    // and flips from frame to frame.
    uint16_t frame = m_irToggle ? 0x8000 : 0;
    // Flipped only for a frame that is really queued. For code 0x3045 (address 1, command 5) the
    // first frame is 0x4500, 0x0100; the same key again gives 0xC500, 0x8100, which a driver can
    // tell from a held key.
    m_irToggle = !m_irToggle;
    m_irWords.push_back(frame | 0x4000 | uint16_t((code & 0x3F) << 8));
    m_irWords.push_back(frame | uint16_t(((code >> 6) & 0x3F) << 8));
    words = 2;
  }
  for (int i = 0; i < words; ++i) SignalDeviceEvent(m_state.irEvent);
  return true;
}

// An empty queue is a success with no bytes, not an error. Otherwise one code is handed out per
// call, and the event stays signaled while more wait, so a driver that waits again wakes for the
// next one.
bool VirtualReceiver::ReadIrCode(Reply* reply) {
  if (m_irCodes.empty()) return true;  // nothing ready: an empty answer
  AppendLe32(reply, m_irCodes.front());
  m_irCodes.erase(m_irCodes.begin());
  if (!m_irCodes.empty() && m_state.irEvent) KeepDeviceEventSignaled(m_state.irEvent);
  return true;
}

// The listening state is read inside m_irSocketLock, so of two concurrent calls the later one acts
// on the newer state and the socket ends up matching it. Calling it again without a change does
// nothing.
void VirtualReceiver::UpdateInfraredSocket() {
  std::lock_guard<std::mutex> socketGuard(m_irSocketLock);
  bool listening;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    listening = !m_removed && m_state.irEvent != 0;
  }
  if (!listening) {
    m_irSocket.reset();
  } else if (!m_irSocket) {
    // Without the socket the keys still arrive through InjectInfraredCode; the failure is
    // traced by the socket.
    m_irSocket = InfraredSocket::Open(
        m_config.name, [this](uint32_t code) { return InjectInfraredCode(code); });
  }
}

// The request is a little-endian 16-bit address. Word access exists only for the infrared
// register; byte access covers the logic version, the CI status and the module's address spaces.
bool VirtualReceiver::DebiRead(const uint8_t* in, uint32_t inSize, bool word, Reply* reply) {
  if (inSize < 2) return false;
  uint16_t address = ctl::ReadLe16(in);
  if (word) {
    if (address != ctl::kDebiLogic) return false;
    if (!m_irWords.empty()) {
      m_lastIrWord = m_irWords.front();
      m_irWords.erase(m_irWords.begin());
      if (!m_irWords.empty() && m_state.irEvent) KeepDeviceEventSignaled(m_state.irEvent);
    }
    // With nothing queued the register repeats the last word, or 0 before the first key, so a
    // surplus read sees an old frame half and not an error.
    AppendLe16(reply, m_lastIrWord);
    return true;
  }
  int value;
  if (address == ctl::kDebiLogic) {
    value = kLogicVersion;
  } else if (address == ctl::kDebiCiControl) {
    // Reading this address gives the slot's status, not the value last written to it; that one is
    // kept in m_state.ciControl.
    value = (m_ciSlot && m_ciSlot->ModulePresent()) ? kStatusModulePresent : 0;
  } else {
    value = ModuleRead(address);
  }
  // ModuleRead reports an empty slot or a bad address as a negative value; the whole request then
  // fails, so the driver never sees it as data.
  if (value < 0) return false;
  reply->push_back(static_cast<uint8_t>(value));
  return true;
}

// Two address bytes, low byte first, then the value. Writes to the card's own registers succeed
// with an empty slot too; module addresses need a module.
bool VirtualReceiver::DebiWrite(const uint8_t* in, uint32_t inSize) {
  if (inSize < 3) return false;
  uint16_t address = ctl::ReadLe16(in);
  uint8_t value = in[2];
  if (address == ctl::kDebiLogic) return true;  // clears interrupt bits: none are raised
  if (address == ctl::kDebiCiControl) {
    WriteCiControl(value);
    return true;
  }
  return ModuleWrite(address, value);
}

void VirtualReceiver::WriteCiControl(uint8_t value) {
  uint8_t changed = m_state.ciControl ^ value;
  m_state.ciControl = value;
  // Bit 0 is the module's reset line, and only a change of it is passed on: writing 1, 1, 0 calls
  // SetReset(true) once and SetReset(false) once. Other bits are just remembered.
  if ((changed & 1) && m_ciSlot) m_ciSlot->SetReset(value & 1);
}

// Shared by the PCI and USB paths. The address carries the space in its upper part and the offset
// in the rest; the I/O space has four registers, 0 to 3. Returns -1 where nothing answers.
int VirtualReceiver::ModuleRead(uint16_t address) {
  if (!m_ciSlot || !m_ciSlot->ModulePresent()) return -1;
  uint16_t offset = address & ctl::kDebiOffsetMask;
  switch (address & ctl::kDebiSpaceMask) {
    case ctl::kDebiSpaceAttribute: return m_ciSlot->ReadAttribute(offset);
    case ctl::kDebiSpaceIo: return offset <= 3 ? m_ciSlot->ReadIo(uint8_t(offset)) : -1;
    default: return -1;
  }
}

bool VirtualReceiver::ModuleWrite(uint16_t address, uint8_t value) {
  if (!m_ciSlot || !m_ciSlot->ModulePresent()) return false;
  uint16_t offset = address & ctl::kDebiOffsetMask;
  switch (address & ctl::kDebiSpaceMask) {
    case ctl::kDebiSpaceAttribute: return m_ciSlot->WriteAttribute(offset, value);
    case ctl::kDebiSpaceIo: return offset <= 3 && m_ciSlot->WriteIo(uint8_t(offset), value);
    default: return false;
  }
}

bool VirtualReceiver::VendorRequest(const uint8_t* in, uint32_t inSize, Reply* reply) {
  if (inSize < 1) return false;
  uint8_t request = in[0];
  // d may point past the input when n is 0, so each case checks n before it reads an argument.
  const uint8_t* d = in + 1;
  uint32_t n = inSize - 1;
  bool present = m_ciSlot && m_ciSlot->ModulePresent();
  switch (request) {
    case ctl::kCiCardDetect:
      // An empty slot is a valid answer here, whereas the register and attribute accesses below
      // fail without a module.
      reply->push_back(present ? 1 : 0);
      return true;
    case ctl::kCiReadIo: {
      if (n < 1) return false;
      int v = ModuleRead(uint16_t(ctl::kDebiSpaceIo | d[0]));
      if (v < 0) return false;
      *reply = {d[0], uint8_t(v)};
      return true;
    }
    case ctl::kCiWriteIo:
      if (n < 2 || !ModuleWrite(uint16_t(ctl::kDebiSpaceIo | d[0]), d[1])) return false;
      *reply = {d[0], d[1]};
      return true;
    case ctl::kCiReadAttr: {
      if (n < 2) return false;
      // The attribute address comes high byte first and only 12 bits count: arguments 0x12, 0x34
      // address offset 0x234. The reply still echoes 0x12 as it was sent.
      int v = ModuleRead(uint16_t(ctl::kDebiSpaceAttribute | (d[0] & 0x0F) << 8 | d[1]));
      if (v < 0) return false;
      *reply = {d[0], d[1], uint8_t(v)};
      return true;
    }
    case ctl::kCiWriteAttr:
      if (n < 3 ||
          !ModuleWrite(uint16_t(ctl::kDebiSpaceAttribute | (d[0] & 0x0F) << 8 | d[1]), d[2]))
        return false;
      *reply = {d[0], d[1], d[2]};
      return true;
    case ctl::kCiReset:
      if (n < 1) return false;
      // Unlike WriteCiControl, this passes on every request, changed or not, and leaves
      // m_state.ciControl alone.
      if (m_ciSlot) m_ciSlot->SetReset(d[0] != 0);
      reply->push_back(d[0] ? 1 : 0);
      return true;
    case ctl::kCiSetVideoPort:
      if (n < 1) return false;
      m_state.videoPort = d[0] ? 1 : 0;
      reply->push_back(uint8_t(m_state.videoPort));
      return true;
    default:
      return VendorBlock(request, d, n, reply);
  }
}

// The block transfers: the box collects a block from the module (the CIS, or what the data
// register holds) and hands it out 32 bytes at a time, and the other way round.
bool VirtualReceiver::VendorBlock(uint8_t request, const uint8_t* d, uint32_t n, Reply* reply) {
  // m_ciReceive, m_ciReceivePos and m_ciSend carry a transfer across requests. Reading is one
  // collecting request, then kCiGetData until the announced size is fetched; writing is
  // kCiWriteIoBlock, kCiPutData per chunk, then kCiDoIoWrite. Sizes travel high byte first.
  switch (request) {
    case ctl::kCiReqAttrBlock: {
      m_ciReceive.clear();
      m_ciReceivePos = 0;
      for (uint16_t i = 0; i < kCisBlockBytes; ++i) {
        // The CIS occupies only the even addresses of attribute memory, so 256 bytes are gathered
        // from offsets 0 to 510.
        int v = ModuleRead(uint16_t(ctl::kDebiSpaceAttribute | (2 * i)));
        if (v < 0) return false;
        m_ciReceive.push_back(uint8_t(v));
      }
      *reply = {uint8_t(kCisBlockBytes >> 8), uint8_t(kCisBlockBytes & 0xFF)};
      return true;
    }
    case ctl::kCiGetData: {
      // A chunk is always full length, padded with zeros: a 40-byte block comes as 32 bytes, then
      // 8 bytes and 24 zeros. Only the size announced earlier tells the host where the data ends.
      reply->assign(ctl::kCiBlockChunk, 0);
      for (size_t i = 0; i < ctl::kCiBlockChunk && m_ciReceivePos < m_ciReceive.size(); ++i)
        (*reply)[i] = m_ciReceive[m_ciReceivePos++];
      return true;
    }
    case ctl::kCiReadIoBlock: {
      // The module's size registers, low byte in 2 and high byte in 3, are read before the data:
      // 0x10 and 0x01 mean 272 bytes.
      int ls = ModuleRead(ctl::kDebiSpaceIo | 2), ms = ModuleRead(ctl::kDebiSpaceIo | 3);
      if (ls < 0 || ms < 0) return false;
      size_t size = std::min<size_t>(size_t(ms) << 8 | size_t(ls), ctl::kCiBlockMax);
      m_ciReceive.clear();
      m_ciReceivePos = 0;
      for (size_t i = 0; i < size; ++i) {
        // Every byte comes from the same data register, so the offset does not advance.
        int v = ModuleRead(ctl::kDebiSpaceIo);
        if (v < 0) return false;
        m_ciReceive.push_back(uint8_t(v));
      }
      *reply = {uint8_t(size >> 8), uint8_t(size & 0xFF)};
      return true;
    }
    case ctl::kCiWriteIoBlock:
      m_ciSend.clear();
      return true;
    case ctl::kCiPutData:
      // Short chunks are refused, and the limit is tested before inserting, so m_ciSend never
      // exceeds kCiBlockMax.
      if (n < ctl::kCiBlockChunk || m_ciSend.size() + ctl::kCiBlockChunk > ctl::kCiBlockMax)
        return false;
      m_ciSend.insert(m_ciSend.end(), d, d + ctl::kCiBlockChunk);
      return true;
    case ctl::kCiDoIoWrite: {
      if (n < 2) return false;
      // The requested size cuts off the padding of the last chunk: 40 after two chunks sends 40 of
      // the 64 bytes. A size larger than what was put is reduced to that, and the reply tells the
      // size used.
      size_t size = std::min<size_t>(size_t(d[0]) << 8 | d[1], m_ciSend.size());
      // The module must learn the size before the first data byte arrives.
      if (!ModuleWrite(ctl::kDebiSpaceIo | 3, uint8_t(size >> 8)) ||
          !ModuleWrite(ctl::kDebiSpaceIo | 2, uint8_t(size & 0xFF)))
        return false;
      for (size_t i = 0; i < size; ++i)
        if (!ModuleWrite(ctl::kDebiSpaceIo, m_ciSend[i])) return false;
      m_ciSend.clear();
      *reply = {uint8_t(size >> 8), uint8_t(size & 0xFF)};
      return true;
    }
    default:
      return false;
  }
}

}  // namespace platform
