// The sound mixer: volume and mute of the speakers (master) line and of the wave-out line, with
// change notifications.
//
// The backend is chosen explicitly by configuration, read at each open
// (MixerOptionsFromEnvironment):
//   LUMIVOX_AUDIO "alsa" (default): the ALSA simple mixer of the device LUMIVOX_AUDIO_DEVICE
//     ("default", on PipeWire or PulseAudio systems the session's sink); the master line is the
//     element LUMIVOX_AUDIO_MASTER ("Master"), the wave-out line LUMIVOX_AUDIO_WAVE ("PCM").
//   LUMIVOX_AUDIO "virtual": a mixer in this process's memory (VirtualMixer.h), for tests and
//     machines without sound.
// Any other backend name fails to open. A failing ALSA call reports failure; it never falls back
// to the virtual mixer.
//
// A line may lack a volume or a mute control (many devices have no "PCM" element or no playback
// switch); operations on a missing control fail and change nothing.
//
// Threads: a mixer belongs to the thread that opened it (the GUI thread); every call, and the
// change handler, run there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace platform {

enum class MixerLine : int { Master = 0, WaveOut = 1 };
enum class MixerControl : int { Volume = 0, Mute = 1 };

struct MixerOptions {
  std::string backend = "alsa";  // "alsa" or "virtual"
  std::string device = "default";
  std::string masterElement = "Master";
  std::string waveOutElement = "PCM";
};

// The options from LUMIVOX_AUDIO, LUMIVOX_AUDIO_DEVICE, LUMIVOX_AUDIO_MASTER and
// LUMIVOX_AUDIO_WAVE; an unset or empty variable keeps the default.
MixerOptions MixerOptionsFromEnvironment();

struct VolumeRange {
  long minimum = 0;
  long maximum = 0;
};

class MixerBackend;
struct MixerOpenResult;

// Opens the mixer the options name.
MixerOpenResult OpenMixer(const MixerOptions& options);

class Mixer {
 public:
  // Called with the id of a control whose value changed (by this program or any other). It must
  // not destroy the mixer.
  using ChangeHandler = std::function<void(uint32_t controlId)>;

  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // Unique among the mixers this process opened; never 0.
  uint64_t Id() const { return m_id; }
  // "alsa" or "virtual".
  const std::string& BackendName() const { return m_backendName; }

  // The control's id, unique within this mixer; 0 when the line lacks the control.
  uint32_t ControlId(MixerLine line, MixerControl control) const;

  // Raw values in the control's own range. Volume reads the front-left channel (the mono one
  // on mono controls) and writes every playback channel. Mute true means silent.
  bool GetVolumeRange(MixerLine line, VolumeRange& range) const;
  bool ReadVolume(MixerLine line, long& value);
  bool WriteVolume(MixerLine line, long value);
  bool ReadMute(MixerLine line, bool& muted);
  bool WriteMute(MixerLine line, bool muted);

  // Watches the mixer's event descriptors on this thread's Qt event loop and calls the handler
  // for every control whose value differs from the one seen before; an empty handler stops
  // watching. FALSE when this thread has no Qt event dispatcher. When the device fails (for
  // example it was unplugged) the watch ends with one trace line.
  bool SetChangeHandler(ChangeHandler handler);

 private:
  friend MixerOpenResult OpenMixer(const MixerOptions& options);
  Mixer(std::unique_ptr<MixerBackend> backend, std::string backendName);
  void RememberValues(int line);
  void OnEvents();

  std::unique_ptr<MixerBackend> m_backend;
  const std::string m_backendName;
  const uint64_t m_id;
  ChangeHandler m_handler;
  std::vector<std::unique_ptr<QSocketNotifier>> m_notifiers;
  struct Seen {
    bool hasVolume = false;
    long volume = 0;
    bool hasMute = false;
    bool muted = false;
  };
  Seen m_seen[2];
};

struct MixerOpenResult {
  std::unique_ptr<Mixer> mixer;  // null when the open failed
  std::string error;             // why, for the caller's trace; empty when open
};

}  // namespace platform
