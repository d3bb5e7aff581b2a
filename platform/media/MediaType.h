// What flows through a pin. A media type is a major type, a kind within it and, for video and
// audio, an optional format. A type with major or kind Any is a pattern that matches more.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/media/Guid.h"

namespace platform::media {

// Signal: the links between a network provider, a tuner and a capture component, which carry
// no data; nothing else accepts them.
enum class MediaMajor : uint8_t { Any = 0, Stream, Sections, Video, Audio, Signal };

enum class MediaKind : uint8_t {
  Any = 0,
  TransportPackets,  // 188-byte packets of a transport stream
  TransportPayload,  // the payload bytes of one PID's packets
  PsiSections,       // whole sections, one per sample
  Mpeg2Video,
  H264Video,
  MpegAudio,  // MPEG-1/2 audio
  Ac3Audio,
  ProgramStream,
  RawVideo,
  RawAudio,
  ArgbOverlay,
  AntennaSignal,  // network provider -> tuner: carries no samples, only the connection
  TunerStream,    // tuner -> capture of the same receiver: carries no samples either
};

struct VideoFormat {
  int32_t width = 0, height = 0;
  int32_t aspectX = 0, aspectY = 0;
  int64_t frameTime100ns = 0;
  int32_t bitRate = 0;
  uint32_t pixel = 0;  // raw video: the pixel format as four characters ("YUY2", "BGRx")
  friend bool operator==(const VideoFormat&, const VideoFormat&) = default;
};

struct AudioFormat {
  int32_t sampleRate = 0, channels = 0, layer = 0;
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

struct MediaType {
  MediaMajor major = MediaMajor::Any;
  MediaKind kind = MediaKind::Any;
  std::optional<VideoFormat> video;
  std::optional<AudioFormat> audio;

  // The concrete type of a kind, with its major type.
  static MediaType Of(MediaKind kind);
  // A pattern for every kind of a major type.
  static MediaType AnyOf(MediaMajor major);
  // The pattern that matches everything.
  static MediaType Anything() { return MediaType{}; }

  // True when this type fits the pattern: the pattern's major is Any or equal, and its kind is
  // Any or equal. Formats do not take part.
  bool Matches(const MediaType& pattern) const;

  friend bool operator==(const MediaType&, const MediaType&) = default;
};

MediaMajor MajorOf(MediaKind kind);

// The H.264 video subtype the engine gives when it creates H.264 pins.
inline constexpr Guid kSubtypeH264 = Guid::FromText("{8D2D71CB-243F-45E3-B2D8-5FD7967EC09B}");
// The kind a subtype id stands for; Any when the id is not one we know.
MediaKind KindFromSubtype(const Guid& subtype);

}  // namespace platform::media
