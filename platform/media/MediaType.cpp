#include "platform/media/MediaType.h"

namespace platform::media {

MediaMajor MajorOf(MediaKind kind) {
  switch (kind) {
    case MediaKind::TransportPackets:
    case MediaKind::TransportPayload:
    case MediaKind::ProgramStream: return MediaMajor::Stream;
    case MediaKind::AntennaSignal:
    case MediaKind::TunerStream: return MediaMajor::Signal;
    case MediaKind::PsiSections: return MediaMajor::Sections;
    case MediaKind::Mpeg2Video:
    case MediaKind::H264Video:
    case MediaKind::RawVideo:
    case MediaKind::ArgbOverlay: return MediaMajor::Video;
    case MediaKind::MpegAudio:
    case MediaKind::Ac3Audio:
    case MediaKind::RawAudio: return MediaMajor::Audio;
    case MediaKind::Any: break;
  }
  return MediaMajor::Any;
}

const char* KindName(MediaKind kind) {
  switch (kind) {
    case MediaKind::Any: return "any";
    case MediaKind::TransportPackets: return "transport packets";
    case MediaKind::TransportPayload: return "transport payload";
    case MediaKind::PsiSections: return "PSI sections";
    case MediaKind::Mpeg2Video: return "MPEG-2 video";
    case MediaKind::H264Video: return "H.264 video";
    case MediaKind::MpegAudio: return "MPEG audio";
    case MediaKind::Ac3Audio: return "AC-3 audio";
    case MediaKind::ProgramStream: return "program stream";
    case MediaKind::RawVideo: return "raw video";
    case MediaKind::RawAudio: return "raw audio";
    case MediaKind::ArgbOverlay: return "ARGB overlay";
    case MediaKind::AntennaSignal: return "antenna signal";
    case MediaKind::TunerStream: return "tuner stream";
  }
  return "?";
}

MediaType MediaType::Of(MediaKind kind) {
  MediaType t;
  t.major = MajorOf(kind);
  t.kind = kind;
  return t;
}

MediaType MediaType::AnyOf(MediaMajor major) {
  MediaType t;
  t.major = major;
  return t;
}

bool MediaType::Matches(const MediaType& pattern) const {
  if (pattern.major != MediaMajor::Any && pattern.major != major) return false;
  return pattern.kind == MediaKind::Any || pattern.kind == kind;
}

std::string MediaType::Describe() const {
  static const char* const majors[] = {"any", "stream", "sections", "video", "audio", "signal"};
  return std::string(majors[static_cast<int>(major)]) + "/" + KindName(kind);
}

MediaKind KindFromSubtype(const Guid& subtype) {
  return subtype == kSubtypeH264 ? MediaKind::H264Video : MediaKind::Any;
}

}  // namespace platform::media
