// The service list of a whole transport stream: the tables ffmpeg's muxer wrote into a small
// two-programme stream (tests/si/DemoStream.cmake describes what it carries) go through the
// section collector and the channel scan's client, as a scan of that transponder would.
#include <gtest/gtest.h>

#include <cstdio>

#include "si/ProgramListApp.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "tests/si/SiTestSupport.h"
#include "tests/si/TsSectionExtractor.h"

namespace si_test {
namespace {

struct ExpectedService {
  WORD serviceId, pmtPid, videoPid, audioPid;
  const char* name;
};

// What DemoStream.cmake asks ffmpeg for.
constexpr WORD kTsid = 0x0A0B;
constexpr WORD kOnid = 0x0C0D;
const ExpectedService kExpected[] = {{0x0102, 0x0200, 0x0300, 0x0301, "Service0"},
                                     {0x0103, 0x0201, 0x0302, 0x0303, "Service1"}};

class ServiceListFromStreamTest : public SiFixture {};

TEST_F(ServiceListFromStreamTest, MatchesTheServicesTheStreamCarries) {
  FakeSectionFilter filter;
  glbSectionCollector.SetSectionFilter(&filter);

  Bytes stream;
  ASSERT_TRUE(TsSectionExtractor::ReadFile(SI_DEMO_TS, stream)) << SI_DEMO_TS;
  TsSectionExtractor extractor({0x0000, 0x0011, 0x0200, 0x0201});
  extractor.Feed(stream.data(), stream.size());
  {
    CProgramListApp scan;
    scan.restartScan();
    for (const auto& s : extractor.Sections()) filter.Deliver(s.m_wPid, s.m_Bytes);

    LONG services = 0, pmts = 0, pat = 0, sdt = 0, bat = 0, count = 0;
    ASSERT_EQ(scan.getScanStatus(services, pmts, pat, sdt, bat), 0);
    EXPECT_EQ(services, 2);
    EXPECT_EQ(pmts, 2);
    EXPECT_EQ((std::vector<LONG>{pat, sdt, bat}), (std::vector<LONG>{1, 1, 0}));
    EXPECT_EQ(scan.GetServiceCount(count), 0);
    EXPECT_EQ(count, -2);  // no BAT in the stream

    scan.pauseScan();
    ASSERT_EQ(scan.SetServiceList(-count, CBdaProgItem::NETWORK_DVB_T), 0);
    const auto& list = scan.GetServiceList();
    ASSERT_EQ(list.size(), std::size(kExpected));
    for (size_t i = 0; i < list.size(); ++i) {
      const CBdaProgItem& r = *list[i];
      const ExpectedService& e = kExpected[i];
      SCOPED_TRACE(e.name);
      EXPECT_EQ(r.m_wServiceID, e.serviceId);
      EXPECT_EQ(r.m_wPMTPID, e.pmtPid);
      EXPECT_EQ(r.m_wVideoPID, e.videoPid);
      EXPECT_EQ(r.m_wAudioPID, e.audioPid);
      EXPECT_EQ(r.m_eServiceType, CBdaProgItem::SERVICE_TV);
      EXPECT_EQ(r.m_strServiceName, e.name);
      EXPECT_EQ(r.m_strProviderName, "Korvalen");
      EXPECT_EQ(r.m_DVBParam.lTSID, kTsid);
      EXPECT_EQ(r.m_DVBParam.lONID, kOnid);
      EXPECT_EQ(r.m_dwScrambled, 0u);
      // As the scan dialog completes it, the record names its service by the expected key.
      CBdaProgItem item(CBdaProgItem::DEVICE_KIND_CARD, CBdaProgItem::NETWORK_DVB_T);
      item.Copy(r);
      item.SetNetworkType(CBdaProgItem::NETWORK_DVB_T);
      char key[21];
      snprintf(key, sizeof(key), "%04X%04X%04X00000000", kOnid, kTsid, e.serviceId);
      EXPECT_EQ(item.GenerateKey(), key);
    }
    scan.stopScan();
  }
  glbSectionCollector.SetSectionFilter(nullptr);
}

}  // namespace
}  // namespace si_test
