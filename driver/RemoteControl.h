// The card infrared receiver of the low-cost PCI card (family 1) and the USB boxes (families 3
// to 5). The driver signals an event once per code word; CRemoteControl waits on it on a thread
// of its own, reads the word (PCI: one half of an RC-5 frame from the IR register at DEBI
// 0x4000; USB: the 32-bit code) and calls the callback that bdaapiOpenIR registered, on that
// thread. The callback runs with the code's arrival set (platform::ArrivalTick): the tick count
// at which the driver signalled the word that completed it, however late the thread got to it.
//
// The event is a counting device event (an eventfd): each signal stands for one word, so two
// quick words are never merged, and Stop wakes the wait by signalling it too.
//
// Stop: from the moment Stop asks the thread to end, no new callback is started; a callback in
// progress is waited for, up to the time limit. So once Stop (and with it bdaapiCloseIR or
// bdaapiClose) has returned, no callback runs, unless one overran the limit. Linux cannot kill
// a thread: one that misses the limit (stuck in a callback that does not return) is traced,
// left to end on its own and keeps only the state it shares with this object; its exit code
// reads EXIT_FORCED. Before Stop returns it clears the device and callback that thread would
// use (waiting for a device request in progress, which never blocks), so the late thread
// touches neither the device object, which bdaapiClose frees next, nor the callback again.
//
// Threads: the GUI thread creates, stops and deletes the object; the callback runs on the
// receiving thread, must return quickly and hands the code on (see BDAAPI_IR_CALLBACK). Stop
// from inside the callback returns at once; deleting the object from there is allowed too.
#pragma once

#include <memory>
#include <thread>

#include "driver/BdaApiTypes.h"
#include "driver/CardServices.h"

class CRemoteControl : public ICardIrReceiver {
 public:
  enum { STATE_STOPPED = 0, STATE_RUNNING = 1, STATE_STOP_REQUESTED = 2 };
  // Exit codes: the thread ended by itself, or Stop gave it up.
  static constexpr int EXIT_NORMAL = 42;
  static constexpr int EXIT_FORCED = -42;
  // What the destructor gives the thread to end.
  static constexpr DWORD DESTRUCTOR_STOP_MS = 200;

  // Borrow the device object (it outlives the receiver), then start: event, thread and the
  // driver's IR event. IsOk tells whether all of it worked; a NULL callback still runs but is
  // not ok.
  CRemoteControl(CIOCTLMrl2* device, BDAAPI_IR_CALLBACK callback, void* userData);
  CRemoteControl(CIOCTLUsb2* device, BDAAPI_IR_CALLBACK callback, void* userData);
  // Withdraws the driver's event (also when the thread never started), then Stop(200).
  ~CRemoteControl() override;

  // The factory the card driver API is given: SetCardIrFactory(&CRemoteControl::Create).
  static std::unique_ptr<ICardIrReceiver> Create(CIOCTLMrl2* pci, CIOCTLUsb2* usb,
                                                 BDAAPI_IR_CALLBACK callback, void* userData);

  BOOL IsOk() const override { return m_bOk; }
  // The errno of a failed event creation, else 0.
  DWORD GetLastError() const { return m_dwLastError; }

  // Hands the event to the driver (on) or withdraws it (off). FALSE when the request fails.
  BOOL EnableIR(BOOL on);
  // Starts the thread; only from the stopped state, and not while a given-up thread still runs.
  BOOL Start();
  // FALSE when not running. Otherwise asks the thread to end, waits up to timeoutMs for it
  // (not when called on the thread itself) and gives it up when it does not; TRUE.
  BOOL Stop(DWORD timeoutMs);
  BOOL IsRunning() const;
  int GetState() const;
  int GetExitCode() const;  // of the last thread that ended; 0 before any

  // The PCI card's pairing rule: a first-half word (bit 14 set) followed by a second-half word
  // (bit 14 clear) with the same bit 15 gives the frame 0x3000 | second << 6 | first, from the
  // six data bits (8-13) of each. FALSE when the two words are no such pair.
  static BOOL PairWords(uint16_t previous, uint16_t word, uint32_t* code);

  struct Shared;

 private:
  void Init();
  void JoinEndedThread();
  void DetachThread();

  std::shared_ptr<Shared> m_shared;
  std::thread m_thread;  // guarded by the shared lock; joined outside it
  CIOCTLMrl2* const m_pPciDevice;
  CIOCTLUsb2* const m_pUsbDevice;
  const BDAAPI_IR_CALLBACK m_callback;
  void* const m_userData;
  BOOL m_bOk = FALSE;
  DWORD m_dwLastError = 0;
};
