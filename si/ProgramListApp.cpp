/*
 * Runs a channel scan through the global SI controller and turns the tables it collected into
 * program records. restartScan empties the list and starts the scan, getScanStatus and
 * GetServiceCount report progress, and SetServiceList builds one record per PAT service. Each
 * record takes its identifiers and names from the SDT first, then PIDs from the PMT, then the
 * bouquet from the BAT; the later steps depend on the earlier ones. The table lists belong to the
 * controller, so the public methods that read them hold its lock throughout.
 */
#include "si/ProgramListApp.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "foundation/IniFile.h"
#include "foundation/Trace.h"
#include "platform/devices/Devices.h"
#include "si/BouquetAssociationTable.h"
#include "si/BouquetNameDescriptor.h"
#include "si/DataBroadcastIDDescriptor.h"
#include "si/DVBParam.h"
#include "si/DvbText.h"
#include "si/ExtensionDescriptor.h"
#include "si/NetworkInformationTable.h"
#include "si/ProgramAssociationTable.h"
#include "si/ProgramMapTable.h"
#include "si/SILibController.h"
#include "si/SatelliteDeliverySystemDescriptor.h"
#include "si/ServiceDescriptionTable.h"
#include "si/ServiceDescriptor.h"

namespace {

// Clients between their first restartScan and their destruction; guarded by the controller's
// lock for writers, read without it by those who accept a stale answer.
std::atomic<int> s_iActiveScans{0};

constexpr size_t kMaxBouquetNameChars = 254;
constexpr WORD kMHPDataBroadcastID = 0x00F0;

// Walks the controller's live list, so the caller must hold the controller's lock.
int CountTables(SiTableKind kind) {
  int n = 0;
  for (const CTableBase* t = glbSILibController.GetTableList(kind); t; t = t->m_pNextTable.get())
    ++n;
  return n;
}

// The network entry is no service: 10 entries including it give 9.
LONG PATServiceCount(const CProgramAssociationTable& pat) {
  return pat.m_iNumberOfServices - (pat.m_bHasNetworkPID ? 1 : 0);
}

// For other network types, records get no network or transport stream id from the SDT.
bool IsDVBNetworkType(DWORD networkType) { return networkType >= 1 && networkType <= 3; }

// The search starts behind the list head, which holds no descriptor itself. Only the first one
// with the tag is looked at: if it is of another class the result is null, even when a later one
// would fit.
template <class T>
const T* FirstDescriptor(const CDescriptorBase* head, BYTE tag) {
  for (const CDescriptorBase* d = head ? head->m_pNext.get() : nullptr; d; d = d->m_pNext.get())
    if (d->m_cDescriptorTag == tag) return dynamic_cast<const T*>(d);  // an error marker: none
  return nullptr;
}

CBdaProgItem::ServiceType ServiceTypeOf(BYTE dvbServiceType) {
  switch (dvbServiceType) {
    case 0x01: return CBdaProgItem::SERVICE_TV;
    case 0x02: return CBdaProgItem::SERVICE_RADIO;
    case 0x0C: return CBdaProgItem::SERVICE_DATA;
    default: return CBdaProgItem::SERVICE_NONE;
  }
}

// The fallback name is built from the record's ids, so these must be stored before the call. ONID
// 1, TSID 0x0441 and service 0x6DCA give "Service000104416DCA".
void TakeServiceDescriptor(CBdaProgItem& record, const CServiceDescriptor& d) {
  record.m_eServiceType = ServiceTypeOf(d.m_cServiceType);
  record.m_strServiceName = std::string(CIniFile::Trim(d.m_pServiceName));
  if (record.m_strServiceName.empty()) {
    char name[32];
    snprintf(name, sizeof(name), "%s%04X%04X%04X", "Service",
             unsigned(record.m_DVBParam.lONID & 0xFFFF), unsigned(record.m_DVBParam.lTSID & 0xFFFF),
             unsigned(record.m_wServiceID));
    record.m_strServiceName = name;
  }
  record.m_strProviderName = std::string(CIniFile::Trim(d.m_pServiceProviderName));
  if (record.m_strProviderName.empty()) record.m_strProviderName = "Provider";
}

// The first PID of a kind becomes the main one, and each further one is only added to the list.
// H.264 video has no list, so just its first PID is kept.
void TakeStream(CBdaProgItem& r, const CStreamData& s) {
  const WORD pid = s.m_wElementaryPID;
  switch (s.m_cStreamType) {
    case 0x01:
    case 0x02:
      if (!r.m_wVideoPID) r.m_wVideoPID = pid;
      r.m_pVideoPIDs.push_back(pid);
      break;
    case 0x03:
    case 0x04: {
      if (!r.m_wAudioPID) r.m_wAudioPID = pid;
      auto track = std::make_unique<CTypeAudio>();
      track->m_wPID = pid;
      r.m_pAudioTracks.push_back(std::move(track));
      break;
    }
    case 0x0B:
    case 0x0D:
      if (!r.m_wDSMCCPID) r.m_wDSMCCPID = pid;
      r.m_pDSMCCPIDs.push_back(pid);
      break;
    case 0x1B:
      if (!r.m_wH264PID) r.m_wH264PID = pid;
      break;
    default: break;
  }
}

// Finds the components that the stream type alone does not reveal. A stream of type 0x06 is
// ignored by TakeStream but becomes an AC-3 track here through its descriptor 0x6A. One stream can
// match several cases, since this runs once per descriptor.
void TakeStreamDescriptor(CBdaProgItem& r, WORD pid, const CDescriptorBase& d) {
  switch (d.m_cDescriptorTag) {
    case 0x56:
      if (!r.m_wTeletextPID) r.m_wTeletextPID = pid;
      r.m_pTeletextPIDs.push_back(pid);
      break;
    case 0x59:
      if (!r.m_wSubtitlePID) r.m_wSubtitlePID = pid;
      r.m_pSubtitlePIDs.push_back(pid);
      break;
    case 0x6A: {
      if (!r.m_wAC3PID) r.m_wAC3PID = pid;
      auto track = std::make_unique<CTypeAC3>();
      track->m_wPID = pid;
      r.m_pAC3Tracks.push_back(std::move(track));
      break;
    }
    case 0x66:
      if (auto* id = dynamic_cast<const CDataBroadcastIDDescriptor*>(&d);
          id && id->m_wDataBroadcastID == kMHPDataBroadcastID)
        r.m_wMHPPID = pid;  // a later such stream replaces an earlier one
      break;
    default: break;
  }
}

// Teletext, subtitle or data PIDs alone do not make a service playable.
bool HasPlayablePID(const CBdaProgItem& r) {
  return r.m_wVideoPID || r.m_wAudioPID || r.m_wH264PID || r.m_wAC3PID;
}

// Modulation type 0 is "automatic" and 3 no DVB-S2 modulation: neither is known.
void TakeSatelliteDelivery(const CSatelliteDeliverySystemDescriptor& d,
                           platform::DeliveryDetails& details) {
  details.secondGeneration = d.m_cModulationSystem == 1;
  details.modulation = d.m_cModulationType == 1   ? platform::PskModulation::Qpsk
                       : d.m_cModulationType == 2 ? platform::PskModulation::Psk8
                                                  : platform::PskModulation::Any;
  // The roll-off counts for DVB-S2 only. A first-generation descriptor with 0 in that field gives
  // Any, not R35.
  details.rollOff = !details.secondGeneration ? platform::RollOff::Any
                    : d.m_cRollOff == 0       ? platform::RollOff::R35
                    : d.m_cRollOff == 1       ? platform::RollOff::R25
                    : d.m_cRollOff == 2       ? platform::RollOff::R20
                                              : platform::RollOff::Any;
  details.innerFec = CodeRateOfCode(d.m_cFECInner);
}

}  // namespace

CProgramListApp::CProgramListApp() {
  m_bScan[SI_NIT] = TRUE;
  m_bScan[SI_BAT] = TRUE;
  m_bScan[SI_SDT] = TRUE;
  m_bScan[SI_PAT] = TRUE;
}

CProgramListApp::~CProgramListApp() {
  CSILibController& c = glbSILibController;
  // Both stops come before the lock is taken: the section filter's contract forbids waiting for
  // the last callback while holding it, because that callback may itself be waiting for the lock.
  c.stopScan();
  stopTableScans();
  clearServiceList();
  CMyCriticalSection::Guard guard(c.GetLock(), "CProgramListApp::~CProgramListApp()");
  c.Cleanup();
  // Only a client that was counted is taken off, so one that never scanned cannot push the counter
  // below zero.
  if (m_bScanBegun) --s_iActiveScans;
}

BOOL CProgramListApp::IsChannelScanActive() { return s_iActiveScans > 0 ? TRUE : FALSE; }

int CProgramListApp::restartScan() {
  {
    // The lock covers only the counting and is released before the scan starts. A client is
    // counted once, however often it restarts.
    CMyCriticalSection::Guard guard(glbSILibController.GetLock(), "CProgramListApp::restartScan()");
    if (!m_bScanBegun) {
      m_bScanBegun = TRUE;
      ++s_iActiveScans;
    }
  }
  clearServiceList();
  return startScan();
}

void CProgramListApp::clearServiceList() { m_pServices.clear(); }

int CProgramListApp::getScanStatus(LONG& services, LONG& pmtCount, LONG& patPresent,
                                   LONG& sdtPresent, LONG& batPresent) {
  CSILibController& c = glbSILibController;
  CMyCriticalSection::Guard guard(c.GetLock(), "CProgramListApp::getScanStatus()");
  // The outputs are cleared first, so they are defined on the early return without a PAT too.
  services = pmtCount = patPresent = sdtPresent = batPresent = 0;
  const CProgramAssociationTable* pat = c.GetPAT();
  if (!pat) return -1;
  patPresent = 1;
  LONG sdtServices = 0;
  for (const CTableBase* t = c.GetTableList(SI_SDT); t; t = t->m_pNextTable.get()) {
    // Services of other transport streams must not be counted, as the PAT describes the current
    // one only. The sdtPresent flag below makes no such distinction and is set by any SDT.
    if (t->m_cTableID != CServiceDescriptionTable::kActualTableID) continue;
    for (const CServiceData* s = static_cast<const CServiceDescriptionTable*>(t)->m_pServices.get();
         s; s = s->m_pNext.get())
      ++sdtServices;
  }
  sdtPresent = c.GetTableList(SI_SDT) ? 1 : 0;
  // The smaller number wins: a PAT with 9 services and an SDT that so far lists 8 report 8.
  services = std::min(PATServiceCount(*pat), sdtServices);
  pmtCount = CountTables(SI_PMT);
  batPresent = c.GetTableList(SI_BAT) ? 1 : 0;
  return 0;
}

// The count carries two signals. It is 0 until there are at least as many PMTs as PAT services,
// and negative while no BAT is held: 9 services with 9 PMTs and no BAT give -9. The return value
// depends on the SDT alone, so a caller has to look at both.
int CProgramListApp::GetServiceCount(LONG& count) {
  CSILibController& c = glbSILibController;
  CMyCriticalSection::Guard guard(c.GetLock(), "CProgramListApp::GetServiceCount()");
  const CProgramAssociationTable* pat = c.GetPAT();
  count = pat ? PATServiceCount(*pat) : 0;
  if (CountTables(SI_PMT) < count) count = 0;
  if (!c.GetTableList(SI_BAT)) count = -count;
  return c.GetTableList(SI_SDT) ? 0 : -1;
}

// Appends to the service list without emptying it; restartScan does that. A count of 0 or less is
// refused, so a negative one from GetServiceCount has to lose its sign first.
int CProgramListApp::SetServiceList(LONG count, DWORD networkType) {
  CSILibController& c = glbSILibController;
  CMyCriticalSection::Guard guard(c.GetLock(), "CProgramListApp::SetServiceList()");
  const CProgramAssociationTable* pat = c.GetPAT();
  int result = -1;
  if (!pat || pat->m_pProgramNumber.empty() || count <= 0) return result;
  const size_t entries = std::min(pat->m_pProgramNumber.size(), pat->m_pProgramMapPID.size());
  size_t index = 0;
  for (LONG i = 0; i < count; ++i, ++index) {
    // i counts services while index walks the PAT entries, so the network entry uses up none of
    // the count. Program numbers 0, 101, 102 with a count of 2 give the services at index 1 and 2.
    if (index < entries && pat->m_pProgramNumber[index] == 0) ++index;  // the network entry
    if (index >= entries) break;  // never more services than the PAT holds
    auto record =
        std::make_unique<CBdaProgItem>(CBdaProgItem::DEVICE_KIND_SCAN, CBdaProgItem::NETWORK_NONE);
    record->m_wServiceID = pat->m_pProgramNumber[index];
    record->m_wPMTPID = pat->m_pProgramMapPID[index];
    // The SDT goes first because the BAT step compares against the ids it stores. Without an SDT
    // the PMT is not searched at all.
    const bool complete = fillFromSDT(*record, networkType) && fillFromPMT(*record);
    if (!complete) {
      result = -1;  // SDT or PMT missing: the record is discarded
      continue;
    }
    result = 0;
    if (c.GetTableList(SI_BAT)) fillFromBAT(*record, networkType);
    // A service without audio or video is dropped, but it does not count as a failure: result
    // stays 0.
    if (HasPlayablePID(*record))
      m_pServices.push_back(std::move(record));
    else
      TraceInfo("Info: Don't Add the BDA ProgItem!");
  }
  // One record in the list is enough for 0, even if others were discarded. With an empty list the
  // outcome of the last service handled is returned.
  return m_pServices.empty() ? result : 0;
}

// Identifiers, scrambling and names from the SDTs of the actual transport stream. TRUE once
// such an SDT with at least one service is held, whether or not it lists this service.
bool CProgramListApp::fillFromSDT(CBdaProgItem& record, DWORD networkType) const {
  bool found = false;
  for (const CTableBase* t = glbSILibController.GetTableList(SI_SDT); t;
       t = t->m_pNextTable.get()) {
    if (t->m_cTableID != CServiceDescriptionTable::kActualTableID) continue;
    const auto* sdt = static_cast<const CServiceDescriptionTable*>(t);
    // An SDT that lacks this service still counts as found; the record then goes on without a name
    // or a service type.
    if (sdt->m_pServices) found = true;
    for (const CServiceData* s = sdt->m_pServices.get(); s; s = s->m_pNext.get()) {
      if (s->m_wServiceID != record.m_wServiceID) continue;
      // The ids have to be in place before the service descriptor is taken below, which may build
      // a name from them.
      if (IsDVBNetworkType(networkType)) {
        record.m_DVBParam.lONID = sdt->m_wOriginalNetworkID;
        record.m_DVBParam.lTSID = sdt->m_wTableIDExtension;
      } else {
        TraceMsg("CProgramListApp::SetServiceList() unknow NetworkType");
      }
      // The search goes on after a match, so a later SDT in the list overwrites what an earlier
      // one set.
      record.m_dwScrambled = s->m_cFreeCAMode == 1 ? 1 : 0;
      if (auto* d = FirstDescriptor<CServiceDescriptor>(s->m_pDescriptors.get(), 0x48))
        TakeServiceDescriptor(record, *d);
    }
  }
  return found;
}

// The PIDs and tracks of the service's PMT; FALSE without one.
bool CProgramListApp::fillFromPMT(CBdaProgItem& record) const {
  for (const CTableBase* t = glbSILibController.GetTableList(SI_PMT); t;
       t = t->m_pNextTable.get()) {
    // The extension of a PMT is its program number. The first PMT that matches is used, and any
    // further one is ignored.
    if (t->m_wTableIDExtension != record.m_wServiceID) continue;
    const auto* pmt = static_cast<const CProgramMapTable*>(t);
    for (const CStreamData* s = pmt->m_pStreams.get(); s; s = s->m_pNext.get()) {
      TakeStream(record, *s);
      for (const CDescriptorBase* d = s->m_pDescriptors->m_pNext.get(); d; d = d->m_pNext.get())
        TakeStreamDescriptor(record, s->m_wElementaryPID, *d);
    }
    return true;
  }
  return false;
}

// Bouquet id and name from every BAT, newest first, so the oldest BAT's id remains and the name
// is the last one found.
void CProgramListApp::fillFromBAT(CBdaProgItem& record, DWORD networkType) const {
  for (const CTableBase* t = glbSILibController.GetTableList(SI_BAT); t;
       t = t->m_pNextTable.get()) {
    const auto* bat = static_cast<const CBouquetAssociationTable*>(t);
    record.m_wBouquetID = bat->m_wTableIDExtension;
    if (auto* d =
            FirstDescriptor<CBouquetNameDescriptor>(bat->m_pBouquetDescriptorsLoop.get(), 0x47))
      record.m_strBouquetName = si::CutUtf8(d->m_pBouquetName, kMaxBouquetNameChars);
    // Without a DVB network type fillFromSDT stored no ids, so there is nothing to compare the
    // transport streams with.
    if (!IsDVBNetworkType(networkType)) {
      TraceMsg("CProgramListApp::SetServiceList() unknow NetworkType");
      continue;
    }
    for (const CTransportStreamData* ts = bat->m_pTransportStreams.get(); ts;
         ts = ts->m_pNext.get()) {
      // Both ids must match, as a transport stream id is unique only within its original network.
      if (ts->m_wTransportStreamID != record.m_DVBParam.lTSID ||
          ts->m_wOriginalNetworkID != record.m_DVBParam.lONID)
        continue;
      // Comes after the bouquet's own descriptors, so a name given for this transport stream
      // replaces the general one.
      if (auto* d = FirstDescriptor<CBouquetNameDescriptor>(ts->m_pDescriptors.get(), 0x47))
        record.m_strBouquetName = si::CutUtf8(d->m_pBouquetName, kMaxBouquetNameChars);
    }
  }
}

// Searches the NITs of the actual network for the transport stream and stops at the first
// satellite or T2 descriptor it finds. On FALSE the caller's details are untouched.
BOOL CProgramListApp::GetDeliveryDetails(WORD onid, WORD tsid,
                                         platform::DeliveryDetails& details) const {
  CSILibController& c = glbSILibController;
  CMyCriticalSection::Guard guard(c.GetLock(), "CProgramListApp::GetDeliveryDetails()");
  for (const CTableBase* t = c.GetTableList(SI_NIT); t; t = t->m_pNextTable.get()) {
    const auto* nit = static_cast<const CNetworkInformationTable*>(t);
    for (const CTransportStreamData* ts = nit->m_pTransportStreams.get(); ts;
         ts = ts->m_pNext.get()) {
      // A matching entry without a usable descriptor does not end the search; another entry or NIT
      // may still supply one.
      if (ts->m_wOriginalNetworkID != onid || ts->m_wTransportStreamID != tsid) continue;
      for (const CDescriptorBase* d = ts->m_pDescriptors->m_pNext.get(); d; d = d->m_pNext.get()) {
        if (auto* sat = dynamic_cast<const CSatelliteDeliverySystemDescriptor*>(d);
            sat && d->m_cDescriptorTag == 0x43) {
          TakeSatelliteDelivery(*sat, details);
          return TRUE;
        }
        if (auto* ext = dynamic_cast<const CExtensionDescriptor*>(d);
            ext && ext->IsT2DeliverySystem()) {
          // Only these two fields are written for T2, so the others keep the values the caller put
          // in.
          details.secondGeneration = true;
          details.streamId = ext->m_cPlpId;
          return TRUE;
        }
      }
    }
  }
  return FALSE;
}
