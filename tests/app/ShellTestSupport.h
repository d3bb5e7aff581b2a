// What the shell tests share: the settings tests' base with the language files, a receiver list
// of demo receivers, the real main window and document around graph slots whose graphs are the
// graph tests' demo graph (a demo service built through the loaders), and a channel tree that
// writes its list file the way the list writer does (a new file renamed over the old one).
#pragma once

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/GraphSlots.h"
#include "app/MainFrame.h"
#include "app/TelvanaDoc.h"
#include "app/VideoWnd.h"
#include "graph/PlayGraph.h"
#include "seams/NullSeams.h"
#include "settings/ParamDevice.h"
#include "tests/app/AppTestSupport.h"
#include "tests/graph/GraphTestSupport.h"

namespace shell_test {

// A channel tree whose list file is one line of text.
class ListTree : public CNullTreeView {
 public:
  BOOL SaveListFile(const std::string& path) override {
    ++m_saves;
    if (m_failSave) return FALSE;
    const std::string fresh = path + ".new";
    std::ofstream(fresh) << m_content;
    std::error_code error;
    std::filesystem::rename(fresh, path, error);
    return error ? FALSE : TRUE;
  }
  std::string m_content = "new list";
  bool m_failSave = false;
  int m_saves = 0;
};

// The demo graph with the picture switch the graph kinds have.
class SlotGraph : public graph_test::DemoGraph {
 public:
  using DemoGraph::DemoGraph;
  BOOL SwitchVideoRenderPin(BOOL on) override {
    m_bVideoRenderPin = on;
    return TRUE;
  }
  // Runs once, after the next record start or stop, before the call returns.
  BOOL StartStopRecord(const char* file) override {
    const BOOL result = DemoGraph::StartStopRecord(file);
    if (auto then = std::move(m_afterRecordSwitch)) then();
    return result;
  }
  std::function<void()> m_afterRecordSwitch;
  // Runs once, inside the next pause of any slot graph (a player pauses at its start).
  LONG PauseGraph() override {
    if (auto then = std::exchange(s_duringNextPause, nullptr)) then();
    return DemoGraph::PauseGraph();
  }
  static inline std::function<void()> s_duringNextPause;
};

// The time shift's buffer as a recording that has begun leaves it: the player's least size in
// zero bytes.
inline void WriteRecordingsFirstBytes(const std::string& path) {
  std::ofstream(path, std::ios::binary) << std::string(CPlayGraph::kMinFileSize, '\0');
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ShellTest : public app_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    glbSettings->ProgramServices().m_pApp = nullptr;
    glbSettings->ProgramServices().m_pMainFrame = nullptr;
    glbSettings->m_uMsgExecCmd = 0xC001;
    glbSettings->VideoRender = RENDERER_VMR9;
    glbSettings->TimeOSD = 0;
    glbSettings->m_strProgramFolder = Dir("program");
    glbSettings->SetListFile((Dir("data") + "List_test.bda").c_str());
    MakeSlots();
  }
  void TearDown() override {
    SlotGraph::s_duringNextPause = nullptr;
    if (m_main) {
      m_main->hide();
      m_slots->FreeAll_Graph();
      m_main.reset();
    }
    m_slots.reset();
    m_doc.reset();
    glbSettings->ProgramServices().m_pTreeView = nullptr;
    AppTest::TearDown();
  }

  // A receiver record: family 1 digital, 2 hybrid, 0 with the flags only.
  static void AddReceiver(int family, DWORD flags = 0) {
    auto device = std::make_unique<CParamDevice>();
    device->m_Digital.nDeviceFamily = family;
    device->m_Digital.nDeviceIndex = glbSettings->GetDeviceCount();
    if (family == 1 || family == 2) std::snprintf(device->m_Digital.szCaptureName, 64, "Demo");
    if (family == 2) std::snprintf(device->m_Analog.szTunerName, 64, "Demo analog");
    device->m_dwFlags = flags;
    glbSettings->AddDevice(std::move(device));
  }

  // The same settings again, now with the mixer the program's start hands over; the slots are
  // made again over their services.
  void RemakeSettingsWithMixer(SoundMixerFactory makeMixer) {
    const std::string program = glbSettings->m_strProgramFolder;
    const std::string list = glbSettings->m_strListFile;
    DestroySettings();
    CBDASettings::Services services;
    services.remoteTransTable = &m_remote;
    services.keyboardTransTable = &m_keyboard;
    services.makeSoundMixer = makeMixer;
    ASSERT_TRUE(CreateSettings(services));
    glbSettings->m_uMsgExecCmd = 0xC001;
    glbSettings->VideoRender = RENDERER_VMR9;
    glbSettings->TimeOSD = 0;
    glbSettings->m_strProgramFolder = program;
    glbSettings->SetListFile(list.c_str());
    MakeSlots();
  }

  // Empty slots over the current settings' services, registered there.
  void MakeSlots() {
    m_slots = std::make_unique<CGraphSlots>(Services(), [this](const GraphRequest& request) {
      m_requests.push_back(request);
      auto graph = std::make_unique<SlotGraph>(graph_test::kMpeg2Service, m_registry, request.type);
      // A player's argument is the slot of the recording it follows, as the play graph takes it.
      if (request.type == GRAPH_PLAY) graph->SetTimeShiftPip(request.playArgument);
      return graph;
    });
    Services().m_pApp = m_slots.get();
  }

  // The real main window and document over the slots; not shown.
  void MakeFrame() {
    m_doc = std::make_unique<CTelvanaDoc>(Services());
    m_main = std::make_unique<CMainFrame>(Services(), m_slots.get(), m_doc.get());
    ASSERT_TRUE(m_main->OnCreateClient());
    glbSettings->ProgramServices().m_pTreeView = &m_tree;
  }

  // The graph of the slot as the demo graph it is.
  graph_test::DemoGraph* Demo(int pip) {
    return dynamic_cast<graph_test::DemoGraph*>(m_slots->GetPipGraph(pip));
  }

  std::unique_ptr<CGraphSlots> m_slots;
  std::unique_ptr<CTelvanaDoc> m_doc;
  std::unique_ptr<CMainFrame> m_main;
  std::vector<GraphRequest> m_requests;
  const platform::media::ComponentRegistry* m_registry = nullptr;
  ListTree m_tree;
};

}  // namespace shell_test
