/*
 * Checks how a programme record turns its tuning block into a service key and tuning values, and
 * how it is copied and stored. The answers depend on the network type given to the constructor, so
 * one and the same block reads differently for satellite, cable, terrestrial and network records.
 * The copy tests fill records through FillEveryField, change their track lists, and compare the
 * results field by field or in stored form.
 */
#include <gtest/gtest.h>

#include <string>

#include "si/BdaProgItem.h"
#include "si/ServiceKey.h"
#include "tests/si/RecordSamples.h"

namespace {

using si_test::ExpectSameRecord;
using si_test::FillEveryField;
using si_test::Stored;

TEST(ServiceKey, KeysOfRecords) {
  struct Case {
    const char* what;
    DWORD networkType;
    std::string key;
  };
  // A key is five groups of four hex digits. The satellite key splits into 0001 (ONID), 0402
  // (TSID), 1B58 (service id), 0000 and 00C0, which is orbital position 192.
  const Case cases[] = {
      {"DVB-C", CBdaProgItem::NETWORK_DVB_C, "000104021B5800000000"},
      {"DVB-T", CBdaProgItem::NETWORK_DVB_T, "000104021B5800000000"},
      {"DVB-S adds the orbital position", CBdaProgItem::NETWORK_DVB_S, "000104021B58000000C0"},
      {"network stream: service id only", CBdaProgItem::NETWORK_NONE, "000000001B5800000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, c.networkType);
    record.m_wServiceID = 0x1B58;
    record.m_DVBParam.lONID = 1;
    record.m_DVBParam.lTSID = 0x0402;
    record.m_DVBParam.lOrbitalPos = 192;
    EXPECT_EQ(record.GenerateKey(), c.key);
  }
  EXPECT_EQ(CBdaProgItem().GenerateKey(), std::string(SERVICE_KEY_LENGTH, '0'));
}

TEST(ServiceKey, ValuesAreCutTo16Bits) {
  EXPECT_EQ(GenerateServiceKey(0x12345, 0xFFFFFFFF, 0xABCD, 0, 0x1FFFF), "2345FFFFABCD0000FFFF");
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_S);
  record.m_DVBParam.lOrbitalPos = -1;  // no LNB record
  // -1 has all bits set, so its low 16 bits fill the last group with FFFF.
  EXPECT_EQ(record.GenerateKey(), "0000000000000000FFFF");
}

TEST(BdaProgItem, TuningBlockReadersDependOnTheNetworkType) {
  struct Case {
    DWORD networkType;
    LONG frequency, symbolRate;
    int inverted;
    LONG polarisation;
    int vertical;
    LONG networkID, onid, tsid, orbitalPos;
  };
  // The unknown type 7 must read like NETWORK_NONE. Where polarisation does not apply the answer
  // is -1, because 0 already means "not vertical". The stored symbol rate 22000 is returned times
  // 1000.
  const Case cases[] = {
      {CBdaProgItem::NETWORK_NONE, 0, 0, 0, -1, -1, 0, 0, 0, 0},
      {CBdaProgItem::NETWORK_DVB_S, 11494000, 22000000, 1, 2, 1, 3, 1, 0x402, 192},
      {CBdaProgItem::NETWORK_DVB_C, 11494000, 22000000, 1, -1, -1, 3, 1, 0x402, 0},
      {CBdaProgItem::NETWORK_DVB_T, 11494000, 0, 1, -1, -1, 3, 1, 0x402, 0},
      {7, 0, 0, 0, -1, -1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.networkType);
    CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, c.networkType);
    record.m_DVBParam = DVBParam{1, 0x402, 3, 11494000, 3, 20, 22000, 2, 192, {}};
    EXPECT_EQ(record.GetFrequency(), c.frequency);
    EXPECT_EQ(record.GetSymbolRate(), c.symbolRate);
    EXPECT_EQ(record.IsSpectralInverted(), c.inverted);
    EXPECT_EQ(record.GetPolarisation(), c.polarisation);
    EXPECT_EQ(record.IsPolarisationVertical(), c.vertical);
    EXPECT_EQ(record.GetExtraParam(), c.networkID);
    EXPECT_EQ(record.GetONID(), c.onid);
    EXPECT_EQ(record.GetTSID(), c.tsid);
    EXPECT_EQ(record.GetOrbitalPos(), c.orbitalPos);
  }
}

TEST(BdaProgItem, PolarisationOfSatelliteRecords) {
  struct Case {
    LONG polarisation;
    int vertical;
  };
  // On a satellite record a polarisation of -1 still counts as vertical; the -1 answer is kept for
  // the other network types.
  const Case cases[] = {{1, 0}, {2, 1}, {3, 0}, {4, 1}, {-1, 1}};
  CBdaProgItem record(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_S);
  for (const auto& c : cases) {
    record.m_DVBParam.lPolarisation = c.polarisation;
    EXPECT_EQ(record.IsPolarisationVertical(), c.vertical) << c.polarisation;
  }
  // A damaged symbol rate wraps as a 32-bit product does, without overflowing (the sanitizer
  // build would stop here otherwise).
  record.m_DVBParam.lSymbolRate = 0x7FFFFFFF;
  // 0x7FFFFFFF * 1000 is 500 * 2^32 - 1000, which leaves -1000 in 32 bits.
  EXPECT_EQ(record.GetSymbolRate(), -1000);
}

TEST(BdaProgItem, CopyReplacesWhatTheTargetHeld) {
  CBdaProgItem source(CBdaProgItem::DEVICE_KIND_NETWORK);
  FillEveryField(source);
  CBdaProgItem target(CBdaProgItem::DEVICE_KIND_CARD);
  FillEveryField(target);
  // The extra track and PID make the target's lists longer than the source's, so a copy that
  // appended or overwrote only the front would show.
  target.m_pAudioTracks.push_back(std::make_unique<CTypeAudio>());
  target.m_pVideoPIDs.push_back(0x0999);

  target.Copy(source);
  ExpectSameRecord(target, source);
  EXPECT_NE(target.m_pAudioTracks[0].get(), source.m_pAudioTracks[0].get());  // deep copy

  // A copy that emptied the target before reading the source would lose the tracks here.
  target.Copy(target);  // copying onto itself changes nothing
  ExpectSameRecord(target, source);
}

TEST(BdaProgItem, EmptyTrackSlotsAreSkipped) {
  CBdaProgItem source;
  FillEveryField(source);
  // The empty slot sits between two real tracks, so the track behind it must move up to index 1 in
  // the copy.
  source.m_pAudioTracks.insert(source.m_pAudioTracks.begin() + 1, nullptr);
  source.m_pAC3Tracks.push_back(nullptr);

  CBdaProgItem copy;
  copy.Copy(source);
  ASSERT_EQ(copy.m_pAudioTracks.size(), 2u);
  EXPECT_EQ(copy.m_pAudioTracks[1]->m_wPID, 0x0212);
  EXPECT_EQ(copy.m_pAC3Tracks.size(), 1u);
  // Storing skips them the same way: the counts match the tracks that follow.
  EXPECT_EQ(Stored(source), Stored(copy));
}

}  // namespace
