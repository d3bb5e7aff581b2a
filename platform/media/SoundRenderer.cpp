/*
 * Builds the playing end of the sound chain when the graph leaves Stopped, joins it to the render
 * pipeline shared by the graph, and lets go of it on the way back. Volume, mute and the choice of
 * sink are kept in Impl under its lock, so they can be set with no chain present; Build picks them
 * up. The entry pad exists only once Build has joined the chain, so a component that feeds it must
 * ask for it after that.
 */
#include "platform/media/SoundRenderer.h"

#include <gst/gst.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

#include "platform/media/ClassIds.h"
#include "platform/media/Graph.h"
#include "platform/media/MediaTrace.h"
#include "platform/media/RenderPipeline.h"

namespace platform::media {

namespace {

constexpr const char* kDefaultSink = "autoaudiosink";

// The sink, ready: the chosen one, or a null sink when it cannot open a device. `noDevice`
// tells which.
GstElement* MakeSink(const std::string& name, bool* noDevice) {
  // A null sink counts as a missing device only when the caller did not ask for one by name.
  if (GstElement* sink = MakeReadySink({name})) {
    *noDevice = IsNullSink(sink) && name != "fakesink" && name != "fakeaudiosink";
    return sink;
  }
  *noDevice = true;
  // Taking the floating reference makes it ours, which is the one Build gives up once the bin
  // holds the sink.
  return GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("fakesink", nullptr)));
}

}  // namespace

struct SoundRenderer::Impl {
  mutable std::mutex lock;
  int32_t volume = 0;
  bool mute = false;
  std::string sinkName = kDefaultSink;
  bool synchronised = true;
  PipelineMember member;
  // Borrowed like the entry pad below, with no reference of its own: set at the end of Build, null
  // again after a stop.
  GstElement* volumeElement = nullptr;  // in the member's bin
  GstPad* entry = nullptr;
  SinkProbe probe;
  bool noDeviceTraced = false;  // said once per renderer, not at every start

  // The caller holds the lock. Without a chain this does nothing, and Build calls it again with
  // the stored values.
  void ApplyVolume() {
    if (volumeElement)
      g_object_set(volumeElement, "volume", GainOf(volume), "mute", mute ? TRUE : FALSE, nullptr);
  }
};

double SoundRenderer::GainOf(int32_t hundredthsDb) {
  // Anything at or below kSilence is exactly 0, not just a very small gain. Above it, 2000
  // hundredths (20 dB) are a factor of ten in amplitude: 0 gives 1.0, -600 about 0.5, -2000 gives
  // 0.1.
  if (hundredthsDb <= kSilence) return 0.0;
  return std::pow(10.0, double(hundredthsDb) / 2000.0);
}

SoundRenderer::SoundRenderer()
    : Component(clsid::AudioRenderer, names::SoundRenderer), m_impl(std::make_unique<Impl>()) {
  m_input = AddPin(std::make_unique<Pin>(*this, "Audio Input pin (rendered)", PinDirection::Input,
                                         std::vector{MediaType::Of(MediaKind::RawAudio)}));
  m_impl->probe.onEnd = [this] { ReportEnd(); };
}

// Paused as the starting state avoids the branch that builds and takes the one that tears down.
SoundRenderer::~SoundRenderer() { (void)ChangeState(GraphState::Paused, GraphState::Stopped); }

Result SoundRenderer::SetVolume(int32_t hundredthsDb) {
  if (hundredthsDb < kSilence || hundredthsDb > 0) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->volume = hundredthsDb;
  m_impl->ApplyVolume();
  return Result::Ok;
}

int32_t SoundRenderer::GetVolume() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->volume;
}

void SoundRenderer::SetMute(bool mute) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->mute = mute;
  m_impl->ApplyVolume();
}

bool SoundRenderer::IsMuted() const {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return m_impl->mute;
}

Result SoundRenderer::SetAudioSink(const std::string& element, bool synchronised) {
  // The name is read only by Build, so a change in any other state would not reach the sink in
  // use.
  if (State() != GraphState::Stopped) return Result::WrongState;
  std::lock_guard<std::mutex> guard(m_impl->lock);
  m_impl->sinkName = element.empty() ? kDefaultSink : element;
  m_impl->synchronised = synchronised;
  return Result::Ok;
}

uint64_t SoundRenderer::GetBuffersRendered() const { return m_impl->probe.Buffers(); }

_GstPad* SoundRenderer::RenderInputPad(Pin& input) {
  std::lock_guard<std::mutex> guard(m_impl->lock);
  return &input == m_input ? m_impl->entry : nullptr;
}

Result SoundRenderer::ChangeState(GraphState from, GraphState to) {
  // Ok even when Build gives up: the graph then runs without sound, and RenderInputPad returns
  // null.
  if (from == GraphState::Stopped) {
    Build();
    return Result::Ok;
  }
  m_impl->member.Step(to);
  if (to == GraphState::Stopped) {
    std::lock_guard<std::mutex> guard(m_impl->lock);
    // From here on volume calls only store their values, for the next Build.
    m_impl->volumeElement = nullptr;
    m_impl->entry = nullptr;
  }
  return Result::Ok;
}

void SoundRenderer::Build() {
  Impl& d = *m_impl;
  Graph* graph = OwnerGraph();
  std::shared_ptr<RenderPipeline> pipeline = graph ? RenderPipeline::Of(*graph) : nullptr;
  if (!pipeline) return;
  std::string sinkName;
  bool synchronised;
  {
    // Copied out so that the lock is not held while the sink opens its device; volume calls go
    // through meanwhile.
    std::lock_guard<std::mutex> guard(d.lock);
    sinkName = d.sinkName;
    synchronised = d.synchronised;
  }
  bool noDevice = false;
  GstElement* sink = MakeSink(sinkName, &noDevice);
  // The flag is exchanged only when there is no device, so a start that finds one does not use up
  // the single warning.
  if (noDevice && !std::exchange(d.noDeviceTraced, true))
    trace::Warning("Sound Renderer: no sound device (\"%s\"), the sound goes to a null sink",
                   sinkName.c_str());
  ConfigureSinks(sink, synchronised);
  GstElement* volume = gst_element_factory_make("volume", nullptr);
  GstElement* bin = MakeChainBin({gst_element_factory_make("queue", nullptr),
                                  gst_element_factory_make("audioconvert", nullptr),
                                  gst_element_factory_make("audioresample", nullptr), volume,
                                  sink});
  gst_object_unref(sink);  // the bin holds it now
  if (!bin) {
    trace::Error("Sound Renderer: cannot build the audio sink");
    return;
  }
  d.probe.Attach(sink);
  GstPad* entry = gst_element_get_static_pad(bin, "sink");
  // The pointer stays usable without this reference for as long as the bin lives; ChangeState
  // clears it at the stop.
  gst_object_unref(entry);  // the bin keeps it
  if (!d.member.Join(pipeline, bin)) return;
  if (!synchronised) pipeline->AddUnsynchronisedSink();
  // Published and given its volume under one lock: a volume or mute set while the chain was being
  // built is either already stored and applied here, or finds the element and applies itself.
  std::lock_guard<std::mutex> guard(d.lock);
  d.volumeElement = volume;
  d.entry = entry;
  d.ApplyVolume();
}

}  // namespace platform::media
