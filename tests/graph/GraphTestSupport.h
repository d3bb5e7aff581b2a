// What the graph tests share: a Qt application and a settings object, the main window, video
// view, video windows and application around plain widgets, and DemoGraph, a graph kind that
// assembles a demo service with the base's loaders (replay of a demo multiplex -> "Demux" ->
// decoders -> renderers, the OSD chain when TimeOSD is set) and runs it like the live graphs.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "graph/FilterGraph.h"
#include "platform/media/ComponentRegistry.h"
#include "platform/media/MediaType.h"
#include "seams/MainFrameApi.h"
#include "seams/NullSeams.h"
#include "settings/ParamDevice.h"
#include "si/DVBParam.h"

namespace graph_test {

// Polls until the condition holds (up to 90 s), letting the GUI thread's queue run.
bool WaitUntil(const std::function<bool()>& done);

// What a message to the main window carried, and on which thread it came.
struct FrameMessage {
  UINT message;
  uint64_t wParam;
  int64_t lParam;
  bool sent;  // SendFrameMessage (on the GUI thread), else posted
  std::thread::id thread;
};

class FakeView;

// The main window: records what reaches it (any thread); its window is a plain widget.
class FakeFrame : public CNullMainFrame {
 public:
  FakeFrame();
  void ExecCommand(UINT command) override;
  BOOL PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override;
  void SendFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override;
  BOOL PostMessageBox(const char* textKey, const char* titleKey) override;
  BOOL PostMessageText(const std::string& text, const char* titleKey) override;
  void CreateCamDlg() override {}
  void DestroyCamDlg() override {}
  void SetKeyPageWindow(KeyPage, QWidget*) override {}
  BOOL DockWindow(int slot) override;
  BOOL UndockWindow(int slot) override;
  int GetVideoWndMode() override { return m_mode; }
  QWidget* GetFrameWindow() override { return &m_window; }
  ITelvanaView* GetTelvanaView() override;

  std::vector<FrameMessage> Messages() const;
  std::vector<UINT> Commands() const;
  std::vector<std::string> Boxes() const;
  // The graph states reported so far, in order.
  std::vector<GraphStatus> Reports() const;
  void Clear();

  int m_mode = 0;
  FakeView* m_view = nullptr;
  QWidget m_window;
  // The window of dock slot 0 and where undocking puts it.
  QWidget* m_slot0 = nullptr;
  QRect m_undockedRect{40, 30, 480, 270};
  std::vector<std::string> m_dockCalls;

 private:
  mutable std::mutex m_lock;
  std::vector<FrameMessage> m_messages;
  std::vector<UINT> m_commands;
  std::vector<std::string> m_boxes;
};

// The video view: places a window centred at the ratio over its rectangle (screen coordinates).
class FakeView : public ITelvanaView {
 public:
  void SetVideoPictureRatio(QWidget* window, int x, int y, int width, int height) override;
  QRect m_area{0, 0, 400, 400};
  std::vector<std::string> m_calls;
};

// A video window around a plain top-level widget with a black background.
class FakeVideoWnd : public IVideoWnd {
 public:
  FakeVideoWnd();
  QWidget* GetWidget() override { return &m_widget; }
  // The height follows the width at the stored picture ratio.
  void KeepAspectRatio(int edge, QRect& rect) override;
  BOOL IsDocked() override { return m_docked; }
  // The frame the picture in the window painted last: what the user sees (null before the
  // first). A frame reaches the window a little after the renderer has shown it.
  QImage Painted() const;

  QWidget m_widget;
  BOOL m_docked = TRUE;
  int m_keepCalls = 0;
};

// The application with its four slots and the slot lock.
class FakeApp : public ITelvanaApp {
 public:
  CFilterGraph* GetPipGraph(int pip) override {
    return pip >= 1 && pip <= 4 ? m_slots[size_t(pip - 1)] : nullptr;
  }
  BOOL IsAnyGraphRecording() override { return FALSE; }
  void LockGraphs() override { m_lock.lock(); }
  void UnlockGraphs() override { m_lock.unlock(); }
  BOOL UpdateGraph(int, ChannelInfo) override { return FALSE; }
  void SetPipVideoRender(int, BOOL, BOOL) override {}
  std::recursive_mutex m_lock;
  CFilterGraph* m_slots[4] = {};
};

// A widget that stands for the info view or the channel tree as an OSD window: two coloured
// bands, so that its image is easy to find in a picture.
class OsdPane : public QWidget, public CNullInfoView, public CNullTreeView {
 public:
  OsdPane(QColor top, QColor bottom, QSize size);
  QWidget* GetWidget() override { return this; }
  QColor m_top, m_bottom;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The demo services of the multiplex dvbs-11836h.
struct DemoService {
  uint16_t video;
  bool h264;
  uint16_t audio;
};
inline constexpr DemoService kMpeg2Service{0x101, false, 0x102};  // 352 x 288, square pixels
inline constexpr DemoService kH264Service{0x121, true, 0x122};    // 640 x 360, 16:9
// Pictures in one pass of the demo stream.
inline constexpr int kFramesPerLoop = 12 * 25;

class DemoGraph : public CFilterGraph {
 public:
  explicit DemoGraph(DemoService service = kH264Service,
                     const platform::media::ComponentRegistry* registry = nullptr,
                     int type = GRAPH_DIGITAL, int timeShiftPartner = 0);
  ~DemoGraph() override;

  int GetTypeGraph() override { return m_type; }
  LONG ChangeParameters(LONG, const DVBParam*) override { return 0; }
  LONG ChangePIDs(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return 0; }
  LONG SetTeletextPID(LONG) override { return 0; }
  LONG BuildGraph(CParamDevice* device) override;
  LONG StartGraph() override;
  LONG PauseGraph() override;
  LONG StopGraph() override;
  BOOL StartStopRecord(const char* file) override;
  DWORD GetRecordTime() override { return Recording().Time(); }
  BOOL SwitchDolbyPin(BOOL on) override;
  // A recording's start and stop as a graph with its own sequence marks them.
  void MarkRecordStarted(const std::string& file) { Recording().MarkStarted(file); }
  void MarkRecordStopped() { Recording().MarkStopped(); }
  // The live graphs' thread: disk space every pass, the picture check every 333 ms.
  int Run() override;

  // The base's assembly and bookkeeping, for the tests.
  using CFilterGraph::ConnectFilters;
  using CFilterGraph::ConnectPinsByName;
  using CFilterGraph::CreateAudioPin;
  using CFilterGraph::CreateVideoPin;
  using CFilterGraph::DeleteVideoPin;
  using CFilterGraph::DisconnectPinByName;
  using CFilterGraph::GetGraphBuilder;
  using CFilterGraph::LoadAudioDecoder;
  using CFilterGraph::LoadAudioEncoder;
  using CFilterGraph::LoadAudioRenderer;
  using CFilterGraph::LoadColorSpaceConv;
  using CFilterGraph::LoadCyberDemux;
  using CFilterGraph::LoadDemultiplexer;
  using CFilterGraph::LoadFileReader;
  using CFilterGraph::LoadFileWriter;
  using CFilterGraph::LoadFilterByName;
  using CFilterGraph::LoadH264Decoder;
  using CFilterGraph::LoadMPEG1Splitter;
  using CFilterGraph::LoadMPEG2Demux;
  using CFilterGraph::LoadMuxerIVI;
  using CFilterGraph::LoadMuxerZorb;
  using CFilterGraph::LoadOverlayMixer;
  using CFilterGraph::LoadPinTee;
  using CFilterGraph::LoadPSI;
  using CFilterGraph::LoadSourceOSD;
  using CFilterGraph::LoadSplitFilter;
  using CFilterGraph::LoadTeleTxt;
  using CFilterGraph::LoadTStreamReader;
  using CFilterGraph::LoadVideoDecoder;
  using CFilterGraph::LoadVideoEncoder;
  using CFilterGraph::LoadVideoRenderer;
  using CFilterGraph::LoadVideoRenderer9;
  using CFilterGraph::LoadZorbSI;
  using CFilterGraph::OnGraphEvent;
  using CFilterGraph::PinHasMediaType;
  using CFilterGraph::RemoveFilterFromGraph;
  using CFilterGraph::RenderPinByName;
  using CFilterGraph::ResetSplitSwitch;
  using CFilterGraph::SetMultiplexMode;
  using CFilterGraph::SwitchPin;
  using CFilterGraph::UnmapAllPIDs;
  using CFilterGraph::m_bBuilt;
  using CFilterGraph::m_bHasVideo;
  using CFilterGraph::m_bMainGraph;
  using CFilterGraph::m_nAudioFormat;
  using CFilterGraph::m_nGraphState;
  using CFilterGraph::m_pDevice;
  using CFilterGraph::m_pMpeg2Data;
  using CFilterGraph::m_pVideoRenderer;

  platform::media::Component* Find(const char* name) const;
  // Frames the renderer has shown, sound buffers played.
  uint64_t Frames() const;
  uint64_t SoundBuffers() const;
  // The picture widget in the video window, null before SetVideoWindow.
  QWidget* PictureWidget() const;

  DemoService m_service;
  int m_type;
  // Latest out values of the thread's picture check.
  std::atomic<int> m_wideState{-1};

 private:
  LONG Fail(LONG hr, const char* step);
  int m_pass = 0;
};

// The demo set as the channel list and the receiver selection would give it.
// A demo multiplex's tuning block as a service record holds it ("dvbt-506").
DVBParam BlockOf(const std::string& multiplex);
// The PIDs of a demo service; video or H.264 by its stream type, the other 0.
struct DemoPids {
  LONG sid, pmt, video, h264, audio, ac3, teletext;
};
DemoPids PidsOf(const std::string& multiplex, LONG sid);
// The presentation time of the first PES packet of the PID that starts at or after the byte
// offset of the transport-stream file; -1 when there is none.
int64_t FirstPtsFrom(const std::string& file, uint16_t pid, uint64_t from = 0);
// 1 "sat", 2 "cable", 3 "terrestrial".
int NetworkOf(const std::string& receiver);
// The record the receiver selection makes for a virtual receiver.
std::unique_ptr<CParamDevice> RecordOf(const std::string& receiver);

// Plays the recording as the program's player does (CPlayGraph), as fast as it goes with the
// sound to nowhere, until its sound is heard or 90 s have passed: whether the player delivered
// sound.
bool PlaysWithSound(const std::string& file);

// A registry with every built-in component except the factory of one class id (a null id: all).
std::unique_ptr<platform::media::ComponentRegistry> RegistryWithout(
    const platform::media::Guid& classId);

// Each test: a Qt application, a fresh settings object with the fakes registered (main window,
// application, view, views' widgets), the trace level for information.
class GraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  FakeFrame m_frame;
  FakeView m_view;
  FakeApp m_app;
  FakeVideoWnd m_videoWnd;
};

}  // namespace graph_test
