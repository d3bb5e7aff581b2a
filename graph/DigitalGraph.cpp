// The digital graph's construction: the network provider, the receiver's tuner and capture
// found among the device components, the demultiplexer with its branches, and the tear-down.
#include "graph/DigitalGraph.h"

#include <string>

#include "foundation/Trace.h"
#include "platform/media/ClassIds.h"
#include "platform/media/DeviceMoniker.h"
#include "platform/media/ICyberDemux.h"
#include "platform/media/IDemux.h"
#include "platform/media/IFileSink.h"
#include "platform/media/INetworkTuner.h"
#include "platform/media/ISectionSource.h"
#include "platform/media/ITifControl.h"
#include "platform/media/ITunerControl.h"
#include "settings/BDASettings.h"
#include "settings/EpgHelperApi.h"
#include "settings/ParamDevice.h"
#include "si/ZorbSiFiAdapter.h"

namespace media = platform::media;
using media::MediaKind;
using media::MediaType;
using media::PinDirection;

namespace {

// A step of the graph's build that cannot go on.
LONG StepFailed(const char* text) {
  // Only traces and returns the code, unlike Fail, which also tears down. The steps of RenderDemux
  // use it, and BuildGraph then calls Fail once for all of them.
  TraceErr("%s", text);
  return GRAPH_E_FAIL;
}

// The unique name of the system tuning space of a network type; null for others.
const char* TuningSpaceName(int networkType) {
  switch (networkType) {
    case 1: return "Zorb-DVB-S";
    case 2: return "Zorb-DVB-C";
    case 3: return "Zorb-DVB-T";
    default: return nullptr;
  }
}

// The last pin of a direction (the tuner's input and output).
media::Pin* LastPin(media::Component* filter, PinDirection direction) {
  media::Pin* found = nullptr;
  // Runs through to the end without a break, so a later pin replaces an earlier one; null when no
  // pin has the direction.
  for (media::Pin* pin : filter->Pins())
    if (pin->Direction() == direction) found = pin;
  return found;
}

// Audio on the "AC3" pin: AC-3, or MPEG audio as the CyberLink decoders take it.
MediaType Ac3PinType(BOOL dolby) {
  MediaType type = MediaType::Of(dolby ? MediaKind::Ac3Audio : MediaKind::MpegAudio);
  // Without settings the decoder counts as 2, so the explicit audio format is still attached.
  const int decoder = glbSettings ? glbSettings->TypeDecoder.load() : 2;
  if (decoder == 1 || decoder == 2) type.audio = media::AudioFormat{48000, 2, dolby ? 0 : 2};
  return type;
}

}  // namespace

CDigitalGraph::CDigitalGraph(CProgramServices& services, const media::ComponentRegistry* registry)
    : CFilterGraph(services, 0) {
  // Goes into the first tune request as the service id until another one is set.
  m_nServiceID = -1;
  (void)CreateGraphBuilder(registry);
}

CDigitalGraph::~CDigitalGraph() {
  // The order matters: first the work is stopped, then the graph thread, then the guide's readers,
  // and only then do the components go that all of them use.
  StopWork();
  m_GraphThread.StopAndWait(999);
  // The guide's section readers read from this graph, and StopWork only asked them to stop (the
  // graph thread may even have started them after it): they end before the graph goes.
  if (IEpgHelper* helper = glbSettings ? glbSettings->GetEpgHelper() : nullptr) helper->Reset();
  if (m_bRunning) (void)StopCore();
  // The error flag counts too: when the provider could not be added, BuildGraph set it without a
  // tear-down, so the tuning space may still be held.
  if (m_bBuilt || m_bError)
    TearDownGraph();
  else
    TraceInfo("Info: ~CDigitalGraph No BUILD no FUN !!!");
  // The record belongs to someone else and is only marked free, after the receiver's components
  // have left the graph.
  if (m_pDevice) m_pDevice->m_bInUse = 0;
  // Unregistered before the adapter is destroyed, so the registered pointer does not outlive it.
  // After a tear-down the adapter is already gone and this does nothing.
  if (m_pSectionAdapter) (void)CDynamicPIDsApp::SetSectionFilter(nullptr);
  m_pSectionAdapter.reset();
  m_pSectionFilter = nullptr;
}

// Ends a build that has begun. The flag is set after the tear-down, and an hr of 0 becomes
// GRAPH_E_FAIL, so a step that reported success without a result is still returned as a failure.
LONG CDigitalGraph::Fail(LONG hr, const char* text) {
  TraceErr("%s", text);
  TearDownGraph();
  m_bError = 1;
  return hr ? hr : GRAPH_E_FAIL;
}

// 0 means no receiver or no known network.
int CDigitalGraph::GetNetworkType() { return m_pDevice ? m_pDevice->GetNetworkType() : 0; }

std::string CDigitalGraph::GetDeviceTag() {
  if (!m_pDevice) return "";
  // List index 2 gives "D2".
  return "D" + std::to_string(m_pDevice->m_Digital.nListIndex);
}

LONG CDigitalGraph::BuildGraph(CParamDevice* device) {
  // Refused before anything is touched: an existing graph and the error flag stay as they are.
  if (!device || device->GetNetworkType() == 0) return 1;
  // The first receiver stays for the life of the graph. On a later call the argument is only
  // checked, and the rebuild uses m_pDevice again.
  if (!m_pDevice) m_pDevice = device;
  // With this front end the default tune request below is still created but not submitted.
  if (m_pDevice->m_Digital.nFrontEndType == 8) m_bNoSubmit = TRUE;
  // A second call is a rebuild: the running graph is stopped and emptied first, so no component is
  // added twice.
  if (m_bBuilt) {
    if (m_bRunning) (void)StopCore();
    TearDownGraph();
  }
  media::Graph* graph = GetGraphBuilder();
  if (!graph) return Fail(GRAPH_E_POINTER, "Cannot load network provider");
  const int network = GetNetworkType();

  // The tuning space of the receiver's network: the requests are made from our copy of it.
  media::TuningSpace space;
  const char* spaceName = TuningSpaceName(network);
  // A missing tuning space is only traced here. It ends the build further down if the Microsoft
  // provider is chosen, while our own provider goes on without it.
  if (spaceName && media::FindSystemTuningSpace(spaceName, &space))
    m_pTuningSpace = space;
  else
    TraceErr("Unable to retrieve Tuning Space");

  // This provider is created from the class in the tuning space's network type, so it cannot do
  // without the space.
  if (glbSettings && glbSettings->UseMSNetworkProvider == 1) {
    if (!m_pTuningSpace) return Fail(GRAPH_E_FAIL, "Cannot load network provider");
    if (media::Failed(graph->AddNew(m_pTuningSpace->networkType, "DVB Network Provider",
                                    &m_pNetworkProvider))) {
      TraceErr("Couldn't CoCreate Network Provider");
      return Fail(GRAPH_E_FAIL, "Cannot load network provider");
    }
  } else if (media::Failed(graph->AddNew(media::clsid::ZorbNetworkProvider,
                                         media::names::ZorbNetworkProvider,
                                         &m_pNetworkProvider))) {
    // Without provider nothing else was built; the error flag still marks the failed build.
    TraceErr("Could not CoCreateInstance CLSID_ZorbNetworkProvider");
    m_pNetworkProvider = nullptr;
    m_bError = 1;
    return GRAPH_E_FAIL;
  }
  // The queried interfaces are plain pointers into components the graph holds; TearDownGraph sets
  // them to null after removing the components.
  m_pITuner = m_pNetworkProvider->Query<media::INetworkTuner>();
  if (!m_pITuner) return Fail(GRAPH_E_NOINTERFACE, "pNetworkProvider->QI: Can't QI for ITuner.");
  if (m_pTuningSpace && media::Failed(m_pITuner->SetTuningSpace(*m_pTuningSpace)))
    return Fail(GRAPH_E_FAIL, "Cannot load TuningSpace");
  // May be null. CreateMainDemuxPins traces that, and only when the information filter is used.
  m_pTIFControl = m_pNetworkProvider->Query<media::ITifControl>();

  // The chain grows from the source side: the tuner is connected behind the provider here, and the
  // capture behind the tuner below.
  LONG hr = LoadFilter(media::category::NetworkTuner, &m_pTunerDevice, m_pNetworkProvider, TRUE,
                       TRUE);
  if (hr) return Fail(hr, "Cannot load tuner device and connect network provider");
  // The pins are remembered for later use; a missing one is traced but does not stop the build.
  m_pTunerInPin = LastPin(m_pTunerDevice, PinDirection::Input);
  m_pTunerOutPin = LastPin(m_pTunerDevice, PinDirection::Output);
  if (!m_pTunerInPin) TraceErr("Error: Find tuner input pin!");
  if (!m_pTunerOutPin) TraceErr("Error: Find tuner output pin!");
  if (!m_pTunerInPin || !m_pTunerOutPin) TraceErr("Cannot remember to tuner pin");

  // With direct tuning CreateMainDemuxPins also leaves out the information filter and its "TIF"
  // pin.
  if (glbSettings && glbSettings->NewTuningMechanism == 1) {
    m_pDirectTuning = std::make_unique<CDirectTuning>();
    (void)m_pDirectTuning->Attach(m_pTunerDevice);
    TraceInfo("Info: Use the new tuning mechanism.");
  }
  hr = LoadFilter(media::category::ReceiverComponent, &m_pCaptureDevice, m_pTunerDevice, TRUE,
                  TRUE);
  if (hr) return Fail(hr, "Cannot load capture device and connect tuner");

  // The default request of the network, so that the receiver streams from the start.
  if (glbSettings && glbSettings->UseMSNetworkProvider == 1) {
    // The create functions hand over a raw pointer that we own. The unique_ptr takes it before the
    // result is checked, so the error returns free it as well.
    media::DvbTuneRequest* request = nullptr;
    const LONG onid = m_lONID, sid = m_nServiceID, tsid = m_lTSID;
    // Network 1 takes the satellite request and 2 the cable one; whatever else remains takes the
    // terrestrial one.
    hr = network == 1   ? CreateDVBSTuneRequest(onid, sid, tsid, 11835000, 27500, 1, 20, 1, -1,
                                                &request)
         : network == 2 ? CreateDVBCTuneRequest(onid, sid, tsid, 394000, 6900, 1, 3, 4, &request)
                        : CreateDVBTTuneRequest(onid, sid, tsid, 722000, 1, 3, 4, &request);
    std::unique_ptr<media::DvbTuneRequest> owned(request);
    // hr can be 0 with a null request; Fail turns that into GRAPH_E_FAIL.
    if (hr || !request) return Fail(hr, "Cannot create tune request");
    if (!m_bNoSubmit && media::Failed(m_pITuner->SubmitTuneRequest(*request)))
      return Fail(GRAPH_E_FAIL, "Cannot submit the tune request");
  }

  // Must come before RenderDemux, which hangs every branch on m_pDemux.
  if ((hr = LoadMPEG2Demux(&m_pDemux))) return Fail(hr, "Cannot load demux");
  if ((hr = RenderDemux())) return Fail(hr, "Cannot render demux");

  // The adapter was made in RenderSections but is registered only now, so a build that failed on
  // the way never published it.
  if (m_pSectionAdapter) (void)CDynamicPIDsApp::SetSectionFilter(m_pSectionAdapter.get());
  MarkBuilt();
  return GRAPH_S_OK;
}

// Reached only when every required step succeeded. It clears the error flag of an earlier failed
// build.
void CDigitalGraph::MarkBuilt() {
  m_nGraphState = GRAPH_STATE_STOPPED;
  m_bBuilt = 1;
  m_bError = 0;
  if (glbSettings) {
    int mode = glbSettings->Deinterlace;
    glbSettings->m_nDeinterlaceCurrent = mode;
    (void)SetDeinterlaceMode(mode);
    // Written again after the call, so the setting ends up as the chosen mode even if
    // SetDeinterlaceMode changed it.
    glbSettings->m_nDeinterlaceCurrent = mode;
  }
  // Reported last, when state and flags already describe the finished graph.
  ReportGraphState();
}

// Goes through the devices of a category and keeps the first one that matches the receiver, can be
// created and, if asked, connects to connectTo. The graph owns the component; *filter only points
// to it and is null after a failed search.
LONG CDigitalGraph::LoadFilter(const media::Guid& category, Component** filter,
                               Component* connectTo, BOOL connectFromConnectTo,
                               BOOL checkHardware) {
  media::Graph* graph = GetGraphBuilder();
  if (!filter || !graph) return GRAPH_E_POINTER;
  *filter = nullptr;
  // An empty category gives GRAPH_E_UNEXPECTED, while devices of which none fits give GRAPH_E_FAIL
  // at the end.
  const std::vector<media::DeviceMoniker> monikers = media::EnumerateDeviceComponents(category);
  if (monikers.empty()) {
    TraceErr("LoadFilter(): Class not found, CreateClassEnumerator returned S_FALSE");
    return GRAPH_E_UNEXPECTED;
  }
  const bool tuner = category == media::category::NetworkTuner;
  // Only tuner and receiver components are compared with the chosen device. For other categories
  // the first usable component will do, even if checkHardware is set.
  const bool check = checkHardware && m_pDevice && GetNetworkType() != 0 &&
                     (tuner || category == media::category::ReceiverComponent);
  for (const media::DeviceMoniker& moniker : monikers) {
    const std::string& name = moniker.FriendlyName();
    if (check) {
      // Receivers of one name are told apart by the hardware index their pins carry.
      const std::string wanted = tuner ? FieldText(m_pDevice->m_Digital.szTunerName)
                                       : FieldText(m_pDevice->m_Digital.szCaptureName);
      if (name != wanted) continue;
      // With two cards of one name at hardware indexes 0 and 1, a record with nHwIndex 1 skips the
      // first card and takes the second.
      if (moniker.Receiver().medium.id != uint32_t(m_pDevice->m_Digital.nHwIndex)) continue;
      TraceInfo("LoadFilter(): %s matches hardware index %d", name.c_str(),
                m_pDevice->m_Digital.nHwIndex);
    }
    std::unique_ptr<Component> made;
    // A device that cannot be created is passed over, but a failure to add to the graph below ends
    // the search, since it is no fault of the single device.
    if (media::Failed(moniker.Bind(&made))) {
      TraceErr("LoadFilter(): Cannot BindToStorage");
      continue;
    }
    Component* added = nullptr;
    if (media::Failed(graph->Add(std::move(made), name, &added))) {
      TraceErr("Cannot add filter");
      return GRAPH_E_FAIL;
    }
    if (connectTo) {
      // The information filter takes sections, from the demultiplexer's section pin.
      const MediaType type = category == media::category::TransportInformation
                                 ? MediaType::AnyOf(media::MediaMajor::Sections)
                                 : MediaType::Anything();
      // TRUE puts connectTo upstream and the new component behind it; FALSE reverses the
      // direction.
      const LONG hr = connectFromConnectTo ? ConnectFilters(connectTo, added, type)
                                           : ConnectFilters(added, connectTo, type);
      if (hr) {
        // A component that does not connect is taken out again before the next is tried, so no
        // unconnected candidates stay in the graph.
        if (media::Failed(graph->Remove(added))) TraceErr("Failed unloading Filter");
        continue;
      }
    }
    *filter = added;
    return GRAPH_S_OK;
  }
  return GRAPH_E_FAIL;
}

// Builds everything from the demultiplexer on. A step that returns a code is required and ends the
// build; the void steps are extras that trace their failures and leave the rest working.
LONG CDigitalGraph::RenderDemux() {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !m_pDemux) {
    TraceErr(m_bNetworkChain ? "CNetworkGraph::Invalid pointer" : "CDigitalGraph::Invalid pointer");
    return GRAPH_E_FAIL;
  }
  const BOOL overlay = glbSettings && glbSettings->OverlayMixer != 0;
  Component* renderer = nullptr;
  // The || stops at the first failure. The order is needed: RenderSections fetches m_pMpeg2Demux,
  // with which all later pins of the main demultiplexer are created.
  if (ConnectSourceToDemux() || RenderSections() || RenderTeletext()) return GRAPH_E_FAIL;
  CreateSoundPin();
  // LoadDecodersAndWriters fills in the renderer that the next step connects, and that the OSD
  // uses afterwards.
  if (CreateMainDemuxPins() || LoadDecodersAndWriters(overlay, &renderer) ||
      ConnectPictureAndRecording(overlay, renderer))
    return GRAPH_E_FAIL;
  RenderOsd(overlay, renderer);
  RenderH264AndDump();
  if (ConnectSound()) return GRAPH_E_FAIL;
  // Has to follow the named connections: it renders each output that is still free, and would
  // otherwise take pins meant for the branches above.
  RenderFreeDemuxPins(*graph);
  FindSectionInterface();
  m_bHasVideo = TRUE;
  m_bHasAudio = TRUE;
  return GRAPH_S_OK;
}

// The capture (the network source) feeds the pin tee, which feeds the demultiplexers.
LONG CDigitalGraph::ConnectSourceToDemux() {
  const bool net = m_bNetworkChain;
  Component* source = m_pCaptureDevice;
  // Assumed until something fails. Without the tee the capture feeds the demultiplexer directly,
  // and the stream dump and the H.264 branch, which both need a second output, are left out.
  m_bTSPath = TRUE;
  if (LoadPinTee(&m_pSplitTS)) {
    m_bTSPath = FALSE;
    m_pSplitTS = nullptr;
  } else if (ConnectFilters(m_pCaptureDevice, m_pSplitTS)) {
    TraceErr(net ? "CNetworkGraph::Cannot connect SourceTS to SplitTS filter"
                 : "CDigitalGraph::Cannot connect SourceTS to SplitTS filter");
    m_bTSPath = FALSE;
    // Taken out of the graph because the direct connection replaces it.
    RemoveFilterFromGraph(m_pSplitTS);
    m_pSplitTS = nullptr;
  } else {
    source = m_pSplitTS;
  }
  // The source is the tee if it was connected, otherwise the capture itself; this link is required
  // either way.
  if (ConnectFilters(source, m_pDemux))
    return StepFailed(net ? "CNetworkGraph::Cannot connect SourceTS to demux filter"
                    : "CDigitalGraph::Cannot connect SourceTS to demux filter");
  return GRAPH_S_OK;
}

// Sections. The network chain has the program list on the "PSI" pin and the section source on
// a pin of its own.
LONG CDigitalGraph::RenderSections() {
  const bool net = m_bNetworkChain;
  if (LoadZorbSI(&m_pSectionFilter))
    return StepFailed(net ? "Cannot load PSI/ZorbSI filter" : "Cannot load ZorbSI filter");
  if (net && LoadPSI(&m_pPsiFilter)) return StepFailed("Cannot load PSI/ZorbSI filter");
  // Every later pin of the main demultiplexer is created through this interface, so the build
  // stops without it. Failures of the single pins below are only traced.
  m_pMpeg2Demux = m_pDemux->Query<media::IDemuxControl>();
  if (!m_pMpeg2Demux) return StepFailed("Cannot load Mpeg2Demultiplexer interface!");
  media::Pin* pin = nullptr;
  if (media::Succeeded(m_pMpeg2Demux->CreateOutputPin(
          "PSI", MediaType::Of(MediaKind::PsiSections), &pin)) &&
      pin) {
    // The network chain sends this pin to its program list filter, a receiver graph straight to
    // the section filter.
    if (ConnectPinsByName(m_pDemux, "PSI", net ? m_pPsiFilter : m_pSectionFilter, nullptr))
      TraceErr(" QI the PIDMap inf pin failed");
    // PID 0 carries the program association table, from which the PIDs of all programs are found,
    // so it is mapped from the start.
    m_pPSIPIDMap = pin->Query<media::IPidMap>();
    if (!m_pPSIPIDMap) TraceErr(" PSI Map is null ");
    else if (media::Failed(m_pPSIPIDMap->MapPid(0, media::PidMappingType::Psi)))
      TraceErr(" Mapping the PSI Filter Failed");
  }
  if (net) {
    // Reset so that the "PSI" pin from above cannot pass for the new one in the test.
    pin = nullptr;
    if (media::Failed(m_pMpeg2Demux->CreateOutputPin(
            "Sections", MediaType::Of(MediaKind::PsiSections), &pin)) ||
        !pin || ConnectPinsByName(m_pDemux, "Sections", m_pSectionFilter, nullptr))
      TraceErr(" Create Sections pin failed");
  }
  // Without the interface there is no adapter; the users of m_pSectionAdapter test for that.
  if (auto* sections = m_pSectionFilter->Query<media::ISectionSource>()) {
    m_pSectionAdapter = std::make_unique<CZorbSiFiAdapter>(sections);
  }
  return GRAPH_S_OK;
}

// The teletext filter on a pin of its own.
LONG CDigitalGraph::RenderTeletext() {
  // The filter itself is required, but a pin that cannot be created or connected only costs the
  // teletext.
  if (LoadTeleTxt(&m_pTeleTxt)) return StepFailed("Cannot load TeleTxt filter");
  media::Pin* pin = nullptr;
  if (media::Succeeded(m_pMpeg2Demux->CreateOutputPin(
          "TeleTxt", MediaType::Of(MediaKind::TransportPayload), &pin)) &&
      pin) {
    if (ConnectPinsByName(m_pDemux, "TeleTxt", m_pTeleTxt, nullptr))
      TraceErr("Cannot render TeleTxt pin");
    m_pTeletextPIDMap = pin->Query<media::IPidMap>();
  }
  return GRAPH_S_OK;
}

// What is heard leaves the "AC3" pin, whatever its type.
void CDigitalGraph::CreateSoundPin() {
  media::Pin* pin = nullptr;
  // Created as MPEG audio despite its name. A failure shows up in ConnectSound, when the
  // connection by name does not succeed.
  if (media::Succeeded(m_pMpeg2Demux->CreateOutputPin("AC3", Ac3PinType(FALSE), &pin)) && pin) {
    m_pAC3Pin = pin;
    m_pAC3PIDMap = pin->Query<media::IPidMap>();
  }
}

// The video and MPEG audio pins of the main demultiplexer, and the tuning helpers.
LONG CDigitalGraph::CreateMainDemuxPins() {
  const BOOL newTuning = glbSettings && glbSettings->NewTuningMechanism == 1;
  if (!CreateVideoPin(m_pDemux, FALSE) || !CreateAudioPin(m_pDemux, FALSE))
    return StepFailed("Cannot create the demux pins");
  // The information filter serves tuning through the provider, so direct tuning and the network
  // chain do without it.
  if (newTuning || m_bNetworkChain) {
    if (newTuning) TraceInfo("Info: Create My Audio, My Video and My Sections succeeded");
  } else {
    media::Pin* pin = nullptr;
    // The section pin must exist before LoadFilter runs, because that connects the information
    // filter to an output carrying sections.
    if (media::Failed(m_pMpeg2Demux->CreateOutputPin(
            "TIF", MediaType::Of(MediaKind::PsiSections), &pin)) ||
        LoadFilter(media::category::TransportInformation, &m_pTIF, m_pDemux, TRUE, FALSE))
      return StepFailed("Cannot load TIF");
    if (!m_pTIFControl) TraceErr(" IMPEG2_TIF_CONTROL Failed");
  }
  return GRAPH_S_OK;
}

// Valves, decoders, renderers, multiplexer and file writer.
LONG CDigitalGraph::LoadDecodersAndWriters(BOOL overlay, Component** rendererOut) {
  if (LoadSplitFilter("Zorb SplitVideo", &m_pSplitVideo) ||
      LoadSplitFilter("Zorb SplitAudio", &m_pSplitAudio) ||
      LoadSplitFilter("Zorb SplitH.264", &m_pSplitH264))
    return StepFailed("Cannot load split filter");
  if (LoadVideoDecoder(&m_pVideoDecoder)) return StepFailed("Failed to find VideoDecoder filter");
  if (LoadAudioDecoder(&m_pAudioDecoder)) return StepFailed("Failed to find AudioDecoder filter");
  // An alias for the caller's variable, so that each of the renderer branches below fills it in
  // directly.
  Component*& renderer = *rendererOut;
  // The overlay path needs the mixer and the plain renderer. Without overlay, renderer 9 is tried
  // first and the plain one is the fallback, so only the failure of both ends the build.
  if (overlay) {
    if (LoadOverlayMixer(&m_pOverlayMixer)) return StepFailed("Failed to find OVMixer filter");
    if (LoadVideoRenderer(&renderer)) return StepFailed("Failed to find VideoRenderer filter");
  } else if (LoadVideoRenderer9(&renderer)) {
    TraceErr("Failed to find VideoRenderer9 filter");
    if (LoadVideoRenderer(&renderer)) return StepFailed("Failed to find VideoRenderer filter");
  }
  if (LoadAudioRenderer(&m_pAudioRenderer)) return StepFailed("Failed to find AudioRenderer filter");
  if (LoadMuxerZorb(&m_pMultiplexer)) return StepFailed("Failed to find multiplexer");
  if (LoadFileWriter(&m_pFileWriter)) return StepFailed("Failed to find file writer");
  // Required here, whereas the same lookup for the stream dump in RenderH264AndDump only switches
  // that path off.
  m_pFileSink = m_pFileWriter->Query<media::IFileSink>();
  if (!m_pFileSink) return StepFailed("Failed to find FileSinkFilter");
  return GRAPH_S_OK;
}

// Video and MPEG audio to the valves, the recording and the picture.
LONG CDigitalGraph::ConnectPictureAndRecording(BOOL overlay, Component* renderer) {
  // Each valve gives "Output0" to the multiplexer for recording, and the video valve gives
  // "Output1" to the decoder for the picture. The audio valve feeds only the recording here;
  // ConnectSound takes what is heard from the "AC3" pin.
  if (ConnectPinsByName(m_pDemux, "Video", m_pSplitVideo, nullptr))
    return StepFailed("Cannot connect demux to SplitVideo filter");
  if (ConnectPinsByName(m_pDemux, "Audio", m_pSplitAudio, nullptr))
    return StepFailed("Cannot connect demux to SplitAudio filter");
  if (ConnectPinsByName(m_pSplitAudio, "Output0", m_pMultiplexer, "Audio"))
    return StepFailed("Cannot connect SplitAudio to Multiplexer filter");
  if (ConnectPinsByName(m_pSplitVideo, "Output0", m_pMultiplexer, "Video"))
    return StepFailed("Cannot connect SplitVideo to Multiplexer filter");
  if (ConnectPinsByName(m_pSplitVideo, "Output1", m_pVideoDecoder, nullptr))
    return StepFailed("Cannot connect SplitVideo to VideoDecoder filter");
  if (overlay) {
    if (ConnectFilters(m_pVideoDecoder, m_pOverlayMixer))
      return StepFailed("Connecting VideoDecoder to OVMixer Failed");
    if (ConnectFilters(m_pOverlayMixer, renderer))
      return StepFailed("Connecting OVMixer to VideoRenderer Failed");
  } else if (ConnectFilters(m_pVideoDecoder, renderer)) {
    return StepFailed("Cannot connect VideoDecoder to VideoRenderer filter");
  }
  return GRAPH_S_OK;
}

// The OSD chain.
void CDigitalGraph::RenderOsd(BOOL overlay, Component* renderer) {
  const bool net = m_bNetworkChain;
  // Only for the path without overlay mixer. m_bHasOSD is set solely where the chain is complete,
  // and a failure leaves the picture untouched.
  if (!overlay && glbSettings && glbSettings->TimeOSD != 0) {
    Component* osd = nullptr;
    if (LoadSourceOSD(&osd)) {
      TraceErr("Failed to find SourceOSD filter");
    } else if (m_nRendererType == RENDERER_EVR) {
      // With this renderer the loaded source is enough; no pin is connected here.
      m_bHasOSD = TRUE;
    } else if (net) {
      if (ConnectFilters(osd, renderer, MediaType::Of(MediaKind::ArgbOverlay)))
        TraceErr("Cannot reconnect SourceOSD to VideoRenderer filter");
      else
        m_bHasOSD = TRUE;
    } else {
      // A receiver graph puts a colour space converter between source and renderer, which the
      // network chain does without.
      Component* converter = nullptr;
      if (LoadColorSpaceConv(&converter)) TraceErr("Failed to Load Zorb ColorSpace filter");
      else if (ConnectFilters(osd, converter))
        TraceErr("Cannot reconnect SourceOSD to ColorSpace filter");
      else if (ConnectFilters(converter, renderer, MediaType::Of(MediaKind::ArgbOverlay)))
        TraceErr("Cannot reconnect ColorSpace filter to VideoRenderer filter");
      else
        m_bHasOSD = TRUE;
    }
  }
}

// The H.264 branch and the transport-stream dump, both behind the pin tee.
void CDigitalGraph::RenderH264AndDump() {
  media::Pin* pin = nullptr;
  // Both flags start optimistic and are cleared at the first failure of their branch. Neither
  // branch can fail the build.
  m_bH264Path = TRUE;
  if (LoadH264Decoder(&m_pH264Decoder)) {
    TraceErr("Cannot load H264 Decoder filter");
    m_bH264Path = FALSE;
    m_pH264Decoder = nullptr;
  }
  if (m_bTSPath) {
    // Switches off the dump only. Components loaded so far stay in the graph until TearDownGraph
    // removes them.
    auto tsFail = [this](const char* text) {
      TraceErr("%s", text);
      m_bTSPath = FALSE;
    };
    if (LoadFileWriter(&m_pDumpWriter)) {
      tsFail("Cannot load Dump filter");
    } else if (LoadMPEG2Demux(&m_pDemuxTS)) {
      tsFail("Cannot load demux TS");
    } else if (!(m_pMpeg2DemuxTS = m_pDemuxTS->Query<media::IDemuxControl>())) {
      tsFail("Cannot load Mpeg2Demultiplexer interface!");
    } else {
      // The output pin is created before the connections, because the dump writer is connected by
      // the transport packet type that this pin offers.
      if (media::Failed(m_pMpeg2DemuxTS->CreateOutputPin(
              "TS complete", MediaType::Of(MediaKind::TransportPackets), &pin)) ||
          !pin || !(m_pTSPIDMap = pin->Query<media::IPidMap>())) {
        tsFail(" TS Map is null ");
      } else if (ConnectFilters(m_pSplitTS, m_pDemuxTS)) {
        tsFail("Cannot connect SplitTS to DemuxTS filter");
      } else if (ConnectFilters(m_pDemuxTS, m_pDumpWriter,
                                MediaType::Of(MediaKind::TransportPackets))) {
        tsFail("Cannot connect DemuxTS to Dump filter");
      } else if (!(m_pTSFileSink = m_pDumpWriter->Query<media::IFileSink>())) {
        tsFail("Failed to find FileSinkFilter");
      }
    }
  }
  // Without the tee there is nothing to branch off, even if the decoder was loaded.
  if (!m_pSplitTS) {
    m_bH264Path = FALSE;
  } else if (m_bH264Path) {
    if (LoadCyberDemux(&m_pH264Demux)) {
      TraceErr("Cannot load demux CL");
      m_bH264Path = FALSE;
    } else if (ConnectFilters(m_pSplitTS, m_pH264Demux)) {
      TraceErr("Cannot connect SplitTS  to Demux filter");
      m_bH264Path = FALSE;
    } else {
      (void)DeleteVideoPin(m_pH264Demux);
      m_pH264PID = m_pH264Demux->Query<media::ICyberDemux>();
      // This pin replaces the one deleted just before and must exist by the time "Video" is
      // connected below. The ICyberDemux pointer is required too; TearDownGraph resets the
      // demultiplexer through it.
      if (!CreateVideoPin(m_pH264Demux, TRUE) || !m_pH264PID) {
        TraceErr("Cannot load IdeMuxPID interface!");
        m_bH264Path = FALSE;
      } else if (ConnectPinsByName(m_pH264Demux, "Video", m_pSplitH264, nullptr)) {
        TraceErr("Cannot connect Demux to Split filter");
        m_bH264Path = FALSE;
      } else if (ConnectPinsByName(m_pSplitH264, "Output0", m_pH264Decoder, nullptr)) {
        TraceErr("Cannot connect Demux to H264Decoder filter");
        m_bH264Path = FALSE;
      }
    }
  }
}

// What is heard, and the recording's multiplexer to its writer.
LONG CDigitalGraph::ConnectSound() {
  // The valve must load, but a missing link from the demultiplexer through it to the decoder is
  // only traced: the graph is then built without sound.
  if (LoadSplitFilter("Zorb SplitDolby", &m_pSplitDolby)) return StepFailed("Cannot load split filter");
  // The second link is tried only when the first was made.
  if (ConnectPinsByName(m_pDemux, "AC3", m_pSplitDolby, nullptr))
    TraceErr("Cannot connect Demux to SplitDolby filter");
  else if (ConnectPinsByName(m_pSplitDolby, "Output0", m_pAudioDecoder, nullptr))
    TraceErr("Cannot connect SplitDolby to AudioDecoder filter");
  if (ConnectFilters(m_pAudioDecoder, m_pAudioRenderer))
    return StepFailed("Cannot connect AudioDecoder to AudioRenderer filter");
  // The multiplexer got its video and audio inputs in ConnectPictureAndRecording; this closes the
  // recording path.
  if (ConnectFilters(m_pMultiplexer, m_pFileWriter))
    return StepFailed("Cannot connect Multiplexer to FileWriter filter");
  return GRAPH_S_OK;
}

// Whatever output of the main demultiplexer is still free goes to a renderer; the PID maps of
// video and MPEG audio.
void CDigitalGraph::RenderFreeDemuxPins(media::Graph& graph) {
  for (media::Pin* out : m_pDemux->Pins()) {
    if (out->Direction() != PinDirection::Output) continue;
    // Judged by the first media type; a pin that offers none counts as Any and is rendered.
    const MediaKind kind = out->MediaTypes().empty() ? MediaKind::Any : out->MediaTypes()[0].kind;
    // H.264 pins are left alone, since that video has a branch of its own behind the tee. A pin
    // that cannot be rendered is no error for the build.
    if (!out->IsConnected() && kind != MediaKind::H264Video && media::Failed(graph.Render(*out)))
      TraceErr("Info: Pin [%s]  -- failed Render", out->Name().c_str());
    // Outside the test above, because these two pins are already connected and still need their
    // PID maps.
    if (out->Name() == "Video") {
      m_pVideoPIDMap = out->Query<media::IPidMap>();
      if (!m_pVideoPIDMap) TraceErr("QI the IMPEG2PIDMap inf on video out pin failed");
    } else if (out->Name() == "Audio") {
      m_pAudioPIDMap = out->Query<media::IPidMap>();
      if (!m_pAudioPIDMap) TraceErr("QI the IMPEG2PIDMap inf on audio put pin failed");
    }
  }
}

// The section interface of the graph, and one clock.
void CDigitalGraph::FindSectionInterface() {
  {
    // TearDownGraph clears the pointer under the same lock, so code that holds it while reading
    // cannot lose the interface midway.
    std::lock_guard<std::recursive_mutex> guard(m_SectionLock);
    m_pMpeg2Data = FindInterfaceInGraph<media::ISectionSource>();
  }
  if (!m_pMpeg2Data) TraceErr("Error: RenderDemux::IID_IMpeg2Data Failed");
}

void CDigitalGraph::TearDownGraph() {
  // Copes with a half-built graph, since Fail calls it from different stages: pointers are tested
  // before use, and calling it twice does no harm to the members already null.
  m_pTuningSpace.reset();
  // Also traced when there is no H.264 branch, so the message alone does not prove a failed reset.
  if (!m_pH264PID || media::Failed(m_pH264PID->ResetDemux()))
    TraceErr("Error: ResetCyberDemux failure!");
  // Unregistered while the adapter still exists; it is destroyed further down, after the
  // components have gone.
  if (m_pSectionAdapter) (void)CDynamicPIDsApp::SetSectionFilter(nullptr);

  // The maps belong to pins of the demultiplexers, so the PIDs are unmapped before those
  // components are removed, and the pointers are dropped right after.
  for (media::IPidMap* map : {m_pVideoPIDMap, m_pAudioPIDMap, m_pAC3PIDMap, m_pTeletextPIDMap,
                              m_pPSIPIDMap, m_pSparePIDMap, m_pTSPIDMap})
    if (map) UnmapAllPIDs(map);
  m_pVideoPIDMap = m_pAudioPIDMap = m_pAC3PIDMap = m_pTeletextPIDMap = m_pPSIPIDMap =
      m_pSparePIDMap = m_pTSPIDMap = nullptr;

  // Let go of the tuner while it is still in the graph; the object itself lives until the end of
  // the tear-down.
  if (m_pDirectTuning) m_pDirectTuning->Detach();
  if (m_pTeleTxt) StopDigiTtx();
  {
    std::lock_guard<std::recursive_mutex> guard(m_SectionLock);
    m_pMpeg2Data = nullptr;
  }
  if (media::Graph* graph = GetGraphBuilder()) {
    // The graph is stopped before components are taken out of it.
    if (graph->State() != media::GraphState::Stopped) (void)graph->Stop();
    m_bRunning = 0;
    // Every component goes, those named above and whatever rendering added.
    TraceInfo("FreeGraph: remove filters");
    for (Component* filter : graph->Components()) RemoveFilterFromGraph(filter);
    // Traced when components are still left after the loop.
    if (!graph->Components().empty()) TraceErr("TearDownGraph: cannot EnumFilters");
  }
  m_pSectionAdapter.reset();
  // From here on the members pointed to removed components. They are set to null so that a rebuild
  // starts clean and tests for null elsewhere hold.
  m_pSectionFilter = m_pPsiFilter = nullptr;
  m_pITuner = nullptr;
  m_pNetworkProvider = m_pTunerDevice = m_pCaptureDevice = m_pDemux = nullptr;
  m_pVideoDecoder = m_pAudioDecoder = m_pTIF = m_pOverlayMixer = m_pAudioRenderer = nullptr;
  m_pTeleTxt = m_pH264Decoder = m_pH264Demux = m_pSplitTS = m_pDemuxTS = m_pDumpWriter = nullptr;
  m_pSplitAudio = m_pSplitDolby = m_pSplitVideo = m_pSplitH264 = nullptr;
  m_pMultiplexer = m_pFileWriter = nullptr;
  m_pMpeg2Demux = m_pMpeg2DemuxTS = nullptr;
  m_pH264PID = nullptr;
  m_pTIFControl = nullptr;
  m_pAC3Pin = m_pTunerInPin = m_pTunerOutPin = nullptr;
  m_pFileSink = m_pTSFileSink = nullptr;
  m_pTunerPinStatistics = nullptr;
  m_bHasOSD = FALSE;
  m_bH264Path = m_bTSPath = m_bH264Service = FALSE;

  // The CAM's descrambling belongs to the first receiver: only its graph stops it.
  if (glbSettings && glbSettings->IsStateFlag(STATE_CI_OPEN, 0) && m_pDevice &&
      m_pDevice == glbSettings->GetDevicePtr(1)) {
    // m_pDevice survives the tear-down, which makes this comparison possible and lets BuildGraph
    // build again for the same receiver.
    TraceInfo("CDigitalGraph::TearDownGraph: Stopping descrambling");
    (void)glbSettings->StartStopDescrambling(0);
  }
  m_pDirectTuning.reset();
  // m_bError is left as it is: Fail sets it after this call, and MarkBuilt clears it after a
  // successful build.
  m_bBuilt = 0;
}
