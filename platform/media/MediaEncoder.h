// The encoders of analog recordings: raw pictures (or sound) in, MPEG-2 video (or MPEG-1 layer
// II audio) elementary stream out, for the program-stream multiplexer. Each runs its own small
// GStreamer pipeline (appsrc, conversion, the encoder, appsink), from the graph's step out of
// Stopped to its step back; encoded units go downstream on GStreamer's streaming thread with
// the input's 90 kHz timestamps. An encoder that falls behind drops raw input (counted, traced
// once) rather than hold up the capture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/media/Component.h"
#include "platform/media/IEncoder.h"

namespace platform::media {

enum class EncoderRole { Video, Audio };

// The encoder elements tried, in order, when the owner names none.
std::vector<std::string> DefaultEncoderElements(EncoderRole role);

class MediaEncoder : public Component, public IEncoder {
 public:
  MediaEncoder(const Guid& classId, const char* name, EncoderRole role);
  ~MediaEncoder() override;

  Pin* Input() const { return m_input; }
  Pin* Output() const { return m_output; }

  void SetEncoderElements(std::vector<std::string> candidates) override;
  std::string GetEncoderElement() const override;
  Result SetBitRate(int32_t averageKbps, int32_t maximumKbps) override;
  Result SetOutputSize(int32_t width, int32_t height) override;
  EncoderStatistics GetStatistics() const override;

  Result ChangeState(GraphState from, GraphState to) override;
  void Receive(Pin& input, const Sample& sample) override;

 private:
  struct Impl;
  void Build();

  EncoderRole m_role;
  Pin* m_input;
  Pin* m_output;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::media
