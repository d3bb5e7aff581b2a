// Stand-ins for the graphs, the application object and the main window, so that the settings
// object is tested without the engine and the shell.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "seams/FilterGraph.h"
#include "seams/MainFrameApi.h"
#include "seams/NullSeams.h"
#include "si/DVBParam.h"

namespace settings_test {

// A graph whose state the test sets; it records the retunes it is asked for.
class FakeGraph : public CNullFilterGraph {
 public:
  // Only type and built state are fixed at construction. A new graph is in GRAPH_STATE_INIT, has
  // no device and is not recording until the test says otherwise.
  explicit FakeGraph(int type, bool built = true) : m_type(type), m_built(built) {}

  int GetTypeGraph() override { return m_type; }
  BOOL IsBuilt() const override { return m_built ? TRUE : FALSE; }
  int GetGraphState() const override { return m_state; }
  // Follows from m_state, so SetState changes this and GetGraphState together. Recording and pause
  // are separate flags and do not follow the state.
  BOOL IsRunning() override { return m_state == GRAPH_STATE_RUNNING; }
  BOOL IsRecording() override { return m_recording; }
  BOOL IsPaused() override { return m_paused; }
  // Any partner number other than 0 means time shift; 0 stands for no partner.
  BOOL IsTimeShift() const override { return m_timeShiftPip != 0; }
  BOOL IsFullScreen() const override { return m_fullScreen; }
  CParamDevice* GetDevice() const override { return m_device; }
  // Returns a reference to the member, so it is valid only as long as the graph, and later changes
  // to m_recordFile show through it.
  const std::string& GetRecordFileName() const override { return m_recordFile; }
  // The call is kept as text, for example "ChangeParameters 5 11000" for service 5 and frequency
  // 11000. The block is read without a check and must not be null.
  LONG ChangeParameters(LONG serviceID, const DVBParam* block) override {
    m_calls.push_back("ChangeParameters " + std::to_string(serviceID) + " " +
                      std::to_string(block->lFrequency));
    return 0;
  }
  LONG ChangePIDs(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return 0; }
  LONG SetTeletextPID(LONG) override { return 0; }
  DWORD GetRecordTime() override { return m_recordTime; }
  BOOL HasH264Path() override { return m_h264; }
  void ShowFilterPropertyPage(QWidget*, const char* filterName) override {
    m_calls.push_back(std::string("ShowFilterPropertyPage ") + filterName);
  }
  // On failure the caller's text is left untouched, so a test can see whether old content
  // survives.
  BOOL GetGraphPosition(std::string& position) override {
    if (!m_positionOk) return FALSE;
    position = m_position;
    return TRUE;
  }

  void SetState(int state) { m_state = state; }
  void SetRecording(BOOL recording, BOOL paused) {
    m_recording = recording;
    m_paused = paused;
  }
  void SetTimeShiftPartner(int pip) { m_timeShiftPip = pip; }
  void SetFullScreen(BOOL fullScreen) { m_fullScreen = fullScreen; }

  int m_type;
  bool m_built;
  int m_state = GRAPH_STATE_INIT;
  BOOL m_recording = FALSE;
  BOOL m_paused = FALSE;
  int m_timeShiftPip = 0;
  BOOL m_fullScreen = FALSE;
  CParamDevice* m_device = nullptr;
  std::string m_recordFile;
  DWORD m_recordTime = 0;
  BOOL m_h264 = FALSE;
  bool m_positionOk = true;
  std::string m_position;
  std::vector<std::string> m_calls;
};

// The application object with its four picture-in-picture slots.
class FakeApp : public ITelvanaApp {
 public:
  // Pictures count from 1 and slots from 0, so picture 4 is slot 3. A number outside 1 to 4 gives
  // null, just as an empty slot does.
  IFilterGraph* GetPipGraph(int pip) override {
    return pip >= 1 && pip <= 4 ? m_slots[pip - 1] : nullptr;
  }
  BOOL IsAnyGraphRecording() override { return m_anyRecording; }
  void LockGraphs() override { m_slotLock.lock(); }
  void UnlockGraphs() override { m_slotLock.unlock(); }
  BOOL UpdateGraph(int, ChannelInfo) override { return FALSE; }
  void SetPipVideoRender(int, BOOL, BOOL) override {}

  // Recursive, so a thread that holds the lock may take it again. Each LockGraphs needs its own
  // UnlockGraphs on the same thread.
  std::recursive_mutex m_slotLock;
  // The braces set every slot to null. The slots do not own their graphs, so a test must keep a
  // graph alive while it can be reached here.
  std::array<IFilterGraph*, 4> m_slots{};
  BOOL m_anyRecording = FALSE;
};

// The main window; it keeps what is posted to it.
class FakeMainFrame : public CNullMainFrame {
 public:
  struct Posted {
    UINT message;
    uint64_t wParam;
    int64_t lParam;
  };

  void ExecCommand(UINT command) override { m_commands.push_back(command); }
  // The message is stored before the hook runs, so the hook finds it at the end of m_posted. The
  // hook is optional and is tested first, because calling an empty std::function throws.
  BOOL PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override {
    m_posted.push_back({message, wParam, lParam});
    if (m_onPost) m_onPost();
    return TRUE;
  }
  void CreateCamDlg() override {}
  void DestroyCamDlg() override {}
  // Keeps one window for each page; a later call for the same page replaces the earlier one.
  void SetKeyPageWindow(KeyPage page, QWidget* window) override { m_keyPages[page] = window; }

  std::vector<UINT> m_commands;
  std::map<KeyPage, QWidget*> m_keyPages;
  std::vector<Posted> m_posted;
  std::function<void()> m_onPost;
};

}  // namespace settings_test
