/*
 * Simulates a receiver card: it answers driver control requests, tunes to configured transponders
 * and plays their stream files. Control() handles requests through Dispatch(), while Tune() starts
 * a TsReplay whose packets arrive in OnPackets(), which fills the section filters and then calls
 * the stream listeners. m_lock guards the state both sides share. A replay must be destroyed with
 * m_lock released, because its destruction waits for a thread that takes this lock in OnPackets().
 */
#include "platform/devices/VirtualReceiver.h"

#include <algorithm>
#include <cstring>

#include "platform/devices/DeviceBackend_p.h"
#include "platform/devices/DeviceEvent.h"
#include "platform/devices/Diseqc.h"
#include "platform/devices/Products.h"
#include "platform/trace/Trace.h"
#include "platform/ts/Packet.h"

namespace platform {
namespace {

constexpr size_t kMaxFilters = 32;
// Limit per filter; when it is reached, new sections are dropped and counted.
constexpr size_t kMaxQueuedSections = 64;

// Packs three address bytes into the low 24 bits: 00:11:22:33:44:55 gives 0x001122 for half 0 and
// 0x334455 for half 1.
uint32_t MacWord(const std::array<uint8_t, 6>& mac, int half) {
  return uint32_t(mac[half * 3]) << 16 | uint32_t(mac[half * 3 + 1]) << 8 | mac[half * 3 + 2];
}

uint32_t Distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

// The id is built from m_config, since `config` has been moved from; m_config therefore has to be
// declared before m_hardwareId.
VirtualReceiver::VirtualReceiver(ReceiverConfig config)
    : m_config(std::move(config)), m_hardwareId("virtual:" + m_config.name) {}

VirtualReceiver::~VirtualReceiver() {
  {
    std::lock_guard<std::mutex> guard(m_irSocketLock);
    m_irSocket.reset();
  }
  std::unique_ptr<TsReplay> replay;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The replay is only moved out under the lock and destroyed after it, so that its thread can
    // finish a running OnPackets().
    replay = std::move(m_replay);
  }
  replay.reset();
}

bool VirtualReceiver::Control(uint32_t code, const uint8_t* in, uint32_t inSize, uint8_t* out,
                              uint32_t outSize, uint32_t* returned) {
  *returned = 0;
  if (inSize && !in) return false;
  Reply reply;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The whole request runs under m_lock, so the handlers called from Dispatch() must not take it
    // again.
    if (m_removed || !Dispatch(code, in, inSize, &reply)) return false;
  }
  const ctl::CodeSet& codes = *FindFamily(m_config.family)->codes;
  // The infrared socket has a lock of its own and is updated once m_lock is free.
  if (code == codes.setIrEvent) UpdateInfraredSocket();
  return CopyReply(reply, out, outSize, returned);
}

bool VirtualReceiver::Dispatch(uint32_t code, const uint8_t* in, uint32_t inSize, Reply* reply) {
  const FamilyFacts* facts = FindFamily(m_config.family);
  const ctl::CodeSet& c = *facts->codes;
  // A zero would match any entry of the code set that is 0, so it is refused before the
  // comparisons.
  if (code == 0) return false;
  // The high-end card's driver answers its IR-event request only.
  if (m_config.family == 6 && code != c.withdrawIrEvent) return false;
  if (code == c.setRecordState) {
    if (inSize < 4) return false;
    m_state.recordState = static_cast<int32_t>(ctl::ReadLe32(in));
    return true;
  }
  if (code == c.getDriverStatus) {
    // The order of the seven counters is the layout of the 28-byte reply.
    for (uint32_t v : {m_counters.packetsOut, m_counters.errorsOut, m_counters.frames,
                       m_counters.dropped, m_counters.fifoFull, m_counters.packetsIn,
                       m_counters.errorsIn})
      AppendLe32(reply, v);
    return true;
  }
  if (code == c.setIrEvent) {
    bool usb = facts->usb;
    if (inSize < (usb ? 8u : 4u)) return false;
    // USB families send a flag and then the event: (1, 0x50) sets 0x50, (0, 0x50) clears it. The
    // others send just the event.
    uint32_t event = usb ? (ctl::ReadLe32(in) ? ctl::ReadLe32(in + 4) : 0) : ctl::ReadLe32(in);
    // Codes queued for an earlier listener were signalled to it, not to this one.
    if (event != m_state.irEvent) {
      m_irWords.clear();
      m_irCodes.clear();
    }
    m_state.irEvent = event;
    return true;
  }
  if (code == c.withdrawIrEvent) {
    if (inSize < 4) return false;
    // The word sent is stored as it is, so 0 withdraws the event. Queued codes stay until
    // setIrEvent brings a different event.
    m_state.irEvent = ctl::ReadLe32(in);
    return true;
  }
  if (code == c.readIrCode) return ReadIrCode(reply);
  if (code == c.sendDiseqc) return Diseqc(in, inSize, reply);
  if (code == c.setAntennaPower) {
    if (inSize < 4) return false;
    m_state.antennaPower = static_cast<int32_t>(ctl::ReadLe32(in));
    AppendLe32(reply, 1);  // the driver confirms with a non-zero word
    return true;
  }
  if (code == c.openSectionFilter) return OpenFilter(in, inSize, reply);
  if (code == c.closeSectionFilter) return CloseFilter(in, inSize);
  if (code == c.readSection) return ReadSection(in, inSize, reply);
  if (code == c.vendorRequest) return VendorRequest(in, inSize, reply);
  // The timeout is accepted but its value is not used.
  if (code == c.debiTimeout) return inSize >= 4;
  if (code == c.debiReadByte) return DebiRead(in, inSize, false, reply);
  if (code == c.debiReadWord) return DebiRead(in, inSize, true, reply);
  if (code == c.debiWriteByte) return DebiWrite(in, inSize);
  if (code == c.setVideoPort) {
    if (inSize < 4) return false;
    m_state.videoPort = ctl::ReadLe32(in) ? 1 : 0;
    AppendLe32(reply, static_cast<uint32_t>(m_state.videoPort));
    return true;
  }
  // Codes without a case above are tried as identity requests; an unknown one fails with *returned
  // at 0.
  return Identify(code, reply);
}

bool VirtualReceiver::Identify(uint32_t code, Reply* reply) {
  const ctl::CodeSet& c = *FindFamily(m_config.family)->codes;
  if (code == c.getMac) {
    AppendLe32(reply, MacWord(m_config.mac, 0));
    AppendLe32(reply, MacWord(m_config.mac, 1));
  } else if (code == c.getUsbSpeed) {
    AppendLe32(reply, m_config.usbSpeed);
  } else if (code == c.getHwIdx) {
    AppendLe32(reply, m_config.hwIndex);
  } else if (code == c.getDrvVersion) {
    AppendLe32(reply, m_config.driverVersion);
  } else if (code == c.getDeviceIds) {
    for (uint16_t w : m_config.busIds) AppendLe16(reply, w);
  } else if (code == c.getDvbtFakeMode) {
    AppendLe32(reply, m_config.dvbtFake);
  } else {
    return false;
  }
  return true;
}

// The request starts with the message length, then the message, so its first byte is in[1] and the
// data byte of a switch command is in[4]. Messages are recorded even when they select no input.
bool VirtualReceiver::Diseqc(const uint8_t* in, uint32_t inSize, Reply* reply) {
  if (inSize < ctl::kDiseqcRequestSize) return false;
  size_t length = in[0];
  if (length > ctl::kDiseqcMaxMessage) return false;
  if (length) {
    m_state.diseqcMessages.emplace_back(in + 1, in + 1 + length);
    // A committed-switch command (framing E0..E3, command 0x38) selects the input.
    if (length >= 4 && (in[1] & 0xFC) == diseqc::kFramingFirst &&
        in[3] == diseqc::kCommandWriteN0)
      m_state.port = diseqc::PortOfData(in[4]);
  }
  uint8_t burst = in[ctl::kDiseqcBurstOffset];
  // Burst 1 selects port 0 and burst 2 port 1. It is handled after the message, so it overrides
  // the port a switch command in the same request chose.
  if (burst == 1 || burst == 2) {
    m_state.bursts.push_back(burst);
    m_state.port = burst - 1;
  }
  uint8_t pol = in[ctl::kDiseqcPolarisationOffset];
  // Other values keep the polarisation set before, which later tunes fall back on.
  if (pol >= 1 && pol <= 4) m_state.polarisation = static_cast<Polarisation>(pol);
  reply->push_back(0);  // status: done
  return true;
}

bool VirtualReceiver::OpenFilter(const uint8_t* in, uint32_t inSize, Reply* reply) {
  if (inSize < ctl::kSectionFilterRequestSize) return false;
  uint32_t pid = ctl::ReadLe32(in + ctl::kSectionFilterPidOffset);
  uint32_t event = ctl::ReadLe32(in + ctl::kSectionFilterEventOffset);
  if (pid > 0x1FFF || m_filters.size() >= kMaxFilters) return false;
  // Takes the lowest free index: with 0, 1 and 3 open, the new filter gets 2. The limit checked
  // above guarantees that one is free and fits the one-byte reply.
  uint8_t index = 0;
  while (m_filters.count(index)) ++index;
  Filter& f = m_filters[index];
  f.pid = static_cast<uint16_t>(pid);
  std::memcpy(f.filter, in + ctl::kSectionFilterBytesOffset, ctl::kSectionFilterLength);
  std::memcpy(f.mask, in + ctl::kSectionFilterMaskOffset, ctl::kSectionFilterLength);
  f.event = event;
  // Filters on the same PID share one assembler; try_emplace leaves an existing one untouched, so
  // a section it is halfway through is not lost.
  m_assemblers.try_emplace(f.pid);
  m_state.openFilters = static_cast<int>(m_filters.size());
  ++m_state.filtersOpened;
  reply->push_back(index);
  return true;
}

bool VirtualReceiver::CloseFilter(const uint8_t* in, uint32_t inSize) {
  if (inSize < 1) return false;
  auto it = m_filters.find(in[0]);
  if (it == m_filters.end()) return false;
  // Copied before the erase, which destroys the filter together with its unread sections. The
  // assembler goes only with the last filter on its PID.
  uint16_t pid = it->second.pid;
  m_filters.erase(it);
  bool pidUsed = std::any_of(m_filters.begin(), m_filters.end(),
                             [pid](const auto& f) { return f.second.pid == pid; });
  if (!pidUsed) m_assemblers.erase(pid);
  m_state.openFilters = static_cast<int>(m_filters.size());
  return true;
}

// Hands out sections oldest first. An unknown index fails, whereas an empty queue succeeds with no
// data, so a caller can tell the two apart.
bool VirtualReceiver::ReadSection(const uint8_t* in, uint32_t inSize, Reply* reply) {
  if (inSize < 1) return false;
  auto it = m_filters.find(in[0]);
  if (it == m_filters.end()) return false;
  Filter& f = it->second;
  if (f.queue.empty()) return true;  // nothing ready: an empty answer
  *reply = std::move(f.queue.front());
  f.queue.erase(f.queue.begin());
  // One signal per section: the event is auto-reset, so signal again for what is left.
  if (!f.queue.empty() && f.event) SignalDeviceEvent(f.event);
  return true;
}

// Sends the switch command for a request that names an input range. Ground networks and ranges
// without a switch input leave the port alone.
void VirtualReceiver::SelectRangeInput(const TuneRequest& r) {
  diseqc::SwitchInput input;
  if (!IsSatellite(m_config.network) || !diseqc::SwitchInputOfRange(r.inputRange, &input)) return;
  Polarisation pol = r.polarisation != Polarisation::None ? r.polarisation : m_state.polarisation;
  bool horizontal = pol == Polarisation::Horizontal || pol == Polarisation::Left;
  diseqc::Command command =
      diseqc::CommittedSwitch(r.frequencyKHz >= r.lnbSwitchKHz, horizontal, input);
  m_state.diseqcMessages.emplace_back(command.begin(), command.end());
  // The command has no length byte in front, so its data byte is at 3, not at 4 as in Diseqc().
  m_state.port = diseqc::PortOfData(command[3]);
}

// Returns the first transponder that fits, in configuration order, or -1. Symbol rate, modulation
// and bandwidth are compared only when both sides give them.
int VirtualReceiver::FindTransponder(const TuneRequest& r, bool* toneOn) const {
  bool satellite = IsSatellite(m_config.network);
  bool high = r.frequencyKHz >= r.lnbSwitchKHz;
  *toneOn = satellite && high;
  Polarisation pol = r.polarisation != Polarisation::None ? r.polarisation : m_state.polarisation;
  for (size_t i = 0; i < m_config.transponders.size(); ++i) {
    const TransponderConfig& t = m_config.transponders[i];
    if (Distance(t.frequencyKHz, r.frequencyKHz) > t.toleranceKHz) continue;
    // A satellite transponder is received only if polarisation, band and switch port all agree, so
    // a wrong DiSEqC setup gives no signal even on the right frequency.
    if (satellite && (t.polarisation != pol || t.band != (high ? 1 : 0) || t.port != m_state.port))
      continue;
    // Allows one percent: against 27500, a request for 27775 passes (275 * 100 = 27500) and 27776
    // does not.
    if (r.symbolRate && t.symbolRate && Distance(r.symbolRate, t.symbolRate) * 100 > t.symbolRate)
      continue;
    if (r.modulation && t.modulation && r.modulation != t.modulation) continue;
    if (r.bandwidthMHz && t.bandwidthMHz && r.bandwidthMHz != t.bandwidthMHz) continue;
    return static_cast<int>(i);
  }
  return -1;
}

bool VirtualReceiver::Tune(const TuneRequest& request) {
  // Held for the whole call, so tunes run one after another although m_lock is released in
  // between.
  std::lock_guard<std::mutex> tuneGuard(m_tuneLock);
  std::unique_ptr<TsReplay> old;
  int found = -1;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_removed) return false;
    if (request.frequencyKHz < m_config.tunerMinKHz || request.frequencyKHz > m_config.tunerMaxKHz)
      return false;
    // Has to come before the search, which compares the port chosen here.
    SelectRangeInput(request);
    bool toneOn = false;
    found = FindTransponder(request, &toneOn);
    m_state.toneOn = toneOn;
    m_state.tunedTransponder = -1;
    m_state.replayFile.clear();
    old = std::move(m_replay);
  }
  old.reset();  // joins the old replay outside the lock its sink takes
  if (found < 0) return true;  // no signal there: not an error

  auto replay = std::make_unique<TsReplay>(
      [this](const uint8_t* packets, size_t count, bool discontinuity, uint32_t errors) {
        OnPackets(packets, count, discontinuity, errors);
      });
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The old stream has ended and the new one has not begun, so no section is pieced together
    // from both.
    for (auto& [pid, assembler] : m_assemblers) assembler.Reset();
  }
  // Started without m_lock, because the replay's packets go to OnPackets(), which takes it.
  bool streaming = replay->Start(m_config.transponders[found].file);
  // Declared after `replay`, so on the early return the lock is released first and the replay is
  // joined afterwards; the other order could deadlock.
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_removed) return false;  // the replay stops as it goes out of scope
  m_state.tunedTransponder = found;
  // A stream that cannot be replayed: the signal is there, the demodulator never locks.
  if (streaming) {
    m_replay = std::move(replay);
    m_state.replayFile = m_config.transponders[found].file;
    m_state.replayStartByte = 0;
  }
  return true;
}

bool VirtualReceiver::HasSystemFor(const TuneRequest& r) const {
  // Satellite receivers refuse only DVB-S2 requests, and only when their network is not DVB-S2.
  // Ground receivers refuse T2 and other second-generation requests.
  if (IsSatellite(m_config.network))
    return !AsksForDvbS2(r) || m_config.network == NetworkType::DvbS2;
  return r.groundSystem != GroundSystem::TerrestrialT2 && !r.details.secondGeneration;
}

SignalStatus VirtualReceiver::GetSignal() {
  std::lock_guard<std::mutex> guard(m_lock);
  SignalStatus s;
  if (m_removed || m_state.tunedTransponder < 0) return s;
  const TransponderConfig& t = m_config.transponders[m_state.tunedTransponder];
  s.present = true;
  // A transponder whose file could not be replayed is present but not locked.
  s.locked = m_replay != nullptr;
  s.strength = t.strength;
  s.quality = t.quality;
  return s;
}

void VirtualReceiver::OnPackets(const uint8_t* packets, size_t count, bool discontinuity,
                                uint32_t errors) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_counters.packetsIn += static_cast<uint32_t>(count);
    m_counters.errorsIn += errors;
    ++m_counters.frames;
    if (discontinuity)
      for (auto& [pid, assembler] : m_assemblers) assembler.Reset();
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = packets + i * ts::kPacketSize;
      FilterPacket(p, ts::PacketPid(p));
    }
  }
  // Called without m_lock, so a listener may ask the receiver for its signal or state. Packets
  // count as sent only if Call() returns true.
  if (m_listeners.Call(packets, count, discontinuity)) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_counters.packetsOut += static_cast<uint32_t>(count);
  }
}

// The caller holds m_lock. Packets of a PID without an open filter are skipped; a completed
// section is copied to every filter on the PID that matches it.
void VirtualReceiver::FilterPacket(const uint8_t* packet, uint16_t pid) {
  auto it = m_assemblers.find(pid);
  if (it == m_assemblers.end()) return;
  it->second.Push(packet, [&](const uint8_t* section, size_t length) {
    for (auto& [index, f] : m_filters) {
      if (f.pid != pid ||
          !SectionMatches(section, length, f.filter, f.mask, ctl::kSectionFilterLength))
        continue;
      if (f.queue.size() >= kMaxQueuedSections) {
        ++m_counters.dropped;  // nobody reads: keep the oldest, count the loss
        continue;
      }
      f.queue.emplace_back(section, section + length);
      if (f.event) SignalDeviceEvent(f.event);
    }
  });
}

uint64_t VirtualReceiver::AddStreamListener(TsPacketCallback callback) {
  if (IsRemoved()) return 0;
  return m_listeners.Add(std::move(callback));
}

void VirtualReceiver::RemoveStreamListener(uint64_t id) { m_listeners.Remove(id); }

void VirtualReceiver::Remove() {
  std::unique_ptr<TsReplay> replay;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_removed) return;
    // Set in the same locked step that takes the replay, so a Tune() still under way sees it and
    // does not install a new one. A second call returns early and notifies nobody.
    m_removed = true;
    m_state.tunedTransponder = -1;
    m_state.replayFile.clear();
    replay = std::move(m_replay);
  }
  replay.reset();
  UpdateInfraredSocket();
  TraceInfo("Virtual receiver \"%s\" removed", m_config.name.c_str());
  // Comes last, with the stream stopped and no lock held here.
  detail::NotifyDeviceRemoved(m_hardwareId);
}

bool VirtualReceiver::IsRemoved() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_removed;
}

void VirtualReceiver::AttachCiSlot(std::shared_ptr<CiSlot> slot) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_ciSlot = std::move(slot);
}

std::shared_ptr<CiSlot> VirtualReceiver::GetCiSlot() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // The copy keeps the slot alive for the caller even if another is attached meanwhile.
  return m_ciSlot;
}

VirtualReceiver::State VirtualReceiver::GetState() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // A copy made under the lock: a consistent snapshot that later requests do not change.
  return m_state;
}

}  // namespace platform
