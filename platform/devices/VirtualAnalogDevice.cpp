// The analog part of a virtual hybrid receiver: a tuner that finds a picture carrier on the
// frequencies receivers.ini names, a composite and an S-Video input, and pictures and sound
// made here: colour bars and a 1 kHz tone from the tuner, other patterns and a 440 Hz tone from
// the line inputs, snow and silence where there is no signal. Pictures come in real time.
#include "platform/devices/VirtualAnalogDevice.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/devices/VirtualReceiver.h"
#include "platform/threads/Wait.h"

namespace platform {
namespace {

// The tuner finds the carrier within this distance of a listed frequency.
constexpr uint32_t kCarrierToleranceKHz = 1000;
// The analog tuner's range when receivers.ini gives none.
constexpr uint32_t kTunerMinKHz = 44000;
constexpr uint32_t kTunerMaxKHz = 868000;
// Every PAL, NTSC and SECAM bit of v4l2_std_id.
constexpr uint64_t kKnownStandards = 0x00FFFFFF;

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kBars[8] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235}, {16, 235, 16},
                          {235, 16, 235},  {235, 16, 16},  {16, 16, 235},  {16, 16, 16}};

enum class Pattern { VerticalBars, HorizontalBars, GreyRamp, Snow };

uint8_t Clamp(int v) { return uint8_t(std::clamp(v, 0, 255)); }

// Integer conversion with weights scaled by 256; the added 128 rounds. The U and V weights each
// sum to zero, so every grey gives 128. White {235, 235, 235} gives Y = 16 + (51828 >> 8) = 218.
void ToYuv(Rgb c, uint8_t* y, uint8_t* u, uint8_t* v) {
  *y = Clamp(16 + ((66 * c.r + 129 * c.g + 25 * c.b + 128) >> 8));
  *u = Clamp(128 + ((-38 * c.r - 74 * c.g + 112 * c.b + 128) >> 8));
  *v = Clamp(128 + ((112 * c.r - 94 * c.g - 18 * c.b + 128) >> 8));
}

class PatternPainter {
 public:
  PatternPainter(Pattern pattern, const AnalogFormat& format, uint32_t seed)
      : m_pattern(pattern), m_format(format), m_seed(seed | 1) {}

  // Every byte of the picture is written: `out` keeps its room from picture to picture.
  void Paint(std::vector<uint8_t>* out) {
    const bool yuy2 = m_format.pixel == kPixelYuy2;
    const size_t stride = size_t(m_format.width) * (yuy2 ? 2 : 4);
    out->resize(stride * size_t(m_format.height));
    for (int y = 0; y < m_format.height; ++y) {
      uint8_t* row = out->data() + stride * size_t(y);
      for (int x = 0; x < m_format.width; ++x) {
        Rgb c = At(x, y);
        if (!yuy2) {
          row[x * 4] = c.b;
          row[x * 4 + 1] = c.g;
          row[x * 4 + 2] = c.r;
          row[x * 4 + 3] = 255;
          continue;
        }
        uint8_t luma, u, v;
        ToYuv(c, &luma, &u, &v);
        row[x * 2] = luma;
        // Two neighbouring pixels share one colour: the even pixel supplies U, the odd one V, in
        // the byte order Y U Y V. This needs an even width, which SetFormat() ensures.
        row[x * 2 + 1] = (x & 1) ? v : u;
      }
    }
  }

 private:
  Rgb At(int x, int y) {
    switch (m_pattern) {
      // Multiplying before dividing keeps the index in 0..7: at width 720, x = 90 starts bar 1 and
      // x = 719 is still bar 7.
      case Pattern::VerticalBars: return kBars[size_t(x) * 8 / size_t(m_format.width)];
      case Pattern::HorizontalBars: return kBars[size_t(y) * 8 / size_t(m_format.height)];
      case Pattern::GreyRamp: {
        // The last column reaches exactly 255; the max() keeps a picture one pixel wide from
        // dividing by zero.
        uint8_t g = uint8_t(x * 255 / std::max(1, m_format.width - 1));
        return {g, g, g};
      }
      case Pattern::Snow: {
        // A linear congruential generator that wraps at 32 bits. The top byte is used because the
        // low bits of such a generator repeat after short periods.
        m_seed = m_seed * 1103515245u + 12345u;
        uint8_t g = uint8_t(m_seed >> 24);
        return {g, g, g};
      }
    }
    return {0, 0, 0};
  }

  Pattern m_pattern;
  AnalogFormat m_format;
  uint32_t m_seed;
};

}  // namespace

VirtualAnalogDevice::VirtualAnalogDevice(std::shared_ptr<VirtualReceiver> receiver,
                                         std::string path)
    : m_receiver(std::move(receiver)), m_path(std::move(path)) {
  const ReceiverConfig& c = m_receiver->Config();
  // 0 and 0xFFFFFFFF stand for limits that were not given. The range is written only here, so the
  // other methods read it without m_lock.
  m_range.minKHz = c.tunerMinKHz ? c.tunerMinKHz : kTunerMinKHz;
  m_range.maxKHz = c.tunerMaxKHz != 0xFFFFFFFFu ? c.tunerMaxKHz : kTunerMaxKHz;
}

VirtualAnalogDevice::~VirtualAnalogDevice() = default;

std::vector<AnalogInputInfo> VirtualAnalogDevice::Inputs() {
  // The order is fixed: SignalLocked() and Read() take index 0 as the tuner, and Read() picks the
  // pattern by index. SelectInput() has the count 3 written out.
  return {{"Tuner", AnalogInputKind::Tuner},
          {"Composite", AnalogInputKind::Composite},
          {"S-Video", AnalogInputKind::SVideo}};
}

bool VirtualAnalogDevice::SelectInput(size_t index) {
  if (index >= 3 || m_receiver->IsRemoved()) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  m_input = int(index);
  return true;
}

int VirtualAnalogDevice::CurrentInput() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_input;
}

bool VirtualAnalogDevice::SetStandard(uint64_t standard) {
  // One known bit is enough. Bits outside the mask are dropped, and a request without a known bit
  // leaves the earlier standard in place.
  if ((standard & kKnownStandards) == 0) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  m_standard = standard & kKnownStandards;
  return true;
}

bool VirtualAnalogDevice::GetTunerRange(AnalogTunerRange* range) {
  if (!range) return false;
  *range = m_range;
  return true;
}

bool VirtualAnalogDevice::SetFrequency(uint32_t kHz) {
  if (kHz < m_range.minKHz || kHz > m_range.maxKHz || m_receiver->IsRemoved()) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  m_frequency = kHz;
  return true;
}

uint32_t VirtualAnalogDevice::GetFrequency() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_frequency;
}

bool VirtualAnalogDevice::SignalPresent() {
  std::lock_guard<std::mutex> guard(m_lock);
  return SignalLocked();
}

// The caller holds m_lock; the receiver's own lock is taken inside it by IsRemoved(). The line
// inputs have a signal as long as the receiver is there.
bool VirtualAnalogDevice::SignalLocked() const {
  if (m_receiver->IsRemoved()) return false;
  if (m_input != 0) return true;
  // The tolerance is added on both sides, never subtracted, so the unsigned values cannot wrap
  // below zero. For a channel at 210250 kHz, 211250 still has a carrier and 211251 has none.
  for (uint32_t f : m_receiver->Config().analogChannelsKHz)
    if (m_frequency + kCarrierToleranceKHz >= f && m_frequency <= f + kCarrierToleranceKHz)
      return true;
  return false;
}

bool VirtualAnalogDevice::SetFormat(AnalogFormat* format) {
  if (!format || (format->pixel != kPixelYuy2 && format->pixel != kPixelRgb32)) return false;
  // As a capture chip does: the size is rounded to what the scaler makes.
  format->width = std::clamp(format->width, 48, 768) & ~1;
  format->height = std::clamp(format->height, 32, 576) & ~1;
  // The caller gets the values really used written back: a width of 721 becomes 720, 1000 becomes
  // 768, and any rate becomes 25.
  format->framesPerSecond = 25;
  std::lock_guard<std::mutex> guard(m_lock);
  m_format = *format;
  return true;
}

bool VirtualAnalogDevice::HasSound() { return m_receiver->Config().analogSound; }

// Tone() writes 48 kHz, 16-bit stereo, so the default values of AnalogSoundFormat have to describe
// that.
AnalogSoundFormat VirtualAnalogDevice::SoundFormat() { return {}; }

bool VirtualAnalogDevice::StartCapture() {
  if (m_receiver->IsRemoved()) return false;
  // Picture times count from here, so picture 0 is due at once.
  m_started = std::chrono::steady_clock::now();
  m_pictures = 0;
  m_soundDue = false;
  m_phase = 0;
  return true;
}

void VirtualAnalogDevice::StopCapture() {}

// Gives a picture and its sound block in turn. False with *failed unset means nothing came this
// time and the caller may read again; *failed is set only when the receiver is gone.
bool VirtualAnalogDevice::Read(AnalogCaptureUnit* unit, bool* failed) {
  *failed = false;
  if (m_receiver->IsRemoved()) {
    *failed = true;
    return false;
  }
  AnalogFormat format;
  int input;
  bool signal;
  {
    // One locked copy keeps format, input and signal consistent for this unit, and the lock is
    // free again before the wait below.
    std::lock_guard<std::mutex> guard(m_lock);
    format = m_format;
    input = m_input;
    signal = SignalLocked();
  }
  const int64_t periodUs = 1000000 / format.framesPerSecond;
  // Pictures nobody read (the graph was paused) are gone, as on a card: go on from now.
  const int64_t elapsedUs = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now() - m_started)
                                .count();
  // With m_pictures = 10 and 600000 us elapsed, 600000 > 12 * 40000, so it jumps to picture 15. No
  // jump happens while sound is due, because the sound's time is taken from the picture just
  // delivered.
  if (!m_soundDue && elapsedUs > (m_pictures + 2) * periodUs) m_pictures = elapsedUs / periodUs;
  const int64_t timeUs = m_pictures * periodUs;
  if (m_soundDue) {
    m_soundDue = false;
    if (!HasSound()) return false;
    unit->kind = AnalogCaptureUnit::Kind::Sound;
    // m_pictures already counts the picture delivered before, so one period back gives the sound
    // that picture's time.
    unit->timeUs = timeUs - periodUs;
    Tone(signal ? (input == 0 ? 1000 : 440) : 0, int(48000 / format.framesPerSecond),
         &unit->data);
    return true;
  }
  auto due = m_started + std::chrono::microseconds(timeUs);
  auto now = std::chrono::steady_clock::now();
  if (due > now) {
    // The cast cuts to whole milliseconds; adding one avoids waking early: 12.7 ms left sleeps 13.
    // An interrupted wait leaves m_pictures alone, so the next call makes the same picture.
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count();
    if (platform::Sleep(uint32_t(wait) + 1) == WaitResult::Interrupted) return false;
  }
  Pattern pattern = !signal ? Pattern::Snow
                    : input == 0 ? Pattern::VerticalBars
                    : input == 1 ? Pattern::HorizontalBars
                                 : Pattern::GreyRamp;
  unit->kind = AnalogCaptureUnit::Kind::Picture;
  unit->timeUs = timeUs;
  if (pattern == Pattern::Snow) {
    // The picture number goes into the seed, so the snow changes from picture to picture.
    PatternPainter(pattern, format, uint32_t(m_pictures) * 2654435761u).Paint(&unit->data);
  } else {
    // The other patterns stand still: painted once, copied to each picture.
    if (int(pattern) != m_stillPattern || format != m_stillFormat) {
      PatternPainter(pattern, format, 0).Paint(&m_still);
      m_stillPattern = int(pattern);
      m_stillFormat = format;
    }
    unit->data = m_still;
  }
  ++m_pictures;
  m_soundDue = true;
  return true;
}

// Makes 4 bytes per sample moment, left and right alike, low byte first: 8000 = 0x1F40 is stored
// as 40 1F. Zero hz leaves the zero-filled block as silence.
void VirtualAnalogDevice::Tone(int hz, int samples, std::vector<uint8_t>* out) {
  out->assign(size_t(samples) * 4, 0);
  if (hz == 0) return;
  constexpr double kTwoPi = 6.283185307179586;
  for (int i = 0; i < samples; ++i) {
    auto v = int16_t(std::lround(8000.0 * std::sin(m_phase)));
    // The phase lives on between calls, so consecutive blocks join without a click; taking off a
    // full turn keeps it small.
    m_phase += kTwoPi * hz / 48000.0;
    if (m_phase > kTwoPi) m_phase -= kTwoPi;
    for (int ch = 0; ch < 2; ++ch) {
      (*out)[size_t(i) * 4 + size_t(ch) * 2] = uint8_t(uint16_t(v) & 0xFF);
      (*out)[size_t(i) * 4 + size_t(ch) * 2 + 1] = uint8_t(uint16_t(v) >> 8);
    }
  }
}

}  // namespace platform
