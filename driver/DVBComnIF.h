// The Common Interface host front of one card: joins the EN 50221 stack to the low-cost PCI
// card (slot on the card's local bus, DEBI), the maker's USB box (slot behind vendor requests)
// or a Linux DVB adapter whose CA device runs the slot in link mode (the kernel brings the
// module up and frames the link layer; the stack then runs from its transport layer up). It
// owns the stack, pumps it from its own worker thread every 10 ms, turns the
// stack's host messages into calls of the application's host callbacks, starts and stops
// descrambling of one service by reading that service's PMT through the driver's section
// filters, re-checks that PMT every 5000 ms, switches the transport stream through the module
// or around it, and performs every physical access of the stack's DRV layer.
//
// Threads and locks:
// - The worker calls CI_MainLoop and the periodic PMT check; the host callbacks run on it, with
//   the stack lock held: they must return quickly and must not call back into this object.
// - Any thread may call the ICIHostFront operations. The stack lock is held only around calls
//   into the stack; PAT and PMT reads (up to two 5000 ms section waits) run under the PMT lock
//   alone, so the stack keeps running meanwhile. Lock order: PMT lock, then stack lock.
// - On a CA device the worker reads and writes the device outside the stack lock (TPDUs the
//   stack sends wait in a queue for the end of its round), so no caller of the stack waits on
//   the device.
// - Close wakes a section wait in progress, waits until the worker has ended and every call in
//   progress has left, and frees nothing before.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "driver/BdaApi.h"
#include "driver/CardServices.h"
#include "driver/ci/CIDriver.h"
#include "driver/ci/CiHost.h"
#include "foundation/TickTimeout.h"
#include "platform/threads/Wait.h"

class CIOCTLBase;
class CIOCTLMrl2;
class CIOCTLUsb2;

class CDVBComnIF final : public ICIHostFront, public CCiHost {
 public:
  static constexpr DWORD kPmtCheckMs = 5000;
  static constexpr size_t kPmtSize = 4096;
  static constexpr size_t kUsbArea = 512;

  // The device object is borrowed from the API's handle and must outlive this object: the PCI
  // card's (usb FALSE) or the USB box's (usb TRUE). The environment's sleep serves the host
  // front's own waits too (tests shorten them).
  CDVBComnIF(CIOCTLBase* device, const CIHostCallbacks& callbacks, BOOL usb,
             CiEnvironment environment = {});
  ~CDVBComnIF() override;

  // --- ICIHostFront (slots counted from 0) ---
  // 0 ready; 6 when the stack does not initialise, the card's logic is not the expected one or
  // the worker cannot start.
  int Open() override;
  int Close() override;
  // Program number 0 stops every service. 0 ok; 5 PMT not read; 2 no stack; 7 refused.
  int StartStopDescrambling(uint16_t programNumber, CIOCTLBase* device) override;
  int EnterMenu(int slot) override;
  int GetSlotStatus(int slot) override;
  int Answer(int slot, const char* text, int length) override;
  int MenuAnswer(int slot, int choice) override;
  int CloseMMI(int slot);
  // Cuts the text at its first CR/LF code (see bdaapiCIConvertCharBuf).
  static void ConvertCharBuf(char* text, int length, int* newLength) {
    CiConvertCharBuf(text, length, newLength);
  }

  // --- CCiHost: the stack's DRV layer and its host messages (stack lock held) ---
  int DrvOpen(int slot) override;
  int DrvWrite(int slot, WORD length, const BYTE* data) override;
  int DrvRead(int slot, WORD length, BYTE* buffer) override;
  int DrvIoctl(int slot, int command, DrvIoctlRecord& record) override;
  WORD CI_MessageHandler(BYTE slot, BYTE type, const BYTE* data, WORD length) override;
  // The stack's TPDUs on a CA device in link mode: queued for the worker.
  int TpduWrite(int slot, BYTE tcid, const BYTE* tpdu, WORD length) override;

  // The period of the PMT re-check (default kPmtCheckMs; tests shorten it).
  void SetPmtCheckInterval(DWORD ms);

  // The transport stream's path: -1 not set yet, 0 around the module, 1 through it.
  int GetVideoPort() const { return m_nVideoPort.load(); }
  BOOL IsWorkerRunning() const { return m_nWorkerState.load() == WORKER_RUNNING; }
  // TRUE when the slot is the CA device of a Linux DVB adapter in link mode.
  BOOL IsCaLink() const { return m_bCaLink; }
  uint16_t GetDecodedService() const { return m_wDecodedService; }

 private:
  enum : int { WORKER_STOPPED = 0, WORKER_RUNNING = 1, WORKER_STOP = 2 };

  // The CA device in link mode (DVBComnIFLink.cpp): held by another program (waited for), no
  // link yet or none any more, or a module that takes TPDUs. A failed call on the device
  // changes none: it is traced and tried again after a growing pause, and a device that has
  // not answered properly for kCaResetAfterMs gets its module reset, which brings the link up
  // afresh once it is ready. A slot that had a module and reads none is reset again and again
  // (the kernel gives up a module that stays busy through its reset).
  enum CaLinkState : int { CA_LINK_HELD, CA_LINK_DOWN, CA_LINK_UP };
  int OpenCaLink(uint32_t flags);
  // Worker, outside the stack lock: the slot's state every kCaSlotCheckMs, then the TPDUs
  // that wait; after the stack's round, the TPDUs it sent (kept until the device takes them).
  void ServiceCaLink();
  void CheckCaSlot();
  void ReceiveCaTpdus();
  void SendCaTpdus();
  void CaLinkUp();
  void CaLinkDown();
  void DropStaleCaTpdus();
  void CaFailure(const char* what);
  void CaSuccess();
  void ResetCaSlot();
  void RecoverCaSlot();
  void TakeFreedCaSlot();
  bool CaPaused() const;

  // Worker.
  BOOL StartWorker();
  void StopWorker();
  void WorkerLoop();
  // One CI_MainLoop at the stack's clock, which advances by the real time since the last one.
  void PumpStack();

  // Descrambling and the PMT (DVBComnIFPmt.cpp).
  int StartDecoding(uint16_t programNumber, const BYTE* section, WORD length);
  void StopDecoding();
  void CheckSetPMT();
  // Reads the service's PMT; `idle` runs between the short section waits (the worker keeps
  // the stack going with it). FALSE when the PAT has no such program.
  BOOL ReadServicePmt(uint16_t programNumber, BYTE* buffer, uint16_t* length,
                      const std::function<void()>& idle);
  BOOL PmtChanged(const BYTE* read, uint16_t readLength) const;

  // Host messages (DVBComnIFMessages.cpp).
  void OnSlotStatus(int slot, const BYTE* data, WORD length);
  void OnLscCommand(int slot, const BYTE* data, WORD length);
  static BOOL ParseConnectionDescriptor(const BYTE* data, WORD length, CI_LSC_DESCRIPTOR* out);
  void ReportDescriptor(int slot, const BYTE* data, WORD length);

  // Physical access (DVBComnIFDrv.cpp). Module addresses are 12-bit offsets.
  void SetSpace(WORD space);
  void SetTimeoutClass(int timeoutClass, bool force = false);
  int WriteModuleByte(WORD offset, BYTE value);
  int ReadModuleByte(WORD offset);
  // The byte, or 0xFF (what an empty bus reads) when the access fails.
  BYTE ReadModuleByteOrFF(WORD offset);
  int WriteControl(BYTE value);
  // A byte of the PCI card's on-board logic (control and status, version); -1 on failure.
  int ReadLogicByte(WORD address);
  int CardDetect();
  int ModuleReset(bool on);
  void TsEnable(bool on);
  void SetInterruptBits(BYTE mask);
  void ClearInterrupt(BYTE mask);
  int ReadLogicVersion();
  BOOL SwitchVideoPort(int mode);
  int UsbRequest(BYTE request, const BYTE* data, BYTE n, BYTE* answer, BYTE m);
  int AttributeRead(DrvIoctlRecord& record);
  int IoRead(DrvIoctlRecord& record);
  int IoWrite(DrvIoctlRecord& record);
  int Control(DrvIoctlRecord& record);
  void SoftReset(bool hold);
  int UsbFetchReceiveArea();
  void ApplyConfiguration();

  std::unique_ptr<CCIDriver> m_pCIDriver;
  CiEnvironment m_env;
  std::atomic<int> m_nVideoPort{-1};
  int m_nTimeoutClass = -1;
  BYTE m_cControl = 0;
  WORD m_wAddressMode = 0;
  bool m_bResetHeld = false;  // the module's reset line is raised (under the stack lock)

  std::mutex m_threadLock;  // worker state, thread and interrupt
  std::condition_variable m_workerEnded;
  std::atomic<int> m_nWorkerState{WORKER_STOPPED};
  std::thread m_worker;
  std::unique_ptr<platform::Interrupt> m_pWorkerInterrupt;
  DWORD m_dwClock = 0;     // the stack's millisecond clock, from 0 (worker only)
  DWORD m_dwLastTick = 0;  // tick of the last advance of the clock (worker only)

  const BOOL m_bUsb;
  std::array<WORD, 16> m_wDecodedPrograms{};
  std::atomic<BOOL> m_bReInit{FALSE};
  std::recursive_mutex m_stackLock;
  std::mutex m_pmtLock;  // section filters, PMT buffers, decoded service, change count
  std::atomic<bool> m_bClosing{false};
  CTickTimeout m_PMTTimer;  // guarded by the PMT lock
  std::array<BYTE, kPmtSize> m_byPMT{};
  uint16_t m_wPMTLength = 0;
  std::array<BYTE, kPmtSize> m_byReadPMT{};
  uint16_t m_wDecodedService = 0;
  int m_nChangeCount = 0;

  CIOCTLMrl2* m_pIOCTLMrl2 = nullptr;
  CIOCTLUsb2* m_pIOCTLUsb2 = nullptr;
  CIHostCallbacks m_callbacks{};
  struct UsbArea {
    BYTE sizeMs = 0;
    BYTE sizeLs = 0;
    std::array<BYTE, kUsbArea> data{};
    size_t Size() const { return size_t(sizeMs) << 8 | sizeLs; }
  };
  UsbArea m_usbReceive;
  UsbArea m_usbSend;

  BOOL m_bCaLink = FALSE;
  int m_nCaLinkState = CA_LINK_DOWN;   // worker only (and Open before it runs)
  DWORD m_dwNextSlotCheck = 0;         // stack clock
  std::deque<CiBlock> m_caOut;         // header and TPDU; under the stack lock
  // The device's trouble (worker only): failed calls since the last good one, the clock of
  // the first of them, the pause before the next try and its end.
  int m_nCaFailures = 0;
  DWORD m_dwCaTroubleSince = 0;
  DWORD m_dwCaPause = 0;
  DWORD m_dwCaRetryAt = 0;
  // The slot's recovery (worker only): a module was in it since the open, the resets sent
  // since it last answered, and the clock of the next one when it is due.
  bool m_bCaModuleSeen = false;
  int m_nCaRecoveries = 0;
  bool m_bCaRecoveryDue = false;
  DWORD m_dwCaRecoverAt = 0;
};

// Makes bdaapiOpenCI create this host front (CardServices.h). The CAM dialog calls it before
// it opens the Common Interface; calling it again changes nothing.
void RegisterCIHostFront();
