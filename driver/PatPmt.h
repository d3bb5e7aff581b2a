// Reads the PAT and one program's PMT through the card's section filters, for the CI host
// front's descrambling. One object per read.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include "platform/core/Types.h"

class CIOCTLBase;

class CPatPmt {
 public:
  // How a section wait behaves: it waits in short slices; between them `idle` runs (may be
  // empty) and a set `cancel` flag (may be null) or a stop request of the calling thread ends
  // the wait as a time-out.
  struct WaitHooks {
    std::function<void()> idle;
    const std::atomic<bool>* cancel = nullptr;
  };
  static constexpr DWORD kSectionWaitMs = 5000;
  static constexpr DWORD kSliceMs = 10;

  CPatPmt() = default;
  virtual ~CPatPmt() = default;
  CPatPmt(const CPatPmt&) = delete;
  CPatPmt& operator=(const CPatPmt&) = delete;

  // The PMT section of the program into buffer (4096 bytes) and its length. FALSE when a
  // filter cannot be opened or the PAT names no such program; TRUE also when the PMT itself did
  // not come (then *length is 0). `device` is the PCI card's (usb FALSE) or the USB box's.
  BOOL ReadPmt(CIOCTLBase* device, uint16_t programNumber, BYTE* buffer, uint16_t* length,
               BOOL usb, const WaitHooks& hooks);

  uint16_t GetPmtPid() const { return m_wPmtPid; }
  uint16_t GetProgramNumber() const { return m_wProgramNumber; }

  // The PMT PID of the program in a PAT section (the section's own length is believed only as
  // far as the bytes read); 0xFFFF when the section is no current PAT or lacks the program.
  static uint16_t FindPmtPid(const BYTE* pat, size_t length, uint16_t programNumber);

 private:
  struct Filters;
  // Opens a filter on the PID with six filter and mask bytes, waits for one section, closes
  // the filter. The read's result code (0 ok, 11 timed out, others failed); -1 when the filter
  // did not open.
  int ReadOne(Filters& filters, uint16_t pid, const BYTE filter[6], const BYTE mask[6],
              BYTE* buffer, uint16_t* length, const WaitHooks& hooks);

  uint16_t m_wPmtPid = 0xFFFF;
  uint16_t m_wProgramNumber = 0;
};
