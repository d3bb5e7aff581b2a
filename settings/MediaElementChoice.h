// What the settings' numeric choices of renderer, decoders and encoder mean on Linux, in one
// place: the video mode of each renderer code and the GStreamer elements of each decoder and
// encoder family. The media layer builds its pipelines from these answers; the splitter and
// demultiplexer codes choose nothing here (our own demultiplexer and GStreamer's parsers serve
// every code) and are only reported by CBDASettings::LogDecoderTypes.
#pragma once

#include <span>

// How the renderer shows the picture: a sink that draws into the video widget's window, or
// frames the widget paints itself (which also works offscreen and in screenshots).
enum class VideoMode { EmbeddedWindow, Software };

struct VideoRendererChoice {
  VideoMode mode;
  const char* sinkElement;
};

// "VideoRender" (1 default renderer, 2 mixing renderer, 3 enhanced renderer; the load makes
// any other value 3): 2 paints the frames itself, as the mixing renderer composed them; 1, 3
// and any other value draw into the window.
VideoRendererChoice GetVideoRendererChoice(int videoRender);
// The choice for a graph: one that blends an OSD over the picture ("TimeOSD" not 0 and no
// "OverlayMixer") paints its frames itself whatever "VideoRender" says, since a translucent
// overlay cannot be laid over a window sink's picture.
VideoRendererChoice GetVideoRendererChoice(int videoRender, int timeOSD, int overlayMixer);

// Candidate elements in order of preference; the media layer takes the first one installed.
// "TypeDecoder" (MPEG-2 video) and "TypeH.264Decoder": 0 lets GStreamer choose ("decodebin"),
// 1..3 name a family; any other value counts as 0.
std::span<const char* const> GetMpeg2DecoderElements(int typeDecoder);
std::span<const char* const> GetH264DecoderElements(int typeH264Decoder);
// "TypeEncoder" (analog recordings): 0 none (empty), 1 and 2 a family. Family 2 is the one that
// takes the encoder parameters of CBDASettings::SaveEncoderSettings.
std::span<const char* const> GetEncoderElements(int typeEncoder);
// The MPEG audio (layer II) encoder of analog recordings, the same for both "TypeEncoder"
// families; empty for 0 and other values.
std::span<const char* const> GetAudioEncoderElements(int typeEncoder);
