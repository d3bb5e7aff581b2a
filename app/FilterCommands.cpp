/*
 * Registers the commands that choose which kinds of entries the channel tree shows, and carries
 * them out. On and off codes lead through small setters to SetTreeFilter, which writes the
 * setting, updates the left bar's button and, on request, refreshes the tree. The on/off toggle
 * codes are registered with their setting and a pair of codes, while the H264 and radio/TV
 * switches work out their new state here. The settings are global, so they are the state shared by
 * all of these paths.
 */
#include "app/FilterCommands.h"

#include <utility>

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
  using Setter = void (CFilterCommands::*)(BOOL);
  // The setters share one signature, so a single loop can register them all. Left out here are the
  // H264 setters, which are reached through CMD_H264ONOFF.
  static constexpr std::pair<UINT, Setter> kSetters[] = {
      {CMD_TVON, &CFilterCommands::CmdTVOn},
      {CMD_TVOFF, &CFilterCommands::CmdTVOff},
      {CMD_RADIOON, &CFilterCommands::CmdRadioOn},
      {CMD_RADIOOFF, &CFilterCommands::CmdRadioOff},
      {CMD_HEARTON, &CFilterCommands::CmdHeartOn},
      {CMD_HEARTOFF, &CFilterCommands::CmdHeartOff},
      {CMD_KEYON, &CFilterCommands::CmdKeyOn},
      {CMD_KEYOFF, &CFilterCommands::CmdKeyOff},
      {CMD_ANALOGON, &CFilterCommands::CmdAnalogOn},
      {CMD_ANALOGOFF, &CFilterCommands::CmdAnalogOff},
      {CMD_PLAYFILESON, &CFilterCommands::CmdPlayFilesOn},
      {CMD_PLAYFILESOFF, &CFilterCommands::CmdPlayFilesOff},
      {CMD_NETWORKON, &CFilterCommands::CmdNetworkOn},
      {CMD_NETWORKOFF, &CFilterCommands::CmdNetworkOff},
  };
  // A command from the table always asks for the tree refresh. The setter is copied into the
  // lambda by an init capture, since before C++20 a structured binding cannot be captured by its
  // plain name.
  for (const auto& [code, setter] : kSetters)
    table.Add(code, [this, setter = setter] { (this->*setter)(TRUE); });
  table.AddSettingToggle(CMD_HEARTONOFF, &S::ShowHeart, CMD_HEARTOFF, CMD_HEARTON);
  // The only toggle registered with the extra true argument.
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
  // The refresh comes last, after the setting is stored, so the tree is built from the new value.
  // It is skipped without slots, but the setting and the button have changed by then.
  if (refresh && m_pSlots) m_pSlots->UpdateTreeView(EngineGraph(m_services.GetCurrentGraph(FALSE)));
}

using S = CBDASettings;
// In the setters r is the refresh flag: FALSE lets a caller change a second filter before the tree
// is rebuilt.
void CFilterCommands::CmdTVOn(BOOL r) { SetTreeFilter(&S::ShowTV, CLeftBar::IDC_TV, TRUE, r); }
void CFilterCommands::CmdTVOff(BOOL r) { SetTreeFilter(&S::ShowTV, CLeftBar::IDC_TV, FALSE, r); }
void CFilterCommands::CmdRadioOn(BOOL r) {
  SetTreeFilter(&S::ShowRadio, CLeftBar::IDC_RADIO, TRUE, r);
}
void CFilterCommands::CmdRadioOff(BOOL r) {
  SetTreeFilter(&S::ShowRadio, CLeftBar::IDC_RADIO, FALSE, r);
}
void CFilterCommands::CmdH264On(BOOL r) {
  SetTreeFilter(&S::ShowH264, CLeftBar::IDC_H264, TRUE, r);
}
void CFilterCommands::CmdH264Off(BOOL r) {
  SetTreeFilter(&S::ShowH264, CLeftBar::IDC_H264, FALSE, r);
}
void CFilterCommands::CmdHeartOn(BOOL r) {
  SetTreeFilter(&S::ShowHeart, CLeftBar::IDC_HEART, TRUE, r);
}
void CFilterCommands::CmdHeartOff(BOOL r) {
  SetTreeFilter(&S::ShowHeart, CLeftBar::IDC_HEART, FALSE, r);
}
void CFilterCommands::CmdKeyOn(BOOL r) { SetTreeFilter(&S::ShowKey, CLeftBar::IDC_KEY, TRUE, r); }
void CFilterCommands::CmdKeyOff(BOOL r) { SetTreeFilter(&S::ShowKey, CLeftBar::IDC_KEY, FALSE, r); }
void CFilterCommands::CmdAnalogOn(BOOL r) {
  SetTreeFilter(&S::ShowAnalogTV, CLeftBar::IDC_ANALOG, TRUE, r);
}
void CFilterCommands::CmdAnalogOff(BOOL r) {
  SetTreeFilter(&S::ShowAnalogTV, CLeftBar::IDC_ANALOG, FALSE, r);
}
void CFilterCommands::CmdPlayFilesOn(BOOL r) {
  SetTreeFilter(&S::ShowPlayFiles, CLeftBar::IDC_PLAYFILES, TRUE, r);
}
void CFilterCommands::CmdPlayFilesOff(BOOL r) {
  SetTreeFilter(&S::ShowPlayFiles, CLeftBar::IDC_PLAYFILES, FALSE, r);
}
void CFilterCommands::CmdNetworkOn(BOOL r) {
  SetTreeFilter(&S::ShowNetwork, CLeftBar::IDC_NETWORK, TRUE, r);
}
void CFilterCommands::CmdNetworkOff(BOOL r) {
  SetTreeFilter(&S::ShowNetwork, CLeftBar::IDC_NETWORK, FALSE, r);
}

void CFilterCommands::CmdH264OnOff() {
  // Only the value 1 counts as on, so 0 and other values lead to on.
  if (glbSettings->ShowH264 != 1)
    CmdH264On(TRUE);
  else
    CmdH264Off(TRUE);
}

void CFilterCommands::CmdToggleRadioTv() {
  // Afterwards exactly one of the two is on: both alike give TV.
  const bool alike = glbSettings->ShowRadio == glbSettings->ShowTV;
  // Radio wins only if the two differ and radio is off: radio 0 with TV 1 gives radio, while 1
  // with 0 and 1 with 1 both give TV.
  const bool radio = !alike && !glbSettings->ShowRadio;
  // In both branches the first call passes FALSE and the second TRUE, so the tree is refreshed
  // once and never with the half-changed pair.
  if (radio) {
    CmdRadioOn(FALSE);
    CmdTVOff(TRUE);
  } else {
    CmdRadioOff(FALSE);
    CmdTVOn(TRUE);
  }
}
