/*
 * Builds the bytes of a teletext page record by hand, or gets records by running a transport
 * stream through a feeder, a demultiplexer and the teletext filter joined in one graph. A
 * hand-made record starts in MakeRecord, which lays down blank rows and the page's address bytes;
 * SetRow and Designate then overwrite parts of it. DemoRecords reads the demo file and passes its
 * bytes to RecordsOfStream, so demo pages and streams written by a test take the same way.
 */
#include "tests/teletext/TeletextRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/media/Graph.h"
#include "platform/media/IDemux.h"
#include "platform/media/TeletextFilter.h"
#include "platform/media/TsDemux.h"
#include "tests/platform/media/Feeder.h"
#include "tests/platform/media/support/ReceiverGraph.h"

namespace teletext_test {

namespace tr = platform::media::teletext_record;
using namespace platform::media;

Record MakeRecord(WORD page, WORD code, int option, size_t size) {
  Record r(size, 0);
  std::memset(r.data(), ' ', 1000);
  SetRow(r, 0, "        HEADER  Mon 01 Jan      12:34:56");
  r[tr::kUnits] = BYTE(page & 0xF);
  r[tr::kTens] = BYTE(page >> 4 & 0xF);
  // Magazine 8 is stored as 0: page 0x8FF gives units 15, tens 15 and magazine 0.
  r[tr::kMagazine] = BYTE(page >> 8 & 7);
  r[tr::kS1] = BYTE(code & 0xF);
  r[tr::kS2] = BYTE(code >> 4 & 7);
  r[tr::kS3] = BYTE(code >> 8 & 0xF);
  r[tr::kS4] = BYTE(code >> 12 & 3);
  // Bit 0 is set for every record and the option starts at bit 1, so option 4 gives 9.
  r[tr::kControl11] = BYTE(1 | option << 1);
  return r;
}

void SetRow(Record& record, int row, const std::string& bytes, int column) {
  // Text past column 39 is dropped, so a long string cannot run into the next row.
  for (size_t i = 0; i < bytes.size() && column + int(i) < 40; ++i)
    record[size_t(row) * 40 + size_t(column) + i] = BYTE(bytes[i]);
}

void Designate(Record& record, int group, int option) {
  record[tr::kDesignationPacket] = 28;
  // The group is split over two bytes: group 3 with option 3 gives 0xC3 here and 1 in the high
  // byte.
  record[tr::kDesignation] = BYTE(0x80 | (group & 1) << 6 | option);
  record[tr::kGroupHigh] = BYTE(group >> 1);
}

std::vector<Record> DemoRecords() {
  FILE* f = std::fopen(media_test::DemoStream("dvbs-11836h").c_str(), "rb");
  if (!f) {
    ADD_FAILURE() << "no demo stream";
    return {};
  }
  std::vector<uint8_t> stream;
  std::vector<uint8_t> chunk(188 * 100);
  size_t n;
  while ((n = std::fread(chunk.data(), 1, chunk.size(), f)) > 0)
    stream.insert(stream.end(), chunk.begin(), chunk.begin() + long(n));
  std::fclose(f);
  return RecordsOfStream(stream, 0x103);
}

std::vector<Record> RecordsOfStream(const std::vector<uint8_t>& transportStream, WORD pid) {
  std::vector<Record> records;
  Graph graph;
  auto feeder = std::make_unique<media_test::Feeder>(MediaType::Of(MediaKind::TransportPackets));
  auto demux = std::make_unique<TsDemux>();
  auto filter = std::make_unique<TeletextFilter>();
  // The graph takes ownership of the filters below, so plain pointers are kept for wiring and
  // feeding them.
  media_test::Feeder* feed = feeder.get();
  TsDemux* dmx = demux.get();
  TeletextFilter* ttx = filter.get();
  EXPECT_EQ(graph.Add(std::move(feeder), "Feeder"), Result::Ok);
  EXPECT_EQ(graph.Add(std::move(demux), "Demux"), Result::Ok);
  EXPECT_EQ(graph.Add(std::move(filter), "Zorb TeleTxt"), Result::Ok);
  Pin* pin = nullptr;
  EXPECT_EQ(graph.ConnectDirect(*feed->Output(), *dmx->Input()), Result::Ok);
  EXPECT_EQ(dmx->CreateOutputPin("TeleTxt", MediaType::Of(MediaKind::TransportPayload), &pin),
            Result::Ok);
  EXPECT_EQ(graph.ConnectDirect(*pin, *ttx->Input()), Result::Ok);
  EXPECT_EQ(pin->Query<IPidMap>()->MapPid(pid, PidMappingType::TransportPayload), Result::Ok);
  ttx->SetPageCallback(
      [&](const uint8_t* r, uint16_t n) { records.emplace_back(r, r + n); });
  EXPECT_EQ(graph.Run(), Result::Ok);
  EXPECT_EQ(ttx->Start(), Result::Ok);
  // A multiple of 188 bytes, so that each push begins on a packet boundary.
  constexpr size_t kChunk = 188 * 100;
  for (size_t at = 0; at < transportStream.size(); at += kChunk) {
    const auto from = transportStream.begin() + long(at);
    const size_t size = std::min(kChunk, transportStream.size() - at);
    feed->Push(std::vector<uint8_t>(from, from + long(size)));
  }
  EXPECT_EQ(ttx->Stop(), Result::Ok);
  EXPECT_EQ(graph.Stop(), Result::Ok);
  return records;
}

}  // namespace teletext_test
