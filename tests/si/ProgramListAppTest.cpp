// The channel scan's SI client: scan status, service count and the service records it builds
// from PAT, SDT, PMT and BAT; and the PID monitor's base client.
#include <gtest/gtest.h>

#include "platform/devices/Devices.h"

#include "si/DataApp.h"
#include "si/ProgramListApp.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "tests/common/TraceCapture.h"
#include "tests/si/DvbSections.h"

namespace si_test {
namespace {

using testing_support::TraceCapture;

// kOnid, kTsid and a service id make up a default service name, four hex digits each: 0x0001,
// 0x0402 and 0x1B59 give Service000104021B59.
constexpr WORD kTsid = 0x0402;
constexpr WORD kOnid = 0x0001;

// Builds a section with table id 0x4A, the bouquet id standing where an SDT has its transport
// stream id. The tests deliver it on PID 0x11, the one the SDT uses too.
Bytes Bat(WORD bouquetId, const Bytes& bouquetLoop, const std::vector<TsEntry>& entries) {
  return LongSection(0x4A, bouquetId, 0, 0, 0, TransportStreamTablePayload(bouquetLoop, entries));
}

// Runs a CProgramListApp against the global section collector. A test starts a scan on the client,
// feeds sections through m_Filter, then reads counts or records back from the client.
class ProgramListAppTest : public SiFixture {
 protected:
  void SetUp() override {
    SiFixture::SetUp();
    glbSectionCollector.SetSectionFilter(&m_Filter);
  }
  // The client goes first, while m_Filter, destroyed only with the fixture, still exists.
  // Resetting a second time does nothing, so a test may destroy m_App itself.
  void TearDown() override {
    m_App.reset();
    SiFixture::TearDown();
  }
  // Dereferences m_App unchecked, so it must not be called after a test has reset the client.
  CProgramListApp& App() { return *m_App; }
  // A section the filter reports as not delivered fails the test here, before it shows up as a
  // puzzling count later.
  void Deliver(WORD pid, const Bytes& section) { EXPECT_TRUE(m_Filter.Deliver(pid, section)); }
  struct Status {
    // No test expects -9, so a value that getScanStatus leaves unwritten stands out.
    LONG services = -9, pmts = -9, pat = -9, sdt = -9, bat = -9;
    int result = -9;
  };
  Status ScanStatus() {
    Status s;
    s.result = App().getScanStatus(s.services, s.pmts, s.pat, s.sdt, s.bat);
    return s;
  }
  // Keeps two answers apart: the count comes back through the reference argument, the call's own
  // return value goes to result when the caller asks for it. The preset -99 shows a count that was
  // not written.
  LONG ServiceCount(int* result = nullptr) {
    LONG count = -99;
    int r = App().GetServiceCount(count);
    if (result) *result = r;
    return count;
  }
  // Returns the first record with this service id, or nullptr when the service got none. The list
  // keeps ownership, so the pointer must not be used once the list is cleared or the scan
  // restarted.
  const CBdaProgItem* Record(WORD serviceId) const {
    for (const auto& r : m_App->GetServiceList())
      if (r->m_wServiceID == serviceId) return r.get();
    return nullptr;
  }

  FakeSectionFilter m_Filter;
  // Created with the fixture, so the client exists before SetUp installs the filter; the tests
  // start scanning only after that.
  std::unique_ptr<CProgramListApp> m_App = std::make_unique<CProgramListApp>();
};

TEST_F(ProgramListAppTest, CountsFollowPMTsAndBAT) {
  App().restartScan();
  EXPECT_EQ(ScanStatus().result, -1);
  EXPECT_EQ(ScanStatus().pat, 0);
  // Program 0 names the network PID and is no service, so these three entries count as two
  // services.
  Deliver(0x00, Pat(kTsid, 0, {{0, 0x10}, {1, 0x100}, {2, 0x200}}));
  Deliver(0x11, Sdt(0x42, kTsid, kOnid, {{1, 0, 0, {}}, {2, 0, 0, {}}}));
  Deliver(0x100, Pmt(1, 0, {{0x02, 0x101, {}}}));
  int result = 0;
  EXPECT_EQ(ServiceCount(&result), 0);  // one PMT of two
  EXPECT_EQ(result, 0);                 // an SDT is held
  Deliver(0x200, Pmt(2, 0, {{0x02, 0x201, {}}}));
  // Both PMTs are in, but the count stays negative until a BAT arrives, although getScanStatus
  // already reports two services.
  EXPECT_EQ(ServiceCount(), -2);  // no BAT yet
  Status s = ScanStatus();
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(s.services, 2);
  EXPECT_EQ(s.pmts, 2);
  EXPECT_EQ(s.pat, 1);
  EXPECT_EQ(s.sdt, 1);
  EXPECT_EQ(s.bat, 0);
  // Even a BAT without descriptors or transport streams is enough to turn the count from -2 into
  // 2.
  Deliver(0x11, Bat(0x20, {}, {}));
  EXPECT_EQ(ServiceCount(), 2);
  EXPECT_EQ(ScanStatus().bat, 1);
}

TEST_F(ProgramListAppTest, ServicesOfTheOtherTransportStreamDoNotCount) {
  App().restartScan();
  Deliver(0x00, Pat(kTsid, 0, {{1, 0x100}, {2, 0x200}}));
  // Table id 0x46 describes another transport stream, here 0x999. The table is counted as a held
  // SDT, but its service ids 1 and 2 must not be matched with the same program numbers in this
  // PAT.
  Deliver(0x11, Sdt(0x46, 0x999, kOnid, {{1, 0, 0, {}}, {2, 0, 0, {}}}));
  Status s = ScanStatus();
  EXPECT_EQ(s.sdt, 1);
  EXPECT_EQ(s.services, 0);
}

TEST_F(ProgramListAppTest, RecordsCarryIdsPidsTracksAndNames) {
  App().restartScan();
  Deliver(0x00,
          Pat(kTsid, 0,
              {{0, 0x10}, {0x1B58, 0x100}, {0x1B59, 0x200}, {0x1B5A, 0x300}, {0x1B5B, 0x400}}));
  const Bytes teletext = Descriptor(0x56, {'d', 'e', 'u', 0x09, 0x00});
  const Bytes mhp = Descriptor(0x66, {0x00, 0xF0});
  // Type 0x06 is private data, so the descriptors tell what the stream is: 0x6A marks AC-3, 0x59
  // subtitles, 0x56 teletext. PID 0x104 carries two of them and must appear in both roles. The
  // second video, audio and teletext streams check that the first PID stays the main one while the
  // lists collect both.
  Deliver(0x100, Pmt(0x1B58, 0,
                     {{0x02, 0x101, {}},
                      {0x02, 0x105, {}},
                      {0x03, 0x102, {}},
                      {0x04, 0x103, {}},
                      {0x06, 0x104,
                       Concat({Descriptor(0x6A, {}), Descriptor(0x59, {1, 2, 3, 4, 5, 6, 7, 8})})},
                      {0x06, 0x106, teletext},
                      {0x06, 0x107, teletext},
                      {0x0B, 0x108, {}},
                      {0x05, 0x109, mhp},
                      {0x1B, 0x10A, {}}}));
  Deliver(0x200, Pmt(0x1B59, 0, {{0x03, 0x201, {}}}));
  Deliver(0x300, Pmt(0x1B5A, 0, {{0x05, 0x301, mhp}}));
  Deliver(0x400, Pmt(0x1B5B, 0, {{0x02, 0x401, {}}}));
  // The provider text is 7 bytes: 0x10 0x00 0x02 selects ISO 8859-2, where 0xA9 is Š, then "kod".
  // The 6-byte name starts with a blank that the record drops. In 0x90 the bit 0x10 marks the
  // service as scrambled; 0x80 lacks it.
  Deliver(0x11, Sdt(0x42, kTsid, kOnid,
                    {{0x1B58, 0, 0x90,
                      Descriptor(0x48, Concat({{0x01, 7, 0x10, 0x00, 0x02, 0xA9, 'k', 'o', 'd'},
                                               {6},
                                               Text(" Das 1")}))},
                     {0x1B59, 0, 0x80, ServiceDescriptor(0x02, "", "")},
                     {0x1B5A, 0, 0x80, ServiceDescriptor(0x0C, "P", "Data")},
                     {0x1B5B, 0, 0x80, ServiceDescriptor(0x19, "P", "HD")}}));
  App().pauseScan();
  TraceCapture trace;
  // Success is reported although only three of the four services become records.
  EXPECT_EQ(App().SetServiceList(4, CBdaProgItem::NETWORK_DVB_C), 0);
  EXPECT_TRUE(trace.Contains("Info: Don't Add the BDA ProgItem!"));  // the data-only service
  EXPECT_EQ(App().GetServiceList().size(), 3u);

  const CBdaProgItem* tv = Record(0x1B58);
  ASSERT_NE(tv, nullptr);
  EXPECT_EQ(tv->m_eServiceType, CBdaProgItem::SERVICE_TV);
  EXPECT_EQ(tv->m_wPMTPID, 0x100);
  EXPECT_EQ(tv->m_DVBParam.lONID, kOnid);
  EXPECT_EQ(tv->m_DVBParam.lTSID, kTsid);
  EXPECT_EQ(tv->GetDeviceKind(), CBdaProgItem::DEVICE_KIND_SCAN);
  // The network type passed to SetServiceList is not stored in the record; the next test shows
  // what it decides.
  EXPECT_EQ(tv->GetNetworkType(), CBdaProgItem::NETWORK_NONE);
  EXPECT_EQ(tv->m_dwScrambled, 1u);
  EXPECT_EQ(tv->m_strProviderName, "Škod");
  EXPECT_EQ(tv->m_strServiceName, "Das 1");
  EXPECT_EQ(tv->m_wVideoPID, 0x101);
  EXPECT_EQ(tv->m_pVideoPIDs, (std::vector<DWORD>{0x101, 0x105}));
  EXPECT_EQ(tv->m_wAudioPID, 0x102);
  ASSERT_EQ(tv->m_pAudioTracks.size(), 2u);
  EXPECT_EQ(tv->m_pAudioTracks[1]->m_wPID, 0x103);
  EXPECT_EQ(tv->m_wAC3PID, 0x104);
  ASSERT_EQ(tv->m_pAC3Tracks.size(), 1u);
  EXPECT_EQ(tv->m_wSubtitlePID, 0x104);
  EXPECT_EQ(tv->m_wTeletextPID, 0x106);
  EXPECT_EQ(tv->m_pTeletextPIDs, (std::vector<DWORD>{0x106, 0x107}));
  EXPECT_EQ(tv->m_wDSMCCPID, 0x108);
  EXPECT_EQ(tv->m_wMHPPID, 0x109);
  EXPECT_EQ(tv->m_wH264PID, 0x10A);

  const CBdaProgItem* radio = Record(0x1B59);
  ASSERT_NE(radio, nullptr);
  EXPECT_EQ(radio->m_eServiceType, CBdaProgItem::SERVICE_RADIO);
  EXPECT_EQ(radio->m_dwScrambled, 0u);
  // The SDT gives this service an empty name and provider, so both are replaced by defaults, the
  // name being built from the three ids.
  EXPECT_EQ(radio->m_strServiceName, "Service000104021B59");
  EXPECT_EQ(radio->m_strProviderName, "Provider");
  ASSERT_EQ(radio->m_pAudioTracks.size(), 1u);
  EXPECT_EQ(radio->m_wVideoPID, 0);

  const CBdaProgItem* hd = Record(0x1B5B);  // a service type without a code of its own
  ASSERT_NE(hd, nullptr);
  EXPECT_EQ(hd->m_eServiceType, CBdaProgItem::SERVICE_NONE);
  EXPECT_EQ(Record(0x1B5A), nullptr);
}

TEST_F(ProgramListAppTest, NetworkTypeDecidesWhetherIdsAreKept) {
  App().restartScan();
  Deliver(0x00, Pat(kTsid, 0, {{1, 0x100}}));
  Deliver(0x100, Pmt(1, 0, {{0x02, 0x101, {}}}));
  // The empty service name forces the default name, which makes the ids the record used visible.
  Deliver(0x11, Sdt(0x42, kTsid, kOnid, {{1, 0, 0, ServiceDescriptor(1, "P", "")}}));
  TraceCapture trace;
  EXPECT_EQ(App().SetServiceList(1, CBdaProgItem::NETWORK_NONE), 0);
  EXPECT_TRUE(trace.Contains("CProgramListApp::SetServiceList() unknow NetworkType"));
  const CBdaProgItem* r = Record(1);
  ASSERT_NE(r, nullptr);
  // With NETWORK_NONE the call still succeeds, but the network ids stay 0, and the default name
  // becomes 0000, 0000 and 0001 in a row.
  EXPECT_EQ(r->m_DVBParam.lONID, 0);
  EXPECT_EQ(r->m_strServiceName, "Service000000000001");
}

TEST_F(ProgramListAppTest, BouquetIdAndNameFromTheBAT) {
  App().restartScan();
  Deliver(0x00, Pat(kTsid, 0, {{1, 0x100}}));
  Deliver(0x100, Pmt(1, 0, {{0x02, 0x101, {}}}));
  Deliver(0x11, Sdt(0x42, kTsid, kOnid, {{1, 0, 0, ServiceDescriptor(1, "P", "N")}}));
  // 255 bytes is the most a descriptor's length byte can state; the record keeps 254 of them.
  const std::string longName(255, 'x');
  // The entry has the right transport stream id but original network 0x999, so its name "Other"
  // must not be taken for this service.
  Deliver(0x11, Bat(0x30, Descriptor(0x47, Text(longName)),
                    {{kTsid, 0x999, Descriptor(0x47, Text("Other"))}}));
  App().SetServiceList(1, CBdaProgItem::NETWORK_DVB_S);
  ASSERT_NE(Record(1), nullptr);
  EXPECT_EQ(Record(1)->m_wBouquetID, 0x30);
  EXPECT_EQ(Record(1)->m_strBouquetName, std::string(254, 'x'));

  // Drops only the records. PAT, PMT and SDT stay held, so the next SetServiceList works without
  // delivering them again.
  App().clearServiceList();
  Deliver(0x11, Bat(0x31, Descriptor(0x47, Text("Sport")),
                    {{kTsid, kOnid, Descriptor(0x47, Text("Sport Local"))}}));
  App().SetServiceList(1, CBdaProgItem::NETWORK_DVB_S);
  ASSERT_NE(Record(1), nullptr);
  // Newest BAT first: the oldest BAT's id stays, the last name found wins.
  EXPECT_EQ(Record(1)->m_wBouquetID, 0x30);
  EXPECT_EQ(Record(1)->m_strBouquetName, std::string(254, 'x'));
}

// Table id 0x40 is the NIT of the actual network; its network descriptor loop is left empty, so
// the delivery can come only from the transport stream entries.
Bytes Nit(WORD networkId, const std::vector<TsEntry>& entries) {
  return LongSection(0x40, networkId, 0, 0, 0, TransportStreamTablePayload({}, entries));
}

// The NIT of the actual network tells the delivery of each transport stream: a satellite
// descriptor the system, modulation, roll-off and code rate, a T2 delivery descriptor the pipe.
TEST_F(ProgramListAppTest, TheNitTellsTheDeliveryOfATransportStream) {
  App().restartScan();
  platform::DeliveryDetails d;
  EXPECT_FALSE(App().GetDeliveryDetails(kOnid, kTsid, d));
  // The seventh byte, 0x4E, holds the details: bits 4-3 are 01 for roll-off 0.25, bit 2 is set for
  // DVB-S2, and the low bits 10 mean 8PSK. The low half of the last byte, 4, is code rate 5/6.
  const Bytes s2 = Descriptor(0x43, {0x01, 0x25, 0x51, 0x50, 0x01, 0x92, 0x4E, 0x02, 0x20, 0x00,
                                     0x04});  // DVB-S2 8PSK 0.25, 5/6
  // In 0x21 bit 2 is clear, so this is DVB-S, and the roll-off is expected as Any instead of being
  // read from bits 4-3.
  const Bytes s = Descriptor(0x43, {0x01, 0x18, 0x36, 0x00, 0x01, 0x92, 0x21, 0x02, 0x75, 0x00,
                                    0x03});  // DVB-S QPSK 3/4
  // The T2 descriptor is an extension descriptor: 0x04 is its extension tag and 0x03 the pipe
  // expected below.
  const Bytes t2 = Concat({Descriptor(0x5A, Bytes(11, 0)), Descriptor(0x7F, {0x04, 0x03, 0x80, 0x01})});
  Deliver(0x10, Nit(0x0001, {{kTsid, kOnid, s2}, {0x0403, kOnid, s}, {0x0404, kOnid, t2},
                             {0x0405, kOnid, Descriptor(0x5A, Bytes(11, 0))}}));
  struct Case {
    WORD tsid;
    bool told;
    platform::DeliveryDetails details;
  } cases[] = {
      {kTsid, true, {true, platform::PskModulation::Psk8, platform::RollOff::R25,
                     platform::CodeRate::R5_6, platform::kAnyStream}},
      {0x0403, true, {false, platform::PskModulation::Qpsk, platform::RollOff::Any,
                      platform::CodeRate::R3_4, platform::kAnyStream}},
      {0x0404, true, {true, platform::PskModulation::Any, platform::RollOff::Any,
                      platform::CodeRate::Any, 3}},
      {0x0405, false, {}},  // DVB-T: nothing the tuning lacks
      {0x0406, false, {}},  // not listed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tsid);
    // Fresh for each case, so nothing carries over; where the answer is FALSE, the details must
    // still equal the defaults.
    platform::DeliveryDetails details;
    EXPECT_EQ(App().GetDeliveryDetails(kOnid, c.tsid, details) != FALSE, c.told);
    EXPECT_EQ(details, c.details);
  }
  EXPECT_FALSE(App().GetDeliveryDetails(0x0002, kTsid, d));  // another original network
}

// Adds the tables one by one: SetServiceList returns -1 until PAT, SDT and PMT are all held.
TEST_F(ProgramListAppTest, MissingTablesAndCountsBeyondThePAT) {
  App().restartScan();
  EXPECT_EQ(App().SetServiceList(2, 1), -1);  // no PAT
  Deliver(0x00, Pat(kTsid, 0, {{1, 0x100}, {2, 0x200}}));
  EXPECT_EQ(App().SetServiceList(2, 1), -1);  // no SDT
  Deliver(0x11, Sdt(0x42, kTsid, kOnid, {{1, 0, 0, {}}, {2, 0, 0, {}}}));
  EXPECT_EQ(App().SetServiceList(2, 1), -1);  // no PMT
  Deliver(0x100, Pmt(1, 0, {{0x02, 0x101, {}}}));
  Deliver(0x200, Pmt(2, 0, {{0x02, 0x201, {}}}));
  // With every table present, a count of 0 is still refused, while 50 is accepted and limited to
  // the two services there are.
  EXPECT_EQ(App().SetServiceList(0, 1), -1);
  EXPECT_EQ(App().SetServiceList(50, 1), 0);
  EXPECT_EQ(App().GetServiceList().size(), 2u);
  App().restartScan();
  EXPECT_TRUE(App().GetServiceList().empty());
}

TEST_F(ProgramListAppTest, AChannelScanIsActiveFromItsStartToTheClientsEnd) {
  EXPECT_FALSE(CProgramListApp::IsChannelScanActive());
  App().restartScan();
  EXPECT_TRUE(CProgramListApp::IsChannelScanActive());
  // Stopping the scan does not clear the active state; only destroying the client does.
  App().stopScan();
  EXPECT_TRUE(CProgramListApp::IsChannelScanActive());
  m_App.reset();
  EXPECT_FALSE(CProgramListApp::IsChannelScanActive());
}

TEST_F(ProgramListAppTest, DataAppFindsPMTPIDsAndReportsTables) {
  m_App.reset();
  CDataApp data;
  // The index checks below rely on this: sorted by PMT PID, program 5 would be at index 1 instead
  // of 2.
  EXPECT_FALSE(glbSILibController.m_bSortServices);
  WORD pid = 0;
  LONG index = -5;
  // Without a PAT the search fails with index 0; after a search through a held PAT without a
  // match, the index equals the number of entries, 3.
  EXPECT_EQ(data.FindPMTPID(1, pid, index), 0);
  EXPECT_EQ(index, 0);
  data.ScanPAT(TRUE);
  Deliver(0x00, Pat(kTsid, 0, {{0, 0x10}, {7, 0x300}, {5, 0x200}}));
  EXPECT_EQ(data.FindPMTPID(5, pid, index), 1);
  EXPECT_EQ(pid, 0x200);
  EXPECT_EQ(index, 2);  // received order kept
  EXPECT_EQ(data.FindPMTPID(9, pid, index), 0);
  EXPECT_EQ(index, 3);

  CDataApp::TableStatus status;
  data.GetTableStatus(status, 0x200);
  EXPECT_TRUE(status.m_bPAT);
  EXPECT_EQ(status.m_iServices, 2);
  EXPECT_EQ(status.m_iPMTCount, 0);
  data.ScanPMT(TRUE, 2);
  Deliver(0x200, Pmt(5, 0, {{0x02, 0x201, {}}}));
  data.GetTableStatus(status, 0x200);
  // Only one PMT has arrived, yet the count reads 2, the number of services. It is thus not a
  // count of received tables.
  EXPECT_EQ(status.m_iPMTCount, 2);  // the PMT of that PID is held
  EXPECT_FALSE(status.m_bBAT);
  EXPECT_FALSE(status.m_bNIT);
}

}  // namespace
}  // namespace si_test
