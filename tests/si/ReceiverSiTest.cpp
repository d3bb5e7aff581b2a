// The SI library on a virtual receiver: network provider -> tuner -> capture -> demultiplexer
// -> "Zorb SI", the section filter handed to the section collector through the adapter, and
// the controller's PAT, PMT and SDT scans on each demo multiplex. What the tables say must be
// what demo.ini says the multiplex carries.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "foundation/IniFile.h"
#include "platform/devices/VirtualReceivers.h"
#include "platform/media/ClassIds.h"
#include "platform/media/SectionSource.h"
#include "platform/media/TsDemux.h"
#include "platform/threads/Wait.h"
#include "si/ProgramAssociationTable.h"
#include "si/ProgramMapTable.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "si/ServiceDescriptor.h"
#include "si/StreamData.h"
#include "si/ZorbSiFiAdapter.h"
#include "tests/platform/media/support/ReceiverGraph.h"
#include "tests/si/SiTestSupport.h"

using namespace platform::media;
using namespace media_test;

namespace {

// What a multiplex carries, as the tables tell it or as demo.ini does.
struct Multiplex {
  // -1 means not seen yet; Complete() relies on a real id being 0 or more.
  int tsid = -1;
  int onid = -1;
  std::map<int, int> pmtPids;          // program number -> PMT PID
  std::map<int, std::string> streams;  // program number -> "type:pid,..." in PMT order
  std::map<int, std::string> names;    // service id -> "provider/name"
};

// An empty text gives no items, and a trailing comma adds none.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> items;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) items.push_back(item);
  return items;
}

// Reads the services from sections named "mux/id". A missing key turns into -1 or an empty text,
// which then shows up in the comparison; a service id that is not a number makes std::stoi throw.
Multiplex FromDemoIni(const std::string& mux) {
  const std::string ini = DemoIni();
  Multiplex m;
  m.tsid = CIniFile::ReadInt(ini, mux, "TransportStreamId", -1);
  m.onid = CIniFile::ReadInt(ini, mux, "OriginalNetworkId", -1);
  for (const std::string& id : Split(CIniFile::ReadString(ini, mux, "Services", ""))) {
    const std::string service = mux + "/" + id;
    const int sid = std::stoi(id);
    m.pmtPids[sid] = CIniFile::ReadInt(ini, service, "PmtPid", -1);
    // Compared as text with what FromTables() builds, so demo.ini must write decimal type:pid
    // pairs, separated by commas without blanks, in PMT order.
    m.streams[sid] = CIniFile::ReadString(ini, service, "Streams", "");
    m.names[sid] = CIniFile::ReadString(ini, service, "Provider", "") + "/" +
                   CIniFile::ReadString(ini, service, "Name", "");
  }
  return m;
}

// The services of an SDT's payloads: service id -> "provider/name".
void ReadSdt(const CTableBase& sdt, Multiplex* m) {
  for (const CSectionPayload& section : sdt.m_pSectionPayload) {
    const BYTE* p = section.Data();
    const size_t n = section.Size();
    // The payload starts with the original network id and one reserved byte; a section shorter
    // than that holds nothing to read.
    if (n < 3) continue;
    m->onid = p[0] << 8 | p[1];
    for (size_t at = 3; at + 5 <= n;) {
      const int sid = p[at] << 8 | p[at + 1];
      // The loop length is 12 bits wide; the upper half of its first byte holds running status and
      // scrambling and must be masked off.
      const size_t loop = (p[at + 3] & 0x0F) << 8 | p[at + 4];
      at += 5;
      for (size_t d = at; d + 2 <= at + loop && d + 2 + p[d + 1] <= n; d += 2 + p[d + 1]) {
        if (p[d] != 0x48) continue;
        CServiceDescriptor service;
        service.setData(p[d], p[d + 1], p + d + 2);
        m->names[sid] = service.m_pServiceProviderName + "/" + service.m_pServiceName;
      }
      // Jumps by the stated loop length, so the next service is found whatever descriptors this
      // one had. A service without descriptor 0x48 gets no entry in names.
      at += loop;
    }
  }
}

// What the controller holds now; read under its lock.
Multiplex FromTables() {
  // The scan may change the tables while the test polls, so the lock is held for the whole walk
  // and the result is a copy that refers to none of them.
  CMyCriticalSection::Guard guard(glbSILibController.GetLock(), "test");
  Multiplex m;
  if (const CProgramAssociationTable* pat = glbSILibController.GetPAT()) {
    m.tsid = pat->m_wTableIDExtension;
    for (size_t i = 0; i < pat->m_pProgramNumber.size(); ++i)
      if (pat->m_pProgramNumber[i] != 0)
        m.pmtPids[pat->m_pProgramNumber[i]] = pat->m_pProgramMapPID[i];
  }
  for (const CTableBase* t = glbSILibController.GetTableList(SI_PMT); t;
       t = t->m_pNextTable.get()) {
    auto* pmt = static_cast<const CProgramMapTable*>(t);
    std::string streams;
    for (const CStreamData* s = pmt->m_pStreams.get(); s; s = s->m_pNext.get())
      streams += (streams.empty() ? "" : ",") + std::to_string(s->m_cStreamType) + ":" +
                 std::to_string(s->m_wElementaryPID);
    m.streams.emplace(pmt->m_wTableIDExtension, streams);  // newest first: keep the newest
  }
  // Only table id 0x42, the SDT of the received transport stream, is read; 0x46 would add services
  // of other multiplexes.
  for (const CTableBase* t = glbSILibController.GetTableList(SI_SDT); t; t = t->m_pNextTable.get())
    if (t->m_cTableID == 0x42) ReadSdt(*t, &m);
  return m;
}

// Compares only how many entries there are, not what they say. Wrong contents thus end the wait at
// once, and the checks after it show the difference. The onid needs no test here, as ReadSdt()
// sets it before any name.
bool Complete(const Multiplex& seen, const Multiplex& expected) {
  return seen.tsid >= 0 && seen.pmtPids.size() == expected.pmtPids.size() &&
         seen.streams.size() == expected.streams.size() &&
         seen.names.size() == expected.names.size();
}

// The receiving graph with the section source on the demultiplexer's section pin.
struct SiGraph {
  ReceiverGraph receiver;
  SectionSource* source = nullptr;
  // Declared last and so destroyed first, before the receiver whose graph contains the component
  // that source points to.
  std::unique_ptr<CZorbSiFiAdapter> adapter;

  ::testing::AssertionResult Build(const std::string& mux) {
    auto tuned = receiver.BuildAndTune(mux);
    if (!tuned) return tuned;
    Graph& g = receiver.graph;
    auto* demux = AddTo(g, std::make_unique<TsDemux>());
    Component* si = nullptr;
    Pin* psi = nullptr;
    // The order matters: the PSI pin and the section source are created by steps in this condition
    // and used by later ones, and the first failure skips the rest.
    if (Failed(g.ConnectDirect(*receiver.capture->Output(), *demux->Input())) ||
        Failed(demux->CreateOutputPin("PSI", MediaType::Of(MediaKind::PsiSections), &psi)) ||
        Failed(g.AddNew(clsid::ZorbSI, names::ZorbSI, &si)) || Failed(g.Render(*psi)))
      return ::testing::AssertionFailure() << "cannot build the section path";
    source = dynamic_cast<SectionSource*>(si);
    adapter = std::make_unique<CZorbSiFiAdapter>(source);
    return ::testing::AssertionSuccess();
  }

  template <class T>
  static T* AddTo(Graph& g, std::unique_ptr<T> c) {
    // Taken before the move, after which c is empty; the graph then owns the component.
    T* raw = c.get();
    EXPECT_EQ(g.Add(std::move(c), ""), Result::Ok);
    return raw;
  }
};

class ReceiverSiTest : public si_test::SiFixture {
 protected:
  void SetUp() override {
    SiFixture::SetUp();
    UseDemoReceivers();
  }
};

}  // namespace

TEST_F(ReceiverSiTest, PatPmtAndSdtOfEachDemoMultiplexMatchDemoIni) {
  for (const char* mux : {"dvbs-11836h", "dvbs-12551v", "dvbc-346", "dvbt-506"}) {
    SCOPED_TRACE(mux);
    const Multiplex expected = FromDemoIni(mux);
    // Stops if demo.ini yields no services, as empty expectations would prove nothing about the
    // tables.
    ASSERT_FALSE(expected.pmtPids.empty());
    SiGraph g;
    ASSERT_TRUE(g.Build(mux));
    // The filter is in place and the scan started before the graph runs, so the first sections
    // already find a receiver.
    glbSectionCollector.SetSectionFilter(g.adapter.get());
    si_test::RecordingClient client;
    client.m_bScan[SI_PAT] = client.m_bScan[SI_PMT] = client.m_bScan[SI_SDT] = TRUE;
    client.startScan();
    ASSERT_EQ(g.receiver.graph.Run(), Result::Ok);

    Multiplex seen;
    // Polls for up to 300 times 50 ms, 15 seconds. The assignment inside the condition keeps the
    // last reading, so after a timeout the checks below show what is missing.
    for (int i = 0; i < 300 && !Complete(seen = FromTables(), expected); ++i)
      (void)platform::Sleep(50);
    EXPECT_EQ(seen.tsid, expected.tsid);
    EXPECT_EQ(seen.onid, expected.onid);
    EXPECT_EQ(seen.pmtPids, expected.pmtPids);
    EXPECT_EQ(seen.streams, expected.streams);
    EXPECT_EQ(seen.names, expected.names);

    // Given back while the sections still flow: no callback after that.
    glbSectionCollector.SetSectionFilter(nullptr);
    // Read only after the filter was taken back; from here on this number must not grow, while
    // received must.
    const uint64_t delivered = g.source->GetStatistics().delivered;
    const uint64_t received = g.source->GetStatistics().received;
    // Waits up to 2 seconds for 20 more sections, so that an unchanged delivered count means
    // something; the check itself needs only one more.
    for (int i = 0; i < 100 && g.source->GetStatistics().received < received + 20; ++i)
      (void)platform::Sleep(20);
    EXPECT_GT(g.source->GetStatistics().received, received) << "the stream went on";
    EXPECT_EQ(g.source->GetStatistics().delivered, delivered);
    client.stopScan();
    ASSERT_EQ(g.receiver.graph.Stop(), Result::Ok);
  }
}

TEST_F(ReceiverSiTest, RemovingTheReceiverDuringAScanLeavesTheSiLibraryWorking) {
  SiGraph g;
  ASSERT_TRUE(g.Build("dvbc-346"));
  glbSectionCollector.SetSectionFilter(g.adapter.get());
  si_test::RecordingClient client;
  client.m_bScan[SI_PAT] = client.m_bScan[SI_PMT] = TRUE;
  client.startScan();
  ASSERT_EQ(g.receiver.graph.Run(), Result::Ok);
  // Waits for the PAT alone, so the receiver is removed while the scan is running and tables are
  // already held.
  for (int i = 0; i < 300 && FromTables().tsid < 0; ++i) (void)platform::Sleep(50);
  ASSERT_GE(FromTables().tsid, 0);

  ASSERT_TRUE(platform::RemoveVirtualReceiver("cable"));
  // Waits until the graph has reported the loss, so the calls below really run against a receiver
  // that is gone.
  ASSERT_TRUE(g.receiver.events.WaitFor(GraphEventCode::SourceError));
  // The controller still answers, and the filter goes back without waiting for anything.
  client.stopScan();
  glbSectionCollector.SetSectionFilter(nullptr);
  ASSERT_EQ(g.receiver.graph.Stop(), Result::Ok);
  EXPECT_EQ(glbSILibController.GetPAT(), nullptr) << "the stop cleared the tables";
}
