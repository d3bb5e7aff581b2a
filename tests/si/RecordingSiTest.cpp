// The SI library on a recording read at full speed: "Zorb TS Reader" -> "Demux" -> "Zorb SI"
// -> section collector, with the PAT and PMT scans on. Each demo multiplex is cut right after
// its first PAT and the PMTs that follow it, so every PMT is in the file once, a few packets
// behind the PAT that names its PID.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "foundation/IniFile.h"
#include "platform/core/Path.h"
#include "platform/media/SectionSource.h"
#include "platform/threads/Wait.h"
#include "platform/ts/Packet.h"
#include "si/ProgramMapTable.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "si/ZorbSiFiAdapter.h"
#include "tests/platform/media/support/FileSectionGraph.h"
#include "tests/platform/media/support/ReceiverGraph.h"
#include "tests/si/SiTestSupport.h"
#include "tests/si/TsSectionExtractor.h"

using namespace platform::media;

namespace {

using platform::ts::kPacketSize;

struct Service {
  int id;
  uint16_t pmtPid;
};

std::vector<Service> ServicesOf(const std::string& mux) {
  const std::string ini = media_test::DemoIni();
  std::vector<Service> services;
  std::stringstream list(CIniFile::ReadString(ini, mux, "Services", ""));
  for (std::string id; std::getline(list, id, ',');)
    services.push_back({std::stoi(id), static_cast<uint16_t>(CIniFile::ReadInt(
                                           ini, mux + "/" + id, "PmtPid", 0))});
  return services;
}

bool UnitStart(const uint8_t* packet) { return (packet[1] & 0x40) != 0; }

// The stream up to the end of the first section of each PMT PID after the first PAT; the
// number of PATs in what is kept comes back in `pats`.
si_test::Bytes CutAfterFirstPmts(const si_test::Bytes& ts,
                                    const std::vector<Service>& services, int* pats) {
  const size_t packets = ts.size() / kPacketSize;
  auto at = [&](size_t i) { return ts.data() + i * kPacketSize; };
  size_t first = 0;
  while (first < packets && !(platform::ts::PacketPid(at(first)) == 0 && UnitStart(at(first))))
    ++first;
  size_t end = first + 1;
  for (const Service& s : services) {
    size_t left = 0;  // section bytes still to come on this PID
    bool started = false;
    for (size_t i = first + 1; i < packets; ++i) {
      const uint8_t* p = at(i);
      if (platform::ts::PacketPid(p) != s.pmtPid) continue;
      const uint8_t* payload = p + 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
      const size_t size = static_cast<size_t>(at(i) + kPacketSize - payload);
      if (!started) {
        if (!UnitStart(p)) continue;
        const uint8_t* section = payload + 1 + payload[0];
        left = 3 + platform::ts::ReadLength12(section + 1) + 1 + payload[0];
        started = true;
      }
      if (left <= size) {
        end = std::max(end, i + 1);
        break;
      }
      left -= size;
    }
  }
  *pats = 0;
  for (size_t i = 0; i < end; ++i)
    if (platform::ts::PacketPid(at(i)) == 0 && UnitStart(at(i))) ++*pats;
  return si_test::Bytes(ts.begin(), ts.begin() + static_cast<std::ptrdiff_t>(end * kPacketSize));
}

std::set<int> PmtPrograms() {
  CMyCriticalSection::Guard guard(glbSILibController.GetLock(), "test");
  std::set<int> programs;
  for (const CTableBase* t = glbSILibController.GetTableList(SI_PMT); t; t = t->m_pNextTable.get())
    programs.insert(t->m_wTableIDExtension);
  return programs;
}

class RecordingSiTest : public si_test::SiFixture {};

}  // namespace

TEST_F(RecordingSiTest, ATruncatedRecordingReadAtFullSpeedKeepsEveryPmt) {
  for (const char* mux : {"dvbs-11836h", "dvbs-12551v", "dvbc-346", "dvbt-506"}) {
    SCOPED_TRACE(mux);
    const std::vector<Service> services = ServicesOf(mux);
    ASSERT_FALSE(services.empty());
    si_test::Bytes stream;
    ASSERT_TRUE(TsSectionExtractor::ReadFile(media_test::DemoStream(mux), stream));
    int pats = 0;
    si_test::Bytes cut = CutAfterFirstPmts(stream, services, &pats);
    ASSERT_EQ(pats, 1) << "the cut keeps one PAT, and one copy of each PMT after it";
    media_test::FileSectionGraph g;
    const std::string path = platform::JoinPath(getenv("LUMIVOX_ROOT"), std::string(mux) + ".ts");
    ASSERT_TRUE(g.Build(path, cut));
    CZorbSiFiAdapter adapter(g.source);
    glbSectionCollector.SetSectionFilter(&adapter);
    si_test::RecordingClient client;
    client.m_bScan[SI_PAT] = client.m_bScan[SI_PMT] = TRUE;
    client.startScan();

    ASSERT_EQ(g.graph.Run(), Result::Ok);
    ASSERT_TRUE(g.events.WaitFor(GraphEventCode::EndOfStream));
    std::set<int> expected;
    for (const Service& s : services) expected.insert(s.id);
    for (int i = 0; i < 200 && PmtPrograms() != expected; ++i) (void)platform::Sleep(10);
    EXPECT_EQ(PmtPrograms(), expected);
    EXPECT_EQ(g.source->GetStatistics().queueDrops, 0u);

    glbSectionCollector.SetSectionFilter(nullptr);
    client.stopScan();
    ASSERT_EQ(g.graph.Stop(), Result::Ok);
  }
}
