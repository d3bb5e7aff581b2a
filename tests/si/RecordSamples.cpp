/*
 * Supplies the sample data and the comparison for tests that store a service record and read it
 * back. One function loads a record with distinct values, one turns a record into its archive
 * bytes, and one checks two records against each other field by field. A round trip fills a
 * record, stores it, loads the bytes into a second record and compares the two. The functions keep
 * no state between calls, but filling appends to the track lists, so it needs a record whose lists
 * are still empty.
 */
#include "tests/si/RecordSamples.h"

#include <gtest/gtest.h>

#include <cstring>

namespace si_test {

void FillEveryField(CBdaProgItem& record) {
  record.m_eServiceType = CBdaProgItem::SERVICE_TV;
  record.m_wServiceID = 0x6D66;
  record.m_wPMTPID = 0x0064;
  record.m_wBouquetID = 0x0022;
  record.m_wVideoPID = 0x0200;
  record.m_wH264PID = 0x0201;
  record.m_wAudioPID = 0x0202;
  record.m_wAC3PID = 0x0203;
  record.m_wTeletextPID = 0x0204;
  record.m_wDSMCCPID = 0x0205;
  record.m_wMHPPID = 0x0206;
  record.m_wSparePID = 0x0207;
  record.m_wSubtitlePID = 0x0208;
  // The lists have different lengths, so two lists exchanged in storage would show up. 0xDEADBEEF
  // does not fit in 16 bits: a stored form that cut list entries down to a WORD would not bring it
  // back.
  record.m_pVideoPIDs = {0x0200, 0x0210};
  record.m_pTeletextPIDs = {0x0204};
  record.m_pDSMCCPIDs = {0x0205, 0x0215, 0x0225};
  record.m_pSparePIDs = {0xDEADBEEF};
  record.m_pSubtitlePIDs = {0x0208, 0x0218};
  for (WORD pid : {0x0202, 0x0212}) {
    record.m_pAudioTracks.push_back(std::make_unique<CTypeAudio>());
    record.m_pAudioTracks.back()->m_wPID = pid;
  }
  record.m_pAC3Tracks.push_back(std::make_unique<CTypeAC3>());
  record.m_pAC3Tracks.back()->m_wPID = 0x0203;
  record.m_dwScrambled = 1;
  record.m_strServiceName = "Das Erste HD";
  record.m_strProviderName = "ARD";
  // The accented letters exist in Latin-1 but the euro sign, U+20AC, does not, so a Latin-1 form
  // would lose it.
  record.m_strBouquetName = "T\u00E9l\u00E9 \u20AC";
  record.m_strFourthName = "\u0420\u043E\u0441\u0441\u0438\u044F";  // wide form
  record.m_DVBParam = DVBParam{1, 0x0402, 0x0003, 11494000, 2, 20, 22000, 1, 192, {}};
  record.SetNetworkType(CBdaProgItem::NETWORK_DVB_S);
}

Bytes Stored(CBdaProgItem& record) {
  platform::Archive ar;
  // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a failure
  // the caller still gets whatever was written.
  EXPECT_TRUE(record.Serialize(ar));
  return ar.GetBuffer();
}

namespace {

// Comparing the track lists directly would compare pointers, which differ between two records. The
// PIDs are compared instead, and a null track becomes 0xFFFF, which lies above the 13-bit PID
// range and so cannot pass for a real track.
std::vector<WORD> TrackPIDs(const auto& tracks) {
  std::vector<WORD> pids;
  for (const auto& track : tracks) pids.push_back(track ? track->m_wPID : 0xFFFF);
  return pids;
}

}  // namespace

void ExpectSameRecord(const CBdaProgItem& actual, const CBdaProgItem& expected) {
  EXPECT_EQ(actual.m_eServiceType, expected.m_eServiceType);
  EXPECT_EQ(actual.m_wServiceID, expected.m_wServiceID);
  EXPECT_EQ(actual.m_wPMTPID, expected.m_wPMTPID);
  // Both lists must name the fields in the same order. One comparison then prints the whole set
  // when a single value differs.
  const std::vector<WORD> actualPIDs = {
      actual.m_wBouquetID, actual.m_wVideoPID,    actual.m_wH264PID,  actual.m_wAudioPID,
      actual.m_wAC3PID,    actual.m_wTeletextPID, actual.m_wDSMCCPID, actual.m_wMHPPID,
      actual.m_wSparePID,  actual.m_wSubtitlePID};
  const std::vector<WORD> expectedPIDs = {
      expected.m_wBouquetID, expected.m_wVideoPID,    expected.m_wH264PID,  expected.m_wAudioPID,
      expected.m_wAC3PID,    expected.m_wTeletextPID, expected.m_wDSMCCPID, expected.m_wMHPPID,
      expected.m_wSparePID,  expected.m_wSubtitlePID};
  EXPECT_EQ(actualPIDs, expectedPIDs);
  EXPECT_EQ(actual.m_pVideoPIDs, expected.m_pVideoPIDs);
  EXPECT_EQ(actual.m_pTeletextPIDs, expected.m_pTeletextPIDs);
  EXPECT_EQ(actual.m_pDSMCCPIDs, expected.m_pDSMCCPIDs);
  EXPECT_EQ(actual.m_pSparePIDs, expected.m_pSparePIDs);
  EXPECT_EQ(actual.m_pSubtitlePIDs, expected.m_pSubtitlePIDs);
  EXPECT_EQ(TrackPIDs(actual.m_pAudioTracks), TrackPIDs(expected.m_pAudioTracks));
  EXPECT_EQ(TrackPIDs(actual.m_pAC3Tracks), TrackPIDs(expected.m_pAC3Tracks));
  EXPECT_EQ(actual.m_dwScrambled, expected.m_dwScrambled);
  EXPECT_EQ(actual.m_strServiceName, expected.m_strServiceName);
  EXPECT_EQ(actual.m_strProviderName, expected.m_strProviderName);
  EXPECT_EQ(actual.m_strBouquetName, expected.m_strBouquetName);
  EXPECT_EQ(actual.m_strFourthName, expected.m_strFourthName);
  // This compares raw bytes, so any padding inside DVBParam must match as well as its members.
  EXPECT_EQ(0, std::memcmp(&actual.m_DVBParam, &expected.m_DVBParam, sizeof(DVBParam)));
  EXPECT_EQ(actual.GetNetworkType(), expected.GetNetworkType());
  EXPECT_EQ(actual.GetDeviceKind(), expected.GetDeviceKind());
}

}  // namespace si_test
