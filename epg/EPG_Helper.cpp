#include "epg/EPG_Helper.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <array>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>

#include "epg/EpgFiles.h"
#include "epg/LiveServices.h"
#include "foundation/MessageWait.h"
#include "foundation/system/SystemInfo.h"
#include "foundation/Trace.h"
#include "graph/FilterGraph.h"
#include "platform/media/ISectionSource.h"
#include "platform/media/SectionStream.h"
#include "platform/threads/HandOver.h"
#include "platform/threads/Wait.h"
#include "platform/ts/Psi.h"
#include "platform/ts/Section.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"
#include "si/DVBTime.h"
#include "si/DvbText.h"

namespace {

constexpr size_t kSectionBuffer = 0x1000;
constexpr int kFirstEvent = 14;
constexpr int kCrcBytes = 4;

std::string EpgFolder() { return glbSettings ? glbSettings->m_strEpgPath : std::string(); }

bool FromBcd(BYTE bcd, int limit, int& value) {
  if ((bcd >> 4) > 9 || (bcd & 0x0F) > 9) return false;
  value = (bcd >> 4) * 10 + (bcd & 0x0F);
  return value < limit;
}

// The two last decimal digits of the value.
void PutTwo(char* at, int value) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  std::memcpy(at, kPairs + 2 * (value % 100), 2);
}

// Whether every byte is printable ASCII (0x20-0x7E), sixteen bytes at a time: the texts of
// most events are, and their check is on the collector's hot path.
bool PrintableAscii(const BYTE* bytes, size_t length) {
  typedef BYTE Bytes16 __attribute__((vector_size(16)));
  Bytes16 outside{};
  const auto check = [&outside](const BYTE* at) {
    Bytes16 chunk;
    std::memcpy(&chunk, at, sizeof chunk);
    outside |= reinterpret_cast<Bytes16>((chunk < 0x20) | (chunk > 0x7E));
  };
  if (length >= sizeof(Bytes16)) {
    for (size_t i = 0; i + sizeof(Bytes16) <= length; i += sizeof(Bytes16)) check(bytes + i);
    check(bytes + length - sizeof(Bytes16));  // the rest, overlapping the last whole chunk
  } else {
    BYTE padded[sizeof(Bytes16)];
    std::memset(padded, ' ', sizeof padded);
    if (length) std::memcpy(padded, bytes, length);
    check(padded);
  }
  uint64_t halves[2];
  std::memcpy(halves, &outside, sizeof halves);
  return (halves[0] | halves[1]) == 0;
}

// The text of a DVB string, trimmed: a view of the string's own bytes when they are printable
// ASCII, which reads as itself in every table a text without selector may use; else a view of
// `buffer`, which takes the decoded text.
std::string_view TextOf(const BYTE* bytes, size_t length, si::DvbLineBreaks lineBreaks,
                        std::string& buffer) {
  if (PrintableAscii(bytes, length))
    return EpgTrimView({reinterpret_cast<const char*>(bytes), length});
  buffer = si::DecodeDvbText(bytes, length, lineBreaks);
  return EpgTrimView(buffer);
}

// The duration as CDVBTime::FormatDuration gives it ("%02d:%02d" into text[0..4]), without a
// formatted print; false for BCD that is not valid, which CDVBTime formats instead.
bool DurationChars(BYTE hoursBcd, BYTE minutesBcd, BYTE secondsBcd, char* text) {
  int hours = 0, minutes = 0, seconds = 0;
  if (!FromBcd(hoursBcd, 100, hours) || !FromBcd(minutesBcd, 60, minutes) ||
      !FromBcd(secondsBcd, 60, seconds)) {
    return false;
  }
  if (seconds >= 30 && ++minutes == 60) {
    minutes = 0;
    ++hours;
  }
  if (hours > 99) return false;
  PutTwo(text, hours);
  text[2] = ':';
  PutTwo(text + 3, minutes);
  return true;
}

// Events of a section share their day: the last date conversion is kept per thread.
void DateOfMjd(DWORD mjd, int& year, int& month, int& day) {
  thread_local DWORD lastMjd = 0xFFFFFFFF;
  thread_local int lastYear = 0, lastMonth = 0, lastDay = 0;
  if (mjd != lastMjd) {
    CDVBTime::MJDToDate(mjd, lastYear, lastMonth, lastDay);
    lastMjd = mjd;
  }
  year = lastYear;
  month = lastMonth;
  day = lastDay;
}

// The local start of an event as CDVBTime gives it ("%Y%m%d" into date[0..7], "%02d:%02d" into
// time[0..4], the day of week), computed directly; false for a start that is not a valid time,
// which CDVBTime formats instead.
bool StartChars(DWORD mjd, BYTE hourBcd, BYTE minuteBcd, BYTE secondBcd, int32_t offset,
                char* date, char* time, int32_t& dayOfWeek) {
  int hour = 0, minute = 0, second = 0, year = 0, month = 0, day = 0;
  DateOfMjd(mjd, year, month, day);
  if (!FromBcd(hourBcd, 24, hour) || !FromBcd(minuteBcd, 60, minute) ||
      !FromBcd(secondBcd, 60, second) || year < CDVBTime::kFirstYear ||
      year > CDVBTime::kLastYear) {
    return false;
  }
  int moment = hour * 3600 + minute * 60 + second + offset;
  int days = moment / 86400;
  moment %= 86400;
  if (moment < 0) {
    moment += 86400;
    --days;
  }
  const DWORD localMjd = static_cast<DWORD>(int64_t(mjd) + days);
  if (localMjd != mjd) DateOfMjd(localMjd, year, month, day);
  PutTwo(time, moment / 3600);
  time[2] = ':';
  PutTwo(time + 3, moment / 60 % 60);
  PutTwo(date, year / 100);
  PutTwo(date + 2, year);
  PutTwo(date + 4, month);
  PutTwo(date + 6, day);
  // MJD 0 was a Wednesday.
  dayOfWeek = static_cast<int32_t>((localMjd + 2) % 7 + 1);
  return true;
}

}  // namespace

void EventStartTexts(DWORD mjd, BYTE hourBcd, BYTE minuteBcd, BYTE secondBcd, int32_t offset,
                     std::string& time, std::string& date, int32_t& dayOfWeek) {
  char dateChars[8], timeChars[5];
  if (StartChars(mjd, hourBcd, minuteBcd, secondBcd, offset, dateChars, timeChars, dayOfWeek)) {
    time.assign(timeChars, sizeof timeChars);
    date.assign(dateChars, sizeof dateChars);
    return;
  }
  CDVBTime dvbTime;
  dvbTime.SetTime(mjd, hourBcd, minuteBcd, secondBcd, offset);
  time = dvbTime.FormatTime(FALSE);
  date = dvbTime.FormatDate();
  dayOfWeek = dvbTime.GetDayOfWeek();
}

// ---------------------------------------------------------------------------------------------
// CSectionFilter

CSectionFilter::~CSectionFilter() {
  ResetFilter();
  StopAndWait(302);
}

void CSectionFilter::SetFilter(int pid, int tableId, CFilterGraph* graph, Callback callback,
                               void* data, int user) {
  m_pFilterGraph = graph;
  m_pCallback = callback;
  m_pData = data;
  m_nUser = user;
  if (IsRunning()) {
    TraceMsg("CSectionFilter::SetFilter() Warning! Thread already running!");
    return;
  }
  m_nPid = pid;
  m_nTableId = tableId;
  m_bStop = 0;
  Start(THREAD_PRIORITY_NORMAL);
}

void CSectionFilter::SignalStop() {
  if (!IsRunning()) return;
  m_bStop = 1;
  std::lock_guard<std::mutex> guard(m_StreamLock);
  if (m_pStream) m_pStream->DataReady().Set();
}

void CSectionFilter::ResetFilter() {
  SignalStop();
  // The reader checks its stop word at least every 201 ms; Stop waits for it to end.
  if (GetState() != STATE_STOPPED) {
    Stop(302);
    if (GetState() != STATE_STOPPED) TraceMsg("Long way to ResetFilter");
  }
  m_nPid = -1;
  m_nTableId = -1;
  m_pCallback = nullptr;
  m_pFilterGraph = nullptr;
  m_pData = nullptr;
}

int CSectionFilter::Run() {
  CFilterGraph* graph = m_pFilterGraph;
  if (!graph) {
    TraceErr("CSectionFilter::Run() pFilterGraph = NULL");
    return 0;
  }
  platform::media::ISectionSource* source = nullptr;
  graph->LockMpeg2Data(source);
  if (!source) {
    graph->UnlockMpeg2Data(source);
    TraceErr("CSectionFilter::Run() IID_IMpeg2Data Failed");
    return 0;
  }
  const int pid = m_nPid.load();
  const int tableId = m_nTableId.load();
  std::shared_ptr<platform::media::SectionStream> stream =
      source->OpenSectionStream(static_cast<uint32_t>(pid), static_cast<uint8_t>(tableId), 0xFF);
  graph->UnlockMpeg2Data(source);
  if (!stream) {
    TraceErr(" GetStreamOfSections Failed");
    return 0;
  }
  {
    std::lock_guard<std::mutex> guard(m_StreamLock);
    m_pStream = stream;
  }
  std::vector<uint8_t> buffer(kSectionBuffer);
  while (IsRunning() && m_bStop.load() == 0) {
    size_t length = 0;
    const platform::media::Result read = stream->Read(buffer.data(), buffer.size(), &length);
    if (read == platform::media::Result::BufferTooSmall) {
      // A section never exceeds 4096 bytes; one that claims to cannot be a section.
      std::vector<uint8_t> dropped;
      stream->Read(dropped);
      TraceErr("CSectionFilter::Run() Error: SupplyDataBuffer");
      continue;
    }
    if (platform::media::Failed(read) || length == 0) {
      if (!IsRunning() || m_bStop.load() != 0) {
        TraceMsg("CSectionFilter::Run() Exit Thread(new)!");
        break;
      }
      (void)stream->DataReady().Wait(201);
      continue;
    }
    int stopRequest = 0;
    Callback callback = m_pCallback;
    if (callback) {
      callback(buffer.data(), static_cast<int>(length), m_pData, m_nUser, &stopRequest);
    }
    if (stopRequest) m_bStop = 1;
  }
  TraceMsg("%04X: CleanUp SectionFilterThread", static_cast<unsigned>(tableId));
  {
    std::lock_guard<std::mutex> guard(m_StreamLock);
    m_pStream.reset();
  }
  // The source may have gone with its graph meanwhile: close only on the one still held.
  platform::media::ISectionSource* current = nullptr;
  graph->LockMpeg2Data(current);
  if (current == source) current->CloseSectionStream(stream);
  graph->UnlockMpeg2Data(current);
  stream->Close();
  return 0;
}

// ---------------------------------------------------------------------------------------------
// CEPG_Helper

CEPG_Helper::CEPG_Helper(CProgramServices& services) : m_services(services) {
  Start(-1, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, nullptr, 0);
}

CEPG_Helper::~CEPG_Helper() {
  Reset();
  m_Writer.StopAndWait(444);
}

std::unique_ptr<IEpgHelper> MakeEpgHelper(CProgramServices& services) {
  return std::make_unique<CEPG_Helper>(services);
}

// The info view's forwarders belong to the GUI thread; readers and graph threads queue them.
// The main window is looked up when the call runs, so a window gone meanwhile is not used; the
// call may run after the collector, so it keeps only the services' address.
void CEPG_Helper::OnGuiThread(std::function<void(IMainFrame*)> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  CProgramServices* services = &m_services;
  if (QThread::currentThread() == app->thread()) {
    if (IMainFrame* frame = LiveMainWindow(services)) call(frame);
    return;
  }
  QMetaObject::invokeMethod(
      app,
      platform::HandedOver([services, call = std::move(call)] {
        if (IMainFrame* frame = LiveMainWindow(services)) call(frame);
      }),
      Qt::QueuedConnection);
}

void CEPG_Helper::PostExecCmd(UINT command) {
  IMainFrame* frame = LiveMainWindow(&m_services);
  if (frame) frame->PostFrameMessage(glbSettings->m_uMsgExecCmd, command, 0);
}

void CEPG_Helper::Start(int serviceId, int onid, int tsid, int fourthKeyWord, int orbitalPosition,
                        CFilterGraph* graph, int graphType) {
  Reset();
  m_iServiceId = serviceId;
  m_wONID = onid & 0xFFFF;
  m_wTSID = tsid & 0xFFFF;
  m_wFourth = fourthKeyWord & 0xFFFF;
  m_wOrbital = orbitalPosition & 0xFFFF;
  m_eTypeGraph = graphType;
  m_iUtcOffset = GetUtcOffset();
  // Reset has cleared the flags, the first ids and the pair (and told the main window).
  m_bCancel = 0;
  if (graph) {
    if (!IsTodayEPGFile(serviceId, onid, tsid, fourthKeyWord, orbitalPosition, graphType)) {
      m_ExtendedFilter.SetFilter(kEitPid, kTableSchedule, graph, &SectionCallback, this,
                                 kTableSchedule);
    }
    m_ShortFilter.SetFilter(kEitPid, kTablePresentFollowing, graph, &SectionCallback, this,
                            kTablePresentFollowing);
  } else {
    TraceMsg("CEPG_Helper::Start() EXTENDED pFilterGraph = NULL");
    TraceMsg("CEPG_Helper::Start() SHORT pFilterGraph = NULL");
  }
  m_bStarted = 1;
}

void CEPG_Helper::Stop() {
  m_ExtendedFilter.SignalStop();
  m_ShortFilter.SignalStop();
  if (m_bStarted.load()) {
    m_bCancel = 1;
    WaitWithMessages(5);
  }
  m_bStarted = 0;
}

void CEPG_Helper::StopWriter() {
  // The writer walks the services: it ends (it checks cancel per service and per event) and is
  // joined before anything touches them.
  if (m_Writer.GetState() != CWorkerThread::STATE_STOPPED) m_Writer.StopAndWait(444);
}

void CEPG_Helper::Reset() {
  m_bCancel = 1;
  TraceMsg("Reset Filter EXTENDED");
  m_ExtendedFilter.ResetFilter();
  TraceMsg("Reset Filter SHORT   ");
  m_ShortFilter.ResetFilter();
  StopWriter();
  m_iUtcOffset = 0;
  m_iServiceId = -1;
  m_wONID = m_wTSID = m_wFourth = m_wOrbital = 0xFFFF;
  m_bWaitForFirst = 1;
  m_bFilesWritten = 0;
  m_bScheduleSeen = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_wFirstEventId = 0xFFFF;
    m_wFirstServiceId = 0xFFFF;
    DeleteAllServices();
  }
  ClearPresentFollowing();
  m_bStarted = 0;
}

void CEPG_Helper::StartWriteEPGFiles() {
  m_bCancel = 0;
  m_Writer.Start(THREAD_PRIORITY_BELOW_NORMAL);
}

void CEPG_Helper::ClearPresentFollowing() {
  std::array<PROGRAM_INFO, 2> pair;
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    for (PROGRAM_INFO& info : m_PF) {
      info.Name.clear();
      info.Text.clear();
      info.TimeText.clear();
      info.Percent = 0;
      info.Flag &= ~0xFFFF;
    }
    pair[0] = m_PF[0];
    pair[1] = m_PF[1];
    ++*m_pPfClears;
  }
  OnGuiThread([pair](IMainFrame* frame) { frame->SetInfoEpgEvents(pair.data(), 2, FALSE); });
  PostExecCmd(CMD_INFOREPAINT);
}

size_t CEPG_Helper::CountServices() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return m_Services.size();
}

size_t CEPG_Helper::CountEvents(int serviceId) const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  auto it = m_Services.find(static_cast<uint16_t>(serviceId));
  return it == m_Services.end() ? 0 : it->second->Count();
}

std::vector<DVB_EXTENDED_EVENT> CEPG_Helper::GetEvents(int serviceId) const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  std::vector<DVB_EXTENDED_EVENT> events;
  auto it = m_Services.find(static_cast<uint16_t>(serviceId));
  if (it != m_Services.end()) {
    for (size_t i = 0; i < it->second->Count(); ++i) events.push_back(it->second->Event(i));
  }
  return events;
}

std::string CEPG_Helper::GenerateKey(int serviceId) const {
  return GenerateEpgKey(m_wONID.load(), m_wTSID.load(), serviceId, m_wFourth.load(),
                        m_wOrbital.load(), m_eTypeGraph.load());
}

BOOL CEPG_Helper::IsTodayEPGFile(int serviceId, int onid, int tsid, int fourthKeyWord,
                                 int orbitalPosition, int graphType) {
  const std::string key =
      GenerateEpgKey(onid, tsid, serviceId, fourthKeyWord, orbitalPosition, graphType);
  if (key.empty()) return FALSE;
  const std::string folder = m_strFolder.empty() ? EpgFolder() : m_strFolder;
  if (!IsTodayPage(folder + key + ".htm")) return FALSE;
  PostExecCmd(CMD_EPGBUTTONON);
  return TRUE;
}

int CEPG_Helper::SectionCallback(const BYTE* section, int length, void* data, int user,
                                 int* stopRequest) {
  return static_cast<CEPG_Helper*>(data)->ProcessEPG(section, length, user, stopRequest);
}

int CEPG_Helper::ProcessEPG(const BYTE* section, int length, int tableId, int* stopRequest) {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  if (!section || length < 15) return 0;
  const int serviceId = platform::ts::SectionTableIdExtension(section);
  if (tableId == kTablePresentFollowing && serviceId != m_iServiceId.load()) return 1;
  if (length < 20) return 0;
  const int sectionNumber = platform::ts::SectionNumber(section);
  // A section's events are all of its service: the list is looked up (or made) once.
  CService* service = nullptr;
  // Events end before the CRC; a header or descriptor loop that would reach it is not read.
  platform::ts::EventLoop events(section + kFirstEvent, size_t(length - kFirstEvent - kCrcBytes));
  platform::ts::EventEntry e;
  while (events.Next(&e)) {
    if (m_bCancel.load()) return 0;
    const int eventId = e.eventId;
    const DWORD mjd = DWORD(e.startTime[0]) << 8 | e.startTime[1];

    // Decoded into the collector's one work event, whose buffers stay; the list keeps a copy.
    WorkEvent& event = m_WorkEvent;
    char* key = event.sortKeyChars;  // the start date, then the start time
    if (StartChars(mjd, e.startTime[2], e.startTime[3], e.startTime[4], m_iUtcOffset.load(), key,
                   key + 8, event.fields.DayOfWeek)) {
      event.fields.StartDate = {key, 8};
      event.fields.StartTime = {key + 8, 5};
      event.fields.SortKey = {key, 13};
    } else {
      EventStartTexts(mjd, e.startTime[2], e.startTime[3], e.startTime[4], m_iUtcOffset.load(),
                      event.startTime, event.startDate, event.fields.DayOfWeek);
      event.sortKey.assign(event.startDate).append(event.startTime);
      event.fields.StartDate = event.startDate;
      event.fields.StartTime = event.startTime;
      event.fields.SortKey = event.sortKey;
    }
    if (DurationChars(e.duration[0], e.duration[1], e.duration[2], event.durationChars)) {
      event.fields.Duration = {event.durationChars, 5};
    } else {
      event.duration = CDVBTime::FormatDuration(e.duration[0], e.duration[1], e.duration[2]);
      event.fields.Duration = event.duration;
    }
    event.fields.SectionNumber = sectionNumber;
    event.fields.EventId = static_cast<uint16_t>(eventId);

    if (tableId == kTableSchedule) {
      if (m_bWaitForFirst.load()) {
        m_wFirstEventId = eventId;
        m_wFirstServiceId = serviceId;
        m_bWaitForFirst = 0;
        m_bScheduleSeen = 1;
      } else if (eventId == m_wFirstEventId && serviceId == m_wFirstServiceId) {
        PostExecCmd(CMD_EPGWRITEFILES);
        if (stopRequest) *stopRequest = 1;
        TraceMsg("CEPG_Helper::ProcessEPG() Reset EPG Extended Filter!");
        return 1;
      }
    }

    // An event whose descriptors run past the section is not decoded; it is the section's last.
    if (!e.infoFits) continue;
    if (!DecodeEventDescriptors(e.info, e.infoLength, event, serviceId, tableId)) return 0;
    if (tableId == kTableSchedule) {
      if (!service) service = &ServiceOf(serviceId);
      service->AddEvent(event.fields);
    }
  }
  return 1;
}

BOOL CEPG_Helper::DecodeEventDescriptors(const BYTE* loop, int length, WorkEvent& event,
                                         int serviceId, int tableId) {
  event.fields.Name = event.fields.Text = event.fields.ExtendedText = {};
  event.extendedJoined = false;
  // A descriptor longer than what is left of the loop ends it.
  platform::ts::DescriptorLoop descriptors(loop, size_t(length));
  platform::ts::Descriptor d;
  while (descriptors.Next(&d)) {
    if (m_bCancel.load()) return FALSE;
    if (d.tag == 0x4D) {
      DecodeShortEventDscr(d.body, d.length, event);
      if (tableId == kTablePresentFollowing && serviceId == m_iServiceId.load() &&
          UpdatePresentFollowing(event.fields)) {
        const std::array<PROGRAM_INFO, 2> pair = {m_PF[0], m_PF[1]};
        OnGuiThread([pair, clears = m_pPfClears, seen = m_pPfClears->load()](IMainFrame* frame) {
          if (clears->load() != seen) return;
          frame->SetEpgInfoValid(TRUE);
          frame->SetInfoEpgEvents(pair.data(), 2, TRUE);
        });
      }
    } else if (d.tag == 0x4E) {
      DecodeExtendedEventDscr(d.body, d.length, event);
    }
  }
  event.fields.ExtendedText = EpgTrimView(event.fields.ExtendedText);
  return m_bCancel.load() ? FALSE : TRUE;
}

void CEPG_Helper::DecodeShortEventDscr(const BYTE* payload, int length, WorkEvent& event) {
  platform::ts::ShortEvent body;
  if (length < 0 || !platform::ts::ReadShortEvent(payload, size_t(length), &body)) return;
  event.fields.Name = TextOf(body.name, body.nameLength, si::DvbLineBreaks::Drop, event.name);
  if (!body.text) return;
  event.fields.Text = TextOf(body.text, body.textLength, si::DvbLineBreaks::Keep, event.text);
}

BOOL CEPG_Helper::DecodeExtendedEventDscr(const BYTE* payload, int length, WorkEvent& event) {
  if (!payload) {
    TraceErr("CEPG_Helper::DecodeExtendedEventDscr() pDescr == NULL");
    return FALSE;
  }
  if (length < 5) {
    TraceErr("CEPG_Helper::DecodeExtendedEventDscr() bLen < 5");
    return FALSE;
  }
  const int itemsLength = payload[4];
  int at = 5 + itemsLength;
  // Items that reach the payload's end leave no room for a text length.
  if (at >= length) return FALSE;
  const BYTE* text = payload + at + 1;
  const size_t textLength = static_cast<size_t>(std::min<int>(payload[at], length - at - 1));
  const bool plain = PrintableAscii(text, textLength);
  // The texts of an event's descriptors are joined; a single plain one stays in the section.
  if (plain && !event.extendedJoined && event.fields.ExtendedText.empty()) {
    event.fields.ExtendedText = {reinterpret_cast<const char*>(text), textLength};
    return TRUE;
  }
  if (!event.extendedJoined) {
    event.extendedText.assign(event.fields.ExtendedText);
    event.extendedJoined = true;
  }
  if (plain)
    event.extendedText.append(reinterpret_cast<const char*>(text), textLength);
  else
    event.extendedText += si::DecodeDvbText(text, textLength, si::DvbLineBreaks::Drop);
  event.fields.ExtendedText = event.extendedText;
  return TRUE;
}

BOOL CEPG_Helper::UpdatePresentFollowing(const EpgEventFields& event) {
  PROGRAM_INFO& slot = m_PF[event.SectionNumber % 2];
  if (slot.Name == event.Name && slot.Text == event.Text &&
      slot.Percent == event.SectionNumber && (slot.Flag & 0xFFFF) == event.EventId &&
      slot.TimeText == event.StartTime) {
    return FALSE;
  }
  slot.Name = event.Name;
  slot.Text = event.Text;
  slot.Percent = event.SectionNumber;
  slot.Flag = (slot.Flag & ~0xFFFF) | event.EventId;
  slot.TimeText = event.StartTime;
  return TRUE;
}

CService& CEPG_Helper::ServiceOf(int serviceId) {
  // A schedule sends a service's sections in runs: the last one found is asked first.
  if (m_pLastService && m_pLastService->m_iServiceId == serviceId) return *m_pLastService;
  std::unique_ptr<CService>& service = m_Services[static_cast<uint16_t>(serviceId)];
  if (!service) {
    service = std::make_unique<CService>();
    service->m_iServiceId = serviceId;
  }
  m_pLastService = service.get();
  return *service;
}

void CEPG_Helper::DeleteAllServices() {
  m_pLastService = nullptr;
  m_Services.clear();
}

void CEPG_Helper::WriteAllFiles() {
  TraceMsg("CEPG_Helper::Run() Begin writing of EPG files!");
  const std::string folder = m_strFolder.empty() ? EpgFolder() : m_strFolder;
  struct tm today {};
  const time_t now = std::time(nullptr);
  localtime_r(&now, &today);
  std::vector<uint16_t> ids;
  {
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    for (const auto& entry : m_Services) ids.push_back(entry.first);
  }
  for (uint16_t id : ids) {
    std::string page, path;
    {
      std::lock_guard<std::recursive_mutex> guard(m_Lock);
      if (m_bCancel.load()) {
        TraceMsg("CEPG_Helper::Run() thread will be cancel!");
        break;
      }
      auto it = m_Services.find(id);
      if (it == m_Services.end()) continue;
      it->second->Sort();
      const std::string key = GenerateKey(it->second->m_iServiceId);
      if (key.empty()) continue;
      path = folder + key + ".htm";
      page = BuildEpgPage(key, *it->second, today.tm_mday);
    }
    if (m_bCancel.load()) {
      TraceMsg("CEPG_Helper::WriteEPGFile() function will be cancel!");
      break;
    }
    WriteEpgPageFile(path, page);
  }
  // Cancelled or not, the pass ends alike: the collection starts over from the first event.
  IsTodayEPGFile(m_iServiceId.load(), m_wONID.load(), m_wTSID.load(), m_wFourth.load(),
                 m_wOrbital.load(), m_eTypeGraph.load());
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  m_wFirstEventId = 0xFFFF;
  m_wFirstServiceId = 0xFFFF;
  m_bFilesWritten = 1;
  m_bWaitForFirst = 1;
  m_bCancel = 0;
  DeleteAllServices();
  TraceMsg("CEPG_Helper::Run() All Files written!");
}

int CEPG_Helper::Writer::Run() {
  m_owner.WriteAllFiles();
  return 0;
}
