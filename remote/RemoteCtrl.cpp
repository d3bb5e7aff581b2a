/*
 * Opens and closes the infrared receivers that the settings select and passes their codes to the
 * main window as messages. OpenByType stores the target, starts the device monitor, opens the USB
 * or card receiver and then connects the line client. USB words are posted by CUsbIRReceiver
 * itself, while card codes go to CCardIRInput, which has this object as its message target. The
 * callbacks come from other threads, so the target pointers are atomic, and Close must end the
 * callbacks before this object goes.
 */
#include "remote/RemoteCtrl.h"

#include <cstring>

#include "foundation/Trace.h"
#include "platform/input/RcDeviceMonitor.h"
#include "platform/messages/MessageNames.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"

// ---------------------------------------------------------------------------------------------
// USB receiver

void CUsbIRReceiver::UsbIRCallback(void* userData, const uint8_t* data, uint32_t count,
                                   int protocol, int /*handle*/, int /*index*/) {
  if (userData) static_cast<CUsbIRReceiver*>(userData)->OnIRData(data, count, protocol);
}

// The last word is remembered across blocks: words A, A, A, B give counts 0, 1, 2, 0 even when
// split over several calls. A block of 10 bytes yields two words and its last 2 bytes are ignored.
void CUsbIRReceiver::OnIRData(const uint8_t* data, uint32_t count, int protocol) {
  if (protocol < 4 || protocol > 7 || !data || count < sizeof(uint32_t)) return;
  for (uint32_t at = 0; at + sizeof(uint32_t) <= count; at += sizeof(uint32_t)) {
    uint32_t word;
    // Copied because the block need not be aligned for a 32-bit read.
    std::memcpy(&word, data + at, sizeof word);
    if (m_haveLast && word == m_lastWord)
      ++m_repeatCount;  // 8 bits: 255 is followed by 0
    else
      m_repeatCount = 0;
    const uint32_t key = usbirDecodeKey(word, protocol);
    // Read once, so the test and the call below use the same pointer even if the GUI thread
    // changes the target in between.
    IMainFrame* target = m_target;
    const UINT message = m_settings.m_uMsgRemote;
    if (target && message != 0) target->PostFrameMessage(message, m_repeatCount, key);
    m_lastWord = word;
    m_haveLast = true;
  }
}

// ---------------------------------------------------------------------------------------------
// The receivers together

CRemoteCtrl::CRemoteCtrl(CBDASettings& settings)
    : m_settings(settings), m_usb(settings), m_cardInput(this) {}

CRemoteCtrl::~CRemoteCtrl() {
  // The monitor goes first, because its callback uses this object.
  m_pMonitor.reset();
  if (m_pCard || IsUsbOpen()) {
    // The card's thread and the USB read thread call into this object: they must end first.
    TraceErr("CRemoteCtrl::~CRemoteCtrl() receivers still open; closed now");
    // Without a card the invalid handle is passed, and Close then deals with the USB receiver and
    // the line client alone.
    Close(m_pCard ? m_pCard->handle : BDAAPI_INVALID_HANDLE);
  }
  m_lirc.Close();
}

UINT CRemoteCtrl::DeviceChangeMessageId() {
  static const UINT id = platform::RegisterMessageName("BDA_USBIR_DEVICECHANGE_MSG");
  return id;
}

// The result speaks only for the USB and card receivers. Type 4 ignores a USB failure; type 5
// keeps the initial TRUE when USB opens and tries the card otherwise.
BOOL CRemoteCtrl::OpenByType(IMainFrame* target, BDAAPI_HANDLE handle) {
  // Set before any receiver opens, since a callback may come as soon as one does.
  m_target = target;
  StartDeviceMonitor();
  BOOL result = TRUE;
  switch (m_settings.IRReceiverType) {
    case 1: result = Open(target); break;
    case 3: result = OpenIRReceiverCard(target, handle); break;
    case 4:
      Open(target);
      result = OpenIRReceiverCard(target, handle);
      break;
    case 5:
      if (!Open(target)) result = OpenIRReceiverCard(target, handle);
      break;
    default: break;  // 2: none
  }
  m_lirc.SetTarget(target, m_settings.m_uMsgRemote);
  m_lirc.Connect(m_settings.LircHostAddress, m_settings.LircHostPort);
  return result;
}

// When the receiver is already open, only its target changes and the call succeeds.
BOOL CRemoteCtrl::Open(IMainFrame* target) {
  m_usb.SetTarget(target);
  if (m_usb.m_hUsb[0] == USBIR_INVALID_HANDLE) {
    m_usb.m_hUsb[0] =
        usbirOpen(0, USBIR_PROTOCOL_RC5, &CUsbIRReceiver::UsbIRCallback, &m_usb);
    if (m_usb.m_hUsb[0] == USBIR_INVALID_HANDLE) {
      TraceMsg("CRemoteCtrl::Open() Failed to open USB-IR!");
      return FALSE;
    }
  }
  m_settings.HasRemoteControl = 1;
  return TRUE;
}

BOOL CRemoteCtrl::OpenIRReceiverCard(IMainFrame* target, BDAAPI_HANDLE handle) {
  if (!m_pCard) {
    m_target = target;
    m_pCard = std::make_unique<CCardIRReceiver>();
    // The record exists before the driver is asked and stays after a refusal, so a later Close
    // with this handle still calls bdaapiCloseIR and clears the way for another try.
    m_pCard->handle = handle;
    if (bdaapiOpenIR(handle, &CRemoteCtrl::CardIRCallback, &m_cardInput) == BDAAPI_OK)
      return TRUE;
  }
  TraceErr("CRemoteCtrl::OpenIRReceiverCard() Error: bdaapiOpenIR()");
  return FALSE;
}

void CRemoteCtrl::Close(BDAAPI_HANDLE handle) {
  for (int& usb : m_usb.m_hUsb) {
    usbirClose(usb);
    // Marking the slot invalid is what lets Open open the receiver again.
    usb = USBIR_INVALID_HANDLE;
  }
  m_lirc.Close();
  // The card receiver belongs to the receiver it was opened on; its thread calls into this
  // object until the driver API has stopped it.
  if (m_pCard && handle == m_pCard->handle) {
    if (handle != BDAAPI_INVALID_HANDLE) bdaapiCloseIR(handle);
    m_pCard.reset();
  }
}

void CRemoteCtrl::CardIRCallback(void* userData, const uint32_t* code) {
  CCardIRInput::CardIRCallback(userData, code);
}

// False when there is no target, when the message id is 0 or when the post itself fails.
bool CRemoteCtrl::PostRemoteMessage(uint8_t repeatCount, uint32_t keyCode) {
  IMainFrame* target = m_target;
  const UINT message = m_settings.m_uMsgRemote;
  if (!target || message == 0) return false;
  return target->PostFrameMessage(message, repeatCount, keyCode) != FALSE;
}

void CRemoteCtrl::SetHasRemoteControl() { m_settings.HasRemoteControl = 1; }

void CRemoteCtrl::StartDeviceMonitor() {
  if (m_pMonitor || platform::SelectedUsbInfraredBackend() != platform::UsbInfraredBackend::Rc)
    return;
  // The callback reads m_target at the time of each change, so a window given to a later
  // OpenByType gets the reports without a restart of the monitor.
  m_pMonitor = std::make_unique<platform::RcDeviceMonitor>(
      [this](platform::RcDeviceMonitor::Change change, const std::string&) {
        IMainFrame* target = m_target;
        const UINT message = DeviceChangeMessageId();
        if (target && message != 0)
          target->PostFrameMessage(message,
                                   change == platform::RcDeviceMonitor::Change::Arrival
                                       ? DEVICE_ARRIVAL
                                       : DEVICE_REMOVE_COMPLETE,
                                   0);
      });
  int error = 0;
  // A failed start is only traced. The monitor object stays, so later OpenByType calls do not try
  // to start it again.
  if (!m_pMonitor->Start(&error))
    TraceWarning("CRemoteCtrl: no arrival and removal reports of USB infrared receivers (%s)",
                 strerror(error));
}
