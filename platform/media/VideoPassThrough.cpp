/*
 * Ties one input pin to one output pin and handles no samples itself. The two factory functions
 * differ only in ids and media types; once the input is connected, its type decides the order in
 * which the output offers its own.
 */
#include "platform/media/VideoPassThrough.h"

#include "platform/media/ClassIds.h"

namespace platform::media {

VideoPassThrough::VideoPassThrough(const Guid& classId, const char* name,
                                   std::vector<MediaType> accepted, std::vector<MediaType> offered)
    : Component(classId, name), m_offered(offered) {
  // m_offered already holds its own copy of the offered types, so the parameter can be moved into
  // the pin. Connected needs that copy because it replaces the pin's list.
  m_input = AddPin(std::make_unique<Pin>(*this, "Input", PinDirection::Input, std::move(accepted)));
  m_output =
      AddPin(std::make_unique<Pin>(*this, "Output", PinDirection::Output, std::move(offered)));
}

std::unique_ptr<VideoPassThrough> VideoPassThrough::OverlayMixer() {
  const MediaType raw = MediaType::Of(MediaKind::RawVideo);
  return std::unique_ptr<VideoPassThrough>(
      new VideoPassThrough(clsid::OverlayMixer, names::OverlayMixer, {raw}, {raw}));
}

std::unique_ptr<VideoPassThrough> VideoPassThrough::ColorSpaceConverter() {
  const MediaType overlay = MediaType::Of(MediaKind::ArgbOverlay);
  const MediaType raw = MediaType::Of(MediaKind::RawVideo);
  return std::unique_ptr<VideoPassThrough>(new VideoPassThrough(
      clsid::ColorSpaceConv, names::ColorSpaceConverter, {overlay, raw}, {overlay, raw}));
}

// The output offers what came in first, so the renderer's overlay input takes an overlay.
void VideoPassThrough::Connected(Pin& pin) {
  if (&pin != m_input) return;
  std::vector<MediaType> types{pin.ConnectionType()};
  // The connected type goes first and is not listed twice: for the converter, raw video in gives
  // raw video, then overlay.
  for (const MediaType& t : m_offered)
    if (!(t == pin.ConnectionType())) types.push_back(t);
  m_output->SetMediaTypes(std::move(types));
}

}  // namespace platform::media
