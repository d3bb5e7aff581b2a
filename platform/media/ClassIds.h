// Class ids and names under which the engine creates and finds components. The registry is keyed
// by these ids; the names are the ones the components carry in a graph.
#pragma once

#include "platform/media/Guid.h"

namespace platform::media::clsid {

#define LUMIVOX_CLSID(name, text) inline constexpr Guid name = Guid::FromText(text)

// Components built in this layer.
LUMIVOX_CLSID(Mpeg2Demux, "{AFB6C280-2C41-11D3-8A60-0000F81E0E4A}");
LUMIVOX_CLSID(ZorbSI, "{D1590A97-0AA6-46BA-A994-4B200994B1BB}");
LUMIVOX_CLSID(ZorbPSI, "{BC08AF6C-63AB-4E43-A774-04BCA4879810}");
LUMIVOX_CLSID(PinTee, "{F8388A40-D5BB-11D0-BE5A-0080C706568E}");
LUMIVOX_CLSID(SplitSwitch, "{D0E7B2E5-EBE7-47A7-A5B8-5206B00E79A4}");
LUMIVOX_CLSID(FileWriter, "{0B756FC8-113D-4EBC-BE26-A9A5A3FB21D6}");
LUMIVOX_CLSID(FileReader, "{6A0930E6-CE15-4A9C-8E08-216654D9C853}");
LUMIVOX_CLSID(TStreamReader, "{4CD18EEC-0B66-4FEA-BFC4-45F7500F0339}");
LUMIVOX_CLSID(NetReceive, "{319F0815-ACEF-45FE-B497-A2E5D90A69D7}");
// Our own: replays a transport stream file at its own rate, in a loop if asked.
LUMIVOX_CLSID(TsReplay, "{5C1E7A52-0D43-4B8E-9F27-6A3D81C0B4E9}");
// Receiving: the network providers (the maker's, and one per network for the system tuning
// spaces) and the transport information filter. The tuner and capture components of a
// receiver are device components: they are found by category (DeviceMoniker.h), not created
// by class id.
LUMIVOX_CLSID(DvbSNetworkProvider, "{FA4B375A-45B4-4D45-8440-263957B11623}");
LUMIVOX_CLSID(DvbCNetworkProvider, "{DC0C0FE7-0485-4266-B93F-68FBF80ED834}");
LUMIVOX_CLSID(DvbTNetworkProvider, "{216C62DF-6D7F-4E9A-8571-05F14EDB766A}");
LUMIVOX_CLSID(TransportInformation, "{FC772AB0-0C7F-11D3-8FF2-00A0C9224CF4}");
// The device components' own ids (a graph may hold several, one per receiver).
LUMIVOX_CLSID(ReceiverTuner, "{6F3B9D2E-4A81-4C5E-9B07-2E5C8A1D7F40}");
LUMIVOX_CLSID(ReceiverCapture, "{6F3B9D2E-4A81-4C5E-9B07-2E5C8A1D7F41}");

// Analog capture: the capture component (a device component, found by category), the feeds
// that hand raw pictures and sound to the renderers, and the encoder families of "TypeEncoder"
// 2 (by name; family 1 goes by VideoEncoder, AudioEncoder and MuxerIvi).
LUMIVOX_CLSID(AnalogCapture, "{3C8A1E52-7F0D-4B96-A1E4-58D20C6B9F31}");
LUMIVOX_CLSID(RawVideoFeed, "{3C8A1E52-7F0D-4B96-A1E4-58D20C6B9F32}");
LUMIVOX_CLSID(RawAudioFeed, "{3C8A1E52-7F0D-4B96-A1E4-58D20C6B9F33}");
LUMIVOX_CLSID(VideoEncoderIvi, "{3C8A1E52-7F0D-4B96-A1E4-58D20C6B9F34}");
LUMIVOX_CLSID(AudioEncoderIvi, "{3C8A1E52-7F0D-4B96-A1E4-58D20C6B9F35}");
LUMIVOX_CLSID(MultiplexerIvi, "{3C8A1E52-7F0D-4B96-A1E4-58D20C6B9F36}");

LUMIVOX_CLSID(ZorbNetworkProvider, "{B9654674-2D10-4B5A-8C82-F12021C6AEBE}");

// Decoding, rendering, multiplexing, teletext and the OSD; the encoders are only known so far.
LUMIVOX_CLSID(TeleTxt, "{0414546F-1165-4D32-83E8-2929B068593C}");
LUMIVOX_CLSID(SourceOsd, "{125F9DF1-B7B2-402B-9619-244444A89CE7}");
LUMIVOX_CLSID(MuxerZorb, "{DE67BFAB-9254-4F16-ACBF-602C12AC2C18}");
LUMIVOX_CLSID(MuxerIvi, "{053342D5-AC25-48D8-B21A-4A0E72103E1D}");
LUMIVOX_CLSID(VideoEncoder, "{EAF3E1A9-2A25-4097-B9DC-6571E30B7B60}");
LUMIVOX_CLSID(AudioEncoder, "{8FD2B115-BEC9-4893-950C-D172CFF4B71A}");
LUMIVOX_CLSID(ColorSpaceConv, "{1643E180-90F5-11CE-97D5-00AA0055595A}");
LUMIVOX_CLSID(AudioRenderer, "{79376820-07D0-11CF-A24D-0020AFD79767}");
LUMIVOX_CLSID(OverlayMixer, "{CD8743A1-3736-11D0-9E69-00C04FD7C15B}");
LUMIVOX_CLSID(VideoRenderer, "{70E102B0-5556-11CE-97C0-00AA0055595A}");
LUMIVOX_CLSID(VideoRendererDefault, "{6BC1CFFA-8FC1-4261-AC22-CFB4CC38DB50}");
LUMIVOX_CLSID(VideoMixingRenderer7, "{B87BEB7B-8D29-423F-AE4D-6582C10175AC}");
LUMIVOX_CLSID(VideoMixingRenderer9, "{51B4ABF3-748F-4E3B-A276-C828330E926A}");
LUMIVOX_CLSID(Mpeg1Splitter, "{336475D0-942A-11CE-A870-00AA002FEAB5}");
LUMIVOX_CLSID(SplitterInterVideo, "{92B409FB-C75A-4167-9632-EAC89CE6F28E}");
LUMIVOX_CLSID(SplitterCyberLink, "{B0359E44-7B68-4FD0-8E28-C378CC1DF764}");
LUMIVOX_CLSID(SplitterSystem, "{3AE86B20-7BE8-11D1-ABE6-00A0C905F375}");
LUMIVOX_CLSID(CyberDemuxSpecial, "{DD12E820-CD18-11D4-8297-0050BAC1E668}");
LUMIVOX_CLSID(CyberDemuxZorb, "{F3A9EA41-E622-44F9-AA30-3EF355305F4E}");
LUMIVOX_CLSID(VideoDecoder1, "{8ACD52ED-9C2D-4008-9129-DCE955D86065}");
LUMIVOX_CLSID(VideoDecoder2, "{FA5A77C5-8953-44A1-97FA-5A7DC01F1721}");
LUMIVOX_CLSID(VideoDecoderOther, "{25441C4E-EF1B-4E16-A362-340EA6F76BF4}");
LUMIVOX_CLSID(AudioDecoder1, "{284DC28A-4A7D-442C-BC2E-D7480556E4D8}");
LUMIVOX_CLSID(AudioDecoder2, "{DC1C1ADF-F2AF-4241-87B6-0ED9D10C4B0E}");
LUMIVOX_CLSID(AudioDecoderOther, "{30F89A0C-FFEF-423B-A85E-BFFA7DC0F132}");
LUMIVOX_CLSID(H264Decoder1, "{D12E285B-3B29-4416-BA8E-79BD81D193CC}");
LUMIVOX_CLSID(H264Decoder2, "{71917B52-69E9-462F-A8E0-D9A5AFD42B81}");
LUMIVOX_CLSID(H264DecoderOther, "{96B9D0ED-8D13-4171-A983-B84D88D627BE}");

#undef LUMIVOX_CLSID

}  // namespace platform::media::clsid

// The device categories the engine enumerates to find a receiver's components.
namespace platform::media::category {

inline constexpr Guid NetworkTuner = Guid::FromText("{71985F48-1CA1-11D3-9CC8-00C04F7971E0}");
inline constexpr Guid ReceiverComponent =
    Guid::FromText("{FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}");
inline constexpr Guid TransportInformation =
    Guid::FromText("{A2E3074F-6C3D-11D3-B653-00C04F79498E}");

}  // namespace platform::media::category

namespace platform::media::names {

inline constexpr const char* Demux = "Demux";
inline constexpr const char* ZorbSI = "Zorb SI";
inline constexpr const char* ZorbPSI = "Zorb PSI";
inline constexpr const char* PinTee = "Zorb PinTee";
inline constexpr const char* FileWriter = "Zorb FileWriter";
inline constexpr const char* FileReader = "Zorb FileReader";
inline constexpr const char* TsReader = "Zorb TS Reader";
inline constexpr const char* NetSource = "NetSource";
inline constexpr const char* TsReplay = "TS Replay";
inline constexpr const char* ZorbNetworkProvider = "Zorb Network Provider";
inline constexpr const char* DvbSNetworkProvider = "DVB-S Network Provider";
inline constexpr const char* DvbCNetworkProvider = "DVB-C Network Provider";
inline constexpr const char* DvbTNetworkProvider = "DVB-T Network Provider";
inline constexpr const char* TransportInformation = "BDA MPEG2 Transport Information Filter";
// The split/switch valve takes the name its caller gives ("Zorb SplitVideo", ...).
inline constexpr const char* SplitSwitch = "Zorb Split";
inline constexpr const char* VideoDecoder = "Video Decoder";
inline constexpr const char* AudioDecoder = "Audio Decoder";
inline constexpr const char* H264Decoder = "H.264 Decoder";
inline constexpr const char* VideoRenderer = "Video Renderer";
inline constexpr const char* VideoMixingRenderer = "Video Mixing Renderer(9)";
inline constexpr const char* SoundRenderer = "Sound Renderer";
inline constexpr const char* OverlayMixer = "OVMixer";
inline constexpr const char* ColorSpaceConverter = "Color Space Converter";
inline constexpr const char* SourceOsd = "Zorb Source OSD";
inline constexpr const char* Mpeg1Splitter = "MPEG-I Splitter";
inline constexpr const char* Demultiplexer = "Demultiplexer";
inline constexpr const char* CyberDemux = "CyberLink Demux";
inline constexpr const char* TeleTxt = "Zorb TeleTxt";
inline constexpr const char* MuxerZorb = "zorbMultiplex";
inline constexpr const char* MuxerIvi = "Multiplexer";
inline constexpr const char* VideoCapture = "Video Capture";
inline constexpr const char* RawVideoFeed = "Zorb Video Feed";
inline constexpr const char* RawAudioFeed = "Zorb Audio Feed";
inline constexpr const char* VideoEncoder = "Video Encoder";
inline constexpr const char* AudioEncoder = "Audio Encoder";
inline constexpr const char* VideoEncoderIvi = "InterVideo Video Encoder for Korvalen";
inline constexpr const char* AudioEncoderIvi = "InterVideo Audio Encoder for Korvalen";
inline constexpr const char* MultiplexerIvi = "InterVideo Multiplexer for Korvalen";

}  // namespace platform::media::names
