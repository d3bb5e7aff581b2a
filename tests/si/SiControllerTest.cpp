/*
 * Checks how the global SI controller turns scan requests into section filters and arriving
 * sections into table lists. Switching a scan on raises a count and opens a filter through the
 * collector; sections delivered to the fake filter come back through the collector as tables, and
 * a PAT in turn opens filters for the PMTs it names. Clients bundle such scans and start, pause or
 * stop them together. Controller and collector are process-wide, so the fixture installs its fake
 * filter before a test switches anything on.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "si/ProgramAssociationTable.h"
#include "si/ProgramMapTable.h"
#include "si/SILibController.h"
#include "si/SectionCollector.h"
#include "tests/common/TraceCapture.h"
#include "tests/si/SiTestSupport.h"

namespace si_test {
namespace {

using testing_support::TraceCapture;
using Filter = FakeSectionFilter::Filter;
using Filters = std::vector<Filter>;

class SiControllerTest : public SiFixture {
 protected:
  void SetUp() override {
    SiFixture::SetUp();
    glbSectionCollector.SetSectionFilter(&m_Filter);
  }
  CSILibController& c = glbSILibController;
  FakeSectionFilter m_Filter;
};

// Lists the extensions from the head of the list, so the most recently added table comes first.
std::vector<WORD> Extensions(SiTableKind kind) {
  std::vector<WORD> ext;
  for (CTableBase* t = glbSILibController.GetTableList(kind); t; t = t->m_pNextTable.get())
    ext.push_back(t->m_wTableIDExtension);
  return ext;
}

TEST_F(SiControllerTest, EachSingleTableScanSetsItsFilter) {
  struct Case {
    void (CSILibController::*on)(BOOL);
    // PID, table id and mask; the bits set in the mask have to match. NIT with 0x40 and 0xFE
    // therefore takes 0x40 and 0x41, and EIT with 0x4E and 0xCF takes 0x4E, 0x5E, 0x6E and 0x7E.
    Filter filter;
  } cases[] = {
      {&CSILibController::setScanNIT, {0x10, 0x40, 0xFE}}, {&CSILibController::setScanBAT, {0x11, 0x4A, 0xFF}},
      {&CSILibController::setScanSDT, {0x11, 0x42, 0xFB}}, {&CSILibController::setScanEIT, {0x12, 0x4E, 0xCF}},
      {&CSILibController::setScanTDT, {0x14, 0x70, 0xFF}}, {&CSILibController::setScanTOT, {0x14, 0x73, 0xFE}},
      {&CSILibController::setScanRST, {0x13, 0x71, 0xFF}}, {&CSILibController::setScanDIT, {0x1E, 0x7E, 0xFF}},
      {&CSILibController::setScanSIT, {0x1F, 0x7F, 0xFF}}, {&CSILibController::setScanPAT, {0x00, 0x00, 0xFF}},
      {&CSILibController::setScanCAT, {0x01, 0x01, 0xFF}}, {&CSILibController::setScanTSDT, {0x02, 0x03, 0xFF}},
  };
  CSILibController& controller = glbSILibController;
  for (const Case& k : cases) {
    (controller.*(k.on))(TRUE);
    EXPECT_EQ(m_Filter.Filters(), Filters{k.filter}) << int(k.filter.m_cTableID);
    EXPECT_TRUE(glbSectionCollector.m_bIsStarted);
    (controller.*(k.on))(FALSE);
    EXPECT_TRUE(m_Filter.Filters().empty()) << int(k.filter.m_cTableID);
  }
  TraceCapture trace;
  c.setScanINT(TRUE, 1900);
  EXPECT_EQ(m_Filter.Filters(), (Filters{{1900, 0x4C, 0xFF}}));
  EXPECT_TRUE(trace.Contains("$ Start Scan INT. SectionPID: 1900"));
  // The INT has no fixed PID, so the caller names it when starting. Here 0 is passed on stopping,
  // and the filter on 1900 must go all the same.
  c.setScanINT(FALSE, 0);
  EXPECT_TRUE(m_Filter.Filters().empty());
}

TEST_F(SiControllerTest, FilterStaysUntilTheLastClientSwitchesOff) {
  c.setScanSDT(TRUE);
  c.setScanSDT(TRUE);
  EXPECT_EQ(m_Filter.Filters(), (Filters{{0x11, 0x42, 0xFB}}));
  c.setScanSDT(FALSE);
  EXPECT_EQ(m_Filter.Filters().size(), 1u);
  c.setScanSDT(FALSE);
  EXPECT_TRUE(m_Filter.Filters().empty());
  // If the count sank to -1, the next switch-on would raise it to 0 and the filter would not open.
  c.setScanSDT(FALSE);  // never below 0
  EXPECT_EQ(c.GetRefCount(SI_SDT), 0);
  c.setScanSDT(TRUE);
  EXPECT_EQ(m_Filter.Filters().size(), 1u);
}

TEST_F(SiControllerTest, StoppingOneScanLeavesTheOthersRunning) {
  c.setScanNIT(TRUE);
  c.setScanDIT(TRUE);
  c.setScanSIT(TRUE);
  c.setScanNIT(FALSE);
  EXPECT_EQ(m_Filter.Filters(), (Filters{{0x1E, 0x7E, 0xFF}, {0x1F, 0x7F, 0xFF}}));

  // SDT and BAT share PID 0x11: the filter removal is by PID, the BAT scan must go on.
  c.setScanSDT(TRUE);
  c.setScanBAT(TRUE);
  c.setScanSDT(FALSE);
  // Deliver tells whether an open filter took the section. On the shared PID the BAT must still
  // get through while the SDT no longer does.
  EXPECT_TRUE(m_Filter.Deliver(0x11, LongSection(0x4A, 5, 0, 0, 0, {0xF0, 0x00, 0xF0, 0x00})));
  EXPECT_FALSE(m_Filter.Deliver(0x11, LongSection(0x42, 5, 0, 0, 0, {0, 1, 0xFF})));
  EXPECT_NE(c.GetTableList(SI_BAT), nullptr);
}

TEST_F(SiControllerTest, NewVersionReplacesOnlyItsOwnOlderVersions) {
  c.setScanSDT(TRUE);
  auto sdt = [](WORD tsid, BYTE version) { return LongSection(0x42, tsid, version, 0, 0, {0, 1, 0xFF}); };
  m_Filter.Deliver(0x11, sdt(3, 0));
  m_Filter.Deliver(0x11, sdt(1, 4));
  m_Filter.Deliver(0x11, sdt(2, 0));
  EXPECT_EQ(Extensions(SI_SDT), (std::vector<WORD>{2, 1, 3}));

  // Version 5 of extension 1 pushes out version 4 from the middle of the list and goes to the
  // head, so {2, 1, 3} becomes {1, 2, 3}.
  m_Filter.Deliver(0x11, sdt(1, 5));
  EXPECT_EQ(Extensions(SI_SDT), (std::vector<WORD>{1, 2, 3}));
  CTableBase* head = c.GetTableList(SI_SDT);
  EXPECT_EQ(head->m_cVersionNumber, 5);
  // The list is linked both ways, so taking a table out of the middle has to repair the back
  // pointers too.
  EXPECT_EQ(head->m_pPrevTable, nullptr);
  EXPECT_EQ(head->m_pNextTable->m_pPrevTable, head);
  EXPECT_EQ(head->m_pNextTable->m_pNextTable->m_pPrevTable, head->m_pNextTable.get());
}

TEST_F(SiControllerTest, AddTable2ListWithoutNewTableKeepsTheList) {
  auto head = std::make_unique<CTableBase>();
  CTableBase* raw = head.get();
  TraceCapture trace;
  // The call takes ownership of the list. On a null new table it must hand the same list back, or
  // the caller's tables would be destroyed with the argument.
  auto result = c.addTable2List(nullptr, std::move(head));
  EXPECT_EQ(result.get(), raw);
  EXPECT_TRUE(trace.Contains("CSILibController::addTable2List() pNewTable = NULL"));
}

TEST_F(SiControllerTest, PatOpensTheFirstPmtFiltersAndHandsAllPmtPidsToTheFilter) {
  c.setScanPAT(TRUE);
  c.setScanPMT(TRUE);
  m_Filter.Deliver(0, Pat(1, 0, {{0, 0x10}, {1, 0x101}, {2, 0x102}, {3, 0x103}, {4, 0x104}}));

  // The PID of program 0 is treated like the others here: all five PIDs go into the PMT list, but
  // just the first three get a filter of their own.
  EXPECT_EQ(m_Filter.PmtList(), (std::vector<DWORD>{0x10, 0x101, 0x102, 0x103, 0x104}));
  EXPECT_EQ(m_Filter.Filters(), (Filters{{0, 0x00, 0xFF}, {0x10, 0x02, 0xFF}, {0x101, 0x02, 0xFF},
                                        {0x102, 0x02, 0xFF}}));
  const CProgramAssociationTable* pat = c.GetPAT();
  // m_pScanningPID marks the entries being scanned, and m_pPIDIsOpen those with their own filter.
  // The last two are scanned through the PMT list alone.
  EXPECT_EQ(pat->m_pScanningPID, (std::vector<DWORD>{1, 1, 1, 1, 1}));
  EXPECT_EQ(pat->m_pPIDIsOpen, (std::vector<DWORD>{1, 1, 1, 0, 0}));

  // A PMT arriving through the PMT list finds its PID in the PAT.
  m_Filter.Deliver(0x104, Pmt(4, 0, {{0x02, 0x400, {}}}));
  ASSERT_NE(c.GetTableList(SI_PMT), nullptr);
  EXPECT_EQ(static_cast<CProgramMapTable*>(c.GetTableList(SI_PMT))->m_wPMTPID, 0x104);

  // A new PAT version moves the filters along.
  m_Filter.Deliver(0, Pat(1, 1, {{7, 0x107}}));
  EXPECT_EQ(m_Filter.PmtList(), (std::vector<DWORD>{0x107}));
  Filters filters = m_Filter.Filters();
  // Searches for the new filter instead of comparing the whole set, so the test does not fix what
  // becomes of the old PMT filters.
  EXPECT_NE(std::find(filters.begin(), filters.end(), Filter{0x107, 0x02, 0xFF}), filters.end());

  // Switching the PMT scan off clears the open marks; the filters stay until stopScan.
  c.setScanPMT(FALSE);
  EXPECT_EQ(c.GetPAT()->m_pPIDIsOpen, (std::vector<DWORD>{0}));
  EXPECT_EQ(m_Filter.Filters().size(), filters.size());
}

TEST_F(SiControllerTest, PmtScanStartedAfterThePatOpensItsFiltersAtOnce) {
  c.setScanPAT(TRUE);
  m_Filter.Deliver(0, Pat(1, 0, {{1, 0x101}, {2, 0x102}}));
  TraceCapture trace;
  c.setScanPMT(TRUE);
  EXPECT_TRUE(trace.Contains("PMT1 PID: 257"));
  EXPECT_TRUE(trace.Contains("PMT1 PID: 258"));
  // One PAT filter and two PMT filters.
  EXPECT_EQ(m_Filter.Filters().size(), 3u);
}

TEST_F(SiControllerTest, PmtOutsideThePatIsListedWithoutPid) {
  c.setScanPAT(TRUE);
  c.setScanPMT(TRUE);
  m_Filter.Deliver(0, Pat(1, 0, {{1, 0x101}}));
  TraceCapture trace;
  // The section arrives on a PID the PAT does name, but its program number 9 is not in the PAT.
  // The lookup goes by program number, so the PMT is listed with PID 0.
  m_Filter.Deliver(0x101, Pmt(9, 0, {{0x02, 0x400, {}}}));
  EXPECT_TRUE(trace.Contains("CSILibController::onNewPMT(): Actual PID not found!"));
  auto* pmt = static_cast<CProgramMapTable*>(c.GetTableList(SI_PMT));
  ASSERT_NE(pmt, nullptr);
  EXPECT_EQ(pmt->m_wPMTPID, 0);

  // That early way out must not keep the lock.
  auto other = std::async(std::launch::async, [] {
    // The lock is tried from a second thread, because a re-entrant lock would let the thread that
    // already holds it in again and prove nothing.
    CMyCriticalSection::Guard guard(glbSILibController.GetLock(), "test");
    return true;
  });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST_F(SiControllerTest, PmtWithoutPatIsTracedAndTold) {
  RecordingClient client;
  c.setScanTSDT(TRUE);  // the collector runs; the PMT comes by its own filter here
  c.setScanPMT(TRUE);
  TraceCapture trace;
  // Without a PAT no PMT filter is open, so the section goes to the collector directly. The
  // temporary buffer lives until the end of this statement, which covers the call.
  glbSectionCollector.OnDataArrival(Pmt(3, 0, {}).data(), DWORD(Pmt(3, 0, {}).size()));
  EXPECT_TRUE(trace.Contains("ASSERT(m_pPATRoot)"));
  EXPECT_EQ(client.Count(0x02), 1);
}

TEST_F(SiControllerTest, SinglePmtScanFollowsOnePatEntry) {
  c.setScanPAT(TRUE);
  m_Filter.Deliver(0, Pat(1, 0, {{1, 0x101}, {2, 0x102}}));
  // The second argument is an index into the PAT entries, counted from 0, not a program number:
  // index 1 is program 2 on PID 0x102.
  c.setScanPMT3(TRUE, 1);
  EXPECT_EQ(m_Filter.Filters(), (Filters{{0, 0x00, 0xFF}, {0x102, 0x02, 0xFF}}));
  EXPECT_EQ(c.m_iPMTAtOnce, 1);
  c.setScanPMT3(FALSE, 1);
  EXPECT_EQ(m_Filter.Filters(), (Filters{{0, 0x00, 0xFF}}));
  EXPECT_EQ(c.GetRefCount(SI_PMT), 0);

  TraceCapture trace;
  c.setScanPMT3(TRUE, 5);
  EXPECT_TRUE(trace.Contains("index 5 beyond the 2 PAT entries"));
  // The refused index opens nothing, and the PAT filter stays as it was.
  EXPECT_EQ(m_Filter.Filters().size(), 1u);

  // Restarting the PMT check by hand: the PMT list and counter go, the PAT stays.
  c.ResetRefCount(SI_PMT);
  c.setScanPMT3(TRUE, 0);
  m_Filter.Deliver(0x101, Pmt(1, 0, {{0x02, 0x300, {}}}));
  ASSERT_NE(c.GetTableList(SI_PMT), nullptr);
  c.DeleteTableList(SI_PMT);
  c.ResetRefCount(SI_PMT);
  EXPECT_EQ(c.GetTableList(SI_PMT), nullptr);
  EXPECT_NE(c.GetPAT(), nullptr);
  EXPECT_EQ(c.GetRefCount(SI_PMT), 0);
}

TEST_F(SiControllerTest, StopScanDeletesEverythingAndIsHarmlessTwice) {
  RecordingClient client;
  client.m_bScan[SI_PAT] = TRUE;
  client.m_bScan[SI_CAT] = TRUE;
  client.startScan();
  m_Filter.Deliver(0, Pat(1, 0, {{1, 0x101}}));
  m_Filter.Deliver(1, LongSection(0x01, 0, 0, 0, 0, {}));
  ASSERT_NE(c.GetPAT(), nullptr);

  // The second round stops a scan that is already down, and has to find the same empty state
  // without failing.
  for (int i = 0; i < 2; ++i) {
    client.stopScan();
    EXPECT_FALSE(c.LoopThrough);
    EXPECT_EQ(c.GetPAT(), nullptr);
    EXPECT_EQ(c.GetTableList(SI_CAT), nullptr);
    EXPECT_EQ(c.GetRefCount(SI_PAT), 0);
    EXPECT_EQ(glbSectionCollector.GetTreeCount(), 0u);
    EXPECT_TRUE(m_Filter.Filters().empty());
  }
}

TEST_F(SiControllerTest, PauseKeepsTablesAndCleanupKeepsFilters) {
  RecordingClient client;
  client.m_bScan[SI_PAT] = TRUE;
  client.startScan();
  m_Filter.Deliver(0, Pat(1, 0, {{1, 0x101}}));
  // Pausing closes the filters and stops the collector but keeps the tables and trees, so a later
  // start can carry on from them.
  client.pauseScan();
  EXPECT_NE(c.GetPAT(), nullptr);
  EXPECT_EQ(glbSectionCollector.GetTreeCount(), 1u);
  EXPECT_TRUE(m_Filter.Filters().empty());
  EXPECT_FALSE(glbSectionCollector.m_bIsStarted);

  client.startScan();
  c.setScanCAT(TRUE);
  // Cleanup works the other way round: tables and counts go, while the PAT and CAT filters stay
  // open.
  c.Cleanup();
  EXPECT_EQ(c.m_iDumpLevel, 1);
  EXPECT_EQ(c.GetPAT(), nullptr);
  EXPECT_EQ(c.GetRefCount(SI_CAT), 0);
  EXPECT_EQ(m_Filter.Filters().size(), 2u);
}

TEST_F(SiControllerTest, StartScanSwitchesOnTheFlaggedScansOfEveryClient) {
  RecordingClient a, b;
  a.m_bScan[SI_SDT] = TRUE;
  b.m_bScan[SI_SDT] = TRUE;
  b.m_bScan[SI_INT] = TRUE;
  c.LoopThrough = FALSE;
  // Starting one client starts the flagged scans of both, although b was never started itself. Two
  // requests for the SDT give a count of 2 but a single filter.
  a.startScan();
  EXPECT_TRUE(c.LoopThrough);
  EXPECT_EQ(c.GetRefCount(SI_SDT), 2);
  EXPECT_EQ(m_Filter.Filters(), (Filters{{0x11, 0x42, 0xFB}, {1900, 0x4C, 0xFF}}));
  // Pausing is just as wide: b's call also takes back the count that a contributed.
  b.pauseScan();
  EXPECT_EQ(c.GetRefCount(SI_SDT), 0);
  EXPECT_TRUE(m_Filter.Filters().empty());
}

TEST_F(SiControllerTest, SectionFilterIsTakenAndGivenBack) {
  EXPECT_TRUE(m_Filter.HasCallback());
  c.setScanPAT(TRUE);

  // Another graph's filter replaces this one, which is released first.
  FakeSectionFilter second;
  // The old filter has to lose its callback and be reset before the new one takes over; otherwise
  // both graphs would feed the same collector.
  glbSectionCollector.SetSectionFilter(&second);
  EXPECT_FALSE(m_Filter.HasCallback());
  EXPECT_EQ(m_Filter.ResetCount(), 1);
  EXPECT_TRUE(second.HasCallback());

  glbSectionCollector.SetSectionFilter(nullptr);
  EXPECT_FALSE(second.HasCallback());
  c.setScanCAT(TRUE);  // no filter: the wrappers do nothing
  EXPECT_TRUE(second.Filters().empty());

  FakeSectionFilter noInterface;
  noInterface.m_bHasInterface = false;
  TraceCapture trace;
  glbSectionCollector.SetSectionFilter(&noInterface);
  EXPECT_TRUE(trace.Contains("Cannot load ZorbSiFi interface!"));
  EXPECT_TRUE(trace.Contains("CSectionCollector::SetCallback: Error QI for IZorbSiFi"));
  // The filter is a local object, so it is detached before it goes out of scope.
  glbSectionCollector.SetSectionFilter(nullptr);
}

}  // namespace
}  // namespace si_test
