// What the demo set carries: four multiplexes with their tuning facts, networks, services and
// elementary streams. Everything the generator writes (encoder jobs, tables, demo.ini) is derived
// from these records, so a service is described in exactly one place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// How long one pass of every stream lasts. Video frames (40 ms), MPEG audio frames (24 ms) and
// AC-3 frames (32 ms) all divide it, so every stream ends exactly at the loop point.
constexpr int kLoopSeconds = 12;
constexpr int64_t kTicksPerSecond = 90000;
constexpr int64_t kLoopTicks = kLoopSeconds * kTicksPerSecond;
constexpr int kVideoFramesPerSecond = 25;

enum class StreamKind { Mpeg2Video, H264Video, MpegAudio, Ac3Audio, Teletext };

// Teletext pages every teletext stream carries: the index (initial page), three text pages (the
// last with sub-pages) and a subtitle page in magazine 8.
constexpr uint16_t kTeletextIndexPage = 0x100;
constexpr uint16_t kTeletextSubtitlePage = 0x888;
constexpr int kTeletextSubPages = 3;

struct StreamDef {
  StreamKind kind;
  uint16_t pid;
  uint8_t streamType;    // PMT stream_type
  uint8_t componentTag;  // stream identifier descriptor
  std::string language;  // ISO 639-2 code of audio and teletext, empty for video
  int toneHz = 0;        // audio: the tone's frequency
};

struct ServiceDef {
  uint16_t serviceId = 0;
  std::string name;
  std::string provider;
  uint8_t serviceType = 0;  // 0x01 TV, 0x02 radio, 0x19 H.264 HD TV
  bool scrambled = false;   // free_CA_mode 1 and a CA descriptor, though the data stays clear
  uint16_t pmtPid = 0;
  uint16_t pcrPid = 0;
  uint16_t ecmPid = 0;  // CA descriptor of the PMT; 0 when clear
  std::vector<StreamDef> streams{};

  const StreamDef* Find(StreamKind kind) const;
};

enum class DeliverySystem { DvbS, DvbS2, DvbC, DvbT };

struct TuningDef {
  DeliverySystem system = DeliverySystem::DvbS;
  uint32_t frequencyKHz = 0;
  // Satellite.
  uint16_t orbitalPosition = 0;  // 0.1 degree
  bool east = true;
  char polarisation = 0;     // 'H', 'V'
  const char* rollOff = "";  // "0.35", "0.25", "0.20"
  // Satellite and cable.
  uint32_t symbolRateKs = 0;  // kSymbol/s
  const char* fec = "";       // inner FEC "3/4", "5/6", ... (satellite), "none" (cable)
  // All.
  const char* modulation = "";  // "QPSK", "8PSK", "QAM256", "QAM16"
  // Terrestrial.
  uint32_t bandwidthMHz = 0;
  const char* codeRate = "";          // "2/3"
  const char* guardInterval = "";     // "1/4"
  const char* transmissionMode = "";  // "8k"
};

struct MultiplexDef {
  std::string name;  // file name without ".ts"
  TuningDef tuning;
  uint16_t networkId = 0;
  uint16_t originalNetworkId = 0;
  uint16_t transportStreamId = 0;
  std::string networkName;
  uint16_t emmPid = 0;  // CA descriptor of the CAT; 0 without a scrambled service
  std::vector<ServiceDef> services;
};

// The four multiplexes, in the order of their files.
const std::vector<MultiplexDef>& DemoSet();

// The multiplexes of the set that belong to a network, in set order (the NIT lists them all).
std::vector<const MultiplexDef*> NetworkMembers(uint16_t networkId);

const char* DeliverySystemName(DeliverySystem system);

// The CA system the scrambled services name in their descriptors.
constexpr uint16_t kCaSystemId = 0x0B00;

}  // namespace demo
