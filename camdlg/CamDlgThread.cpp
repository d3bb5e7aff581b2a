// The descrambling thread: once a module is ready and has settled, it hands the digital
// graph's current service to the module (through the settings object, on the first receiver)
// and starts the programme guide; without a module it
// starts the guide after a while. The graph is used only under the application's slot lock, and
// only around the graph calls: the PMT read in between may take seconds.
#include "camdlg/CamDlg.h"
#include "foundation/TickTimeout.h"
#include "foundation/Trace.h"
#include "platform/threads/TickClock.h"
#include "platform/threads/Wait.h"
#include "seams/FilterGraph.h"
#include "seams/MainFrameApi.h"
#include "settings/BDASettings.h"
#include "settings/ProgramServices.h"

namespace {

constexpr DWORD kStepMs = 25;
constexpr int kStepsPerRound = 10;

IFilterGraph* DigitalGraph() { return glbSettings ? glbSettings->GetDigitalGraph() : nullptr; }

// The settings object answers for the Common Interface it opened and posts the ready state.
BOOL CamReady() { return glbSettings && glbSettings->IsCamReady() ? TRUE : FALSE; }

// Descrambling goes to the first receiver, whose handle the settings object keeps.
int StartStopDescrambling(LONG serviceId) {
  return glbSettings ? glbSettings->StartStopDescrambling(static_cast<int>(serviceId))
                     : BDAAPI_CI_NOT_OPEN;
}

}  // namespace

// The application, whose slot lock guards the graph while it is used here.
ITelvanaApp* CCamDlg::SlotLockOwner() const { return m_services.m_pApp.load(); }

WORD CCamDlg::GetDescramblingState() const {
  std::lock_guard<std::mutex> guard(m_descLock);
  return m_wDescState;
}

BOOL CCamDlg::Pause(DWORD ms) {
  for (DWORD waited = 0; waited < ms; waited += kStepMs) {
    if (m_bStopFlag.load() || platform::StopRequested()) return FALSE;
    platform::Sleep(kStepMs);
  }
  return !m_bStopFlag.load() && !platform::StopRequested();
}

void CCamDlg::StartGuide(bool onlyWhenStopped) {
  GraphSlotLock lock(SlotLockOwner());
  IFilterGraph* graph = DigitalGraph();
  if (!graph || (onlyWhenStopped && graph->IsEPGRunning())) return;
  if (onlyWhenStopped) TraceInfo("CCamDlg::Run: Starting EPG...");
  graph->StartEPG(graph->GetServiceID());
}

void CCamDlg::DescrambleCurrentService(WORD* next) {
  *next = DESC_IDLE;
  LONG serviceId = 0;
  ChannelInfo channel{};
  {
    GraphSlotLock lock(SlotLockOwner());
    IFilterGraph* graph = DigitalGraph();
    if (!graph) {
      TraceErr("CCamDlg::Run: Invalid Digitalgraph!");
      return;
    }
    graph->GetChannelInfo(&channel);
    // The guide of a service sent in the clear runs on; it has been started with the graph.
    if (channel.nScrambled) graph->StopEPG();
    serviceId = graph->GetServiceID();
  }
  if (channel.nScrambled) {
    TraceInfo("Channel is scrambled.");
  } else {
    TraceInfo("Channel is not scrambled.");
    serviceId = 0;  // stops descrambling
  }
  TraceInfo("SID for decoding: %i", static_cast<int>(serviceId));
  const int attempt = 1;
  if (CamReady()) {
    TraceInfo("CCamDlg::Run: Start ReadPSI (%i. running)!", attempt);
    int r = StartStopDescrambling(serviceId);
    if (r == BDAAPI_DESCRAMBLE_FAILED) {
      TraceWarning("CCamDlg::Run: Reading and setting PMT failed for SID: %u (%i. running)!",
                   static_cast<unsigned>(serviceId), attempt);
      if (!Pause(kSettleMs)) return;
    } else if (r == BDAAPI_OK) {
      TraceInfo("CCamDlg::Run: Reading and setting PMT succees for SID: %u (%i. running)!",
                static_cast<unsigned>(serviceId), attempt);
    } else {
      TraceError("CCamDlg::Run: Error while reading and setting PMT for SID: %u (%i. running)!",
                 static_cast<unsigned>(serviceId), attempt);
    }
  } else {
    TraceWarning("CCamDlg::Run: CAM not ready or insert");
    if (!Pause(kSettleMs)) return;
  }
  StartGuide(!channel.nScrambled);
}

int CCamDlg::Run() {
  TraceStatus("DescramblingThread Start");
  CTickTimeout fallback;
  fallback.SetTimeout(kGuideFallbackMs);
  fallback.Enable(TRUE);
  bool settling = false;
  DWORD settleStart = 0;
  for (;;) {
    WORD state;
    unsigned requests;
    {
      std::lock_guard<std::mutex> guard(m_descLock);
      state = m_wDescState;
      requests = m_nDescRequests;
    }
    WORD next = state;
    if (state == DESC_WAIT_CAM) {
      if (CamReady()) {
        next = DESC_SETTLING;
        TraceImportant("_CI_ WAIT");
      } else if (fallback.IsElapsed()) {
        StartGuide(true);
        fallback.Enable(FALSE);
      }
    } else if (state == DESC_SETTLING) {
      if (!settling) {
        settling = true;
        settleStart = platform::TickCount();
      }
      if (platform::TickCount() - settleStart > kSettleMs) {
        next = DESC_START;
        settling = false;
        TraceImportant("_CI_ Ready");
      }
    } else if (state == DESC_START) {
      DescrambleCurrentService(&next);
      if (m_bStopFlag.load() || platform::StopRequested()) break;
    }
    {
      std::lock_guard<std::mutex> guard(m_descLock);
      if (m_wDescState == state && m_nDescRequests == requests)
        m_wDescState = next;
      else
        TraceInfo("Holla, da muss ich doch was anderes machen.");
    }
    if (!Pause(kStepMs * kStepsPerRound)) break;
  }
  TraceStatus("xxx: DescramblingThread Stop");
  return 0;
}
