/*
 * Builds the table of multiplexes that the other demo code reads. Small factories fill in the
 * service and tuning records that follow a common pattern, MakeSet combines them with the
 * identifiers, and DemoSet keeps the one resulting table for the life of the program. Find and
 * NetworkMembers hand out pointers into that table instead of copies, which stay valid because the
 * table is constant once built.
 */
#include "tools/demo/DemoSet.h"

namespace demo {
namespace {

// Each service owns a block of PIDs: PMT at the base, its streams right after it, the ECM PID
// at the end of the block.
ServiceDef Mpeg2Tv(uint16_t sid, const char* name, const char* provider, uint16_t base, int tone,
                   bool scrambled) {
  // With base 0x0160 and scrambled set, the PMT is on 0x0160, video on 0x0161, audio on 0x0162 and
  // the ECM PID on 0x016F. The PCR PID equals the video PID, so both have to move together.
  ServiceDef s{.serviceId = sid,
               .name = name,
               .provider = provider,
               .serviceType = 0x01,
               .scrambled = scrambled,
               .pmtPid = base,
               .pcrPid = uint16_t(base + 1),
               .ecmPid = scrambled ? uint16_t(base + 0x0F) : uint16_t(0)};
  s.streams.push_back({StreamKind::Mpeg2Video, uint16_t(base + 1), 0x02, 1, "", 0});
  s.streams.push_back({StreamKind::MpegAudio, uint16_t(base + 2), 0x03, 2, "deu", tone});
  // A scrambled service gets no teletext, so demo.ini has TeletextPid 0 and no page keys for it.
  if (!scrambled)
    s.streams.push_back({StreamKind::Teletext, uint16_t(base + 3), 0x06, 3, "deu", 0});
  return s;
}

ServiceDef H264Tv(uint16_t sid, const char* name, const char* provider, uint16_t base, int tone) {
  ServiceDef s{.serviceId = sid,
               .name = name,
               .provider = provider,
               .serviceType = 0x19,
               .pmtPid = base,
               .pcrPid = uint16_t(base + 1)};
  s.streams.push_back({StreamKind::H264Video, uint16_t(base + 1), 0x1B, 1, "", 0});
  s.streams.push_back({StreamKind::MpegAudio, uint16_t(base + 2), 0x04, 2, "deu", tone});
  // The AC-3 tone is a fifth above the MPEG one, so the two tracks can be told apart: 500 gives
  // 750, and 587 gives 880 after integer division. Stream type 0x06 is also used for teletext,
  // which is why lookups go by kind and not by type.
  s.streams.push_back({StreamKind::Ac3Audio, uint16_t(base + 3), 0x06, 3, "eng", tone * 3 / 2});
  return s;
}

// Without video the PCR shares the audio PID, base + 1.
ServiceDef Radio(uint16_t sid, const char* name, const char* provider, uint16_t base, int tone) {
  ServiceDef s{.serviceId = sid,
               .name = name,
               .provider = provider,
               .serviceType = 0x02,
               .pmtPid = base,
               .pcrPid = uint16_t(base + 1)};
  s.streams.push_back({StreamKind::MpegAudio, uint16_t(base + 1), 0x04, 1, "deu", tone});
  return s;
}

TuningDef Satellite(DeliverySystem system, uint32_t kHz, char polarisation, uint32_t symbolRateKs,
                    const char* fec, const char* modulation) {
  // Fields not set here keep their defaults. The text fields default to "" rather than null, which
  // matters because they are turned into std::string later.
  TuningDef t{};
  t.system = system;
  t.frequencyKHz = kHz;
  // Tenths of a degree: 192 is 19.2 degrees, in line with the network name of both satellite
  // multiplexes.
  t.orbitalPosition = 192;
  t.east = true;
  t.polarisation = polarisation;
  t.rollOff = "0.35";
  t.symbolRateKs = symbolRateKs;
  t.fec = fec;
  t.modulation = modulation;
  return t;
}

TuningDef Cable(uint32_t kHz, uint32_t symbolRateKs, const char* modulation) {
  TuningDef t{};
  t.system = DeliverySystem::DvbC;
  t.frequencyKHz = kHz;
  t.symbolRateKs = symbolRateKs;
  t.fec = "none";
  t.modulation = modulation;
  return t;
}

TuningDef Terrestrial(uint32_t kHz, uint32_t bandwidthMHz) {
  TuningDef t{};
  t.system = DeliverySystem::DvbT;
  t.frequencyKHz = kHz;
  t.bandwidthMHz = bandwidthMHz;
  t.modulation = "QAM16";
  t.codeRate = "2/3";
  t.guardInterval = "1/4";
  t.transmissionMode = "8k";
  return t;
}

// Realistic identifiers: the satellite network's two transponders share its network and
// original network ids; cable and terrestrial networks use ids of their own ranges.
std::vector<MultiplexDef> MakeSet() {
  std::vector<MultiplexDef> set;
  // Service bases lie 0x20 apart while a block spans 0x10 PIDs, so blocks cannot overlap; the EMM
  // PID 0x01F0 lies above the last block, which ends at 0x016F. It is set because one service here
  // is scrambled.
  set.push_back({.name = "dvbs-11836h",
                 .tuning = Satellite(DeliverySystem::DvbS, 11836000, 'H', 27500, "3/4", "QPSK"),
                 .networkId = 0x0001,
                 .originalNetworkId = 0x0001,
                 .transportStreamId = 1101,
                 .networkName = "Orbis 19.2E",
                 .emmPid = 0x01F0,
                 .services = {Mpeg2Tv(28101, "Orbis Eins", "Orbis Media", 0x0100, 440, false),
                              H264Tv(28102, "Orbis HD", "Orbis Media", 0x0120, 500),
                              Radio(28103, "Orbis Klassik", "Orbis Media", 0x0140, 330),
                              Mpeg2Tv(28104, "Orbis Kino", "Orbis Media", 0x0160, 550, true)}});
  set.push_back({.name = "dvbs-12551v",
                 .tuning = Satellite(DeliverySystem::DvbS2, 12551500, 'V', 22000, "5/6", "8PSK"),
                 .networkId = 0x0001,
                 .originalNetworkId = 0x0001,
                 .transportStreamId = 1102,
                 .networkName = "Orbis 19.2E",
                 .emmPid = 0,
                 .services = {Mpeg2Tv(28201, "Nordlicht", "Nordlicht Media", 0x0200, 392, false),
                              H264Tv(28202, "Nordlicht HD", "Nordlicht Media", 0x0220, 587),
                              Radio(28203, "Welle Nord", "Nordlicht Media", 0x0240, 294)}});
  set.push_back({.name = "dvbc-346",
                 .tuning = Cable(346000, 6900, "QAM256"),
                 .networkId = 0xF001,
                 .originalNetworkId = 0xF001,
                 .transportStreamId = 1041,
                 .networkName = "Stadtnetz Kabel",
                 .emmPid = 0x03F0,
                 .services = {Mpeg2Tv(10301, "Stadtkanal", "Stadtnetz", 0x0300, 349, false),
                              H264Tv(10302, "Kabel HD", "Stadtnetz", 0x0320, 523),
                              Radio(10303, "Radio Kabel", "Stadtnetz", 0x0340, 262),
                              Mpeg2Tv(10304, "Kabel Premium", "Stadtnetz", 0x0360, 698, true)}});
  // The only multiplex whose network id and original network id differ; NetworkMembers compares
  // the first.
  set.push_back({.name = "dvbt-506",
                 .tuning = Terrestrial(506000, 8),
                 .networkId = 0x3201,
                 .originalNetworkId = 0x2114,
                 .transportStreamId = 769,
                 .networkName = "Antenne Digital",
                 .emmPid = 0,
                 .services = {Mpeg2Tv(16401, "Antenne Eins", "Antenne Digital", 0x0400, 370, false),
                              H264Tv(16402, "Antenne HD", "Antenne Digital", 0x0420, 466),
                              Radio(16403, "Radio Antenne", "Antenne Digital", 0x0440, 311)}});
  return set;
}

}  // namespace

// Returns the first stream of that kind, or null when there is none, so callers must check. The
// pointer refers into streams and is lost if that vector changes.
const StreamDef* ServiceDef::Find(StreamKind kind) const {
  for (const StreamDef& stream : streams)
    if (stream.kind == kind) return &stream;
  return nullptr;
}

// Built on the first call; later calls return the same object, so addresses taken from it stay
// good.
const std::vector<MultiplexDef>& DemoSet() {
  static const std::vector<MultiplexDef> set = MakeSet();
  return set;
}

// Id 0x0001 yields both satellite multiplexes, 0xF001 just the cable one, and an id not in the set
// an empty list.
std::vector<const MultiplexDef*> NetworkMembers(uint16_t networkId) {
  std::vector<const MultiplexDef*> members;
  for (const MultiplexDef& mux : DemoSet())
    if (mux.networkId == networkId) members.push_back(&mux);
  return members;
}

const char* DeliverySystemName(DeliverySystem system) {
  switch (system) {
    case DeliverySystem::DvbS:
      return "DVB-S";
    case DeliverySystem::DvbS2:
      return "DVB-S2";
    case DeliverySystem::DvbC:
      return "DVB-C";
    case DeliverySystem::DvbT:
      return "DVB-T";
  }
  // Reached only for a value outside the enumeration.
  return "";
}

}  // namespace demo
