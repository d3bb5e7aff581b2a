// The teletext filter: Hamming decoding, page assembly from hand-made packets (serial and
// parallel magazines, time filling, character set designations, damaged addresses), and the
// pages and sub-pages of a demo service's teletext, with the callback rules of start and stop.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/media/Graph.h"
#include "platform/media/Hamming.h"
#include "platform/media/IDemux.h"
#include "platform/media/TeletextFilter.h"
#include "platform/media/TeletextPages.h"
#include "platform/media/TsDemux.h"
#include "platform/media/TsReplaySource.h"
#include "tests/platform/media/Feeder.h"
#include "tests/platform/media/TestSink.h"
#include "tests/platform/media/support/GraphEvents.h"
#include "tests/platform/media/support/ReceiverGraph.h"

using namespace platform::media;
using media_test::Bytes;
namespace tr = platform::media::teletext_record;

namespace {

uint8_t Ham84(int nibble) { return EncodeHamming84(nibble); }

// Hamming 24/18: data bits into positions 3, 5-7, 9-15, 17-23; parity bits 1, 2, 4, 8, 16 make
// each check odd, bit 24 the whole word.
Bytes Ham2418(int32_t data) {
  // Positions count from 1, so position p is bit p - 1 of the word. A position that is a power of
  // two belongs to a parity bit and is skipped, which leaves 18 places for the data, lowest bit
  // first: data bit 0 goes to position 3.
  uint32_t word = 0;
  int bit = 0;
  for (int position = 1; position <= 23; ++position)
    if (position & (position - 1)) word |= uint32_t(data >> bit++ & 1) << (position - 1);
  // Each check covers the positions whose number has bit k set. Its own parity bit is still 0
  // here, so the sum is that of the data alone, and the bit is set when the sum is even. Data 0
  // sets all five parity bits and gives 0x808B, sent as 8B 80 00.
  for (int k = 0; k < 5; ++k) {
    int parity = 0;
    for (int position = 1; position <= 23; ++position)
      if (position & (1 << k)) parity ^= int(word >> (position - 1) & 1);
    if (!parity) word |= 1u << ((1 << k) - 1);
  }
  // This must come last, as it counts the five parity bits too. For data 0 there are five ones,
  // already odd, so bit 24 stays clear.
  if (!(__builtin_popcount(word) & 1)) word |= 1u << 23;
  return {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16)};
}

// Seven data bits with the top bit making the number of ones odd: 'A' is 0x41 with two ones and
// becomes 0xC1.
uint8_t Odd(char c) {
  uint8_t v = uint8_t(c) & 0x7F;
  return (__builtin_popcount(v) & 1) ? v : uint8_t(v | 0x80);
}

// The tests fill this by position, as in {0x123, 0x0002, true, 4}, so the order of the fields
// matters.
struct Header {
  int page;  // 0x100..0x8FF; page digits may be hex
  int subcode = 0;
  bool serial = true;
  int option = 0;  // national option C12..C14
  std::string text = "HEADER  Mon 01 Jan      12:34:56";  // the clock in the last 8 of 32
};

// Builds 42 bytes: two of address, eight of page number, sub-code and control bits, then 32 of
// text, cut or filled with spaces. The low digit of the page goes first. The sub-code is split
// into 4, 3, 4 and 2 bits, because the bits left over in those nibbles are control bits in the
// standard. The last control nibble holds the serial flag in bit 0 and the option above it: serial
// with option 4 gives 9.
Bytes HeaderPacket(const Header& h) {
  int magazine = h.page >> 8 & 7;
  Bytes p = {Ham84(magazine), Ham84(0), Ham84(h.page & 0xF), Ham84(h.page >> 4 & 0xF),
             Ham84(h.subcode & 0xF), Ham84(h.subcode >> 4 & 7), Ham84(h.subcode >> 8 & 0xF),
             Ham84(h.subcode >> 12 & 3), Ham84(0), Ham84((h.serial ? 1 : 0) | h.option << 1)};
  for (int i = 0; i < 32; ++i) p.push_back(Odd(i < int(h.text.size()) ? h.text[size_t(i)] : ' '));
  return p;
}

// The row number has five bits, spread over both address bytes: its lowest bit sits above the
// three magazine bits. Row 3 of magazine 1 gives the nibbles 9 and 1.
Bytes RowPacket(int magazine, int row, const std::string& text) {
  Bytes p = {Ham84((magazine & 7) | (row & 1) << 3), Ham84(row >> 1)};
  for (int i = 0; i < 40; ++i) p.push_back(Odd(i < int(text.size()) ? text[size_t(i)] : ' '));
  return p;
}

// X/28/0 or M/29/0 format 1 with a default character set designation.
Bytes DesignationPacket(int magazine, int row, int group, int option) {
  // Only the first triplet after the designation code 0 is filled. Its low seven bits stay 0, the
  // option takes bits 7 to 9 and the group the bits from 10 on: group 2 with option 3 gives 19 <<
  // 7, or 0x980.
  Bytes p = {Ham84((magazine & 7) | (row & 1) << 3), Ham84(row >> 1), Ham84(0)};
  Bytes t = Ham2418((group << 3 | option) << 7);
  p.insert(p.end(), t.begin(), t.end());
  while (p.size() < 42) p.push_back(0);
  return p;
}

// Takes the parity bit off each character and cuts trailing spaces. A blank row gives an empty
// string, since npos + 1 wraps to 0.
std::string RowText(const std::vector<uint8_t>& record, int row) {
  std::string s;
  for (size_t i = 0; i < kTeletextColumns; ++i)
    s += char(record[size_t(row) * kTeletextColumns + i] & 0x7F);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Magazine 8 is transmitted as 0 and is turned back here, so the result compares directly with the
// number given to HeaderPacket.
int PageOf(const std::vector<uint8_t>& r) {
  int magazine = r[tr::kMagazine] ? r[tr::kMagazine] : 8;
  return magazine << 8 | r[tr::kTens] << 4 | r[tr::kUnits];
}

int SubcodeOf(const std::vector<uint8_t>& r) {
  return r[tr::kS4] << 12 | r[tr::kS3] << 8 | r[tr::kS2] << 4 | r[tr::kS1];
}

// The callback copies each record into `pages`. It holds `this`, so an object of this type must
// stay where it was built.
struct Collected {
  std::vector<std::vector<uint8_t>> pages;
  TeletextPageAssembler assembler{[this](const uint8_t* r, size_t n) {
    pages.emplace_back(r, r + n);
  }};
  bool Push(const Bytes& packet) { return assembler.Push(packet.data()); }
};

}  // namespace

TEST(Hamming, CorrectsSingleErrorsAndRefusesDoubleOnes) {
  // The code bytes of the standard's table, first transmitted bit lowest.
  const uint8_t codes[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                             0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};
  for (int n = 0; n < 16; ++n) {
    uint8_t code = codes[n];
    EXPECT_EQ(EncodeHamming84(n), code);
    EXPECT_EQ(DecodeHamming84(code), n);
    for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(DecodeHamming84(uint8_t(code ^ 1 << bit)), n);
    // Two flipped bits must be refused, not corrected to some other nibble.
    EXPECT_EQ(DecodeHamming84(uint8_t(code ^ 0x03)), -1);
  }
  for (int32_t data : {0, 1, 0x2A5A5, 0x3FFFF, 0x12345}) {
    Bytes t = Ham2418(data);
    EXPECT_EQ(DecodeHamming2418(t.data()), data);
    for (int bit = 0; bit < 24; ++bit) {
      Bytes one = t;
      one[size_t(bit / 8)] ^= uint8_t(1 << bit % 8);
      EXPECT_EQ(DecodeHamming2418(one.data()), data) << "bit " << bit;
    }
    // Flips positions 2 and 3. The parity of the whole word still holds while one of the five
    // checks fails, which tells a double error from a single one.
    Bytes two = t;
    two[0] ^= 0x06;
    EXPECT_EQ(DecodeHamming2418(two.data()), -1);
  }
}

TEST(TeletextPages, NextHeaderCompletesThePageWithRowsAndHeaderFields) {
  Collected c;
  c.Push(HeaderPacket({0x123, 0x0002, true, 4}));
  c.Push(RowPacket(1, 1, "First row"));
  c.Push(RowPacket(1, 24, "Last row"));
  EXPECT_TRUE(c.pages.empty());  // still open
  c.Push(HeaderPacket({0x124}));
  ASSERT_EQ(c.pages.size(), 1u);
  const auto& r = c.pages[0];
  ASSERT_EQ(r.size(), kTeletextRecordSize);
  EXPECT_EQ(PageOf(r), 0x123);
  EXPECT_EQ(SubcodeOf(r), 2);
  EXPECT_EQ(RowText(r, 1), "First row");
  EXPECT_EQ(RowText(r, 24), "Last row");
  EXPECT_EQ(RowText(r, 2), "");
  // The header's text begins at column 8, because the first eight columns stand for the address
  // and control bytes of the packet. The clock, at 24 in the text, is therefore at column 32 of
  // the row.
  EXPECT_EQ(RowText(r, 0), "        HEADER  Mon 01 Jan      12:34:56");
  EXPECT_EQ(RowText(r, 0).substr(32), "12:34:56");
  EXPECT_EQ(r[34], 0x3A | 0x80);  // ":" goes with its parity bit, as transmitted
  EXPECT_EQ((r[tr::kControl11] >> 1) & 7, 4);  // national option for the character tables
  EXPECT_EQ(r[tr::kControl11] & 1, 1);         // serial
  EXPECT_EQ(r[tr::kDesignation], 0);           // no designation
}

TEST(TeletextPages, ParallelMagazinesCompleteOnTheirOwnHeaders) {
  Collected c;
  c.Push(HeaderPacket({0x100, 0, false}));
  c.Push(HeaderPacket({0x200, 0, false}));
  c.Push(RowPacket(1, 1, "one"));
  c.Push(RowPacket(2, 1, "two"));
  c.Push(HeaderPacket({0x201, 0, false}));  // ends 200 only
  ASSERT_EQ(c.pages.size(), 1u);
  EXPECT_EQ(PageOf(c.pages[0]), 0x200);
  EXPECT_EQ(RowText(c.pages[0], 1), "two");
  c.Push(HeaderPacket({0x1FF, 0, false}));  // time filling: ends 100, starts nothing
  ASSERT_EQ(c.pages.size(), 2u);
  EXPECT_EQ(PageOf(c.pages[1]), 0x100);
  EXPECT_EQ(RowText(c.pages[1], 1), "one");
  c.Push(RowPacket(1, 2, "stray"));  // no page open in magazine 1
  c.Push(HeaderPacket({0x102, 0, false}));
  // Had the stray row opened a page, the header of 102 would have delivered it as a third one.
  EXPECT_EQ(c.pages.size(), 2u);
}

TEST(TeletextPages, MagazineEightAndHexPages) {
  Collected c;
  c.Push(HeaderPacket({0x888}));
  // These headers are serial, so one of magazine 1 also closes the page open in magazine 8.
  c.Push(HeaderPacket({0x1AF}));  // ends 888; a page that is not for display
  c.Push(HeaderPacket({0x100}));  // ends 1AF, which is not delivered
  ASSERT_EQ(c.pages.size(), 1u);
  EXPECT_EQ(c.pages[0][tr::kMagazine], 0);
  EXPECT_EQ(PageOf(c.pages[0]), 0x888);
}

TEST(TeletextPages, CharacterSetDesignationOfThePageOrItsMagazine) {
  Collected c;
  // Comes before any page is open, so it has to be kept for the magazine and applied to the pages
  // that follow.
  c.Push(DesignationPacket(1, 29, 2, 3));  // magazine 1: group 2
  c.Push(HeaderPacket({0x100}));
  c.Push(HeaderPacket({0x101}));
  c.Push(DesignationPacket(1, 28, 5, 1));  // this page: group 5
  c.Push(HeaderPacket({0x200}));
  c.Push(HeaderPacket({0x201}));
  ASSERT_EQ(c.pages.size(), 3u);
  // The group is stored in two parts, three high bits in one byte and the lowest in bit 6 of
  // another: group 5 is 2 << 1 | 1.
  auto group = [](const std::vector<uint8_t>& r) {
    return (r[tr::kGroupHigh] & 7) << 1 | (r[tr::kDesignation] >> 6 & 1);
  };
  EXPECT_EQ(c.pages[0][tr::kDesignationPacket], 29);
  EXPECT_EQ(group(c.pages[0]), 2);
  EXPECT_EQ(c.pages[0][tr::kDesignation] & 7, 3);
  // The page's own packet 28 wins over the packet 29 still held for its magazine.
  EXPECT_EQ(c.pages[1][tr::kDesignationPacket], 28);
  EXPECT_EQ(group(c.pages[1]), 5);
  EXPECT_NE(c.pages[1][tr::kDesignation], 0);
  EXPECT_EQ(c.pages[2][tr::kDesignation], 0);  // magazine 2 has none
}

TEST(TeletextPages, DamagedPacketsAreDroppedAndCounted) {
  Collected c;
  Bytes header = HeaderPacket({0x150});
  header[2] ^= 0x01;  // one bit: corrected
  EXPECT_TRUE(c.Push(header));
  Bytes row = RowPacket(1, 3, "kept");
  row[1] ^= 0x05;  // two bits in the address: dropped
  EXPECT_FALSE(c.Push(row));
  Bytes bad = HeaderPacket({0x151});
  bad[5] ^= 0x11;  // the header's sub-code: unreadable, but it ends magazine 1's page
  EXPECT_FALSE(c.Push(bad));
  ASSERT_EQ(c.pages.size(), 1u);
  EXPECT_EQ(PageOf(c.pages[0]), 0x150);
  // Row 3 stays blank, as the dropped packet must not leave its text in the page.
  EXPECT_EQ(RowText(c.pages[0], 3), "");
}

namespace {

// The demo service "Orbis Eins" with its teletext on PID 0x103.
constexpr uint16_t kTeletextPid = 0x103;

// Reads the whole demo multiplex for pushing by hand.
Bytes DemoBytes() {
  std::string path = media_test::DemoStream("dvbs-11836h");
  FILE* f = fopen(path.c_str(), "rb");
  Bytes data;
  // A file that cannot be opened gives empty data, which the tests check for before they go on.
  if (!f) return data;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) data.insert(data.end(), buffer, buffer + n);
  fclose(f);
  return data;
}

// Feeder, demultiplexer and teletext filter in one running graph. `graph` is declared first
// because the initialisers of the pointers below it add their filters to it.
struct TeletextGraph {
  Graph graph;
  media_test::Feeder* feeder =
      media_test::AddTo(graph, std::make_unique<media_test::Feeder>(
                                   MediaType::Of(MediaKind::TransportPackets)));
  TsDemux* demux = media_test::AddTo(graph, std::make_unique<TsDemux>());
  TeletextFilter* filter = media_test::AddTo(graph, std::make_unique<TeletextFilter>());
  std::vector<std::vector<uint8_t>> pages;

  // Uses EXPECT throughout, since the return inside ASSERT is not allowed in a constructor. The
  // graph runs at the end, but the filter is not started: each test does that itself.
  TeletextGraph() {
    Pin* pin = nullptr;
    EXPECT_EQ(graph.ConnectDirect(*feeder->Output(), *demux->Input()), Result::Ok);
    EXPECT_EQ(demux->CreateOutputPin("TeleTxt", MediaType::Of(MediaKind::TransportPayload), &pin),
              Result::Ok);
    EXPECT_EQ(graph.ConnectDirect(*pin, *filter->Input()), Result::Ok);
    // Only this PID is mapped to the pin, so the filter sees no other part of the multiplex.
    EXPECT_EQ(pin->Query<IPidMap>()->MapPid(kTeletextPid, PidMappingType::TransportPayload),
              Result::Ok);
    filter->SetPageCallback([this](const uint8_t* r, uint16_t n) { pages.emplace_back(r, r + n); });
    EXPECT_EQ(graph.Run(), Result::Ok);
  }
  // Pushes the stream in chunks of 100 packets, calling `between` after each.
  void Push(const Bytes& ts, const std::function<void()>& between = {}) {
    // Whole packets of 188 bytes go in, 18,800 bytes at a time; the last chunk takes what is left.
    for (size_t at = 0; at < ts.size(); at += 188 * 100) {
      size_t n = std::min<size_t>(188 * 100, ts.size() - at);
      feeder->Push(Bytes(ts.begin() + long(at), ts.begin() + long(at + n)));
      if (between) between();
    }
  }
};

}  // namespace

TEST(TeletextFilter, DeliversTheDemoServicesPagesAndSubPages) {
  Bytes ts = DemoBytes();
  ASSERT_FALSE(ts.empty());
  TeletextGraph g;
  g.Push(ts);  // nothing before the start
  EXPECT_TRUE(g.pages.empty());
  ASSERT_EQ(g.filter->Start(), Result::Ok);
  g.Push(ts);
  // Sets are used because a page may be sent more than once; repeats fall together and only the
  // distinct sub-codes are compared.
  std::map<int, std::set<int>> seen;  // page -> sub-codes
  std::map<int, std::string> titles;
  for (const auto& r : g.pages) {
    ASSERT_EQ(r.size(), kTeletextRecordSize);
    seen[PageOf(r)].insert(SubcodeOf(r));
    titles[PageOf(r)] = RowText(r, 1);
  }
  EXPECT_EQ(seen[0x100], std::set<int>{0});
  EXPECT_EQ(seen[0x101], std::set<int>{0});
  EXPECT_EQ(seen[0x102], std::set<int>{0});
  EXPECT_EQ(seen[0x103], (std::set<int>{1, 2, 3}));
  EXPECT_EQ(seen[0x888], std::set<int>{0});
  EXPECT_NE(titles[0x100].find("ORBIS EINS TEXT"), std::string::npos) << titles[0x100];
  EXPECT_NE(titles[0x101].find("NEWS"), std::string::npos) << titles[0x101];
  EXPECT_EQ(g.filter->GetStatistics().hammingErrors, 0u);
  // The filter's own count must match what the callback received, so the pass before the start
  // must not show in it.
  EXPECT_EQ(g.filter->GetStatistics().pages, g.pages.size());
}

TEST(TeletextFilter, NoCallbackAfterStopOrAfterTheCallbackIsCleared) {
  Bytes ts = DemoBytes();
  ASSERT_FALSE(ts.empty());
  TeletextGraph g;
  ASSERT_EQ(g.filter->Start(), Result::Ok);
  size_t atStop = 0;
  // Stops once, at the first chunk boundary with five pages or more. The rest of the stream is
  // still pushed, so a page delivered after Stop would show in the comparison below.
  g.Push(ts, [&] {
    if (!atStop && g.pages.size() >= 5) {
      EXPECT_EQ(g.filter->Stop(), Result::Ok);
      atStop = g.pages.size();
    }
  });
  ASSERT_GT(atStop, 0u);
  EXPECT_EQ(g.pages.size(), atStop);
  EXPECT_FALSE(g.filter->IsStarted());

  // Cleared from inside the callback itself: the call returns and nothing more arrives.
  int calls = 0;
  // The count is raised before the callback is cleared, so the lambda needs none of its captures
  // after that call.
  g.filter->SetPageCallback([&](const uint8_t*, uint16_t) {
    ++calls;
    g.filter->SetPageCallback(nullptr);
  });
  ASSERT_EQ(g.filter->Start(), Result::Ok);
  g.Push(ts);
  EXPECT_EQ(calls, 1);
}
