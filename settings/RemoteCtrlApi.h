// The infrared owner as the settings object uses it: it opens the infrared receivers of the
// first receiver when that receiver is opened (and when the CAM handling asks for them again)
// and closes them before the receiver closes. Keys go to the main window as the registered
// remote message "BDA_REMOTE_MSG_%s" (see seams/RemoteInput.h).
//
// The remote-control subsystem's owner (USB, card and network receivers) is handed to the
// settings object with CBDASettings::SetRemoteCtrl; without one the settings object uses its
// own CCardRemoteCtrl, which opens the card's infrared receiver only.
//
// Threads: GUI thread.
#pragma once

#include "driver/BdaApi.h"
#include "platform/core/Types.h"

class IMainFrame;

class IRemoteCtrl {
 public:
  virtual ~IRemoteCtrl() = default;
  // Opens the infrared receivers that the setting "IRReceiverType" names, with the main window
  // as the target of their keys, on the open receiver `handle`. TRUE when the ones that count
  // opened.
  virtual BOOL OpenByType(IMainFrame* target, BDAAPI_HANDLE handle) = 0;
  // Closes every infrared receiver; the card's on `handle` (BDAAPI_INVALID_HANDLE when the
  // receiver has none). When it returns, no key of them is posted any more.
  virtual void Close(BDAAPI_HANDLE handle) = 0;
};
