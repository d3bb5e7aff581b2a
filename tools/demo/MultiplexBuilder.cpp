/*
 * Turns one multiplex definition into a transport stream loop on disk. Build first queues the
 * audio, video and teletext of the services and then the tables, each as a TsUnit with a ready
 * time and a deadline in ticks of the loop. The units collect in m_multiplexer, and Run turns them
 * into the stream once all of them are queued. A section that comes back empty from a table
 * builder counts as a failure, which travels up as false with a message in error. The output file
 * is written last, so earlier failures leave it untouched.
 */
#include "tools/demo/MultiplexBuilder.h"

#include <cstdio>
#include <memory>

#include "tools/demo/DvbTime.h"
#include "tools/demo/EventTables.h"
#include "tools/demo/NetworkTables.h"
#include "tools/demo/PesPacket.h"
#include "tools/demo/PsiTables.h"
#include "tools/demo/ServiceTables.h"
#include "tools/demo/Teletext.h"
#include "tools/demo/TimeTables.h"

namespace demo {
namespace {

// Ticks are those of the 90 kHz PTS clock, so kMs is 90 and kVideoLead is 40500.
constexpr int64_t kMs = kTicksPerSecond / 1000;
// How long before its PTS an access unit may be sent: the decoder buffers stay small for audio
// and teletext, video gets room for its large key pictures.
constexpr int64_t kVideoLead = 450 * kMs, kAudioLead = 200 * kMs, kTeletextLead = 100 * kMs;
// Nothing becomes ready later than this before the loop point, so the ends of all streams are
// in the file before it restarts.
constexpr int64_t kTailWindow = 400 * kMs;

// AC-3 and teletext have no stream id range of their own and leave the switch for
// private_stream_1. Without a default label, compilers can warn about a new kind that is not
// handled here.
uint8_t StreamId(StreamKind kind) {
  switch (kind) {
    case StreamKind::Mpeg2Video:
    case StreamKind::H264Video:
      return kVideoStreamId;
    case StreamKind::MpegAudio:
      return kAudioStreamId;
    case StreamKind::Ac3Audio:
    case StreamKind::Teletext:
      break;
  }
  return kPrivateStream1;
}

// PTS values run past the loop end because kDecoderDelay is added to them. A video PTS 460 ms
// beyond the end minus its 450 ms lead would be 10 ms beyond it, and is pulled back to 400 ms
// before the end. The smallest PTS is 500 ms, so the present leads stay above zero; a lead over
// 500 ms would be cut to 0.
int64_t ReadyTime(int64_t pts, int64_t lead) {
  int64_t ready = pts - lead;
  if (ready > kLoopTicks - kTailWindow) ready = kLoopTicks - kTailWindow;
  return ready < 0 ? 0 : ready;
}

// unique_ptr skips its deleter for a null pointer, so a failed fopen does not reach fclose.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes,
                         std::string& error) {
  std::string temporary = path + ".tmp";
  {
    // The inner scope closes the file before the rename below.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    // A null file short-circuits the write. The flush brings out errors of buffered data here,
    // because the deleter drops the result of fclose.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fflush(file.get()) != 0) {
      error = "cannot write " + temporary;
      std::remove(temporary.c_str());
      return false;
    }
  }
  // The temporary file lies beside the target, so the rename stays within one directory; a failure
  // leaves the file at path as it was.
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + temporary + " to " + path;
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

// The multiplex and the encoder are kept by reference and must outlive the builder. Nothing here
// empties m_multiplexer between runs, so use one builder for one Build.
CMultiplexBuilder::CMultiplexBuilder(const MultiplexDef& mux, const CEncoder& encoder,
                                     int64_t utcStart)
    : m_mux(mux), m_encoder(encoder), m_utcStart(utcStart), m_multiplexer(kLoopTicks) {}

bool CMultiplexBuilder::Build(const std::string& path, MultiplexResult& result,
                              std::string& error) {
  for (const ServiceDef& service : m_mux.services) {
    // AddEventTables makes its plan from the same service and day start, so that teletext and EIT
    // announce the same events.
    std::vector<EventDef> plan = DayPlan(service, StartOfDay(m_utcStart));
    for (const StreamDef& stream : service.streams) {
      if (stream.kind == StreamKind::Teletext)
        AddTeletext(service, stream, plan);
      else if (!AddElementaryStream(service, stream, error))
        return false;
    }
  }
  if (!AddTables(error)) return false;
  if (!m_multiplexer.Run(error)) {
    error = m_mux.name + ": " + error;
    return false;
  }
  // The figures describe the finished stream, so they are read after Run; they are filled in even
  // if writing the file then fails.
  result.packets = m_multiplexer.PacketCount();
  result.bitRate = m_multiplexer.BitRate();
  return WriteFileAtomically(path, m_multiplexer.Stream(), error);
}

bool CMultiplexBuilder::AddElementaryStream(const ServiceDef& service, const StreamDef& stream,
                                            std::string& error) {
  std::string path = m_encoder.OutputPath(m_mux, stream);
  EsFormat format = EsFormatOf(stream.kind);
  std::vector<uint8_t> bytes;
  std::vector<AccessUnit> units;
  if (!ReadWholeFile(path, bytes, error) || !SplitAccessUnits(format, bytes, units, error)) {
    error = path + ": " + error;
    return false;
  }
  int64_t ticks = TicksPerAccessUnit(format);
  // With 3600 ticks per unit, a loop of 1080000 ticks needs 300 units. The division drops a
  // remainder, so a loop that is not a whole number of units would end with a gap.
  size_t needed = size_t(kLoopTicks / ticks);
  bool video = format == EsFormat::Mpeg2Video || format == EsFormat::H264Video;
  // The size test comes first, so front() is reached only when there are enough units. Video has
  // to open with a key picture because decoding starts over at the loop point.
  if (units.size() < needed || (video && !units.front().key)) {
    error = path + ": " + std::to_string(units.size()) + " access units, " +
            std::to_string(needed) + " needed, starting with a key frame for video";
    return false;
  }
  units.resize(needed);  // encoders may add a frame of padding at the end
  for (size_t i = 0; i < needed; ++i) {
    // Unit 0 gets 45000; at 3600 ticks per unit, unit 2 gets 52200.
    int64_t pts = int64_t(i) * ticks + kDecoderDelay;
    TsUnit unit;
    unit.pid = stream.pid;
    unit.payload = BuildPes(StreamId(stream.kind), pts, units[i].data);
    if (unit.payload.empty()) {
      error = path + ": an access unit is too long for a PES packet";
      return false;
    }
    unit.ready = ReadyTime(pts, video ? kVideoLead : kAudioLead);
    unit.deadline = pts;
    unit.strictDeadline = true;
    // Units on the PID that the PMT names as PCR PID are flagged; a pcrPid that matches no stream
    // of the service would flag none.
    unit.pcr = stream.pid == service.pcrPid;
    unit.randomAccess = video && units[i].key;
    unit.discontinuity = i == 0;  // the loop point: new time base, streams start over
    m_multiplexer.Add(std::move(unit));
  }
  return true;
}

// Queues one PES packet per video frame period. The carousel moves on with every call, so the
// packets have to be requested in rising media time.
void CMultiplexBuilder::AddTeletext(const ServiceDef& service, const StreamDef& stream,
                                    const std::vector<EventDef>& plan) {
  CTeletextCarousel carousel(service, plan, m_utcStart);
  constexpr int64_t kFrameTicks = kTicksPerSecond / kVideoFramesPerSecond;
  for (int64_t media = 0; media < kLoopTicks; media += kFrameTicks) {
    int64_t pts = media + kDecoderDelay;
    TsUnit unit;
    unit.pid = stream.pid;
    unit.payload = carousel.NextPes(media, pts);
    unit.ready = ReadyTime(pts, kTeletextLead);
    unit.deadline = pts;
    unit.strictDeadline = true;
    unit.wholePackets = true;
    m_multiplexer.Add(std::move(unit));
  }
}

bool CMultiplexBuilder::AddSection(uint16_t pid, const std::vector<uint8_t>& section, int64_t ready,
                                   int64_t slack) {
  // Table builders report failure with an empty vector; this test turns it into false for all
  // callers.
  if (section.empty()) return false;
  TsUnit unit;
  unit.pid = pid;
  unit.payload.reserve(section.size() + 1);
  unit.payload.push_back(0x00);  // pointer_field: the section starts right after it
  unit.payload.insert(unit.payload.end(), section.begin(), section.end());
  unit.ready = ready;
  // Tables leave strictDeadline at its default, unlike audio, video and teletext.
  unit.deadline = ready + slack;
  unit.psi = true;
  m_multiplexer.Add(std::move(unit));
  return true;
}

// Multiplies before dividing, so rounding does not add up over the loop. For 1080000 ticks and 128
// repetitions the steps are 0, 8437, 16875, 25312 and so on, never more than one tick off.
bool CMultiplexBuilder::AddRepeated(uint16_t pid, const std::vector<uint8_t>& section, int perLoop,
                                    int64_t offset, int64_t slack) {
  for (int k = 0; k < perLoop; ++k)
    if (!AddSection(pid, section, offset + k * kLoopTicks / perLoop, slack)) return false;
  return true;
}

bool CMultiplexBuilder::AddTables(std::string& error) {
  bool ok = AddProgramTables() && AddClockTables() && AddEventTables();
  if (!ok) error = m_mux.name + ": a table does not fit its section";
  return ok;
}

bool CMultiplexBuilder::AddProgramTables() {
  // Repetitions per loop are multiples of 16 where a table has its PID to itself, which keeps
  // the continuity counters aligned without extra packets.
  bool ok = AddRepeated(kPatPid, BuildPat(m_mux), 128, 0, 20 * kMs) &&
            AddRepeated(kNitPid, BuildNit(m_mux), 16, 20 * kMs, 100 * kMs) &&
            AddRepeated(kSdtPid, BuildSdt(m_mux), 16, 40 * kMs, 100 * kMs);
  // An emmPid of 0 means that the multiplex has no CAT.
  if (ok && m_mux.emmPid) ok = AddRepeated(kCatPid, BuildCat(m_mux), 16, 10 * kMs, 100 * kMs);
  int64_t offset = 0;
  for (const ServiceDef& service : m_mux.services) {
    // The PMT of the first service starts at 2 ms, the next at 4 ms, so they do not all become
    // ready at once.
    offset += 2 * kMs;
    ok = ok && AddRepeated(service.pmtPid, BuildPmt(service), 128, offset, 30 * kMs);
  }
  return ok;
}

bool CMultiplexBuilder::AddClockTables() {
  // Each carries the time at which it is due; TDT and TOT take turns every 0.75 s.
  constexpr int kEach = 8;
  bool ok = true;
  for (int k = 0; ok && k < kEach; ++k) {
    // With a 12 s loop, k = 1 puts the TDT at 1.5 s and the TOT at 2.25 s. The tables count whole
    // seconds, so these carry the start time plus 1 and plus 2.
    int64_t tdtAt = k * kLoopTicks / kEach, totAt = tdtAt + kLoopTicks / kEach / 2;
    ok = AddSection(kTimePid, BuildTdt(m_utcStart + tdtAt / kTicksPerSecond), tdtAt, 50 * kMs) &&
         AddSection(kTimePid, BuildTot(m_utcStart + totAt / kTicksPerSecond), totAt, 50 * kMs);
  }
  return ok;
}

bool CMultiplexBuilder::AddEventTables() {
  // Present/following every 1.5 s, the day's schedule every 6 s; services a little apart.
  constexpr int kPresentFollowing = 8, kSchedule = 2;
  int64_t dayStart = StartOfDay(m_utcStart), offset = 60 * kMs;
  bool ok = true;
  for (const ServiceDef& service : m_mux.services) {
    std::vector<EventDef> plan = DayPlan(service, dayStart);
    Sections presentFollowing = BuildEitPresentFollowing(m_mux, service, plan, m_utcStart);
    Sections schedule = BuildEitSchedule(m_mux, service, plan, dayStart);
    // Either builder returning no sections fails the whole table set.
    ok = ok && !presentFollowing.empty() && !schedule.empty();
    for (int k = 0; ok && k < kPresentFollowing; ++k)
      for (const auto& section : presentFollowing)
        ok = ok &&
             AddSection(kEitPid, section, offset + k * kLoopTicks / kPresentFollowing, 200 * kMs);
    // The schedule starts 300 ms after present/following and gets a wide slack, as it is larger
    // and less urgent. In a 12 s loop the first service has it ready at 360 ms and 6360 ms, the
    // second 20 ms later.
    for (int k = 0; ok && k < kSchedule; ++k)
      for (const auto& section : schedule)
        ok = ok && AddSection(kEitPid, section, offset + 300 * kMs + k * kLoopTicks / kSchedule,
                              2000 * kMs);
    offset += 20 * kMs;
  }
  return ok;
}

}  // namespace demo
