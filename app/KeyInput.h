// The main window's key intake: remote-control keys and keyboard keys through the command layout
// of the present situation (the key maps), with the repeat rule (a key within 500 / count ms of
// the last accepted one is dropped); the layouts of the CAM, teletext and guide windows hand the
// remote's commands to those windows. Also the mouse emulation of the remote's mouse mode and the
// one key filter of the window and its video windows.
//
// GUI thread only.
#pragma once

#include <QObject>

#include <memory>

#include "platform/core/Types.h"
#include "remote/MouseEvent.h"

class CCommandDispatcher;
class CCommandTable;
class CProgramServices;
class QKeyEvent;
class QWidget;

// The windows whose layouts take the remote's commands.
class IKeyHost {
 public:
  enum DialogLayout : int { LAYOUT_CAM = 3, LAYOUT_TELETEXT = 4, LAYOUT_GUIDE = 5 };
  // Whether the window of the layout is there (teletext) or shown (CAM, guide).
  virtual BOOL IsDialogOpen(int layout) = 0;
  // Hands the remote's command to the window of the layout; nothing without it.
  virtual void DialogCommand(int layout, UINT command) = 0;

 protected:
  ~IKeyHost() = default;
};

class CKeyInput {
 public:
  CKeyInput(IKeyHost& host, CCommandDispatcher& commands, CProgramServices& services);
  CKeyInput(const CKeyInput&) = delete;
  CKeyInput& operator=(const CKeyInput&) = delete;

  // Every key press and release of the widget goes to the key intake and no further.
  void FilterKeysOf(QWidget* widget);
  // The mouse mode (1020, 1021) and its actions (1022 to 1026).
  void RegisterCommands(CCommandTable& table);

  // A remote-control key (low 16 bits) with its repeat count, and a keyboard virtual key with
  // the count of key-downs in a row.
  void OnIRCommand(DWORD keyCode, int repeat);
  void OnKeyboardCommand(WORD virtualKey, int count);
  // A key event of the window or a video window.
  void OnKeyEvent(const QKeyEvent& event);
  // The command layout of the present situation; it is stored as the layout id.
  int GetLayoutID();
  int LayoutId() const { return m_nLayoutId; }

 private:
  // The remote-control (remote) or keyboard key intake: tick rule, layout, look-up, target.
  void OnKeyCommand(BOOL remote, DWORD key, int repeat);

  IKeyHost& m_host;
  CCommandDispatcher& m_commands;
  CProgramServices& m_services;
  std::unique_ptr<QObject> m_pKeyFilter;
  CMouseEvent m_mouse;
  int m_nLayoutId = 1;
  DWORD m_dwLastRemoteTick = 0;
  DWORD m_dwLastKeyTick = 0;
  DWORD m_dwLastKeyDownTick = 0;
  int m_nKeyRepeat = 0;
};
