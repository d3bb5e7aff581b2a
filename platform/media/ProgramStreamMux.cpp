#include "platform/media/ProgramStreamMux.h"

namespace platform::media {

namespace {

// True when the video data holds the start of a sequence a decoder can begin with: an MPEG
// video sequence header, or an H.264 sequence parameter set.
bool HasSequenceStart(MediaKind kind, const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    uint8_t code = data[i + 3];
    if (kind == MediaKind::H264Video ? (code & 0x1F) == 7 : code == 0xB3) return true;
  }
  return false;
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
}

Result ProgramStreamMux::ChangeState(GraphState from, GraphState) {
  if (from == GraphState::Stopped) {
    std::lock_guard<std::mutex> guard(m_lock);
    RestartLocked();
  }
  return Result::Ok;
}

void ProgramStreamMux::Receive(Pin& input, const Sample& sample) {
  if (!sample.data || !sample.size) return;
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_mode == kMultiplexOff) return;
  if (&input == m_video) {
    if (m_mode != kMultiplexAudioOnly) WriteVideoLocked(sample);
  } else if (m_mode == kMultiplexAudioOnly) {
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
  MediaKind kind = m_video->IsConnected() ? m_video->ConnectionType().kind : MediaKind::Mpeg2Video;
  if (!m_videoStarted && !HasSequenceStart(kind, sample.data, sample.size)) return;
  m_videoStarted = true;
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
  m_out.clear();
}

void ProgramStreamMux::EndOfStream(Pin&) {
  std::lock_guard<std::mutex> guard(m_lock);
  int connected = int(m_video->IsConnected()) + int(m_audio->IsConnected());
  if (++m_ended < connected) return;
  if (m_written && m_mode != kMultiplexAudioOnly) {
    ProgramStreamWriter::End(m_out);
    DeliverLocked();
  }
  m_output->DeliverEndOfStream();
}

}  // namespace platform::media
