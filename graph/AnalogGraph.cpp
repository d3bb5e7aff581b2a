// The analog graph's construction and tear-down.
#include "graph/AnalogGraph.h"

#include <span>

#include "foundation/Trace.h"
#include "foundation/ui/CfgPrompt.h"
#include "graph/AnalogGraphTables.h"
#include "graph/GraphSetting.h"
#include "platform/devices/AnalogInput.h"
#include "platform/media/AnalogCapture.h"
#include "platform/media/ClassIds.h"
#include "platform/media/IAnalogCapture.h"
#include "platform/media/IEncoder.h"
#include "platform/media/IFileSink.h"
#include "platform/media/IVideoRenderer.h"
#include "settings/BDASettings.h"
#include "settings/CountryTable.h"
#include "settings/MediaElementChoice.h"
#include "settings/ParamDevice.h"

namespace media = platform::media;

namespace {

// The braces select the iterator-range constructor, since the span's iterators do not themselves
// convert to std::string. The result owns copies of the names, and an empty span gives an empty
// vector.
std::vector<std::string> Elements(std::span<const char* const> names) {
  return {names.begin(), names.end()};
}

}  // namespace

// Only the settings are read and the builder is made here; the capture device is first looked up
// in BuildGraph. The result of CreateGraphBuilder is dropped because BuildGraph checks for a null
// builder and reports GRAPH_E_POINTER.
CAnalogGraph::CAnalogGraph(CProgramServices& services, const media::ComponentRegistry* registry)
    : CFilterGraph(services, 0) {
  // A stored index without a table row falls back to kDefaultCountry. The dereference below has no
  // further check, so that country must keep its row in the table.
  const CountryRow* row = FindCountryRow(Setting(&CBDASettings::CountryIdx, kDefaultCountry));
  if (!row) row = FindCountryRow(kDefaultCountry);
  m_nCountryCode = row->code;
  m_nTunerInput = Setting(&CBDASettings::TunerInput, TUNER_INPUT_CABLE);
  (void)CreateGraphBuilder(registry);
}

// The order matters: the OSD window is detached while the graph still exists, then the flag makes
// Run return 0 on its next pass, and the thread is waited for before the components it reads are
// removed. A build that failed was already torn down by Fail, so it takes the trace branch.
CAnalogGraph::~CAnalogGraph() {
  if (m_pOSDWnd) SetOSDWindow(nullptr, FALSE);
  m_bStopInfo = true;
  m_GraphThread.StopAndWait(777);
  if (IsBuilt())
    TearDownGraph();
  else
    TraceMsg("Info: ~CAnalogGraph No BUILD no FUN !!!");
}

// Entries are appended, so a list that is already filled keeps its contents. With a null pointer
// the devices are only traced. The result is 1 even when no device is found.
int CAnalogGraph::EnumAnalogDevices(std::vector<AnalogDeviceInfo>* devices) {
  for (const platform::AnalogDeviceEntry& e : platform::EnumerateAnalogDevices()) {
    TraceInfo("Video capture device: %s (%s)", e.entry.friendlyName.c_str(),
              e.entry.devicePath.c_str());
    if (devices) devices->push_back({e.entry.friendlyName, e.entry.devicePath, e.hwIndex});
  }
  return 1;
}

// Undoes a partly finished build, which is why TearDownGraph has to cope with members that are
// still null. The code is handed back unchanged so that a build step can end with "return
// Fail(hr)".
LONG CAnalogGraph::Fail(LONG hr) {
  TearDownGraph();
  m_bError = 1;
  return hr;
}

// Builds in order of dependence: the capture first, because the format, tuner, crossbar and
// decoder interfaces are queried from it, then the renderers, the picture chain, the encoders and
// the record chain. Steps that return through Fail are required ones; the capture format,
// deinterlacing, encoder parameters and television standard do not stop the build.
LONG CAnalogGraph::BuildGraph(CParamDevice* device) {
  // The first device given stays for the life of the graph; a later call builds with that one,
  // whatever it passes.
  if (!m_pDevice) m_pDevice = device;
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !m_pDevice) {
    TraceErr("Failed to set capture filter graph!  hr=0x%x", unsigned(GRAPH_E_POINTER));
    m_bError = 1;
    return GRAPH_E_POINTER;
  }
  // A second build replaces the first. The old components must go before the members are filled
  // again, or the graph would hold both sets.
  if (IsBuilt()) TearDownGraph();
  // Counts attempts, including those that fail further down.
  ++m_nBuilds;
  LONG hr = FindCaptureFilter(m_pDevice);
  if (hr != GRAPH_S_OK) return Fail(hr);
  // Has to come before ApplyEncoderParameters, which uses the width and height stored here.
  SetCaptureFormat();
  if ((hr = LoadRenderers()) != GRAPH_S_OK) return Fail(hr);
  if ((hr = BuildVideoChain()) != GRAPH_S_OK) return Fail(hr);
  m_pIAMTVTuner = m_pCapture->Query<media::IAnalogTuner>();
  if (!m_pIAMTVTuner) {
    TraceErr("Couldn't find TV tuner interface!  hr=0x%x", unsigned(GRAPH_E_NOINTERFACE));
    return Fail(GRAPH_E_NOINTERFACE);
  }
  m_pIAMCrossbar = m_pCapture->Query<media::ICrossbar>();
  if (!m_pIAMCrossbar) {
    TraceErr("Couldn't find Crossbar interface!  hr=0x%x", unsigned(GRAPH_E_NOINTERFACE));
    return Fail(GRAPH_E_NOINTERFACE);
  }
  if ((hr = LoadEncoders()) != GRAPH_S_OK) return Fail(hr);
  if ((hr = BuildRecordChain()) != GRAPH_S_OK) return Fail(hr);
  int mode = Setting(&CBDASettings::Deinterlace, DEINTERLACE_AUTO);
  (void)SetDeinterlaceMode(mode);
  ApplyEncoderParameters();
  m_pIAMAnalogVideoDecoder = m_pCapture->Query<media::IAnalogVideoDecoder>();
  // The standard follows the country code. A missing decoder interface or a refused standard is
  // traced and the build goes on.
  const int standard = AnalogStandardOfCountry(int(m_nCountryCode));
  if (!m_pIAMAnalogVideoDecoder ||
      media::Failed(m_pIAMAnalogVideoDecoder->SetStandard(AnalogStandardToV4l2(standard))))
    TraceErr("Error: Failed to set AnalogVideoDecoder TVFormat!");
  // InitTuner takes pointers, so it gets a copy of the country. The two limits are not used here
  // because it also stores them as the valid channel range for TuneChannel. An unknown country or
  // input type ends the build.
  LONG country = m_nCountryCode, lowest = 0, highest = 0;
  if ((hr = InitTuner(m_nTunerInput, &country, &lowest, &highest)) != GRAPH_S_OK) {
    TraceErr("Couldn't change tuner parameter!  hr=0x%x", unsigned(hr));
    return Fail(hr);
  }
  // The flags are set only when each required step has succeeded, so IsBuilt cannot report a
  // half-connected graph. The audio flag takes what BuildRecordChain found out about the sound
  // pin.
  m_bHasVideo = TRUE;
  m_bHasAudio = m_bAudioPresent;
  m_nAudioFormat = AUDIO_FORMAT_MPEG;
  m_nGraphState = GRAPH_STATE_STOPPED;
  m_bBuilt = 1;
  m_bError = 0;
  ReportGraphState();
  m_pDevice->m_bInUse = 1;
  return GRAPH_S_OK;
}

// The analog part's capture device: by its name, then by list position (no device index) or by
// hardware index.
LONG CAnalogGraph::FindCaptureFilter(CParamDevice* device) {
  const std::vector<platform::AnalogDeviceEntry> devices = platform::EnumerateAnalogDevices();
  // Only an empty device list brings up a message box; a configured device that is not among those
  // present is just traced below.
  if (devices.empty()) {
    CfgMessageBox({nullptr, "No video capture device was detected.", "No Video Capture Hardware",
                   CfgButtons::Ok, CfgIcon::Error});
    return GRAPH_E_FAIL;
  }
  const DeviceParam& analog = device->m_Analog;
  const std::string name = FieldText(analog.szCaptureName);
  for (size_t i = 0; i < devices.size(); ++i) {
    const platform::AnalogDeviceEntry& e = devices[i];
    if (e.entry.friendlyName != name) continue;
    // The name alone is not enough, as two equal cards share it. The list position counts all
    // devices, not just those of that name: with equal names at 0 and 1, nDeviceIndex -1 and
    // nListIndex 1, the loop passes over 0 and takes 1.
    const bool match = analog.nDeviceIndex == -1 ? int(i) == analog.nListIndex
                                                 : int(e.hwIndex) == analog.nHwIndex;
    if (!match) continue;
    std::unique_ptr<Component> made;
    // The component is moved into the graph and m_pCapture is only a plain pointer to it. When
    // creating or adding fails, the search ends without trying another device.
    if (media::Failed(media::AnalogCapture::Create(e.entry.devicePath, media::names::VideoCapture,
                                                   &made)) ||
        media::Failed(GetGraphBuilder()->Add(std::move(made), media::names::VideoCapture,
                                             &m_pCapture)))
      break;
    TraceInfo("Info: Analog capture %s (%s)", name.c_str(), e.entry.devicePath.c_str());
    return GRAPH_S_OK;
  }
  m_pCapture = nullptr;
  TraceErr("Unable to access video capture device!");
  return GRAPH_E_FAIL;
}

// YUY2 or 32-bit RGB at the configured size, or at the record profile's while that is in force;
// the device answers with the size it takes.
void CAnalogGraph::SetCaptureFormat() {
  m_pIAMStreamConfig = m_pCapture->Query<media::ICaptureFormat>();
  platform::AnalogFormat format;
  format.pixel = Setting(&CBDASettings::Capture_YUY2, 0) == 1 ? platform::kPixelYuy2
                                                               : platform::kPixelRgb32;
  // m_bRecordSize is set by StartStopRecord before it rebuilds, so this choice is what gives the
  // rebuilt graph its other size.
  format.width = m_bRecordSize ? Setting(&CBDASettings::m_nRecordWidth, 720)
                               : Setting(&CBDASettings::CaptureX, 720);
  format.height = m_bRecordSize ? Setting(&CBDASettings::m_nRecordHeight, 576)
                                : Setting(&CBDASettings::CaptureY, 576);
  // The format goes in by address, so the sizes kept below may differ from the configured ones.
  // After a refusal the device's present format is read back; without the interface the requested
  // size is kept.
  if (!m_pIAMStreamConfig || media::Failed(m_pIAMStreamConfig->SetFormat(&format))) {
    TraceErr("Couldn't set media format");
    if (m_pIAMStreamConfig) format = m_pIAMStreamConfig->GetFormat();
  }
  m_nCaptureWidth = format.width;
  m_nCaptureHeight = format.height;
  TraceMsg("Capture Width  = %d", m_nCaptureWidth);
  TraceMsg("Capture Height = %d", m_nCaptureHeight);
}

LONG CAnalogGraph::LoadRenderers() {
  Component* renderer = nullptr;
  LONG hr;
  // m_pOverlayMixer stays null without this setting, and BuildVideoChain picks its path by that
  // pointer rather than by reading the setting again. Each path has its own renderer loader.
  if (Setting(&CBDASettings::OverlayMixer, 0)) {
    if ((hr = LoadOverlayMixer(&m_pOverlayMixer)) != GRAPH_S_OK) return hr;
    hr = LoadVideoRenderer(&renderer);
  } else {
    hr = LoadVideoRenderer9(&renderer);
  }
  if (hr != GRAPH_S_OK) return hr;
  return LoadAudioRenderer(&m_pAudioRenderer);
}

// Capture -> video split -> feed -> (overlay mixer ->) renderer, and the OSD before the renderer.
LONG CAnalogGraph::BuildVideoChain() {
  LONG hr = LoadSplitFilter("Zorb SplitVideo", &m_pVideoSplit);
  if (hr != GRAPH_S_OK) return hr;
  if ((hr = ConnectPinsByName(m_pCapture, "0", m_pVideoSplit, "Input")) != GRAPH_S_OK) {
    TraceErr("Failed to connect Capture with VideoSplitter");
    return hr;
  }
  if (media::Failed(GetGraphBuilder()->AddNew(media::clsid::RawVideoFeed,
                                              media::names::RawVideoFeed, &m_pVideoFeed)))
    return GRAPH_E_FAIL;
  if ((hr = ConnectPinsByName(m_pVideoSplit, "Output0", m_pVideoFeed, nullptr)) != GRAPH_S_OK)
    return hr;
  // With a mixer the picture passes through it; otherwise the feed goes straight to the renderer.
  // A failed connection on either path ends the build.
  if (m_pOverlayMixer) {
    if ((hr = ConnectFilters(m_pVideoFeed, m_pOverlayMixer)) != GRAPH_S_OK ||
        (hr = ConnectFilters(m_pOverlayMixer, m_pVideoRenderer)) != GRAPH_S_OK)
      return hr;
  } else if ((hr = ConnectFilters(m_pVideoFeed, m_pVideoRenderer)) != GRAPH_S_OK) {
    return hr;
  }
  // The OSD is an extra: the four steps stop at the first nonzero result, m_bHasOSD then stays
  // FALSE, and the build still succeeds.
  if (!m_pOverlayMixer && Setting(&CBDASettings::TimeOSD, 0) != 0) {
    Component *osd = nullptr, *converter = nullptr;
    if (!LoadSourceOSD(&osd) && !LoadColorSpaceConv(&converter) &&
        !ConnectFilters(osd, converter) && !ConnectFilters(converter, m_pVideoRenderer))
      m_bHasOSD = TRUE;
  }
  return GRAPH_S_OK;
}

// Encoders and multiplexer by "TypeEncoder" (1 by class id, the others by name), the writer.
LONG CAnalogGraph::LoadEncoders() {
  LONG hr = LoadSplitFilter("Zorb SplitAudio", &m_pAudioSplit);
  if (hr != GRAPH_S_OK) return hr;
  const int type = Setting(&CBDASettings::TypeEncoder, 1);
  // The first failing loader ends the chain with its code in hr. The loaders by name give no code,
  // so the other branch returns GRAPH_E_FAIL itself; hr would still say GRAPH_S_OK there.
  if (type == 1) {
    if ((hr = LoadVideoEncoder(&m_pVideoEncoder)) != GRAPH_S_OK ||
        (hr = LoadAudioEncoder(&m_pAudioEncoder)) != GRAPH_S_OK ||
        (hr = LoadMuxerZorb(&m_pMultiplexer)) != GRAPH_S_OK)
      return hr;
  } else if (!LoadFilterByName(media::names::VideoEncoderIvi, &m_pVideoEncoder) ||
             !LoadFilterByName(media::names::AudioEncoderIvi, &m_pAudioEncoder) ||
             !LoadFilterByName(media::names::MultiplexerIvi, &m_pMultiplexer)) {
    TraceErr("Failed to load the InterVideo encoders");
    return GRAPH_E_FAIL;
  }
  // An encoder without the IEncoder interface is passed over silently and keeps its own elements.
  if (auto* e = m_pVideoEncoder->Query<media::IEncoder>())
    e->SetEncoderElements(Elements(GetEncoderElements(type)));
  if (auto* e = m_pAudioEncoder->Query<media::IEncoder>())
    e->SetEncoderElements(Elements(GetAudioEncoderElements(type)));
  if ((hr = LoadFileWriter(&m_pFileWriter)) != GRAPH_S_OK) return hr;
  // The sink is an interface of the writer component, so it becomes invalid together with the
  // writer. StartStopRecord refuses to work without it.
  m_pIFileSink = m_pFileWriter->Query<media::IFileSink>();
  if (!m_pIFileSink) {
    TraceErr("Failed to find interface IFileSinkFilter");
    return GRAPH_E_NOINTERFACE;
  }
  return GRAPH_S_OK;
}

// Video split -> encoder -> multiplexer -> writer; the sound, when the capture has it.
LONG CAnalogGraph::BuildRecordChain() {
  LONG hr;
  if ((hr = ConnectPinsByName(m_pVideoSplit, "Output1", m_pVideoEncoder, nullptr)) != GRAPH_S_OK ||
      (hr = ConnectPinsByName(m_pVideoEncoder, nullptr, m_pMultiplexer, "Video")) != GRAPH_S_OK ||
      (hr = ConnectFilters(m_pMultiplexer, m_pFileWriter)) != GRAPH_S_OK) {
    TraceErr("Failed to connect the video record chain");
    return hr;
  }
  // A capture without a sound pin still gives a usable graph: the flag makes SwitchAudioPin and
  // SwitchDolbyPin return FALSE, and only the picture is recorded. Once this pin is connected, a
  // failure on the way to the multiplexer does end the build.
  if (ConnectPinsByName(m_pCapture, "3", m_pAudioSplit, "Input") != GRAPH_S_OK) {
    TraceErr("Failed to connect AudioPin with AudioSplitter");
    m_bAudioPresent = FALSE;
    return GRAPH_S_OK;
  }
  m_bAudioPresent = TRUE;
  if ((hr = ConnectPinsByName(m_pAudioSplit, "Output0", m_pAudioEncoder, nullptr)) != GRAPH_S_OK ||
      (hr = ConnectPinsByName(m_pAudioEncoder, nullptr, m_pMultiplexer, "Audio")) != GRAPH_S_OK) {
    TraceErr("Failed to connect the audio record chain");
    return hr;
  }
  // This is the listening branch. If the feed cannot be added or connected, the split's output is
  // rendered by pin name instead, and if that fails too the graph is kept without audible sound.
  if (media::Succeeded(GetGraphBuilder()->AddNew(media::clsid::RawAudioFeed,
                                                 media::names::RawAudioFeed, &m_pAudioFeed)) &&
      ConnectPinsByName(m_pAudioSplit, "Output1", m_pAudioFeed, nullptr) == GRAPH_S_OK &&
      ConnectFilters(m_pAudioFeed, m_pAudioRenderer) == GRAPH_S_OK)
    return GRAPH_S_OK;
  if (!RenderPinByName(m_pAudioSplit, "Output1")) TraceErr("Couldn't render the analog sound");
  return GRAPH_S_OK;
}

// The record profile's bit rates and the capture size for the video encoder, the stored MPEG
// audio bit rate for the sound. Failures are only traced.
void CAnalogGraph::ApplyEncoderParameters() {
  // Without the global settings the encoders keep the values they have.
  if (!glbSettings) return;
  auto* video = m_pVideoEncoder->Query<media::IEncoder>();
  if (!video || media::Failed(video->SetBitRate(glbSettings->VideoBitRate,
                                                glbSettings->VideoPeakBitRate)))
    TraceErr("Failed to SetParamValue CLVE_AVG_BITRATE");
  // Clearing the lowest bit rounds an odd size down to an even one: 721 becomes 720, and 720
  // stays.
  if (!video || media::Failed(video->SetOutputSize(m_nCaptureWidth & ~1, m_nCaptureHeight & ~1)))
    TraceErr("Failed to SetParamValue CLVE_OUTPUT_SIZE");
  auto* audio = m_pAudioEncoder->Query<media::IEncoder>();
  if (!audio || media::Failed(audio->SetBitRate(glbSettings->MPEGAudioBitRate, 0)))
    TraceErr("Failed to SetEncParm");
}

// Also runs on a partly built graph, by way of Fail. The device, the channel and the chosen input
// are kept, so that a rebuild can use the same device and StartGraph can restore the input.
void CAnalogGraph::TearDownGraph() {
  // The thread and the media must stand still before the components are taken out, since Run reads
  // from the graph.
  StopMedia();
  media::Graph* graph = GetGraphBuilder();
  if (graph) {
    if (m_pDevice) m_pDevice->m_bInUse = 0;
    for (Component* c : graph->Components()) RemoveFilterFromGraph(c);
    if (!graph->Components().empty()) TraceErr("FreeGraph: remove filters");
  }
  // These pointers do not own anything, and their components have just been removed. Other methods
  // test them for null to see whether a part exists, so a new member of this kind must be cleared
  // here as well.
  m_pCapture = m_pVideoSplit = m_pAudioSplit = m_pVideoFeed = m_pAudioFeed = nullptr;
  m_pOverlayMixer = m_pAudioRenderer = m_pVideoEncoder = m_pAudioEncoder = nullptr;
  m_pMultiplexer = m_pFileWriter = nullptr;
  m_pIAMTVTuner = nullptr;
  m_pIAMCrossbar = nullptr;
  m_pIAMAnalogVideoDecoder = nullptr;
  m_pIAMStreamConfig = nullptr;
  m_pIFileSink = nullptr;
  m_bHasOSD = FALSE;
  m_bBuilt = 0;
}
