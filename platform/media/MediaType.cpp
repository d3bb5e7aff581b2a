/*
 * Maps media kinds to their major types, builds types and patterns from them, and decides whether
 * a type fits a pattern.
 */
#include "platform/media/MediaType.h"

namespace platform::media {

MediaMajor MajorOf(MediaKind kind) {
  // Without a default label the compiler can warn when a new kind is not placed here.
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

MediaType MediaType::Of(MediaKind kind) {
  MediaType t;
  t.major = MajorOf(kind);
  t.kind = kind;
  return t;
}

// The kind stays Any, which is what makes the result a pattern.
MediaType MediaType::AnyOf(MediaMajor major) {
  MediaType t;
  t.major = major;
  return t;
}

// Not symmetric: H264Video matches the pattern AnyOf(Video), but AnyOf(Video) does not match the
// pattern H264Video.
bool MediaType::Matches(const MediaType& pattern) const {
  if (pattern.major != MediaMajor::Any && pattern.major != major) return false;
  return pattern.kind == MediaKind::Any || pattern.kind == kind;
}

MediaKind KindFromSubtype(const Guid& subtype) {
  return subtype == kSubtypeH264 ? MediaKind::H264Video : MediaKind::Any;
}

}  // namespace platform::media
