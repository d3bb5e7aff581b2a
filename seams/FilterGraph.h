// The current graph as the code below the engine sees it: the service records retune it, the
// settings object and its pages ask its state, the CAM dialog's thread stops and starts its
// guide. The engine (graph/FilterGraph.h) declares the graph base class CFilterGraph, which
// implements this interface for its four graph kinds (digital, analog, network, playback);
// code below the engine knows only this interface and the graph's codes and records here.
// CNullFilterGraph (NullSeams.h) is a graph that has nothing, for stand-ins.
//
// Threads: a graph belongs to the GUI thread, which calls every operation unless an operation
// says otherwise. The queries marked "any thread" read atomic members. One exception is built:
// the CAM dialog's thread calls StartEPG, StopEPG, IsEPGRunning, GetServiceID and GetChannelInfo
// under ITelvanaApp::LockGraphs (MainFrameApi.h), which keeps the graph alive and its channel
// record unchanged meanwhile. Results are 0 on success and a non-zero error code otherwise,
// unless an operation says otherwise.
#pragma once

#include <cstdint>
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

// The role of a graph in a time shift.
enum TimeShiftRole : int {
  TIMESHIFT_NONE = 0,       // no partner
  TIMESHIFT_RECORDING = 1,  // a live graph with a partner: it records the time-shift file
  TIMESHIFT_PLAYING = 2,    // a play graph with a partner: it plays that file
};

// The renderer the setting VideoRender chooses. On Linux there is one renderer; the type is kept
// for the settings and the traces.
enum RendererType : int { RENDERER_VMR7 = 1, RENDERER_VMR9 = 2, RENDERER_EVR = 3 };

// What the service's sound is, for the info view.
enum GraphAudioFormat : int {
  AUDIO_FORMAT_UNKNOWN = -1,
  AUDIO_FORMAT_MPEG = 0,
  AUDIO_FORMAT_AC3_PID = 1,       // the service has an AC-3 PID
  AUDIO_FORMAT_AC3_RENDERED = 2,  // AC-3 is heard
};

// Deinterlace modes as the settings store them.
enum DeinterlaceMode : int {
  DEINTERLACE_NONE = 0,
  DEINTERLACE_AUTO = 1,
  DEINTERLACE_BOB = 2,
  DEINTERLACE_WEAVE = 3,
};

// HRESULT-like results of the graph operations.
constexpr LONG GRAPH_S_OK = 0;
constexpr LONG GRAPH_E_FAIL = static_cast<LONG>(0x80004005u);
constexpr LONG GRAPH_E_POINTER = static_cast<LONG>(0x80004003u);
constexpr LONG GRAPH_E_NOINTERFACE = static_cast<LONG>(0x80004002u);
constexpr LONG GRAPH_E_UNEXPECTED = static_cast<LONG>(0x8000FFFFu);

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

// The state report of CMD_GRAPHSTATUS, carried whole in lParam.
struct GraphStatus {
  int state;  // GraphState
  int type;   // GraphType
  int role;   // TimeShiftRole
};
inline int64_t PackGraphStatus(const GraphStatus& status) {
  return int64_t(status.state & 0xFF) | int64_t(status.type & 0xFF) << 8 |
         int64_t(status.role & 0xFF) << 16;
}
inline GraphStatus UnpackGraphStatus(int64_t value) {
  return {int(value & 0xFF), int(value >> 8 & 0xFF), int(value >> 16 & 0xFF)};
}

// A graph named in a posted message (lParam of CMD_RECORDSTOP): its picture-in-picture slot and
// the slot's generation at the time the graph took it. The graph may be gone when the message
// is handled; the receiver looks the slot up and drops the message when the graph there has
// another generation (ResolveGraphRef in graph/FilterGraph.h).
inline int64_t MakeGraphRef(int pip, uint32_t generation) {
  return int64_t(generation) << 8 | int64_t(pip & 0xFF);
}
inline int GraphRefSlot(int64_t ref) { return int(ref & 0xFF); }
inline uint32_t GraphRefGeneration(int64_t ref) { return uint32_t(uint64_t(ref) >> 8); }

class IFilterGraph {
 public:
  // ===== Tuning (the service records) =====
  // Retunes to the service's transport stream. The block is the caller's; the graph keeps a copy
  // if it needs one after returning.
  virtual LONG ChangeParameters(LONG serviceID, const DVBParam* block) = 0;
  // Switches the demultiplexer outputs to the given PIDs; useDolby chooses the AC-3 stream.
  virtual LONG ChangePIDs(LONG serviceID, LONG pmtPID, LONG videoPID, LONG h264PID, LONG audioPID,
                          LONG ac3PID, LONG useDolby) = 0;
  // Stores the PID that the next teletext start uses.
  virtual LONG SetTeletextPID(LONG pid) = 0;

  // ===== The guide (also the CAM dialog's thread, see above) =====
  // Starts the guide collection for the service of the tuned transport stream (-1: the current
  // one); StopEPG stops it. Nothing for a graph kind without a guide.
  virtual void StartEPG(LONG serviceID) = 0;
  virtual void StopEPG() = 0;
  virtual BOOL IsEPGRunning() = 0;

  // ===== State =====
  // The graph's type code (GraphType); 0 while it has none.
  virtual int GetTypeGraph() = 0;
  // Any thread: built (a graph that is not counts as missing), its GraphState.
  virtual BOOL IsBuilt() const = 0;
  virtual int GetGraphState() const = 0;
  virtual BOOL IsRunning() = 0;
  virtual BOOL IsRecording() = 0;
  // Paused during a recording.
  virtual BOOL IsPaused() = 0;
  // Milliseconds since the recording started, or the length of the last one after it ended.
  virtual DWORD GetRecordTime() = 0;
  // The file of the running recording; empty otherwise. Valid while the graph is.
  virtual const std::string& GetRecordFileName() const = 0;
  // Any thread: coupled with a time-shift partner graph; its video window fills the screen.
  virtual BOOL IsTimeShift() const = 0;
  virtual BOOL IsFullScreen() const = 0;
  // Any thread: what is heard (GraphAudioFormat).
  virtual int GetAudioFormat() const = 0;
  // Any thread: the service id of the tuned service (digital graph).
  virtual LONG GetServiceID() const = 0;
  // Copies the channel record into the caller's buffer and returns the buffer.
  virtual ChannelInfo* GetChannelInfo(ChannelInfo* buffer) const = 0;
  // The receiver record the graph was built for; null before it was built. Not owned.
  virtual CParamDevice* GetDevice() const = 0;
  // The play graph fills the position, duration and speed text; the others leave it as it is.
  // FALSE when the position cannot be had.
  virtual BOOL GetGraphPosition(std::string& position) = 0;

  // ===== Decoders (the settings pages) =====
  // The graph can show H.264 pictures.
  virtual BOOL HasH264Path() = 0;
  // Shows, modally and owned by `owner` (may be null), the property page of the first filter of
  // the graph whose name equals `filterName` exactly. Our components have no property pages.
  virtual void ShowFilterPropertyPage(QWidget* owner, const char* filterName) = 0;

 protected:
  // Graphs are owned and deleted as what they are, never through this interface.
  ~IFilterGraph() = default;
};
