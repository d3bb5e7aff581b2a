// The sound mixer of the machine: its speakers (master) line and its wave-out line, each with a
// volume control and its bounds and a mute control, read and set in percent. The mixer comes
// from the platform's configuration (platform/audio/Mixer.h: ALSA or the virtual mixer).
//
// Threads: GUI thread only; change notifications arrive there, from its event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Types.h"

namespace platform {
class Mixer;
}

// The controls of one line; an id of 0 means the line lacks that control.
struct MixerLineControls {
  DWORD dwVolumeControlID = 0;
  long lMinimum = 0;
  long lMaximum = 0;
  DWORD dwMuteControlID = 0;
};

// Percent (0..100) of a value in a range, rounded to the nearest; values outside the range
// count as its ends. 0 for an empty range.
int MixerValueToPercent(long value, long minimum, long maximum);
// The value of a percent (more than 100 counts as 100): minimum + percent x range / 100,
// rounded down.
long MixerPercentToValue(int percent, long minimum, long maximum);

class CMixerControl {
 public:
  enum Line : int { LINE_MASTER = 0, LINE_WAVEOUT = 1 };
  // A control of the open mixer changed: the mixer's handle and the control's id.
  using ChangeHandler = std::function<void(uint64_t mixer, DWORD controlId)>;

  CMixerControl();
  // Closes the mixer.
  virtual ~CMixerControl();
  CMixerControl(const CMixerControl&) = delete;
  CMixerControl& operator=(const CMixerControl&) = delete;

  // Opens the configured mixer (closing one that is open); with a handler, its control changes
  // are reported. FALSE, with the reason in GetOpenError, when the mixer does not open or
  // neither line has a volume control with a non-empty range (such a control counts as
  // missing); the mixer is closed then. A line without mute control is fine.
  BOOL Open(ChangeHandler handler);
  void Close();
  BOOL IsOpen() const { return m_hMixer != nullptr; }
  // The open mixer's handle; 0 while closed.
  uint64_t GetHandle() const;
  // The line's controls; all 0 while closed.
  const MixerLineControls& GetLineControls(Line line) const;
  const std::string& GetOpenError() const { return m_strOpenError; }

  // The line's volume in percent; FALSE (percent 0) while closed, without a volume control or
  // when the read fails.
  BOOL GetVolume(Line line, int& percent);
  // Sets every channel of the line's volume; FALSE while closed, without a volume control or
  // when the write fails.
  BOOL SetVolume(Line line, int percent);

 private:
  const MixerLineControls* VolumeLine(Line line) const;

  std::unique_ptr<platform::Mixer> m_hMixer;
  MixerLineControls m_lines[2];
  std::string m_strOpenError;
};
