// The render-file component: plays a file of any format GStreamer can play, picture and sound,
// over its own playbin pipeline, or (without a file) the transport or program stream that a
// file reader pushes into its input pin, which is how a recording still being written is
// played. It is its own video and sound renderer: the picture goes to the video output chosen
// as for the other video renderers (window sink or software frames), the sound to its sink.
//
// A byte stream carries no seeking of its own: the reader in front of it is moved instead, and
// the first sample after such a move (marked discontinuous) restarts the decoding, so that the
// new position plays at once.
//
// The end of the file is reported to the graph (GraphEventCode::EndOfStream), a failure of the
// pipeline while playing as GraphEventCode::SourceError.
#pragma once

#include <memory>

#include "platform/media/Component.h"
#include "platform/media/IAudioRenderer.h"
#include "platform/media/IFilePlayback.h"
#include "platform/media/IVideoRenderer.h"

namespace platform::media {

namespace clsid {
inline constexpr Guid RenderFile = Guid::FromText("{5E2B8C41-7A0D-4B6E-9F13-2C8D40A61E57}");
}
namespace names {
inline constexpr const char* RenderFile = "Render File";
}

class FileRenderer : public Component,
                     public IFilePlayback,
                     public IVideoRenderer,
                     public IAudioRenderer {
 public:
  FileRenderer();
  ~FileRenderer() override;

  // IFilePlayback
  Result Load(const std::string& path) override;
  std::string GetFileName() const override;
  Result GetDuration(int64_t* ns) const override;
  Result GetPosition(int64_t* ns) const override;
  Result SetPosition(int64_t ns) override;
  int32_t GetVideoStreamCount() const override;
  int32_t GetAudioStreamCount() const override;
  bool HasEnded() const override;

  // IVideoRenderer
  Result SetVideoOutput(const VideoOutput& output) override;
  VideoOutput GetVideoOutput() const override;
  void SetWindow(uintptr_t windowId) override;
  void SetFrameCallback(FrameCallback callback) override;
  bool GetLastFrame(QImage* frame) const override;
  Result GetPictureSize(PictureSize* size) const override;
  int32_t SetDeinterlaceMode(int32_t mode) override;
  int32_t GetDeinterlaceMode() const override;
  uint64_t GetFramesRendered() const override;

  // IAudioRenderer
  Result SetVolume(int32_t hundredthsDb) override;
  int32_t GetVolume() const override;
  void SetMute(bool mute) override;
  bool IsMuted() const override;
  Result SetAudioSink(const std::string& element, bool synchronised) override;
  uint64_t GetBuffersRendered() const override;

  // Component
  Result ChangeState(GraphState from, GraphState to) override;
  void Receive(Pin& input, const Sample& sample) override;
  void EndOfStream(Pin& input) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace platform::media
