/*
 * Passes volume to and from a CMixerControl and turns its change reports into window messages. A
 * report reaches PostChange through the callback that Init registers and goes to the main window
 * as mixer handle and control id; MatchControlChange then tells whether such a pair means volume
 * or mute of the chosen line. Muting bypasses the mixer and goes to the current filter graph.
 */
#include "graph/SoundMixer.h"

#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

std::unique_ptr<ISoundMixer> CreateSoundMixer(CProgramServices& services) {
  return std::make_unique<CSoundMixer>(services);
}

BOOL CSoundMixer::Init(IMainFrame* window) {
  m_MixerControl.Close();
  // Set before Open, because the callback given to Open ends in PostChange, which drops every
  // report while m_pWindow is null.
  m_pWindow = window;
  if (!window ||
      !m_MixerControl.Open([this](uint64_t mixer, DWORD id) { PostChange(mixer, id); })) {
    m_pWindow = nullptr;
    TraceErr(" SoundMixer Init() failed.");
    if (window) TraceInfo("CSoundMixer::Init: %s", m_MixerControl.GetOpenError().c_str());
    return FALSE;
  }
  return TRUE;
}

void CSoundMixer::PostChange(uint64_t mixer, DWORD controlId) {
  // Only while the window is still the program's main window: after it went, nobody listens.
  if (!m_pWindow || m_services.m_pMainFrame.load() != m_pWindow) return;
  m_pWindow->PostFrameMessage(MixerControlChangeMessage(), mixer, controlId);
}

CMixerControl::Line CSoundMixer::ChosenLine() {
  // Without a settings object the value is 1, so the master line is used.
  const int line = glbSettings ? int(glbSettings->UseMixerLine) : 1;
  return line == 1 ? CMixerControl::LINE_MASTER : CMixerControl::LINE_WAVEOUT;
}

void CSoundMixer::SetVolume(DWORD percent) {
  (void)m_MixerControl.SetVolume(ChosenLine(), static_cast<int>(percent & 0xFF));
}

void CSoundMixer::GetVolume(BYTE& left, BYTE& right) {
  int percent = 0;
  (void)m_MixerControl.GetVolume(ChosenLine(), percent);
  left = right = static_cast<BYTE>(percent);
}

BOOL CSoundMixer::SetMute(BOOL mute) {
  CFilterGraph* graph = EngineGraph(m_services.GetCurrentGraph(FALSE));
  if (graph) {
    graph->SetAudible(mute ? FALSE : TRUE);
    m_dwMute = static_cast<DWORD>(mute);
  }
  return TRUE;
}

MixerChange CSoundMixer::MatchControlChange(uint64_t wParam, int64_t lParam) const {
  if (!m_MixerControl.IsOpen() || wParam != m_MixerControl.GetHandle() || lParam <= 0)
    return MIXER_CHANGE_NONE;
  // The line is looked up anew for each message, so a changed setting counts from the next one.
  const MixerLineControls& line = m_MixerControl.GetLineControls(ChosenLine());
  if (line.dwVolumeControlID != 0 && lParam == int64_t(line.dwVolumeControlID))
    return MIXER_CHANGE_VOLUME;
  if (line.dwMuteControlID != 0 && lParam == int64_t(line.dwMuteControlID))
    return MIXER_CHANGE_MUTE;
  return MIXER_CHANGE_NONE;
}
