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
  // The filters on and off (300 to 314 and the H.264 pair); the commands filter the tree again.
  void CmdTVOn(BOOL refresh);
  void CmdTVOff(BOOL refresh);
  void CmdRadioOn(BOOL refresh);
  void CmdRadioOff(BOOL refresh);
  void CmdH264On(BOOL refresh);
  void CmdH264Off(BOOL refresh);
  void CmdHeartOn(BOOL refresh);
  void CmdHeartOff(BOOL refresh);
  void CmdKeyOn(BOOL refresh);
  void CmdKeyOff(BOOL refresh);
  void CmdAnalogOn(BOOL refresh);
  void CmdAnalogOff(BOOL refresh);
  void CmdPlayFilesOn(BOOL refresh);
  void CmdPlayFilesOff(BOOL refresh);
  void CmdNetworkOn(BOOL refresh);
  void CmdNetworkOff(BOOL refresh);
  // 114: afterwards exactly one of TV and radio is on.
  void CmdToggleRadioTv();
  void CmdH264OnOff();

 private:
  CProgramServices& m_services;
  CGraphSlots* m_pSlots;
  IButtonBar* m_pLeftBar = nullptr;
};
