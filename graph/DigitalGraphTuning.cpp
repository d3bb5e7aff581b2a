// The digital graph's tuning: tune requests to the network provider, or the tuner's control
// nodes directly (CDirectTuning), and the signal statistics of both.
#include <memory>
#include <optional>

#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "graph/DigitalGraph.h"
#include "platform/media/ICyberDemux.h"
#include "platform/media/IDemux.h"
#include "platform/media/INetworkTuner.h"
#include "platform/media/ITifControl.h"
#include "platform/media/ITunerControl.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/Lnb.h"
#include "settings/ParamDevice.h"

namespace media = platform::media;

namespace {

// DVB-T bandwidth index 1..3 in MHz; any other index lets the tuner choose (0).
int32_t BandwidthMHz(LONG index) {
  // The caller passes a raw block field, so an index outside 1 to 3 is possible and becomes 0
  // rather than an error; index 2 gives 7.
  switch (index) {
    case 1: return 6;
    case 2: return 7;
    case 3: return 8;
    default: return 0;
  }
}

// Turns a driver result into a graph code: success gives GRAPH_S_OK, which callers test as zero,
// so "if ((hr = Failed(...)))" means stop and hand on the code. The text is traced only on
// failure.
LONG Failed(media::Result r, const char* text) {
  if (media::Succeeded(r)) return GRAPH_S_OK;
  TraceMsg("%s", text);
  return GraphResult(r);
}

// Only the low 16 bits take part in the comparison, so a position of 0x10005 is compared as 5.
bool IsDefaultLnb(LONG orbitalPos) { return WORD(orbitalPos) == CLnb::NO_ORBITAL_POS; }

// Callers act on two values: 0 passes the LNB's switch input to the tuner as its range, 1 sends
// the DiSEqC command from here. With any other value neither happens. Without settings the mode
// counts as 0.
int DiseqcMode() { return glbSettings ? glbSettings->DiseqcMode.load() : 0; }

// What every tune request needs: a tuning space and somewhere to put the request.
LONG CheckRequest(const std::optional<media::TuningSpace>& space, media::DvbTuneRequest** request) {
  // The space is tested first, so when it is missing the caller's pointer is not written at all;
  // callers must start it at null themselves, as TuneByRequest does.
  if (!space) {
    TraceErr("Tuning Space is NULL");
    return GRAPH_E_FAIL;
  }
  if (!request) {
    TraceErr("Invalid pointer");
    return GRAPH_E_POINTER;
  }
  *request = nullptr;
  // From here on the caller's pointer is null until a request is really made, so a later failure
  // cannot leave it pointing at something stale.
  return GRAPH_S_OK;
}

// A request of the space with the service's ids at the locator; the caller owns it.
media::DvbTuneRequest* MakeRequest(const media::TuningSpace& space, LONG onid, LONG sid,
                                   LONG tsid, const media::Locator& locator) {
  // The unique_ptr holds the request while its fields are filled, so an exception there frees it;
  // release() then passes ownership to the caller.
  auto made = std::make_unique<media::DvbTuneRequest>(media::MakeTuneRequest(space));
  made->onid = onid;
  made->sid = sid;
  made->tsid = tsid;
  made->locator = locator;
  return made.release();
}

}  // namespace

// ===== CDirectTuning =====

LONG CDirectTuning::Attach(media::Component* tunerFilter) {
  // Clears the previous tuner's interfaces first. Without this a null filter would return below
  // with the old ones still in use.
  Detach();
  m_pTunerDevice = tunerFilter;
  if (!tunerFilter) {
    TraceMsg("m_pTunerDevice->QI: Can't QI for IBDA_Topology");
    return GRAPH_E_NOINTERFACE;
  }
  // A missing interface sets the error code but does not end the search. A tuner without LNB
  // control therefore still gets its other nodes, and Tune decides for each kind whether what was
  // found is enough.
  LONG hr = GRAPH_S_OK;
  if (!(m_pSignalStatistics = tunerFilter->Query<media::ISignalStatistics>())) {
    TraceMsg("pIUnknown->QI: Can't QI for IID_IBDA_SignalStatistics");
    hr = GRAPH_E_NOINTERFACE;
  }
  if (!(m_pFrequencyFilter = tunerFilter->Query<media::IFrequencyFilter>())) {
    TraceMsg("pIUnknown->QI: Can't QI for IID_IBDA_FrequencyFilter\n");
    hr = GRAPH_E_NOINTERFACE;
  }
  if (!(m_pLnbInfo = tunerFilter->Query<media::ILnbInfo>())) {
    TraceMsg("pIUnknown->QI: Can't QI for IBDA_LNBInfo.\n");
    hr = GRAPH_E_NOINTERFACE;
  }
  if (!(m_pDemodulator = tunerFilter->Query<media::IDemodulator>())) {
    TraceMsg("pIUnknown->QI: Can't QI for IBDA_DigitalDemodulator.\n");
    hr = GRAPH_E_NOINTERFACE;
  }
  if (!(m_pDeviceControl = tunerFilter->Query<media::IDeviceControl>())) {
    TraceMsg("pIUnknown->QI: Can't QI for IBDA_DeviceControl.\n");
    hr = GRAPH_E_NOINTERFACE;
  }
  return hr;
}

void CDirectTuning::Detach() {
  // With these cleared, Tune returns GRAPH_E_NOINTERFACE, GetSignal reports -1 and IsLocked gives
  // FALSE, so no call reaches the former tuner.
  m_pTunerDevice = nullptr;
  m_pSignalStatistics = nullptr;
  m_pFrequencyFilter = nullptr;
  m_pDemodulator = nullptr;
  m_pLnbInfo = nullptr;
  m_pDeviceControl = nullptr;
}

LONG CDirectTuning::Tune(Kind kind, const DVBParam& block) {
  // The LNB node is required for satellite only; cable and terrestrial tuning work even if Attach
  // returned an error for lack of it.
  if (!m_pFrequencyFilter || !m_pDemodulator || !m_pDeviceControl ||
      (kind == Kind::S && !m_pLnbInfo)) {
    TraceMsg("CDirectTuning: the tuner's control nodes are missing\n");
    return GRAPH_E_NOINTERFACE;
  }
  LONG hr;
  // The settings form one transaction: begin, set, verify, apply. Each step runs only if the one
  // before succeeded, so ApplyChanges is reached only after VerifyChanges has accepted the whole
  // set. A new setting belongs between BeginChanges and VerifyChanges.
  if ((hr = Failed(m_pDeviceControl->BeginChanges(),
                   "m_pDeviceControl->StartChanges(): Can't start changes.\n")))
    return hr;
  if ((hr = Failed(m_pFrequencyFilter->SetFrequency(block.lFrequency),
                   "m_pFrequencyFilter->put_Frequency: Can't put tuning frequency.\n")))
    return hr;
  if ((hr = Failed(m_pDemodulator->SetSpectralInversion(block.lSpectralInversion),
                   "m_pDemodulator->put_SpectralInversion: Can't put spectral inversion.\n")))
    return hr;
  if ((hr = Failed(m_pDemodulator->SetModulation(block.lModulation),
                   "m_pDemodulator->put_ModulationType: Can't put modulation type.\n")))
    return hr;
  // Terrestrial blocks are left out because their lSymbolRate field holds a bandwidth index, not a
  // rate.
  if (kind != Kind::T &&
      (hr = Failed(m_pDemodulator->SetSymbolRate(block.lSymbolRate),
                   "m_pDemodulator->put_SymbolRate: Can't put symbol rate.\n")))
    return hr;
  // The index becomes MHz here: a terrestrial block with lSymbolRate 3 sets a bandwidth of 8, and
  // an unknown index sets 0.
  if (kind == Kind::T &&
      (hr = Failed(m_pFrequencyFilter->SetBandwidth(BandwidthMHz(block.lSymbolRate)),
                   "m_pFrequencyFilter->put_Bandwidth: Can't put bandwidth.\n")))
    return hr;
  if (kind == Kind::S) {
    // SetUpSatelliteLnb fills these reserved slots before the block gets here, so a satellite
    // block that has not passed through it must not be tuned.
    const LONG* lnb = block.lReserved;
    // The chain stops at the first setter that fails, and hr keeps that setter's code for the
    // return.
    if ((hr = Failed(m_pFrequencyFilter->SetPolarity(block.lPolarisation),
                     "m_pFrequencyFilter->put_Polarity: Can't put polarity.\n")) ||
        (hr = Failed(m_pLnbInfo->SetLowOscillator(lnb[LNB_VALUE_LOW]),
                     "m_pLNBInfo->put_LocalOscilatorFrequencyLowBand: Can't put low band.\n")) ||
        (hr = Failed(m_pLnbInfo->SetHighOscillator(lnb[LNB_VALUE_HIGH]),
                     "m_pLNBInfo->put_LocalOscilatorFrequencyHighBand: Can't put high band.\n")) ||
        (hr = Failed(m_pLnbInfo->SetSwitchFrequency(lnb[LNB_VALUE_SWITCH]),
                     "m_pLNBInfo->put_HighLowSwitchFrequency: Can't put switch frequency.\n")) ||
        (hr = Failed(m_pFrequencyFilter->SetRange(lnb[LNB_VALUE_RANGE]),
                     "m_pFrequencyFilter->put_Range: Can't put range.\n")))
      return hr;
  }
  if ((hr = Failed(m_pDeviceControl->VerifyChanges(),
                   "m_pDeviceControl->CheckChanges(): Invalid tune request.\n")))
    return hr;
  return Failed(m_pDeviceControl->ApplyChanges(),
                "m_pDeviceControl->CommitChanges(): Error sending tune request.\n");
}

// The service and network ids stay unnamed in the three wrappers because the control nodes are set
// from the transmission parameters alone.
LONG CDirectTuning::TuneDVBS(LONG, LONG, LONG, const DVBParam& block) {
  return Tune(Kind::S, block);
}

LONG CDirectTuning::TuneDVBC(LONG, LONG, LONG, const DVBParam& block) {
  return Tune(Kind::C, block);
}

LONG CDirectTuning::TuneDVBT(LONG, LONG, LONG, const DVBParam& block) {
  return Tune(Kind::T, block);
}

LONG CDirectTuning::GetSignal(LONG& strength, LONG& quality, BOOL& locked) {
  // Set before anything can return, so the caller gets a defined lock state on every path.
  locked = FALSE;
  if (!m_pSignalStatistics) {
    // -1 marks a value that could not be read, which keeps it apart from a real reading of 0.
    strength = quality = -1;
    return GRAPH_E_NOINTERFACE;
  }
  int32_t value = 0;
  media::Result r = m_pSignalStatistics->GetSignalStrength(&value);
  if (media::Failed(r)) {
    strength = quality = -1;
    return GraphResult(r);
  }
  strength = value;
  r = m_pSignalStatistics->GetSignalQuality(&value);
  // A failed quality reading leaves the strength already stored valid; only quality becomes -1.
  quality = media::Succeeded(r) ? value : -1;
  bool isLocked = false;
  if (media::Succeeded(m_pSignalStatistics->GetSignalLocked(&isLocked))) locked = isLocked;
  // r still holds the quality reading's result. A failed lock query does not change it and shows
  // only as locked staying FALSE.
  return GraphResult(r);
}

BOOL CDirectTuning::IsLocked() {
  bool locked = false;
  // A missing interface, a failed query and an unlocked tuner all give FALSE; callers cannot tell
  // them apart here.
  return m_pSignalStatistics && media::Succeeded(m_pSignalStatistics->GetSignalLocked(&locked)) &&
                 locked
             ? TRUE
             : FALSE;
}

// ===== Tune requests =====

CLnb* CDigitalGraph::FindLnb(LONG orbitalPos, const char* missingTrace,
                             std::unique_ptr<CLnb>& fallback) {
  CLnb* lnb = nullptr;
  // A configured LNB wins, even for the default position. The pointer then comes from the settings
  // and the caller must not delete it.
  if (glbSettings && glbSettings->GetParamLNB(orbitalPos, lnb) && lnb) return lnb;
  // A real orbital position without an LNB is an error, since default oscillator values would be a
  // guess for that dish; only the "no position" value may fall back.
  if (!IsDefaultLnb(orbitalPos)) {
    TraceErr("%s", missingTrace);
    return nullptr;
  }
  // The default LNB is owned by the caller's unique_ptr, so the returned pointer is good only as
  // long as that variable lives.
  fallback = std::make_unique<CLnb>();
  return fallback.get();
}

LONG CDigitalGraph::CreateDVBSTuneRequest(LONG onid, LONG sid, LONG tsid, LONG frequency,
                                          LONG symbolRate, LONG inversion, LONG modulation,
                                          LONG polarisation, LONG orbitalPos,
                                          media::DvbTuneRequest** request) {
  if (const LONG hr = CheckRequest(m_pTuningSpace, request)) return hr;
  // Declared at function level because lnb may point into it and is used down to the DiSEqC
  // command at the end.
  std::unique_ptr<CLnb> defaultLnb;
  CLnb* lnb = FindLnb(orbitalPos, "CDigitalGraph::CreateDVBSTuneRequest() pLnb = NULL", defaultLnb);
  if (!lnb) return GRAPH_E_FAIL;
  // The switch input as the tuner's range, or our own DiSEqC command after the request.
  (void)PutTunerInputRange(DiseqcMode() == 0 ? lnb->PositionOption : media::kNotSet);
  if (m_pTuningSpace->network != media::TuningNetwork::DvbS) {
    TraceErr("Cannot QI for an IDVBTuningSpace");
    return GRAPH_E_FAIL;
  }
  // Inversion and LNB values have no place in the locator, so they go into the shared tuning
  // space. They must be set before MakeRequest builds the request from that space.
  m_pTuningSpace->spectralInversion = inversion;
  m_pTuningSpace->lowOscillatorKHz = lnb->LowOscillator;
  m_pTuningSpace->highOscillatorKHz = lnb->HighOscillator;
  m_pTuningSpace->lnbSwitchKHz = lnb->LNBSwitch;
  media::Locator locator;
  locator.carrierFrequencyKHz = frequency;
  locator.symbolRate = symbolRate;
  locator.modulation = modulation;
  locator.polarisation = polarisation;
  *request = MakeRequest(*m_pTuningSpace, onid, sid, tsid, locator);

  // The parameters are remembered only once the request exists; an earlier failure leaves
  // m_DVBParam and m_wOrbitalPos describing the previous tuning.
  m_DVBParam.lFrequency = frequency;
  m_DVBParam.lSymbolRate = symbolRate;
  m_DVBParam.lModulation = modulation;
  m_DVBParam.lSpectralInversion = inversion;
  m_DVBParam.lPolarisation = polarisation;
  m_DVBParam.lOrbitalPos = orbitalPos;
  m_wOrbitalPos = WORD(orbitalPos);
  // The command goes out before TuneByRequest submits the request. A failure is traced only: the
  // request stays valid and is still returned as a success.
  if (DiseqcMode() == 1) {
    const BDAAPI_HANDLE handle = m_pDevice ? m_pDevice->GetDeviceHandle() : BDAAPI_INVALID_HANDLE;
    if (!m_pDevice || !lnb->SendDiseqc(handle, polarisation, unsigned(frequency)))
      TraceErr("CDigitalGraph::CreateDVBSTuneRequest() Couldt send DiSEqC!");
  }
  return GRAPH_S_OK;
}

// Cable has no LNB and no DiSEqC step. The inversion is not put into the request; it is only
// remembered in m_DVBParam.
LONG CDigitalGraph::CreateDVBCTuneRequest(LONG onid, LONG sid, LONG tsid, LONG frequency,
                                          LONG symbolRate, LONG inversion, LONG modulation,
                                          LONG bandwidthIndex, media::DvbTuneRequest** request) {
  if (const LONG hr = CheckRequest(m_pTuningSpace, request)) return hr;
  media::Locator locator;
  locator.carrierFrequencyKHz = frequency;
  locator.symbolRate = symbolRate;
  locator.modulation = modulation;
  *request = MakeRequest(*m_pTuningSpace, onid, sid, tsid, locator);
  m_DVBParam.lFrequency = frequency;
  m_DVBParam.lSymbolRate = symbolRate;
  m_DVBParam.lSpectralInversion = inversion;
  m_DVBParam.lModulation = modulation;
  // For cable the polarisation field carries the bandwidth index, matching how CreateTuneRequest
  // reads it from the block.
  m_DVBParam.lPolarisation = bandwidthIndex;
  return GRAPH_S_OK;
}

LONG CDigitalGraph::CreateDVBTTuneRequest(LONG onid, LONG sid, LONG tsid, LONG frequency,
                                          LONG inversion, LONG modulation, LONG bandwidthIndex,
                                          media::DvbTuneRequest** request) {
  if (const LONG hr = CheckRequest(m_pTuningSpace, request)) return hr;
  media::Locator locator;
  locator.carrierFrequencyKHz = frequency;
  // The request takes MHz while m_DVBParam keeps the raw index: index 2 puts 7 into the locator
  // and 2 into lSymbolRate. Storing the MHz value would break a later conversion, as 7 is not a
  // known index.
  locator.bandwidthMHz = BandwidthMHz(bandwidthIndex);
  locator.modulation = modulation;
  *request = MakeRequest(*m_pTuningSpace, onid, sid, tsid, locator);
  m_DVBParam.lFrequency = frequency;
  m_DVBParam.lSpectralInversion = inversion;
  m_DVBParam.lModulation = modulation;
  m_DVBParam.lSymbolRate = bandwidthIndex;
  return GRAPH_S_OK;
}

LONG CDigitalGraph::PutTunerInputRange(LONG range) {
  if (!m_pTunerDevice) {
    TraceErr("Error: CDigitalGraph::PutTunerInputRange: m_pTunerDevice = NULL!");
    return GRAPH_E_NOINTERFACE;
  }
  // The interface is queried on each call rather than kept. CreateDVBSTuneRequest ignores the
  // result, so a tuner without a frequency filter is still tuned.
  auto* filter = m_pTunerDevice->Query<media::IFrequencyFilter>();
  if (!filter) {
    TraceErr("Error: pIUnknown->QI: Can't QI for IBDA_FrequencyFilter.");
    return GRAPH_E_NOINTERFACE;
  }
  const media::Result r = filter->SetRange(range);
  if (media::Failed(r)) TraceErr("Error:Failed to put_Range .\n");
  return GraphResult(r);
}

void CDigitalGraph::RemoveTifPIDs() {
  uint32_t count = 0;
  // Nothing is removed when there is no control, the count cannot be read or no PID is mapped.
  if (!m_pTIFControl || media::Failed(m_pTIFControl->CountPids(&count)) || count == 0) return;
  // PIDs 0 to 21 are removed one per call, with the result ignored, so a PID that cannot be
  // removed does not keep the others from being tried.
  for (uint32_t pid = 0; pid <= 21; ++pid) (void)m_pTIFControl->RemovePids({&pid, 1});
}

void CDigitalGraph::UnmapForRetune() {
  TraceInfo("ChangeParameters: UnmapAllPIDs Begin");
  // Maps that do not exist are null and are skipped; a new PID map must be added to this list to
  // be emptied on a retune.
  for (media::IPidMap* map : {m_pVideoPIDMap, m_pAudioPIDMap, m_pAC3PIDMap, m_pTeletextPIDMap,
                              m_pSparePIDMap, m_pTSPIDMap})
    if (map) UnmapAllPIDs(map);
  TraceInfo("ChangeParameters: UnmapAllPIDs End  ");
}

// The satellite block's LNB values go into the direct tuning's block, and the DiSEqC command to
// the dish where the DiSEqC mode asks for it; FALSE when the block has no LNB.
BOOL CDigitalGraph::SetUpSatelliteLnb(const DVBParam& block, DVBParam& tuning) {
  std::unique_ptr<CLnb> defaultLnb;
  CLnb* lnb =
      FindLnb(block.lOrbitalPos, "CDigitalGraph::ChangeParameters: pLnb = NULL", defaultLnb);
  if (!lnb) return FALSE;
  // The values are copied into the block, so a default LNB may go away when this method returns.
  tuning.lReserved[LNB_VALUE_LOW] = lnb->LowOscillator;
  tuning.lReserved[LNB_VALUE_HIGH] = lnb->HighOscillator;
  tuning.lReserved[LNB_VALUE_SWITCH] = lnb->LNBSwitch;
  // Same choice as in CreateDVBSTuneRequest: mode 0 gives the tuner the switch input, any other
  // mode marks the range as not set.
  tuning.lReserved[LNB_VALUE_RANGE] = DiseqcMode() == 0 ? lnb->PositionOption : media::kNotSet;
  // Only mode 1 reaches the device test, and a missing device is caught before SendDiseqc is
  // called. The failure is traced only, and tuning goes on.
  if (DiseqcMode() == 1 &&
      (!m_pDevice || !lnb->SendDiseqc(m_pDevice->GetDeviceHandle(), block.lPolarisation,
                                      unsigned(block.lFrequency))))
    TraceErr("CDigitalGraph::ChangeParameters: Couldt send DiSEqC!");
  return TRUE;
}

BOOL CDigitalGraph::TuneDirectly(int network, LONG serviceID, const DVBParam& block) {
  // Works on a copy because the LNB values overwrite reserved slots and the caller's block is
  // const; the copy later becomes m_DVBParam.
  DVBParam tuning = block;
  LONG tuned = GRAPH_S_OK;
  switch (network) {
    case 1:
      // The one case that returns FALSE. It leaves before m_wOrbitalPos and m_DVBParam change, so
      // they keep the previous tuning.
      if (!SetUpSatelliteLnb(block, tuning)) return FALSE;
      tuned = m_pDirectTuning->TuneDVBS(block.lONID, serviceID, block.lTSID, tuning);
      m_wOrbitalPos = WORD(block.lOrbitalPos);
      break;
    case 2: tuned = m_pDirectTuning->TuneDVBC(block.lONID, serviceID, block.lTSID, tuning); break;
    case 3: tuned = m_pDirectTuning->TuneDVBT(block.lONID, serviceID, block.lTSID, tuning); break;
    default: TraceErr("CDigitalGraph::ChangeParameters: Invalid Network type!"); break;
  }
  // A tuning error is only traced; the caller still gets TRUE and goes on to the refusal check and
  // the demultiplexer reset.
  if (tuned)
    TraceErr("CDigitalGraph::ChangeParameters: the direct tuning failed (0x%x)", unsigned(tuned));
  m_DVBParam = tuning;
  return TRUE;
}

// The driver's refusal leaves the channel dark with no signal to tell why: the user learns the
// value and what to do, once for each value (a scan may meet it on every transponder).
void CDigitalGraph::TellRefusal(const std::string& refused) {
  TraceErr("CDigitalGraph::ChangeParameters: the receiver's driver refuses %s", refused.c_str());
  // insert reports whether the value was new, so a repeated value is traced again but shows no
  // second message.
  if (!m_refusalsTold.insert(refused).second) return;
  IMainFrame* frame = GraphMainFrame();
  if (!frame) return;
  std::string text = glbLangMaster.LocalizeString("IDS_MB_TUNE_REFUSED");
  const size_t at = text.find("%s");  // a plain replacement: the text is outside input
  // Replaces the first placeholder, two characters long. A translation without one is shown as it
  // stands.
  if (at != std::string::npos) text.replace(at, 2, refused);
  frame->PostMessageText(text, "IDS_MB_TITLE_ATTENTION");
}

// Maps the block's fields to each network's arguments. Two fields change meaning: lPolarisation is
// the bandwidth index for cable, and lSymbolRate is the bandwidth index for terrestrial.
LONG CDigitalGraph::CreateTuneRequest(int network, LONG serviceID, const DVBParam& block,
                                      media::DvbTuneRequest** request) {
  switch (network) {
    case 1:
      return CreateDVBSTuneRequest(block.lONID, serviceID, block.lTSID, block.lFrequency,
                                   block.lSymbolRate, block.lSpectralInversion, block.lModulation,
                                   block.lPolarisation, block.lOrbitalPos, request);
    case 2:
      return CreateDVBCTuneRequest(block.lONID, serviceID, block.lTSID, block.lFrequency,
                                   block.lSymbolRate, block.lSpectralInversion, block.lModulation,
                                   block.lPolarisation, request);
    case 3:
      return CreateDVBTTuneRequest(block.lONID, serviceID, block.lTSID, block.lFrequency,
                                   block.lSpectralInversion, block.lModulation, block.lSymbolRate,
                                   request);
    default: return GRAPH_E_FAIL;
  }
}

LONG CDigitalGraph::TuneByRequest(int network, LONG serviceID, const DVBParam& block) {
  media::DvbTuneRequest* request = nullptr;
  LONG hr = CreateTuneRequest(network, serviceID, block, &request);
  // Takes over the request whatever the result was, so every path below frees it; a null pointer
  // is harmless.
  std::unique_ptr<media::DvbTuneRequest> owned(request);
  if (hr == GRAPH_S_OK && request) {
    if (!m_pITuner) {
      TraceErr("CDigitalGraph::ChangeParameters: m_pITuner = NULL!");
      hr = GRAPH_E_FAIL;
    } else if (!m_bNoSubmit) {
      // Skipped when m_bNoSubmit is set: the request has then been built and its parameters
      // remembered, but nothing is sent and the result stays GRAPH_S_OK.
      const media::Result r = m_pITuner->SubmitTuneRequest(*request);
      if (media::Failed(r)) TraceErr("Cannot submit tune request");
      hr = GraphResult(r);
    }
  } else {
    TraceErr("Cannot Change Channels");
    // A success code without a request must not reach the caller as a successful tuning.
    if (hr == GRAPH_S_OK) hr = GRAPH_E_FAIL;
  }
  // Runs after failed attempts as well as successful ones.
  RemoveTifPIDs();
  return hr;
}

void CDigitalGraph::ResetH264Demux() {
  TraceInfo("CDigitalGraph::ChangeParameters: ResetCyberDemux...");
  if (!m_pH264PID || media::Failed(m_pH264PID->ResetDemux()))
    TraceErr("Error: ResetCyberDemux failure!");
}

LONG CDigitalGraph::ChangeParameters(LONG serviceID, const DVBParam* block) {
  // Both checks come before any state changes, so a refused call leaves the running channel as it
  // was.
  if (!m_pNetworkProvider) {
    TraceErr("The FilterGraph is not yet built.");
    return GRAPH_E_FAIL;
  }
  if (!block) {
    TraceErr("CDigitalGraph::ChangeParameters: Invalid pointer");
    return GRAPH_E_POINTER;
  }
  TraceInfo("ChangeParameters: Begin");
  // The stop flag is raised before the PIDs are unmapped and before StopWork, and only when the
  // thread is running.
  if (m_GraphThread.IsRunning()) m_bStopRequest = TRUE;
  UnmapForRetune();
  // The multiplex's broadcast starts over: the next switch's streams are new ones.
  m_bRetuned = TRUE;
  StopWork();
  // The new ids are stored before tuning starts, so they name the requested service even if the
  // tuning then fails.
  m_nServiceID = serviceID;

  LONG hr = GRAPH_S_OK;
  const int network = GetNetworkType();
  m_lONID = block->lONID;
  m_lTSID = block->lTSID;
  if (auto* details = m_pTunerDevice ? m_pTunerDevice->Query<media::IDeliveryDetails>() : nullptr)
    (void)details->SetDeliveryDetails(DeliveryDetailsOf(*block));  // what its codes lack
  if (m_pDirectTuning) {
    // The result stays 0: the lock check tells whether the tuning found the transponder. A
    // satellite block without its LNB tunes nothing and leaves the demultiplexer as it is.
    if (!TuneDirectly(network, serviceID, *block)) return GRAPH_E_FAIL;
  } else {
    hr = TuneByRequest(network, serviceID, *block);
  }
  // Asked after either tuning path, so a refusal of a value from this tuning can be seen; an empty
  // text means there is nothing to tell.
  if (auto* control = m_pTunerDevice ? m_pTunerDevice->Query<media::IDeviceControl>() : nullptr) {
    const std::string refused = control->RefusedByDriver();
    if (!refused.empty()) TellRefusal(refused);
  }
  // Also runs when the tune request failed, and its own failure does not change the returned
  // result.
  ResetH264Demux();
  TraceInfo("ChangeParameters: End");
  return hr;
}

// ===== Signal =====

BOOL CDigitalGraph::GetSignalStatistics(LONG& strength, LONG& quality, BOOL& locked) {
  // On this path GetSignal writes all three outputs even on failure, with -1 for unreadable
  // numbers. On the path below, a value that cannot be read leaves the caller's variable
  // untouched, so callers should initialise all three.
  if (m_pDirectTuning) {
    const LONG hr = m_pDirectTuning->GetSignal(strength, quality, locked);
    locked = locked ? TRUE : FALSE;
    return hr == GRAPH_S_OK ? TRUE : FALSE;
  }
  if (!m_pTunerDevice) return FALSE;
  auto* statistics = m_pTunerDevice->Query<media::ISignalStatistics>();
  if (!statistics) {
    TraceErr("pIUnknown->QI: Can't QI for pISigStat");
    return FALSE;
  }
  // The three readings are independent: one failure makes the result FALSE, but the others are
  // still read and stored.
  BOOL result = TRUE;
  int32_t value = 0;
  if (media::Succeeded(statistics->GetSignalStrength(&value))) {
    strength = value;
  } else {
    TraceErr("Unable to get signal strength");
    result = FALSE;
  }
  if (media::Succeeded(statistics->GetSignalQuality(&value))) {
    quality = value;
  } else {
    TraceErr("Unable to get signal quality");
    result = FALSE;
  }
  bool isLocked = false;
  if (media::Succeeded(statistics->GetSignalLocked(&isLocked))) {
    locked = isLocked ? TRUE : FALSE;
  } else {
    TraceErr("Unable to get signal lock");
    result = FALSE;
  }
  return result;
}

BOOL CDigitalGraph::IsSignalLocked() {
  if (m_pDirectTuning) return m_pDirectTuning->IsLocked();
  // Without direct tuning the lock comes from the tuner's input pin, not from the tuner filter as
  // in GetSignalStatistics. The interface is fetched on first use and kept, and a failed fetch is
  // tried again on the next call.
  if (!m_pTunerPinStatistics && m_pTunerInPin)
    m_pTunerPinStatistics = m_pTunerInPin->Query<media::ISignalStatistics>();
  if (!m_pTunerPinStatistics) {
    TraceErr("Error: CDigitalGraph::Unable to get property set");
    return FALSE;
  }
  bool locked = false;
  if (media::Failed(m_pTunerPinStatistics->GetSignalLocked(&locked))) {
    TraceErr("Error: CDigitalGraph::IsSignalLocked failed\t");
    return FALSE;
  }
  return locked ? TRUE : FALSE;
}
