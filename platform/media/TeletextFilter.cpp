/*
 * Extracts teletext packets from transport payload and hands page records to a callback. Receive
 * pushes samples into m_pes, OnPes walks the data units of an assembled packet, OnDataUnit feeds
 * m_pages, and Deliver passes on what comes out. Control calls leave the parsing state alone: they
 * set flags, and Receive does the reset before its next push.
 */
#include "platform/media/TeletextFilter.h"

#include "platform/media/ClassIds.h"

namespace platform::media {

namespace {

constexpr uint8_t kUnitText = 0x02, kUnitSubtitle = 0x03;
constexpr uint8_t kUnitLength = 0x2C;  // line byte, framing code and the 42-byte packet
constexpr uint8_t kFramingCode = 0xE4;

bool IsEbuTeletext(uint8_t dataIdentifier) {
  return dataIdentifier >= 0x10 && dataIdentifier <= 0x1F;
}

// Swaps nibbles, then bit pairs, then neighbouring bits: 0x01 becomes 0x10, 0x40 and finally 0x80.
uint8_t ReverseBits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace

TeletextFilter::TeletextFilter()
    : Component(clsid::TeleTxt, names::TeleTxt),
      m_pages([this](const uint8_t* record, size_t size) { Deliver(record, size); }) {
  m_input = AddPin(std::make_unique<Pin>(*this, "Input", PinDirection::Input,
                                         std::vector{MediaType::Of(MediaKind::TransportPayload)}));
}

void TeletextFilter::SetPageCallback(PageCallback callback) {
  std::lock_guard<std::recursive_mutex> guard(m_callbackLock);
  m_callback = std::move(callback);
}

Result TeletextFilter::Start() {
  std::lock_guard<std::recursive_mutex> guard(m_callbackLock);
  // Only a real start asks for a reset, so a repeated Start keeps a partly collected page.
  if (!m_started.exchange(true)) m_resetWanted = true;
  return Result::Ok;
}

Result TeletextFilter::Stop() {
  std::lock_guard<std::recursive_mutex> guard(m_callbackLock);
  m_started = false;
  return Result::Ok;
}

TeletextStatistics TeletextFilter::GetStatistics() const {
  TeletextStatistics s;
  s.packets = m_packets.load();
  s.pages = m_delivered.load();
  s.hammingErrors = m_hammingErrors.load();
  return s;
}

Result TeletextFilter::ChangeState(GraphState, GraphState to) {
  if (to == GraphState::Stopped) m_resetWanted = true;
  return Result::Ok;
}

void TeletextFilter::Receive(Pin&, const Sample& sample) {
  if (!m_started || !sample.data) return;
  if (m_resetWanted.exchange(false)) {
    m_pes.Reset();
    m_pages.Reset();
  }
  m_pes.Push(sample.data, sample.size, sample.unitStart, sample.discontinuity, *this);
}

void TeletextFilter::OnPes(const PesUnit& unit) {
  if (unit.size < 1 || !IsEbuTeletext(unit.data[0])) return;
  size_t at = 1;
  while (at + 2 <= unit.size) {
    uint8_t id = unit.data[at];
    size_t length = unit.data[at + 1];
    if (at + 2 + length > unit.size) break;  // a unit running past the packet
    // The length test must come before the framing byte is read: 44 bytes after the two-byte
    // header cover that byte at offset 3 and the 42 packet bytes from offset 4.
    if ((id == kUnitText || id == kUnitSubtitle) && length == kUnitLength &&
        unit.data[at + 3] == kFramingCode)
      OnDataUnit(unit.data + at + 4);
    at += 2 + length;
  }
}

void TeletextFilter::OnDataUnit(const uint8_t* unit) {
  uint8_t packet[42];
  for (size_t i = 0; i < sizeof packet; ++i) packet[i] = ReverseBits(unit[i]);
  m_packets.fetch_add(1, std::memory_order_relaxed);
  if (!m_pages.Push(packet)) m_hammingErrors.fetch_add(1, std::memory_order_relaxed);
}

void TeletextFilter::Deliver(const uint8_t* record, size_t size) {
  // Holding the lock through the callback means that once Stop returns to another thread, no
  // callback is running or will begin until a restart. Being recursive, it lets the callback
  // itself call Stop.
  std::lock_guard<std::recursive_mutex> guard(m_callbackLock);
  if (!m_started || !m_callback) return;
  m_delivered.fetch_add(1, std::memory_order_relaxed);
  m_callback(record, uint16_t(size));
}

}  // namespace platform::media
