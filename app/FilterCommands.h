// The channel tree's display filters (TV, radio, H.264, favourites, scrambled, analog, play
// files, network): the setting, its left-bar button and the tree filtered again. GUI thread.
#pragma once

#include "app/ButtonBar.h"
#include "settings/BDASettings.h"

class CCommandTable;
class CGraphSlots;
class CProgramServices;

class CFilterCommands {
 public:
  // graphSlots: the graph slots that filter the tree (may be null); both must outlive the filters.
  CFilterCommands(CProgramServices& services, CGraphSlots* graphSlots)
      : m_services(services), m_pSlots(graphSlots) {}
  CFilterCommands(const CFilterCommands&) = delete;
  CFilterCommands& operator=(const CFilterCommands&) = delete;

  // The left bar, once made.
  void SetBar(IButtonBar* leftBar) { m_pLeftBar = leftBar; }
  // 107, 112 to 114, 300 to 314 and 350 to 354.
  void RegisterCommands(CCommandTable& table);

  // The setting on or off and its button's pictures; with refresh the tree is filtered again.
  void SetTreeFilter(RelaxedValue<int> CBDASettings::*setting, UINT button, BOOL on,
                     BOOL refresh);
  // The on and off commands of the filters (300 to 314).
  void CmdTreeFilter(UINT command);
  // 114: afterwards exactly one of TV and radio is on.
  void CmdToggleRadioTv();
  void CmdH264OnOff();

 private:
  CProgramServices& m_services;
  CGraphSlots* m_pSlots;
  IButtonBar* m_pLeftBar = nullptr;
};
