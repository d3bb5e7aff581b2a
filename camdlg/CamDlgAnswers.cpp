// What goes from the CAM dialog to the module: the page's pseudo-URL navigations, the PIN
// dialog's answers, and the operations through which the settings object opens and closes the
// Common Interface and starts and stops the descrambling thread. GUI thread unless said
// otherwise.
#include <climits>
#include <cstdlib>
#include <strings.h>

#include "camdlg/CamDlg.h"
#include "foundation/Trace.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "settings/BDASettings.h"
#include "settings/ParamDevice.h"

namespace {

constexpr size_t kMaxAnswer = 255;
constexpr size_t kPrefix = 5;  // "tcam:" and its siblings

// The leading number of the text, as atoi reads it, kept within int.
int NumberOf(const std::string& text) {
  long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The page sends its text percent-encoded; at most kMaxAnswer bytes are kept, never half a
// UTF-8 character.
std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    int hi = -1, lo = -1;
    if (text[i] == '%' && i + 2 < text.size() && (hi = HexDigit(text[i + 1])) >= 0 &&
        (lo = HexDigit(text[i + 2])) >= 0) {
      out += static_cast<char>(hi << 4 | lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  if (out.size() > kMaxAnswer) {
    size_t cut = kMaxAnswer;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

}  // namespace

BDAAPI_HANDLE CCamDlg::CiHandle() const { return m_hCI.load(); }

void CCamDlg::OnBeforeNavigate2(const std::string& url, BOOL* cancel) {
  if (url.size() < kPrefix) return;
  const std::string prefix = url.substr(0, kPrefix);
  const std::string rest = url.substr(kPrefix);
  if (strcasecmp(prefix.c_str(), "tcam:") == 0) {
    int choice = NumberOf(rest);
    TraceStatus("$-$ CI_Input Key (%1d)", choice);
    OnExecCommand(CMD_BEGIN_WAIT);
    if (bdaapiCIMenuAnswer(CiHandle(), 0, choice) != BDAAPI_OK)
      TraceErr("CCamDlg::CI_MenuAnswer: Error bdaapiCIMenuAnswer");
  } else if (strcasecmp(prefix.c_str(), "tcmu:") == 0) {
    int slot = NumberOf(rest);
    TraceStatus("$-$ CI_EnterModuleMenu(%1d)", slot);
    OnExecCommand(CMD_BEGIN_WAIT);
    CI_EnterModuleMenu(slot);
  } else if (strcasecmp(prefix.c_str(), "tcen:") == 0) {
    CI_InputReply(PercentDecoded(rest));
  } else if (strcasecmp(prefix.c_str(), "tcan:") == 0) {
    CI_CancelInput();
  } else {
    return;  // any other address loads
  }
  if (cancel) *cancel = TRUE;
}

void CCamDlg::CI_InputReply(const std::string& text) {
  std::string answer = text.substr(0, kMaxAnswer);
  // The answer is a PIN more often than not: the trace shows one '*' per character.
  TraceStatus("$-$ CI_InputReply(%s) slot %d", std::string(answer.size(), '*').c_str(), 0);
  if (bdaapiCIAnswer(CiHandle(), 0, answer.c_str(), static_cast<int>(answer.size())) !=
      BDAAPI_OK)
    TraceErr("CCamDlg::CI_MenuAnswer: Error bdaapiCIAnswer");
  answer.assign(answer.size(), '\0');
}

void CCamDlg::CI_CancelInput() {
  if (bdaapiCIAnswer(CiHandle(), 0, "", 0) != BDAAPI_OK)
    TraceErr("CCamDlg::CI_MenuAnswer: Error bdaapiCIAnswer");
}

void CCamDlg::CI_EnterModuleMenu(int) {
  if (bdaapiCIEnterModuleMenu(CiHandle(), 0) != BDAAPI_OK)
    TraceErr("CCamDlg::CI_EnterModuleMenu: Error bdaapiCIEnterModuleMenu");
}

void CCamDlg::CallCIGetSlotStatus() {
  TraceStatus("CCamDlg::CallCIGetSlotStatus begin");
  DWORD start = platform::TickCount();
  if (bdaapiCIGetSlotStatus(CiHandle(), 0) != BDAAPI_OK)
    TraceErr("CCamDlg::CallCIGetSlotStatus: Error bdaapiCIGetSlotStatus");
  TraceStatus("CCamDlg::CallCIGetSlotStatus End [%d] !",
              static_cast<int>(platform::TickCount() - start));
}

// --- opening and closing ---

BDAAPI_HANDLE CCamDlg::GetDeviceHandle() {
  CParamDevice* device = glbSettings ? glbSettings->GetDevicePtr(1) : nullptr;
  if (!device) {
    TraceErr("Error: CCamDlg::GetDeviceHandle glbSettings.GetDevicePtr==NULL");
    return nullptr;
  }
  return device->GetDeviceHandle();
}

// The settings object posts the busy and failed states around this call and notes the time.
BOOL CCamDlg::OpenCI(BDAAPI_HANDLE handle) {
  if (handle == BDAAPI_INVALID_HANDLE || !handle) {
    TraceErr("CCamDlg::OpenCI: Invalid Handle!");
    return FALSE;
  }
  CIHostCallbacks callbacks{};
  callbacks.OnSlotStatus = &staticCI_OnSlotStatus;
  callbacks.OnCAStatus = &staticCI_OnCAStatus;
  callbacks.OnDisplayString = &staticCI_OnDisplayString;
  callbacks.OnDisplayMenu = &staticCI_OnDisplayMenu;
  callbacks.OnDisplayList = &staticCI_OnDisplayList;
  callbacks.OnSwitchOsdOff = &staticCI_OnSwitchOsdOff;
  callbacks.OnInputRequest = &staticCI_OnInputRequest;
  callbacks.OnSlotStatusCtx = callbacks.OnCAStatusCtx = callbacks.OnDisplayStringCtx =
      callbacks.OnDisplayMenuCtx = callbacks.OnDisplayListCtx = callbacks.OnSwitchOsdOffCtx =
          callbacks.OnInputRequestCtx = this;
  if (bdaapiOpenCI(handle, &callbacks) != BDAAPI_OK) {
    TraceMsg("CCamDlg::OpenCI() Failed to Open CI!");
    return FALSE;
  }
  m_hCI = handle;
  TraceImportant("CCamDlg::OpenCI() bdaapiOpenCI success!");
  return TRUE;
}

void CCamDlg::StopDescramblingThread() {
  m_bStopFlag = 1;
  if (IsRunning()) {
    // The thread sees the flag within one of its 25 ms steps.
    platform::Sleep(40);
    if (IsRunning()) TraceStatus("CCamDlg::CloseCI: stopping thread.");
  }
  // Also waits for a thread whose stop was asked before.
  Stop(388);
}

BOOL CCamDlg::CloseCI(BDAAPI_HANDLE handle) {
  StopDescramblingThread();
  if (handle == BDAAPI_INVALID_HANDLE || !handle) {
    TraceErr("CCamDlg::CloseCI: Invalid device handle");
    return FALSE;
  }
  if (bdaapiCloseCI(handle) != BDAAPI_OK) {
    TraceErr("CCamDlg::CloseCI: Error closing CI");
    return FALSE;
  }
  BDAAPI_HANDLE open = handle;
  m_hCI.compare_exchange_strong(open, BDAAPI_INVALID_HANDLE);
  {
    // A closed interface has no ready module; a new opening reports it afresh.
    std::lock_guard<std::mutex> guard(m_slotLock);
    m_dwSlotStatus[0] = m_dwSlotStatus[1] = 255;
  }
  TraceStatus("CCamDlg::CloseCI: closing CI success.");
  return TRUE;
}

BOOL CCamDlg::IsCamReady() {
  std::lock_guard<std::mutex> guard(m_slotLock);
  DWORD status = m_dwSlotStatus[0];
  return status != CI_SLOT_EMPTY && status != CI_SLOT_MODULE_INSERTED && status != 255;
}

void CCamDlg::StartDescramblingThread() {
  CCamDlg* dialog = m_pCamDlg;
  if (!dialog) return;
  std::lock_guard<std::mutex> guard(dialog->m_descLock);
  if (dialog->m_bClosing) return;  // the CI worker reports a module while the dialog goes
  dialog->m_bStopFlag = 0;
  ++dialog->m_nDescRequests;
  if (dialog->IsRunning()) {
    dialog->m_wDescState = DESC_START;
    return;
  }
  dialog->m_wDescState = DESC_WAIT_CAM;
  if (!dialog->Start(THREAD_PRIORITY_NORMAL))
    TraceErr("CCamDlg::StartDescramblingThread: the thread does not start");
}

