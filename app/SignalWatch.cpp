/*
 * Watches the current graph for a lost signal and logs the driver's counters beside a recording.
 * Both checks take the tuning lock before the slot lock and look at the graph only under both. The
 * lock check copies its findings out of that scope and acts on them afterwards, by posting a
 * retune or by queueing display changes. The info-valid flag is swapped atomically, so display
 * work is queued only when the flag really changes.
 */
#include "app/SignalWatch.h"

#include <filesystem>
#include <mutex>
#include <string>

#include "app/GraphSlots.h"
#include "app/TuningCommands.h"
#include "driver/BdaApi.h"
#include "foundation/Trace.h"
#include "settings/ParamDevice.h"
#include "settings/ProgramServices.h"

namespace {

constexpr const char* kDrvHeader =
    "Pakete (OUT):\tFehler (OUT):\tTotal Frames:\tDroppedFrames:\tFifoFullErr:\tPakete "
    "(IN):\tFehler (IN):";

}  // namespace

void CSignalWatch::CheckSignalLock() {
  TraceMsg("Info: CMainFrame::OnTEv_LockState: Lock!");
  std::unique_lock<std::recursive_mutex> tuning(m_tuning.TuningLock());
  bool lost = false;
  bool readable = false;
  std::string key;
  {
    GraphSlotLock slotLock(m_pSlots);
    CFilterGraph* graph = EngineGraph(m_services.GetCurrentGraph(FALSE));
    if (graph && !graph->IsSignalLocked()) {
      lost = true;
      LONG strength = 0, quality = 0;
      BOOL locked = TRUE;
      // Both sources must agree: a failed statistics call, or one that reports a lock, leaves
      // readable false, so nothing is tuned again.
      if (graph->GetSignalStatistics(strength, quality, locked) && !locked) {
        readable = true;
        ChannelInfo info{};
        key = graph->GetChannelInfo(&info)->szKey;
      }
    }
  }
  if (lost && m_bEpgInfoValid.exchange(0) != 0) m_gui.OnGui([this] { SetEpgInfoValid(FALSE); });
  if (readable) {
    if (!key.empty()) {
      // The service the graph carries is tuned again, whatever the tree's selection shows: a
      // recording stays on its own service.
      TraceMsg("CMainFrame::OnTEv_LockState() Tune now");
      // Released by hand, as the lock would otherwise stay held until the return, through the
      // posting of the retune.
      tuning.unlock();
      TraceMsg("Info: CMainFrame::OnTEv_LockState: Unlock!");
      m_tuning.PostTuneItemByKey(key, TRUE);
      return;
    }
    TraceMsg("CMainFrame::OnTEv_LockState() pTreeItem = NULL");
  }
  tuning.unlock();
  if (m_bEpgInfoValid.exchange(1) == 0) {
    m_gui.OnGui([this] {
      SetEpgInfoValid(TRUE);
      if (IBDAInfoView* view = m_services.GetInfoView()) view->ClearSignalLines(TRUE);
    });
  }
  TraceMsg("Info: CMainFrame::OnTEv_LockState: Unlock!");
}

void CSignalWatch::LogDriverStatus() {
  std::lock_guard<std::recursive_mutex> tuning(m_tuning.TuningLock());
  GraphSlotLock slotLock(m_pSlots);
  CFilterGraph* graph = EngineGraph(m_services.GetCurrentGraph(FALSE));
  std::string path = graph ? graph->GetRecordFileName() : std::string();
  if (!path.empty()) {
    path += ".drv";
    std::error_code error;
    // The header is written only while the file does not exist, so later checks of the same
    // recording add just counter rows below it.
    if (!std::filesystem::exists(path, error))
      (void)WriteFileLogLine(path.c_str(), 1, "%s", kDrvHeader);
  }
  CParamDevice* device = graph ? graph->GetDevice() : nullptr;
  const BDAAPI_HANDLE handle = device ? device->GetDeviceHandle() : BDAAPI_INVALID_HANDLE;
  if (!graph) {
    TraceMsg("CMainFrame::OnTEv_DrvStatus: Inavlid pointer pCurrentGraph!");
  } else if (!device) {
    TraceMsg("CMainFrame::OnTEv_DrvStatus: Inavlid pointer pDevice!");
  } else if (handle == BDAAPI_INVALID_HANDLE) {
    TraceMsg("CMainFrame::OnTEv_DrvStatus: Inavlid device handle!");
  } else {
    int32_t c[7] = {};
    // Without a path the driver is still asked; only the row is left out.
    if (bdaapiGetDriverStatus(handle, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6]) ==
            BDAAPI_OK &&
        !path.empty())
      (void)WriteFileLogLine(path.c_str(), 1, "%d\t%d\t%d\t%d\t%d\t%d\t%d", c[0], c[1], c[2],
                             c[3], c[4], c[5], c[6]);
  }
  TraceMsg("Logging Driver Status");
}
