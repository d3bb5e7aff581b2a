/*
 * Builds a chain of GStreamer elements that shows the decoded pictures and, with a second input,
 * lays an overlay on them. Leaving Stopped calls Build, which makes the chain and joins it to the
 * graph's shared pipeline; returning to Stopped takes it down again. In software mode the frames
 * come back through OnFrame, which paints the overlay and delivers them; otherwise Compose hands
 * the overlay to an element in the chain. The lock guards settings and element pointers, while the
 * overlay caches belong to the streaming thread.
 */
#include "platform/media/VideoRenderer.h"

#include <gst/gst.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <QPainter>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/media/Graph.h"
#include "platform/media/GstSupport.h"
#include "platform/media/ISourceOsd.h"
#include "platform/media/MediaTrace.h"
#include "platform/media/RenderPipeline.h"
#include "platform/media/VideoFrames.h"
#include "platform/media/VideoSink.h"

namespace platform::media {

namespace {

// Turns a rectangle given in fractions of the picture into pixels: left 0.1 and right 0.9 on a
// width of 1920 give x 192 and width 1536.
QRectF OverlayArea(const OsdRect& r, int width, int height) {
  return QRectF(r.left * width, r.top * height, (r.right - r.left) * width,
                (r.bottom - r.top) * height);
}

}  // namespace

struct VideoRenderer::Impl {
  mutable std::mutex lock;  // guards the settings and the built elements
  VideoOutput output;
  SinkWindow window;  // an embedded sink's
  int32_t deinterlace = kDeinterlaceAuto;
  PipelineMember member;
  GstElement* bin = nullptr;           // the member's, while built
  GstElement* deinterlacer = nullptr;  // in the bin
  GstPad* entry = nullptr;             // the bin's sink pad
  ISourceOsd* overlay = nullptr;  // valid while built (the graph is not stopped)

  VideoFrames frames;
  SinkProbe probe;
  // The decoded picture's own size, ahead of the scaling for the window.
  SinkProbe picture;

  // Software mode's overlay, scaled to the pictures once per overlay and picture size, on the
  // streaming thread only.
  QImage scaledOverlay;
  // The generation and frame size that scaledOverlay was made for; a difference in either makes
  // OnFrame scale again.
  uint64_t scaledGeneration = 0;
  QSize scaledFor;

  // Embedded mode's overlay composition, on the streaming thread only.
  GstVideoOverlayComposition* composition = nullptr;
  uint64_t compositionGeneration = 0;
  int frameWidth = 0, frameHeight = 0;

  void OnFrame(QImage& frame);
  GstVideoOverlayComposition* Compose();
  // Gives up the cached reference only; a composition already handed out by Compose keeps its own.
  void DropComposition() {
    if (composition) gst_video_overlay_composition_unref(composition);
    composition = nullptr;
    compositionGeneration = 0;
  }

  static GstVideoOverlayComposition* Draw(GstElement*, GstSample*, gpointer self) {
    return static_cast<Impl*>(self)->Compose();
  }
  // The overlay's pixel position depends on the frame size, so new caps drop the cached
  // composition and the next Compose builds one for the new size.
  static void CapsChanged(GstElement*, GstCaps* caps, guint, guint, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps)) return;
    impl->frameWidth = GST_VIDEO_INFO_WIDTH(&info);
    impl->frameHeight = GST_VIDEO_INFO_HEIGHT(&info);
    impl->DropComposition();
  }
};

VideoRenderer::VideoRenderer(const Guid& classId, const char* name, bool overlayInput)
    : Component(classId, name), m_impl(std::make_unique<Impl>()) {
  m_videoInput = AddPin(std::make_unique<Pin>(*this, overlayInput ? "Input0" : "Input",
                                              PinDirection::Input,
                                              std::vector{MediaType::Of(MediaKind::RawVideo)}));
  if (overlayInput)
    m_overlayInput = AddPin(std::make_unique<Pin>(
        *this, "Input1", PinDirection::Input, std::vector{MediaType::Of(MediaKind::ArgbOverlay)}));
  // The size is taken from the probe at the head of the chain, while the end of the stream is
  // reported from the one at the sink, after the pictures have passed through.
  m_impl->picture.onCaps = [this](GstCaps* caps) { m_impl->frames.TakeCaps(caps); };
  m_impl->probe.onEnd = [this] { ReportEnd(); };
}

// The starting state passed here must not be Stopped, or ChangeState would build the chain instead
// of taking it down.
VideoRenderer::~VideoRenderer() { (void)ChangeState(GraphState::Paused, GraphState::Stopped); }

Result VideoRenderer::SetVideoOutput(const VideoOutput& output) {
  // The output is read once, in Build, so it can only be set while no chain exists.
  if (State() != GraphState::Stopped) return Result::WrongState;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->output = output;
  return Result::Ok;
}

VideoOutput VideoRenderer::GetVideoOutput() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->output;
}

void VideoRenderer::SetWindow(uintptr_t windowId) { m_impl->window.Show(windowId); }

void VideoRenderer::SetFrameCallback(FrameCallback callback) {
  m_impl->frames.SetCallback(std::move(callback));
}

bool VideoRenderer::GetLastFrame(QImage* frame) const { return m_impl->frames.LastFrame(frame); }

Result VideoRenderer::GetPictureSize(PictureSize* size) const {
  return m_impl->frames.Size(size);
}

int32_t VideoRenderer::SetDeinterlaceMode(int32_t mode) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->deinterlace = EffectiveDeinterlaceMode(mode);
  // A running deinterlacer takes the new method at once; without one the mode is stored and used
  // by the next Build.
  if (m_impl->deinterlacer)
    gst_util_set_object_arg(G_OBJECT(m_impl->deinterlacer), "method",
                            DeinterlaceMethod(m_impl->deinterlace));
  return m_impl->deinterlace;
}

int32_t VideoRenderer::GetDeinterlaceMode() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->deinterlace;
}

uint64_t VideoRenderer::GetFramesRendered() const { return m_impl->probe.Buffers(); }

// The pad is lent without a reference and is null for the overlay input, or for either input while
// nothing is built.
_GstPad* VideoRenderer::RenderInputPad(Pin& input) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return &input == m_videoInput ? m_impl->entry : nullptr;
}

void VideoRenderer::Impl::OnFrame(QImage& frame) {
  if (overlay) {
    OsdOverlay o = overlay->GetOverlay();
    if (!o.image.isNull() && o.alpha > 0) {
      const QRectF area = OverlayArea(o.rect, frame.width(), frame.height());
      if (scaledOverlay.isNull() || o.generation != scaledGeneration ||
          frame.size() != scaledFor) {
        // The size is kept to at least 1x1 because Qt returns a null image for an empty size, and
        // a null cache would be scaled again for each frame.
        scaledOverlay = o.image.scaled(area.size().toSize().expandedTo(QSize(1, 1)))
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        scaledGeneration = o.generation;
        scaledFor = frame.size();
      }
      QPainter painter(&frame);
      // Opacity is applied while painting, so a fade alone does not need the overlay to be scaled
      // again.
      painter.setOpacity(o.alpha);
      painter.drawImage(area.topLeft(), scaledOverlay);
    }
  }
  frames.Deliver(frame);
}

// Returns the overlay for the current frame, or null when there is nothing to draw or the caps
// have not yet given a frame size.
GstVideoOverlayComposition* VideoRenderer::Impl::Compose() {
  if (!overlay || frameWidth <= 0 || frameHeight <= 0) return nullptr;
  OsdOverlay o = overlay->GetOverlay();
  if (o.image.isNull() || o.alpha <= 0) return nullptr;
  if (!composition || o.generation != compositionGeneration) {
    DropComposition();
    QImage argb = o.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The pixels are copied, so the buffer does not depend on argb, which ends with this block.
    // Rows of a 32-bit QImage have no padding, which matches the stride that the video meta
    // derives from the width.
    GstBuffer* pixels = gst_buffer_new_memdup(argb.constBits(), size_t(argb.sizeInBytes()));
    // ARGB32 lies in memory as B, G, R, A on this byte order: the overlay's own RGB format.
    gst_buffer_add_video_meta(pixels, GST_VIDEO_FRAME_FLAG_NONE,
                              GST_VIDEO_OVERLAY_COMPOSITION_FORMAT_RGB, guint(argb.width()),
                              guint(argb.height()));
    // The image keeps its own size; the rectangle gives the size to draw it at, and GStreamer does
    // the scaling.
    QRectF area = OverlayArea(o.rect, frameWidth, frameHeight);
    GstVideoOverlayRectangle* rect = gst_video_overlay_rectangle_new_raw(
        pixels, gint(area.x()), gint(area.y()), guint(std::max(1.0, area.width())),
        guint(std::max(1.0, area.height())), GST_VIDEO_OVERLAY_FORMAT_FLAG_PREMULTIPLIED_ALPHA);
    gst_video_overlay_rectangle_set_global_alpha(rect, o.alpha);
    composition = gst_video_overlay_composition_new(rect);
    compositionGeneration = o.generation;
    // The composition holds the rectangle and the rectangle holds the buffer, so the local
    // references are dropped.
    gst_video_overlay_rectangle_unref(rect);
    gst_buffer_unref(pixels);
  }
  // The draw signal takes over the reference it is given, so it gets a new one and the cached one
  // stays valid for the next frame.
  return gst_video_overlay_composition_ref(composition);
}

Result VideoRenderer::ChangeState(GraphState from, GraphState to) {
  // The result is Ok even when Build gives up, so a renderer without a chain does not stop the
  // graph from starting.
  if (from == GraphState::Stopped) {
    Build();
    return Result::Ok;
  }
  // The member steps first: the streaming thread uses the overlay and its caches without the lock,
  // so they are cleared only after that step.
  m_impl->member.Step(to);
  if (to == GraphState::Stopped) {
    m_impl->window.Detach();
    {
      std::lock_guard<std::mutex> guard(m_impl->lock);
      // Cleared under the lock so that SetDeinterlaceMode and RenderInputPad find null rather than
      // elements that are gone.
      m_impl->bin = nullptr;
      m_impl->deinterlacer = nullptr;
      m_impl->entry = nullptr;
    }
    m_impl->DropComposition();
    m_impl->scaledOverlay = QImage();
    m_impl->overlay = nullptr;
  }
  return Result::Ok;
}

// Makes the chain and publishes its pointers last. Each early return leaves them null, so
// RenderInputPad then offers no pad.
void VideoRenderer::Build() {
  Impl& d = *m_impl;
  d.frames.ForgetSize();
  Graph* graph = OwnerGraph();
  std::shared_ptr<RenderPipeline> pipeline = graph ? RenderPipeline::Of(*graph) : nullptr;
  if (!pipeline) return;
  VideoOutput output = GetVideoOutput();
  GstElement* sink = MakeReadySink(VideoSinkCandidates(output));
  if (!sink) {
    trace::Error("%s: no video output (\"%s\"), the pictures are discarded", Name().c_str(),
                 output.sinkElement.empty() ? DefaultVideoSink(output.mode).c_str()
                                            : output.sinkElement.c_str());
    // A new element's reference is floating; sinking it gives this function a real one, which the
    // unref after MakeChainBin releases.
    sink = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
  }
  d.overlay = m_overlayInput ? FindOverlaySource(*m_overlayInput) : nullptr;
  GstElement* queue = gst_element_factory_make("queue", nullptr);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* deinterlacer = MakeDeinterlacer(GetDeinterlaceMode());
  GstElement* composer = nullptr;
  const bool software = DeliverFrames(sink, [&d](QImage& frame) { d.OnFrame(frame); });
  // Software mode paints the overlay in OnFrame, so the composition element is added only for the
  // other modes, and only if it is installed.
  if (!software && d.overlay && gst::HasElement("overlaycomposition")) {
    composer = gst_element_factory_make("overlaycomposition", nullptr);
    g_signal_connect(composer, "draw", G_CALLBACK(&Impl::Draw), &d);
    g_signal_connect(composer, "caps-changed", G_CALLBACK(&Impl::CapsChanged), &d);
  }
  ConfigureSinks(sink, output.synchronised);
  // The order matters: the overlay is composed ahead of videoscale, so its area is computed from
  // the frame size before scaling to the window. Elements that were not made are left out.
  std::vector<GstElement*> chain = {queue};
  if (deinterlacer) chain.push_back(deinterlacer);
  chain.push_back(convert);
  if (composer) chain.push_back(composer);
  // A window sink that cannot scale itself asks for its window's size: the picture is scaled to
  // the window here, so that it fills its window.
  if (!software)
    if (GstElement* scale = gst_element_factory_make("videoscale", nullptr)) chain.push_back(scale);
  chain.push_back(sink);
  GstElement* bin = MakeChainBin(chain);
  gst_object_unref(sink);  // the bin holds it now
  if (!bin) {
    trace::Error("%s: cannot build the video sink", Name().c_str());
    return;
  }
  d.probe.Attach(sink);
  d.picture.Attach(queue);
  GstPad* entry = gst_element_get_static_pad(bin, "sink");
  // The borrowed pointer is valid as long as the bin, which is why both are cleared together.
  gst_object_unref(entry);  // the bin keeps it
  if (!d.member.Join(pipeline, bin)) return;
  if (!output.synchronised) pipeline->AddUnsynchronisedSink();
  // A sink asks for its window through this message, and the answer goes to the element that sent
  // it.
  pipeline->Watch(bin, [&d](GstMessage* message) {
    if (gst_is_video_overlay_prepare_window_handle_message(message))
      d.window.Prepare(GST_ELEMENT(GST_MESSAGE_SRC(message)));
  });
  d.window.Attach(bin);
  // The lock is taken only now, since GetVideoOutput and GetDeinterlaceMode above take the same
  // non-recursive lock.
  std::lock_guard<std::mutex> guard(d.lock);
  d.bin = bin;
  d.deinterlacer = deinterlacer;
  d.entry = entry;
}

}  // namespace platform::media
