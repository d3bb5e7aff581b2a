// demux0 and dvr0 of the simulated adapter.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ts/Section.h"
#include "tests/platform/devices/support/SimDvb_p.h"

namespace simdvb {
namespace {

// The replay writes at most this much unread stream; 2097152 bytes hold 11155 whole packets of 188
// bytes, and the next one overflows.
constexpr size_t kDvrBuffer = 2 * 1024 * 1024;  // the kernel's default is smaller still
// A filter with 256 unread sections loses further ones silently; there is no error to read for it.
constexpr size_t kSectionQueue = 256;
constexpr uint16_t kAllPids = 0x2000;

// Filter byte 0 is the table id, filter byte i from 1 on the section's byte i + 2 (the two
// length bytes are not filtered). A mode bit 1 matches the negated bit.
bool SectionPasses(const dmx_sct_filter_params& p, const uint8_t* s, size_t n) {
  // Every byte with a mask must match. Byte 1, for example, is compared with section byte 3, the
  // first one after the two length bytes.
  for (size_t i = 0; i < DMX_FILTER_SIZE; ++i) {
    uint8_t mask = p.filter.mask[i];
    if (!mask) continue;
    size_t at = i == 0 ? 0 : i + 2;
    // A section that ends before a masked byte fails rather than being read past its end.
    if (at >= n) return false;
    // With filter 0x4E and mask 0xFF, mode 0x00 accepts the byte 0x4E, while mode 0x01 flips the
    // lowest wanted bit and accepts 0x4F.
    uint8_t want = p.filter.filter[i] ^ p.filter.mode[i];
    if ((s[at] & mask) != (want & mask)) return false;
  }
  return true;
}

// Hands one finished section to each started section filter of its adapter and PID. It walks the
// nodes without locking because OnPackets, which creates it for a single packet, already holds the
// lock.
class Delivery final : public platform::ts::SectionSink {
 public:
  Delivery(SimDvb::Impl& impl, int adapter, uint16_t pid)
      : m_impl(impl), m_adapter(adapter), m_pid(pid) {}
  void OnSection(const uint8_t* section, size_t size, bool) override {
    bool crcOk = !platform::ts::SectionHasCrc(section, size) ||
                 platform::ts::SectionCrcChecks(section, size);
    for (auto& [fd, node] : m_impl.nodes) {
      Filter& f = node.filter;
      if (node.adapter != m_adapter || node.kind != NodeKind::Demux || !f.section ||
          !f.started || f.params.pid != m_pid)
        continue;
      // A section with a bad CRC still reaches the filters that did not ask for the check.
      if ((f.params.flags & DMX_CHECK_CRC) && !crcOk) continue;
      if (!SectionPasses(f.params, section, size) || f.sections.size() >= kSectionQueue) continue;
      f.sections.emplace_back(section, section + size);
      // A one-shot filter stops at the first section it accepts, so one that failed the CRC or the
      // mask does not use it up. The queued section stays readable.
      if (f.params.flags & DMX_ONESHOT) f.started = false;
    }
  }

 private:
  SimDvb::Impl& m_impl;
  int m_adapter;
  uint16_t m_pid;
};

}  // namespace

int SimDvb::Impl::DemuxIoctl(Node& node, unsigned long request, void* arg) {
  Filter& f = node.filter;
  AdapterState& a = Of(node);
  switch (request) {
    case DMX_SET_FILTER: {
      auto* p = static_cast<dmx_sct_filter_params*>(arg);
      if (p->pid > 0x1FFF) return Fail(EINVAL);
      // A new filter replaces the old one on this descriptor completely, with its PIDs, unread
      // sections and read position.
      f = Filter{};
      f.section = true;
      f.params = *p;
      f.started = (p->flags & DMX_IMMEDIATE_START) != 0;
      // Filters on the same PID share one assembler. An existing one is kept, since replacing it
      // would lose a section that another filter is halfway through receiving.
      if (!a.assemblers.count(p->pid)) {
        a.assemblers[p->pid] = std::make_unique<platform::ts::SectionAssembler>(a.sectionErrors);
        a.continuity[p->pid].Reset();
      }
      return 0;
    }
    case DMX_SET_PES_FILTER: {
      auto* p = static_cast<dmx_pes_filter_params*>(arg);
      // PIDs end at 0x1FFF, so 0x2000 is the one value above them that is let through, as the
      // wildcard for the whole stream.
      if (p->pid > kAllPids || p->input != DMX_IN_FRONTEND || p->output != DMX_OUT_TS_TAP)
        return Fail(EINVAL);
      f = Filter{};
      f.pids = {p->pid};
      f.output = p->output;
      f.started = (p->flags & DMX_IMMEDIATE_START) != 0;
      return 0;
    }
    case DMX_ADD_PID:
    case DMX_REMOVE_PID: {
      uint16_t pid = *static_cast<uint16_t*>(arg);
      if (f.section || f.pids.empty() || pid > kAllPids) return Fail(EINVAL);
      if (request == DMX_ADD_PID) f.pids.insert(pid);
      else f.pids.erase(pid);
      return 0;
    }
    case DMX_START:
      // Starting needs a section filter or at least one PID set before.
      if (!f.section && f.pids.empty()) return Fail(EINVAL);
      f.started = true;
      return 0;
    case DMX_STOP:
      // Stopping only ends the intake; sections already queued can still be read.
      f.started = false;
      return 0;
    case DMX_SET_BUFFER_SIZE:
      return 0;
    default:
      return Fail(ENOTTY);
  }
}

// One section per read; a buffer too small for it takes its first bytes and the next read the
// rest.
ssize_t SimDvb::Impl::DemuxRead(Node& node, uint8_t* buffer, size_t size) {
  Filter& f = node.filter;
  if (!f.section) return Fail(EINVAL);
  if (f.sections.empty()) return Fail(EAGAIN);
  const Bytes& s = f.sections.front();
  // A 1000-byte section read with a 600-byte buffer gives 600 bytes, then 400, and only then
  // leaves the queue.
  size_t n = std::min(size, s.size() - f.readPos);
  std::memcpy(buffer, s.data() + f.readPos, n);
  f.readPos += n;
  if (f.readPos >= s.size()) {
    f.sections.pop_front();
    f.readPos = 0;
  }
  return ssize_t(n);
}

ssize_t SimDvb::Impl::DvrRead(AdapterState& a, uint8_t* buffer, size_t size) {
  // The overflow is reported ahead of any data, and clearing the flag lets the next read go on
  // with what arrived since.
  if (a.dvrOverflow) {
    a.dvrOverflow = false;
    return Fail(EOVERFLOW);
  }
  if (a.dvr.empty()) return Fail(EAGAIN);
  size_t n = std::min(size, a.dvr.size());
  if (a.config.dvrReadLimit) n = std::min(n, a.config.dvrReadLimit);
  std::copy(a.dvr.begin(), a.dvr.begin() + long(n), buffer);
  a.dvr.erase(a.dvr.begin(), a.dvr.begin() + long(n));
  a.dvrRead += n;
  return ssize_t(n);
}

// Runs on the replay's thread and takes the lock itself. Whoever destroys a replay must therefore
// have let go of the lock, or the join would wait forever.
void SimDvb::Impl::OnPackets(int adapter, uint64_t generation, const uint8_t* packets,
                             size_t count) {
  std::lock_guard<std::mutex> guard(lock);
  AdapterState& a = *adapters[size_t(adapter)];
  // A replay of an earlier tuning may still deliver while it is being stopped; its generation no
  // longer matches and its packets are dropped.
  if (a.removed || a.generation != generation) return;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = packets + i * platform::ts::kPacketSize;
    platform::ts::PacketInfo info;
    if (platform::ts::ParsePacket(p, &info) != platform::ts::PacketParse::Ok) continue;
    auto assembler = a.assemblers.find(info.pid);
    if (assembler != a.assemblers.end() && info.hasPayload) {
      auto counter = a.continuity[info.pid].Check(info);
      // A repeated packet would put the same payload into the section twice. Only the assembler
      // skips it; the dvr path below still passes it on.
      if (counter != platform::ts::ContinuityCheck::Repeated) {
        Delivery delivery(*this, adapter, info.pid);
        size_t payload = platform::ts::kPacketSize - info.payloadOffset;
        assembler->second->Push(p + info.payloadOffset, payload, info.unitStart,
                                counter == platform::ts::ContinuityCheck::Lost, delivery);
      }
    }
    if (a.dvrReaders == 0) continue;
    bool tapped = false;
    // One matching filter is enough, so a packet enters the buffer once even when several filters
    // select it.
    for (auto& [fd, node] : nodes) {
      const Filter& f = node.filter;
      if (node.adapter == adapter && node.kind == NodeKind::Demux && !f.section && f.started &&
          (f.pids.count(kAllPids) || f.pids.count(info.pid))) {
        tapped = true;
        break;
      }
    }
    if (!tapped) continue;
    // The packet that finds the buffer full is dropped along with the old contents, so reading
    // resumes with the one after it.
    if (a.dvr.size() + platform::ts::kPacketSize > kDvrBuffer) {
      // A reader that does not keep up: the kernel empties its buffer and says so once.
      a.dvr.clear();
      a.dvrOverflow = true;
      continue;
    }
    a.dvr.insert(a.dvr.end(), p, p + platform::ts::kPacketSize);
  }
  // One wake-up for the whole batch lets Poll look again for new sections and stream data.
  changed.notify_all();
}

}  // namespace simdvb
