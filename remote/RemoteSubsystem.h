// What the program and its main window call of the remote-control subsystem.
//
// Start (main):
//   1. AddRemoteTables(services) before CreateSettings(services): the settings load builds the
//      command layouts of both tables and loads or defaults their key layouts, the save stores
//      them, the key pages edit them.
//   2. CreateRemoteCtrl() right after CreateSettings: the receivers' owner, handed to the
//      settings object, which opens the receivers with the first TV receiver (OpenByType with the
//      main window) and closes them with it.
// Shutdown: after CloseAllHardware (which closes the receivers) and before DestroySettings,
//   DestroyRemoteCtrl(). Receivers found open then are traced as an error and closed.
//
// The main window:
// - the remote message ("BDA_REMOTE_MSG_%s", CBDASettings::m_uMsgRemote): the key code is
//   RemoteKeyOfMessage(lParam), for the look-up and for the remote key page alike; the repeat
//   count is RepeatOfMessage(wParam). The look-up is
//   glbRemoteTransTable.LookupKey(layout id, key code, repeat count) (TransTable.h), whose result
//   says whether the command goes to the layout's target, was a repeat of a key without the
//   repeat flag, or has no entry or layout.
// - keyboard keys: settings/pages/VirtualKeyNameTable.h's VirtualKeyFromQtKey gives the
//   virtual-key code, glbKeyboardTransTable.LookupKey the command (layouts 1, 2 and 7 only go
//   to the dispatcher).
// - mouse mode: a CMouseEvent (MouseEvent.h) of its own; the dispatcher runs
//   Execute(CMouseEvent::ActionOfCommand(command)) for the mouse commands, the key handlers
//   ResetStep() on a key that is no repeat.
// - CRemoteCtrl::DeviceChangeMessageId() (RemoteCtrl.h): a USB infrared receiver came or went;
//   close the receivers and open them again with receiver 1's handle.
#pragma once

#include <cstdint>

#include "platform/core/Types.h"
#include "remote/MouseEvent.h"
#include "remote/RemoteCtrl.h"
#include "remote/TransTable.h"

struct SettingsServices;

// Puts glbRemoteTransTable and glbKeyboardTransTable into the settings' services.
void AddRemoteTables(SettingsServices& services);

// The receivers' owner while it exists, else null.
extern CRemoteCtrl* glbRemoteCtrl;
// Makes glbRemoteCtrl over glbSettings and hands it to the settings object. FALSE (traced)
// without settings or when it exists already.
BOOL CreateRemoteCtrl();
// Takes it back from the settings object and destroys it.
void DestroyRemoteCtrl();

// The key code the main window looks up and learns: the low 16 bits of the message's lParam.
inline DWORD RemoteKeyOfMessage(int64_t lParam) { return DWORD(uint64_t(lParam) & 0xFFFF); }
// The repeat count: the low 8 bits of the message's wParam.
inline int RepeatOfMessage(uint64_t wParam) { return int(wParam & 0xFF); }
