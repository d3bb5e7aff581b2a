// Teletext of a TV service: EN 300 706 page packets (Hamming 8/4 addresses, odd-parity text)
// carried in EN 300 472 PES packets, one per video frame.
//
// Pages: 100 (index), 101 and 102 (text), 103 with three sub-pages that take turns every four
// seconds, and the subtitle page 888 whose text changes every three seconds. Every page goes
// out with a header row whose last eight columns hold the local clock.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "tools/demo/DemoSet.h"
#include "tools/demo/EventPlan.h"

namespace demo {

uint8_t Hamming84(uint8_t nibble);     // the protected byte of a 4-bit value
uint8_t OddParity(uint8_t character);  // 7-bit character with bit 7 set for odd parity
uint8_t ReverseBits(uint8_t byte);

// A packet from the magazine and row address on, in EN 300 706 bit order (42 bytes).
using TeletextPacket = std::array<uint8_t, 42>;

struct TeletextHeader {
  uint16_t page;     // 0x100..0x8FF
  uint16_t subcode;  // S4 << 12 | S3 << 8 | S2 << 4 | S1
  bool subtitle;     // C6, with the header suppressed (C7)
};
// Row 0: page address, sub-code, control bits (erase page, magazine serial) and 32 text bytes.
TeletextPacket HeaderPacket(const TeletextHeader& header, std::string_view text32);
// Rows 1-24: 40 text bytes, spaces where the text is shorter.
TeletextPacket RowPacket(int magazine, int row, std::string_view text40);

// EN 300 472 PES packets: a 45-byte header, data_identifier and 15 data units of 46 bytes,
// so every packet fills exactly four transport packets. Only a few units carry page rows, the
// others are stuffing: about 15 pages a second, the pace of a broadcast magazine.
constexpr int kTeletextUnitsPerPes = 15;
constexpr int kTeletextRowsPerPes = 5;
constexpr size_t kTeletextPesSize = 4 * 184;

class CTeletextCarousel {
 public:
  CTeletextCarousel(const ServiceDef& service, const std::vector<EventDef>& plan, int64_t utcStart);

  // The PES packet sent for the loop time mediaTicks (90 kHz) with the given PTS: the next
  // packets of the page cycle, each page's header made at the time it starts.
  std::vector<uint8_t> NextPes(int64_t mediaTicks, int64_t pts);

 private:
  struct Line {
    TeletextPacket packet;
    bool subtitle;
  };
  struct Page {
    TeletextHeader header;
    std::vector<std::pair<int, std::string>> rows;
  };

  Page IndexPage() const;
  Page NewsPage() const;
  Page WeatherPage() const;
  Page TonightPage(int subPage) const;
  Page SubtitlePage(int number) const;
  void QueuePage(const Page& page, int64_t mediaTicks);
  void QueueNextPage(int64_t mediaTicks);  // index, news, weather, tonight, subtitle in turn
  std::string HeaderText(int64_t mediaTicks) const;

  const ServiceDef& m_service;
  const std::vector<EventDef>& m_plan;
  int64_t m_utcStart;
  int m_nextPage = 0;
  std::deque<Line> m_pending;
};

}  // namespace demo
