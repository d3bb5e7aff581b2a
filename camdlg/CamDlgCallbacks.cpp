// The host callbacks: they run on the CI worker with the host front's stack lock held, so they
// only queue page calls and post window work to the GUI thread.
#include "camdlg/CamDlg.h"
#include "camdlg/CamPageScript.h"
#include "foundation/Trace.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace {

// Turns the module's reports into page calls, window work and messages to the main window. Each
// static entry gets the dialog back from the context that OpenCI handed over and passes on to a
// member, which checks the slot before doing anything. Slot status and module name are kept under
// m_slotLock, since other threads ask for them. Window work and page calls share the GUI thread's
// event queue, so what a callback posts first also happens first.
constexpr int kNoSlot = 255;  // the host front's slot for service-wide CA states

}  // namespace

// The context is cast straight from void* to CCamDlg*, so it must have been stored as exactly that
// type; a pointer to one of the other base classes could have a different address.
void CCamDlg::staticCI_OnSlotStatus(void* ctx, int slot, int status, CI_SLOT_CA_INFO* info) {
  if (!ctx) return TraceErr("CCamDlg::staticCI_OnSlotStatus: Invalid Pointer!");
  static_cast<CCamDlg*>(ctx)->CI_OnSlotStatus(slot, status, info);
}

void CCamDlg::staticCI_OnCAStatus(void* ctx, int slot, int code, int value) {
  if (!ctx) return TraceErr("CCamDlg::staticCI_OnCAStatus: Invalid Pointer!");
  static_cast<CCamDlg*>(ctx)->CI_OnCAStatus(slot, code, value);
}

void CCamDlg::staticCI_OnDisplayString(void* ctx, int slot, const char* text, int length) {
  if (!ctx) return TraceErr("CCamDlg::staticCI_OnDisplayString: Invalid Pointer!");
  static_cast<CCamDlg*>(ctx)->CI_OnDisplayString(slot, text, length);
}

void CCamDlg::staticCI_OnDisplayMenu(void* ctx, int slot, uint16_t, const uint8_t* data,
                                     int length) {
  if (!ctx) return TraceErr("CCamDlg::CI_OnDisplayMenu: Invalid Pointer!");
  static_cast<CCamDlg*>(ctx)->CI_OnDisplayMenu(slot, data, length);
}

void CCamDlg::staticCI_OnDisplayList(void* ctx, int slot, uint16_t, const uint8_t* data,
                                     int length) {
  if (!ctx) return TraceErr("CCamDlg::staticCI_OnDisplayList: Invalid Pointer!");
  static_cast<CCamDlg*>(ctx)->CI_OnDisplayList(slot, data, length);
}

void CCamDlg::staticCI_OnSwitchOsdOff(void* ctx, int slot) {
  if (!ctx) return TraceErr("CCamDlg::staticCI_OnSwitchOsdOff: Invalid Pointer!");
  static_cast<CCamDlg*>(ctx)->CI_OnSwitchOsdOff(slot);
}

void CCamDlg::staticCI_OnInputRequest(void* ctx, int slot, int blind, int expectedLength,
                                      uint32_t) {
  if (!ctx) return TraceErr("CCamDlg::staticCI_OnInputRequest: Invalid Pointer!");
  static_cast<CCamDlg*>(ctx)->CI_OnInputRequest(slot, blind, expectedLength);
}

// Only slot 0 passes, although the status and name arrays have two entries. The page calls written
// out here also name slot 0, so accepting a second slot means changing them too.
BOOL CCamDlg::CheckSlot(int slot, const char* function) const {
  if (slot == 0) return TRUE;
  TraceErr("CCamDlg::%s: Invalid SlotIdx", function);
  return FALSE;
}

// The slot indexes a two-entry array without a check here, so callers run CheckSlot first. The
// lock is needed because IsCamReady may read the status from any thread.
void CCamDlg::StoreSlotStatus(int slot, int status) {
  std::lock_guard<std::mutex> guard(m_slotLock);
  m_dwSlotStatus[slot] = static_cast<DWORD>(status);
}

// The frame pointer is loaded once, so the test and the call use the same value. Without a main
// window or settings the message is dropped.
void CCamDlg::PostCommand(UINT command, int64_t value) {
  IMainFrame* frame = m_services.m_pMainFrame.load();
  if (frame && glbSettings) frame->PostFrameMessage(glbSettings->m_uMsgExecCmd, command, value);
}

void CCamDlg::PostCamState(int state) { PostCommand(CMD_CAMSTATE, state); }

void CCamDlg::CI_OnSlotStatus(int slot, int status, CI_SLOT_CA_INFO* info) {
  if (!CheckSlot(slot, "CI_OnSlotStatus")) return;
  switch (status) {
    case CI_SLOT_EMPTY:
      TraceStatus("$ CI: CI_SLOT_EMPTY");
      // Stored before the main window is told, so IsCamReady already answers FALSE when the
      // message is handled.
      StoreSlotStatus(slot, status);
      PostCamState(2);
      // A PIN enquiry of a module that went has nobody to answer.
      PostToGui([this] { DismissPinDialog(); });
      RunScripts({"clearMenu()", "setSlotStatus(0,'Slot empty',true)", "highlightSlot(0,false)"});
      break;
    case CI_SLOT_MODULE_INSERTED:
      TraceStatus("$ CI: CI_SLOT_MODULE_INSERTED");
      StoreSlotStatus(slot, status);
      RunScripts({"clearMenu()", "setSlotStatus(0,'CAM inserted - please wait ...',true)",
                  "highlightSlot(0,false)"});
      break;
    case CI_SLOT_MODULE_OK: {
      TraceStatus("$ CI: CI_SLOT_MODULE_OK");
      // Without a main window, neither the message nor the descrambling thread is started; the
      // status and name are still recorded.
      if (m_services.m_pMainFrame.load()) {
        PostCamState(5);
        StartDescramblingThread();
      }
      StoreSlotStatus(slot, status);
      // Missing information or a null name becomes an empty string, since a std::string must not
      // be assigned from null.
      const char* name = info && info->moduleName ? info->moduleName : "";
      {
        // StoreSlotStatus has released m_slotLock by now. The mutex is not recursive, so calling
        // it inside this block would deadlock.
        std::lock_guard<std::mutex> guard(m_slotLock);
        m_strModuleName[slot] = name;
      }
      RunScripts({CCamPageScript::ModuleNameCall(0, name)});
      break;
    }
    // This state and the debug message are only traced: the stored status stays as it was, so they
    // do not change what IsCamReady answers.
    case CI_SLOT_CA_OK:
      TraceStatus("$ CI: CI_SLOT_CA_OK");
      break;
    case CI_SLOT_DBG_MSG:
      TraceStatus("$ CI: CI_SLOT_DBG_MSG");
      break;
    default:
      TraceStatus("$ CI: CCamDlg::CI_OnSlotStatus: Error unknown state");
      break;
  }
}

// Accepts slot 255 besides 0, which is why it does not use CheckSlot. Nearly everything here is
// only traced; the exception is code 14 with value 5, which also posts CMD_CIRESET to the main
// window.
void CCamDlg::CI_OnCAStatus(int slot, int code, int value) {
  // The service-wide states come with the host front's slot 255.
  if (slot != 0 && slot != kNoSlot) {
    TraceImportant("CCamDlg::CI_OnCAStatus: Invalid SlotIdx");
    return;
  }
  switch (code) {
    case 12:
      TraceStatus("$ CI: ### Number of programs : %04d", value);
      break;
    case 13:
      TraceStatus("$ CI: CI_MODULE_READY in OnCAStatus not supported");
      break;
    case 14:
      if (value == 0) {
        TraceStatus("$ CI:    SetProgram OK");
      } else if (value == 4) {
        TraceStatus("$ CI: ERROR::SetProgram failed !!! (invalid PNR)");
      } else if (value == 5) {
        TraceStatus("$ CI: ERROR::SetProgram failed !!! (no CA resource available)");
        PostCommand(CMD_CIRESET, 0);
      } else {
        TraceStatus("$ CI: CCamDlg::CI_OnCAStatus: Error unknown state (A)");
      }
      break;
    default:
      TraceStatus("$ CI: CCamDlg::CI_OnCAStatus: Error unknown state (B)");
      break;
  }
}

void CCamDlg::CI_OnDisplayString(int slot, const char* text, int length) {
  if (!CheckSlot(slot, "CI_OnDisplayString")) return;
  TraceStatus("$ CI: CCamDlg::CI_OnDisplayString:");
  if (!text || length <= 0) {
    TraceErr("CCamDlg::CI_OnDisplayString: Invalid Buffer");
    // The empty batch sends just "EndWaitCursor()", so an unusable text does not leave the page
    // waiting after the user's last choice.
    RunScripts({});
    return;
  }
  std::vector<std::string> calls = {"clearList()", "openList()"};
  std::vector<std::string> lines = CCamPageScript::StringCalls(text, length);
  if (lines.empty()) {
    TraceErr("CCamDlg::CI_OnDisplayString: Invalid String");
  } else {
    // The line calls go between openList and closeList; RunScripts keeps the batch together and in
    // this order.
    calls.insert(calls.end(), lines.begin(), lines.end());
    calls.push_back("closeList()");
  }
  RunScripts(std::move(calls));
}

void CCamDlg::CI_OnDisplayMenu(int slot, const uint8_t* data, int length) {
  DisplayMenu("CI_OnDisplayMenu", slot, data, length, false);
}

void CCamDlg::CI_OnDisplayList(int slot, const uint8_t* data, int length) {
  DisplayMenu("CI_OnDisplayList", slot, data, length, true);
}

// Serves menus and lists alike; the flag only changes how MenuCalls builds the page calls, and the
// function name is for the traces.
void CCamDlg::DisplayMenu(const char* function, int slot, const uint8_t* data, int length,
                          bool list) {
  if (!CheckSlot(slot, function)) return;
  TraceStatus("$ CI: CCamDlg::%s:", function);
  if (!data || length <= 0) {
    TraceErr("CCamDlg::%s: Invalid Buffer", function);
    RunScripts({});
    return;
  }
  if (glbSettings && glbSettings->IsStateFlag(STATE_CI_BUSY, 0)) PostCamState(5);
  // Posted before the page calls, so a hidden window is shown before its new menu is drawn. If it
  // is already visible, ShowForMenu leaves it alone.
  PostToGui([this] { ShowForMenu(); });
  // The module's data is turned into strings here, before the callback returns; the work queued
  // for the GUI thread holds no pointer into the buffer.
  RunScripts(CCamPageScript::MenuCalls(data, length, list));
}

// Takes away a pending PIN question and clears the menu, but leaves the CAM window itself as it
// is, shown or hidden.
void CCamDlg::CI_OnSwitchOsdOff(int slot) {
  if (!CheckSlot(slot, "CI_OnSwitchOsdOff")) return;
  PostToGui([this] { DismissPinDialog(); });
  RunScripts({"clearMenu()", "highlightSlot(0,false)"});
}

void CCamDlg::CI_OnInputRequest(int slot, int blind, int expectedLength) {
  if (!CheckSlot(slot, "CI_OnInputRequest")) return;
  // A short answer is typed in the page itself.
  if (expectedLength < 2) return;
  // One place to type it: the page shows the module's text, the PIN dialog takes the answer.
  RunScripts({"hideAnswer()"});
  // Both values are captured by copy because the dialog opens later on the GUI thread, after this
  // callback may have returned. Any nonzero blind value counts as true.
  PostToGui([this, blind, expectedLength] { OpenPinDialog(blind != 0, expectedLength); });
}

// Returns a copy made under the lock, so the caller can keep it while the CI worker stores a new
// name. A slot other than 0 or 1 gives an empty string instead of reading past the array.
std::string CCamDlg::GetModuleName(int slot) const {
  std::lock_guard<std::mutex> guard(m_slotLock);
  return slot == 0 || slot == 1 ? m_strModuleName[slot] : std::string();
}
