/*
 * Opens the backend named in the options and puts a line check in front of its volume and mute
 * calls. For notifications, SetChangeHandler wraps the backend's poll descriptors in Qt socket
 * notifiers, and their signals lead to OnEvents. That method lets the backend process its events,
 * rereads the marked lines and compares them with m_seen, so the handler hears only of values that
 * really differ. The constructor fills m_seen, which gives the first event something to compare
 * with.
 */
#include "platform/audio/Mixer.h"

#include <QAbstractEventDispatcher>
#include <QSocketNotifier>

#include <atomic>
#include <cstdlib>

#include "platform/audio/MixerBackend_p.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

constexpr int kLines = 2;

// Starts at 1 so that 0 is never handed out; being atomic, it gives distinct ids even to mixers
// opened on different threads.
std::atomic<uint64_t> g_nextMixerId{1};

void TakeEnvironment(const char* name, std::string& value) {
  const char* text = std::getenv(name);
  if (text && *text) value = text;
}

int Index(MixerLine line) { return static_cast<int>(line); }

// A MixerLine can be cast from an arbitrary int, so both ends are checked before the value reaches
// the backend.
bool ValidLine(MixerLine line) { return Index(line) >= 0 && Index(line) < kLines; }

}  // namespace

MixerOptions MixerOptionsFromEnvironment() {
  MixerOptions options;
  TakeEnvironment("LUMIVOX_AUDIO", options.backend);
  TakeEnvironment("LUMIVOX_AUDIO_DEVICE", options.device);
  TakeEnvironment("LUMIVOX_AUDIO_MASTER", options.masterElement);
  TakeEnvironment("LUMIVOX_AUDIO_WAVE", options.waveOutElement);
  return options;
}

MixerOpenResult OpenMixer(const MixerOptions& options) {
  MixerOpenResult result;
  std::unique_ptr<MixerBackend> backend;
  if (options.backend == "alsa")
    backend = MakeAlsaMixer(options, result.error);
  else if (options.backend == "virtual")
    backend = MakeVirtualMixer(result.error);
  else
    result.error = "no mixer backend \"" + options.backend + "\"";
  // The constructor is private and open only to this friend function, so std::make_unique could
  // not call it.
  if (backend) result.mixer.reset(new Mixer(std::move(backend), options.backend));
  return result;
}

Mixer::Mixer(std::unique_ptr<MixerBackend> backend, std::string backendName)
    : m_backend(std::move(backend)),
      m_backendName(std::move(backendName)),
      m_id(g_nextMixerId.fetch_add(1)) {
  for (int line = 0; line < kLines; ++line) RememberValues(line);
}

// Defined here, where MixerBackend and QSocketNotifier are complete types. Members go in reverse
// order of declaration, so the notifiers are gone before the backend closes the descriptors they
// watch.
Mixer::~Mixer() = default;

uint32_t Mixer::ControlId(MixerLine line, MixerControl control) const {
  if (!ValidLine(line)) return 0;
  const int index = Index(line);
  const bool present =
      control == MixerControl::Volume ? m_backend->HasVolume(index) : m_backend->HasMute(index);
  // Master volume and mute get 1 and 2, wave-out volume and mute 3 and 4, which leaves 0 to mean
  // absent.
  return present ? static_cast<uint32_t>(1 + 2 * index + static_cast<int>(control)) : 0;
}

bool Mixer::GetVolumeRange(MixerLine line, VolumeRange& range) const {
  return ValidLine(line) && m_backend->GetVolumeRange(Index(line), range);
}

bool Mixer::ReadVolume(MixerLine line, long& value) {
  return ValidLine(line) && m_backend->ReadVolume(Index(line), value);
}

bool Mixer::WriteVolume(MixerLine line, long value) {
  return ValidLine(line) && m_backend->WriteVolume(Index(line), value);
}

bool Mixer::ReadMute(MixerLine line, bool& muted) {
  return ValidLine(line) && m_backend->ReadMute(Index(line), muted);
}

bool Mixer::WriteMute(MixerLine line, bool muted) {
  return ValidLine(line) && m_backend->WriteMute(Index(line), muted);
}

bool Mixer::SetChangeHandler(ChangeHandler handler) {
  m_notifiers.clear();
  m_handler = std::move(handler);
  if (!m_handler) return true;
  // Socket notifiers need an event dispatcher. The old watch has already ended by now, so a false
  // return leaves no handler and no notifiers.
  if (!QAbstractEventDispatcher::instance()) {
    m_handler = nullptr;
    return false;
  }
  for (const pollfd& fd : m_backend->PollDescriptors()) {
    const auto type = (fd.events & POLLOUT) ? QSocketNotifier::Write : QSocketNotifier::Read;
    auto notifier = std::make_unique<QSocketNotifier>(fd.fd, type);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [this] { OnEvents(); });
    m_notifiers.push_back(std::move(notifier));
  }
  return true;
}

void Mixer::RememberValues(int line) {
  Seen& seen = m_seen[line];
  // A control that exists but cannot be read counts as absent, so a stale number in volume is not
  // compared.
  seen.hasVolume = m_backend->HasVolume(line) && m_backend->ReadVolume(line, seen.volume);
  seen.hasMute = m_backend->HasMute(line) && m_backend->ReadMute(line, seen.muted);
}

void Mixer::OnEvents() {
  unsigned changedLines = 0;
  if (!m_backend->HandleEvents(changedLines)) {
    // A failed device can leave its descriptor ready, which would fire this again and again. The
    // notifiers are disabled, not destroyed, because one of them is emitting the signal being
    // handled.
    for (auto& notifier : m_notifiers) notifier->setEnabled(false);
    TraceErr("Mixer: the %s mixer failed, no further change notifications",
             m_backendName.c_str());
  }
  std::vector<uint32_t> changed;
  for (int line = 0; line < kLines; ++line) {
    if (!(changedLines & (1u << line))) continue;
    // Must be a copy, as RememberValues overwrites the entry. With volume 40 before and 55 now,
    // the id is reported; an event that leaves it at 40 is not.
    const Seen before = m_seen[line];
    RememberValues(line);
    const Seen& now = m_seen[line];
    // A control that has just become readable counts as changed, while one that has disappeared is
    // not reported.
    if (now.hasVolume && (!before.hasVolume || before.volume != now.volume))
      changed.push_back(ControlId(static_cast<MixerLine>(line), MixerControl::Volume));
    if (now.hasMute && (!before.hasMute || before.muted != now.muted))
      changed.push_back(ControlId(static_cast<MixerLine>(line), MixerControl::Mute));
  }
  // The copy keeps the running function alive even if m_handler is assigned during the call.
  const ChangeHandler handler = m_handler;
  for (uint32_t id : changed)
    if (handler) handler(id);
}

}  // namespace platform
