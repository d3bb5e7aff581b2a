/*
 * Produces the teletext of a service as a series of PES packets of equal layout. NextPes takes
 * packets from the queue m_pending and, when it runs short, has QueueNextPage append the next page
 * of a fixed round. Each page is laid out as rows of text, which HeaderPacket and RowPacket turn
 * into 42-byte packets with Hamming and parity protection. The media time passed in selects the
 * sub-page, the subtitle and the clock in the header.
 */
#include "tools/demo/Teletext.h"

#include <cctype>
#include <cstdio>
#include <ctime>

#include "tools/demo/PesPacket.h"
#include "tools/demo/TimeTables.h"

namespace demo {
namespace {

// Spacing attributes of the level 1 character set.
constexpr char kRed = 0x01, kGreen = 0x02, kYellow = 0x03, kBlue = 0x04, kCyan = 0x06,
               kWhite = 0x07;
constexpr char kDoubleHeight = 0x0D, kStartBox = 0x0B, kEndBox = 0x0A, kNewBackground = 0x1D;

constexpr uint8_t kDataIdentifier = 0x10;  // EBU data, EN 300 472
constexpr uint8_t kUnitText = 0x02, kUnitSubtitle = 0x03, kUnitStuffing = 0xFF;
// Already in transmission order, the bit reversal of 0x27, so it does not go through ReverseBits.
constexpr uint8_t kFramingCode = 0xE4;
constexpr int64_t kSubPageTicks = 4 * kTicksPerSecond;
constexpr int64_t kSubtitleTicks = 3 * kTicksPerSecond;
constexpr int kSubtitles = 4;
constexpr int kEventsPerSubPage = 3;

int Magazine(uint16_t page) { return (page >> 8) & 0x07; }  // 8 is sent as 0

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

// The words of the text that fit the width.
std::string FitWords(const std::string& text, size_t width) {
  if (text.size() <= width) return text;
  // The search includes the position at width itself, so "frost warning" cut to 5 keeps "frost".
  // Text without a space in reach is cut in mid-word.
  size_t space = text.rfind(' ', width);
  return text.substr(0, space == std::string::npos ? width : space);
}

std::string Title(std::string_view title) {
  return Join({std::string(1, kYellow), std::string(1, kDoubleHeight), title});
}

std::string LocalClock(int64_t unixSeconds, const char* format) {
  // The offset is looked up for the moment shown, so a change to or from summer time is followed.
  // gmtime_r then splits the shifted time without applying the time zone of the host.
  time_t t = time_t(unixSeconds + LocalTimeAt(unixSeconds).offsetMinutes * 60);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, format, &tm);
  return text;
}

void PutText(TeletextPacket& packet, size_t from, std::string_view text, size_t width) {
  // Text beyond the width is cut and shorter text is filled with spaces, so the whole field
  // carries valid parity.
  for (size_t i = 0; i < width; ++i)
    packet[from + i] = OddParity(i < text.size() ? uint8_t(text[i]) : uint8_t(' '));
}

void AppendDataUnit(CByteWriter& w, uint8_t unitId, int line, const TeletextPacket& packet) {
  w.U8(unitId);
  // 44 bytes follow: the line byte, the framing code and the 42 bytes of the packet.
  w.U8(0x2C);
  w.U8(0xC0 | 0x20 | uint32_t(line));  // first field, VBI line
  w.U8(kFramingCode);
  for (uint8_t byte : packet) w.U8(ReverseBits(byte));  // EN 300 472 sends bits LSB first
}

// As long as a text unit, 46 bytes in all, so swapping one for the other keeps the packet size.
void AppendStuffingUnit(CByteWriter& w) {
  w.U8(kUnitStuffing);
  w.U8(0x2C);
  for (int i = 0; i < 0x2C; ++i) w.U8(0xFF);
}

}  // namespace

// Spreads four data bits over the odd bit positions and fills the even ones with parity, which
// lets a decoder correct one wrong bit and detect two. 0 gives 0x15 and 1 gives 0x02; bits above
// the low four are ignored.
uint8_t Hamming84(uint8_t nibble) {
  uint8_t d1 = nibble & 1, d2 = nibble >> 1 & 1, d3 = nibble >> 2 & 1, d4 = nibble >> 3 & 1;
  uint8_t p1 = 1 ^ d1 ^ d3 ^ d4, p2 = 1 ^ d1 ^ d2 ^ d4, p3 = 1 ^ d1 ^ d2 ^ d3;
  uint8_t p4 = 1 ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4;
  return uint8_t(p1 | d1 << 1 | p2 << 2 | d2 << 3 | p3 << 4 | d3 << 5 | p4 << 6 | d4 << 7);
}

// 'A' (0x41) has two bits set and becomes 0xC1, while 'C' (0x43) has three and stays as it is.
uint8_t OddParity(uint8_t character) {
  uint8_t c = character & 0x7F;
  return (__builtin_popcount(c) & 1) ? c : uint8_t(c | 0x80);
}

uint8_t ReverseBits(uint8_t byte) {
  uint8_t out = 0;
  for (int i = 0; i < 8; ++i) out = uint8_t(out | ((byte >> i) & 1) << (7 - i));
  return out;
}

TeletextPacket HeaderPacket(const TeletextHeader& h, std::string_view text32) {
  TeletextPacket p{};
  int magazine = Magazine(h.page);
  p[0] = Hamming84(uint8_t(magazine));  // row 0
  p[1] = Hamming84(0);
  // Page numbers are read as hexadecimal digits: 0x103 sends units 3 and tens 0, with the 1 going
  // into the magazine.
  p[2] = Hamming84(h.page & 0x0F);
  p[3] = Hamming84(h.page >> 4 & 0x0F);
  p[4] = Hamming84(h.subcode & 0x0F);
  p[5] = Hamming84(uint8_t((h.subcode >> 4 & 0x07) | 0x08));  // C4 erase page
  p[6] = Hamming84(h.subcode >> 8 & 0x0F);
  p[7] = Hamming84(uint8_t((h.subcode >> 12 & 0x03) | (h.subtitle ? 0x08 : 0)));  // C6
  p[8] = Hamming84(h.subtitle ? 0x01 : 0x00);  // C7 suppress header
  p[9] = Hamming84(0x01);                      // C11 magazine serial, English option set
  PutText(p, 10, text32, 32);
  return p;
}

TeletextPacket RowPacket(int magazine, int row, std::string_view text40) {
  TeletextPacket p{};
  // The row number is split over both address bytes: row 23 of magazine 1 gives the nibbles 9 and
  // 11.
  p[0] = Hamming84(uint8_t((magazine & 0x07) | (row & 1) << 3));
  p[1] = Hamming84(uint8_t(row >> 1));
  PutText(p, 2, text40, 40);
  return p;
}

CTeletextCarousel::CTeletextCarousel(const ServiceDef& service, const std::vector<EventDef>& plan,
                                     int64_t utcStart)
    : m_service(service), m_plan(plan), m_utcStart(utcStart) {}

std::string CTeletextCarousel::HeaderText(int64_t mediaTicks) const {
  int64_t now = m_utcStart + mediaTicks / kTicksPerSecond;
  // 12 characters of name, 10 of date, 8 of time and two spaces fill the 32 columns of the header.
  std::string name = m_service.name.substr(0, 12);
  name.resize(12, ' ');
  return name + " " + LocalClock(now, "%a %d %b") + " " + LocalClock(now, "%H:%M:%S");
}

CTeletextCarousel::Page CTeletextCarousel::IndexPage() const {
  std::string white(1, kWhite), cyan(1, kCyan);
  // Colour codes take up a column each, and the double-height title also covers row 2, so the list
  // starts further down.
  return {{0x100, 0, false},
          {{1, Title(Upper(m_service.name) + " TEXT")},
           {4, white + " 100  " + cyan + "Index"},
           {5, white + " 101  " + cyan + "News"},
           {6, white + " 102  " + cyan + "Weather"},
           {7, white + " 103  " + cyan + "Tonight (3 pages)"},
           {8, white + " 888  " + cyan + "Subtitles"},
           {23, Join({std::string(1, kBlue), std::string(1, kNewBackground), std::string(1, kWhite),
                      " Demo text service of ", m_service.name})}}};
}

CTeletextCarousel::Page CTeletextCarousel::NewsPage() const {
  std::string white(1, kWhite), green(1, kGreen);
  return {{0x101, 0, false},
          {{1, Title("NEWS")},
           {4, green + "Harbour bridge opens after repairs"},
           {5, white + "The old bridge is open again after two"},
           {6, white + "years of work. Trams run from Monday."},
           {8, green + "Library keeps longer hours"},
           {9, white + "The city library now opens until nine"},
           {10, white + "in the evening on weekdays."},
           {12, green + "Record harvest of apples"},
           {13, white + "Farmers in the valley report the best"},
           {14, white + "year since the orchards were planted."},
           {22, std::string(1, kCyan) + "More news on page 101 every hour"}}};
}

CTeletextCarousel::Page CTeletextCarousel::WeatherPage() const {
  std::string white(1, kWhite), yellow(1, kYellow), red(1, kRed);
  return {{0x102, 0, false},
          {{1, Title("WEATHER")},
           {4, white + "Tomorrow: sunny spells, light wind."},
           {6, yellow + "City          Today   Tomorrow"},
           {7, white + "North Harbour   8 C      10 C"},
           {8, white + "River Town     11 C      12 C"},
           {9, white + "Hill Village    6 C       7 C"},
           {10, white + "South Coast    13 C      14 C"},
           {12, red + "Frost warning for the hills tonight."}}};
}

CTeletextCarousel::Page CTeletextCarousel::TonightPage(int subPage) const {
  // The sub-page number is also the subcode, which is how a receiver tells the pages under 0x103
  // apart.
  Page page{{0x103, uint16_t(subPage), false}, {}};
  char title[32];
  std::snprintf(title, sizeof title, "TONIGHT %d/%d", subPage, kTeletextSubPages);
  page.rows.push_back({1, Title(title)});
  // The sub-pages list the next events in turn, from the one on air now.
  const EventDef* event = EventAt(m_plan, m_utcStart);
  // Sub-page 3 skips six events. If the plan runs out, event becomes null and the page keeps its
  // title with fewer entries or none.
  for (int skip = 0; skip < (subPage - 1) * kEventsPerSubPage && event; ++skip)
    event = EventAfter(m_plan, event);
  for (int listed = 0; listed < kEventsPerSubPage && event;
       ++listed, event = EventAfter(m_plan, event)) {
    // Entries start at rows 4, 8 and 12, each with its short text on the row below.
    int row = 4 + 4 * listed;
    page.rows.push_back({row, std::string(1, kYellow) + LocalClock(event->start, "%H:%M") + " " +
                                  std::string(1, kWhite) + event->title});
    // 39 characters and the colour code fill the 40 columns.
    page.rows.push_back({row + 1, std::string(1, kCyan) + FitWords(event->shortText, 39)});
  }
  return page;
}

CTeletextCarousel::Page CTeletextCarousel::SubtitlePage(int number) const {
  char text[40];
  std::snprintf(text, sizeof text, "Demo subtitle %d of %d", number, kSubtitles);
  // The box codes are sent twice, as teletext decoders expect, so that a single damaged byte does
  // not open or close a box.
  std::string boxed = Join({std::string(1, kWhite), std::string(1, kDoubleHeight),
                            std::string(2, kStartBox), text, std::string(2, kEndBox)});
  return {{kTeletextSubtitlePage, 0, true}, {{20, boxed}}};
}

void CTeletextCarousel::QueuePage(const Page& page, int64_t mediaTicks) {
  bool subtitle = page.header.subtitle;
  // The header has to come before the rows, since a receiver assigns rows to the page whose header
  // it saw last in that magazine. The clock shows the time of queueing, which may be slightly
  // before the packet is sent.
  m_pending.push_back({HeaderPacket(page.header, HeaderText(mediaTicks)), subtitle});
  for (const auto& [row, text] : page.rows)
    m_pending.push_back({RowPacket(Magazine(page.header.page), row, text), subtitle});
}

// Steps through the five kinds of page in turn, so the subtitle page comes round as often as the
// others.
void CTeletextCarousel::QueueNextPage(int64_t mediaTicks) {
  switch (m_nextPage++ % 5) {
    case 0:
      QueuePage(IndexPage(), mediaTicks);
      break;
    case 1:
      QueuePage(NewsPage(), mediaTicks);
      break;
    case 2:
      QueuePage(WeatherPage(), mediaTicks);
      break;
    case 3:
      // At 9 s, with three sub-pages, 9 / 4 gives 2 and so sub-page 3 is sent.
      QueuePage(TonightPage(int(mediaTicks / kSubPageTicks % kTeletextSubPages) + 1), mediaTicks);
      break;
    default:
      // At 9 s, 9 / 3 gives 3 and so subtitle 4 is sent.
      QueuePage(SubtitlePage(int(mediaTicks / kSubtitleTicks % kSubtitles) + 1), mediaTicks);
  }
}

// Refills the queue before taking from it. A page adds at least its header, so the loop ends, and
// rows left over go into the next PES packet.
std::vector<uint8_t> CTeletextCarousel::NextPes(int64_t mediaTicks, int64_t pts) {
  while (m_pending.size() < size_t(kTeletextRowsPerPes)) QueueNextPage(mediaTicks);
  CByteWriter w;
  w.U24(0x000001);
  w.U8(kPrivateStream1);
  w.U16(uint32_t(kTeletextPesSize - 6));
  w.U8(0x84);  // data_alignment_indicator
  w.U8(0x80);  // PTS only
  // 36 bytes follow this one: five of PTS and 31 of stuffing, which the loop below adds up to byte
  // 45.
  w.U8(0x24);  // the header is 45 bytes long
  AppendPts(w, pts);
  while (w.Size() < 45) w.U8(0xFF);
  w.U8(kDataIdentifier);
  // The header and data identifier take 46 bytes, as does each unit, so three units would fill
  // exactly one 184-byte transport packet payload.
  for (int unit = 0; unit < kTeletextUnitsPerPes; ++unit) {
    if (unit >= kTeletextRowsPerPes) {
      AppendStuffingUnit(w);
      continue;
    }
    const Line& line = m_pending.front();
    // The units go on successive VBI lines from 7 upwards, so no two in a packet claim the same
    // line.
    AppendDataUnit(w, line.subtitle ? kUnitSubtitle : kUnitText, 7 + unit, line.packet);
    // line refers to the front element, so it is removed only after its bytes are written.
    m_pending.pop_front();
  }
  return w.Take();
}

}  // namespace demo
