// The filter graph base class, as far as the code below the engine uses it: the service record
// retunes and switches PIDs of the current digital or network graph, the settings object asks
// the current graph for its state, and the settings pages show decoder property pages. The
// concrete graphs (digital, analog, network, playback) derive from it, set the state members
// below and add the rest of the engine's operations.
//
// Threads: the graphs belong to the GUI thread, which calls every operation here unless an
// operation says otherwise. The state members are atomic because the graph's own thread changes
// some of them (built flag, state, recording flags) while the GUI thread reads them; the record
// file name, the device pointer and the channel record change on the GUI thread only. Results
// are 0 on success and a non-zero error code otherwise, unless an operation says otherwise.
#pragma once

#include <atomic>
#include <cstring>
#include <string>

#include "platform/core/Types.h"

struct DVBParam;
class CParamDevice;
class QWidget;

// Graph type codes, bit values.
enum GraphType : int {
  GRAPH_NONE = 0,
  GRAPH_DIGITAL = 1,
  GRAPH_ANALOG = 2,
  GRAPH_NETWORK = 4,
  GRAPH_PLAY = 8,
};

// Graph states, as the graph reports them to the main window.
enum GraphState : int {
  GRAPH_STATE_INIT = 0,
  GRAPH_STATE_STOPPED = 1,
  GRAPH_STATE_PAUSED = 2,
  GRAPH_STATE_RUNNING = 3,
  GRAPH_STATE_PAUSE_RECORD = 4,
  GRAPH_STATE_START_RECORD = 5,
  GRAPH_STATE_STOP_RECORD = 6,
};

// The channel record handed to the graph at each service change and copied out to the info
// view and the CAM dialog. Always copied whole; every text is zero-terminated within its field.
struct ChannelInfo {
  int nMHP;               // 1: digital service with an MHP PID and an MHP browser installed
  char szName[259];       // item name (play graph: the file path), at most 254 characters
  char szFavorite[50];    // favourites text
  int nLnbLayer;          // LNB layer 1..4 of a DVB-S service, else 0
  int nDXVA;              // 0 tuned; 1 the H.264 decoder delivers video, 2 DXVA surfaces
  int nScrambled;         // conditional-access value; non-zero for a scrambled service
  char szKey[255];        // the item's key
};

class CFilterGraph {
 public:
  virtual ~CFilterGraph() = default;

  // The graph's type code (GraphType); 0 while it has none.
  virtual int GetTypeGraph() = 0;

  // Retunes to the service's transport stream. The block is the caller's; the graph keeps a copy
  // if it needs one after returning.
  virtual LONG ChangeParameters(LONG serviceID, const DVBParam* block) = 0;

  // Switches the demultiplexer outputs to the given PIDs; useDolby chooses the AC-3 stream.
  virtual LONG ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID, LONG audioPID,
                          LONG ac3PID, LONG useDolby) = 0;

  // Stores the PID that the next teletext start uses.
  virtual LONG SetTeletextPID(LONG pid) = 0;
  // Starts handing the teletext pages of the PID (-1: the stored one) to the teletext window;
  // StopTeletext returns once no page callback runs any more. Graph kinds without teletext do
  // nothing.
  virtual LONG StartTeletext(LONG /*pid*/) { return 0; }
  virtual LONG StopTeletext() { return 0; }

  // State queries every graph kind answers from the members below.
  virtual BOOL IsRunning() { return m_nGraphState.load() == GRAPH_STATE_RUNNING; }
  virtual BOOL IsRecording() { return m_bRecording.load(); }
  // Paused during a recording.
  virtual BOOL IsPaused() { return m_bPaused.load(); }

  // What the graph kinds answer differently; the bodies here are those of a graph kind that
  // has no such thing (no recording, no guide, no file position, no H.264 branch).
  // Milliseconds since the recording started, or the length of the last one after it ended.
  virtual DWORD GetRecordTime() { return 0; }
  // The play graph fills the position, duration and speed text; the others leave it as it is.
  // FALSE when the position cannot be had.
  virtual BOOL GetGraphPosition(std::string& /*position*/) { return TRUE; }
  virtual BOOL HasH264Path() { return FALSE; }
  virtual BOOL IsEPGRunning() { return FALSE; }
  // Starts the guide collection for the service of the tuned transport stream (-1: the current
  // one); StopEPG stops it.
  virtual void StartEPG(LONG /*serviceID*/) {}
  virtual void StopEPG() {}
  // Shows, modally and owned by `owner` (may be null), the property page of the first filter of
  // the graph whose name equals `filterName` exactly. Graphs without such a filter show nothing.
  virtual void ShowFilterPropertyPage(QWidget* /*owner*/, const char* /*filterName*/) {}

  BOOL IsBuilt() const { return m_bBuilt.load() != 0; }
  int GetGraphState() const { return m_nGraphState.load(); }
  // Coupled with a time-shift partner graph.
  BOOL IsTimeShift() const { return m_nTimeShiftPip.load() != 0 ? 1 : 0; }
  BOOL IsFullScreen() const { return m_bFullScreen.load(); }
  // The service id of the tuned service (digital graph).
  LONG GetServiceID() const { return m_nServiceID.load(); }
  // The receiver record the graph was built for; null before it was built. Not owned.
  CParamDevice* GetDevice() const { return m_pDevice; }
  // The file of the running recording; empty otherwise.
  const std::string& GetRecordFileName() const { return m_strRecordFile; }
  // Copies the channel record into the caller's buffer and returns the buffer.
  ChannelInfo* GetChannelInfo(ChannelInfo* buffer) const {
    std::memcpy(buffer, &m_ChannelInfo, sizeof m_ChannelInfo);
    return buffer;
  }

 protected:
  std::atomic<BYTE> m_bBuilt{0};
  std::atomic<int> m_nGraphState{GRAPH_STATE_INIT};
  std::atomic<BOOL> m_bRecording{FALSE};
  std::atomic<BOOL> m_bPaused{FALSE};
  std::atomic<BOOL> m_bFullScreen{FALSE};
  std::atomic<int> m_nTimeShiftPip{0};  // picture-in-picture slot of the partner, 0 none
  std::atomic<LONG> m_nServiceID{0};
  CParamDevice* m_pDevice = nullptr;
  std::string m_strRecordFile;
  ChannelInfo m_ChannelInfo{};
};
