#include <gtest/gtest.h>

#include <string>

#include "platform/archive/Archive.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/devices/Devices.h"
#include "si/BdaProgItem.h"
#include "tests/common/TraceCapture.h"
#include "tests/si/RecordSamples.h"

namespace {

using platform::Archive;
using si_test::Bytes;
using si_test::ExpectSameRecord;
using si_test::FillEveryField;
using si_test::Stored;

// Where the service name starts in a record whose lists are all empty: service type, twelve
// 16-bit fields, five 2-byte counts, two 4-byte track counts, the scrambled flag.
constexpr size_t kNameOffsetWithEmptyLists = 4 + 12 * 2 + 5 * 2 + 2 * 4 + 4;

Bytes Slice(const Bytes& bytes, size_t offset, size_t size) {
  return Bytes(bytes.begin() + static_cast<long>(offset),
               bytes.begin() + static_cast<long>(offset + size));
}

TEST(BdaProgItemArchive, StoredLayout) {
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD);
  record.m_eServiceType = CBdaProgItem::SERVICE_RADIO;
  record.m_wPMTPID = 0x0064;
  record.m_wServiceID = 0x1B58;
  record.m_wAudioPID = 0x0065;
  record.m_pVideoPIDs = {0x12345678};
  record.m_pAudioTracks.push_back(std::make_unique<CTypeAudio>());
  record.m_pAudioTracks.back()->m_wPID = 0x0065;
  record.m_dwScrambled = 1;
  record.m_strServiceName = "A";
  record.SetNetworkType(CBdaProgItem::NETWORK_DVB_C);
  record.m_DVBParam.lONID = 1;
  record.m_DVBParam.lTSID = 0x0402;
  record.m_DVBParam.lFrequency = 0x01020304;

  Bytes expected = {
      0x02, 0x00, 0x00, 0x00,                          // service type
      0x64, 0x00, 0x58, 0x1B,                          // PMT PID before service id
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x65, 0x00,  // bouquet, video, H.264, audio
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // AC-3, teletext, DSM-CC, MHP
      0x00, 0x00, 0x00, 0x00,                          // spare, subtitle
      0x01, 0x00, 0x78, 0x56, 0x34, 0x12,              // video PID list: 2-byte count
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // teletext, DSM-CC, spare, subtitle
      0x01, 0x00, 0x00, 0x00, 0x65, 0x00,              // audio tracks: 4-byte count
      0x00, 0x00, 0x00, 0x00,                          // AC-3 tracks
      0x01, 0x00, 0x00, 0x00,                          // scrambled
      0x01, 'A',  0x00, 0x00, 0x00,                    // four names
      0x02, 0x00, 0x00, 0x00,                          // network type
      0x01, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00,  // tuning block: ONID, TSID,
      0x00, 0x00, 0x00, 0x00, 0x04, 0x03, 0x02, 0x01,  // network id, frequency
  };
  expected.resize(expected.size() + 13 * 4, 0x00);  // the rest of the 68-byte block
  EXPECT_EQ(Stored(record), expected);              // the device kind is not stored
}

// What a record knows of its delivery beyond the block's codes rides in two reserved words of
// the block, which older programs load and store back raw and read past: a new list's record
// differs from an older one's in those eight bytes only, an older record loads with nothing
// known, and the words come back as they went.
TEST(BdaProgItemArchive, DeliveryDetailsRideInTwoReservedWords) {
  CBdaProgItem older(CBdaProgItem::DEVICE_KIND_CARD);
  older.m_wServiceID = 28201;
  older.m_strServiceName = "Nordlicht";
  older.SetNetworkType(CBdaProgItem::NETWORK_DVB_S);
  older.m_DVBParam.lFrequency = 12551500;
  older.m_DVBParam.lModulation = 23;
  older.m_DVBParam.lSymbolRate = 22000;
  older.m_DVBParam.lPolarisation = 2;
  older.m_DVBParam.lOrbitalPos = 192;
  const Bytes olderBytes = Stored(older);

  CBdaProgItem newer;
  newer.Copy(older);
  platform::DeliveryDetails details;
  details.secondGeneration = true;
  details.modulation = platform::PskModulation::Psk8;
  details.rollOff = platform::RollOff::R25;
  details.innerFec = platform::CodeRate::R5_6;
  details.streamId = 7;
  SetDeliveryDetails(newer.m_DVBParam, details);
  const Bytes newerBytes = Stored(newer);

  ASSERT_EQ(newerBytes.size(), olderBytes.size());
  const size_t words = olderBytes.size() - sizeof(DVBParam) + 36 + 4 * kDeliveryDetailsWord;
  ASSERT_EQ(kStreamIdWord, kDeliveryDetailsWord + 1);
  EXPECT_EQ(Slice(newerBytes, 0, words), Slice(olderBytes, 0, words));
  // Second generation, stream given, 8PSK (2), 0.25 (2), 5/6 (4); then the stream, 7.
  EXPECT_EQ(Slice(newerBytes, words, 8), (Bytes{0x23, 0x42, 0, 0, 7, 0, 0, 0}));
  EXPECT_EQ(Slice(newerBytes, words + 8, newerBytes.size() - words - 8),
            Slice(olderBytes, words + 8, olderBytes.size() - words - 8));

  CBdaProgItem loaded;
  Archive olderIn(olderBytes);
  ASSERT_TRUE(loaded.Serialize(olderIn));
  EXPECT_EQ(DeliveryDetailsOf(loaded.m_DVBParam), platform::DeliveryDetails{});
  Archive newerIn(newerBytes);
  ASSERT_TRUE(loaded.Serialize(newerIn));
  EXPECT_EQ(DeliveryDetailsOf(loaded.m_DVBParam), details);
  EXPECT_EQ(Stored(loaded), newerBytes);
}

// Words no program wrote read as nothing known where their fields hold no value.
TEST(BdaProgItemArchive, DeliveryWordsOfNoKnownValueReadAsNotKnown) {
  DVBParam block{};
  block.lReserved[kDeliveryDetailsWord] = LONG(0xFFFFCBA0);  // 10 modulation, 11 roll-off, 12 rate
  block.lReserved[kStreamIdWord] = 99;                       // no stream given
  const platform::DeliveryDetails d = DeliveryDetailsOf(block);
  EXPECT_FALSE(d.secondGeneration);
  EXPECT_EQ(d.modulation, platform::PskModulation::Any);
  EXPECT_EQ(d.rollOff, platform::RollOff::Any);
  EXPECT_EQ(d.innerFec, platform::CodeRate::Any);
  EXPECT_EQ(d.streamId, platform::kAnyStream);
  block.lReserved[kDeliveryDetailsWord] = LONG(0xF003);  // no coding (15), stream given
  EXPECT_EQ(DeliveryDetailsOf(block).innerFec, platform::CodeRate::None);
  EXPECT_EQ(DeliveryDetailsOf(block).streamId, 99u);
}

TEST(BdaProgItemArchive, RoundTripKeepsEveryFieldAndTheLoadersDeviceKind) {
  CBdaProgItem original(CBdaProgItem::DEVICE_KIND_CARD);
  FillEveryField(original);
  const Bytes bytes = Stored(original);

  // A reused record: what it held before must not survive, nor be appended to.
  CBdaProgItem loaded(CBdaProgItem::DEVICE_KIND_NETWORK);
  FillEveryField(loaded);
  loaded.m_strServiceName = "old";
  Archive in(bytes);
  ASSERT_TRUE(loaded.Serialize(in));
  EXPECT_EQ(in.BytesLeft(), 0u);

  EXPECT_EQ(loaded.GetDeviceKind(), CBdaProgItem::DEVICE_KIND_NETWORK);
  loaded.SetDeviceKind(CBdaProgItem::DEVICE_KIND_CARD);
  ExpectSameRecord(loaded, original);
  EXPECT_EQ(Stored(loaded), bytes);
}

TEST(BdaProgItemArchive, NamePrefixesAndEncodings) {
  struct Case {
    std::string name;
    Bytes head;  // the first bytes stored for the name
  };
  const Case cases[] = {
      {std::string(300, 'N'), {0xFF, 0x2C, 0x01, 'N'}},
      {"T\u00E9l\u00E9 \u20AC", {0x06, 'T', 0xE9, 'l', 0xE9, ' ', 0x80}},
      {"\u0420\u0422\u0420", {0xFF, 0xFE, 0xFF, 0x03, 0x20, 0x04, 0x22, 0x04, 0x20, 0x04}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CBdaProgItem record;
    record.m_strServiceName = c.name;
    const Bytes bytes = Stored(record);
    EXPECT_EQ(Slice(bytes, kNameOffsetWithEmptyLists, c.head.size()), c.head);
    CBdaProgItem loaded;
    Archive in(bytes);
    ASSERT_TRUE(loaded.Serialize(in));
    EXPECT_EQ(loaded.m_strServiceName, c.name);
  }
}

// A record that fails to load is left exactly as it was: nothing half-built.
class BdaProgItemBadArchive : public ::testing::Test {
 protected:
  BdaProgItemBadArchive() : m_record(CBdaProgItem::DEVICE_KIND_CARD) {
    m_record.m_strServiceName = "before";
    m_record.m_wVideoPID = 0x0123;
    m_record.m_pAC3Tracks.push_back(std::make_unique<CTypeAC3>());
    m_before = Stored(m_record);
  }

  void ExpectRefused(const Bytes& bytes) {
    testing_support::TraceCapture trace;
    Archive in(bytes);
    EXPECT_FALSE(m_record.Serialize(in));
    EXPECT_EQ(in.GetError(), Archive::ARCHIVE_END_OF_FILE);
    EXPECT_TRUE(trace.Contains("CBdaProgItem::Serialize: loading failed"));
    EXPECT_EQ(Stored(m_record), m_before);
    EXPECT_EQ(m_record.GetDeviceKind(), CBdaProgItem::DEVICE_KIND_CARD);
  }

  CBdaProgItem m_record;
  Bytes m_before;
};

TEST_F(BdaProgItemBadArchive, TruncatedAtEveryByte) {
  CBdaProgItem full;
  FillEveryField(full);
  const Bytes bytes = Stored(full);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    SCOPED_TRACE(cut);
    ExpectRefused(Slice(bytes, 0, cut));
  }
}

TEST_F(BdaProgItemBadArchive, CountsAndLengthsBeyondTheEnd) {
  CBdaProgItem sample;
  sample.m_pVideoPIDs = {0x0200};
  sample.m_pAudioTracks.push_back(std::make_unique<CTypeAudio>());
  const Bytes good = Stored(sample);
  constexpr size_t videoCount = 28;
  constexpr size_t audioCount = 42;
  constexpr size_t name = 56;
  struct Case {
    const char* what;
    size_t offset;
    Bytes patch;
  };
  const Case cases[] = {
      {"PID list count", videoCount, {0xFE, 0xFF}},
      {"PID list count, 4-byte form", videoCount, {0xFF, 0xFF}},  // the PID becomes a 4-byte count
      {"track count", audioCount, {0xFF, 0xFF, 0xFF, 0x7F}},
      {"name length, 2-byte form", name, {0xFF, 0xFD, 0xFF}},
      {"name length, 8-byte form",
       name,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x40}},
      {"wide name length", name, {0xFF, 0xFE, 0xFF, 0xFF, 0xF0, 0xFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bad = good;
    ASSERT_LE(c.offset + c.patch.size(), bad.size());
    std::copy(c.patch.begin(), c.patch.end(), bad.begin() + static_cast<long>(c.offset));
    ExpectRefused(bad);
  }
}

// Records stored one after another in a file read back to the same records, and storing them
// again gives the same file byte for byte.
TEST(BdaProgItemArchive, FileOfRecordsReadsBackByteForByte) {
  CBdaProgItem first(CBdaProgItem::DEVICE_KIND_CARD);
  FillEveryField(first);
  CBdaProgItem second(CBdaProgItem::DEVICE_KIND_NETWORK);
  second.m_wServiceID = 0x0451;
  second.m_strServiceName = std::string(300, 'S');
  const std::string path = platform::JoinPath(platform::Root(), "records.bda");

  Archive out;
  out.Write(int32_t{2});
  ASSERT_TRUE(first.Serialize(out) && second.Serialize(out));
  ASSERT_TRUE(out.SaveToFile(path));

  Archive in;
  ASSERT_TRUE(in.LoadFromFile(path));
  int32_t count = 0;
  ASSERT_TRUE(in.Read(count));
  ASSERT_EQ(count, 2);
  CBdaProgItem firstBack(CBdaProgItem::DEVICE_KIND_CARD);
  CBdaProgItem secondBack(CBdaProgItem::DEVICE_KIND_NETWORK);
  ASSERT_TRUE(firstBack.Serialize(in) && secondBack.Serialize(in));
  EXPECT_EQ(in.BytesLeft(), 0u);
  ExpectSameRecord(firstBack, first);
  ExpectSameRecord(secondBack, second);

  Archive again;
  again.Write(count);
  ASSERT_TRUE(firstBack.Serialize(again) && secondBack.Serialize(again));
  EXPECT_EQ(again.GetBuffer(), in.GetBuffer());
}

}  // namespace
