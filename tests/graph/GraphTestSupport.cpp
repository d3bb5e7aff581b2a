/*
 * Runs real playback graphs over a recorded demo stream without the program's main window or a
 * sound device. The fixture's SetUp creates the global settings and enters the fake frame and view
 * in their program services. A graph takes these services in its constructor, so it has to be
 * created after SetUp and be gone before TearDown. What the graph tells the frame is recorded
 * under a lock, and tests read it back as copies. The remaining helpers turn the demo set's ini
 * file and recordings into tuning parameters, PIDs and time stamps.
 */
#include "tests/graph/GraphTestSupport.h"

#include <QPainter>

#include <chrono>
#include <fstream>
#include <iterator>

#include "foundation/IniFile.h"
#include "foundation/Trace.h"
#include "graph/GraphVideo.h"
#include "graph/PlayGraph.h"
#include "graph/SoundMixer.h"
#include "graph/VideoPicture.h"
#include "platform/media/ClassIds.h"
#include "platform/media/IAudioRenderer.h"
#include "platform/media/IDemux.h"
#include "platform/media/IReplayControl.h"
#include "platform/media/IFileSource.h"
#include "platform/media/ISectionSource.h"
#include "platform/media/IVideoRenderer.h"
#include "platform/media/ReceiverFacts.h"
#include "platform/threads/Wait.h"
#include "platform/ts/Packet.h"
#include "platform/ts/Pes.h"
#include "seams/CommandCodes.h"
#include "settings/BDASettings.h"
#include "tests/platform/media/support/ReceiverGraph.h"

namespace media = platform::media;

namespace graph_test {

// The limit is only where a test gives up on an event that never comes: a sanitizer build on a
// busy machine runs the graphs many times slower, and a change that takes seconds there must
// not fail for it.
bool WaitUntil(const std::function<bool()>& done) {
  // The steady clock keeps the limit independent of changes to the system time. The condition is
  // tested before the limit, so it gets at least one try.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    // Queued Qt events run only while this loop pumps them; without the call, a condition that
    // waits for one of them would not come true.
    QApplication::processEvents();
    (void)platform::Sleep(5);
  }
  return true;
}

// ----- FakeFrame -----

FakeFrame::FakeFrame() { m_window.setGeometry(100, 100, 900, 650); }

// The lock guards m_commands, m_messages and m_boxes, so that a test can read them while the
// graph's thread adds to them.
void FakeFrame::ExecCommand(UINT command) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_commands.push_back(command);
}

// Nothing is dispatched, the message is only recorded. The fourth member, false here and true in
// SendFrameMessage, tells posted from sent messages, and the thread id is that of the caller.
BOOL FakeFrame::PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_messages.push_back({message, wParam, lParam, false, std::this_thread::get_id()});
  return TRUE;
}

void FakeFrame::SendFrameMessage(UINT message, uint64_t wParam, int64_t lParam) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_messages.push_back({message, wParam, lParam, true, std::this_thread::get_id()});
}

// Box keys and ready texts share one list. An entry is the key or text, a slash and the title key,
// so a test compares a single string.
BOOL FakeFrame::PostMessageBox(const char* textKey, const char* titleKey) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_boxes.push_back(std::string(textKey) + "/" + titleKey);
  return TRUE;
}

BOOL FakeFrame::PostMessageText(const std::string& text, const char* titleKey) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_boxes.push_back(text + "/" + titleKey);
  return TRUE;
}

BOOL FakeFrame::DockWindow(int slot) {
  m_dockCalls.push_back("Dock " + std::to_string(slot));
  m_mode = 0;
  return TRUE;
}

// The widget in m_slot0 is moved whatever slot number is passed. The mode is 1 after undocking and
// 0 after docking.
BOOL FakeFrame::UndockWindow(int slot) {
  m_dockCalls.push_back("Undock " + std::to_string(slot));
  if (m_slot0) m_slot0->setGeometry(m_undockedRect);
  m_mode = 1;
  return TRUE;
}

ITelvanaView* FakeFrame::GetTelvanaView() { return m_view; }

// A copy made under the lock; with a reference the caller could walk the vector while another
// thread appends to it.
std::vector<FrameMessage> FakeFrame::Messages() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_messages;
}

std::vector<UINT> FakeFrame::Commands() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_commands;
}

std::vector<std::string> FakeFrame::Boxes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_boxes;
}

// Goes through Messages() and takes no lock itself, as a std::mutex must not be locked twice by
// one thread. Posted and sent messages both count, in the order they arrived.
std::vector<GraphStatus> FakeFrame::Reports() const {
  std::vector<GraphStatus> reports;
  for (const FrameMessage& m : Messages())
    if (m.wParam == CMD_GRAPHSTATUS) reports.push_back(UnpackGraphStatus(m.lParam));
  return reports;
}

// The dock calls and the mode are kept, so a test that counts dock calls has to allow for earlier
// ones.
void FakeFrame::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_messages.clear();
  m_commands.clear();
  m_boxes.clear();
}

// ----- FakeView, FakeVideoWnd, OsdPane -----

void FakeView::SetVideoPictureRatio(QWidget* window, int x, int y, int width, int height) {
  // Noted before the checks, so a test also sees the ratios that are refused. Those checks keep
  // the divisions below from dividing by zero.
  m_calls.push_back(std::to_string(x) + ":" + std::to_string(y));
  if (!window || x <= 0 || y <= 0) return;
  // A width or height of 0 means that of m_area. The picture takes the full width first and is
  // reduced if that makes it too high. For 4:3 in 800 by 300, h is 800 * 3 / 4 = 600, over 300, so
  // h becomes 300 and w 300 * 4 / 3 = 400, which leaves 200 on either side.
  const int c = width ? width : m_area.width(), d = height ? height : m_area.height();
  int w = c, h = c * y / x;
  if (h > d) {
    h = d;
    w = d * x / y;
  }
  window->setGeometry(m_area.left() + (c - w) / 2, m_area.top() + (d - h) / 2, w, h);
}

FakeVideoWnd::FakeVideoWnd() {
  m_widget.setAutoFillBackground(true);
  QPalette palette = m_widget.palette();
  palette.setColor(QPalette::Window, Qt::black);
  m_widget.setPalette(palette);
  m_widget.setGeometry(50, 60, 400, 300);
}

// A null image means that there is no picture widget inside the window.
QImage FakeVideoWnd::Painted() const {
  const auto* picture = m_widget.findChild<CVideoPicture*>();
  return picture ? picture->Frame() : QImage();
}

// Keeps the width and derives the height: 400 wide at 16:9 becomes 400 * 9 / 16 = 225 high. A
// ratio with a zero in it leaves the rectangle alone, but the call is still counted.
void FakeVideoWnd::KeepAspectRatio(int, QRect& rect) {
  ++m_keepCalls;
  const int x = glbSettings->m_nAspectX, y = glbSettings->m_nAspectY;
  if (x > 0 && y > 0) rect.setHeight(rect.width() * y / x);
}

OsdPane::OsdPane(QColor top, QColor bottom, QSize size) : m_top(top), m_bottom(bottom) {
  resize(size);
}

void OsdPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(0, 0, width(), height() / 2, m_top);
  // The bottom takes the rest instead of another half, so an odd height leaves no gap: of 5 rows
  // the top gets 2 and the bottom 3.
  painter.fillRect(0, height() / 2, width(), height() - height() / 2, m_bottom);
}

// ----- DemoGraph -----

DemoGraph::DemoGraph(DemoService service, const media::ComponentRegistry* registry, int type,
                     int timeShiftPartner)
    : CFilterGraph(glbSettings->ProgramServices(), timeShiftPartner), m_service(service), m_type(type) {
  (void)CreateGraphBuilder(registry);
}

// The thread must have ended before the members it uses are destroyed. If the graph is already
// stopped, StopGraph sends no further report.
DemoGraph::~DemoGraph() {
  m_GraphThread.StopAndWait(999);
  (void)StopGraph();
}

// Some steps fail without a code of their own. A zero would look like success to the caller, so it
// is replaced by GRAPH_E_FAIL.
LONG DemoGraph::Fail(LONG hr, const char* step) {
  TraceErr("DemoGraph: %s", step);
  m_bError = 1;
  return hr ? hr : GRAPH_E_FAIL;
}

LONG DemoGraph::BuildGraph(CParamDevice* device) {
  // A device that was set earlier wins over the argument.
  if (!m_pDevice) m_pDevice = device;
  media::Graph* graph = GetGraphBuilder();
  if (!graph) return Fail(GRAPH_E_POINTER, "no graph");
  Component* replay = nullptr;
  if (media::Failed(graph->AddNew(media::clsid::TsReplay, media::names::TsReplay, &replay)))
    return Fail(GRAPH_E_FAIL, "no replay");
  (void)replay->Query<media::IFileSource>()->Load(media_test::DemoStream("dvbs-11836h"));
  // As fast as it goes, and round again: the pictures need not be watched.
  replay->Query<media::IReplayControl>()->SetLoop(true);
  replay->Query<media::IReplayControl>()->SetPaced(false);

  Component *demux = nullptr, *video = nullptr, *audio = nullptr, *renderer = nullptr,
            *sound = nullptr;
  LONG hr = LoadMPEG2Demux(&demux);
  if (hr) return Fail(hr, "demux");
  if (ConnectFilters(replay, demux)) return Fail(GRAPH_E_FAIL, "replay -> demux");
  // The output pins must exist before the connections below can use them. The h264 flag also
  // selects the decoder and the media type, and the three have to agree or the video does not
  // connect.
  if (!CreateVideoPin(demux, m_service.h264) || !CreateAudioPin(demux, FALSE))
    return Fail(GRAPH_E_FAIL, "demux pins");
  hr = m_service.h264 ? LoadH264Decoder(&video) : LoadVideoDecoder(&video);
  if (hr) return Fail(hr, "video decoder");
  if ((hr = LoadAudioDecoder(&audio))) return Fail(hr, "audio decoder");
  if ((hr = LoadVideoRenderer9(&renderer))) return Fail(hr, "renderer");
  if ((hr = LoadAudioRenderer(&sound))) return Fail(hr, "sound renderer");
  // The test sinks do not wait for the clock, and the sound goes nowhere.
  auto* output = renderer->Query<media::IVideoRenderer>();
  // The current output is read first and one member changed, so the mode and sink chosen by the
  // loader are kept.
  media::VideoOutput wanted = output->GetVideoOutput();
  wanted.synchronised = false;
  (void)output->SetVideoOutput(wanted);
  (void)sound->Query<media::IAudioRenderer>()->SetAudioSink("fakesink", false);

  const auto videoKind = m_service.h264 ? media::MediaKind::H264Video : media::MediaKind::Mpeg2Video;
  // A nonzero result is a failure, and the chain stops at the first one. The media types steer the
  // two connections from the demultiplexer to the right one of its pins.
  if (ConnectFilters(demux, video, media::MediaType::Of(videoKind)) ||
      ConnectFilters(video, renderer) ||
      ConnectFilters(demux, audio, media::MediaType::Of(media::MediaKind::MpegAudio)) ||
      ConnectFilters(audio, sound))
    return Fail(GRAPH_E_FAIL, "connections");
  // The OSD is optional: if one of its steps fails, m_bHasOSD is not set here and the build goes
  // on.
  if (glbSettings && glbSettings->TimeOSD != 0) {
    Component *osd = nullptr, *converter = nullptr;
    if (!LoadSourceOSD(&osd) && !LoadColorSpaceConv(&converter) &&
        !ConnectFilters(osd, converter) && !ConnectFilters(converter, renderer))
      m_bHasOSD = TRUE;
  }
  const auto es = media::PidMappingType::ElementaryStream;
  if (media::Failed(demux->FindPin("Video")->Query<media::IPidMap>()->MapPid(m_service.video, es)) ||
      media::Failed(demux->FindPin("Audio")->Query<media::IPidMap>()->MapPid(m_service.audio, es)))
    return Fail(GRAPH_E_FAIL, "PIDs");
  m_bHasVideo = TRUE;
  m_bHasAudio = TRUE;
  m_nAudioFormat = AUDIO_FORMAT_MPEG;
  m_nGraphState = GRAPH_STATE_STOPPED;
  // Set only after the steps above have succeeded, because StartGraph refuses a graph that is not
  // built.
  m_bBuilt = 1;
  m_bError = 0;
  ReportGraphState();
  return GRAPH_S_OK;
}

// Also resumes a paused graph. After a real pause m_bRunning is 0 and the graph is run again;
// after a pause during a recording it is still 1, so only the flag and the state change.
LONG DemoGraph::StartGraph() {
  media::Graph* graph = GetGraphBuilder();
  if (!graph || !IsBuilt()) return GRAPH_E_FAIL;
  m_bPaused = FALSE;
  if (!m_bRunning) {
    if (media::Failed(graph->Run())) return GRAPH_E_FAIL;
    m_bRunning = 1;
  }
  m_nGraphState = GRAPH_STATE_RUNNING;
  ReportGraphState();
  // PauseGraph leaves the thread running, so on a resume there may be nothing to start.
  if (!m_GraphThread.IsRunning()) (void)m_GraphThread.Start();
  return GRAPH_S_OK;
}

// During a recording the graph itself goes on and m_bRunning stays 1. Otherwise the graph is
// paused and m_bRunning cleared, which makes StartGraph run it again. The result is 1 in both
// cases, and also when nothing was running, then without a report.
LONG DemoGraph::PauseGraph() {
  if (!m_bRunning) return 1;
  if (IsRecording()) {
    m_bPaused = TRUE;
    m_nGraphState = GRAPH_STATE_PAUSE_RECORD;
  } else {
    (void)GetGraphBuilder()->Pause();
    m_bRunning = 0;
    m_nGraphState = GRAPH_STATE_PAUSED;
  }
  ReportGraphState();
  return 1;
}

LONG DemoGraph::StopGraph() {
  // The thread goes first, so that Run does not work on a graph that is being stopped.
  m_GraphThread.StopAndWait(999);
  media::Graph* graph = GetGraphBuilder();
  if (!graph || graph->State() == media::GraphState::Stopped) return 1;
  (void)graph->Stop();
  m_bRunning = 0;
  m_nGraphState = GRAPH_STATE_STOPPED;
  ReportGraphState();
  return 1;
}

// A non-empty name starts a recording; null or an empty name ends it. The graph is restarted
// either way, but the states come in a different order: from a running graph, a start gives
// stopped, running, start record, and an end gives stopped, stop record, running.
BOOL DemoGraph::StartStopRecord(const char* file) {
  (void)StopGraph();
  if (file && *file) {
    MarkRecordStarted(file);
  } else {
    MarkRecordStopped();
    m_nGraphState = GRAPH_STATE_STOP_RECORD;
    ReportGraphState();
  }
  (void)StartGraph();
  if (IsRecording()) {
    m_nGraphState = GRAPH_STATE_START_RECORD;
    ReportGraphState();
  }
  return IsRecording();
}

BOOL DemoGraph::SwitchDolbyPin(BOOL on) {
  m_bDolbyPin = on;
  return TRUE;
}

// One pass of the graph's thread; 1 asks for another pass and 0 ends it. The timeout is armed on
// the first pass, so the aspect ratio is not asked for until it has elapsed once.
int DemoGraph::Run() {
  if (!m_AspectTimeout.IsEnabled()) {
    m_AspectTimeout.SetTimeout(333);
    m_AspectTimeout.Enable(TRUE);
  }
  if (platform::Sleep(50) == platform::WaitResult::Interrupted) return 0;  // a stop was asked for
  CheckDiskSpace();
  if (m_AspectTimeout.IsElapsed() && IsMainGraph()) {
    // Counts the elapsed timeouts, not the passes of Run, so the reset is requested at the first
    // of them and not again.
    if (m_pass++ == 0) RequestAspectReset();
    int values[2];
    GetPreferredAspectRatio(values, FALSE);
    m_wideState = values[0];
    m_AspectTimeout.Restart();
  }
  return 1;
}

media::Component* DemoGraph::Find(const char* name) const {
  return GetGraphBuilder() ? GetGraphBuilder()->Find(name) : nullptr;
}

// Gives 0 without a renderer, so a test can poll the count before the graph is built.
uint64_t DemoGraph::Frames() const {
  auto* renderer = m_pVideoRenderer ? m_pVideoRenderer->Query<media::IVideoRenderer>() : nullptr;
  return renderer ? renderer->GetFramesRendered() : 0;
}

uint64_t DemoGraph::SoundBuffers() const {
  Component* sound = Find(media::names::SoundRenderer);
  auto* renderer = sound ? sound->Query<media::IAudioRenderer>() : nullptr;
  return renderer ? renderer->GetBuffersRendered() : 0;
}

QWidget* DemoGraph::PictureWidget() const { return m_pVideo ? m_pVideo->Picture() : nullptr; }

namespace {

// The player's graph, its components in reach.
class Player : public CPlayGraph {
 public:
  Player() : CPlayGraph(glbSettings->ProgramServices(), 0) {}
  using CPlayGraph::GetGraphBuilder;
};

}  // namespace

// The sinks are replaced between build and start, so the player needs no sound device and the
// picture does not wait for the clock. A file for which no audio renderer was built fails at once,
// without the long wait.
bool PlaysWithSound(const std::string& file) {
  Player player;
  CParamDevice device;
  // A path too long for the field is cut, but still ends with a zero.
  std::snprintf(device.m_szPlayFile, sizeof device.m_szPlayFile, "%s", file.c_str());
  if (player.BuildGraph(&device) != GRAPH_S_OK) return false;
  std::vector<media::IAudioRenderer*> sinks;
  for (media::Component* component : player.GetGraphBuilder()->Components()) {
    auto* sound = component->Query<media::IAudioRenderer>();
    if (!sound) continue;
    (void)sound->SetAudioSink("fakesink", false);
    sinks.push_back(sound);
  }
  for (media::Component* component : player.GetGraphBuilder()->Components())
    if (auto* picture = component->Query<media::IVideoRenderer>()) {
      media::VideoOutput output = picture->GetVideoOutput();
      output.synchronised = false;
      (void)picture->SetVideoOutput(output);
    }
  if (sinks.empty() || player.StartGraph() != GRAPH_S_OK) return false;
  const bool heard = WaitUntil([&] {
    for (media::IAudioRenderer* sound : sinks)
      if (sound->GetBuffersRendered() > 0) return true;
    return false;
  });
  (void)player.StopGraph();
  return heard;
}

std::unique_ptr<media::ComponentRegistry> RegistryWithout(const media::Guid& classId) {
  auto registry = std::make_unique<media::ComponentRegistry>();
  media::RegisterBuiltins(*registry);
  if (classId.IsNull()) return registry;
  // The name is read before the entry is replaced, and kept: the component stays known by name,
  // but the null last member means that it cannot be created.
  const std::string name = registry->NameOf(classId);
  registry->Register({classId, name, nullptr});
  return registry;
}

// ----- GraphTest -----

void GraphTest::SetUpTestSuite() {
  // QApplication refers to argc and argv for as long as it lives, hence the statics. A process may
  // hold only one, so a later suite uses the one it finds.
  static int argc = 1;
  static char name[] = "graph_tests";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
}

void GraphTest::SetUp() {
  // Comes first because the lines below write to glbSettings. The values are a baseline that a
  // test can change before it creates its graph.
  ASSERT_TRUE(CreateSettings({.makeSoundMixer = &CreateSoundMixer}));
  glbSettings->m_uMsgExecCmd = 0xC001;
  glbSettings->VideoRender = RENDERER_VMR9;
  glbSettings->TimeOSD = 0;
  glbSettings->ProgramServices().m_pApp = &m_app;
  glbSettings->ProgramServices().m_pMainFrame = &m_frame;
  glbSettings->ProgramServices().m_pVideoView = &m_view;
  m_frame.m_view = &m_view;
  m_frame.m_slot0 = &m_videoWnd.m_widget;
}

void GraphTest::TearDown() {
  // The pointers are cleared while the settings still exist. The info and tree views are cleared
  // too, although SetUp does not set them.
  glbSettings->ProgramServices().m_pMainFrame = nullptr;
  glbSettings->ProgramServices().m_pApp = nullptr;
  glbSettings->ProgramServices().m_pVideoView = nullptr;
  glbSettings->ProgramServices().m_pInfoView = nullptr;
  glbSettings->ProgramServices().m_pTreeView = nullptr;
  DestroySettings();
}

// ===== The demo set =====

DVBParam BlockOf(const std::string& multiplex) {
  const std::string ini = media_test::DemoIni();
  auto text = [&](const char* key) { return CIniFile::ReadString(ini, multiplex, key, ""); };
  // A missing number becomes -1. A missing modulation reads as an empty text, matches none of the
  // names below and ends as -1 too.
  auto number = [&](const char* key) { return CIniFile::ReadInt(ini, multiplex, key, -1); };
  const std::string system = text("DeliverySystem"), modulation = text("Modulation");
  DVBParam b{};
  b.lONID = number("OriginalNetworkId");
  b.lTSID = number("TransportStreamId");
  b.lFrequency = number("FrequencyKHz");
  b.lSpectralInversion = 1;
  b.lModulation = modulation == "QPSK"     ? 20
                  : modulation == "8PSK"   ? 23
                  : modulation == "QAM16"  ? 1
                  : modulation == "QAM64"  ? 3
                  : modulation == "QAM256" ? 11
                                           : -1;
  // A prefix test, so DVB-S2 is handled like DVB-S.
  if (system.rfind("DVB-S", 0) == 0) {
    b.lSymbolRate = number("SymbolRateKs");
    b.lPolarisation = text("Polarisation") == "V" ? 2 : 1;
    b.lOrbitalPos = number("OrbitalPosition");
  } else if (system == "DVB-C") {
    b.lSymbolRate = number("SymbolRateKs");
    b.lPolarisation = 3;
  } else {
    // Here lSymbolRate carries a bandwidth index, and the polarisation keeps the 0 from the
    // initialisation.
    b.lSymbolRate = number("BandwidthMHz") - 5;  // 8 MHz is index 3
  }
  return b;
}

DemoPids PidsOf(const std::string& multiplex, LONG sid) {
  const std::string ini = media_test::DemoIni(), section = multiplex + "/" + std::to_string(sid);
  auto number = [&](const char* key) { return LONG(CIniFile::ReadInt(ini, section, key, 0)); };
  // 27 is the MPEG transport stream type of H.264. It decides which of the two video fields gets
  // the PID; the other one is 0.
  const bool h264 = number("VideoType") == 27;
  return {sid,
          number("PmtPid"),
          h264 ? 0 : number("VideoPid"),
          h264 ? number("VideoPid") : 0,
          number("AudioPid"),
          number("Ac3Pid"),
          number("TeletextPid")};
}

int NetworkOf(const std::string& receiver) {
  return receiver == "sat" ? 1 : receiver == "cable" ? 2 : 3;
}

std::unique_ptr<CParamDevice> RecordOf(const std::string& receiver) {
  auto record = std::make_unique<CParamDevice>();
  record->m_dwFlags = CParamDevice::FLAG_DIGITAL;
  for (const media::ReceiverFacts& f : media::EnumerateReceivers()) {
    // If no receiver matches, the record comes back with just its flag set, not as null.
    if (f.devicePath != "virtual:" + receiver + "/capture") continue;
    DeviceParam& d = record->m_Digital;
    std::snprintf(d.szTunerName, sizeof d.szTunerName, "%s", f.tunerNames.at(0).c_str());
    std::snprintf(d.szCaptureName, sizeof d.szCaptureName, "%s", f.captureName.c_str());
    d.nHwIndex = int(f.hardwareIndex);
    d.nDeviceFamily = f.family;
    d.nDeviceIndex = 0;
    d.nNetworkType = NetworkOf(receiver);
  }
  return record;
}

int64_t FirstPtsFrom(const std::string& file, uint16_t pid, uint64_t from) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
  namespace ts = platform::ts;
  // Packets are counted from the first sync in the file, so the start offset need not lie on a
  // packet border. With the sync at 0 and packets of 188 bytes, an offset of 1000 skips the packet
  // at 940 and begins with the one at 1128.
  for (size_t at = ts::FindSync(bytes.data(), bytes.size());
       at + ts::kPacketSize <= bytes.size(); at += ts::kPacketSize) {
    ts::PacketInfo info;
    // The order matters: info is read only once ParsePacket has succeeded. A PES header begins
    // only in a packet that has unitStart set.
    if (at < from || ts::ParsePacket(&bytes[at], &info) != ts::PacketParse::Ok ||
        info.pid != pid || !info.unitStart)
      continue;
    ts::PesHeader header;
    if (ts::ParsePesHeader(&bytes[at + info.payloadOffset], ts::kPacketSize - info.payloadOffset,
                           &header))
      return header.pts;
  }
  return -1;
}

}  // namespace graph_test
