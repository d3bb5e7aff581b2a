/*
 * Multiplexes a video and an audio elementary stream into program-stream bytes, or passes the
 * audio through, depending on the mode. Receive holds back video until a sequence start, then
 * units are either written through m_writer at once or queued in m_held, from where
 * WriteHeldLocked merges both queues by time. Output collects in m_out, which DeliverLocked sends
 * as one sample and empties. Samples, mode changes and state changes are serialized by m_lock, and
 * the Locked methods expect it to be held.
 */
#include "platform/media/ProgramStreamMux.h"

namespace platform::media {

namespace {

// True when the video data holds the start of a sequence a decoder can begin with: an MPEG
// video sequence header, or an H.264 sequence parameter set.
bool HasSequenceStart(MediaKind kind, const uint8_t* data, size_t size) {
  // The loop needs the start code and the byte after it in one sample, so a code split between two
  // samples is not found. H.264 keeps the unit type in the low five bits: 0x67 & 0x1F is 7.
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    uint8_t code = data[i + 3];
    if (kind == MediaKind::H264Video ? (code & 0x1F) == 7 : code == 0xB3) return true;
  }
  return false;
}

constexpr int64_t kTimeWrap = int64_t(1) << 33;

// a - b for 33-bit timestamps, across their wrap.
int64_t TimeDifference(int64_t a, int64_t b) {
  // Folds the difference into half a wrap either way: a = 100 and b = 2^33 - 100 give 200, not a
  // large negative number.
  int64_t d = (a - b) % kTimeWrap;
  if (d < 0) d += kTimeWrap;
  return d >= kTimeWrap / 2 ? d - kTimeWrap : d;
}

}  // namespace

ProgramStreamMux::ProgramStreamMux(const Guid& classId, const char* name)
    : Component(classId, name) {
  m_video = AddPin(std::make_unique<Pin>(
      *this, "Video", PinDirection::Input,
      std::vector{MediaType::Of(MediaKind::Mpeg2Video), MediaType::Of(MediaKind::H264Video)}));
  m_audio = AddPin(std::make_unique<Pin>(
      *this, "Audio", PinDirection::Input,
      std::vector{MediaType::Of(MediaKind::MpegAudio), MediaType::Of(MediaKind::Ac3Audio)}));
  m_output = AddPin(std::make_unique<Pin>(*this, "Output", PinDirection::Output,
                                          std::vector{MediaType::Of(MediaKind::ProgramStream)}));
}

Result ProgramStreamMux::SetMultiplexMode(int32_t mode) {
  if (mode < kMultiplexOff || mode > kMultiplexAudioOnly) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_lock);
  if (mode != m_mode) {
    // Held units are written while m_mode still has its old value, since WriteUnitLocked picks the
    // audio stream type from it.
    WriteHeldLocked(true);
    DeliverLocked();
    m_mode = mode;
    RestartLocked();
  }
  return Result::Ok;
}

int32_t ProgramStreamMux::GetMultiplexMode() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_mode;
}

void ProgramStreamMux::RestartLocked() {
  m_writer.Reset();
  m_videoStarted = false;
  m_written = false;
  m_ended = 0;
  for (std::deque<Unit>& held : m_held) held.clear();
  m_lastTime[kVideo] = m_lastTime[kAudio] = kNoTime;
}

Result ProgramStreamMux::ChangeState(GraphState from, GraphState to) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (from == GraphState::Stopped) RestartLocked();
  if (to == GraphState::Stopped) {
    // The writer behind stops after this and still takes what was held.
    WriteHeldLocked(true);
    DeliverLocked();
  }
  return Result::Ok;
}

// Holding units makes sense only with both inputs connected in a mode that carries both; otherwise
// sound would wait for pictures that cannot come.
bool ProgramStreamMux::Interleaving() const {
  return (m_mode == kMultiplexVideoMpegAudio || m_mode == kMultiplexVideoAc3) &&
         m_video->IsConnected() && m_audio->IsConnected();
}

void ProgramStreamMux::HoldLocked(Held stream, const Sample& sample) {
  // The bytes are copied because the unit may wait over many calls, while sample.data need not
  // outlive this one.
  Unit unit{std::vector<uint8_t>(sample.data, sample.data + sample.size), sample.pts, sample.dts,
            sample.dts != kNoTime ? sample.dts : sample.pts};
  // A unit without a time inherits its stream's last one, so it keeps its place behind the unit
  // before it.
  if (unit.time == kNoTime) unit.time = m_lastTime[stream];
  if (unit.time != kNoTime) m_lastTime[stream] = unit.time;
  m_held[stream].push_back(std::move(unit));
  WriteHeldLocked(false);
}

// Writes the held units in the order of their times, as far as both streams have come; `all`
// writes everything.
void ProgramStreamMux::WriteHeldLocked(bool all) {
  std::deque<Unit>& video = m_held[kVideo];
  std::deque<Unit>& audio = m_held[kAudio];
  for (;;) {
    if (!video.empty() && !audio.empty()) {
      // A unit without any time goes as soon as it is first.
      const Unit &v = video.front(), &a = audio.front();
      // Equal times put video first. Video at 9000 and audio at 8000 differ by 1000, so the audio
      // goes.
      const bool videoFirst = v.time == kNoTime ||
                              (a.time != kNoTime && TimeDifference(v.time, a.time) <= 0);
      Held first = videoFirst ? kVideo : kAudio;
      WriteUnitLocked(first, m_held[first].front());
      m_held[first].pop_front();
      continue;
    }
    const Held waiting = video.empty() ? kAudio : kVideo;
    std::deque<Unit>& held = m_held[waiting];
    if (held.empty()) return;
    // Pictures never wait for sound (a service may have none); sound waits for its pictures
    // unless they ended or are too far behind.
    const bool spill = all || waiting == kVideo || m_ended > 0 ||
                       (held.front().time != kNoTime && held.back().time != kNoTime &&
                        TimeDifference(held.back().time, held.front().time) > kMaxHold);
    // Sound held from 0 to 1,810,000 ticks spans more than kMaxHold of 1,800,000, so its oldest
    // units are written until the span fits.
    if (!spill) return;
    WriteUnitLocked(waiting, held.front());
    held.pop_front();
  }
}

void ProgramStreamMux::WriteUnitLocked(Held stream, const Unit& unit) {
  if (stream == kVideo) {
    m_writer.Write(ProgramStreamWriter::Stream::Video, unit.data.data(), unit.data.size(),
                   unit.pts, unit.dts, m_out);
  } else {
    m_writer.Write(m_mode == kMultiplexVideoAc3 ? ProgramStreamWriter::Stream::Ac3Audio
                                                : ProgramStreamWriter::Stream::MpegAudio,
                   unit.data.data(), unit.data.size(), unit.pts, unit.dts, m_out);
  }
  m_written = true;
}

void ProgramStreamMux::Receive(Pin& input, const Sample& sample) {
  if (!sample.data || !sample.size) return;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_mode == kMultiplexOff) return;
  if (&input == m_video) {
    if (m_mode != kMultiplexAudioOnly) WriteVideoLocked(sample);
  } else if (Interleaving()) {
    HoldLocked(kAudio, sample);
  } else if (m_mode == kMultiplexAudioOnly) {
    // The elementary stream goes out as it came, without packs, and EndOfStream adds no end code
    // in this mode.
    m_out.insert(m_out.end(), sample.data, sample.data + sample.size);
  } else {
    auto stream = m_mode == kMultiplexVideoAc3 ? ProgramStreamWriter::Stream::Ac3Audio
                                               : ProgramStreamWriter::Stream::MpegAudio;
    m_writer.Write(stream, sample.data, sample.size, sample.pts, sample.dts, m_out);
    m_written = true;
  }
  DeliverLocked();
}

void ProgramStreamMux::WriteVideoLocked(const Sample& sample) {
  // The connection type means nothing while unconnected, so samples pushed in directly are taken
  // as MPEG-2.
  MediaKind kind = m_video->IsConnected() ? m_video->ConnectionType().kind : MediaKind::Mpeg2Video;
  if (!m_videoStarted && !HasSequenceStart(kind, sample.data, sample.size)) return;
  m_videoStarted = true;
  if (Interleaving()) {
    HoldLocked(kVideo, sample);
    return;
  }
  m_writer.Write(ProgramStreamWriter::Stream::Video, sample.data, sample.size, sample.pts,
                 sample.dts, m_out);
  m_written = true;
}

void ProgramStreamMux::DeliverLocked() {
  if (m_out.empty()) return;
  Sample s;
  s.data = m_out.data();
  s.size = m_out.size();
  m_output->Deliver(s);
  // The sample points into m_out, so a receiver may use its bytes only during Deliver.
  m_out.clear();
}

void ProgramStreamMux::EndOfStream(Pin&) {
  std::lock_guard<std::mutex> guard(m_lock);
  int connected = int(m_video->IsConnected()) + int(m_audio->IsConnected());
  ++m_ended;
  // The first end already releases held sound, because WriteHeldLocked checks m_ended; the end
  // code and the downstream end of stream wait for the other connected input.
  WriteHeldLocked(m_ended >= connected);
  if (m_ended < connected) {
    DeliverLocked();
    return;
  }
  if (m_written && m_mode != kMultiplexAudioOnly) {
    ProgramStreamWriter::End(m_out);
    DeliverLocked();
  }
  m_output->DeliverEndOfStream();
}

}  // namespace platform::media
