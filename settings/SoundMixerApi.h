// The sound mixer as the settings object holds it: the program's one mixer (volume of the
// speakers or wave-out line, and the program's mute flag) is made by the settings object's
// constructor and destroyed with it. The engine implements it and hands its factory to the
// settings object at start (see CBDASettings::Services); its users reach the mixer through
// CBDASettings::GetSoundMixer.
//
// Threads: GUI thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/Types.h"
#include "platform/messages/MessageNames.h"

class CProgramServices;
class IMainFrame;

// What a mixer control-change message names, for the chosen line ("UseMixerLine").
enum MixerChange : int { MIXER_CHANGE_NONE = 0, MIXER_CHANGE_VOLUME = 1, MIXER_CHANGE_MUTE = 2 };

// The message a control change of the mixer posts to the window given to Init (the
// "MM_MIXM_CONTROL_CHANGE" notification): wParam is the open mixer's handle, lParam the id of
// the control that changed.
inline UINT MixerControlChangeMessage() {
  static const UINT id = platform::RegisterMessageName("MM_MIXM_CONTROL_CHANGE");
  return id;
}

class ISoundMixer {
 public:
  // Closes the mixer.
  virtual ~ISoundMixer() = default;

  // Opens the mixer with the window as receiver of its change messages; FALSE (traced) when
  // there is no window or the mixer does not open, and the mixer stays closed. The window gets
  // messages while it is the settings object's main window.
  virtual BOOL Init(IMainFrame* window) = 0;
  // Volume in percent of the line "UseMixerLine" chooses (1 master, otherwise wave-out); only
  // the low 8 bits count, and more than 100 is 100. Nothing while the mixer is closed.
  virtual void SetVolume(DWORD percent) = 0;
  // The chosen line's volume in percent into both outputs; 0 when the mixer is closed or the
  // read fails.
  virtual void GetVolume(BYTE& left, BYTE& right) = 0;
  // The program's mute flag (0 at start). The mixer's own mute controls are never switched.
  virtual BOOL GetMute() const = 0;
  // Switches the current graph's sound off (mute non-zero) or on and keeps the flag; without a
  // graph in the current slot nothing changes. Always TRUE.
  virtual BOOL SetMute(BOOL mute) = 0;
  // Which control of the chosen line a MixerControlChangeMessage names; MIXER_CHANGE_NONE for
  // another mixer's handle, another line's control, or while closed.
  virtual MixerChange MatchControlChange(uint64_t wParam, int64_t lParam) const = 0;
};

// Makes the mixer (closed); called once, on the GUI thread, while the settings object is built.
// The mixer reaches the main window and the current graph through the services, which outlive it.
using SoundMixerFactory = std::unique_ptr<ISoundMixer> (*)(CProgramServices& services);
