// The settings object's own infrared owner, used until the program hands it the remote-control
// subsystem's (CBDASettings::SetRemoteCtrl). It opens the infrared receiver of the card, whose
// keys go through the card callback of the remote-control input (CCardIRInput: repeat windows,
// toggle bit) to the main window as the remote message. It has no USB receiver: the setting
// "IRReceiverType" is followed as far as the card goes (1 USB only: nothing opens, FALSE;
// 2 none: TRUE; 3 card; 4 USB and card, and 5 USB or else card: the card's result; other
// values: nothing, TRUE).
//
// The card receiver belongs to the receiver it was opened on: Close with another receiver's
// handle, or with none, leaves it alone. The destructor closes it when it is still open.
//
// Threads: the GUI thread opens and closes; the card infrared thread posts through the
// IRemoteMessageTarget side, which reads only atomics.
#pragma once

#include <atomic>

#include "seams/CardIRInput.h"
#include "settings/RemoteCtrlApi.h"

class CBDASettings;

class CCardRemoteCtrl final : public IRemoteCtrl, private IRemoteMessageTarget {
 public:
  // The settings object outlives this object: it gives the message id and takes the
  // "HasRemoteControl" mark.
  explicit CCardRemoteCtrl(CBDASettings& settings);
  ~CCardRemoteCtrl() override;
  CCardRemoteCtrl(const CCardRemoteCtrl&) = delete;
  CCardRemoteCtrl& operator=(const CCardRemoteCtrl&) = delete;

  BOOL OpenByType(IMainFrame* target, BDAAPI_HANDLE handle) override;
  void Close(BDAAPI_HANDLE handle) override;

  // Opens the card's infrared receiver on the handle. FALSE (traced) when the driver refuses,
  // and when a card receiver exists already: a failed one stays until Close.
  BOOL OpenIRReceiverCard(IMainFrame* target, BDAAPI_HANDLE handle);

 private:
  bool PostRemoteMessage(uint8_t repeatCount, uint32_t keyCode) override;
  void SetHasRemoteControl() override;

  CBDASettings& m_settings;
  CCardIRInput m_input;
  std::atomic<IMainFrame*> m_target{nullptr};
  BOOL m_bCardReceiver = FALSE;  // a card receiver was opened (also one that failed)
  BDAAPI_HANDLE m_hCard = BDAAPI_INVALID_HANDLE;  // the receiver it was opened on
};
