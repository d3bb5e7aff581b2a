// The decoders: "Video Decoder" (MPEG-2 video, and H.264 when given it), "H.264 Decoder" and
// "Audio Decoder" (MPEG audio and AC-3). Each feeds the elementary stream that reaches its
// input, with the stream's 90 kHz timestamps, into an appsrc of the graph's render pipeline,
// where GStreamer parses and decodes it for the renderer its output is connected to. What it
// decodes follows the type its input was connected with, so a rebuilt chain (MPEG-2 <-> H.264,
// MPEG audio <-> AC-3) decodes the new stream from the next start.
//
// Timestamp jumps (a replayed file starting over, a splice, a gap) are followed: the stream
// goes on playing on the same clock. When the pipeline takes data more slowly than it arrives,
// Receive waits for room (a file read as fast as possible), but never once the graph is no
// longer running, so a stop is not held up.
#pragma once

#include <memory>

#include "platform/media/Component.h"
#include "platform/media/IDecoder.h"

struct _GstPad;

namespace platform::media {

class RenderPipeline;

// RawVideo and RawAudio decode nothing: they hand raw pictures or sound (the analog capture's)
// to the renderer, timed as the decoders do ("Zorb Video Feed", "Zorb Audio Feed").
enum class DecoderRole { Video, H264, Audio, RawVideo, RawAudio };

class StreamDecoder : public Component, public IDecoder {
 public:
  StreamDecoder(const Guid& classId, DecoderRole role);
  ~StreamDecoder() override;

  Pin* Input() const { return m_input; }
  Pin* Output() const { return m_output; }

  void SetDecoderElements(std::vector<std::string> candidates) override;
  std::string GetDecoderElement() const override;
  DecoderStatistics GetStatistics() const override;
  void DiscardStream() override;

  Result ChangeState(GraphState from, GraphState to) override;
  void Receive(Pin& input, const Sample& sample) override;
  void EndOfStream(Pin& input) override;

 private:
  struct Impl;
  void Build();
  void BuildFeed(const std::shared_ptr<RenderPipeline>& pipeline, _GstPad* target);

  DecoderRole m_role;
  Pin* m_input;
  Pin* m_output;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::media
