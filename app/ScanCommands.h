// The main window's channel searches: the search the user chooses (108 at the first start, 115)
// and the digital (116) or analog (117) search straight away. A digital search runs with the CI
// and the remote control closed (in mouse mode the remote stays, as the pointer only); the lock
// check rests meanwhile, and the selection is tuned afterwards. GUI thread only.
#pragma once

#include "app/FrameWindow.h"
#include "platform/core/Types.h"

class CCommandTable;
class CChannelTree;
class CFilterCommands;
class CKeyInput;
class CPeriodicChecks;
class CProgramServices;
class CTuningCommands;

class CScanCommands {
 public:
  CScanCommands(IFrameWindow& window, CProgramServices& services, CKeyInput& input,
                CTuningCommands& tuning, CFilterCommands& filters, CPeriodicChecks& checks)
      : m_window(window), m_services(services), m_input(input), m_tuning(tuning),
        m_filters(filters), m_checks(checks) {}
  CScanCommands(const CScanCommands&) = delete;
  CScanCommands& operator=(const CScanCommands&) = delete;

  // The tree pane's channel tree, once made.
  void SetTree(CChannelTree* tree) { m_pTree = tree; }
  // 108, 115, 116 and 117.
  void RegisterCommands(CCommandTable& table);

  // Refused (FALSE, message box) while any graph records; else the search the user chooses,
  // the favourites filter off and the selection tuned.
  BOOL CmdSearchDlg();
  // 116 (digital) and 117 (analog): that search without asking, then the selection is tuned.
  void CmdKindSearch(BOOL digital);

 private:
  IFrameWindow& m_window;
  CProgramServices& m_services;
  CKeyInput& m_input;
  CTuningCommands& m_tuning;
  CFilterCommands& m_filters;
  CPeriodicChecks& m_checks;
  CChannelTree* m_pTree = nullptr;
};
