// The analog record profile and the encoder parameters it gives, and their registry keys.
#include <string>

#include "foundation/system/Registry.h"
#include "foundation/Trace.h"
#include "settings/BDASettings.h"

namespace {

using S = CBDASettings;

struct EncoderValue {
  const char* name;
  const char* group;  // subkey of the key set
  RelaxedValue<int> S::*member;
};

// In the order they are written.
const EncoderValue kEncoderValues[] = {
    {"MPEGAudioRealtimeEncode", "Audio", &S::MPEGAudioRealtimeEncode},
    {"MPEGAudioSamplingFreq", "Audio", &S::MPEGAudioSamplingFreq},
    {"MPEGAudioSystemLayer", "Audio", &S::MPEGAudioSystemLayer},
    {"MPEGAudioBitRate", "Audio", &S::MPEGAudioBitRate},
    {"MPEGAudioSystemMode", "Audio", &S::MPEGAudioSystemMode},
    {"MPEGAudioQuality", "Audio", &S::MPEGAudioQuality},
    {"MPEGAudioAACMpgVer", "Audio", &S::MPEGAudioAACMpgVer},
    {"MPEGAudioAACToolset", "Audio", &S::MPEGAudioAACToolset},
    {"MPEGAudioAACProfile", "Audio", &S::MPEGAudioAACProfile},
    {"MuxMpeg2Mode", "Mux", &S::MuxMpeg2Mode},
    {"MuxPackSize", "Mux", &S::MuxPackSize},
    {"MuxPacketsPerPack", "Mux", &S::MuxPacketsPerPack},
    {"MuxFixedPack", "Mux", &S::MuxFixedPack},
    {"MuxAddPadPacket", "Mux", &S::MuxAddPadPacket},
    {"MuxRealtimeEncode", "Mux", &S::MuxRealtimeEncode},
    {"MuxIgnoreSampleTime", "Mux", &S::MuxIgnoreSampleTime},
    {"VideoFrameRate", "Video", &S::VideoFrameRate},
    {"VideoAspectRatio", "Video", &S::VideoAspectRatio},
    {"VideoFormat", "Video", &S::VideoFormat},
    {"VideoMPEG2", "Video", &S::VideoMPEG2},
    {"VideoBitRate", "Video", &S::VideoBitRate},
    {"VideoGOPSize", "Video", &S::VideoGOPSize},
    {"VideoSubGOPSize", "Video", &S::VideoSubGOPSize},
    {"VideoMotionVectorH", "Video", &S::VideoMotionVectorH},
    {"VideoMotionVectorV", "Video", &S::VideoMotionVectorV},
    {"VideoSeqHdr", "Video", &S::VideoSeqHdr},
    {"VideoTopLine", "Video", &S::VideoTopLine},
    {"VideoPeakBitRate", "Video", &S::VideoPeakBitRate},
    {"VideoBitRateMode", "Video", &S::VideoBitRateMode},
    {"VideoVbvBufferSize", "Video", &S::VideoVbvBufferSize},
    {"VideoRealtimeEncode", "Video", &S::VideoRealtimeEncode},
    {"VideoWidth", "Video", &S::VideoWidth},
    {"VideoHeight", "Video", &S::VideoHeight},
};

struct EncoderKeySet {
  RegRoot root;
  const char* key;
};

// The encoder build made for the maker first, then the vendor's general build.
const EncoderKeySet kKeySets[] = {
    {RegRoot::CurrentUser, "SOFTWARE\\IviSDK4Korvalen\\Common"},
    {RegRoot::LocalMachine, "SOFTWARE\\IviSDK4Korvalen\\Common"},
    {RegRoot::CurrentUser, "SOFTWARE\\InterVideo\\Common"},
    {RegRoot::LocalMachine, "SOFTWARE\\InterVideo\\Common"},
};

// What differs between the four record profiles.
struct RecordProfileRow {
  int width, height;
  int samplingFreq;
  int muxMpeg2Mode, muxPackSize;
  int videoMpeg2, videoBitRate, videoPeakBitRate, motionVector, bitRateMode, vbvBufferSize;
};

constexpr RecordProfileRow kProfiles[] = {
    {720, 576, 48000, 4, 2048, 1, 6400, 8000, 2, 1, 112},
    {720, 288, 48000, 3, 2048, 1, 3000, 4000, 4, 0, 112},
    {640, 480, 48000, 3, 2048, 1, 4000, 6000, 4, 0, 112},
    {352, 288, 44100, 2, 2324, 0, 2200, 2200, 8, 0, 20},
};

// The CyberLink encoder has no half-height profile, the others no 720 x 288 one.
int ProfileForEncoder(int profile, int typeEncoder) {
  if (typeEncoder == 1 && profile == 2) return 1;
  if (typeEncoder != 1 && profile == 1) return 2;
  return profile;
}

}  // namespace

void CBDASettings::InitRecordResolution() {
  if (RecordProfile < 0 || RecordProfile > 3) {
    TraceErr("CBDASettings::InitRecordResolution() Unknow Capture Resolution!");
    RecordProfile = 3;
  }
  // The stored choice stays as the user made it, so it applies again with another encoder.
  const RecordProfileRow& p = kProfiles[ProfileForEncoder(RecordProfile, TypeEncoder)];
  m_nRecordWidth = VideoWidth = p.width;
  m_nRecordHeight = VideoHeight = p.height;
  MPEGAudioSamplingFreq = p.samplingFreq;
  MuxMpeg2Mode = p.muxMpeg2Mode;
  MuxPackSize = p.muxPackSize;
  VideoMPEG2 = p.videoMpeg2;
  VideoBitRate = p.videoBitRate;
  VideoPeakBitRate = p.videoPeakBitRate;
  VideoMotionVectorH = VideoMotionVectorV = p.motionVector;
  VideoBitRateMode = p.bitRateMode;
  VideoVbvBufferSize = p.vbvBufferSize;
  VideoFrameRate = VideoSubGOPSize = 3;
  VideoSeqHdr = VideoFormat = MuxIgnoreSampleTime = MuxFixedPack = MuxPacketsPerPack = 1;
  MPEGAudioAACMpgVer = 1;
  MPEGAudioSystemLayer = VideoTopLine = VideoAspectRatio = 2;
  MPEGAudioBitRate = 224;
  MPEGAudioRealtimeEncode = VideoRealtimeEncode = MuxRealtimeEncode = MuxAddPadPacket = 0;
  MPEGAudioAACProfile = MPEGAudioSystemMode = 0;
  VideoGOPSize = 12;
  MPEGAudioAACToolset = 6;
  MPEGAudioQuality = 75;
}

void CBDASettings::SaveEncoderSettings() {
  if (TypeEncoder != 2) return;
  CRegistry registry;
  // A single write that fails (a machine key the user may not write) leaves that value as it
  // was; the encoder takes whatever its keys hold.
  for (const EncoderKeySet& set : kKeySets) {
    for (const EncoderValue& v : kEncoderValues) {
      const std::string key = std::string(set.key) + "\\" + v.group;
      const DWORD value = static_cast<DWORD>(static_cast<int>(this->*v.member));
      if (set.root == RegRoot::CurrentUser)
        registry.WriteDWORD(key, v.name, value);
      else
        registry.WriteDWORDLM(key, v.name, value);
    }
  }
}
