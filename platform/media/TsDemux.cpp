#include "platform/media/TsDemux.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/media/ClassIds.h"
#include "platform/media/DemuxOutputPin.h"
#include "platform/media/Graph.h"
#include "platform/media/PesAssembler.h"
#include "platform/ts/SectionAssembler.h"

namespace platform::media {

struct DemuxCounters {
  std::atomic<uint64_t> packets{0}, syncLosses{0}, droppedBytes{0}, transportErrors{0},
      badAdaptation{0}, continuityErrors{0}, duplicates{0}, pesErrors{0}, sectionErrors{0};
  static void Add(std::atomic<uint64_t>& c, uint64_t n = 1) {
    c.fetch_add(n, std::memory_order_relaxed);
  }
};

// The stream state of one mapping (PID on a pin). It survives map changes that keep the
// mapping, and is touched by the streaming thread only (reset while the graph is stopped).
struct DemuxRouteState final : PesSink, ts::SectionSink {
  DemuxRouteState(DemuxOutputPin* p, uint16_t id, DemuxCounters& c)
      : pin(p), pid(id), pes(c.pesErrors), sections(c.sectionErrors) {}

  void OnPes(const PesUnit& unit) override {
    Sample s;
    s.data = unit.data;
    s.size = unit.size;
    s.pts = unit.pts;
    s.dts = unit.dts;
    s.clock = std::exchange(clock, kNoTime);
    s.arrival = std::exchange(clockArrival, kNoTime);
    s.discontinuity = unit.discontinuity;
    s.unitStart = true;
    s.pid = pid;
    pin->Deliver(s);
  }
  void OnSection(const uint8_t* section, size_t size, bool discontinuity) override {
    Sample s;
    s.data = section;
    s.size = size;
    s.discontinuity = discontinuity;
    s.unitStart = true;
    s.pid = pid;
    pin->Deliver(s);
  }
  void Reset() {
    clock = kNoTime;
    clockArrival = kNoTime;
    pes.Reset();
    sections.Reset();
    continuity.Reset();
  }

  DemuxOutputPin* pin;
  uint16_t pid;
  PesAssembler pes;
  ts::SectionAssembler sections;
  ts::ContinuityCheck continuity;
  // The newest program clock of the PID since the last PES went out: a decoder times the
  // stream by it.
  int64_t clock = kNoTime;
  int64_t clockArrival = kNoTime;  // when the packet with that clock came (Sample::arrival)
};

struct DemuxRoute {
  uint16_t pid;
  DemuxOutputPin* pin;
  PidMappingType type;
  std::shared_ptr<DemuxRouteState> state;
};

// Routes sorted by PID; the routes of PID p are [begin[p], begin[p + 1]).
struct DemuxRouteTable {
  // What a PID's packets need: nothing (no route), the whole packet to one pin, or a parse.
  enum Kind : uint8_t { kUnmapped, kWholePackets, kParsed };
  std::vector<DemuxRoute> routes;
  std::array<uint32_t, ts::kMaxPid + 2> begin{};
  std::array<Kind, ts::kMaxPid + 1> kind{};
  uint64_t version = 0;
};

TsDemux::TsDemux()
    : Component(clsid::Mpeg2Demux, names::Demux),
      m_counters(std::make_unique<DemuxCounters>()),
      m_table(std::make_shared<DemuxRouteTable>()) {
  m_input = AddPin(std::make_unique<Pin>(*this, "MPEG-2 Stream", PinDirection::Input,
                                         std::vector{MediaType::Of(MediaKind::TransportPackets)}));
}

TsDemux::~TsDemux() = default;

Result TsDemux::CreateOutputPin(const std::string& name, const MediaType& type, Pin** pin) {
  if (pin) *pin = nullptr;
  if (name.empty()) return Result::InvalidArg;
  if (State() != GraphState::Stopped) return Result::WrongState;
  if (FindPin(name)) return Result::AlreadyExists;
  Pin* created = AddPin(std::make_unique<DemuxOutputPin>(*this, name, type));
  if (pin) *pin = created;
  return Result::Ok;
}

Result TsDemux::DeleteOutputPin(const std::string& name) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  auto* pin = dynamic_cast<DemuxOutputPin*>(FindPin(name));
  if (!pin) return Result::NotFound;
  if (pin->IsConnected() && OwnerGraph()) (void)OwnerGraph()->Disconnect(*pin);
  RemoveRoutesOf(pin);
  return RemovePin(name);
}

Result TsDemux::SetOutputPinMediaType(const std::string& name, const MediaType& type) {
  if (State() != GraphState::Stopped) return Result::WrongState;
  auto* pin = dynamic_cast<DemuxOutputPin*>(FindPin(name));
  if (!pin) return Result::NotFound;
  if (pin->IsConnected()) return Result::AlreadyConnected;
  pin->SetMediaTypes({type});
  return Result::Ok;
}

DemuxStatistics TsDemux::GetStatistics() const {
  const DemuxCounters& c = *m_counters;
  auto get = [](const std::atomic<uint64_t>& v) { return v.load(std::memory_order_relaxed); };
  DemuxStatistics s;
  s.packets = get(c.packets);
  s.syncLosses = get(c.syncLosses);
  s.droppedBytes = get(c.droppedBytes);
  s.transportErrors = get(c.transportErrors);
  s.badAdaptation = get(c.badAdaptation);
  s.continuityErrors = get(c.continuityErrors);
  s.duplicates = get(c.duplicates);
  s.pesErrors = get(c.pesErrors);
  s.sectionErrors = get(c.sectionErrors);
  return s;
}

std::shared_ptr<const DemuxRouteTable> TsDemux::Table() const {
  std::lock_guard<std::mutex> guard(m_tableLock);
  return m_table;
}

void TsDemux::Publish(std::vector<DemuxRoute> routes) {
  auto table = std::make_shared<DemuxRouteTable>();
  std::stable_sort(routes.begin(), routes.end(),
                   [](const DemuxRoute& a, const DemuxRoute& b) { return a.pid < b.pid; });
  table->routes = std::move(routes);
  table->version = m_tableVersion.load(std::memory_order_relaxed) + 1;
  size_t r = 0;
  for (uint32_t pid = 0; pid <= ts::kMaxPid + 1u; ++pid) {
    while (r < table->routes.size() && table->routes[r].pid < pid) ++r;
    table->begin[pid] = static_cast<uint32_t>(r);
  }
  for (uint32_t pid = 0; pid <= ts::kMaxPid; ++pid) {
    const uint32_t first = table->begin[pid], n = table->begin[pid + 1] - first;
    table->kind[pid] = n == 0 ? DemuxRouteTable::kUnmapped
                       : n == 1 && table->routes[first].type == PidMappingType::TransportPacket
                           ? DemuxRouteTable::kWholePackets
                           : DemuxRouteTable::kParsed;
  }
  m_tableVersion.store(table->version, std::memory_order_release);
  m_table = std::move(table);
}

Result TsDemux::Map(DemuxOutputPin* pin, std::span<const uint32_t> pids, PidMappingType type) {
  if (!ts::AllValidPids(pids)) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_tableLock);
  std::vector<DemuxRoute> routes = m_table->routes;
  for (uint32_t pid : pids) {
    auto same = std::find_if(routes.begin(), routes.end(), [&](const DemuxRoute& r) {
      return r.pin == pin && r.pid == pid;
    });
    if (same != routes.end() && same->type == type) continue;
    auto state = std::make_shared<DemuxRouteState>(pin, static_cast<uint16_t>(pid), *m_counters);
    if (same != routes.end()) {
      same->type = type;
      same->state = std::move(state);
    } else {
      routes.push_back(DemuxRoute{static_cast<uint16_t>(pid), pin, type, std::move(state)});
    }
  }
  Publish(std::move(routes));
  return Result::Ok;
}

Result TsDemux::Unmap(DemuxOutputPin* pin, std::span<const uint32_t> pids) {
  if (!ts::AllValidPids(pids)) return Result::InvalidArg;
  std::lock_guard<std::mutex> guard(m_tableLock);
  std::vector<DemuxRoute> routes = m_table->routes;
  std::erase_if(routes, [&](const DemuxRoute& r) {
    return r.pin == pin && std::find(pids.begin(), pids.end(), r.pid) != pids.end();
  });
  Publish(std::move(routes));
  return Result::Ok;
}

std::vector<PidMapping> TsDemux::Enum(const DemuxOutputPin* pin) const {
  std::vector<PidMapping> list;
  // The table is held for the loop: the streaming thread may drop the last other reference.
  const std::shared_ptr<const DemuxRouteTable> table = Table();
  for (const DemuxRoute& r : table->routes)
    if (r.pin == pin) list.push_back(PidMapping{r.pid, r.type});
  return list;
}

void TsDemux::RemoveRoutesOf(DemuxOutputPin* pin) {
  std::lock_guard<std::mutex> guard(m_tableLock);
  std::vector<DemuxRoute> routes = m_table->routes;
  std::erase_if(routes, [&](const DemuxRoute& r) { return r.pin == pin; });
  Publish(std::move(routes));
}

Result TsDemux::ChangeState(GraphState, GraphState to) {
  if (to == GraphState::Stopped) ResetStreams();
  return Result::Ok;
}

void TsDemux::ResetStreams() {
  m_carry.clear();
  m_inSync = true;
  const std::shared_ptr<const DemuxRouteTable> table = Table();
  for (const DemuxRoute& r : table->routes) r.state->Reset();
  for (Pin* p : Pins())
    if (auto* out = dynamic_cast<DemuxOutputPin*>(p)) out->DropBatch();
  m_pendingBatches.clear();
}

void TsDemux::Connected(Pin& pin) {
  if (auto* out = dynamic_cast<DemuxOutputPin*>(&pin)) out->ConnectionChanged();
}

// Made or broken, the pin finds its receiver anew.
void TsDemux::Disconnected(Pin& pin) { Connected(pin); }

void TsDemux::Receive(Pin&, const Sample& sample) {
  if (State() == GraphState::Stopped || !sample.data) return;
  std::shared_ptr<const DemuxRouteTable> table = Table();
  m_arrival = sample.arrival;
  Feed(sample.data, sample.size, table);
  FlushBatches();
}

void TsDemux::FlushBatches() {
  for (DemuxOutputPin* pin : m_pendingBatches) pin->FlushBatch();
  m_pendingBatches.clear();
}

void TsDemux::Feed(const uint8_t* data, size_t size, RouteTablePtr& table) {
  if (m_carry.empty()) return Process(data, size, table);
  // In sync, the carry is the head of a packet the sender's sample cut: only that packet is
  // joined, and the rest of the sample is read where it lies (a recording's 64 KiB reads would
  // otherwise all be copied once more).
  const size_t tail = ts::kPacketSize - std::min(m_carry.size(), ts::kPacketSize);
  if (m_inSync && tail > 0 && m_carry[0] == ts::kSyncByte && size >= tail) {
    m_scratch.assign(m_carry.begin(), m_carry.end());
    m_scratch.insert(m_scratch.end(), data, data + tail);
    m_carry.clear();
    Process(m_scratch.data(), m_scratch.size(), table);
    return Process(data + tail, size - tail, table);
  }
  // Bytes left over from the previous sample go first; the copy is only needed when the
  // sender's samples do not end on packet boundaries.
  m_scratch.assign(m_carry.begin(), m_carry.end());
  m_scratch.insert(m_scratch.end(), data, data + size);
  m_carry.clear();
  Process(m_scratch.data(), m_scratch.size(), table);
}

const uint8_t* TsDemux::TakePlainPackets(const uint8_t* data, const uint8_t* end,
                                         const DemuxRouteTable& table, PacketRun& run) {
  // The run is kept in locals while the packets are walked and stored back before anything that
  // reads it; every packet passed is counted by the distance walked.
  DemuxOutputPin* pin = run.pin;
  const uint8_t* runBegin = run.begin;
  const uint8_t* runEnd = run.end;
  bool runLost = run.lost;
  size_t room = run.room;
  auto store = [&] {
    run.pin = pin;
    run.begin = runBegin;
    run.end = runEnd;
    run.lost = runLost;
    run.room = room;
  };
  auto endRun = [&] {
    store();
    EndRun(run);
    pin = nullptr;
    runBegin = runEnd = nullptr;
    runLost = false;
  };
  const uint8_t* const stop =
      data + static_cast<size_t>(end - data) / ts::kPacketSize * ts::kPacketSize;
  const uint8_t* at = data;
  for (; at != stop; at += ts::kPacketSize) {
    const uint32_t head = uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 |
                          uint32_t{at[3]};
    // The sync byte, no transport error, payload only: what ParsePacket would read is the PID
    // and the counter.
    if ((head & 0xFF800030u) != (uint32_t{ts::kSyncByte} << 24 | 0x10u)) break;
    const uint16_t pid = ts::PacketPid(at);
    const uint8_t kind = table.kind[pid];
    if (kind == DemuxRouteTable::kUnmapped) continue;
    if (kind != DemuxRouteTable::kWholePackets) break;
    const DemuxRoute& route = table.routes[table.begin[pid]];
    ts::PacketInfo info;
    info.pid = pid;
    info.continuity = ts::PacketContinuity(at);
    info.hasPayload = true;
    const ts::ContinuityCheck::Result counter = route.state->continuity.Check(info);
    if (counter == ts::ContinuityCheck::Repeated) {
      DemuxCounters::Add(m_counters->duplicates);
      continue;
    }
    const bool lost = counter == ts::ContinuityCheck::Lost;
    if (lost) DemuxCounters::Add(m_counters->continuityErrors);
    if (pin != route.pin || runEnd != at) {
      endRun();
      pin = route.pin;
      runBegin = runEnd = at;
      const size_t batch = pin->BatchSize();
      room = batch < DemuxOutputPin::kBatchLimit ? DemuxOutputPin::kBatchLimit - batch : 0;
    }
    runEnd += ts::kPacketSize;
    runLost = runLost || lost;
    // The batch goes on where it would packet by packet.
    if (static_cast<size_t>(runEnd - runBegin) >= room) {
      endRun();
      route.pin->FlushBatch();
      // A receiver of the batch may have changed the map: the next packet goes by the new one
      // (Process fetches it). A change from another thread is seen by the next call.
      if (m_tableVersion.load(std::memory_order_acquire) != table.version) {
        at += ts::kPacketSize;
        break;
      }
    }
  }
  store();
  run.packets += static_cast<uint64_t>(at - data) / ts::kPacketSize;
  return at;
}

void TsDemux::Process(const uint8_t* data, size_t size, RouteTablePtr& table) {
  const uint8_t* end = data + size;
  PacketRun run;
  auto finish = [&] {
    EndRun(run);
    if (run.packets) DemuxCounters::Add(m_counters->packets, run.packets);
  };
  while (data < end) {
    // A receiver may map PIDs while a sample is read (the section source maps the PMT PIDs a
    // PAT names): the packets after that go by the new map.
    if (m_tableVersion.load(std::memory_order_acquire) != table->version) table = Table();
    size_t left = static_cast<size_t>(end - data);
    if (*data == ts::kSyncByte && (m_inSync || left <= ts::kPacketSize)) {
      if (left < ts::kPacketSize || (!m_inSync && left == ts::kPacketSize)) {
        m_carry.assign(data, end);  // the rest of a packet, or a sync still to be confirmed
        return finish();
      }
      const uint8_t* next = TakePlainPackets(data, end, *table, run);
      if (next == data) {  // a packet to parse in full
        EndRun(run);       // what came before it goes first
        ProcessPacket(data, *table);
        next = data + ts::kPacketSize;
      }
      data = next;
      continue;
    }
    // The next sync byte that another one follows a packet later, or that is too close to the
    // end of the data to tell (it is confirmed with the next sample).
    const size_t skip = ts::FindSync(data, left);
    if (skip == 0) {
      m_inSync = true;  // found again: the next packet starts where it should
      continue;
    }
    data = Resync(data, data + skip);
  }
  finish();
}

void TsDemux::EndRun(PacketRun& run) {
  if (!run.pin) return;
  if (run.pin->AppendPackets(run.begin, static_cast<size_t>(run.end - run.begin), run.lost,
                             m_arrival))
    m_pendingBatches.push_back(run.pin);
  run.pin = nullptr;
  run.begin = run.end = nullptr;
  run.lost = false;
}

const uint8_t* TsDemux::Resync(const uint8_t* data, const uint8_t* sync) {
  if (m_inSync) DemuxCounters::Add(m_counters->syncLosses);
  m_inSync = false;
  DemuxCounters::Add(m_counters->droppedBytes, static_cast<uint64_t>(sync - data));
  return sync;
}

void TsDemux::ProcessPacket(const uint8_t* packet, const DemuxRouteTable& table) {
  DemuxCounters& c = *m_counters;
  DemuxCounters::Add(c.packets);
  ts::PacketInfo info;
  switch (ts::ParsePacket(packet, &info)) {
    case ts::PacketParse::Ok: break;
    case ts::PacketParse::BadSync: DemuxCounters::Add(c.syncLosses); return;
    case ts::PacketParse::TransportError: DemuxCounters::Add(c.transportErrors); return;
    case ts::PacketParse::BadAdaptation: DemuxCounters::Add(c.badAdaptation); return;
  }
  const uint8_t* payload = packet + info.payloadOffset;
  size_t payloadSize = ts::kPacketSize - info.payloadOffset;
  for (uint32_t i = table.begin[info.pid]; i < table.begin[info.pid + 1]; ++i) {
    const DemuxRoute& route = table.routes[i];
    DemuxRouteState& st = *route.state;
    ts::ContinuityCheck::Result counter = st.continuity.Check(info);
    if (counter == ts::ContinuityCheck::Repeated) {
      DemuxCounters::Add(c.duplicates);
      continue;
    }
    bool lost = counter == ts::ContinuityCheck::Lost;
    if (lost) DemuxCounters::Add(c.continuityErrors);
    switch (route.type) {
      case PidMappingType::TransportPacket:
        if (route.pin->AppendPackets(packet, ts::kPacketSize, lost, m_arrival))
          m_pendingBatches.push_back(route.pin);
        if (route.pin->BatchSize() >= DemuxOutputPin::kBatchLimit) route.pin->FlushBatch();
        break;
      case PidMappingType::TransportPayload:
        if (payloadSize) {
          Sample s;
          s.data = payload;
          s.size = payloadSize;
          s.discontinuity = lost;
          s.unitStart = info.unitStart;
          s.pid = info.pid;
          route.pin->Deliver(s);
        }
        break;
      case PidMappingType::ElementaryStream:
        if (info.pcr >= 0) {
          st.clock = info.pcr / 300;
          st.clockArrival = m_arrival;
        }
        if (info.hasPayload) st.pes.Push(payload, payloadSize, info.unitStart, lost, st);
        break;
      case PidMappingType::Psi:
        if (info.hasPayload) st.sections.Push(payload, payloadSize, info.unitStart, lost, st);
        break;
    }
  }
}

}  // namespace platform::media
