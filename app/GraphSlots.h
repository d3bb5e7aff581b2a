// The application's four picture-in-picture graph slots: creating, replacing, switching and
// freeing the graphs of slots 1 to 4 under one lock, and telling the channel tree which kinds of
// items the current slot may still tune. CTelvana (Telvana.h) is the Qt application with these
// operations; the slots live here so they can run without a second Qt application.
//
// Threads: the slots change only on the GUI thread, under the slot lock. GetPipGraph may be read
// by any thread; a worker that uses the graph holds LockGraphs around the use.
//
// Lock order: the slot lock comes after the main window's OSD, tuning and job locks (MainFrame.h)
// and before a graph's own locks. No holder waits for a lock of the main window or for the GUI
// thread. The GUI thread holds it while it builds and starts a new graph (no other thread sees
// that graph yet), never while a graph stops: the stop waits for the graph's threads, and some
// of them take the slot lock as they end.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "graph/FilterGraph.h"
#include "seams/MainFrameApi.h"

class CParamDevice;
class CProgramServices;
class QWidget;

// What the slots ask of the main window besides IMainFrame.
class IShellFrame {
 public:
  // 0 the main video window, 1..4 the picture-in-picture windows; null when missing.
  virtual IVideoWnd* GetVideoWnd(int index) = 0;
  // The picture of the window bar's button of the slot follows whether the slot holds a graph.
  virtual void UpdatePipButton(int pip) = 0;
  // Selects the graph's item in the channel tree without tuning it.
  virtual void ExecCmdSelTreeItem(CFilterGraph* graph) = 0;
  // Switches the graph's picture on (VIDEO_RENDER_ON) or off (VIDEO_RENDER_OFF).
  virtual void SetVideoRenderState(CFilterGraph* graph, int state) = 0;
  // Teletext is about to start on the graph, which became the current one: the teletext
  // window, when open, takes its service.
  virtual void TeletextServiceChange(CFilterGraph* graph) = 0;

 protected:
  ~IShellFrame() = default;
};

// What a new graph is made for.
struct GraphRequest {
  int type = GRAPH_NONE;        // GraphType
  CParamDevice* device = nullptr;  // the receiver record (not owned)
  std::string playFile;         // the play graph's file; may be empty
  int playArgument = 0;         // handed to the play graph as it stands
  CProgramServices* services = nullptr;  // the live objects the graph reaches (not owned)
};
// Makes the graph of a kind, unbuilt; null when there is no graph of that kind.
using GraphFactory = std::function<std::unique_ptr<CFilterGraph>(const GraphRequest& request)>;

class CGraphSlots : public ITelvanaApp {
 public:
  // services: the live objects (the main window the slots tell, and what new graphs reach);
  // factory: how graphs are made (CreateGraphOfKind when empty).
  explicit CGraphSlots(CProgramServices& services, GraphFactory factory = {});
  // Frees what is left in the slots.
  virtual ~CGraphSlots();
  CGraphSlots(const CGraphSlots&) = delete;
  CGraphSlots& operator=(const CGraphSlots&) = delete;

  void SetGraphFactory(GraphFactory factory);

  // --- ITelvanaApp ---
  CFilterGraph* GetPipGraph(int pip) override;
  BOOL IsAnyGraphRecording() override;
  void LockGraphs() override { m_SlotLock.lock(); }
  void UnlockGraphs() override { m_SlotLock.unlock(); }
  // A graph that records or has a time-shift partner is never replaced: FALSE, traced.
  BOOL UpdateGraph(int type, ChannelInfo info) override;
  void SetPipVideoRender(int pip, BOOL on, BOOL toggle) override;

  // Puts the graph into the slot and hands back the one that was there (time shift swaps
  // graphs this way); another index traces, keeps the graph out and gives it back. GUI thread.
  std::unique_ptr<CFilterGraph> ReplacePipGraph(int pip, std::unique_ptr<CFilterGraph> graph);
  IVideoWnd* GetVideoWnd(int index);
  // The slot whose graph draws into the window; 0 when none.
  int GetPipIndexOfWindow(const QWidget* window);
  void MemLastGraph(int pip, int type);
  void MemLastItemPip(int pip, const std::string& key);
  // TRUE with pip itself when it is 1..4 and empty, else with the first empty slot.
  BOOL GetFreePip(int& pip);
  void StopAllRecordings();
  BOOL HasSeveralGraphs();
  BOOL HasOtherPipGraph(int& allRendered);
  BOOL PlayGraph(int pip);
  BOOL CreateGraph(int pip, int type, BOOL run, int playArgument);
  BOOL ToggleGraph(int pip, int type, BOOL run, const char* file, int playArgument);
  void FreePIP_Graph(int pip);
  void FreePipSlot(int pip, BOOL refresh);
  void StopPipMode();
  void FreeAll_Graph();
  void SetOtherPipVideoRender(BOOL on);
  void ShowPipWindow(int pip, BOOL show);
  // Returns the LNB layer the current slot is restricted to (0 none).
  int GetFreeGraphTypes(BOOL& analog, BOOL& digital, BOOL& input, BOOL& network);
  int GetSharedAntennaLayer();
  void UpdateTreeView(CFilterGraph* graph);
  // The graph kind a receiver record's flags stand for: 1 when bit 1 is set, else the first of
  // 2, 4, 8 that is set; 0 without flags.
  static int TypeOfDeviceFlags(DWORD flags);

  // Set when the start-up has succeeded (the frame's start-up check waits for it).
  std::atomic<int> m_bInitDone{0};

 protected:
  // The application is made before the settings, which own the services: it attaches them as
  // it starts, before anything uses the slots.
  explicit CGraphSlots(GraphFactory factory);
  void AttachServices(CProgramServices& services) { m_services = &services; }
  // Null until attached.
  CProgramServices* Services() const { return m_services; }
  // The program folder's file, when it exists; else empty.
  static std::string ProgramFile(const char* name);

 private:
  static bool ValidPip(int pip) { return pip >= 1 && pip <= 4; }
  std::atomic<CFilterGraph*>& Slot(int pip) { return m_slots[size_t(pip - 1)]; }
  // The registered main window; null without one or once the settings are gone.
  IMainFrame* Frame();
  IShellFrame* Shell();
  std::unique_ptr<CFilterGraph> MakeGraph(int pip, int type, int playArgument,
                                          CParamDevice*& device);
  void SwitchCurrent(int pip, CFilterGraph* newGraph, CFilterGraph* oldGraph);

  // Owned; changed only on the GUI thread under the slot lock, read by any thread.
  std::array<std::atomic<CFilterGraph*>, 4> m_slots{};
  std::recursive_mutex m_SlotLock;
  GraphFactory m_factory;
  CProgramServices* m_services = nullptr;
};
