// The guide collector: reads the event information tables (PID 0x12) of the transport stream
// the current digital or network graph receives through two section readers, keeps one sorted
// event list per service from the schedule table (0x50), reports the current service's
// present/following pair (table 0x4E) to the main window, and, once the schedule has come
// round, writes one page per service into the guide folder on its writer thread (posted as
// CMD_EPGWRITEFILES and started by the dispatcher through StartWriteEPGFiles).
//
// Sections are outside input: every event is decoded only when its header and descriptor loop
// end before the CRC, and every descriptor only within its own bytes.
//
// Threads: Start, Stop and Reset run on the caller's thread (graph threads or the GUI thread);
// ProcessEPG runs on the reader threads under the collector's lock, and queues the
// present/following pair for the main window's info view onto the GUI thread; the writer walks the
// services under the same lock, service by service. Reset and destruction end and join the
// readers and the writer before the services go.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "epg/EpgEvent.h"
#include "foundation/WorkerThread.h"
#include "seams/ProgramInfo.h"
#include "settings/EpgHelperApi.h"

class CFilterGraph;
class CProgramServices;
class IMainFrame;
namespace platform::media {
class SectionStream;
}

// One section reader: a stream of the PID's sections of one table id from the graph's section
// source, handed section by section to the callback on the reader's thread.
class CSectionFilter : public CWorkerThread {
 public:
  // Returns 1 when the section was taken; sets *stopRequest to end the reader.
  using Callback = int (*)(const BYTE* section, int length, void* data, int user,
                           int* stopRequest);

  ~CSectionFilter() override;

  void SetFilter(int pid, int tableId, CFilterGraph* graph, Callback callback, void* data,
                 int user);
  // Asks the reader to end and wakes it.
  void SignalStop();
  // Ends the reader (waiting for it) and forgets the graph and the callback.
  void ResetFilter();

  int GetPid() const { return m_nPid.load(); }

 protected:
  int Run() override;

 private:
  std::atomic<int> m_nPid{-1};
  std::atomic<int> m_nTableId{-1};
  std::atomic<int> m_bStop{1};
  CFilterGraph* m_pFilterGraph = nullptr;
  Callback m_pCallback = nullptr;
  void* m_pData = nullptr;
  int m_nUser = 0;
  std::mutex m_StreamLock;
  std::shared_ptr<platform::media::SectionStream> m_pStream;  // while the reader runs
};

class CEPG_Helper : public IEpgHelper {
 public:
  // Table ids of the two readers.
  static constexpr int kTablePresentFollowing = 0x4E;
  static constexpr int kTableSchedule = 0x50;
  static constexpr int kEitPid = 0x12;

  // The main window is found through the services, which must outlive the collector; it is told
  // only while they are the program's (not while the settings object is built or destroyed).
  explicit CEPG_Helper(CProgramServices& services);
  ~CEPG_Helper() override;
  CEPG_Helper(const CEPG_Helper&) = delete;
  CEPG_Helper& operator=(const CEPG_Helper&) = delete;

  // IEpgHelper.
  void Start(int serviceId, int onid, int tsid, int fourthKeyWord, int orbitalPosition,
             CFilterGraph* graph, int graphType) override;
  void Stop() override;
  void Reset() override;
  bool IsRunning() const override { return m_bStarted.load() != 0; }
  void ClearPresentFollowing() override;
  void StartWriteEPGFiles() override;

  // The section callback of both readers (also for tests and benchmarks): 1 when the section
  // was taken, 0 on error or cancel.
  int ProcessEPG(const BYTE* section, int length, int tableId, int* stopRequest);
  // Writes every collected service's page now, on the caller's thread (the writer's body).
  void WriteAllFiles();
  // TRUE when the service's page was written today; shows the guide button then.
  BOOL IsTodayEPGFile(int serviceId, int onid, int tsid, int fourthKeyWord, int orbitalPosition,
                      int graphType);
  std::string GenerateKey(int serviceId) const;
  // The folder the pages go to; empty (the default) takes the settings' guide folder.
  void SetFolder(const std::string& folder) { m_strFolder = folder; }

  // What the guide window's update watches.
  BOOL IsScheduleSeen() const { return m_bScheduleSeen.load(); }
  BOOL AreFilesWritten() const { return m_bFilesWritten.load(); }
  BOOL IsWriterRunning() const { return m_Writer.IsRunning(); }
  // Number of services and events held (copy of the counts).
  size_t CountServices() const;
  size_t CountEvents(int serviceId) const;
  // Copies of a service's events in list order.
  std::vector<DVB_EXTENDED_EVENT> GetEvents(int serviceId) const;
  const CSectionFilter& ScheduleReader() const { return m_ExtendedFilter; }
  const CSectionFilter& PresentFollowingReader() const { return m_ShortFilter; }

 private:
  class Writer : public CWorkerThread {
   public:
    explicit Writer(CEPG_Helper& owner) : m_owner(owner) {}
    ~Writer() override { StopAndWait(444); }

   protected:
    int Run() override;

   private:
    CEPG_Helper& m_owner;
  };

  static int SectionCallback(const BYTE* section, int length, void* data, int user,
                             int* stopRequest);
  // The event being decoded (under m_Lock): its texts are views of the section, or of the
  // buffers where they had to be decoded or joined; the buffers are kept from event to event.
  struct WorkEvent {
    EpgEventFields fields;
    char sortKeyChars[13];  // a valid start: "%Y%m%d%H:%M"
    char durationChars[5];  // a valid duration: "%02d:%02d"
    std::string startTime, startDate, duration, sortKey;  // else as CDVBTime gives them
    std::string name, text, extendedText;
    bool extendedJoined = false;  // the extended text is in extendedText
  };

  BOOL DecodeEventDescriptors(const BYTE* loop, int length, WorkEvent& event, int serviceId,
                              int tableId);
  void DecodeShortEventDscr(const BYTE* payload, int length, WorkEvent& event);
  BOOL DecodeExtendedEventDscr(const BYTE* payload, int length, WorkEvent& event);
  BOOL UpdatePresentFollowing(const EpgEventFields& event);
  // The event list of the service, made when first needed (under m_Lock).
  CService& ServiceOf(int serviceId);
  void DeleteAllServices();
  void StopWriter();
  // Queues the call for the GUI thread with the main window as it is when the call runs.
  void OnGuiThread(std::function<void(IMainFrame*)> call);
  void PostExecCmd(UINT command);

  CProgramServices& m_services;
  CSectionFilter m_ShortFilter;
  CSectionFilter m_ExtendedFilter;
  mutable std::recursive_mutex m_Lock;  // one section at a time; the services; the pair
  PROGRAM_INFO m_PF[2];
  // Counts the clearings of the pair: an update queued for the GUI before the latest clearing
  // belongs to a service no longer shown and is dropped. Shared with the queued calls.
  std::shared_ptr<std::atomic<unsigned>> m_pPfClears = std::make_shared<std::atomic<unsigned>>(0);
  std::atomic<int32_t> m_iUtcOffset{0};
  std::atomic<int32_t> m_iServiceId{-1};
  std::atomic<int> m_wONID{0xFFFF}, m_wTSID{0xFFFF}, m_wOrbital{0xFFFF}, m_wFourth{0xFFFF};
  std::atomic<int> m_eTypeGraph{0};
  std::atomic<int> m_bCancel{0};
  std::atomic<int> m_bWaitForFirst{1};
  int m_wFirstEventId = 0xFFFF;
  int m_wFirstServiceId = 0xFFFF;
  std::atomic<int> m_bFilesWritten{0};
  std::atomic<int> m_bScheduleSeen{0};
  std::atomic<int> m_bStarted{0};
  std::map<uint16_t, std::unique_ptr<CService>> m_Services;
  CService* m_pLastService = nullptr;  // of m_Services, the one ServiceOf found last
  WorkEvent m_WorkEvent;
  std::string m_strFolder;
  Writer m_Writer{*this};
};

// The local start texts of an event (start time "%02d:%02d", date "%Y%m%d", day of week 1
// Monday to 7 Sunday) from its DVB start time and the UTC offset, as CDVBTime gives them;
// computed directly for valid times (the collector's hot path), through CDVBTime otherwise.
void EventStartTexts(DWORD mjd, BYTE hourBcd, BYTE minuteBcd, BYTE secondBcd, int32_t offset,
                     std::string& time, std::string& date, int32_t& dayOfWeek);

// The factory the settings object takes (SettingsServices::makeEpgHelper).
std::unique_ptr<IEpgHelper> MakeEpgHelper(CProgramServices& services);
