// The CAM dialog as the settings object uses it. The dialog (the CAM menu and its descrambling
// thread) derives from this; the main window creates it through IMainFrame::CreateCamDlg, and
// the dialog stores itself in the settings object's m_pCamDlg and clears the pointer before it
// goes. The settings object opens and closes the Common Interface of the first receiver through
// it, stops its descrambling thread before a receiver's Common Interface is closed, and asks it
// whether the module is ready.
//
// The settings object posts the interface's states to the main window around OpenCI and
// CloseCI (busy, failed, open or closed); the dialog posts only what the module reports.
//
// Threads: OpenCI, CloseCI and StopDescramblingThread are called on the GUI thread. IsCamReady
// is also called on the dialog's own descrambling thread (through CBDASettings::IsCamReady), so
// it must only read state guarded by the dialog's own lock. The dialog stops its descrambling
// thread before it clears m_pCamDlg and is destroyed: that thread may use the pointer it read.
#pragma once

#include "driver/BdaApi.h"
#include "platform/core/Types.h"

class ICamDlg {
 public:
  // Opens the Common Interface of the receiver (bdaapiOpenCI with the dialog's callbacks).
  // TRUE on success.
  virtual BOOL OpenCI(BDAAPI_HANDLE handle) = 0;
  // Stops the descrambling thread, then closes the Common Interface of the receiver. TRUE on
  // success.
  virtual BOOL CloseCI(BDAAPI_HANDLE handle) = 0;
  // Stops the descrambling thread; when it returns, the thread no longer runs and so no longer
  // uses the receiver's handle. Harmless when the thread does not run.
  virtual void StopDescramblingThread() = 0;
  // TRUE when slot 0 holds a module that reported itself ready.
  virtual BOOL IsCamReady() = 0;
  // Any thread (the digital graph's thread). Descrambles the current service of the digital
  // graph: restarts the descrambling thread's work, or starts the thread; the thread starts the
  // guide collection afterwards. A dialog without a descrambling thread does nothing.
  virtual void RestartDescrambling() {}

 protected:
  ~ICamDlg() = default;
};
