#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/audio/MixerBackend_p.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

// libasound prints its own complaints to standard error; they go to the trace instead, at the
// information level, since every failure also comes back to our caller.
void AlsaErrorToTrace(const char* file, int line, const char* function, int err, const char* fmt,
                      ...) {
  // Longer messages are cut to 255 characters and still end in a null.
  char text[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  TraceInfo("ALSA %s:%d (%s) %s%s%s", file, line, function, text, err ? ": " : "",
            err ? snd_strerror(err) : "");
}

void QuietAlsa() {
  // The libasound handler is a global setting, so opening further mixers does not install it
  // again.
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&AlsaErrorToTrace); });
}

std::string Failure(const std::string& what, int code) { return what + ": " + snd_strerror(code); }

class AlsaMixer : public MixerBackend {
 public:
  // Takes over the handle, which must already be loaded. libasound keeps this object's address for
  // the callbacks, so the object must stay in place until the handle is closed.
  AlsaMixer(snd_mixer_t* handle, const MixerOptions& options) : m_handle(handle) {
    const std::string* names[2] = {&options.masterElement, &options.waveOutElement};
    for (int line = 0; line < 2; ++line) {
      snd_mixer_selem_id_t* id;
      snd_mixer_selem_id_alloca(&id);
      snd_mixer_selem_id_set_name(id, names[line]->c_str());
      snd_mixer_selem_id_set_index(id, 0);
      m_elems[line] = snd_mixer_find_selem(m_handle, id);
      // A missing element is no error: the slot stays null and the line reports neither volume nor
      // mute.
      if (!m_elems[line]) continue;
      snd_mixer_elem_set_callback_private(m_elems[line], this);
      snd_mixer_elem_set_callback(m_elems[line], &AlsaMixer::ElemEvent);
    }
  }
  // Closing in the destructor body means the members still exist if libasound calls ElemEvent
  // while it releases the elements.
  ~AlsaMixer() override { snd_mixer_close(m_handle); }

  bool HasVolume(int line) const override {
    snd_mixer_elem_t* elem = Elem(line);
    return elem && snd_mixer_selem_has_playback_volume(elem);
  }
  bool GetVolumeRange(int line, VolumeRange& range) const override {
    return HasVolume(line) && snd_mixer_selem_get_playback_volume_range(
                                  Elem(line), &range.minimum, &range.maximum) == 0;
  }
  bool ReadVolume(int line, long& value) override {
    return HasVolume(line) && snd_mixer_selem_get_playback_volume(
                                  Elem(line), SND_MIXER_SCHN_FRONT_LEFT, &value) == 0;
  }
  bool WriteVolume(int line, long value) override {
    return HasVolume(line) && snd_mixer_selem_set_playback_volume_all(Elem(line), value) == 0;
  }
  bool HasMute(int line) const override {
    snd_mixer_elem_t* elem = Elem(line);
    return elem && snd_mixer_selem_has_playback_switch(elem);
  }
  bool ReadMute(int line, bool& muted) override {
    int on = 0;
    if (!HasMute(line) ||
        snd_mixer_selem_get_playback_switch(Elem(line), SND_MIXER_SCHN_FRONT_LEFT, &on) != 0)
      return false;
    muted = on == 0;  // the switch is on while the sound plays
    return true;
  }
  bool WriteMute(int line, bool muted) override {
    return HasMute(line) && snd_mixer_selem_set_playback_switch_all(Elem(line), muted ? 0 : 1) == 0;
  }
  std::vector<pollfd> PollDescriptors() override {
    const int count = snd_mixer_poll_descriptors_count(m_handle);
    // A negative count is an ALSA error code; like zero, it gives the caller nothing to watch.
    if (count <= 0) return {};
    std::vector<pollfd> fds(static_cast<size_t>(count));
    const int filled =
        snd_mixer_poll_descriptors(m_handle, fds.data(), static_cast<unsigned>(count));
    // Drops entries that were not filled in. They are zeroed, and descriptor 0 would make the
    // caller watch standard input.
    fds.resize(filled > 0 ? static_cast<size_t>(filled) : 0);
    return fds;
  }
  bool HandleEvents(unsigned& changedLines) override {
    // ElemEvent only adds bits, so lines from an earlier call must be cleared first.
    m_changed = 0;
    const int result = snd_mixer_handle_events(m_handle);
    changedLines = m_changed;
    // The result is the number of events handled or a negative error; changedLines is set in both
    // cases.
    return result >= 0;
  }

 private:
  snd_mixer_elem_t* Elem(int line) const {
    return line == 0 || line == 1 ? m_elems[line] : nullptr;
  }

  // Runs inside snd_mixer_handle_events. The loop does not stop at a match, because both options
  // may name the same element; a value change then marks both lines and m_changed becomes 3.
  static int ElemEvent(snd_mixer_elem_t* elem, unsigned int mask) {
    auto* self = static_cast<AlsaMixer*>(snd_mixer_elem_get_callback_private(elem));
    if (!self) return 0;
    for (int line = 0; line < 2; ++line) {
      if (self->m_elems[line] != elem) continue;
      // The removal mask has all bits set, so it would also pass the value test below and has to
      // be compared whole and first.
      if (mask == SND_CTL_EVENT_MASK_REMOVE) {
        self->m_elems[line] = nullptr;  // the element is freed after this call
        self->m_changed |= 1u << line;
      } else if (mask & SND_CTL_EVENT_MASK_VALUE) {
        self->m_changed |= 1u << line;
      }
    }
    return 0;
  }

  snd_mixer_t* const m_handle;
  snd_mixer_elem_t* m_elems[2] = {nullptr, nullptr};
  unsigned m_changed = 0;
};

}  // namespace

std::unique_ptr<MixerBackend> MakeAlsaMixer(const MixerOptions& options, std::string& error) {
  QuietAlsa();
  snd_mixer_t* handle = nullptr;
  int result = snd_mixer_open(&handle, 0);
  if (result < 0) {
    error = Failure("ALSA mixer: cannot create a mixer", result);
    return nullptr;
  }
  const std::string device = "ALSA mixer device \"" + options.device + "\"";
  // Each step needs the one before it, so the chain stops at the first failure and error names
  // that step.
  if ((result = snd_mixer_attach(handle, options.device.c_str())) < 0)
    error = Failure("cannot open " + device, result);
  else if ((result = snd_mixer_selem_register(handle, nullptr, nullptr)) < 0)
    error = Failure("cannot register the simple controls of " + device, result);
  else if ((result = snd_mixer_load(handle)) < 0)
    error = Failure("cannot load the controls of " + device, result);
  // No AlsaMixer owns the handle yet, so it has to be closed here.
  if (result < 0) {
    snd_mixer_close(handle);
    return nullptr;
  }
  return std::make_unique<AlsaMixer>(handle, options);
}

}  // namespace platform
