// What the code below the application shell calls of the application object and the main
// window, and the types of the other main objects the settings object points to. The shell's
// classes derive from these (the application object also from the Qt application class, so
// that it can be found as the current application) and register themselves in the settings
// object when they are created; each clears its pointer when it is destroyed.
//
// Threads: every operation runs on the GUI thread unless it says otherwise. None may be called
// after the object cleared its pointer in the settings object.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"

class CFilterGraph;
class QWidget;

// Command codes of the main window's dispatcher used below the shell.
enum : UINT {
  CMD_CIRESET = 221,   // close and reopen the Common Interface
  CMD_KEYON = 306,     // tree filter "ShowKey" on
  CMD_CAMSTATE = 1039, // lParam: CAM state (0 hides the CAM button, 1 ready, 2 no module,
                       // 4 busy on, 5 busy off)
};

// The application object.
class ITelvanaApp {
 public:
  // The graph of picture-in-picture slot 1 to 4, or null; another index traces
  // "Error: Invalid PIP Index!" and gives null. The graph stays valid until the GUI thread
  // returns to its event loop.
  virtual CFilterGraph* GetPipGraph(int pip) = 0;
  // TRUE when the graph of any slot records.
  virtual BOOL IsAnyGraphRecording() = 0;
  // The slot lock (recursive), for a worker thread that uses a slot's graph: held around the
  // use, the GUI thread cannot free the graph meanwhile. Any thread; Unlock by the locker.
  virtual void LockGraphs() = 0;
  virtual void UnlockGraphs() = 0;

 protected:
  ~ITelvanaApp() = default;
};

// The main window.
class IMainFrame {
 public:
  // Slots of the two settings pages that learn keys (see SetKeyPageWindow).
  enum KeyPage : int { KEYPAGE_REMOTE = 0, KEYPAGE_KEYBOARD = 1 };

  // Runs a command of the dispatcher at once.
  virtual void ExecCommand(UINT command) = 0;
  // Queues one of the program's registered messages for the window; it is handled on the GUI
  // thread after the caller returned. Any thread may call it; it never blocks. FALSE when the
  // message cannot be queued.
  virtual BOOL PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) = 0;
  // Creates the CAM dialog (hidden and disabled) and stores it in the settings object; does
  // nothing when it exists. DestroyCamDlg closes it and clears the settings' pointer.
  virtual void CreateCamDlg() = 0;
  virtual void DestroyCamDlg() = 0;
  // A key page stores its window here while it is open (null when it closes); while the
  // settings dialog is open, remote keys go to the remote page's window instead of the
  // dispatcher.
  virtual void SetKeyPageWindow(KeyPage page, QWidget* window) = 0;

 protected:
  ~IMainFrame() = default;
};

// The other main objects. The settings object only keeps them; their users add what they call.
class ITelvanaDoc {
 protected:
  ~ITelvanaDoc() = default;
};
class IBDATreeView {
 protected:
  ~IBDATreeView() = default;
};
class IBDAInfoView {
 protected:
  ~IBDAInfoView() = default;
};
class ITelvanaView {
 protected:
  ~ITelvanaView() = default;
};
class IParameterDlg {
 protected:
  ~IParameterDlg() = default;
};
