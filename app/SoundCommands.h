// The main window's sound: volume in steps of 5 and mute through the mixer, the window bar's
// volume display and mute button, the mixer's change messages, and the held volume buttons'
// repeat (a step of the worker's passes).
//
// Threads: GUI thread, except OnTEv_VolumeRepeat (the worker), which only posts.
#pragma once

#include <cstdint>

#include "app/ButtonBar.h"
#include "foundation/TickTimeout.h"
#include "platform/core/Types.h"

class CCommandTable;
class IGuiQueue;
class IMainFrame;
class ISoundMixer;

class CSoundCommands {
 public:
  // frame: where the repeat posts its command message; gui: the window's GUI queue.
  CSoundCommands(IMainFrame& frame, IGuiQueue& gui);
  CSoundCommands(const CSoundCommands&) = delete;
  CSoundCommands& operator=(const CSoundCommands&) = delete;

  // The window bar, once made (the same bar: its buttons and its volume parts).
  void SetBar(IButtonBar* buttons, IVolumeBar* volume) {
    m_pButtons = buttons;
    m_pVolume = volume;
  }
  // Mute (130 to 132) and volume (133 to 136).
  void RegisterCommands(CCommandTable& table);

  // Volume in steps of 5 (negative down); mute on and off through the mixer.
  void CmdVolume(int step);
  void CmdMuteOn();
  void CmdMuteOff();
  // The mixer's change message: the volume display or the mute button follows.
  void OnMixerChange(uint64_t wParam, int64_t lParam);
  // Every pass, each 250 ms: while a volume button of the window bar is held down, the volume
  // goes 5 up or down (posted as CMD_VOLUMEUP or CMD_VOLUMEDOWN) and the bar's live tooltip
  // shows it.
  void OnTEv_VolumeRepeat();

 private:
  void RefreshVolumeDisplay();
  // The bar's volume display and its mute button follow the mixer.
  void ShowVolume(ISoundMixer& mixer);
  void ShowMute(ISoundMixer& mixer);

  IMainFrame& m_frame;
  IGuiQueue& m_gui;
  IButtonBar* m_pButtons = nullptr;
  IVolumeBar* m_pVolume = nullptr;
  CTickTimeout m_VolumeRepeat;
};
