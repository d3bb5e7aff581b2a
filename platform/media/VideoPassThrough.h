// "OVMixer" (between a decoder and the classic renderer) and "Color Space Converter" (between
// the source OSD and the mixing renderer): in this engine the picture and the overlay reach the
// renderer's sink unchanged, so both only tie their input to their output; the renderer and
// the decoders look through them (IRenderInput.h).
#pragma once

#include "platform/media/Component.h"
#include "platform/media/IRenderInput.h"

namespace platform::media {

class VideoPassThrough : public Component, public IPassThrough {
 public:
  // "OVMixer": pictures in and out.
  static std::unique_ptr<VideoPassThrough> OverlayMixer();
  // "Color Space Converter": an overlay or pictures in, the same out (offered as an overlay
  // when an overlay comes in).
  static std::unique_ptr<VideoPassThrough> ColorSpaceConverter();

  Pin* PassInput() const override { return m_input; }
  Pin* PassOutput() const override { return m_output; }

  void Connected(Pin& pin) override;

 private:
  VideoPassThrough(const Guid& classId, const char* name, std::vector<MediaType> accepted,
                   std::vector<MediaType> offered);

  Pin* m_input;
  Pin* m_output;
  std::vector<MediaType> m_offered;
};

}  // namespace platform::media
