/*
 * Runs a scan as a state machine in short steps, so no method here sleeps. Start copies the job
 * and tunes the first block. Each Step then moves the state on from tuned to lock check to
 * collecting, and a finished transponder leads through NextTransponder to the next rate or entry,
 * or through EndOfScan to Finish. Start, Step, RequestStop and the getters take a non-recursive
 * mutex. The private methods rely on it being held, so neither they nor a tuner, collector or sink
 * may call those methods back: that would deadlock.
 */
#include "channels/ChannelScan.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "foundation/Trace.h"
#include "platform/threads/TickClock.h"
#include "settings/TransponderFile.h"
#include "si/ProgramListApp.h"

namespace {

// Unsigned subtraction stays right when the tick count wraps: since 0xFFFFFFFB and now 5 give 10.
DWORD Elapsed(DWORD now, DWORD since) { return now - since; }

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // vsnprintf cuts longer text at 255 characters plus the terminator, so a long line is shortened
  // and cannot overrun the buffer.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace

CChannelScan::CChannelScan(IScanTuner& tuner, IScanCollector& collector, IScanSink& sink)
    : m_tuner(tuner), m_collector(collector), m_sink(sink) {
  m_signalDue = platform::TickCount() + kSignalMs;
}

BOOL CChannelScan::IsRunning() const {
  std::lock_guard<std::mutex> guard(m_lock);
  // Reads m_scanSwitch, not m_running: after RequestStop the scan still counts as running until a
  // Step has gone through Finish.
  return m_scanSwitch ? TRUE : FALSE;
}

int CChannelScan::GetState() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_state;
}

int CChannelScan::ServicesFound() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_servicesFound;
}

int CChannelScan::OffsetPass() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_job.offsetPass;
}

BOOL CChannelScan::Start(const ScanJob& job) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A stop that no Step has carried out yet still blocks a new start, because only Finish clears
  // m_scanSwitch.
  if (m_scanSwitch) return FALSE;
  m_job = job;
  m_running = true;
  m_scanSwitch = true;
  m_servicesFound = 0;
  m_servicesThisTransponder = 0;
  m_index = 0;
  m_rateStep = 0;
  m_t2Try = false;
  m_sink.OnProgress(0);
  const DWORD now = platform::TickCount();
  m_signalDue = now + kSignalMs;
  // CurrentBlock indexes the list without a check, so an empty one must not reach Tune. The sink
  // then gets OnFinished before Start returns, on the caller's thread.
  if (m_job.allFrequencies && m_job.transponders.empty()) {
    // Nothing to tune (a missing list): done at once.
    EndOfScan(true, now);
    return TRUE;
  }
  Tune(now);
  return TRUE;
}

// Only clears the flag. The next Step calls Finish, so the collector is stopped on the thread that
// steps the scan.
void CChannelScan::RequestStop() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_running = false;
}

// Builds the block from the indices alone, so a retune only has to change m_index, m_rateStep,
// m_t2Try or the offset pass. Rates apply to list scans only. For DVB-T at 506000 kHz, pass 0
// gives 506166 and pass 1 gives 505834.
DVBParam CChannelScan::CurrentBlock() const {
  DVBParam block = m_job.allFrequencies ? m_job.transponders[m_index] : m_job.fields;
  if (m_job.allFrequencies && !m_job.rates.empty()) {
    const ScanRate& rate = m_job.rates[m_rateStep];
    block.lSymbolRate = rate.symbolRate;
    block.lModulation = rate.modulation;
  }
  if (m_job.networkType == CBdaProgItem::NETWORK_DVB_T && m_job.offsetPass >= 0)
    block.lFrequency += m_job.offsetPass == 0 ? kOffsetKHz : -kOffsetKHz;
  if (m_t2Try) {
    platform::DeliveryDetails details = DeliveryDetailsOf(block);
    details.secondGeneration = true;
    details.streamId = platform::kAnyStream;
    SetDeliveryDetails(block, details);
  }
  return block;
}

bool CChannelScan::TriesT2Next() const {
  return m_job.tryT2 && m_job.networkType == CBdaProgItem::NETWORK_DVB_T && !m_t2Try &&
         !DeliveryDetailsOf(m_tuned).secondGeneration;
}

void CChannelScan::Tune(DWORD now) {
  m_tuned = CurrentBlock();
  m_servicesThisTransponder = 0;
  // A failed tune does not end the scan: the state still becomes tuned, and the transponder is
  // given up by the lock timeout.
  if (!m_tuner.Tune(m_tuned))
    TraceErr("Error: CDigitalSearch::OnBnClickedEnterDvb Invalid FilterGraph!");
  // Each rate counts as a transponder of its own: index 2 with three rates at step 1 gives 7,
  // shown to the user as 8.
  const int number = int(m_index * RateCount() + m_rateStep);
  TraceMsg("TELVANA::Tune: Transponder Nr.: %i  %d KHz", number, m_tuned.lFrequency);
  if (m_job.showState) {
    m_sink.OnDetails(2, Format("Lauf: %i   TPNr.: %i   %d, %s, %d,  Orbi: %i", 1, number + 1,
                               m_tuned.lFrequency, m_tuned.lPolarisation == 1 ? "H" : "V",
                               m_tuned.lSymbolRate, m_tuned.lOrbitalPos));
  }
  m_sink.OnSignal(0, 0, FALSE);
  m_tuneTick = now;
  m_state = STATE_TUNED;
  m_next = now + kCheckMs;
}

void CChannelScan::Step() {
  std::lock_guard<std::mutex> guard(m_lock);
  const DWORD now = platform::TickCount();
  if (platform::TickReached(now, m_next) && m_state == STATE_TUNED) {
    // The first check comes 500 ms after the tune, already past the 250 ms wait. It only changes
    // the state and sets m_next again, so CheckLock first runs about 1000 ms after the tune.
    if (Elapsed(now, m_tuneTick) >= kWaitMs) m_state = STATE_LOCK_CHECK;
    m_next = now + kCheckMs;
    TraceMsg("TELVANA::State: WAIT");
  }
  // Stands before the m_scanSwitch test, so the signal display is refreshed between scans too.
  if (platform::TickReached(now, m_signalDue)) {
    LONG strength = 0, quality = 0;
    BOOL locked = FALSE;
    if (m_tuner.GetSignal(strength, quality, locked)) m_sink.OnSignal(strength, quality, locked);
    m_signalDue = now + kSignalMs;
  }
  if (!m_scanSwitch) return;
  bool done = false;
  if (m_state == STATE_LOCK_CHECK && platform::TickReached(now, m_next))
    done = CheckLock(now);
  else if (m_state == STATE_COLLECTING && platform::TickReached(now, m_next))
    done = Collect(now);
  // Tested after the state's work, so services collected in this same step still reach the sink,
  // yet the scan ends as stopped, not complete.
  if (!m_running) {
    Finish(false);
    return;
  }
  if (!done) return;
  if (m_job.allFrequencies)
    NextTransponder(now);
  else
    EndOfScan(true, now);
}

bool CChannelScan::CheckLock(DWORD now) {
  LONG strength = 0, quality = 0;
  BOOL locked = FALSE;
  m_tuner.GetSignal(strength, quality, locked);
  if (locked) {
    TraceMsg("TELVANA::State: IS_LOCKED");
    // From here m_tuneTick holds the time of the lock, and the BAT wait and the timeout in Collect
    // count from it.
    m_tuneTick = now;
    m_collector.restartScan();
    m_state = STATE_COLLECTING;
    m_next = now + kCheckMs;
    return false;
  }
  const bool dvbS2 = m_tuned.lModulation == tuning::kModulationDvbS2;
  if (Elapsed(now, m_tuneTick) >= (dvbS2 ? kNoLockDvbS2Ms : kNoLockMs)) {
    TraceMsg(dvbS2 ? "TELVANA::State: NOT_LOCKED DVB-S2" : "TELVANA::State: NOT_LOCKED DVB-S");
    // The same entry gets a second tune with a fresh lock timeout. Returning false keeps Step from
    // moving on to the next transponder.
    if (TriesT2Next()) {
      m_t2Try = true;
      Tune(now);
      return false;
    }
    m_state = STATE_IDLE;
    m_tuneTick = 0;
    return true;
  }
  TraceMsg("TELVANA::State: NOT_LOCKED");
  m_next = now + kCheckMs;
  return false;
}

bool CChannelScan::Collect(DWORD now) {
  LONG services = 0, pmts = 0, pat = 0, sdt = 0, bat = 0;
  m_collector.getScanStatus(services, pmts, pat, sdt, bat);
  if (m_job.showState) {
    m_sink.OnDetails(1, Format("Service: %i  PMT: %i PAT: %i  SDT: %i  BAT: %i", int(services),
                               int(pmts), int(pat), int(sdt), int(bat)));
  }
  LONG raw = 0;
  m_collector.GetServiceCount(raw);
  // The count may come back negative, so its size is used, limited to the services when there are
  // fewer of them than PMTs: raw -7 with 5 services and 8 PMTs gives 5.
  LONG n = raw < 0 ? -raw : raw;
  if (services < pmts && n >= services) n = services;
  const DWORD sinceLock = Elapsed(now, m_tuneTick);
  const bool tables = n > 0 && pat && sdt;
  const bool complete = m_job.fastScan ? tables : tables && (bat || sinceLock >= kBatWaitMs);
  const bool late = sinceLock >= kTimeoutMs && pat && sdt && services > 0 && pmts > 0;
  // After 25 s the BAT wait is over too, so complete can only be missing here because n is 0. With
  // 6 services and 4 PMTs, 4 are then taken.
  if (!complete && late && pmts < services) n = pmts;
  if (complete || late) {
    m_collector.pauseScan();
    const bool built = m_collector.SetServiceList(n, m_job.networkType) == 0;
    m_state = STATE_IDLE;
    m_tuneTick = 0;
    if (built) {
      TraceMsg("Info: %d(%d) Services found! PAT = %d SDT = %d BAT = %d", int(raw), int(n),
               int(pat), int(sdt), int(bat));
      m_servicesFound += int(n);
      m_servicesThisTransponder = int(n);
      // The NIT is read before the stop: stopping the collector deletes every table.
      auto records = std::make_shared<ScanRecords>(m_collector.TakeServices());
      const DVBParam block = WithNetworkDelivery(m_tuned, *records);
      m_collector.stopScan();
      m_sink.OnServices(std::move(records), block);
    } else {
      // The transponder is done all the same, but its service count stays 0, so NextTransponder
      // still tries the remaining rates.
      TraceErr("Error: getProgramList");
      m_collector.stopScan();
    }
    ShowStatus();
    return true;
  }
  ShowStatus();
  m_next = now + kCheckMs;
  if (sinceLock >= kTimeoutMs) {
    TraceMsg("Timeout Scan !!!");
    m_state = STATE_IDLE;
    m_tuneTick = 0;
    m_collector.stopScan();
    return true;
  }
  return false;
}

DVBParam CChannelScan::WithNetworkDelivery(DVBParam block, const ScanRecords& records) {
  platform::DeliveryDetails nit;
  // The first record stands for the whole transponder: its network and stream IDs select the NIT
  // entry.
  if (records.empty() || !records[0] ||
      !m_collector.GetDeliveryDetails(WORD(records[0]->m_DVBParam.lONID),
                                      WORD(records[0]->m_DVBParam.lTSID), nit))
    return block;
  platform::DeliveryDetails tuned = DeliveryDetailsOf(block);
  const bool satellite = m_job.networkType == CBdaProgItem::NETWORK_DVB_S;
  // A satellite block counts as second generation by its modulation too, even when its delivery
  // details do not say so.
  const bool second = tuned.secondGeneration ||
                      (satellite && (block.lModulation == tuning::kModulationDvbS2 ||
                                     block.lModulation == tuning::kModulation8Psk));
  // A NIT that names another system than the one that locked describes another tuning.
  if (nit.secondGeneration != second) {
    TraceMsg("TELVANA::Scan: the NIT names another delivery system; its values are not taken");
    return block;
  }
  tuned.secondGeneration = second;
  // A value the NIT leaves at Any must not overwrite what the block was tuned with.
  if (nit.modulation != platform::PskModulation::Any) tuned.modulation = nit.modulation;
  if (nit.rollOff != platform::RollOff::Any) tuned.rollOff = nit.rollOff;
  if (nit.innerFec != platform::CodeRate::Any) tuned.innerFec = nit.innerFec;
  if (nit.streamId != platform::kAnyStream) tuned.streamId = nit.streamId;
  SetDeliveryDetails(block, tuned);
  return block;
}

void CChannelScan::NextTransponder(DWORD now) {
  ++m_rateStep;
  m_t2Try = false;
  // Services found at one rate make the other rates needless. With two rates, an empty step 0
  // leads to step 1 of the same entry, and a successful one straight to the next entry.
  if (m_rateStep >= RateCount() || m_servicesThisTransponder > 0) {
    ++m_index;
    m_rateStep = 0;
  }
  if (m_index >= m_job.transponders.size()) {
    EndOfScan(true, now);
    return;
  }
  m_sink.OnProgress(Percent());
  Tune(now);
}

int CChannelScan::Percent() const {
  const size_t units = m_job.transponders.size() * RateCount();
  // Counts the units before the current one: four transponders with two rates, at index 1 and step
  // 1, give 3 * 100 / 8 = 37.
  return units ? int((m_index * RateCount() + m_rateStep) * 100 / units) : 100;
}

void CChannelScan::EndOfScan(bool complete, DWORD now) {
  m_state = STATE_FINISHED;
  TraceMsg("END Scan !!!");
  // Pass 0 leads into pass 1 without Finish, so the scan stays active and m_servicesFound adds up
  // over both passes.
  if (complete && m_job.offsetPass == 0 && m_job.networkType == CBdaProgItem::NETWORK_DVB_T &&
      (!m_job.allFrequencies || !m_job.transponders.empty())) {
    // The second pass, 166 kHz below each frequency.
    m_job.offsetPass = 1;
    m_index = 0;
    m_rateStep = 0;
    m_t2Try = false;
    m_sink.OnProgress(0);
    Tune(now);
    return;
  }
  Finish(complete);
}

void CChannelScan::Finish(bool complete) {
  if (m_job.offsetPass == 1) m_job.offsetPass = 0;
  m_state = STATE_IDLE;
  m_tuneTick = 0;
  m_running = false;
  m_scanSwitch = false;
  // Collect may have stopped the collector just before, so stopScan has to bear being called twice
  // in a row.
  m_collector.stopScan();
  if (complete && m_job.allFrequencies) m_sink.OnProgress(100);
  // Comes after m_scanSwitch is cleared, so this last status carries no wait notice.
  ShowStatus();
  m_sink.OnFinished(complete ? TRUE : FALSE);
}

void CChannelScan::ShowStatus() {
  // The cycle runs 0, 1, 2, 3, so during a scan the notice alternates from call to call and
  // blinks.
  const BOOL wait = m_scanSwitch && (m_statusCycle == 0 || m_statusCycle == 2);
  m_statusCycle = (m_statusCycle + 1) % 4;
  m_sink.OnStatus(m_servicesFound, wait);
}

int CProgramListCollector::restartScan() { return m_app.restartScan(); }

int CProgramListCollector::getScanStatus(LONG& services, LONG& pmtCount, LONG& patPresent,
                                         LONG& sdtPresent, LONG& batPresent) {
  return m_app.getScanStatus(services, pmtCount, patPresent, sdtPresent, batPresent);
}

int CProgramListCollector::GetServiceCount(LONG& count) { return m_app.GetServiceCount(count); }

int CProgramListCollector::pauseScan() { return m_app.pauseScan(); }

int CProgramListCollector::stopScan() { return m_app.stopScan(); }

int CProgramListCollector::SetServiceList(LONG count, DWORD networkType) {
  return m_app.SetServiceList(count, networkType);
}

BOOL CProgramListCollector::GetDeliveryDetails(WORD onid, WORD tsid,
                                               platform::DeliveryDetails& details) {
  return m_app.GetDeliveryDetails(onid, tsid, details);
}

ScanRecords CProgramListCollector::TakeServices() {
  ScanRecords copies;
  for (const auto& record : m_app.GetServiceList()) {
    auto copy = std::make_unique<CBdaProgItem>();
    // The caller owns the copied objects, so the records can go to the sink after the collector is
    // stopped.
    copy->Copy(*record);
    copies.push_back(std::move(copy));
  }
  return copies;
}
