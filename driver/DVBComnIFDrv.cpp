// The stack's DRV layer and the physical access under it: the PCI card reaches its CI slot over
// the local bus (DEBI), the USB box through vendor requests. Called by the stack with the stack
// lock held. Access failures inside a command are not reported to the stack (it checks what it
// reads); a failed read reads 0xFF, as an empty bus does.
#include <algorithm>
#include <cstring>

#include "driver/DVBComnIF.h"
#include "driver/IOCTLMrl2.h"
#include "driver/IOCTLUsb2.h"
#include "foundation/Trace.h"
#include "platform/devices/ControlCodes.h"

namespace {

using namespace platform::ctl;

// A bus address is built from three fields that do not overlap: the offset in bits 0 to 11, the
// space in bits 12 and 13, the slot in bits 14 and 15. Offset 0x123 in attribute space of slot 0
// is 0x3123.
constexpr WORD kSpaceAttribute = 0x3000;
constexpr WORD kSpaceIo = 0x1000;
constexpr WORD kSpaceMask = 0x3000;
constexpr WORD kSlotMask = 0xC000;
constexpr WORD kOffsetMask = 0x0FFF;
constexpr WORD kControlRegister = 0x0000;
constexpr WORD kLogicRegister = 0x4000;
// CardDetect answers with this bit on both paths: the PCI card reads it from its control register,
// the USB path makes it up from the box's answer.
constexpr BYTE kModulePresent = 0x08;
constexpr BYTE kInterruptMask = 0xC0;
// The DEBI timeout value of each access class.
constexpr int32_t kDebiTimeouts[8] = {15, 11, 9, 7, 6, 4, 3, 1};
// Indexes into kDebiTimeouts: module accesses run with value 11, control and logic registers with
// value 1.
constexpr int kClassModule = 1;
constexpr int kClassControl = 7;

}  // namespace

// --- primitives ---

void CDVBComnIF::SetSpace(WORD space) {
  // The slot bits stay as they are. The argument is not masked, so it must be one of the kSpace
  // values.
  m_wAddressMode = static_cast<WORD>((m_wAddressMode & ~kSpaceMask) | space);
}

// The last class is remembered, so a run of accesses of one class programs the card once; force
// sends the value even when the class is unchanged. The mask keeps the index inside the table.
void CDVBComnIF::SetTimeoutClass(int timeoutClass, bool force) {
  if (timeoutClass == m_nTimeoutClass && !force) return;
  m_nTimeoutClass = timeoutClass;
  if (m_pIOCTLMrl2) m_pIOCTLMrl2->DebiSetTimeout(kDebiTimeouts[timeoutClass & 7]);
}

// Any result but 0 becomes -1. Several callers ignore it, which is why they clear their answer
// buffers beforehand.
int CDVBComnIF::UsbRequest(BYTE request, const BYTE* data, BYTE n, BYTE* answer, BYTE m) {
  if (!m_pIOCTLUsb2) return -1;
  return m_pIOCTLUsb2->VendorRequest(request, data, n, answer, m) == 0 ? 0 : -1;
}

// The space comes from m_wAddressMode, so SetSpace must have been called first. Offsets are cut to
// 12 bits: 0x1234 addresses 0x234.
int CDVBComnIF::WriteModuleByte(WORD offset, BYTE value) {
  SetTimeoutClass(kClassModule);
  const WORD address = static_cast<WORD>((offset & kOffsetMask) | m_wAddressMode);
  if (!m_bUsb) {
    if (!m_pIOCTLMrl2) return -1;
    return m_pIOCTLMrl2->DebiWriteByte(address, value) ? 0 : -1;
  }
  BYTE answer[3] = {};
  switch (m_wAddressMode & kSpaceMask) {
    case kSpaceAttribute: {
      // The request code already names the space, so its two bits are taken out of the high byte:
      // address 0x3102 is sent as 0x01, 0x02.
      const BYTE data[3] = {BYTE((address >> 8) & ~0x30), BYTE(address), value};
      return UsbRequest(kCiWriteAttr, data, 3, answer, 3);
    }
    case kSpaceIo: {
      // Only the low address byte travels, so I/O offsets on the box reach no further than 0xFF.
      const BYTE data[2] = {BYTE(address), value};
      return UsbRequest(kCiWriteIo, data, 2, answer, 2);
    }
    default:
      return 0;
  }
}

// Returns 0 to 255, or -1 on failure; the int keeps a real 0xFF apart from a failed access.
int CDVBComnIF::ReadModuleByte(WORD offset) {
  SetTimeoutClass(kClassModule);
  const WORD address = static_cast<WORD>((offset & kOffsetMask) | m_wAddressMode);
  if (!m_bUsb) {
    if (!m_pIOCTLMrl2) return -1;
    BOOL failed = FALSE;
    BYTE value = m_pIOCTLMrl2->DebiReadByte(address, &failed);
    return failed ? -1 : value;
  }
  BYTE answer[3] = {};
  switch (m_wAddressMode & kSpaceMask) {
    case kSpaceAttribute: {
      const BYTE data[2] = {BYTE((address >> 8) & ~0x30), BYTE(address)};
      // The value is the last byte of the answer: the third one here, the second one for I/O.
      return UsbRequest(kCiReadAttr, data, 2, answer, 3) == 0 ? answer[2] : -1;
    }
    case kSpaceIo: {
      const BYTE data[1] = {BYTE(address)};
      return UsbRequest(kCiReadIo, data, 1, answer, 2) == 0 ? answer[1] : -1;
    }
    default:
      return 0;
  }
}

BYTE CDVBComnIF::ReadModuleByteOrFF(WORD offset) {
  int v = ReadModuleByte(offset);
  return v < 0 ? 0xFF : static_cast<BYTE>(v);
}

// Takes a full bus address and leaves m_wAddressMode out of it, so the space selected for the
// module does not matter here.
int CDVBComnIF::ReadLogicByte(WORD address) {
  if (!m_pIOCTLMrl2) return -1;
  SetTimeoutClass(kClassControl);
  BOOL failed = FALSE;
  BYTE value = m_pIOCTLMrl2->DebiReadByte(address, &failed);
  return failed ? -1 : value;
}

int CDVBComnIF::WriteControl(BYTE value) {
  if (m_bUsb) return 0;
  if (!m_pIOCTLMrl2) return -1;
  SetTimeoutClass(kClassControl);
  return m_pIOCTLMrl2->DebiWriteByte(kControlRegister, value) ? 0 : -1;
}

// On the card the whole control register comes back, so callers must mask the result with
// kModulePresent, after checking for -1.
int CDVBComnIF::CardDetect() {
  if (m_bUsb) {
    BYTE answer = 0;
    if (UsbRequest(kCiCardDetect, nullptr, 0, &answer, 1) != 0) return -1;
    return answer == 1 ? kModulePresent : 0;
  }
  return ReadLogicByte(kControlRegister);
}

int CDVBComnIF::ModuleReset(bool on) {
  if (m_bUsb) {
    const BYTE data[1] = {BYTE(on ? 1 : 0)};
    BYTE answer = 0;
    return UsbRequest(kCiReset, data, 1, &answer, 1);
  }
  // m_cControl holds the control register's bits between writes. Both raising and releasing the
  // reset also clear bit 1, the one TsEnable sets: 0xC2 becomes 0xC1, then 0xC0. The stream has to
  // be enabled again afterwards.
  m_cControl = static_cast<BYTE>((m_cControl & ~0x03) | (on ? 0x01 : 0));
  return WriteControl(m_cControl);
}

void CDVBComnIF::TsEnable(bool on) {
  if (m_bUsb) return;
  m_cControl = static_cast<BYTE>((m_cControl & ~0x02) | (on ? 0x02 : 0));
  WriteControl(m_cControl);
}

void CDVBComnIF::SetInterruptBits(BYTE mask) {
  if (m_bUsb) return;
  // Bits are only added here, and the mask keeps a caller from touching the reset and stream bits
  // through this path.
  m_cControl = static_cast<BYTE>(m_cControl | (mask & kInterruptMask));
  WriteControl(m_cControl);
}

void CDVBComnIF::ClearInterrupt(BYTE mask) {
  if (m_bUsb || !m_pIOCTLMrl2) return;
  SetTimeoutClass(kClassControl);
  m_pIOCTLMrl2->DebiWriteByte(kLogicRegister, static_cast<BYTE>(mask & kInterruptMask));
}

int CDVBComnIF::ReadLogicVersion() {
  // The card detect request serves as a probe: only a failed request gives -1, an empty slot still
  // gives the fixed version.
  if (m_bUsb) return CardDetect() < 0 ? -1 : 0xA0;  // the box has no such register
  return ReadLogicByte(kLogicRegister);
}

// A mode already in effect costs no access. The state kept is the one the device answers, not the
// one asked for, and a failed switch leaves it alone, so the next call tries again.
BOOL CDVBComnIF::SwitchVideoPort(int mode) {
  if (mode == m_nVideoPort) return TRUE;
  if (m_bCaLink) {
    // The adapter routes its stream through the module itself; only the state is kept.
    m_nVideoPort = mode ? 1 : 0;
    return TRUE;
  }
  if (m_bUsb) {
    const BYTE data[1] = {BYTE(mode)};
    BYTE answer = 0;
    if (UsbRequest(kCiSetVideoPort, data, 1, &answer, 1) != 0) return FALSE;
    m_nVideoPort = answer ? 1 : 0;
    return TRUE;
  }
  if (!m_pIOCTLMrl2) return FALSE;
  int32_t result = 1;
  if (m_pIOCTLMrl2->SetVideoPort(mode, &result) != 0) return FALSE;
  m_nVideoPort = result ? 1 : 0;
  return TRUE;
}

// --- DRV layer ---

int CDVBComnIF::DrvOpen(int) {
  if (m_bCaLink) return 0;  // the kernel drives the slot; the physical task rests
  // Pending interrupts are cleared before the enable bits are set, so that an old one is not taken
  // for a new one.
  ClearInterrupt(kInterruptMask);
  SetInterruptBits(kInterruptMask);
  m_wAddressMode &= static_cast<WORD>(~kSlotMask);
  SetTimeoutClass(0);
  SetSpace(kSpaceAttribute);
  // The result is dropped: opening succeeds even when the register cannot be read.
  ReadLogicVersion();
  return 0;
}

// Returns 1 for a command carried out and -1 for one refused. The slot bits are cleared each time,
// so every command addresses slot 0 whatever slot is passed.
int CDVBComnIF::DrvIoctl(int, int command, DrvIoctlRecord& record) {
  m_wAddressMode &= static_cast<WORD>(~kSlotMask);
  switch (command) {
    case DRV_READ_ATTR:
      return AttributeRead(record);
    case DRV_WRITE_ATTR:
      if (!record.data && record.length) return -1;
      SetSpace(kSpaceAttribute);
      for (WORD i = 0; i < record.length; ++i)
        WriteModuleByte(static_cast<WORD>(record.address + i), record.data[i]);
      record.count = static_cast<WORD>(record.length + 1);
      return 1;
    case DRV_READ_REG:
      return IoRead(record);
    case DRV_WRITE_REG:
      return IoWrite(record);
    case DRV_CARD_DETECT: {
      if (record.operation != 1) return -1;
      int status = CardDetect();
      // The sign is tested first because -1 has all bits set and would otherwise read as a module
      // present.
      record.value = (status >= 0 && (status & kModulePresent)) ? 1 : 0;
      return 1;
    }
    case DRV_CONTROL:
      return Control(record);
    default:
      return -1;
  }
}

// The card path reads from record.address in steps of two: 4 bytes from 0 come from 0, 2, 4 and 6.
// The box path does not use the address; the box supplies the data in chunks.
int CDVBComnIF::AttributeRead(DrvIoctlRecord& record) {
  if (!record.data && record.length) return -1;
  SetSpace(kSpaceAttribute);
  if (!m_bUsb) {
    // Attribute memory sits on even addresses.
    for (WORD i = 0; i < record.length; ++i)
      record.data[i] = ReadModuleByteOrFF(static_cast<WORD>(record.address + 2 * i));
    record.count = record.length;
    return 1;
  }
  BYTE chunk[kCiBlockChunk] = {};
  if (record.length < 2) {
    // A single byte is the configuration register, fetched without a new block request.
    UsbRequest(kCiGetData, nullptr, 0, chunk, kCiBlockChunk);
    if (record.length) record.data[0] = chunk[0];
    record.count = record.length;
    return 1;
  }
  BYTE size[2] = {};
  // This request has to come before the chunks are fetched. The size it answers is not used;
  // record.length sets how much is read.
  UsbRequest(kCiReqAttrBlock, nullptr, 0, size, 2);
  for (WORD pos = 0; pos < record.length; pos = static_cast<WORD>(pos + kCiBlockChunk)) {
    std::memset(chunk, 0, sizeof chunk);
    UsbRequest(kCiGetData, nullptr, 0, chunk, kCiBlockChunk);
    // The last chunk is cut to what is left, so the copy stays inside the caller's buffer.
    size_t n = std::min<size_t>(kCiBlockChunk, record.length - pos);
    std::memcpy(record.data + pos, chunk, n);
  }
  record.count = record.length;
  return 1;
}

// The box reads a whole block from the data register when the host asks for its size.
int CDVBComnIF::UsbFetchReceiveArea() {
  // The old block is dropped first, so a failed fetch cannot leave its bytes to be read as new
  // ones.
  m_usbReceive = UsbArea{};
  BYTE size[2] = {};
  if (UsbRequest(kCiReadIoBlock, nullptr, 0, size, 2) != 0) return -1;
  m_usbReceive.sizeMs = size[0];
  m_usbReceive.sizeLs = size[1];
  // Only the copy is limited to the area; the two size bytes stay as the box reported them.
  const size_t total = std::min(m_usbReceive.Size(), kUsbArea);
  BYTE chunk[kCiBlockChunk];
  for (size_t pos = 0; pos < total; pos += kCiBlockChunk) {
    std::memset(chunk, 0, sizeof chunk);
    if (UsbRequest(kCiGetData, nullptr, 0, chunk, kCiBlockChunk) != 0) break;
    std::memcpy(m_usbReceive.data.data() + pos, chunk, std::min(kCiBlockChunk, total - pos));
  }
  return 0;
}

int CDVBComnIF::IoRead(DrvIoctlRecord& record) {
  if (!record.data) return -1;
  SetSpace(kSpaceIo);
  // On the box, reading the low size byte fetches the whole block, and the high byte and DrvRead
  // are then served from that copy. The low byte must therefore be read first.
  if (m_bUsb && record.address == CI_REG_SIZE_LOW) {
    *record.data = UsbFetchReceiveArea() == 0 ? m_usbReceive.sizeLs : 0xFF;
    return 1;
  }
  if (m_bUsb && record.address == CI_REG_SIZE_HIGH) {
    *record.data = m_usbReceive.sizeMs;
    return 1;
  }
  *record.data = ReadModuleByteOrFF(record.address);
  return 1;
}

int CDVBComnIF::IoWrite(DrvIoctlRecord& record) {
  if (!record.data) return -1;
  SetSpace(kSpaceIo);
  // The size bytes are only kept here, until DrvWrite sends them with the data: for 300 bytes
  // (0x012C) the low byte is 0x2C and the high byte 0x01. Both must be written before DrvWrite.
  if (m_bUsb && record.address == CI_REG_SIZE_LOW) {
    m_usbSend.sizeLs = *record.data;
    return 1;
  }
  if (m_bUsb && record.address == CI_REG_SIZE_HIGH) {
    m_usbSend.sizeMs = *record.data;
    return 1;
  }
  WriteModuleByte(record.address, *record.data);
  return 1;
}

int CDVBComnIF::Control(DrvIoctlRecord& record) {
  switch (record.operation) {
    case DRV_CONTROL_TS_ROUTE:
      TsEnable(record.value != 0);
      return 1;
    case DRV_CONTROL_RESET:
      SoftReset(record.value != 0);
      return 1;
    default:
      return -1;
  }
}

// The reset line, raised and then released by the card manager, which keeps the time between
// (the module starts afresh on the release).
void CDVBComnIF::SoftReset(bool hold) {
  if (hold) {
    WriteDebugOutput("#############################\n");
    WriteDebugOutput("#############################\n");
    WriteDebugOutput("### Soft reset ##############\n");
    ModuleReset(true);
    m_bResetHeld = true;
    return;
  }
  ModuleReset(false);
  m_bResetHeld = false;
  WriteDebugOutput("#############################\n");
  WriteDebugOutput("#############################\n");
  // The flag stays set through CI_InitLib and ApplyConfiguration, so it must not be cleared
  // between them.
  m_bReInit = TRUE;
  m_pCIDriver->CI_InitLib();
  // CI_InitLib wrote the defaults; the host's words go back in.
  ApplyConfiguration();
  m_bReInit = FALSE;
}

int CDVBComnIF::DrvWrite(int, WORD length, const BYTE* data) {
  if (!data) return -1;
  SetSpace(kSpaceIo);
  if (!m_bUsb) {
    for (WORD i = 0; i < length; ++i) WriteModuleByte(CI_REG_DATA, data[i]);
    return length;
  }
  const size_t n = std::min<size_t>(length, kUsbArea);
  std::memcpy(m_usbSend.data.data(), data, n);
  UsbRequest(kCiWriteIoBlock, nullptr, 0, nullptr, 0);
  // Whole chunks are sent, so the last one may read past n; the area must extend to the next
  // multiple of kCiBlockChunk. The box learns the true size from the request after the loop.
  for (size_t pos = 0; pos < n; pos += kCiBlockChunk)
    UsbRequest(kCiPutData, m_usbSend.data.data() + pos, kCiBlockChunk, nullptr, 0);
  const BYTE size[2] = {m_usbSend.sizeMs, m_usbSend.sizeLs};
  BYTE written[2] = {};
  UsbRequest(kCiDoIoWrite, size, 2, written, 2);
  // The size bytes go too, so each block needs its size written anew.
  m_usbSend = UsbArea{};
  return length;
}

// On the box each call copies from the start of the fetched block and consumes nothing, so a block
// must be taken in one call. On the card every byte is read from the same data register.
int CDVBComnIF::DrvRead(int, WORD length, BYTE* buffer) {
  if (!buffer) return -1;
  SetSpace(kSpaceIo);
  for (WORD i = 0; i < length; ++i) {
    if (m_bUsb) {
      buffer[i] = i < kUsbArea ? m_usbReceive.data[i] : 0;
    } else {
      buffer[i] = ReadModuleByteOrFF(CI_REG_DATA);
    }
  }
  return length;
}
