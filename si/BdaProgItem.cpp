/*
 * Keeps one service's record and moves it three ways: by deep copy, through an archive, and as
 * tuning values and PIDs handed to a filter graph. Storing and loading run the same stages, head,
 * lists, tail, so the order of the stages is the stored format. Loading fills a temporary record
 * that Copy then takes over. The network type decides which tuning values the getters reveal; the
 * device kind decides which type of graph is accepted. ChangeParameters and ChangePIDs update the
 * record before they look at the graph, so new values stay even when no graph takes them.
 */
#include "si/BdaProgItem.h"

#include <cstdint>

#include "foundation/Trace.h"
#include "seams/FilterGraph.h"
#include "seams/ValidPid.h"
#include "platform/ts/Packet.h"
#include "si/ServiceKey.h"

namespace {

// The raw 68 bytes of the tuning block. Loading needs the whole block: a record is never loaded
// half-tuned.
bool ExchangeBlock(platform::Archive& ar, DVBParam& block) {
  // The size is checked for the whole block at once, before the first field is read. The nine
  // named fields take 36 of the 68 bytes and the reserved ones the other 32, so a field added to
  // DVBParam must also be exchanged here.
  if (ar.IsLoading() && !ar.Require(1, sizeof(DVBParam))) return false;
  for (LONG* field :
       {&block.lONID, &block.lTSID, &block.lNetworkID, &block.lFrequency, &block.lSpectralInversion,
        &block.lModulation, &block.lSymbolRate, &block.lPolarisation, &block.lOrbitalPos}) {
    if (!ar.Exchange(*field)) return false;
  }
  for (LONG& field : block.lReserved) {
    if (!ar.Exchange(field)) return false;
  }
  return true;
}

bool StorePIDList(platform::Archive& ar, const std::vector<DWORD>& list) {
  if (!ar.WriteCount(list.size())) return false;
  for (DWORD pid : list) {
    if (!ar.Write(pid)) return false;
  }
  return true;
}

bool LoadPIDList(platform::Archive& ar, std::vector<DWORD>& list) {
  uint64_t count = 0;
  if (!ar.ReadCount(count, sizeof(DWORD))) return false;
  list.resize(static_cast<size_t>(count));
  for (DWORD& pid : list) {
    if (!ar.Read(pid)) return false;
  }
  return true;
}

// Track lists: a 4-byte count, then each track's own part. Empty entries are not stored.
template <class Track>
bool StoreTracks(platform::Archive& ar, const std::vector<std::unique_ptr<Track>>& tracks) {
  // The count has to match the tracks written, so both loops skip null entries: for a track, a
  // null and a track it is 2.
  DWORD count = 0;
  for (const auto& track : tracks) count += track ? 1 : 0;
  if (!ar.Write(count)) return false;
  for (const auto& track : tracks) {
    if (track && !track->Serialize(ar)) return false;
  }
  return true;
}

template <class Track>
bool LoadTracks(platform::Archive& ar, std::vector<std::unique_ptr<Track>>& tracks) {
  DWORD count = 0;
  // Requires at least two bytes per announced track before any is created: a count of 1000 needs
  // 2000 bytes, so a damaged count fails here and not after a long loop.
  if (!ar.Read(count) || !ar.Require(count, sizeof(WORD))) return false;
  for (DWORD i = 0; i < count; ++i) {
    auto track = std::make_unique<Track>();
    if (!track->Serialize(ar)) return false;
    tracks.push_back(std::move(track));
  }
  return true;
}

template <class Track>
void CopyTracks(const std::vector<std::unique_ptr<Track>>& source,
                std::vector<std::unique_ptr<Track>>& target) {
  // Appends to the target, so the caller empties it first. As nulls are dropped, a track after one
  // has a lower index in the copy than in the source.
  for (const auto& track : source) {
    if (track) target.push_back(std::make_unique<Track>(*track));
  }
}

// -1 keeps the field; a value that is not a PID clears it. IsValidPID also passes
// service ids, so values above the 13-bit PID range are refused here: cut to 16 bits they would
// name another stream.
void UpdatePID(WORD& field, LONG value) {
  if (value == -1) return;
  // A negative value other than -1 becomes a very large number here, -2 for example 0xFFFFFFFE,
  // and so lies far above the PID range.
  const DWORD pid = static_cast<DWORD>(value);
  if (!IsValidPID(pid)) {
    field = 0;
  } else if (!platform::ts::IsPid(pid)) {
    TraceMsg("Invalid PID\t");
    field = 0;
  } else {
    // The range check makes this cast lossless; without it 0x10100 would be stored as 0x0100.
    field = static_cast<WORD>(pid);
  }
}

}  // namespace

CBdaProgItem::CBdaProgItem(int deviceKind, DWORD networkType)
    : m_nNetworkType(networkType), m_iDeviceKind(deviceKind) {}

CBdaProgItem::~CBdaProgItem() { ClearLists(); }

// Leaves the single PID fields, such as m_wVideoPID, as they are; only the lists are emptied.
void CBdaProgItem::ClearLists() {
  m_pAudioTracks.clear();
  m_pAC3Tracks.clear();
  m_pVideoPIDs.clear();
  m_pTeletextPIDs.clear();
  m_pDSMCCPIDs.clear();
  m_pSparePIDs.clear();
  m_pSubtitlePIDs.clear();
}

// Serialize loads through this method, so a field added to the record but missed here would be
// lost on each load as well as on each copy.
CBdaProgItem& CBdaProgItem::Copy(const CBdaProgItem& source) {
  if (&source == this) return *this;  // clearing first would lose the lists
  // Needed for the two track lists, which CopyTracks appends to; the PID lists are replaced by
  // assignment anyway.
  ClearLists();
  m_eServiceType = source.m_eServiceType;
  m_wPMTPID = source.m_wPMTPID;
  m_wServiceID = source.m_wServiceID;
  m_wBouquetID = source.m_wBouquetID;
  m_wVideoPID = source.m_wVideoPID;
  m_wH264PID = source.m_wH264PID;
  m_wAudioPID = source.m_wAudioPID;
  m_wAC3PID = source.m_wAC3PID;
  m_wTeletextPID = source.m_wTeletextPID;
  m_wDSMCCPID = source.m_wDSMCCPID;
  m_wMHPPID = source.m_wMHPPID;
  m_wSparePID = source.m_wSparePID;
  m_wSubtitlePID = source.m_wSubtitlePID;
  m_nNetworkType = source.m_nNetworkType;
  m_pVideoPIDs = source.m_pVideoPIDs;
  m_pTeletextPIDs = source.m_pTeletextPIDs;
  m_pDSMCCPIDs = source.m_pDSMCCPIDs;
  m_pSparePIDs = source.m_pSparePIDs;
  m_pSubtitlePIDs = source.m_pSubtitlePIDs;
  CopyTracks(source.m_pAudioTracks, m_pAudioTracks);
  CopyTracks(source.m_pAC3Tracks, m_pAC3Tracks);
  m_dwScrambled = source.m_dwScrambled;
  m_strServiceName = source.m_strServiceName;
  m_strProviderName = source.m_strProviderName;
  m_strBouquetName = source.m_strBouquetName;
  m_strFourthName = source.m_strFourthName;
  m_DVBParam = source.m_DVBParam;
  m_iDeviceKind = source.m_iDeviceKind;
  return *this;
}

// Service type, then the PMT PID before the service id, then the other ten 16-bit fields.
bool CBdaProgItem::ExchangeHead(platform::Archive& ar) {
  // The enum passes through a DWORD in both directions. A loaded number outside the named service
  // types is kept as it is.
  auto type = static_cast<DWORD>(m_eServiceType);
  if (!ar.Exchange(type)) return false;
  m_eServiceType = static_cast<ServiceType>(type);
  for (WORD* field :
       {&m_wPMTPID, &m_wServiceID, &m_wBouquetID, &m_wVideoPID, &m_wH264PID, &m_wAudioPID,
        &m_wAC3PID, &m_wTeletextPID, &m_wDSMCCPID, &m_wMHPPID, &m_wSparePID, &m_wSubtitlePID}) {
    if (!ar.Exchange(*field)) return false;
  }
  return true;
}

bool CBdaProgItem::StoreLists(platform::Archive& ar) const {
  // Nothing written between the lists tells which one follows, so this order must stay the same as
  // in LoadLists.
  for (const auto* list :
       {&m_pVideoPIDs, &m_pTeletextPIDs, &m_pDSMCCPIDs, &m_pSparePIDs, &m_pSubtitlePIDs}) {
    if (!StorePIDList(ar, *list)) return false;
  }
  return StoreTracks(ar, m_pAudioTracks) && StoreTracks(ar, m_pAC3Tracks);
}

// Expects empty track lists, since LoadTracks appends. Serialize ensures this by calling it on a
// new record. After a failure the lists may be partly filled, and that record is then dropped.
bool CBdaProgItem::LoadLists(platform::Archive& ar) {
  for (auto* list :
       {&m_pVideoPIDs, &m_pTeletextPIDs, &m_pDSMCCPIDs, &m_pSparePIDs, &m_pSubtitlePIDs}) {
    if (!LoadPIDList(ar, *list)) return false;
  }
  return LoadTracks(ar, m_pAudioTracks) && LoadTracks(ar, m_pAC3Tracks);
}

bool CBdaProgItem::ExchangeTail(platform::Archive& ar) {
  if (!ar.Exchange(m_dwScrambled)) return false;
  for (std::string* text :
       {&m_strServiceName, &m_strProviderName, &m_strBouquetName, &m_strFourthName}) {
    if (!ar.ExchangeString(*text)) return false;
  }
  // The network type goes with the block because the getters need it: with type 0 they would
  // answer 0 for the ids and the frequency of a fully loaded block.
  return ar.Exchange(m_nNetworkType) && ExchangeBlock(ar, m_DVBParam);
}

BOOL CBdaProgItem::Serialize(platform::Archive& ar) {
  bool ok = false;
  if (ar.IsStoring()) {
    ok = ExchangeHead(ar) && StoreLists(ar) && ExchangeTail(ar);
  } else {
    // Loaded into a fresh record first, so that a short archive changes nothing here.
    CBdaProgItem loaded(m_iDeviceKind);
    // The temporary record was given this record's device kind because Copy takes that over too; a
    // default one would turn a card record into a scan record. The chain stops at the first stage
    // that fails, and Copy runs only after all three.
    ok = loaded.ExchangeHead(ar) && loaded.LoadLists(ar) && loaded.ExchangeTail(ar);
    if (ok) Copy(loaded);
  }
  if (!ok) {
    TraceError("CBdaProgItem::Serialize: %s failed at byte %zu (archive error %d)",
               ar.IsStoring() ? "storing" : "loading", ar.GetPosition(),
               static_cast<int>(ar.GetError()));
  }
  return ok ? TRUE : FALSE;
}

// Relies on the three DVB types being consecutive numbers, so a new type must not be placed
// between them.
bool CBdaProgItem::HasDVBNetworkType() const {
  return m_nNetworkType >= NETWORK_DVB_S && m_nNetworkType <= NETWORK_DVB_T;
}

// Takes the ids and orbital position from the getters, not from the block, so a leftover orbital
// position in a cable record's block does not alter its key.
std::string CBdaProgItem::GenerateKey() const {
  return GenerateServiceKey(static_cast<DWORD>(GetONID()), static_cast<DWORD>(GetTSID()),
                            m_wServiceID, 0, static_cast<DWORD>(GetOrbitalPos()));
}

LONG CBdaProgItem::GetFrequency() const { return HasDVBNetworkType() ? m_DVBParam.lFrequency : 0; }

// The block holds the rate in thousands, so 27500 is returned as 27500000. DVB-T and unset types
// give 0.
LONG CBdaProgItem::GetSymbolRate() const {
  if (m_nNetworkType != NETWORK_DVB_S && m_nNetworkType != NETWORK_DVB_C) return 0;
  // Computed wide: a damaged block must not overflow.
  return static_cast<LONG>(int64_t{m_DVBParam.lSymbolRate} * 1000);
}

// Only the value 3 counts as inverted; any other value, like a network type outside DVB, gives 0.
int CBdaProgItem::IsSpectralInverted() const {
  return HasDVBNetworkType() && m_DVBParam.lSpectralInversion == 3 ? 1 : 0;
}

LONG CBdaProgItem::GetPolarisation() const {
  return m_nNetworkType == NETWORK_DVB_S ? m_DVBParam.lPolarisation : -1;
}

// The values 1 and 3 give 0, all others, 0 included, give 1. Callers must compare with 1, because
// the -1 for other network types is also nonzero.
int CBdaProgItem::IsPolarisationVertical() const {
  if (m_nNetworkType != NETWORK_DVB_S) return -1;
  const LONG polarisation = m_DVBParam.lPolarisation;
  return polarisation == 1 || polarisation == 3 ? 0 : 1;
}

LONG CBdaProgItem::GetExtraParam() const { return HasDVBNetworkType() ? m_DVBParam.lNetworkID : 0; }

LONG CBdaProgItem::GetONID() const { return HasDVBNetworkType() ? m_DVBParam.lONID : 0; }

LONG CBdaProgItem::GetTSID() const { return HasDVBNetworkType() ? m_DVBParam.lTSID : 0; }

LONG CBdaProgItem::GetOrbitalPos() const {
  return m_nNetworkType == NETWORK_DVB_S ? m_DVBParam.lOrbitalPos : 0;
}

// A null graph, a scan record or an unknown device kind gives null silently; only a graph of the
// wrong type is traced. Both change methods pass their graph through here before using it.
IFilterGraph* CBdaProgItem::GraphOfKind(IFilterGraph* graph) const {
  int type = GRAPH_NONE;
  if (m_iDeviceKind == DEVICE_KIND_CARD)
    type = GRAPH_DIGITAL;
  else if (m_iDeviceKind == DEVICE_KIND_NETWORK)
    type = GRAPH_NETWORK;
  else if (m_iDeviceKind == DEVICE_KIND_PLAY)
    type = GRAPH_PLAY;
  if (!graph || type == GRAPH_NONE) return nullptr;
  if (graph->GetTypeGraph() != type) {
    TraceErr("CBdaProgItem::GraphOfKind: the graph has type %d, expected %d",
             graph->GetTypeGraph(), type);
    return nullptr;
  }
  return graph;
}

BOOL CBdaProgItem::ChangeParameters(IFilterGraph* given, const DVBParam* block) {
  if (!block) {
    TraceErr("CBdaProgItem::ChangeParameters: Invalid pointer block!");
    return FALSE;
  }
  m_DVBParam = *block;
  // A played file is not tuned.
  if (m_iDeviceKind == DEVICE_KIND_PLAY) return FALSE;
  IFilterGraph* graph = GraphOfKind(given);
  if (!graph) return FALSE;
  // The graph traces its own failures; the caller only learns whether a graph took the block.
  const LONG result = graph->ChangeParameters(m_wServiceID, block);
  if (result != 0) TraceWarning("CBdaProgItem::ChangeParameters: graph result 0x%X", result);
  return TRUE;
}

BOOL CBdaProgItem::ChangePIDs(IFilterGraph* given, LONG video, LONG h264, LONG teletext,
                              LONG audio, LONG ac3, LONG useDolby) {
  // All five fields are updated before the graph is looked up. The parameters come in another
  // order than the graph's own call takes them: teletext is third here and goes to the graph
  // separately.
  UpdatePID(m_wVideoPID, video);
  UpdatePID(m_wH264PID, h264);
  UpdatePID(m_wTeletextPID, teletext);
  UpdatePID(m_wAudioPID, audio);
  UpdatePID(m_wAC3PID, ac3);
  IFilterGraph* graph = GraphOfKind(given);
  if (!graph) return FALSE;
  // Passes the fields, not the parameters, so the graph gets the kept PID where the caller gave -1
  // and 0 where a value was refused.
  auto changePIDs = [&] {
    return graph->ChangePIDs(m_wServiceID, m_wPMTPID, m_wVideoPID, m_wH264PID, m_wAudioPID,
                             m_wAC3PID, useDolby);
  };
  LONG result = 0;
  LONG teletextResult = 0;
  if (m_iDeviceKind == DEVICE_KIND_PLAY) {
    // The play graph maps program number, PMT, video or H.264, and audio of the file; it has
    // neither AC-3 nor teletext.
    result = graph->ChangePIDs(m_wServiceID, m_wPMTPID, m_wVideoPID, m_wH264PID, m_wAudioPID, -1,
                               0);
  } else if (m_iDeviceKind == DEVICE_KIND_NETWORK) {
    // The network graph wants its teletext PID before the switch, the digital graph after it.
    teletextResult = graph->SetTeletextPID(m_wTeletextPID);
    result = changePIDs();
  } else {
    result = changePIDs();
    teletextResult = graph->SetTeletextPID(m_wTeletextPID);
  }
  // As with the tuning block: the graph traces its failures, the caller learns that one took
  // the PIDs.
  if (result != 0 || teletextResult != 0) {
    // For a played file the second result is still its initial 0, as no teletext call was made.
    TraceWarning("CBdaProgItem::ChangePIDs: graph results 0x%X, 0x%X", result, teletextResult);
  }
  return TRUE;
}
