// What the CAM dialog tests share: one Qt application with the browser's pseudo schemes and the
// settings object for the process; a main window and an application object that record what
// reaches them from any thread; a fixture with a USB box whose slot holds a virtual CAM, opened
// as the program opens it (the settings object's receiver, then the CAM command through the
// dialog), and waits that turn the Qt event loop until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "camdlg/CamDlg.h"
#include "driver/BdaApi.h"
#include "driver/CardServices.h"
#include "platform/vcam/VirtualCam.h"
#include "seams/FilterGraph.h"
#include "seams/MainFrameApi.h"
#include "seams/NullSeams.h"
#include "settings/ParamDevice.h"
#include "tests/common/RecordingFrame.h"
#include "tests/platform/browser/BrowserTestSupport.h"
#include "tests/platform/devices/TsBuilder.h"

namespace camdlg_test {

// The main window: keeps the posted messages (any thread).
class RecordingFrame : public testing_support::PostRecordingFrame {
 public:
  // The lParams posted with the execute-command message and that command.
  std::vector<int64_t> Commands(UINT command) const;
};

// The application with its graph slots and slot lock; notes whether the lock is held by the
// calling thread.
class LockingApp : public ITelvanaApp {
 public:
  IFilterGraph* GetPipGraph(int pip) override;
  BOOL IsAnyGraphRecording() override { return FALSE; }
  void LockGraphs() override;
  void UnlockGraphs() override;
  BOOL UpdateGraph(int, ChannelInfo) override { return FALSE; }
  void SetPipVideoRender(int, BOOL, BOOL) override {}
  bool HeldByCaller() const;

  IFilterGraph* m_slots[4] = {};

 private:
  std::recursive_mutex m_lock;
  mutable std::mutex m_stateLock;
  std::thread::id m_owner;
  int m_depth = 0;
};

// A built digital graph of a scrambled service; notes its guide calls and whether the slot lock
// was held for each.
class DigitalGraphDouble : public CNullFilterGraph {
 public:
  DigitalGraphDouble(LockingApp* app, LONG serviceId);
  int GetTypeGraph() override { return GRAPH_DIGITAL; }
  BOOL IsBuilt() const override { return TRUE; }
  int GetGraphState() const override { return GRAPH_STATE_RUNNING; }
  BOOL IsRunning() override { return TRUE; }
  LONG GetServiceID() const override { return m_serviceId; }
  ChannelInfo* GetChannelInfo(ChannelInfo* buffer) const override;
  LONG ChangeParameters(LONG, const DVBParam*) override { return 0; }
  LONG ChangePIDs(LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return 0; }
  LONG SetTeletextPID(LONG) override { return 0; }
  BOOL IsEPGRunning() override;
  void StartEPG(LONG serviceID) override;
  void StopEPG() override;
  std::vector<std::string> Calls() const;

 private:
  void Note(const std::string& call);
  LockingApp* m_app;
  LONG m_serviceId;
  mutable std::mutex m_lock;
  std::vector<std::string> m_calls;
};

using browser_test::ProcessUntil;

// The host front as bdaapiOpenCI makes it, with its module-reset pauses shortened. Set it as
// the factory after a dialog was made (the dialog registers the real one).
std::unique_ptr<ICIHostFront> MakeQuickFront(CIOCTLBase* device, const CIHostCallbacks& cb,
                                             BOOL usb);
// Appends a receiver record (digital part) to the settings object's list.
CParamDevice* AddReceiver(int family, int index, int networkType);
// Closes every receiver of the settings object and empties its list.
void RemoveReceivers();
// Runs the script in the dialog's page and gives its result as text.
std::string PageValue(CCamDlg& dialog, const std::string& script);

class CamDlgFixture : public tsb::ReceiversFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Attaches the CAM (inserted or not) to the receiver's slot, creates the dialog, opens the
  // receiver through the settings object and its CI through the CAM command; waits until the
  // page is ready.
  void OpenDialog(std::shared_ptr<platform::VirtualCam> cam = nullptr);
  // Waits until the page's text of the element (by id) equals the text.
  bool WaitForText(const std::string& id, const std::string& text);
  // The text of each list item of the page, joined with '|'.
  std::string ListTexts();
  void Tune();

  std::unique_ptr<CCamDlg> m_dlg;
  std::shared_ptr<platform::VirtualCam> m_cam;
  BDAAPI_HANDLE m_handle = BDAAPI_INVALID_HANDLE;
  RecordingFrame m_frame;
  LockingApp m_app;
};

}  // namespace camdlg_test
