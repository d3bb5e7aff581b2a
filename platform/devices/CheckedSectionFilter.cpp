/*
 * Turns the packets of one PID into whole sections and compares sections with a byte filter. Each
 * packet is parsed, checked for continuity and handed to the assembler, which delivers finished
 * sections through a small sink that tests the CRC before the caller sees them.
 */
#include "platform/devices/CheckedSectionFilter.h"

#include <algorithm>

#include "platform/devices/ControlCodes.h"
#include "platform/ts/Section.h"

namespace platform {
namespace {

// Passes on the sections that pass the CRC check, counting the others.
class CheckedSink final : public ts::SectionSink {
 public:
  CheckedSink(const CheckedSectionFilter::Sink& sink, std::atomic<uint64_t>& errors)
      : m_sink(sink), m_errors(errors) {}
  void OnSection(const uint8_t* section, size_t size, bool) override {
    // Sections without the syntax indicator are passed on unchecked.
    if (ts::SectionHasSyntax(section) && !ts::SectionCrcChecks(section, size)) {
      m_errors.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    m_sink(section, size);
  }

 private:
  const CheckedSectionFilter::Sink& m_sink;
  std::atomic<uint64_t>& m_errors;
};

}  // namespace

void CheckedSectionFilter::Reset() {
  m_assembler.Reset();
  m_continuity.Reset();
}

void CheckedSectionFilter::Push(const uint8_t* p, const Sink& sink) {
  ts::PacketInfo info;
  if (ts::ParsePacket(p, &info) != ts::PacketParse::Ok || !info.hasPayload) return;
  ts::ContinuityCheck::Result counter = m_continuity.Check(info);
  // Its payload is already in the assembler; pushing it again would double those bytes.
  if (counter == ts::ContinuityCheck::Repeated) return;
  CheckedSink checked(sink, m_errors);
  m_assembler.Push(p + info.payloadOffset, ts::kPacketSize - info.payloadOffset, info.unitStart,
                   counter == ts::ContinuityCheck::Lost, checked);
}

bool SectionMatches(const uint8_t* section, size_t length, const uint8_t* filter,
                    const uint8_t* mask, size_t count) {
  count = std::min(count, ctl::kSectionFilterLength);
  for (size_t i = 0; i < count; ++i) {
    // Tested before the length, so unmasked positions past the end do not matter: a 3-byte section
    // can match when only mask[0] is set.
    if (!mask[i]) continue;
    if (i >= length) return false;
    if ((section[i] & mask[i]) != (filter[i] & mask[i])) return false;
  }
  return true;
}

}  // namespace platform
