#include "platform/media/ClassIds.h"
#include "platform/media/ComponentRegistry.h"
#include "platform/media/FileReader.h"
#include "platform/media/FileWriter.h"
#include "platform/media/MulticastSource.h"
#include "platform/media/NetworkProvider.h"
#include "platform/media/PinTee.h"
#include "platform/media/PsiParser.h"
#include "platform/media/SectionSource.h"
#include "platform/media/TransportInfoFilter.h"
#include "platform/media/TsDemux.h"
#include "platform/media/TsReplaySource.h"
#include "platform/media/Valve.h"

namespace platform::media {

namespace {

template <class T>
ComponentRegistry::Factory Make() {
  return [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
}

void RegisterProvider(ComponentRegistry& r, const Guid& id, const char* name,
                      std::optional<TuningNetwork> network) {
  r.Register({id, name, [=] {
                return std::unique_ptr<Component>(
                    std::make_unique<NetworkProvider>(id, name, network));
              }});
}

// Known to the engine; their components come with the decoding and rendering parts of the
// layer, which register their factories when they are built.
void RegisterKnown(ComponentRegistry& r) {
  struct Known {
    Guid id;
    const char* name;
  };
  static const Known known[] = {
      {clsid::TeleTxt, "Zorb TeleTxt"},
      {clsid::SourceOsd, "Zorb Source OSD"},
      {clsid::MuxerZorb, "zorbMultiplex"},
      {clsid::MuxerIvi, "Multiplexer"},
      {clsid::VideoEncoder, "Video Encoder"},
      {clsid::AudioEncoder, "Audio Encoder"},
      {clsid::ColorSpaceConv, "Color Space Converter"},
      {clsid::AudioRenderer, "Sound Renderer"},
      {clsid::OverlayMixer, "OVMixer"},
      {clsid::VideoRenderer, "Video Renderer"},
      {clsid::VideoRendererDefault, "Video Renderer"},
      {clsid::VideoMixingRenderer7, "Video Mixing Renderer(9)"},
      {clsid::VideoMixingRenderer9, "Video Mixing Renderer(9)"},
      {clsid::Mpeg1Splitter, "MPEG-I Splitter"},
      {clsid::SplitterInterVideo, "Demultiplexer"},
      {clsid::SplitterCyberLink, "Demultiplexer"},
      {clsid::SplitterSystem, "Demultiplexer"},
      {clsid::CyberDemuxSpecial, "CyberLink Demux"},
      {clsid::CyberDemuxZorb, "CyberLink Demux"},
      {clsid::VideoDecoder1, "Video Decoder"},
      {clsid::VideoDecoder2, "Video Decoder"},
      {clsid::VideoDecoderOther, "Video Decoder"},
      {clsid::AudioDecoder1, "Audio Decoder"},
      {clsid::AudioDecoder2, "Audio Decoder"},
      {clsid::AudioDecoderOther, "Audio Decoder"},
      {clsid::H264Decoder1, "H.264 Decoder"},
      {clsid::H264Decoder2, "H.264 Decoder"},
      {clsid::H264DecoderOther, "H.264 Decoder"},
  };
  for (const Known& k : known) r.Register({k.id, k.name, nullptr});
}

}  // namespace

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
  RegisterProvider(r, clsid::ZorbNetworkProvider, names::ZorbNetworkProvider, std::nullopt);
  RegisterProvider(r, clsid::DvbSNetworkProvider, names::DvbSNetworkProvider, TuningNetwork::DvbS);
  RegisterProvider(r, clsid::DvbCNetworkProvider, names::DvbCNetworkProvider, TuningNetwork::DvbC);
  RegisterProvider(r, clsid::DvbTNetworkProvider, names::DvbTNetworkProvider, TuningNetwork::DvbT);
  r.Register({clsid::TransportInformation, names::TransportInformation,
              Make<TransportInfoFilter>()});
  RegisterKnown(r);
}

}  // namespace platform::media
