/*
 * Renders the demo set as ini text: one section for the whole set, then for each multiplex its own
 * section followed by one per service. The fixed facts come from the DemoSet records, the packet
 * count and bit rate from the build results, and the event keys from a day plan worked out for the
 * start time. The helpers share a single CIniText and append to it, so the order of calls is the
 * order of the text.
 */
#include "tools/demo/DemoIni.h"

#include <cstdio>

#include "tools/demo/DvbTime.h"
#include "tools/demo/EventPlan.h"
#include "tools/demo/TimeTables.h"

namespace demo {
namespace {

class CIniText {
 public:
  void Section(const std::string& name) { m_text += "\n[" + name + "]\n"; }
  // The parentheses make "=" join a std::string first; key + "=" alone would add two pointers and
  // not compile.
  void Key(const char* key, const std::string& value) { m_text += key + ("=" + value) + "\n"; }
  void Key(const char* key, uint64_t value) { Key(key, std::to_string(value)); }
  void Comment(const char* text) { m_text += std::string("; ") + text + "\n"; }
  std::string Take() { return std::move(m_text); }

 private:
  std::string m_text;
};

// Page numbers hold their digits as hex, so 0x888 prints as "888", where decimal output would give
// 2184. A 16-bit value needs at most four digits and the terminator.
std::string PageText(uint16_t page) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", page);
  return text;
}

void Tuning(CIniText& ini, const TuningDef& t) {
  ini.Key("DeliverySystem", DeliverySystemName(t.system));
  ini.Key("FrequencyKHz", t.frequencyKHz);
  ini.Key("Modulation", t.modulation);
  switch (t.system) {
    case DeliverySystem::DvbS:
    case DeliverySystem::DvbS2:
      ini.Key("OrbitalPosition", t.orbitalPosition);
      ini.Key("WestEast", t.east ? "E" : "W");
      // Wrapped in a string because a bare char would pick the integer overload of Key, and 'H'
      // would be written as 72.
      ini.Key("Polarisation", std::string(1, t.polarisation));
      ini.Key("SymbolRateKs", t.symbolRateKs);
      ini.Key("FEC", t.fec);
      ini.Key("RollOff", t.rollOff);
      break;
    case DeliverySystem::DvbC:
      ini.Key("SymbolRateKs", t.symbolRateKs);
      ini.Key("FEC", t.fec);
      break;
    case DeliverySystem::DvbT:
      ini.Key("BandwidthMHz", t.bandwidthMHz);
      ini.Key("CodeRate", t.codeRate);
      ini.Key("GuardInterval", t.guardInterval);
      ini.Key("TransmissionMode", t.transmissionMode);
      break;
  }
}

std::string List(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ",") + item;
  return out;
}

// 0 stands for a kind the service lacks, so the key is still written, as with Ac3Pid for a radio
// service.
uint16_t PidOf(const ServiceDef& service, StreamKind kind) {
  const StreamDef* stream = service.Find(kind);
  return stream ? stream->pid : 0;
}

void Service(CIniText& ini, const MultiplexDef& mux, const ServiceDef& s, int64_t utcStart) {
  ini.Section(mux.name + "/" + std::to_string(s.serviceId));
  ini.Key("Name", s.name);
  ini.Key("Provider", s.provider);
  ini.Key("ServiceType", s.serviceType);
  ini.Key("Scrambled", s.scrambled ? 1 : 0);
  ini.Key("PmtPid", s.pmtPid);
  ini.Key("PcrPid", s.pcrPid);
  ini.Key("EcmPid", s.ecmPid);
  std::vector<std::string> streams;
  // Pairs of stream type and PID, both decimal: the service at base PID 0x0100 gives
  // "2:257,3:258,6:259".
  for (const StreamDef& stream : s.streams)
    streams.push_back(std::to_string(stream.streamType) + ":" + std::to_string(stream.pid));
  ini.Key("Streams", List(streams));
  // A service of the set has MPEG-2 or H.264 video, not both, so the second lookup runs only when
  // the first finds nothing. Radio has neither and gets 0 for both video keys.
  const StreamDef* video = s.Find(StreamKind::Mpeg2Video);
  if (!video) video = s.Find(StreamKind::H264Video);
  ini.Key("VideoPid", video ? video->pid : 0);
  ini.Key("VideoType", video ? video->streamType : 0);
  ini.Key("AudioPid", PidOf(s, StreamKind::MpegAudio));
  ini.Key("Ac3Pid", PidOf(s, StreamKind::Ac3Audio));
  ini.Key("TeletextPid", PidOf(s, StreamKind::Teletext));
  if (s.Find(StreamKind::Teletext)) {
    ini.Key("TeletextPages", List({PageText(kTeletextIndexPage), "101", "102", "103",
                                   PageText(kTeletextSubtitlePage)}));
    ini.Key("TeletextSubPages", "103:" + std::to_string(kTeletextSubPages));
    ini.Key("SubtitlePage", PageText(kTeletextSubtitlePage));
  }
  // The plan starts at UTC midnight of the start day, not at the start time itself, so
  // ScheduleEvents counts the whole plan, while present and following are picked from it around
  // utcStart. Where no event is found, the id is 0 and the title empty.
  std::vector<EventDef> plan = DayPlan(s, StartOfDay(utcStart));
  const EventDef* present = EventAt(plan, utcStart);
  const EventDef* following = EventAfter(plan, present);
  ini.Key("ScheduleEvents", plan.size());
  ini.Key("PresentEventId", present ? present->eventId : 0);
  ini.Key("PresentEvent", present ? present->title : "");
  ini.Key("FollowingEvent", following ? following->title : "");
}

void Multiplex(CIniText& ini, const MultiplexDef& mux, const MultiplexResult& result) {
  ini.Section(mux.name);
  ini.Key("File", mux.name + ".ts");
  Tuning(ini, mux.tuning);
  ini.Key("NetworkId", mux.networkId);
  ini.Key("NetworkName", mux.networkName);
  ini.Key("OriginalNetworkId", mux.originalNetworkId);
  ini.Key("TransportStreamId", mux.transportStreamId);
  ini.Key("EmmPid", mux.emmPid);
  ini.Key("Packets", result.packets);
  ini.Key("BitRate", result.bitRate);
  std::vector<std::string> services;
  for (const ServiceDef& s : mux.services) services.push_back(std::to_string(s.serviceId));
  ini.Key("Services", List(services));
}

}  // namespace

std::string DemoIniText(int64_t utcStart, const std::vector<MultiplexResult>& results) {
  CIniText ini;
  ini.Comment("The demo transport streams, made at build time. Each file is one loop of");
  ini.Comment("LoopSeconds at a constant bit rate; replayed in a loop it never breaks its");
  ini.Comment("continuity counters. Numbers are decimal; teletext pages as shown on screen.");
  ini.Section("Set");
  std::vector<std::string> names;
  for (const MultiplexDef& mux : DemoSet()) names.push_back(mux.name);
  ini.Key("Multiplexes", List(names));
  ini.Key("LoopSeconds", kLoopSeconds);
  ini.Key("UtcStart", FormatUtc(utcStart));
  LocalTimeOffset local = LocalTimeAt(utcStart);
  ini.Key("Country", local.country);
  ini.Key("LocalTimeOffsetMinutes", uint64_t(local.offsetMinutes));
  ini.Key("CaSystemId", kCaSystemId);
  const std::vector<MultiplexDef>& set = DemoSet();
  // Results are matched to multiplexes by index alone, so they must come in set order. With fewer
  // results than multiplexes the rest get no sections, though the Multiplexes key above still
  // names them.
  for (size_t i = 0; i < set.size() && i < results.size(); ++i) {
    Multiplex(ini, set[i], results[i]);
    for (const ServiceDef& service : set[i].services) Service(ini, set[i], service, utcStart);
  }
  return ini.Take();
}

}  // namespace demo
