/*
 * Converts between percent and a mixer's own units, and keeps the volume and mute control ids of
 * two lines of one open mixer. Open fills the line table first and takes over the mixer only after
 * a usable volume control was found, so a failed Open leaves nothing open. GetVolume and SetVolume
 * both go through VolumeLine, which gives null for a closed mixer or a line without volume
 * control, and so need a successful Open first.
 */
#include "graph/MixerControl.h"

#include <algorithm>

#include "platform/audio/Mixer.h"

namespace {

platform::MixerLine PlatformLine(int line) {
  return line == CMixerControl::LINE_MASTER ? platform::MixerLine::Master
                                            : platform::MixerLine::WaveOut;
}

}  // namespace

int MixerValueToPercent(long value, long minimum, long maximum) {
  if (maximum <= minimum) return 0;
  const int64_t range = int64_t(maximum) - minimum;
  const int64_t offset = std::clamp<int64_t>(int64_t(value) - minimum, 0, range);
  // Both sides are doubled so that adding half the range stays in whole numbers. In 0..31 the
  // value 16 gives (3200 + 31) / 62 = 52.
  return static_cast<int>((offset * 200 + range) / (2 * range));
}

long MixerPercentToValue(int percent, long minimum, long maximum) {
  if (maximum <= minimum) return minimum;
  const int64_t range = int64_t(maximum) - minimum;
  // Rounding down means a round trip can lose a little: in 0..31, 50 percent becomes 15, which
  // reads back as 48.
  return static_cast<long>(minimum + std::clamp(percent, 0, 100) * range / 100);
}

CMixerControl::CMixerControl() = default;

CMixerControl::~CMixerControl() { Close(); }

BOOL CMixerControl::Open(ChangeHandler handler) {
  Close();
  platform::MixerOpenResult opened =
      platform::OpenMixer(platform::MixerOptionsFromEnvironment());
  if (!opened.mixer) {
    m_strOpenError = opened.error;
    return FALSE;
  }
  bool anyVolume = false;
  for (int line : {LINE_MASTER, LINE_WAVEOUT}) {
    MixerLineControls& controls = m_lines[line];
    platform::VolumeRange range;
    if (opened.mixer->GetVolumeRange(PlatformLine(line), range) &&
        range.maximum > range.minimum) {
      controls.dwVolumeControlID =
          opened.mixer->ControlId(PlatformLine(line), platform::MixerControl::Volume);
      controls.lMinimum = range.minimum;
      controls.lMaximum = range.maximum;
      anyVolume = anyVolume || controls.dwVolumeControlID != 0;
    }
    controls.dwMuteControlID =
        opened.mixer->ControlId(PlatformLine(line), platform::MixerControl::Mute);
  }
  if (!anyVolume) {
    m_strOpenError = "the " + opened.mixer->BackendName() + " mixer has no usable volume control";
    m_lines[LINE_MASTER] = m_lines[LINE_WAVEOUT] = {};
    return FALSE;
  }
  // On the failing returns above, the local owner destroys the mixer and m_hMixer stays null from
  // the Close at the start.
  m_hMixer = std::move(opened.mixer);
  if (handler) {
    // Captured by value, so the callback does not reach back into this object.
    const uint64_t handle = m_hMixer->Id();
    // Without an event loop the mixer still works; it only reports nothing.
    (void)m_hMixer->SetChangeHandler(
        [handler, handle](uint32_t controlId) { handler(handle, controlId); });
  }
  m_strOpenError.clear();
  return TRUE;
}

void CMixerControl::Close() {
  m_hMixer.reset();
  m_lines[LINE_MASTER] = m_lines[LINE_WAVEOUT] = {};
}

uint64_t CMixerControl::GetHandle() const { return m_hMixer ? m_hMixer->Id() : 0; }

const MixerLineControls& CMixerControl::GetLineControls(Line line) const {
  // A value other than LINE_MASTER picks the wave-out entry, which keeps the index inside the
  // two-element array.
  return m_lines[line == LINE_MASTER ? LINE_MASTER : LINE_WAVEOUT];
}

const MixerLineControls* CMixerControl::VolumeLine(Line line) const {
  const MixerLineControls& controls = GetLineControls(line);
  return m_hMixer && controls.dwVolumeControlID != 0 ? &controls : nullptr;
}

BOOL CMixerControl::GetVolume(Line line, int& percent) {
  percent = 0;
  const MixerLineControls* controls = VolumeLine(line);
  long value = 0;
  if (!controls || !m_hMixer->ReadVolume(PlatformLine(line), value)) return FALSE;
  percent = MixerValueToPercent(value, controls->lMinimum, controls->lMaximum);
  return TRUE;
}

BOOL CMixerControl::SetVolume(Line line, int percent) {
  const MixerLineControls* controls = VolumeLine(line);
  if (!controls) return FALSE;
  const long value = MixerPercentToValue(percent, controls->lMinimum, controls->lMaximum);
  return m_hMixer->WriteVolume(PlatformLine(line), value) ? TRUE : FALSE;
}
