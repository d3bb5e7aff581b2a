/*
 * Opens and closes the infrared receiver of a card and passes its keys to the main window. The
 * driver calls m_input on its own thread, and m_input comes back through PostRemoteMessage, which
 * posts to the window in m_target. The open flag and the handle are kept together, so that only
 * the receiver the input was opened on can close it. Open and close belong to the GUI thread,
 * while m_target is shared with the card thread and therefore atomic.
 */
#include "settings/CardRemoteCtrl.h"

#include "foundation/Trace.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"

// m_input receives this while m_target, declared after it, is not yet initialised, so its
// constructor may keep the pointer but must not call back through it.
CCardRemoteCtrl::CCardRemoteCtrl(CBDASettings& settings) : m_settings(settings), m_input(this) {}

CCardRemoteCtrl::~CCardRemoteCtrl() {
  // The card thread calls into m_input: it must have ended before the object goes.
  if (m_bCardReceiver) bdaapiCloseIR(m_hCard);
}

// Decides by the configured receiver type whether the card's input is opened. TRUE can also mean
// that nothing had to be opened, so it does not prove that a receiver is running.
BOOL CCardRemoteCtrl::OpenByType(IMainFrame* target, BDAAPI_HANDLE handle) {
  m_target = target;
  switch (m_settings.IRReceiverType) {
    case 1:
      TraceMsg("CCardRemoteCtrl::OpenByType() no USB infrared receiver in this program");
      return FALSE;
    case 3:
    case 4:
    case 5:
      return OpenIRReceiverCard(target, handle);
    default:
      return TRUE;
  }
}

// Registers m_input with the driver for this handle. A second call without a Close between fails
// and leaves the first receiver, its window and its handle as they were.
BOOL CCardRemoteCtrl::OpenIRReceiverCard(IMainFrame* target, BDAAPI_HANDLE handle) {
  if (!m_bCardReceiver) {
    // Target, flag and handle are set before the driver call, because keys may arrive on the card
    // thread as soon as the receiver is open.
    m_target = target;
    m_bCardReceiver = TRUE;
    m_hCard = handle;
    if (bdaapiOpenIR(handle, &CCardIRInput::CardIRCallback, &m_input) == BDAAPI_OK) return TRUE;
  }
  TraceErr("CCardRemoteCtrl::OpenIRReceiverCard() Error: bdaapiOpenIR()");
  return FALSE;
}

// Closes the receiver only for the handle it was opened on, and resets the state so that
// OpenIRReceiverCard can be used again, also after a failed open.
void CCardRemoteCtrl::Close(BDAAPI_HANDLE handle) {
  if (!m_bCardReceiver || handle != m_hCard) return;
  // The driver is closed before m_target is cleared, so the callback still has its window while
  // the receiver is shutting down. An invalid handle is not given to the driver, but the state is
  // reset all the same.
  if (handle != BDAAPI_INVALID_HANDLE) bdaapiCloseIR(handle);
  m_bCardReceiver = FALSE;
  m_hCard = BDAAPI_INVALID_HANDLE;
  m_target = nullptr;
}

// Runs on the card thread. The result is false when there is no window, when the message id is
// still 0 or when the post fails, so the caller can tell that the key was not delivered.
bool CCardRemoteCtrl::PostRemoteMessage(uint8_t repeatCount, uint32_t keyCode) {
  // Read once into a local: Close may clear m_target at any moment, and a second read after the
  // test could then return null.
  IMainFrame* target = m_target;
  const UINT message = m_settings.m_uMsgRemote;
  if (!target || message == 0) return false;
  return target->PostFrameMessage(message, repeatCount, keyCode) != FALSE;
}

void CCardRemoteCtrl::SetHasRemoteControl() { m_settings.HasRemoteControl = 1; }
