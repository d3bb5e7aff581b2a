// "Sound Renderer": owns the audio sink of the graph's render pipeline (a queue, conversion,
// resampling, the volume and the sink), with volume and mute (IAudioRenderer.h). Without a
// sound device the sound goes to a null sink, said once in the trace. Reports the end of its
// stream to the graph (EndOfStream) when the last sound has been played.
#pragma once

#include <memory>

#include "platform/media/Component.h"
#include "platform/media/IAudioRenderer.h"
#include "platform/media/IRenderInput.h"

namespace platform::media {

class SoundRenderer : public Component, public IAudioRenderer, public IRenderInput {
 public:
  SoundRenderer();
  ~SoundRenderer() override;

  Pin* Input() const { return m_input; }

  Result SetVolume(int32_t hundredthsDb) override;
  int32_t GetVolume() const override;
  void SetMute(bool mute) override;
  bool IsMuted() const override;
  Result SetAudioSink(const std::string& element, bool synchronised) override;
  uint64_t GetBuffersRendered() const override;

  _GstPad* RenderInputPad(Pin& input) override;
  Result ChangeState(GraphState from, GraphState to) override;

  // The linear gain of a volume in hundredths of a decibel (0 at kSilence).
  static double GainOf(int32_t hundredthsDb);

 private:
  struct Impl;
  void Build();
  void ReportEnd() { NotifyEvent(GraphEventCode::EndOfStream); }

  Pin* m_input;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::media
