// The splitters of file playback: "MPEG-I Splitter" and the "Demultiplexer" choices. The input
// takes a file's bytes (a file reader's output): an MPEG-2 program stream, split into the
// elementary streams of its first video stream ("Video": MPEG-1/2 video or H.264) and its first
// audio stream ("Audio": MPEG audio, or AC-3 in private stream 1), with their timestamps; or an
// MPEG audio elementary stream (".mp2"), passed on frame by frame with timestamps counted from
// the frames.
//
// The output pins are made when the input is connected, from the head of the file the
// upstream reader has loaded (IFileSource); without one, a program stream with both pins is
// assumed. Damaged data is skipped up to the next start code or frame header, and counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/PesAssembler.h"

namespace platform::media {

class ProgramStreamSplitter : public Component {
 public:
  ProgramStreamSplitter(const Guid& classId, const char* name);
  ~ProgramStreamSplitter() override;

  Pin* Input() const { return m_input; }
  // Bytes skipped to find the next start code or frame, and PES packets dropped.
  uint64_t GetSkippedBytes() const { return m_skipped.load(); }
  uint64_t GetPesErrors() const { return m_pesErrors.load(); }

  void Connected(Pin& pin) override;
  Result ChangeState(GraphState from, GraphState to) override;
  void Receive(Pin& input, const Sample& sample) override;

  // What the head of a file holds, for the output pins.
  struct Layout {
    bool elementaryAudio = false;  // an MPEG audio elementary stream, not a program stream
    uint8_t videoId = 0;           // PES stream id, 0 for none
    MediaKind videoKind = MediaKind::Mpeg2Video;
    uint8_t audioId = 0;  // PES stream id (0xBD for AC-3), 0 for none
    uint8_t audioSubstream = 0;
    MediaKind audioKind = MediaKind::MpegAudio;
  };
  static Layout Probe(const uint8_t* data, size_t size);

 private:
  class StreamSink;
  void MakePins(const Layout& layout);
  void Reset();
  size_t ParsePs(const uint8_t* data, size_t size);
  size_t ParseAudio(const uint8_t* data, size_t size);
  void OnPes(const uint8_t* pes, size_t size);

  Pin* m_input;
  Layout m_layout;
  std::unique_ptr<StreamSink> m_videoSink, m_audioSink;
  std::atomic<uint64_t> m_skipped{0}, m_pesErrors{0};
  // Streaming thread only:
  std::vector<uint8_t> m_carry;
  PesAssembler m_videoPes{m_pesErrors}, m_audioPes{m_pesErrors};
  int64_t m_audioTicks = 0;  // elementary audio: the next frame's timestamp
  bool m_lost = false;
};

}  // namespace platform::media
