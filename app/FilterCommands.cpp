#include "app/FilterCommands.h"

#include <initializer_list>

#include "app/CommandTable.h"
#include "app/GraphSlots.h"
#include "app/LeftBar.h"
#include "seams/CommandCodes.h"
#include "settings/ProgramServices.h"

void CFilterCommands::RegisterCommands(CCommandTable& table) {
  using S = CBDASettings;
  table.Add(CMD_H264ONOFF, [this] { CmdH264OnOff(); });
  table.AddSettingToggle(CMD_RADIOONOFF, &S::ShowRadio, CMD_RADIOOFF, CMD_RADIOON);
  table.AddSettingToggle(CMD_TVONOFF, &S::ShowTV, CMD_TVOFF, CMD_TVON);
  table.Add(CMD_TOGGLERADIOTV, [this] { CmdToggleRadioTv(); });
  for (UINT code : std::initializer_list<UINT>{
           CMD_TVON, CMD_TVOFF, CMD_RADIOON, CMD_RADIOOFF, CMD_HEARTON, CMD_HEARTOFF, CMD_KEYON,
           CMD_KEYOFF, CMD_ANALOGON, CMD_ANALOGOFF, CMD_PLAYFILESON, CMD_PLAYFILESOFF,
           CMD_NETWORKON, CMD_NETWORKOFF})
    table.Add(code, [this](UINT command, CFilterGraph*) { CmdTreeFilter(command); });
  table.AddSettingToggle(CMD_HEARTONOFF, &S::ShowHeart, CMD_HEARTOFF, CMD_HEARTON);
  table.AddSettingToggle(CMD_KEYONOFF, &S::ShowKey, CMD_KEYOFF, CMD_KEYON, true);
  table.AddSettingToggle(CMD_ANALOGONOFF, &S::ShowAnalogTV, CMD_ANALOGOFF, CMD_ANALOGON);
  table.AddSettingToggle(CMD_PLAYFILESONOFF, &S::ShowPlayFiles, CMD_PLAYFILESOFF,
                         CMD_PLAYFILESON);
  table.AddSettingToggle(CMD_NETWORKONOFF, &S::ShowNetwork, CMD_NETWORKOFF, CMD_NETWORKON);
}

void CFilterCommands::SetTreeFilter(RelaxedValue<int> CBDASettings::*setting, UINT button,
                                    BOOL on, BOOL refresh) {
  glbSettings->*setting = on ? 1 : 0;
  if (m_pLeftBar) m_pLeftBar->SetButtonState(button, on);
  if (refresh && m_pSlots) m_pSlots->UpdateTreeView(EngineGraph(m_services.GetCurrentGraph(FALSE)));
}

void CFilterCommands::CmdH264OnOff() {
  SetTreeFilter(&CBDASettings::ShowH264, CLeftBar::IDC_H264, glbSettings->ShowH264 != 1, TRUE);
}

void CFilterCommands::CmdTreeFilter(UINT command) {
  struct Filter {
    UINT on, off;
    RelaxedValue<int> CBDASettings::*setting;
    UINT button;
  };
  static constexpr Filter kFilters[] = {
      {CMD_TVON, CMD_TVOFF, &CBDASettings::ShowTV, CLeftBar::IDC_TV},
      {CMD_RADIOON, CMD_RADIOOFF, &CBDASettings::ShowRadio, CLeftBar::IDC_RADIO},
      {CMD_HEARTON, CMD_HEARTOFF, &CBDASettings::ShowHeart, CLeftBar::IDC_HEART},
      {CMD_KEYON, CMD_KEYOFF, &CBDASettings::ShowKey, CLeftBar::IDC_KEY},
      {CMD_ANALOGON, CMD_ANALOGOFF, &CBDASettings::ShowAnalogTV, CLeftBar::IDC_ANALOG},
      {CMD_PLAYFILESON, CMD_PLAYFILESOFF, &CBDASettings::ShowPlayFiles, CLeftBar::IDC_PLAYFILES},
      {CMD_NETWORKON, CMD_NETWORKOFF, &CBDASettings::ShowNetwork, CLeftBar::IDC_NETWORK},
  };
  for (const Filter& filter : kFilters)
    if (command == filter.on || command == filter.off)
      SetTreeFilter(filter.setting, filter.button, command == filter.on, TRUE);
}

void CFilterCommands::CmdToggleRadioTv() {
  // Afterwards exactly one of the two is on: both alike give TV.
  const bool alike = glbSettings->ShowRadio == glbSettings->ShowTV;
  const BOOL radio = alike || glbSettings->ShowRadio ? FALSE : TRUE;
  const BOOL tv = alike || !glbSettings->ShowTV ? TRUE : FALSE;
  SetTreeFilter(&CBDASettings::ShowRadio, CLeftBar::IDC_RADIO, radio, FALSE);
  SetTreeFilter(&CBDASettings::ShowTV, CLeftBar::IDC_TV, tv, TRUE);
}
