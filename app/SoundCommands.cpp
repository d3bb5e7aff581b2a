/*
 * Turns the volume and mute commands into mixer calls and keeps the volume bar and the mute button
 * in step with the mixer. A command changes the mixer first and then reads it back for the
 * display, so the bar shows what the mixer holds, not what was asked for. Changes reported by the
 * mixer itself come in through OnMixerChange. A held volume button is polled and posted as
 * ordinary volume commands.
 */
#include "app/SoundCommands.h"

#include <algorithm>

#include "app/CommandDispatcher.h"
#include "app/CommandTable.h"
#include "app/WindowBar.h"
#include "ui/WinXPButton.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/SoundMixerApi.h"

CSoundCommands::CSoundCommands(IMainFrame& frame, IGuiQueue& gui) : m_frame(frame), m_gui(gui) {
  m_VolumeRepeat.SetTimeout(250);
  m_VolumeRepeat.Enable(TRUE);
}

void CSoundCommands::RegisterCommands(CCommandTable& table) {
  // The toggle picks the opposite of the present state; without a mixer it yields CMD_MUTEON,
  // which CmdMuteOn then ignores.
  table.AddToggle(CMD_TOGGLEMUTE, [](CFilterGraph*) {
    ISoundMixer* mixer = glbSettings->GetSoundMixer();
    return mixer && mixer->GetMute() ? UINT(CMD_MUTEOFF) : UINT(CMD_MUTEON);
  });
  table.Add(CMD_MUTEON, [this] { CmdMuteOn(); });
  table.Add(CMD_MUTEOFF, [this] { CmdMuteOff(); });
  for (UINT up : {UINT(CMD_VOLUMEUP), UINT(CMD_VOLUMEUP_BUTTON)})
    table.Add(up, [this] { CmdVolume(+5); });
  for (UINT down : {UINT(CMD_VOLUMEDOWN), UINT(CMD_VOLUMEDOWN_BUTTON)})
    table.Add(down, [this] { CmdVolume(-5); });
}

void CSoundCommands::ShowVolume(ISoundMixer& mixer) {
  BYTE left = 0, right = 0;
  mixer.GetVolume(left, right);
  m_pVolume->UpdateVolumeTips(left);
}

void CSoundCommands::ShowMute(ISoundMixer& mixer) {
  m_pButtons->SetButtonState(CWindowBar::IDC_MUTE, mixer.GetMute());
}

void CSoundCommands::RefreshVolumeDisplay() {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer || !m_pVolume || !m_pButtons) return;
  ShowVolume(*mixer);
  ShowMute(*mixer);
}

void CSoundCommands::CmdVolume(int step) {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer) return;
  BYTE left = 0, right = 0;
  mixer->GetVolume(left, right);
  // The sum is made in int and then limited: 98 + 5 gives 100, and 3 - 5 gives 0 instead of
  // wrapping in a BYTE.
  const int volume = std::clamp(int(left) + step, 0, 100);
  mixer->SetVolume(DWORD(volume));
  // A step in either direction ends the mute.
  if (mixer->GetMute()) (void)mixer->SetMute(FALSE);
  RefreshVolumeDisplay();
}

void CSoundCommands::CmdMuteOn() {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer) return;
  (void)mixer->SetMute(TRUE);
  RefreshVolumeDisplay();
}

void CSoundCommands::CmdMuteOff() {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer) return;
  (void)mixer->SetMute(FALSE);
  RefreshVolumeDisplay();
  // Our sound is on: the other instances go quiet.
  if (glbSettings->MuteAllApps) (void)glbSettings->BroadcastAllAppMuteOn();
}

void CSoundCommands::OnMixerChange(uint64_t wParam, int64_t lParam) {
  ISoundMixer* mixer = glbSettings->GetSoundMixer();
  if (!mixer || !m_pVolume || !m_pButtons) return;
  switch (mixer->MatchControlChange(wParam, lParam)) {
    case MIXER_CHANGE_VOLUME: ShowVolume(*mixer); break;
    case MIXER_CHANGE_MUTE: ShowMute(*mixer); break;
    case MIXER_CHANGE_NONE: break;
  }
}

void CSoundCommands::OnTEv_VolumeRepeat() {
  // At most one step per timeout; the timer restarts even when no button is held.
  if (!m_VolumeRepeat.IsElapsed()) return;
  m_VolumeRepeat.Restart();
  // The bar and its buttons are made before the worker starts and outlive it.
  const int step = m_pVolume ? m_pVolume->HeldVolumeStep() : 0;
  // Only the sign counts from here: the posted command brings its own step of 5.
  if (step == 0) return;
  (void)m_frame.PostFrameMessage(glbSettings->m_uMsgExecCmd,
                                 step > 0 ? CMD_VOLUMEUP : CMD_VOLUMEDOWN, 0);
  (void)m_gui.PostToGui([this] {
    if (m_pVolume) m_pVolume->ActivateLiveTip(TRUE);
  });
}
