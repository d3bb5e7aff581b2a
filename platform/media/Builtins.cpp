/*
 * Fills a component registry with ids, names and factories, and decides which of them can be
 * created on this system. The helpers wrap a constructor call in a closure, so registering builds
 * no component. GStreamer is asked while the entries are made, and the answer is fixed in them: an
 * entry with an empty factory stays known by name, but Create answers NotAvailable. The groups use
 * distinct class ids, so their order does not matter.
 */
#include "platform/media/ClassIds.h"
#include "platform/media/ComponentRegistry.h"
#include "platform/media/CyberDemux.h"
#include "platform/media/FileReader.h"
#include "platform/media/FileRenderer.h"
#include "platform/media/FileWriter.h"
#include "platform/media/GstSupport.h"
#include "platform/media/MediaEncoder.h"
#include "platform/media/MulticastSource.h"
#include "platform/media/NetworkProvider.h"
#include "platform/media/PinTee.h"
#include "platform/media/ProgramStreamMux.h"
#include "platform/media/ProgramStreamSplitter.h"
#include "platform/media/PsiParser.h"
#include "platform/media/SectionSource.h"
#include "platform/media/SoundRenderer.h"
#include "platform/media/SourceOsd.h"
#include "platform/media/StreamDecoder.h"
#include "platform/media/TeletextFilter.h"
#include "platform/media/TransportInfoFilter.h"
#include "platform/media/TsDemux.h"
#include "platform/media/TsReplaySource.h"
#include "platform/media/Valve.h"
#include "platform/media/VideoPassThrough.h"
#include "platform/media/VideoRenderer.h"

namespace platform::media {

namespace {

// The closure returns a new component per call. The conversion to the base pointer relies on
// Component's virtual destructor, through which the registry's callers delete it.
template <class T>
ComponentRegistry::Factory Make() {
  return [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
}

// The closure copies the id although the parameter is a reference, so it stays valid after the
// caller returns. Of the name it copies just the pointer: pass a literal or something else that
// outlives the registry.
void RegisterProvider(ComponentRegistry& r, const Guid& id, const char* name,
                      std::optional<TuningNetwork> network) {
  r.Register({id, name, [=] {
                return std::unique_ptr<Component>(
                    std::make_unique<NetworkProvider>(id, name, network));
              }});
}

// The arguments are taken and captured by value, so a loop variable such as id may go out of scope
// before the factory runs. The closure is not mutable: T's constructor sees the captured values as
// const on each call.
template <class T, class... Args>
ComponentRegistry::Factory MakeWith(Args... args) {
  return [=] { return std::unique_ptr<Component>(std::make_unique<T>(args...)); };
}

// Decoding and rendering: the decoders of every family, the renderers, and what passes
// pictures and the overlay on to them. Decoders and renderers are available where GStreamer
// has what they need; otherwise they are only known.
void RegisterRendering(ComponentRegistry& r) {
  const bool render = gst::CanRender();
  // The factory passed in is already built when the flag is checked, but that is a mere closure.
  // With false the entry gets an empty factory, which keeps the id and name in the registry.
  auto when = [](bool available, ComponentRegistry::Factory f) {
    return available ? std::move(f) : ComponentRegistry::Factory{};
  };
  // Without rendering the decoder checks are skipped and the decoders count as unavailable, even
  // if GStreamer could decode the format.
  const bool video = render && gst::CanDecode(MediaKind::Mpeg2Video);
  const bool h264 = render && gst::CanDecode(MediaKind::H264Video);
  const bool audio = render && gst::CanDecode(MediaKind::MpegAudio);
  // The three ids share one class, name and flag, so they are available together or not at all. A
  // look-up by this name cannot tell them apart; one by id can.
  for (const Guid& id : {clsid::VideoDecoder1, clsid::VideoDecoder2, clsid::VideoDecoderOther})
    r.Register({id, names::VideoDecoder,
                when(video, MakeWith<StreamDecoder>(id, DecoderRole::Video))});
  for (const Guid& id : {clsid::AudioDecoder1, clsid::AudioDecoder2, clsid::AudioDecoderOther})
    r.Register({id, names::AudioDecoder,
                when(audio, MakeWith<StreamDecoder>(id, DecoderRole::Audio))});
  for (const Guid& id : {clsid::H264Decoder1, clsid::H264Decoder2, clsid::H264DecoderOther})
    r.Register({id, names::H264Decoder,
                when(h264, MakeWith<StreamDecoder>(id, DecoderRole::H264))});
  // The plain and the mixing renderers are one class. Beside id and name they differ in the last
  // constructor argument, false here and true for the mixing ones.
  for (const Guid& id : {clsid::VideoRenderer, clsid::VideoRendererDefault})
    r.Register({id, names::VideoRenderer,
                when(render, MakeWith<VideoRenderer>(id, names::VideoRenderer, false))});
  for (const Guid& id : {clsid::VideoMixingRenderer7, clsid::VideoMixingRenderer9})
    r.Register({id, names::VideoMixingRenderer,
                when(render, MakeWith<VideoRenderer>(id, names::VideoMixingRenderer, true))});
  r.Register({clsid::AudioRenderer, names::SoundRenderer, when(render, Make<SoundRenderer>())});
  // These two come from named creation functions of VideoPassThrough instead of a constructor,
  // hence the handwritten closures. They have no condition and stay available when rendering is
  // not.
  r.Register({clsid::OverlayMixer, names::OverlayMixer,
              [] { return std::unique_ptr<Component>(VideoPassThrough::OverlayMixer()); }});
  r.Register({clsid::ColorSpaceConv, names::ColorSpaceConverter,
              [] { return std::unique_ptr<Component>(VideoPassThrough::ColorSpaceConverter()); }});
  r.Register({clsid::SourceOsd, names::SourceOsd, Make<SourceOsd>()});
  // File playback has a condition of its own: rendering alone is not enough, the playbin element
  // must be installed too.
  r.Register({clsid::RenderFile, names::RenderFile,
              when(render && gst::HasElement("playbin"), Make<FileRenderer>())});
}

// The demultiplexers and splitters beside "Demux", the multiplexers and the teletext filter.
void RegisterStreams(ComponentRegistry& r) {
  // CyberDemux takes the id alone, because its constructor sets names::CyberDemux itself. That
  // must remain the name registered here, or the registry and the component would disagree.
  for (const Guid& id : {clsid::CyberDemuxSpecial, clsid::CyberDemuxZorb})
    r.Register({id, names::CyberDemux, MakeWith<CyberDemux>(id)});
  r.Register({clsid::Mpeg1Splitter, names::Mpeg1Splitter,
              MakeWith<ProgramStreamSplitter>(clsid::Mpeg1Splitter, names::Mpeg1Splitter)});
  // These ids get the same class as the MPEG-I splitter above and differ from it in id and name.
  for (const Guid& id : {clsid::SplitterInterVideo, clsid::SplitterCyberLink,
                         clsid::SplitterSystem})
    r.Register({id, names::Demultiplexer,
                MakeWith<ProgramStreamSplitter>(id, names::Demultiplexer)});
  r.Register({clsid::MuxerZorb, names::MuxerZorb,
              MakeWith<ProgramStreamMux>(clsid::MuxerZorb, names::MuxerZorb)});
  r.Register({clsid::MuxerIvi, names::MuxerIvi,
              MakeWith<ProgramStreamMux>(clsid::MuxerIvi, names::MuxerIvi)});
  r.Register({clsid::TeleTxt, names::TeleTxt, Make<TeletextFilter>()});
}

// Analog recording and display: the encoder families (available where GStreamer has an
// encoder of the kind), the InterVideo multiplexer, and the feeds of raw pictures and sound.
void RegisterAnalog(ComponentRegistry& r) {
  // Just the existence of an encoder element counts here. Which element was found is not handed
  // on: MediaEncoder receives id, name and role. Rendering is not asked for, so recording can be
  // available on a system that cannot display.
  const bool video = !gst::FirstInstalled(DefaultEncoderElements(EncoderRole::Video)).empty();
  const bool audio = !gst::FirstInstalled(DefaultEncoderElements(EncoderRole::Audio)).empty();
  // Both families depend on the same two flags. With a video encoder but no audio encoder
  // installed, VideoEncoder and VideoEncoderIvi can be created, while AudioEncoder and
  // AudioEncoderIvi are merely known.
  auto encoder = [](bool available, const Guid& id, const char* name, EncoderRole role) {
    return ComponentRegistry::Entry{
        id, name, available ? MakeWith<MediaEncoder>(id, name, role) : nullptr};
  };
  r.Register(encoder(video, clsid::VideoEncoder, names::VideoEncoder, EncoderRole::Video));
  r.Register(encoder(audio, clsid::AudioEncoder, names::AudioEncoder, EncoderRole::Audio));
  r.Register(encoder(video, clsid::VideoEncoderIvi, names::VideoEncoderIvi, EncoderRole::Video));
  r.Register(encoder(audio, clsid::AudioEncoderIvi, names::AudioEncoderIvi, EncoderRole::Audio));
  r.Register({clsid::MultiplexerIvi, names::MultiplexerIvi,
              MakeWith<ProgramStreamMux>(clsid::MultiplexerIvi, names::MultiplexerIvi)});
  // The raw feeds carry undecoded formats, so they depend on rendering alone and skip the
  // CanDecode checks that the other StreamDecoder roles need.
  const bool render = gst::CanRender();
  r.Register({clsid::RawVideoFeed, names::RawVideoFeed,
              render ? MakeWith<StreamDecoder>(clsid::RawVideoFeed, DecoderRole::RawVideo)
                     : ComponentRegistry::Factory{}});
  r.Register({clsid::RawAudioFeed, names::RawAudioFeed,
              render ? MakeWith<StreamDecoder>(clsid::RawAudioFeed, DecoderRole::RawAudio)
                     : ComponentRegistry::Factory{}});
}

// The registry's media framework key answers from the render engine's own check in every
// program that uses the component registry.
[[maybe_unused]] const bool g_probeInstalled = (gst::InstallFrameworkProbe(), true);

}  // namespace

// Calling this again on the same registry replaces entries instead of doubling them, which would
// also undo a factory that a later layer had put in place. Such layers must therefore register
// afterwards. The entries leave the intelligent flag at its default, false.
void RegisterBuiltins(ComponentRegistry& r) {
  r.Register({clsid::Mpeg2Demux, names::Demux, Make<TsDemux>()});
  r.Register({clsid::ZorbSI, names::ZorbSI, Make<SectionSource>()});
  r.Register({clsid::ZorbPSI, names::ZorbPSI, Make<PsiParser>()});
  r.Register({clsid::PinTee, names::PinTee, Make<PinTee>()});
  r.Register({clsid::SplitSwitch, names::SplitSwitch, Make<Valve>()});
  r.Register({clsid::FileWriter, names::FileWriter, Make<FileWriter>()});
  r.Register({clsid::FileReader, names::FileReader, Make<FileReader>()});
  r.Register({clsid::TStreamReader, names::TsReader, Make<TsReader>()});
  r.Register({clsid::NetReceive, names::NetSource, Make<MulticastSource>()});
  r.Register({clsid::TsReplay, names::TsReplay, Make<TsReplaySource>()});
  // This provider is given no network, the three after it one each; the class is the same for the
  // four.
  RegisterProvider(r, clsid::ZorbNetworkProvider, names::ZorbNetworkProvider, std::nullopt);
  RegisterProvider(r, clsid::DvbSNetworkProvider, names::DvbSNetworkProvider, TuningNetwork::DvbS);
  RegisterProvider(r, clsid::DvbCNetworkProvider, names::DvbCNetworkProvider, TuningNetwork::DvbC);
  RegisterProvider(r, clsid::DvbTNetworkProvider, names::DvbTNetworkProvider, TuningNetwork::DvbT);
  r.Register({clsid::TransportInformation, names::TransportInformation,
              Make<TransportInfoFilter>()});
  RegisterRendering(r);
  RegisterStreams(r);
  RegisterAnalog(r);
}

}  // namespace platform::media
