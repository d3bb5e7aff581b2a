/*
 * Keeps one sound card in memory for the whole process and gives each opened mixer access to it. A
 * write through a mixer checks and changes the card under its lock, then marks the line as pending
 * in every open mixer, the writer included, and signals each one's eventfd. A poll loop wakes on
 * that descriptor, and HandleEvents collects the marks. The free functions change the same card
 * and signal in the same way. The lock is not recursive, so code that holds it must not call a
 * method that takes it.
 */
#include "platform/audio/VirtualMixer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/audio/MixerBackend_p.h"

namespace platform {
namespace {

class VirtualMixer;

struct VirtualCard {
  std::mutex lock;
  VirtualMixerLine lines[2];
  bool unplugged = false;
  // Not owned. The constructor and destructor add and remove the pointer under the lock, so
  // NotifyLocked meets no destroyed mixer.
  std::set<VirtualMixer*> open;
};

VirtualCard& Card() {
  static VirtualCard card;
  return card;
}

bool ValidIndex(int line) { return line == 0 || line == 1; }

class VirtualMixer : public MixerBackend {
 public:
  explicit VirtualMixer(int eventFd) : m_eventFd(eventFd) {
    std::lock_guard<std::mutex> guard(Card().lock);
    Card().open.insert(this);
  }
  ~VirtualMixer() override {
    {
      // The mixer leaves the set before its descriptor is closed; otherwise NotifyLocked could
      // write to a closed or reused descriptor.
      std::lock_guard<std::mutex> guard(Card().lock);
      Card().open.erase(this);
    }
    close(m_eventFd);
  }

  bool HasVolume(int line) const override {
    return ValidIndex(line) && Snapshot(line).hasVolume;
  }
  bool GetVolumeRange(int line, VolumeRange& range) const override {
    if (!HasVolume(line)) return false;
    const VirtualMixerLine state = Snapshot(line);
    range = {state.minimum, state.maximum};
    return true;
  }
  bool ReadVolume(int line, long& value) override {
    if (!HasVolume(line)) return false;
    value = Snapshot(line).volume;
    return true;
  }
  bool WriteVolume(int line, long value) override {
    if (!ValidIndex(line)) return false;
    std::lock_guard<std::mutex> guard(Card().lock);
    VirtualMixerLine& state = Card().lines[line];
    if (Card().unplugged) return false;
    // A control refuses values outside its range, as the kernel's controls do.
    if (!state.hasVolume || value < state.minimum || value > state.maximum) return false;
    // Writing the value already set succeeds without an event: at volume 49151, another write of
    // 49151 wakes nobody.
    if (state.volume != value) {
      state.volume = value;
      NotifyLocked(line);
    }
    return true;
  }
  bool HasMute(int line) const override { return ValidIndex(line) && Snapshot(line).hasMute; }
  bool ReadMute(int line, bool& muted) override {
    if (!HasMute(line)) return false;
    muted = Snapshot(line).muted;
    return true;
  }
  bool WriteMute(int line, bool muted) override {
    if (!ValidIndex(line)) return false;
    std::lock_guard<std::mutex> guard(Card().lock);
    VirtualMixerLine& state = Card().lines[line];
    if (Card().unplugged || !state.hasMute) return false;
    if (state.muted != muted) {
      state.muted = muted;
      NotifyLocked(line);
    }
    return true;
  }
  std::vector<pollfd> PollDescriptors() override { return {pollfd{m_eventFd, POLLIN, 0}}; }
  bool HandleEvents(unsigned& changedLines) override {
    std::lock_guard<std::mutex> guard(Card().lock);
    changedLines = 0;
    // Returns before the read, so the count written by UnplugVirtualMixer stays and the descriptor
    // remains readable.
    if (Card().unplugged) return false;
    uint64_t count;
    (void)!read(m_eventFd, &count, sizeof count);  // empty (EAGAIN) when nothing is pending
    changedLines = m_pending;
    m_pending = 0;
    return true;
  }

  // Every open mixer learns of the change; the card's lock is held.
  static void NotifyLocked(int line) {
    for (VirtualMixer* mixer : Card().open) {
      mixer->m_pending |= 1u << line;
      const uint64_t one = 1;
      (void)!write(mixer->m_eventFd, &one, sizeof one);
    }
  }

 private:
  // What the line offers now: nothing while the card is unplugged.
  static VirtualMixerLine Snapshot(int line) {
    std::lock_guard<std::mutex> guard(Card().lock);
    if (!Card().unplugged) return Card().lines[line];
    // Both flags default to true, so they must be cleared for the line to offer nothing.
    VirtualMixerLine gone;
    gone.hasVolume = gone.hasMute = false;
    return gone;
  }

  const int m_eventFd;
  unsigned m_pending = 0;  // guarded by the card's lock
};

}  // namespace

std::unique_ptr<MixerBackend> MakeVirtualMixer(std::string& error) {
  {
    // The lock is released before the mixer is made, because its constructor takes it again.
    std::lock_guard<std::mutex> guard(Card().lock);
    if (Card().unplugged) {
      error = "virtual mixer: the card is unplugged";
      return nullptr;
    }
  }
  // Non-blocking, since HandleEvents reads while it holds the card's lock and a wait there would
  // stall every mixer.
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    error = std::string("virtual mixer: eventfd: ") + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<VirtualMixer>(fd);
}

void SetVirtualMixerLine(MixerLine line, const VirtualMixerLine& setup) {
  const int index = static_cast<int>(line);
  if (!ValidIndex(index)) return;
  std::lock_guard<std::mutex> guard(Card().lock);
  Card().lines[index] = setup;
  // Signals even when the setup equals the old one, unlike WriteVolume and WriteMute.
  VirtualMixer::NotifyLocked(index);
}

VirtualMixerLine GetVirtualMixerLine(MixerLine line) {
  const int index = static_cast<int>(line);
  if (!ValidIndex(index)) return {};
  std::lock_guard<std::mutex> guard(Card().lock);
  // Returns the stored line even while the card is unplugged; only the mixers see the controls
  // vanish.
  return Card().lines[index];
}

void UnplugVirtualMixer() {
  std::lock_guard<std::mutex> guard(Card().lock);
  Card().unplugged = true;
  // One line is enough: the write wakes the pollers, and HandleEvents fails before it looks at the
  // pending bits.
  VirtualMixer::NotifyLocked(0);
}

void ResetVirtualMixer() {
  {
    std::lock_guard<std::mutex> guard(Card().lock);
    // The block ends here because SetVirtualMixerLine takes the lock itself.
    Card().unplugged = false;
  }
  for (MixerLine line : {MixerLine::Master, MixerLine::WaveOut}) SetVirtualMixerLine(line, {});
}

}  // namespace platform
