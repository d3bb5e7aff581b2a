// The digital scan engine on an injected tick clock, with a tuner, a collector and a sink of the
// test: the lock and table waits, the transponder and symbol-rate steps, the offset passes, the
// user's stop and an empty list.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channels/ChannelScan.h"
#include "platform/threads/TickClock.h"

namespace {

// The time the scan sees. It moves when a test moves it, so the waits can be checked to the exact
// step without real waiting.
std::atomic<uint32_t> g_now{0};
uint32_t FakeTick() { return g_now.load(); }

class FakeTuner : public IScanTuner {
 public:
  // Keeps each tuned block in order. The last one also decides the lock and which tables the
  // collector reports.
  BOOL Tune(const DVBParam& block) override {
    tunes.push_back(block);
    return TRUE;
  }
  BOOL GetSignal(LONG& strength, LONG& quality, BOOL& locked) override {
    // Before the first tune there is no lock; afterwards the test's `locks` function judges the
    // latest block.
    locked = !tunes.empty() && locks(tunes.back()) ? TRUE : FALSE;
    strength = locked ? 80 : 0;
    quality = locked ? 70 : 0;
    return TRUE;
  }
  std::vector<DVBParam> tunes;
  std::function<bool(const DVBParam&)> locks = [](const DVBParam&) { return true; };
};

// Tables as the collector reports them after the lock; `tables` says what a transponder has.
struct Tables {
  // The default transponder has three services with all their PMTs, a PAT and an SDT, but no BAT.
  LONG services = 3, pmts = 3, pat = 1, sdt = 1, bat = 0;
  LONG count = 3;  // GetServiceCount before the BAT sign
};

// Answers from the tables of the transponder tuned last, so that a test describes a whole scan
// with one function and does not have to feed tables step by step.
class FakeCollector : public IScanCollector {
 public:
  explicit FakeCollector(FakeTuner& tuner) : m_tuner(tuner) {}
  int restartScan() override {
    ++restarts;
    // The NIT counts as gathered from the restart on, so a test sets `nit` before it starts the
    // scan.
    held = nit;
    return 0;
  }
  int getScanStatus(LONG& s, LONG& p, LONG& pat, LONG& sdt, LONG& bat) override {
    const Tables t = Current();
    s = t.services, p = t.pmts, pat = t.pat, sdt = t.sdt, bat = t.bat;
    // Without a PAT the status call fails, although the counts are still filled in.
    return t.pat ? 0 : -1;
  }
  int GetServiceCount(LONG& count) override {
    const Tables t = Current();
    // The sign tells whether the BAT has arrived: three services are reported as -3 without it and
    // as 3 with it. A count of 0 stays 0 either way.
    count = t.bat ? t.count : -t.count;
    return t.sdt ? 0 : -1;
  }
  int pauseScan() override { return 0; }
  // As the program's collector: the stop deletes every table it gathered, the NIT too.
  int stopScan() override {
    ++stops;
    // From here GetDeliveryDetails() fails, so a scan that wants the NIT's values has to ask for
    // them before it stops the collector.
    held.reset();
    return 0;
  }
  // Notes the number asked for and fails for an empty list. TakeServices() then hands out that
  // many records.
  int SetServiceList(LONG count, DWORD) override {
    listed.push_back(count);
    return count > 0 ? 0 : -1;
  }
  // Needs an earlier SetServiceList(), since it reads the last listed count. The records get
  // service ids from 1 up and share one network and stream id, the pair with which the scan later
  // asks for the delivery details.
  ScanRecords TakeServices() override {
    ScanRecords records;
    for (LONG i = 0; i < listed.back(); ++i) {
      auto record = std::make_unique<CBdaProgItem>();
      record->m_wServiceID = WORD(i + 1);
      record->m_DVBParam.lONID = 0x0001;
      record->m_DVBParam.lTSID = 0x0402;
      records.push_back(std::move(record));
    }
    return records;
  }
  Tables Current() const { return m_tuner.tunes.empty() ? Tables{} : tables(m_tuner.tunes.back()); }
  BOOL GetDeliveryDetails(WORD onid, WORD tsid, platform::DeliveryDetails& details) override {
    // The question is noted before the answer is known, so a test also sees the ones that find no
    // NIT.
    asked.push_back({onid, tsid});
    if (!held) return FALSE;
    details = *held;
    return TRUE;
  }

  std::function<Tables(const DVBParam&)> tables = [](const DVBParam&) { return Tables{}; };
  std::optional<platform::DeliveryDetails> nit;  // what the NIT says of every stream
  std::optional<platform::DeliveryDetails> held;  // the NIT gathered since the last restart
  std::vector<std::pair<WORD, WORD>> asked;
  int restarts = 0;
  int stops = 0;
  std::vector<LONG> listed;

 private:
  FakeTuner& m_tuner;
};

class RecordingSink : public IScanSink {
 public:
  void OnSignal(LONG, LONG, BOOL locked) override { lastLocked = locked; }
  void OnStatus(int found, BOOL) override { servicesFound = found; }
  void OnProgress(int percent) override { progress.push_back(percent); }
  void OnDetails(int, const std::string&) override {}
  void OnServices(std::shared_ptr<ScanRecords> records, const DVBParam& block) override {
    // Stores the clock together with the frequency and the number of records. A transponder that
    // gave no services leaves no entry here.
    found.push_back({block.lFrequency, int(records->size()), g_now.load()});
    blocks.push_back(block);
  }
  void OnFinished(BOOL complete) override {
    // TRUE means the scan went through its list, FALSE that it was stopped.
    finished.push_back({complete, g_now.load()});
  }
  struct Found {
    LONG frequency;
    int count;
    uint32_t at;
  };
  struct Finished {
    BOOL complete;
    uint32_t at;
  };
  std::vector<Found> found;
  std::vector<DVBParam> blocks;  // with the services
  std::vector<Finished> finished;
  std::vector<int> progress;
  int servicesFound = 0;
  BOOL lastLocked = FALSE;
};

// Builds a block whose other fields are zero. The wait cases below use modulation 20 for DVB-S and
// 23 for DVB-S2.
DVBParam Transponder(LONG kHz, LONG modulation = 20) {
  DVBParam block{};
  block.lFrequency = kHz;
  block.lModulation = modulation;
  block.lSymbolRate = 27500;
  block.lPolarisation = 1;
  return block;
}

class ChannelScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000000;
    platform::SetTickSource(&FakeTick);
  }
  // Gives the tick source back, so that tests outside this fixture do not run on the fake clock.
  void TearDown() override { platform::SetTickSource(nullptr); }

  // Steps every 100 ms for `ms`, as the scan thread does.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 100) {
      // The clock moves before the step, so the last step of Run(500) sees exactly 500 ms.
      g_now += 100;
      m_scan.Step();
    }
  }
  // Steps until the scan ended (at most a minute); the time it took since `start`.
  uint32_t RunToEnd(uint32_t start) {
    for (int i = 0; i < 600 && m_scan.IsRunning(); ++i) Run(100);
    EXPECT_FALSE(m_scan.IsRunning());
    // The subtraction is unsigned and therefore gives the right duration even when the clock
    // wrapped in between.
    return g_now - start;
  }
  // The frequencies the scan tuned, in order.
  std::vector<LONG> TunedFrequencies() const {
    std::vector<LONG> frequencies;
    for (const DVBParam& b : m_tuner.tunes) frequencies.push_back(b.lFrequency);
    return frequencies;
  }
  // Makes a fast scan unless told otherwise, which spares most tests the wait for a BAT.
  ScanJob Job(std::vector<DVBParam> transponders, BOOL fast = TRUE) {
    ScanJob job;
    job.transponders = std::move(transponders);
    job.fastScan = fast;
    return job;
  }

  // The order of these members matters: the collector refers to the tuner, and the scan to all
  // three, so they have to be constructed before it and destroyed after it.
  FakeTuner m_tuner;
  FakeCollector m_collector{m_tuner};
  RecordingSink m_sink;
  CChannelScan m_scan{m_tuner, m_collector, m_sink};
};

TEST_F(ChannelScanTest, TheWaitsFollowTheLockAndTheTables) {
  struct Case {
    const char* what;
    bool locks;
    LONG modulation;
    BOOL fast;
    Tables tables;
    uint32_t endsAfter;  // ms from the tune
    int services;        // taken
  };
  Tables noBat;
  Tables withBat;
  withBat.bat = 1;
  Tables missingPmts;  // GetServiceCount stays 0 until every PMT is there
  missingPmts.count = 0;
  missingPmts.pmts = 2;
  Tables nothing;
  // Leaves a transponder that locks but sends no tables.
  nothing.pat = nothing.sdt = nothing.services = nothing.pmts = nothing.count = 0;
  const Case cases[] = {
      // Checked 500 ms after the tune (WAIT), then every 500 ms: the lock is seen at 1000 ms.
      {"no lock on DVB-S", false, 20, TRUE, noBat, 2500, 0},
      {"no lock on DVB-S2", false, 23, TRUE, noBat, 7000, 0},
      {"fast scan without BAT", true, 20, TRUE, noBat, 1500, 3},
      {"without fast scan the BAT is awaited 12 s", true, 20, FALSE, noBat, 13000, 3},
      {"without fast scan a BAT ends the wait", true, 20, FALSE, withBat, 1500, 3},
      {"after 25 s the PMTs there are taken", true, 20, TRUE, missingPmts, 26000, 2},
      {"after 25 s without tables: skipped", true, 20, TRUE, nothing, 26000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one scan, tuner and sink, so the earlier case's tunes and finds are cleared.
    // The clock is not reset, which is why the time is measured from `start`.
    m_tuner.tunes.clear();
    m_sink.found.clear();
    m_tuner.locks = [&](const DVBParam&) { return c.locks; };
    m_collector.tables = [&](const DVBParam&) { return c.tables; };
    const uint32_t start = g_now;
    ASSERT_TRUE(m_scan.Start(Job({Transponder(11836000, c.modulation)}, c.fast)));
    // The times add up from the lock seen at 1000 ms. The BAT wait ends at 1000 + 12000 = 13000
    // and the table wait at 1000 + 25000 = 26000, while tables that are complete are taken one
    // check later, at 1500.
    EXPECT_EQ(RunToEnd(start), c.endsAfter);
    ASSERT_EQ(m_sink.finished.back().complete, TRUE);
    int services = 0;
    // A skipped transponder reports no services, so the sum stays 0.
    for (const auto& found : m_sink.found) services += found.count;
    EXPECT_EQ(services, c.services);
  }
}

TEST_F(ChannelScanTest, TheLockIsFirstCheckedHalfASecondAfterTheTune) {
  m_tuner.locks = [](const DVBParam&) { return false; };
  ASSERT_TRUE(m_scan.Start(Job({Transponder(11836000)})));
  Run(400);
  EXPECT_EQ(m_scan.GetState(), CChannelScan::STATE_TUNED);
  Run(100);
  EXPECT_EQ(m_scan.GetState(), CChannelScan::STATE_LOCK_CHECK);
  // Brings the clock to 2400 ms, one step before the scan gives up at 2500.
  Run(1900);
  EXPECT_TRUE(m_scan.IsRunning());
  Run(100);
  EXPECT_FALSE(m_scan.IsRunning());
}

TEST_F(ChannelScanTest, EveryTransponderIsTriedAndTheProgressEndsAtAHundred) {
  // The middle transponder gives no lock, and the scan must go on to the third regardless.
  m_tuner.locks = [](const DVBParam& b) { return b.lFrequency != 12000000; };
  const uint32_t start = g_now;
  ASSERT_TRUE(m_scan.Start(Job({Transponder(11836000), Transponder(12000000), Transponder(12551500)})));
  RunToEnd(start);
  ASSERT_EQ(m_tuner.tunes.size(), 3u);
  ASSERT_EQ(m_sink.found.size(), 2u);
  EXPECT_EQ(m_sink.found[0].frequency, 11836000);
  EXPECT_EQ(m_sink.found[1].frequency, 12551500);
  // Two transponders with three services each.
  EXPECT_EQ(m_scan.ServicesFound(), 6);
  EXPECT_EQ(m_sink.progress.back(), 100);
  EXPECT_TRUE(std::is_sorted(m_sink.progress.begin(), m_sink.progress.end()));
  // The collector is restarted for the two transponders that locked and not for the one without a
  // signal.
  EXPECT_EQ(m_collector.restarts, 2);
}

TEST_F(ChannelScanTest, CableRatesAreTriedUntilOneGivesServices) {
  ScanJob job = Job({Transponder(346000, 11), Transponder(354000, 11)});
  job.networkType = CBdaProgItem::NETWORK_DVB_C;
  // Pairs of symbol rate and modulation, tried in this order. They replace the values in the
  // block, so its 27500 is not tuned.
  job.rates = {{6900, 11}, {6875, 3}};
  // The first transponder answers at once; the second never.
  m_tuner.locks = [](const DVBParam& b) { return b.lFrequency == 346000; };
  const uint32_t start = g_now;
  ASSERT_TRUE(m_scan.Start(job));
  RunToEnd(start);
  // One tune for the first transponder, which is done with 6900, and two for the second, which
  // fails with 6900 and goes on to 6875 with modulation 3.
  ASSERT_EQ(m_tuner.tunes.size(), 3u);
  EXPECT_EQ(m_tuner.tunes[0].lSymbolRate, 6900);
  EXPECT_EQ(m_tuner.tunes[1].lFrequency, 354000);
  EXPECT_EQ(m_tuner.tunes[1].lSymbolRate, 6900);
  EXPECT_EQ(m_tuner.tunes[2].lFrequency, 354000);
  EXPECT_EQ(m_tuner.tunes[2].lSymbolRate, 6875);
  EXPECT_EQ(m_tuner.tunes[2].lModulation, 3);
  EXPECT_EQ(m_sink.progress.back(), 100);
}

// Details of a DVB-T2 stream; without an argument any pipe will do.
platform::DeliveryDetails T2(uint32_t pipe = platform::kAnyStream) {
  platform::DeliveryDetails d;
  d.secondGeneration = true;
  d.streamId = pipe;
  return d;
}

// Takes the block by value and returns the changed copy, so a block can be built inside a list of
// transponders.
DVBParam WithDetails(DVBParam block, const platform::DeliveryDetails& details) {
  SetDeliveryDetails(block, details);
  return block;
}

// On a receiver with DVB-T2 an entry the list does not mark is tried as DVB-T2 (any pipe) when
// DVB-T gives it up; a marked one is tuned as DVB-T2 with its pipe at once. The services of a
// DVB-T2 multiplex keep the tuning that found them.
TEST_F(ChannelScanTest, OnAReceiverWithDvbT2AnUnmarkedEntryIsTriedAsDvbT2) {
  struct Mux {
    LONG khz;
    platform::DeliveryDetails details;
  };
  // 690 and 474 are DVB-T2 (474 in pipe 1), 506 is DVB-T.
  m_tuner.locks = [](const DVBParam& b) {
    const platform::DeliveryDetails d = DeliveryDetailsOf(b);
    // Each frequency locks for its own system alone, so a tune with the wrong system, or with the
    // wrong pipe on 474, finds nothing.
    if (b.lFrequency == 506000) return !d.secondGeneration;
    if (b.lFrequency == 474000) return d.secondGeneration && d.streamId == 1;
    return d.secondGeneration;
  };
  // The second pass has the DVB-T2 try switched off. 690 is then tuned once and lost, while 474 is
  // still found because the list marks it.
  for (BOOL tryT2 : {TRUE, FALSE}) {
    SCOPED_TRACE(tryT2);
    m_tuner.tunes.clear();
    m_sink.found.clear();
    m_sink.blocks.clear();
    ScanJob job = Job({Transponder(690000, 3), WithDetails(Transponder(474000, 3), T2(1)),
                       Transponder(506000, 3)});
    job.networkType = CBdaProgItem::NETWORK_DVB_T;
    job.tryT2 = tryT2;
    const uint32_t start = g_now;
    ASSERT_TRUE(m_scan.Start(job));
    RunToEnd(start);
    std::vector<Mux> tuned, found;
    for (const DVBParam& b : m_tuner.tunes) tuned.push_back({b.lFrequency, DeliveryDetailsOf(b)});
    for (const DVBParam& b : m_sink.blocks) found.push_back({b.lFrequency, DeliveryDetailsOf(b)});
    // With the try on there are four tunes for three entries: 690 fails as DVB-T and is repeated
    // as DVB-T2, 474 goes straight to pipe 1, and 506 locks as DVB-T and needs no second try.
    const std::vector<Mux> wantTuned =
        tryT2 ? std::vector<Mux>{{690000, {}}, {690000, T2()}, {474000, T2(1)}, {506000, {}}}
              : std::vector<Mux>{{690000, {}}, {474000, T2(1)}, {506000, {}}};
    const std::vector<Mux> wantFound = tryT2 ? std::vector<Mux>{{690000, T2()}, {474000, T2(1)}, {506000, {}}}
                                             : std::vector<Mux>{{474000, T2(1)}, {506000, {}}};
    // The sizes are asserted first, because the loop indexes both lists with the same counter.
    ASSERT_EQ(tuned.size(), wantTuned.size());
    for (size_t i = 0; i < tuned.size(); ++i) {
      EXPECT_EQ(tuned[i].khz, wantTuned[i].khz) << i;
      EXPECT_EQ(tuned[i].details, wantTuned[i].details) << i;
    }
    ASSERT_EQ(found.size(), wantFound.size());
    for (size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].khz, wantFound[i].khz) << i;
      EXPECT_EQ(found[i].details, wantFound[i].details) << i;
    }
    EXPECT_EQ(m_sink.progress.back(), 100);
  }
}

// The DVB-T2 try comes when DVB-T gives the entry up, and is given as long.
TEST_F(ChannelScanTest, TheDvbT2TryFollowsTheDvbTGiveUp) {
  m_tuner.locks = [](const DVBParam&) { return false; };
  ScanJob job = Job({Transponder(690000, 3)});
  job.networkType = CBdaProgItem::NETWORK_DVB_T;
  job.tryT2 = TRUE;
  const uint32_t start = g_now;
  ASSERT_TRUE(m_scan.Start(job));
  // At 2400 ms the DVB-T try still runs. The next step reaches 2500, gives it up and tunes DVB-T2,
  // which takes another 2500 and ends the scan at 5000.
  Run(2400);
  EXPECT_EQ(m_tuner.tunes.size(), 1u);
  Run(100);
  ASSERT_EQ(m_tuner.tunes.size(), 2u);
  EXPECT_TRUE(DeliveryDetailsOf(m_tuner.tunes[1]).secondGeneration);
  EXPECT_EQ(RunToEnd(start), 5000u);
  EXPECT_EQ(m_sink.finished.back().complete, TRUE);
}

// The services' block takes what the NIT says of the stream's delivery where it names the
// system that locked; the list's values stay where the NIT says nothing.
TEST_F(ChannelScanTest, TheServicesTakeTheDeliveryTheNitTells) {
  platform::DeliveryDetails s2;
  s2.secondGeneration = true;
  s2.modulation = platform::PskModulation::Psk8;
  s2.rollOff = platform::RollOff::R25;
  s2.innerFec = platform::CodeRate::R5_6;
  platform::DeliveryDetails dvbS;
  dvbS.modulation = platform::PskModulation::Qpsk;
  dvbS.innerFec = platform::CodeRate::R3_4;
  platform::DeliveryDetails listed;
  listed.secondGeneration = true;
  listed.rollOff = platform::RollOff::R20;
  listed.innerFec = platform::CodeRate::R2_3;
  // Merging goes value by value: the NIT gives 8PSK and 5/6 but no roll-off, so the list's 20 %
  // roll-off stays while its 2/3 gives way to 5/6.
  platform::DeliveryDetails partial = s2;  // no roll-off said
  partial.rollOff = platform::RollOff::Any;
  platform::DeliveryDetails merged = s2;
  merged.rollOff = platform::RollOff::R20;
  struct Case {
    const char* what;
    DWORD network;
    DVBParam block;
    std::optional<platform::DeliveryDetails> nit;
    platform::DeliveryDetails stored;
  } cases[] = {
      {"DVB-S2 told by the NIT", CBdaProgItem::NETWORK_DVB_S, Transponder(12551500, 23), s2, s2},
      {"the NIT's values before the list's", CBdaProgItem::NETWORK_DVB_S,
       WithDetails(Transponder(12551500, 23), listed), partial, merged},
      {"DVB-S told by the NIT", CBdaProgItem::NETWORK_DVB_S, Transponder(11836000, 20), dvbS,
       dvbS},
      {"a NIT that names DVB-S for a DVB-S2 lock", CBdaProgItem::NETWORK_DVB_S,
       WithDetails(Transponder(12551500, 23), listed), dvbS, listed},
      {"no NIT", CBdaProgItem::NETWORK_DVB_S, WithDetails(Transponder(12551500, 23), listed),
       std::nullopt, listed},
      {"the pipe of a DVB-T2 stream", CBdaProgItem::NETWORK_DVB_T,
       WithDetails(Transponder(690000, 3), T2()), T2(2), T2(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_sink.blocks.clear();
    m_collector.asked.clear();
    // Set before Start(), because the collector takes the NIT over when the scan restarts it.
    m_collector.nit = c.nit;
    ScanJob job = Job({c.block});
    job.networkType = c.network;
    const uint32_t start = g_now;
    ASSERT_TRUE(m_scan.Start(job));
    RunToEnd(start);
    ASSERT_EQ(m_sink.blocks.size(), 1u);
    EXPECT_EQ(DeliveryDetailsOf(m_sink.blocks[0]), c.stored);
    // The NIT's values go into the delivery details; the modulation the entry was tuned with
    // stays.
    EXPECT_EQ(m_sink.blocks[0].lModulation, c.block.lModulation);
    // Asked once per transponder, with the ids of the services found there, even when there is no
    // NIT to answer.
    EXPECT_EQ(m_collector.asked, (std::vector<std::pair<WORD, WORD>>{{0x0001, 0x0402}}));
  }
}

TEST_F(ChannelScanTest, TheTerrestrialOffsetScansTheListTwice) {
  ScanJob job = Job({Transponder(506000, 1), Transponder(522000, 1)});
  job.networkType = CBdaProgItem::NETWORK_DVB_T;
  // 0 asks for the first of two offset passes. A DVB-T job that leaves this field alone tunes the
  // plain frequencies.
  job.offsetPass = 0;
  const uint32_t start = g_now;
  ASSERT_TRUE(m_scan.Start(job));
  RunToEnd(start);
  // The whole list runs with +166 kHz first and then again with -166 kHz: 506000 gives 506166 and
  // later 505834.
  EXPECT_EQ(TunedFrequencies(), (std::vector<LONG>{506166, 522166, 505834, 521834}));
  // The end is reported once, after the second pass, and not between the passes.
  EXPECT_EQ(m_sink.finished.size(), 1u);
  EXPECT_EQ(m_scan.OffsetPass(), 0);
}

TEST_F(ChannelScanTest, TheTerrestrialOffsetScansASingleTransponderTwice) {
  ScanJob job = Job({});
  // Takes the one transponder from `fields`; the list stays empty and must not end the scan at
  // once.
  job.allFrequencies = FALSE;
  job.fields = Transponder(506000, 1);
  job.networkType = CBdaProgItem::NETWORK_DVB_T;
  job.offsetPass = 0;
  const uint32_t start = g_now;
  ASSERT_TRUE(m_scan.Start(job));
  RunToEnd(start);
  EXPECT_EQ(TunedFrequencies(), (std::vector<LONG>{506166, 505834}));
  ASSERT_EQ(m_sink.finished.size(), 1u);
  EXPECT_EQ(m_sink.finished[0].complete, TRUE);
  EXPECT_EQ(m_scan.OffsetPass(), 0) << "ready for the next scan's first pass";
}

TEST_F(ChannelScanTest, AStopInTheMiddleEndsTheScanWithoutTheRest) {
  ScanJob job = Job({Transponder(506000, 1), Transponder(522000, 1), Transponder(530000, 1)});
  job.networkType = CBdaProgItem::NETWORK_DVB_T;
  job.offsetPass = 0;
  ASSERT_TRUE(m_scan.Start(job));
  Run(1500);  // the first transponder's services are taken
  // The second transponder was tuned at 1500 ms, so at 2500 its lock has been seen and its tables
  // are still awaited.
  Run(1000);  // the second is being collected
  ASSERT_EQ(m_tuner.tunes.size(), 2u);
  m_scan.RequestStop();
  // The stop is a request, and the next step carries it out.
  Run(100);
  EXPECT_FALSE(m_scan.IsRunning());
  // Half a minute of further steps must not wake the stopped scan.
  Run(30000);
  EXPECT_EQ(m_tuner.tunes.size(), 2u);  // neither the third nor a second pass
  ASSERT_EQ(m_sink.finished.size(), 1u);
  EXPECT_EQ(m_sink.finished[0].complete, FALSE);
  EXPECT_LT(m_sink.progress.back(), 100);
  EXPECT_GE(m_collector.stops, 1);
  // A new scan may start afterwards.
  EXPECT_TRUE(m_scan.Start(job));
}

TEST_F(ChannelScanTest, AnEmptyListEndsAtOnceAtAHundredPercent) {
  ASSERT_TRUE(m_scan.Start(Job({})));
  // The scan ends inside Start(), before any step, and Start() still reports success.
  EXPECT_FALSE(m_scan.IsRunning());
  ASSERT_EQ(m_sink.finished.size(), 1u);
  EXPECT_EQ(m_sink.finished[0].complete, TRUE);
  EXPECT_EQ(m_sink.progress.back(), 100);
  EXPECT_TRUE(m_tuner.tunes.empty());
}

TEST_F(ChannelScanTest, ASecondStartWhileScanningIsRefused) {
  ASSERT_TRUE(m_scan.Start(Job({Transponder(11836000)})));
  EXPECT_FALSE(m_scan.Start(Job({Transponder(12000000)})));
  // Start() tunes the first transponder itself, so one tune is there already. The refused call
  // must not add another or disturb the running scan.
  EXPECT_EQ(m_tuner.tunes.size(), 1u);
}

TEST_F(ChannelScanTest, TheClockMayWrapDuringAScan) {
  // 256 ms before the 32-bit clock wraps. The third step lands on 44, and the wait must still last
  // 2500 ms.
  g_now = 0xFFFFFF00u;
  m_tuner.locks = [](const DVBParam&) { return false; };
  const uint32_t start = g_now;
  ASSERT_TRUE(m_scan.Start(Job({Transponder(11836000)})));
  EXPECT_EQ(RunToEnd(start), 2500u);
}

}  // namespace
