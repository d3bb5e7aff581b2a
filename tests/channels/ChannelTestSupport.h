// What the channel tests share: a Qt application and a settings object with the built-in
// strings, an application whose slots hold recording graphs, a main window that records what
// reaches it, and builders of service items and small trees.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channels/ChannelTree.h"
#include "channels/DigitalItem.h"
#include "channels/NetworkItem.h"
#include "graph/FilterGraph.h"
#include "seams/GraphKinds.h"
#include "seams/MainFrameApi.h"
#include "seams/NullSeams.h"
#include "settings/ProgramServices.h"

namespace channels_test {

// A graph of any kind that records what the items ask of it (as "Operation args" lines).
class RecordingGraph : public CFilterGraph, public IAnalogGraphControl, public INetworkGraphControl {
 public:
  explicit RecordingGraph(int type) : m_type(type) { m_bBuilt = 1; }
  int GetTypeGraph() override { return m_type; }
  LONG ChangeParameters(LONG serviceID, const DVBParam* block) override;
  LONG ChangePIDs(LONG serviceID, LONG pmt, LONG video, LONG h264, LONG audio, LONG ac3,
                  LONG dolby) override;
  LONG SetTeletextPID(LONG) override { return 0; }
  int GetTunerInput() override { return m_tunerInput; }
  BOOL InitTuner(int input, LONG& value, int& lowest, int& highest) override;
  LONG PutChannel(int channel, BOOL* signal) override;
  BOOL ChangeVideoInput(int kind) override;
  LONG StoreAutoTune() override { return 1; }  // a tuner without fine tuning
  void UpdateService() override { m_calls.push_back("UpdateService"); }

  int m_type;
  int m_tunerInput = -1;
  BOOL m_routeResult = TRUE;
  ChannelInfo m_info{};  // the record the application handed over
  std::vector<std::string> m_calls;
};

// The application: UpdateGraph puts a new graph of the type into the current slot unless the
// slot holds one of that type (play graphs are always new), as the real one does.
class SlotApp : public ITelvanaApp {
 public:
  CFilterGraph* GetPipGraph(int pip) override;
  BOOL IsAnyGraphRecording() override { return FALSE; }
  void LockGraphs() override {}
  void UnlockGraphs() override {}
  BOOL UpdateGraph(int type, ChannelInfo info) override;
  void SetPipVideoRender(int, BOOL, BOOL) override {}

  RecordingGraph* Slot(int pip) { return m_slots[size_t(pip - 1)].get(); }
  std::unique_ptr<RecordingGraph> m_slots[4];
  std::vector<int> m_updates;  // the types asked for
  bool m_buildFails = false;
};

class RecordingFrame : public CNullMainFrame {
 public:
  void ExecCommand(UINT command) override { m_commands.push_back(command); }
  void ExecCmdSetTreeItem(BOOL flag, ITreeItem* item) override {
    m_tunedItems.push_back({flag, item});
  }
  BOOL PostFrameMessage(UINT, uint64_t, int64_t) override { return TRUE; }
  void SendFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override;
  void CreateCamDlg() override {}
  void DestroyCamDlg() override {}
  void SetKeyPageWindow(KeyPage, QWidget*) override {}
  // Posted from the graph's threads too.
  BOOL PostMessageText(const std::string& text, const char*) override {
    std::lock_guard<std::mutex> guard(m_textLock);
    m_texts.push_back(text);
    return TRUE;
  }
  std::vector<std::string> Texts() {
    std::lock_guard<std::mutex> guard(m_textLock);
    return m_texts;
  }
  std::mutex m_textLock;
  std::vector<std::string> m_texts;  // the message boxes posted with their texts
  std::vector<UINT> m_commands;
  std::vector<std::pair<BOOL, ITreeItem*>> m_tunedItems;  // handed to the tuning, with the flag
  std::vector<uint64_t> m_sentCommands;  // wParam of the sent EXEC_CMD messages
};

// A digital service: network type 1 DVB-S (polarisation 1 H, 2 V), 2 DVB-C, 3 DVB-T.
struct ServiceSpec {
  std::string name;
  int image = BMP_DIGITAL_TV;  // 0 TV, 1 radio, 5 provider
  WORD serviceId = 1;
  DWORD networkType = 1;
  LONG frequency = 11836000;
  LONG polarisation = 1;
  WORD h264Pid = 0;
  DWORD scrambled = 0;
  int favoriteId = 1;
  std::string provider = "Provider";
};
std::shared_ptr<CDigitalItem> MakeService(const ServiceSpec& spec);

// A fresh folder of the running test under the temporary folder, removed at the end.
class TestFolder {
 public:
  explicit TestFolder(const std::string& prefix);
  ~TestFolder();
  std::string File(const std::string& name) const { return (m_path / name).string(); }
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

class ChannelTest : public ::testing::Test {
 protected:
  // The settings live as long as the fixture, so that the fixtures' trees can take their
  // services when they are made and let go of them before the settings go.
  ChannelTest();
  ~ChannelTest() override;
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;
  static CProgramServices& ProgramServices();
  // Adds a receiver record; with an analog tuner name the receiver has an analog part.
  void AddReceiver(bool analog);

  SlotApp m_app;
  RecordingFrame m_frame;
};

}  // namespace channels_test
