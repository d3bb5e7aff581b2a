#include "app/ScanCommands.h"

#include <functional>

#include "app/CommandTable.h"
#include "app/FilterCommands.h"
#include "app/KeyInput.h"
#include "app/LeftBar.h"
#include "app/PeriodicChecks.h"
#include "app/TuningCommands.h"
#include "channels/ChannelDialogs.h"
#include "channels/ChannelTree.h"
#include "channels/SearchSelectionDlg.h"
#include "remote/TransTable.h"
#include "seams/CommandCodes.h"
#include "settings/ProgramServices.h"

namespace {

// Runs the scan with the CI and the remote control closed when `digital`; its result. The
// receivers' CI and the remote control rest while a digital scan tunes them; in mouse mode,
// though, the remote is the user's pointer and the only way to work the modal search dialog, so
// it stays open and reaches nothing but the pointer meanwhile.
BOOL ScanWithReceiversFree(BOOL digital, CKeyInput& input, const std::function<BOOL()>& scan) {
  const bool pointer = digital && input.LayoutId() == LAYOUT_MOUSE;
  if (digital) {
    (void)glbSettings->CloseCI();
    if (pointer)
      input.SetPointerOnly(true);
    else
      glbSettings->CloseIR();
  }
  const BOOL ran = scan();
  if (digital) {
    if (pointer)
      input.SetPointerOnly(false);
    else
      glbSettings->OpenIR();
    (void)glbSettings->OpenCI();
  }
  return ran;
}

}  // namespace

void CScanCommands::RegisterCommands(CCommandTable& table) {
  table.Add(CMD_SEARCHDLG_FIRSTSTART, [this] { (void)CmdSearchDlg(); });
  table.Add(CMD_SEARCHDLG, [this] { (void)CmdSearchDlg(); });
  table.Add(CMD_DIGITALSEARCH, [this] { CmdKindSearch(TRUE); });
  table.Add(CMD_ANALOGSEARCH, [this] { CmdKindSearch(FALSE); });
}

void CScanCommands::CmdKindSearch(BOOL digital) {
  m_checks.EnableLockCheck(FALSE);
  (void)ScanWithReceiversFree(digital, m_input, [this, digital] {
    return RunChannelSearchOf(m_services, m_window.DialogParent(),
                              digital ? CSearchSelectionDlg::CHOICE_DIGITAL
                                      : CSearchSelectionDlg::CHOICE_ANALOG);
  });
  if (m_pTree) m_pTree->RefreshVisibleTree(FALSE);
  m_tuning.CmdSetCurrItem(TRUE, nullptr);
  m_checks.EnableLockCheck(TRUE);
}

BOOL CScanCommands::CmdSearchDlg() {
  // Refused (with its message box) while any slot records.
  m_checks.EnableLockCheck(FALSE);
  const BOOL ran = ScanWithReceiversFree(glbSettings->HasDigitalDevice(), m_input, [this] {
    return RunChannelSearch(m_services, m_window.DialogParent());
  });
  if (ran) {
    m_filters.CmdHeartOff(TRUE);
    m_tuning.CmdSetCurrItem(TRUE, nullptr);
  }
  m_checks.EnableLockCheck(TRUE);
  return ran;
}
