// The filter graph base class of the engine's four graphs (digital, analog, network, playback).
//
// Code below the engine reaches a graph through IFilterGraph (seams/FilterGraph.h), which this
// class implements; the engine and the application above it use the whole class: the
// constructor with a time-shift partner, the component loaders, the pin helpers, the state
// report, the disk-space check, the video window, aspect, cut, full-screen and OSD operations.
//
// A graph is built from components of the media layer (platform/media): the graph builder is a
// platform::media::Graph, the "filters" are its components, owned by it.
//
// Threads: a graph belongs to the GUI thread, which creates, builds, tunes, starts, stops and
// deletes it and calls every operation unless an operation says otherwise. The graph's own
// thread (an owned CGraphThread running the Run slot) only reads (disk space, picture size) and
// posts to the GUI thread; it never waits for it. The members that the graph thread or the
// media layer's streaming threads read are atomic. No graph operation pumps the event loop.
// One exception is built: the CAM dialog's thread calls StartEPG, StopEPG, IsEPGRunning,
// GetServiceID and GetChannelInfo under ITelvanaApp::LockGraphs, so SetChannelInfo and graph
// deletion take that lock too. Results are 0 on success and a non-zero error code otherwise,
// unless an operation says otherwise. The media layer's types, the interface look-ups and the
// result codes of the media layer's errors are here too.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/TickTimeout.h"
#include "foundation/Trace.h"
#include "foundation/WorkerThread.h"
#include "graph/Recording.h"
#include "platform/core/Types.h"
#include "platform/media/Component.h"
#include "platform/media/Graph.h"
#include "platform/media/Pin.h"
#include "platform/media/Result.h"
#include "seams/FilterGraph.h"

class CGraphVideo;
class CProgramServices;
class IMainFrame;
class ITelvanaApp;
class IVideoWnd;

namespace platform::media {
class ComponentRegistry;
class IPidMap;
class ISectionSource;
class IVideoRenderer;
struct GraphEvent;
struct MediaType;
}  // namespace platform::media

class CFilterGraph;

// The graph a reference names: the graph now in its slot (the caller looks it up with
// GraphRefSlot) when that graph took the slot under the reference's generation; null otherwise.
CFilterGraph* ResolveGraphRef(CFilterGraph* graphInSlot, int64_t ref);

// The thread of a graph: runs the graph's Run slot again and again while it returns non-zero.
// Each graph kind stops it (StopAndWait with its own time-out) in its destructor, before its
// own members go.
class CGraphThread final : public CWorkerThread {
 public:
  explicit CGraphThread(CFilterGraph& graph) : m_graph(graph) {}
  ~CGraphThread() override { StopAndWait(200); }
  int Run() override;

 private:
  CFilterGraph& m_graph;
};

class CFilterGraph : public IFilterGraph {
 public:
  // A graph without engine, as the stand-ins of the application's tests make it: nothing is
  // loaded, the settings are not touched.
  CFilterGraph() = default;
  // The engine's graphs (graph/FilterGraph.cpp): the renderer type from VideoRender, the
  // time-shift partner's slot (0 none), the disk-space check with 9000 ms; the settings' stored
  // video size is reset so that the next measurement is applied. Each graph kind then creates
  // its graph builder (CreateGraphBuilder).
  // The live objects (the main window, the application, the panes) come from the services, which
  // must outlive the graph.
  CFilterGraph(CProgramServices& services, int timeShiftPartner);
  // Releases the video window, the graph builder with every component in it, and the rest. The
  // graph kinds first stop their thread and graph and tear their components down.
  virtual ~CFilterGraph();
  CFilterGraph(const CFilterGraph&) = delete;
  CFilterGraph& operator=(const CFilterGraph&) = delete;

  // ===== Operations the graph kinds answer (slots) =====
  // The bodies given here are those of a graph kind that has no such thing; the graph kinds
  // override what they do. Those of IFilterGraph are described there.

  // One pass of the graph's thread (CGraphThread); non-zero to be called again.
  virtual int Run() { return 1; }
  // Builds the graph for the receiver record (not owned; kept as the graph's device).
  virtual LONG BuildGraph(CParamDevice* /*device*/) { return GRAPH_E_FAIL; }
  virtual LONG StartGraph() { return GRAPH_E_FAIL; }
  // Pauses; StartGraph resumes. During a recording only the picture pauses (PauseRecord).
  virtual LONG PauseGraph() { return GRAPH_E_FAIL; }
  virtual LONG StopGraph() { return GRAPH_E_FAIL; }
  // Starts recording into the file; null or empty stops. TRUE while a recording runs. The graph
  // kinds hand it to their recording (Recording()).
  virtual BOOL StartStopRecord(const char* /*file*/) { return FALSE; }
  // FALSE when the values could not be read (they are then left as they are).
  virtual BOOL GetSignalStatistics(LONG& /*strength*/, LONG& /*quality*/, BOOL& /*locked*/) {
    return FALSE;
  }
  // State queries every graph kind answers from the members below.
  BOOL IsRunning() override { return m_nGraphState.load() == GRAPH_STATE_RUNNING; }
  BOOL IsRecording() override { return m_Recording.IsRecording(); }
  BOOL IsPaused() override { return m_bPaused.load(); }
  BOOL IsEPGRunning() override { return FALSE; }
  DWORD GetRecordTime() override { return 0; }
  // Shows the graph's state and channel in the main window (main graph only).
  virtual void UpdateInfo() {}
  // Rebuilds the visible channel tree for what this graph may tune.
  virtual void RefreshTreeView(BOOL /*deviceFilter*/, BOOL /*unused1*/, BOOL /*useFlag*/,
                               BOOL /*unused2*/) {}
  // Starts handing the teletext pages of the PID (-1: the stored one) to the teletext window;
  // StopTeletext returns once no page callback runs any more.
  virtual void StartTeletext(LONG /*pid*/) {}
  virtual void StopTeletext() {}
  // A transport-stream graph (digital, network).
  virtual BOOL IsDigital() { return FALSE; }
  void StartEPG(LONG /*serviceID*/) override {}
  void StopEPG() override {}
  // Switches the heard sound between MPEG audio and AC-3.
  virtual LONG ChangeDolby(LONG /*useDolby*/) { return 0; }
  // ChangeParameters, ChangePIDs, SetTeletextPID and GetTypeGraph: each graph kind its own.
  // The switches of what is shown, heard and recorded.
  virtual BOOL SwitchH264RenderPin(BOOL /*on*/) { return FALSE; }
  virtual BOOL SwitchVideoRenderPin(BOOL /*on*/) { return FALSE; }
  virtual BOOL SwitchVideoRecordPin(BOOL /*on*/) { return FALSE; }
  virtual BOOL SwitchDolbyPin(BOOL /*on*/) { return FALSE; }
  virtual BOOL SwitchAudioPin(BOOL /*on*/) { return FALSE; }
  // Seeks in direction 1 forward or 2 back at speed 1..4 (0 ends a seek); play graph only.
  virtual BOOL SeekGraph(int /*direction*/, int /*speed*/) {
    TraceErr("Don't call CFilterGraph::SeekGraph");
    return TRUE;
  }
  BOOL GetGraphPosition(std::string& /*position*/) override { return TRUE; }
  // Names time-shift files: "D%d", "A%d", "N0"; "Xx" for the base and the play graph.
  virtual std::string GetDeviceTag() { return "Xx"; }
  virtual BOOL IsRecordTS() { return FALSE; }
  // The name a recording into `file` gets: one whose extension says what the graph writes into
  // it (the digital graph's "x.mpg" of an H.264 service is "x.ts"). By default the name given.
  virtual std::string RecordFileFor(const std::string& file) { return file; }
  BOOL HasH264Path() override { return FALSE; }
  virtual BOOL IsH264Service() { return FALSE; }
  virtual BOOL IsSignalLocked() { return TRUE; }
  // 1 DVB-S, 2 DVB-C, 3 DVB-T; 0 for graphs without a network.
  virtual int GetNetworkType() { return 0; }
  void ShowFilterPropertyPage(QWidget* /*owner*/, const char* /*filterName*/) override {}
  // Play graph: moves to a position in seconds, type 0 absolute, 1 a relative step that lands
  // on a whole multiple of the step; TRUE when the position was set.
  virtual BOOL SeekTo(double /*value*/, int /*type*/) { return FALSE; }
  // Play graph: moves to the percentage (0..100) of the duration; TRUE when set. Also from the
  // info view's thread; the play graph serialises its seeks.
  virtual BOOL SeekToPercent(double /*percent*/) { return FALSE; }
  // Play graph: the duration in whole seconds; 0 while unknown.
  virtual LONG GetDuration() { return 0; }

  // ===== Queries (any thread) =====
  BOOL IsBuilt() const override { return m_bBuilt.load() != 0; }
  BOOL HasBuildError() const { return m_bError.load() != 0; }
  int GetGraphState() const override { return m_nGraphState.load(); }
  BOOL IsTimeShift() const override { return m_nTimeShiftPip.load() != 0 ? 1 : 0; }
  BOOL IsFullScreen() const override { return m_bFullScreen.load(); }
  BOOL IsMainGraph() const { return m_bMainGraph.load(); }
  BOOL HasOSD() const { return m_bHasOSD.load(); }
  // The video render switch is on.
  BOOL IsVideoRendered() const { return m_bVideoRenderPin.load(); }
  BOOL IsOSDShown() const { return m_pOSDWnd != nullptr; }
  BOOL HasVideo() const { return m_bHasVideo.load(); }
  BOOL HasAudio() const { return m_bHasAudio.load(); }
  int GetAudioFormat() const override { return m_nAudioFormat.load(); }
  int GetRendererType() const { return m_nRendererType.load(); }
  LONG GetServiceID() const override { return m_nServiceID.load(); }
  CParamDevice* GetDevice() const override { return m_pDevice; }
  const std::string& GetRecordFileName() const override { return m_Recording.File(); }
  ChannelInfo* GetChannelInfo(ChannelInfo* buffer) const override {
    std::memcpy(buffer, &m_ChannelInfo, sizeof m_ChannelInfo);
    return buffer;
  }
  int GetPipIndex() const { return m_nPipIndex.load(); }
  // This graph as a posted message names it.
  int64_t GetGraphRef() const { return MakeGraphRef(m_nPipIndex.load(), m_nGeneration.load()); }
  int GetTimeShiftPip() const { return m_nTimeShiftPip.load(); }
  // 0 without partner, 1 for a live graph with partner, 2 for a play graph with partner.
  int GetTimeShiftRole() {
    if (!IsTimeShift()) return TIMESHIFT_NONE;
    return GetTypeGraph() == GRAPH_PLAY ? TIMESHIFT_PLAYING : TIMESHIFT_RECORDING;
  }

  // The graph's recording: the recording command asks it whom a start is for, the graph kinds
  // start and stop it, the queries above read it.
  CRecording& Recording() { return m_Recording; }
  const CRecording& Recording() const { return m_Recording; }

  // ===== Non-virtual operations of the base (GUI thread; graph/FilterGraph.cpp) =====
  void SetChannelInfo(const ChannelInfo& info);
  // Zeroes the channel record, copies the path into the name (254 characters at most) and the
  // two values into the MHP flag and the scrambled value.
  void SetPlayFileInfo(const char* path, int value1, int value2);
  void SetHasVideoAudio(BOOL video, BOOL audio) {
    m_bHasVideo = video;
    m_bHasAudio = audio;
  }
  // The widget of the video window; null, traced, without one.
  QWidget* GetWndFromGraph();
  // Takes slot n (1..4) with the slot's next generation.
  void SetPipIndex(int pip);
  // 0 detaches the partner.
  void SetTimeShiftPip(int pip) { m_nTimeShiftPip = pip; }
  // Any thread. With a section source: takes the section lock and hands the source out (the
  // caller ends with UnlockMpeg2Data); without one: null and no lock.
  void LockMpeg2Data(platform::media::ISectionSource*& sections);
  void UnlockMpeg2Data(platform::media::ISectionSource* sections);
  void StartTeletextAndEPG() {
    StartTeletext(-1);
    StartEPG(-1);
  }
  void StopTeletextAndEPG() {
    StopTeletext();
    StopEPG();
  }
  // Any thread. Reports {state, type, role} to the main window (main graph only): handled at
  // once on the GUI thread, posted from other threads.
  void ReportGraphState();
  // The graph thread's disk-space check (every pass; acts every 9000 ms while recording): at
  // 80 MiB or less free on the recording's disc the main window is posted CMD_RECORDSTOP for
  // this graph and a warning box.
  void CheckDiskSpace();
  // Free space of a folder's disc in MiB; the disk-space check asks this one (tests give theirs).
  using FreeSpaceFunction = DWORD (*)(const std::string& folder);
  void SetFreeSpaceFunction(FreeSpaceFunction function) { m_pfnFreeSpace = function; }
  // The receiver's MAC text; "00 00 00 00 00" without one.
  std::string GetHardwareMAC();
  // Sets the deinterlacing of the renderer: 2 bob, 3 weave, any other mode automatic; the mode
  // in force is written back. 1 without a renderer (traced), else 0.
  LONG SetDeinterlaceMode(int& mode);

  // ===== Video window, aspect, cut, full screen and OSD (graph/FilterGraphVideo.cpp) =====
  // Attaches the graph to a video window (not owned; must outlive the attachment), as the main
  // graph or not, in full screen or not.
  void SetVideoWnd(IVideoWnd* window, BOOL mainGraph, BOOL fullScreen);
  // Gives the renderer the window's widget to draw the picture into.
  void SetVideoWindow(QWidget* window);
  // Sound on (full volume) or off.
  void SetAudible(BOOL on);
  // Places the picture in a window of cx x cy by the aspect and cut modes. 1 when the picture
  // size is not known yet, else 0.
  LONG GetVideoSize(int cx, int cy);
  // Full screen on or off for the video window's widget; returns GetVideoSize's result.
  LONG SetFullSreen(QWidget* window, BOOL full);
  // The video window covers the whole screen as a window of its own, or returns from there
  // into the pane it left, at its old place; either does nothing when already done.
  void CoverScreen(QWidget* window);
  void ReturnFromScreen(QWidget* window);
  // The full-screen command on the main video window.
  void ToggleFullScreen(QWidget* window);
  // The picture check of the graph threads (also the GUI thread): values[0] the picture's wide
  // state, values[1] the audio format (values may be null). The measured ratio and size go to
  // the GUI thread, which stores a change and fits the windows to it (force: always).
  void GetPreferredAspectRatio(int* values, BOOL force);
  // Any thread: the settings' stored ratio is reset on the GUI thread (before a later
  // GetPreferredAspectRatio's measurement is applied).
  void RequestAspectReset();
  // Lays the widget (the info view, the channel tree or another) over the picture as OSD; null
  // clears it. With remember the widget becomes the graph's OSD window (IsOSDShown).
  void SetOSDWindow(QWidget* window, BOOL remember);
  // Opacity and place (left, top, right, bottom, normalised to the picture) of OSD stream 1.
  LONG SetParamOSD(int stream, float alpha, const float* rect);

 protected:
  // The program's live objects; null for a graph without engine.
  CProgramServices* Services() const { return m_pServices; }
  // The registered main window and application; null without one (no trace).
  IMainFrame* GraphMainFrame() const;
  ITelvanaApp* GraphApp() const;

  // ===== Assembly, for the graph kinds (graph/FilterLoaders.cpp, graph/GraphPins.cpp) =====
  using Component = platform::media::Component;
  using Pin = platform::media::Pin;

  // Creates the graph builder; components come from the registry (the default one when null).
  // FALSE (error flag set, traced) when it cannot be made.
  BOOL CreateGraphBuilder(const platform::media::ComponentRegistry* registry = nullptr);
  platform::media::Graph* GetGraphBuilder() const { return m_pGraphBuilder.get(); }

  // Loaders: each creates its component and adds it to the graph under its name. E_POINTER
  // without out-pointer or graph builder; the creation's or the add's failure otherwise.
  LONG LoadFileWriter(Component** filter);
  LONG LoadFileReader(Component** filter);
  LONG LoadTStreamReader(Component** filter);
  LONG LoadVideoDecoder(Component** filter);
  LONG LoadAudioDecoder(Component** filter);
  LONG LoadH264Decoder(Component** filter);
  LONG LoadVideoEncoder(Component** filter);
  LONG LoadAudioEncoder(Component** filter);
  LONG LoadColorSpaceConv(Component** filter);
  LONG LoadAudioRenderer(Component** filter);
  LONG LoadOverlayMixer(Component** filter);
  LONG LoadMuxerZorb(Component** filter);
  LONG LoadMuxerIVI(Component** filter);
  LONG LoadDemultiplexer(Component** filter);
  LONG LoadMPEG1Splitter(Component** filter);
  LONG LoadMPEG2Demux(Component** filter);
  LONG LoadCyberDemux(Component** filter);
  LONG LoadZorbSI(Component** filter);
  LONG LoadPSI(Component** filter);
  LONG LoadTeleTxt(Component** filter);
  LONG LoadPinTee(Component** filter);
  // A split/switch valve under the caller's name ("Zorb SplitVideo", ...).
  LONG LoadSplitFilter(const char* name, Component** filter);
  // "Zorb Source OSD"; kept as the graph's source OSD filter.
  LONG LoadSourceOSD(Component** filter);
  // The renderer of the renderer type (VMR-9 when another cannot be made), configured by
  // SetInterfacesVM9; kept as the graph's video renderer.
  LONG LoadVideoRenderer9(Component** filter);
  // The classic renderer (with the overlay mixer, and the last resort).
  LONG LoadVideoRenderer(Component** filter);
  // The video output (window or software frames, OSD stream count) of a renderer.
  LONG SetInterfacesVM9(Component* renderer);
  // The first registered component of that friendly name; TRUE when added.
  BOOL LoadFilterByName(const char* name, Component** filter);

  // Pins and connections.
  LONG ConnectFilters(Component* up, Component* down);
  LONG ConnectFilters(Component* up, Component* down, const platform::media::MediaType& type);
  static BOOL PinHasMediaType(Pin* pin, const platform::media::MediaType& type);
  LONG ConnectPinsByName(Component* up, const char* upPin, Component* down, const char* downPin);
  LONG DisconnectPinByName(Component* filter, const char* name);
  BOOL RenderPinByName(Component* filter, const char* name);
  BOOL RenderPin(Component* filter, BOOL skip);
  // Removes the component and forgets the base's pointers to it.
  void RemoveFilterFromGraph(Component* filter);
  // Interfaces (graph/FilterGraph.h defines these).
  template <class I>
  I* FindInterfaceInGraph();
  template <class I>
  static I* FindInterfaceOnPins(Component* filter);
  template <class I>
  I* FindInterface();
  // PIDs, valves, multiplexer, demultiplexer pins.
  void UnmapAllPIDs(platform::media::IPidMap* map);
  LONG SwitchPin(Component* split, int pinIndex, BOOL on);
  LONG ResetSplitSwitch(Component* split);
  LONG SetMultiplexMode(Component* multiplexer, int mode);
  BOOL DeleteVideoPin(Component* demux);
  BOOL CreateVideoPin(Component* demux, BOOL h264);
  BOOL CreateAudioPin(Component* demux, BOOL untyped);
  LONG GetFilterConfigInterface(platform::media::IVideoRenderer** renderer);
  LONG GetDeinterlaceInterface(platform::media::IVideoRenderer** renderer);

  // A component's event on its streaming thread: a file writer out of space stops the
  // recording at once, as the disk-space check would.
  void OnGraphEvent(const platform::media::GraphEvent& event);
  // Any thread: posts the main window CMD_RECORDSTOP for this graph and the disk-full box, once
  // per recording.
  void StopRecordForDiskFull();

  // The GUI thread's half of GetPreferredAspectRatio: stores a changed picture ratio and size
  // and fits the windows to it.
  void ApplyPictureFormat(int width, int height, int aspectX, int aspectY, BOOL force);
  // The renderer (IVideoRenderer) of the graph; null without one.
  platform::media::IVideoRenderer* VideoRendererInterface();

  // ===== Members =====
  std::atomic<BYTE> m_bBuilt{0};
  std::atomic<BYTE> m_bRunning{0};  // the media graph runs
  std::atomic<BYTE> m_bError{0};    // no graph builder, or the last build failed
  CTickTimeout m_AspectTimeout;     // period of the graph thread's picture check
  int m_nSavedTreeMain = 0;         // TreeMain and InfoMain when full screen was entered
  int m_nSavedInfoMain = 0;
  int m_bSavedUndocked = 0;  // the frame showed the video separately (mode 1 or 2) then
  // The pane the video window left to cover the screen, and its place there; null outside
  // full screen or when the window was a window of its own already.
  QWidget* m_pFullScreenHome = nullptr;
  int m_nFullScreenPlace[4] = {0, 0, 0, 0};  // left, top, width, height
  std::recursive_mutex m_SectionLock;  // held between LockMpeg2Data and UnlockMpeg2Data
  platform::media::ISectionSource* m_pMpeg2Data = nullptr;
  Component* m_pSourceOSD = nullptr;
  Component* m_pColorSpaceConv = nullptr;
  Component* m_pSpareFilter = nullptr;
  Component* m_pVideoRenderer = nullptr;
  QWidget* m_pOSDWnd = nullptr;  // the widget shown as OSD and remembered
  // The graph builder and its registry. Held through shared_ptr so that this header destroys
  // them without seeing their types (code below the engine never makes one).
  std::shared_ptr<platform::media::Graph> m_pGraphBuilder;
  const platform::media::ComponentRegistry* m_pRegistry = nullptr;
  CParamDevice* m_pDevice = nullptr;
  int m_nStreamCount = 1;  // renderer input streams: 2 with the OSD
  IVideoWnd* m_pVideoWnd = nullptr;
  ChannelInfo m_ChannelInfo{};
  std::atomic<int> m_nGraphState{GRAPH_STATE_INIT};
  std::atomic<int> m_nAudioFormat{AUDIO_FORMAT_UNKNOWN};
  std::atomic<BOOL> m_bPaused{FALSE};
  std::atomic<BOOL> m_bHasVideo{FALSE};
  std::atomic<BOOL> m_bHasAudio{FALSE};
  std::atomic<BOOL> m_bHasOSD{FALSE};
  std::atomic<BOOL> m_bFullScreen{FALSE};
  std::atomic<BOOL> m_bMainGraph{FALSE};
  // Last states given to the four switches.
  std::atomic<BOOL> m_bVideoRenderPin{TRUE};
  std::atomic<BOOL> m_bVideoRecordPin{FALSE};
  std::atomic<BOOL> m_bDolbyPin{TRUE};
  std::atomic<BOOL> m_bAudioPin{FALSE};
  std::atomic<BOOL> m_bReport{TRUE};  // state changes are reported to the main window
  std::atomic<int> m_nRendererType{RENDERER_VMR9};
  std::atomic<int> m_nPipIndex{0};
  std::atomic<uint32_t> m_nGeneration{0};
  std::atomic<int> m_nTimeShiftPip{0};  // picture-in-picture slot of the partner, 0 none
  CProgramServices* m_pServices = nullptr;
  FreeSpaceFunction m_pfnFreeSpace = nullptr;
  std::atomic<LONG> m_nServiceID{0};
  // The engine's video state: picture widget, OSD image, the GUI thread's mailbox.
  std::shared_ptr<CGraphVideo> m_pVideo;
  // The recording, which sets the record states of the graph (friend).
  CRecording m_Recording{*this};
  friend class CRecording;
  // The graph's thread; each graph kind starts and stops it.
  CGraphThread m_GraphThread{*this};
};

inline int CGraphThread::Run() { return m_graph.Run(); }

// The engine graph behind a graph that a seam hands out (the settings' current graph, an
// application slot's graph): every graph the program makes is one. Null for null, and for a
// test's stand-in that is not.
inline CFilterGraph* EngineGraph(IFilterGraph* graph) { return dynamic_cast<CFilterGraph*>(graph); }

inline CFilterGraph* ResolveGraphRef(CFilterGraph* graphInSlot, int64_t ref) {
  return graphInSlot && graphInSlot->GetGraphRef() == ref ? graphInSlot : nullptr;
}

inline CFilterGraph::~CFilterGraph() {
  m_GraphThread.StopAndWait(200);
  const bool engine = m_pGraphBuilder || m_pVideo;
  if (engine) TraceStatus("Cleaning FilterGraph");
  // The video state first: it lets go of the renderer, which the graph builder owns.
  m_pVideo.reset();
  m_pMpeg2Data = nullptr;
  m_pSourceOSD = m_pColorSpaceConv = m_pSpareFilter = m_pVideoRenderer = nullptr;
  m_pGraphBuilder.reset();
  m_bBuilt = 0;
  m_bRunning = 0;
  m_bError = 0;
  m_nAudioFormat = AUDIO_FORMAT_UNKNOWN;
  m_pDevice = nullptr;
  m_pVideoWnd = nullptr;
  m_pOSDWnd = nullptr;
  m_nPipIndex = 0;
  if (engine) TraceStatus("FilterGraph cleaning finished");
}

// The renderer types of the settings (every one is our renderer on Linux).
inline bool IsRendererType(int type) { return type >= RENDERER_VMR7 && type <= RENDERER_EVR; }

// The HRESULT-like code of a media layer result (GRAPH_S_OK for Ok).
LONG GraphResult(platform::media::Result result);


template <class I>
I* CFilterGraph::FindInterfaceInGraph() {
  if (!m_pGraphBuilder) return nullptr;
  for (Component* c : m_pGraphBuilder->Components())
    if (I* i = c->Query<I>()) return i;
  return nullptr;
}

template <class I>
I* CFilterGraph::FindInterfaceOnPins(Component* filter) {
  if (!filter) return nullptr;
  for (Pin* p : filter->Pins())
    if (I* i = p->Query<I>()) return i;
  return nullptr;
}

template <class I>
I* CFilterGraph::FindInterface() {
  if (!m_pGraphBuilder) return nullptr;
  return m_pGraphBuilder->FindInterface<I>();
}
