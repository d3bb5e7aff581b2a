// The infrared receivers of the open TV receiver: the card's (card driver API), a USB receiver
// (UsbIr.h) and the WinLIRC client (LircClient.h). Every accepted infrared frame becomes one
// remote message "BDA_REMOTE_MSG_%s" to the main window, wParam the repeat count 0..255, lParam
// the key code:
// - card: the RC-5 frame without the toggle bit (code & 0xF7FF), after the card's repeat windows
//   (seams/CardIRInput.h);
// - USB: protocol type << 26 with the masked word (usbirDecodeKey), every word, no time window;
// - WinLIRC: the low 32 bits of the server's code.
// The main window looks up the low 16 bits (RemoteKeyOfMessage, RemoteSubsystem.h), where the
// USB codes meet the built-in maps' RC-5 codes.
//
// "IRReceiverType" chooses the receivers: 1 USB (its result), 2 none (TRUE), 3 card (its
// result), 4 USB then card (the card's result), 5 USB and the card only when USB fails (TRUE
// when USB opened, else the card's result), other values none (TRUE). The WinLIRC client then
// connects to "LircHostAddress" and "LircHostPort" whatever the type; a refused connection is
// only traced.
//
// Threads: open, close and the WinLIRC client on the GUI thread; the card callback runs on the
// card's infrared thread, the USB callback on the USB read thread. Those two read only atomics
// and their own repeat state, and post. Close stops both threads before it returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "driver/BdaApi.h"
#include "platform/core/Types.h"
#include "remote/LircClient.h"
#include "remote/UsbIr.h"
#include "seams/CardIRInput.h"
#include "settings/RemoteCtrlApi.h"

class CBDASettings;

namespace platform {
class RcDeviceMonitor;
}

// The USB receiver's side: its handles and the repeat count of its words.
class CUsbIRReceiver {
 public:
  static constexpr int HANDLES = 4;  // only the first is used

  explicit CUsbIRReceiver(CBDASettings& settings) : m_settings(settings) {}

  // The read thread's callback; user data is the CUsbIRReceiver.
  static void UsbIRCallback(void* userData, const uint8_t* data, uint32_t count, int protocol,
                            int handle, int index);
  // A block of received bytes: for protocol types 4 to 7, each whole 32-bit word (a rest of
  // fewer than 4 bytes is ignored) is posted with its repeat count, which counts equal words in
  // a row and wraps from 255 to 0.
  void OnIRData(const uint8_t* data, uint32_t count, int protocol);

  void SetTarget(IMainFrame* target) { m_target = target; }

  int m_hUsb[HANDLES] = {USBIR_INVALID_HANDLE, USBIR_INVALID_HANDLE, USBIR_INVALID_HANDLE,
                         USBIR_INVALID_HANDLE};

 private:
  CBDASettings& m_settings;
  std::atomic<IMainFrame*> m_target{nullptr};
  // Read thread only.
  uint32_t m_lastWord = 0;
  bool m_haveLast = false;
  uint8_t m_repeatCount = 0;
};

// The card receiver while it exists: the receiver it was opened on.
struct CCardIRReceiver {
  BDAAPI_HANDLE handle = BDAAPI_INVALID_HANDLE;
};

class CRemoteCtrl final : public IRemoteCtrl, private IRemoteMessageTarget {
 public:
  // The settings object outlives this object: it gives the options and the message id and
  // takes the "HasRemoteControl" mark.
  explicit CRemoteCtrl(CBDASettings& settings);
  // Every receiver must be closed before (Close on the shutdown path): one found open is traced
  // as an error and closed here.
  ~CRemoteCtrl() override;
  CRemoteCtrl(const CRemoteCtrl&) = delete;
  CRemoteCtrl& operator=(const CRemoteCtrl&) = delete;

  BOOL OpenByType(IMainFrame* target, BDAAPI_HANDLE handle) override;
  // The USB receiver: opens receiver 0 for RC-5 unless it is open. FALSE (traced) when it
  // cannot be opened; otherwise "HasRemoteControl" becomes 1.
  BOOL Open(IMainFrame* target);
  // The card receiver on the handle. FALSE (traced) when the driver refuses, and when a card
  // receiver exists already: a failed one stays until Close.
  BOOL OpenIRReceiverCard(IMainFrame* target, BDAAPI_HANDLE handle);
  // Closes the USB receiver and the WinLIRC client, and the card receiver when `handle` is the
  // receiver it was opened on (another receiver's close leaves it alone).
  void Close(BDAAPI_HANDLE handle) override;

  // The card infrared thread's callback (user data: the card input of this object).
  static void CardIRCallback(void* userData, const uint32_t* code);

  // The message the arrival and removal monitor posts to the main window when a receiver's
  // lirc node comes or goes ("BDA_USBIR_DEVICECHANGE_MSG"; wParam 0x8000 arrival, 0x8004
  // removal, lParam 0). The main window closes the receivers and opens them again (Close,
  // OpenByType with receiver 1's handle). The monitor runs from the first OpenByType with the
  // rc backend until this object goes.
  static UINT DeviceChangeMessageId();
  static constexpr uint64_t DEVICE_ARRIVAL = 0x8000;
  static constexpr uint64_t DEVICE_REMOVE_COMPLETE = 0x8004;

  BOOL IsCardOpen() const { return m_pCard ? TRUE : FALSE; }
  BOOL IsUsbOpen() const { return m_usb.m_hUsb[0] != USBIR_INVALID_HANDLE ? TRUE : FALSE; }
  CLircIRReceiver& Lirc() { return m_lirc; }
  CUsbIRReceiver& Usb() { return m_usb; }

 private:
  bool PostRemoteMessage(uint8_t repeatCount, uint32_t keyCode) override;
  void SetHasRemoteControl() override;
  void StartDeviceMonitor();

  CBDASettings& m_settings;
  std::atomic<IMainFrame*> m_target{nullptr};
  CUsbIRReceiver m_usb;
  CLircIRReceiver m_lirc;
  CCardIRInput m_cardInput;  // the card's repeat state, kept for the whole run
  std::unique_ptr<CCardIRReceiver> m_pCard;
  std::unique_ptr<platform::RcDeviceMonitor> m_pMonitor;
};
