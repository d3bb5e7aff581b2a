// The video renderers: "Video Mixing Renderer(9)" (picture input and overlay input) and the
// classic "Video Renderer" (picture input only). Each owns the video sink of the graph's render
// pipeline: a queue, the deinterlacer, the colour conversion and the sink the video output
// chooses (IVideoRenderer.h). The overlay of a "Zorb Source OSD" connected to the overlay input
// (directly or through the colour space converter) is blended over every picture.
//
// The renderer reports the end of its stream to the graph (EndOfStream) when the last picture
// has been shown.
#pragma once

#include <memory>

#include "platform/media/Component.h"
#include "platform/media/IRenderInput.h"
#include "platform/media/IVideoRenderer.h"

namespace platform::media {

class VideoRenderer : public Component, public IVideoRenderer, public IRenderInput {
 public:
  VideoRenderer(const Guid& classId, const char* name, bool overlayInput);
  ~VideoRenderer() override;

  Pin* VideoInput() const { return m_videoInput; }
  Pin* OverlayInput() const { return m_overlayInput; }  // nullptr for the classic renderer

  Result SetVideoOutput(const VideoOutput& output) override;
  VideoOutput GetVideoOutput() const override;
  void SetWindow(uintptr_t windowId) override;
  void SetFrameCallback(FrameCallback callback) override;
  bool GetLastFrame(QImage* frame) const override;
  Result GetPictureSize(PictureSize* size) const override;
  int32_t SetDeinterlaceMode(int32_t mode) override;
  int32_t GetDeinterlaceMode() const override;
  uint64_t GetFramesRendered() const override;

  _GstPad* RenderInputPad(Pin& input) override;
  Result ChangeState(GraphState from, GraphState to) override;

 private:
  struct Impl;
  void Build();
  void ReportEnd() { NotifyEvent(GraphEventCode::EndOfStream); }

  Pin* m_videoInput;
  Pin* m_overlayInput = nullptr;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::media
