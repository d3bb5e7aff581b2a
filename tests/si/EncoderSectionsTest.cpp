// Tables from a real encoder: the PAT, PMTs and SDT that ffmpeg's transport-stream muxer
// wrote into a small two-programme stream (built with the tests).
#include <gtest/gtest.h>

#include "si/ProgramAssociationTable.h"
#include "si/ProgramMapTable.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "si/ServiceDescriptor.h"
#include "si/SiBytes.h"
#include "tests/si/SiTestSupport.h"
#include "tests/si/TsSectionExtractor.h"

namespace si_test {
namespace {

// Loads the demo stream once per test, keeps the sections found on four PIDs and starts a scan for
// PAT, PMT and SDT. Nothing is delivered in SetUp, so each test decides whether the collector sees
// the sections intact, through DeliverAll, or in altered copies.
class EncoderSectionsTest : public SiFixture {
 protected:
  void SetUp() override {
    SiFixture::SetUp();
    Bytes stream;
    ASSERT_TRUE(TsSectionExtractor::ReadFile(SI_DEMO_TS, stream)) << SI_DEMO_TS;
    // PID 0x0000 carries the PAT and 0x0011 the SDT; 0x0200 and 0x0201 are the PMT PIDs that the
    // PAT itself names. Sections on other PIDs never reach m_Sections.
    TsSectionExtractor extractor({0x0000, 0x0011, 0x0200, 0x0201});
    extractor.Feed(stream.data(), stream.size());
    m_Sections = extractor.Sections();
    glbSectionCollector.SetSectionFilter(&m_Filter);
    for (SiTableKind kind : {SI_PAT, SI_PMT, SI_SDT}) m_Client.m_bScan[kind] = TRUE;
    m_Client.startScan();
  }
  void DeliverAll() {
    for (const auto& s : m_Sections) m_Filter.Deliver(s.m_wPid, s.m_Bytes);
  }

  std::vector<TsSectionExtractor::Section> m_Sections;
  FakeSectionFilter m_Filter;
  RecordingClient m_Client;
};

TEST_F(EncoderSectionsTest, PatAndPmtsDescribeBothProgrammes) {
  // One PAT, two PMTs and one SDT make four sections, so more than four means that tables repeat;
  // without repeats the count of one below would prove little.
  ASSERT_GT(m_Sections.size(), 4u);
  DeliverAll();
  EXPECT_EQ(m_Client.Count(0x00), 1);  // repeated many times, handed over once

  const CProgramAssociationTable* pat = glbSILibController.GetPAT();
  ASSERT_NE(pat, nullptr);
  EXPECT_EQ(pat->m_wTableIDExtension, 0x0A0B);
  EXPECT_EQ(pat->m_pProgramNumber, (std::vector<WORD>{0x0102, 0x0103}));
  EXPECT_EQ(pat->m_pProgramMapPID, (std::vector<WORD>{0x0200, 0x0201}));

  struct Expected {
    WORD program, pmtPid, video, audio;
  } expected[] = {{0x0102, 0x0200, 0x0300, 0x0301}, {0x0103, 0x0201, 0x0302, 0x0303}};
  // Each PMT is looked up by its programme number, so the test does not depend on the order in
  // which the controller lists the tables.
  for (const Expected& e : expected) {
    const CProgramMapTable* found = nullptr;
    for (CTableBase* t = glbSILibController.GetTableList(SI_PMT); t; t = t->m_pNextTable.get())
      if (t->m_wTableIDExtension == e.program) found = static_cast<CProgramMapTable*>(t);
    ASSERT_NE(found, nullptr) << e.program;
    EXPECT_EQ(found->m_wPMTPID, e.pmtPid);
    ASSERT_NE(found->m_pStreams, nullptr);
    ASSERT_NE(found->m_pStreams->m_pNext, nullptr);
    EXPECT_EQ(found->m_pStreams->m_cStreamType, 0x02);
    EXPECT_EQ(found->m_pStreams->m_wElementaryPID, e.video);
    EXPECT_EQ(found->m_pStreams->m_pNext->m_cStreamType, 0x03);
    EXPECT_EQ(found->m_pStreams->m_pNext->m_wElementaryPID, e.audio);
    EXPECT_EQ(found->m_wPCRPID, e.video);
  }
}

TEST_F(EncoderSectionsTest, SdtCarriesTheServiceDescriptors) {
  DeliverAll();
  CTableBase* sdt = glbSILibController.GetTableList(SI_SDT);
  ASSERT_NE(sdt, nullptr);
  EXPECT_EQ(sdt->m_cTableID, 0x42);
  EXPECT_EQ(sdt->m_wTableIDExtension, 0x0A0B);
  ASSERT_FALSE(sdt->m_pSectionPayload.empty());
  const Bytes& payload = sdt->m_pSectionPayload[0].m_pSectionData;
  ASSERT_GT(payload.size(), 3u);
  EXPECT_EQ(si::ReadWord(payload.data()), 0x0C0D);

  // Walk the service loop and decode each service's descriptors.
  std::vector<std::string> names;
  // A service entry has a 5-byte head whose last two bytes hold the descriptor loop length in
  // their low 12 bits. The first entry starts at 3, after the network id and a reserved byte, so
  // its length is read at 6 and its descriptors start at 8.
  for (size_t p = 3; p + 5 <= payload.size();) {
    WORD loop = si::ReadLength12(payload.data() + p + 3);
    ASSERT_LE(p + 5 + loop, payload.size());
    // The head is only an anchor: the first decoded descriptor hangs on its m_pNext. The cast
    // yields null both for an empty loop and for another descriptor type.
    CDescriptorBase head;
    head.addDescriptors(payload.data() + p + 5, loop);
    auto* service = dynamic_cast<CServiceDescriptor*>(head.m_pNext.get());
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->m_cServiceType, 0x01);
    EXPECT_EQ(service->m_pServiceProviderName, "Korvalen");
    names.push_back(service->m_pServiceName);
    p += 5 + loop;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Service0", "Service1"}));
}

TEST_F(EncoderSectionsTest, DamagedCopiesOfRealSectionsAreDropped) {
  for (auto s : m_Sections) {
    // A single flipped bit leaves the length intact, so the section has to fail on its checksum.
    // The copy cut by 3 bytes afterwards still carries that flip.
    s.m_Bytes[s.m_Bytes.size() / 2] ^= 0x01;
    m_Filter.Deliver(s.m_wPid, s.m_Bytes);
    s.m_Bytes.resize(s.m_Bytes.size() - 3);
    m_Filter.Deliver(s.m_wPid, s.m_Bytes);
  }
  EXPECT_EQ(glbSILibController.GetPAT(), nullptr);
  EXPECT_TRUE(m_Client.m_Seen.empty());
}

}  // namespace
}  // namespace si_test
