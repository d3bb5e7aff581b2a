// The device control requests of the receivers' drivers: codes and the exact buffer layouts.
// These layouts are the wire contract between the card driver classes (driver/) and whatever
// answers them (the virtual receivers or the Linux DVB translation), so both sides use this one
// header. Every multi-byte value is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::ctl {

// Device type 0x23, buffered, any access: (0x23 << 16) | (function << 2).
constexpr uint32_t Code(uint32_t function) { return (0x23u << 16) | (function << 2); }

// One driver's set of codes; 0 marks a request the set does not have.
struct CodeSet {
  uint32_t setRecordState;
  uint32_t getDriverStatus;
  uint32_t setIrEvent;
  uint32_t readIrCode;
  uint32_t getMac;
  uint32_t getUsbSpeed;
  uint32_t withdrawIrEvent;
  uint32_t sendDiseqc;
  uint32_t setAntennaPower;
  uint32_t getHwIdx;
  uint32_t getDrvVersion;
  uint32_t getDeviceIds;
  uint32_t openSectionFilter;
  uint32_t closeSectionFilter;
  uint32_t readSection;
  uint32_t getDvbtFakeMode;
  uint32_t vendorRequest;
  uint32_t debiTimeout;
  uint32_t debiReadByte;
  uint32_t debiWriteByte;
  uint32_t debiReadWord;
  uint32_t setVideoPort;
};

// The maker's USB boxes (and the one code the high-end card answers: withdrawIrEvent).
inline constexpr CodeSet kUsbMaker = {
    Code(0x808), Code(0x809), Code(0x80A), Code(0x80B), Code(0x80C), Code(0x80D), Code(0x80F),
    Code(0x810), Code(0x811), Code(0x813), Code(0x814), Code(0x815), Code(0x818), Code(0x819),
    Code(0x81A), Code(0x81B), Code(0x823), 0,           0,           0,           0,
    0};

// The other vendor's USB box. Antenna power, section filters and vendor requests use the maker's
// codes on this box too.
inline constexpr CodeSet kUsbOther = {
    Code(0x90B), Code(0x90C), Code(0x901), Code(0x902), Code(0x904), Code(0x905), 0,
    Code(0x903), Code(0x811), Code(0x906), Code(0x907), Code(0x908), Code(0x818), Code(0x819),
    Code(0x81A), Code(0x90F), Code(0x823), 0,           0,           0,           0,
    0};

// The PCI cards.
inline constexpr CodeSet kPci = {
    Code(0xD02), Code(0xD05), Code(0xD18), 0,           Code(0xD06), 0,           0,
    Code(0xD1A), 0,           Code(0xD07), Code(0xD19), Code(0xD08), Code(0xD1D), Code(0xD1E),
    Code(0xD1F), Code(0xD20), 0,           Code(0xD09), Code(0xD0A), Code(0xD0B), Code(0xD0C),
    Code(0xD11)};

// DiSEqC request: length, six message bytes (zero-padded), repeat, tone-burst selector
// (0 none, 1 burst A, 2 burst B), polarisation code (1 H, 2 V, 3 L, 4 R). Answer: 1 status byte.
constexpr size_t kDiseqcRequestSize = 10;
constexpr size_t kDiseqcMaxMessage = 6;
constexpr size_t kDiseqcRepeatOffset = 7;
constexpr size_t kDiseqcBurstOffset = 8;
constexpr size_t kDiseqcPolarisationOffset = 9;

// Section filter request: mode (u32), PID (u32), filter[16], mask[16], and the 32-bit id of the
// layer's waitable object that the driver signals once per section ready (see DeviceEvent.h).
// Filter and mask bytes apply to the section's first bytes: table id, the two length bytes,
// table id extension, version byte. Answer: 1 byte, the filter index.
constexpr size_t kSectionFilterRequestSize = 44;
constexpr size_t kSectionFilterModeOffset = 0;
constexpr size_t kSectionFilterPidOffset = 4;
constexpr size_t kSectionFilterBytesOffset = 8;
constexpr size_t kSectionFilterMaskOffset = 24;
constexpr size_t kSectionFilterEventOffset = 40;
constexpr size_t kSectionFilterLength = 16;
constexpr size_t kMaxSectionSize = 4096;

// Seven 32-bit counters: packets out, errors out, total frames, dropped frames, FIFO-full
// errors, packets in, errors in.
constexpr size_t kDriverStatusCounters = 7;
constexpr size_t kDriverStatusSize = kDriverStatusCounters * 4;

// DEBI addresses of the PCI card's on-board logic.
constexpr uint16_t kDebiCiControl = 0x0000;   // CI control (write) and status (read, bit 3 module)
constexpr uint16_t kDebiLogic = 0x4000;       // byte: version and interrupt bits; word: IR code
constexpr uint16_t kDebiSpaceMask = 0x3000;   // address-space bits of a module address
constexpr uint16_t kDebiSpaceAttribute = 0x3000;
constexpr uint16_t kDebiSpaceIo = 0x1000;
constexpr uint16_t kDebiOffsetMask = 0x0FFF;

// USB vendor requests of the Common Interface slot.
enum VendorRequestCode : uint8_t {
  kCiCardDetect = 64,
  kCiReadIo = 65,
  kCiWriteIo = 66,
  kCiReadAttr = 67,
  kCiWriteAttr = 68,
  kCiReset = 69,
  kCiSetVideoPort = 70,
  kCiReqAttrBlock = 71,
  kCiGetData = 72,
  kCiReadIoBlock = 73,
  kCiWriteIoBlock = 74,
  kCiPutData = 75,
  kCiDoIoWrite = 76,
};
constexpr size_t kCiBlockChunk = 32;
constexpr size_t kCiBlockMax = 512;

// The Common Interface slot of a Linux DVB adapter: its CA device (ca0) in link mode, where the
// kernel does the physical and link layers (module reset, CIS, buffer size, LPDUs) and TPDUs
// pass whole. These codes are the platform layer's own; the maker's drivers and the virtual
// receivers know none of them (their requests fail).
//   kCaLinkInfo:  no in-buffer; answer 4 bytes, u32 flags (below). 0: the adapter has no slot
//                 in link mode (no ca0, or ca0 of another kind).
//   kCaLinkReset: no in-buffer, no answer; resets the module (it comes up again by itself).
//   kCaLinkWrite: in-buffer slot, transport connection id, then the TPDU; no answer.
//   kCaLinkRead:  no in-buffer; answer slot, transport connection id and one TPDU of at most
//                 kCaLinkMaxTpdu bytes, or nothing when none waits. Never waits itself.
// A read that is cut short or longer than the limit, and every failed system call, fails the
// request with a trace line.
inline constexpr uint32_t kCaLinkInfo = Code(0xE00);
inline constexpr uint32_t kCaLinkReset = Code(0xE01);
inline constexpr uint32_t kCaLinkWrite = Code(0xE02);
inline constexpr uint32_t kCaLinkRead = Code(0xE03);
enum CaLinkFlag : uint32_t {
  kCaLinkSlot = 1,            // a slot in link mode
  kCaLinkModulePresent = 2,   // a module sits in it
  kCaLinkModuleReady = 4,     // the kernel has brought it up: TPDUs may flow
  kCaLinkHeld = 8,            // ca0 is there but another program has it open (one at a time)
};
constexpr size_t kCaLinkHeader = 2;
constexpr size_t kCaLinkMaxTpdu = 4096;

inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void WriteLe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
inline void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace platform::ctl
