// "zorbMultiplex" and "Multiplexer": the program-stream multiplexer of the recordings. Its
// "Video" input takes the video's elementary stream, its "Audio" input the audio's (the pin is
// typed MPEG audio, but in mode 2 it carries AC-3); its output carries, by the mode
// (IMultiplex.h), a program stream or the audio's elementary stream, for a file writer.
// Video is written from the first sequence start on, so that a recording opens with a picture
// that can be decoded. At the end of the streams the program end code follows.
#pragma once

#include <mutex>

#include "platform/media/Component.h"
#include "platform/media/IMultiplex.h"
#include "platform/media/ProgramStreamWriter.h"

namespace platform::media {

class ProgramStreamMux : public Component, public IMultiplex {
 public:
  ProgramStreamMux(const Guid& classId, const char* name);

  Pin* VideoInput() const { return m_video; }
  Pin* AudioInput() const { return m_audio; }
  Pin* Output() const { return m_output; }

  Result SetMultiplexMode(int32_t mode) override;
  int32_t GetMultiplexMode() const override;

  Result ChangeState(GraphState from, GraphState to) override;
  void Receive(Pin& input, const Sample& sample) override;
  void EndOfStream(Pin& input) override;

 private:
  void RestartLocked();
  void WriteVideoLocked(const Sample& sample);
  void DeliverLocked();

  Pin* m_video;
  Pin* m_audio;
  Pin* m_output;
  mutable std::mutex m_lock;  // held while writing and delivering, so the packs stay in order
  int32_t m_mode = kMultiplexOff;
  ProgramStreamWriter m_writer;
  bool m_videoStarted = false;
  bool m_written = false;  // packs were written since the last start
  int m_ended = 0;         // inputs that reached the end of their stream
  std::vector<uint8_t> m_out;
};

}  // namespace platform::media
