// "zorbMultiplex" and "Multiplexer": the program-stream multiplexer of the recordings. Its
// "Video" input takes the video's elementary stream, its "Audio" input the audio's (the pin is
// typed MPEG audio, but in mode 2 it carries AC-3); its output carries, by the mode
// (IMultiplex.h), a program stream or the audio's elementary stream, for a file writer.
// Video is written from the first sequence start on, so that a recording opens with a picture
// that can be decoded. Sound that comes ahead of its pictures waits for them and is written in
// the order of the timestamps: a video encoder that lags behind the sound's (a busy machine)
// would otherwise put seconds of sound before the first picture, and players that look at a
// file's start would find no picture in it. Sound waits at most kMaxHold (pictures that stopped
// coming); pictures never wait. At the end of the streams, at a stop and at a mode change
// everything held is written; at the end of the streams the program end code follows.
#pragma once

#include <deque>
#include <mutex>

#include "platform/media/Component.h"
#include "platform/media/IMultiplex.h"
#include "platform/media/ProgramStreamWriter.h"
#include "platform/media/Sample.h"

namespace platform::media {

class ProgramStreamMux : public Component, public IMultiplex {
 public:
  static constexpr int64_t kMaxHold = 20 * 90000;  // 90 kHz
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
  // An access unit held until the other stream has caught up with it (only sound is held).
  struct Unit {
    std::vector<uint8_t> data;
    int64_t pts, dts;
    int64_t time;  // its order: the decoding time, else the presentation time, else the last
  };
  enum Held { kVideo, kAudio };

  void RestartLocked();
  void WriteVideoLocked(const Sample& sample);
  bool Interleaving() const;
  void HoldLocked(Held stream, const Sample& sample);
  void WriteHeldLocked(bool all);
  void WriteUnitLocked(Held stream, const Unit& unit);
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
  std::deque<Unit> m_held[2];
  int64_t m_lastTime[2] = {kNoTime, kNoTime};
  std::vector<uint8_t> m_out;
};

}  // namespace platform::media
