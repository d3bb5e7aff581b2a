// The digital channel scan without its dialog: tunes one transponder after the other, waits for
// the lock, lets the SI collector gather PAT, PMT, SDT and BAT, and hands the service records of
// each transponder to a sink. The scan dialog owns one engine and a thread that steps it; tests
// step it themselves with fakes of the tuner, the collector and the sink, on the tick clock
// they set (platform::SetTickSource).
//
// Timing, on the tick count: a tuned transponder is checked for the lock 500 ms after the tune
// and then every 500 ms; without a lock it is given up 2500 ms after the tune (7000 ms for
// DVB-S2). After the lock the collector is asked every 500 ms; its services are taken when PAT,
// SDT and services are there, without "FastScan" also the BAT or 12 s since the lock; after 25 s
// whatever is there is taken, else the transponder is skipped.
//
// On a receiver with DVB-T2 a terrestrial entry that its list does not mark DVB-T2 is tried as
// DVB-T2 (its first pipe) once DVB-T has given it up: many lists predate their networks' move.
// The services of a transponder go to the sink with the block that found them, and with what
// the NIT says of the transport stream's delivery where it agrees with that tuning (DVB-S2
// modulation, roll-off and code rate, the DVB-T2 pipe), so that the records tune it again with
// the broadcaster's values.
//
// Threads: Start and RequestStop on the GUI thread, Step on the scan thread; one lock guards the
// engine. The tuner, collector and sink are called on the scan thread (Start: on the GUI thread)
// with that lock held: they must return quickly, and the sink must only post.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Types.h"
#include "platform/devices/Devices.h"
#include "si/BdaProgItem.h"
#include "si/DVBParam.h"

// The tuning of the scanned receiver.
class IScanTuner {
 public:
  virtual ~IScanTuner() = default;
  // FALSE without a graph to tune (traced by the engine; the transponder then gets no lock).
  virtual BOOL Tune(const DVBParam& block) = 0;
  virtual BOOL GetSignal(LONG& strength, LONG& quality, BOOL& locked) = 0;
};

// The SI client that collects the tables (CProgramListApp in the program).
class IScanCollector {
 public:
  virtual ~IScanCollector() = default;
  virtual int restartScan() = 0;
  virtual int getScanStatus(LONG& services, LONG& pmtCount, LONG& patPresent, LONG& sdtPresent,
                            LONG& batPresent) = 0;
  virtual int GetServiceCount(LONG& count) = 0;
  virtual int pauseScan() = 0;
  virtual int stopScan() = 0;
  // 0 when records were built.
  virtual int SetServiceList(LONG count, DWORD networkType) = 0;
  // Copies of the records SetServiceList built.
  virtual std::vector<std::unique_ptr<CBdaProgItem>> TakeServices() = 0;
  // What the NIT says of the delivery of the transport stream (CProgramListApp's
  // GetDeliveryDetails); FALSE when it says nothing.
  virtual BOOL GetDeliveryDetails(WORD /*onid*/, WORD /*tsid*/, platform::DeliveryDetails&) {
    return FALSE;
  }
};

using ScanRecords = std::vector<std::unique_ptr<CBdaProgItem>>;

class CProgramListApp;

// The collector of the program: the SI client of the scan, which must outlive it.
class CProgramListCollector : public IScanCollector {
 public:
  explicit CProgramListCollector(CProgramListApp& app) : m_app(app) {}
  int restartScan() override;
  int getScanStatus(LONG& services, LONG& pmtCount, LONG& patPresent, LONG& sdtPresent,
                    LONG& batPresent) override;
  int GetServiceCount(LONG& count) override;
  int pauseScan() override;
  int stopScan() override;
  int SetServiceList(LONG count, DWORD networkType) override;
  std::vector<std::unique_ptr<CBdaProgItem>> TakeServices() override;
  BOOL GetDeliveryDetails(WORD onid, WORD tsid, platform::DeliveryDetails& details) override;

 private:
  CProgramListApp& m_app;
};

// What the scan reports. Called on the scan thread: implementations post and return.
class IScanSink {
 public:
  virtual ~IScanSink() = default;
  virtual void OnSignal(LONG strength, LONG quality, BOOL locked) = 0;
  // The count of services found so far; pleaseWait while the collector is still busy.
  virtual void OnStatus(int servicesFound, BOOL pleaseWait) = 0;
  virtual void OnProgress(int percent) = 0;
  // The scan details ("ShowScanState"): line 1 the tables, line 2 the transponder.
  virtual void OnDetails(int line, const std::string& text) = 0;
  // The services of one transponder with the block it was tuned with.
  virtual void OnServices(std::shared_ptr<ScanRecords> records, const DVBParam& block) = 0;
  // The scan ended: complete (every transponder tried) or stopped by the user.
  virtual void OnFinished(BOOL complete) = 0;
};

// A chosen cable symbol rate: kS/s and modulation value.
struct ScanRate {
  LONG symbolRate;
  LONG modulation;
};

// Everything a scan works on, copied when the scan starts.
struct ScanJob {
  DWORD networkType = CBdaProgItem::NETWORK_DVB_S;
  // Every transponder of the list (each block as the fields show it when it is selected), or
  // only `fields`.
  BOOL allFrequencies = TRUE;
  std::vector<DVBParam> transponders;
  DVBParam fields{};
  // DVB-C: each transponder is tried with these rates in turn until one gives services.
  std::vector<ScanRate> rates;
  BOOL fastScan = TRUE;
  BOOL showState = FALSE;
  // DVB-T: -1 no offset; 0 a first pass 166 kHz above each frequency, then one 166 kHz below.
  int offsetPass = -1;
  // DVB-T: the receiver has DVB-T2, for the entries not marked DVB-T2 after DVB-T.
  BOOL tryT2 = FALSE;
};

class CChannelScan {
 public:
  enum State : int { STATE_IDLE = -1, STATE_TUNED = 0, STATE_LOCK_CHECK = 1, STATE_COLLECTING = 2,
                     STATE_FINISHED = 3 };
  static constexpr DWORD kCheckMs = 500;
  static constexpr DWORD kWaitMs = 250;
  static constexpr DWORD kNoLockMs = 2500;
  static constexpr DWORD kNoLockDvbS2Ms = 7000;
  static constexpr DWORD kBatWaitMs = 12000;
  static constexpr DWORD kTimeoutMs = 25000;
  static constexpr DWORD kSignalMs = 500;
  static constexpr LONG kOffsetKHz = 166;

  CChannelScan(IScanTuner& tuner, IScanCollector& collector, IScanSink& sink);

  // Starts a scan; FALSE while one runs. An "all frequencies" scan of an empty list ends at
  // once, complete, at 100 %.
  BOOL Start(const ScanJob& job);
  // The user's stop: the next step ends the scan.
  void RequestStop();
  // One cycle of the scan thread (every 100 ms).
  void Step();

  BOOL IsRunning() const;
  int GetState() const;
  int ServicesFound() const;
  // The offset pass the next scan starts with (the second pass resets it to 0).
  int OffsetPass() const;

 private:
  DVBParam CurrentBlock() const;
  void Tune(DWORD now);
  // DVB-T gave the entry up, and DVB-T2 is still to try.
  bool TriesT2Next() const;
  // The block with what the NIT says of the delivery of the services' transport stream.
  DVBParam WithNetworkDelivery(DVBParam block, const ScanRecords& records);
  // Each returns true when the transponder is done.
  bool CheckLock(DWORD now);
  bool Collect(DWORD now);
  void NextTransponder(DWORD now);
  void EndOfScan(bool complete, DWORD now);
  void Finish(bool complete);
  void ShowStatus();
  int Percent() const;
  size_t RateCount() const { return m_job.rates.empty() ? 1 : m_job.rates.size(); }

  IScanTuner& m_tuner;
  IScanCollector& m_collector;
  IScanSink& m_sink;
  mutable std::mutex m_lock;

  ScanJob m_job;
  bool m_running = false;      // between the two presses of Scan
  bool m_scanSwitch = false;   // a scan is active
  int m_state = STATE_IDLE;
  DWORD m_next = 0;            // next check
  DWORD m_tuneTick = 0;        // of the tune, then of the lock
  DWORD m_signalDue = 0;
  size_t m_index = 0;          // transponder
  size_t m_rateStep = 0;
  bool m_t2Try = false;        // the entry is tuned as DVB-T2 after DVB-T
  int m_servicesThisTransponder = 0;
  int m_servicesFound = 0;
  int m_statusCycle = 0;
  DVBParam m_tuned{};
};
