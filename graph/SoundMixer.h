// The program's sound mixer: volume in percent on the line the "UseMixerLine" setting chooses,
// the program's mute flag (mute switches the current graph's sound, never the mixer's own mute
// control), and the mixer's change messages to the main window. The settings object owns the
// one CSoundMixer (CreateSoundMixer is the factory main() hands it); the main frame opens it
// with Init when its window exists.
//
// Threads: GUI thread only.
#pragma once

#include <memory>

#include "graph/MixerControl.h"
#include "settings/SoundMixerApi.h"

class CSoundMixer final : public ISoundMixer {
 public:
  explicit CSoundMixer(CProgramServices& services) : m_services(services) {}
  BOOL Init(IMainFrame* window) override;
  void SetVolume(DWORD percent) override;
  void GetVolume(BYTE& left, BYTE& right) override;
  BOOL GetMute() const override { return m_dwMute != 0; }
  BOOL SetMute(BOOL mute) override;
  MixerChange MatchControlChange(uint64_t wParam, int64_t lParam) const override;

  const CMixerControl& GetMixerControl() const { return m_MixerControl; }

 private:
  // The line the volume uses: master when "UseMixerLine" is 1, otherwise wave-out.
  static CMixerControl::Line ChosenLine();
  void PostChange(uint64_t mixer, DWORD controlId);

  CProgramServices& m_services;
  CMixerControl m_MixerControl;
  DWORD m_dwMute = 0;
  IMainFrame* m_pWindow = nullptr;
};

// The factory for SettingsServices::makeSoundMixer.
std::unique_ptr<ISoundMixer> CreateSoundMixer(CProgramServices& services);
