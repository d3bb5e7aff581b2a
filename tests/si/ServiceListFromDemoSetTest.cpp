// The service list a channel scan builds for each demo multiplex matches what demo.ini says the
// multiplex carries: names, providers, ids, PIDs, service types and the scrambled mark.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "foundation/IniFile.h"
#include "platform/core/Path.h"
#include "si/ProgramListApp.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "tests/si/SiTestSupport.h"
#include "tests/si/TsSectionExtractor.h"

namespace si_test {
namespace {

// Empty text gives an empty list, which the caller checks for. An item that is not a number makes
// std::stoi throw, which fails the test.
std::vector<int> SplitInts(const std::string& text) {
  std::vector<int> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ',')) out.push_back(std::stoi(item));
  return out;
}

class ServiceListFromDemoSetTest : public SiFixture,
                                   public ::testing::WithParamInterface<const char*> {};

TEST_P(ServiceListFromDemoSetTest, MatchesDemoIni) {
  const std::string ini = platform::JoinPath(LUMIVOX_DEMO_DIR, "demo.ini");
  const std::string mux = GetParam();
  const std::vector<int> sids = SplitInts(CIniFile::ReadString(ini, mux, "Services", ""));
  ASSERT_FALSE(sids.empty()) << ini;

  // The PAT on PID 0x0000 and the SDT on PID 0x0011 have fixed places; the PMT PIDs differ by
  // multiplex and come from the ini file.
  std::set<WORD> pids = {0x0000, 0x0011};
  for (int sid : sids)
    pids.insert(static_cast<WORD>(
        CIniFile::ReadInt(ini, mux + "/" + std::to_string(sid), "PmtPid", 0)));

  Bytes stream;
  const std::string file = platform::JoinPath(LUMIVOX_DEMO_DIR, mux + ".ts");
  ASSERT_TRUE(TsSectionExtractor::ReadFile(file, stream)) << file;
  TsSectionExtractor extractor(pids);
  extractor.Feed(stream.data(), stream.size());

  FakeSectionFilter filter;
  glbSectionCollector.SetSectionFilter(&filter);
  {
    CProgramListApp scan;
    // The scan has to be running before the first section is delivered, or there is no filter open
    // to accept it.
    scan.restartScan();
    for (const auto& s : extractor.Sections()) filter.Deliver(s.m_wPid, s.m_Bytes);
    LONG count = 0;
    ASSERT_EQ(scan.GetServiceCount(count), 0);
    // The list is built between pauseScan and stopScan: pausing keeps the collected tables, while
    // stopping deletes them.
    scan.pauseScan();
    // The count is negative when the stream has no BAT, so -2 still means two services. DVB-S is
    // passed for the cable and terrestrial multiplexes too, and the network type is not compared
    // below.
    ASSERT_EQ(scan.SetServiceList(count < 0 ? -count : count, CBdaProgItem::NETWORK_DVB_S), 0);

    // Looking records up by service id leaves their order in the list out of the test. The
    // pointers belong to the scan's list, so they are used while the scan is still alive.
    std::map<int, const CBdaProgItem*> bySid;
    for (const auto& r : scan.GetServiceList()) bySid[r->m_wServiceID] = r.get();
    ASSERT_EQ(bySid.size(), sids.size());
    const int tsid = CIniFile::ReadInt(ini, mux, "TransportStreamId", -1);
    const int onid = CIniFile::ReadInt(ini, mux, "OriginalNetworkId", -1);
    for (int sid : sids) {
      const std::string sec = mux + "/" + std::to_string(sid);
      SCOPED_TRACE(sec);
      ASSERT_TRUE(bySid.count(sid));
      const CBdaProgItem& r = *bySid[sid];
      // A missing key reads as -1, which no WORD field can equal, so a gap in the ini file fails
      // the test and does not match a zero field.
      auto value = [&](const char* key) { return CIniFile::ReadInt(ini, sec, key, -1); };
      EXPECT_EQ(r.m_strServiceName, CIniFile::ReadString(ini, sec, "Name", ""));
      EXPECT_EQ(r.m_strProviderName, CIniFile::ReadString(ini, sec, "Provider", ""));
      EXPECT_EQ(r.m_wPMTPID, value("PmtPid"));
      EXPECT_EQ(r.m_dwScrambled, static_cast<DWORD>(value("Scrambled")));
      EXPECT_EQ(r.m_DVBParam.lTSID, tsid);
      EXPECT_EQ(r.m_DVBParam.lONID, onid);
      const int dvbType = value("ServiceType");
      // Types 1 and 2 are taken over as they are and others become 0; type 25, for example, is
      // expected as 0.
      EXPECT_EQ(static_cast<int>(r.m_eServiceType), dvbType == 1 || dvbType == 2 ? dvbType : 0);
      const int videoPid = value("VideoPid");
      // Stream type 0x1B is H.264, whose PID has a field of its own in the record.
      if (value("VideoType") == 0x1B) {
        EXPECT_EQ(r.m_wH264PID, videoPid);
      } else {
        EXPECT_EQ(r.m_wVideoPID, videoPid);
      }
      EXPECT_EQ(r.m_wAudioPID, value("AudioPid"));
      EXPECT_EQ(r.m_wAC3PID, value("Ac3Pid"));
    }
    scan.stopScan();
  }
  glbSectionCollector.SetSectionFilter(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Demo, ServiceListFromDemoSetTest,
                         ::testing::Values("dvbs-11836h", "dvbs-12551v", "dvbc-346", "dvbt-506"),
                         [](const auto& info) {
                           // GoogleTest accepts letters, digits and underscores in a parameter
                           // name, so "dvbs-11836h" becomes "dvbs_11836h".
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
}  // namespace si_test
