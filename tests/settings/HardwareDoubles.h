// Stand-ins for the main window, the CAM dialog, the infrared owner and the Common Interface host
// front, and a fixture with virtual receivers, for the tests of the receivers' hardware opening.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "driver/CardServices.h"
#include "foundation/system/DeviceInstanceCheck.h"
#include "platform/devices/Devices.h"
#include "platform/devices/ReceiversIni.h"
#include "seams/CommandCodes.h"
#include "seams/MainFrameApi.h"
#include "seams/NullSeams.h"
#include "settings/BDASettings.h"
#include "settings/CamDlgApi.h"
#include "settings/ParamDevice.h"
#include "settings/RemoteCtrlApi.h"

namespace hardware_test {

// What happened, in order, across the doubles (the CAM dialog, the host front).
class EventLog {
 public:
  void Add(const std::string& event) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_events.push_back(event);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_events, {});
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_events;
};

// The main window. Posts may come from any thread; CreateCamDlg makes the given dialog the
// settings object's, DestroyCamDlg takes it away again, as the real window does.
class RecordingFrame : public CNullMainFrame {
 public:
  struct Post {
    UINT message;
    uint64_t wParam;
    int64_t lParam;
  };

  explicit RecordingFrame(CBDASettings& settings, ICamDlg* camDlg = nullptr)
      : m_settings(settings), m_camDlg(camDlg) {}

  void ExecCommand(UINT command) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_commands.push_back(command);
  }
  BOOL PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_posts.push_back({message, wParam, lParam});
    m_changed.notify_all();
    return TRUE;
  }
  void CreateCamDlg() override {
    if (!m_settings.ProgramServices().m_pCamDlg.load()) m_settings.ProgramServices().m_pCamDlg = m_camDlg;
  }
  void DestroyCamDlg() override {
    ++m_destroyed;
    m_settings.ProgramServices().m_pCamDlg = nullptr;
  }
  void SetKeyPageWindow(KeyPage, QWidget*) override {}

  // The posts of one message, in order.
  std::vector<Post> PostsOf(UINT message) {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<Post> posts;
    for (const Post& post : m_posts)
      if (post.message == message) posts.push_back(post);
    return posts;
  }
  // The CAM states posted with the execute-command message, in order.
  std::vector<int64_t> CamStates() {
    std::vector<int64_t> states;
    for (const Post& post : PostsOf(m_settings.m_uMsgExecCmd))
      if (post.wParam == CMD_CAMSTATE) states.push_back(post.lParam);
    return states;
  }
  // Waits (up to 5 s) until `count` posts of the message arrived.
  bool WaitForPosts(UINT message, size_t count) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(5), [&] {
      size_t n = 0;
      for (const Post& post : m_posts) n += post.message == message;
      return n >= count;
    });
  }
  std::vector<UINT> Commands() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_commands;
  }
  int Destroyed() const { return m_destroyed; }

 private:
  CBDASettings& m_settings;
  ICamDlg* m_camDlg;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Post> m_posts;
  std::vector<UINT> m_commands;
  int m_destroyed = 0;
};

// The CAM dialog: logs what it is asked and answers as the test says.
class FakeCamDlg : public ICamDlg {
 public:
  explicit FakeCamDlg(EventLog& log) : m_log(log) {}
  BOOL OpenCI(BDAAPI_HANDLE handle) override {
    m_log.Add("cam OpenCI");
    m_lastHandle = handle;
    return m_openResult;
  }
  BOOL CloseCI(BDAAPI_HANDLE handle) override {
    m_log.Add("cam CloseCI");
    m_lastHandle = handle;
    return TRUE;
  }
  void StopDescramblingThread() override { m_log.Add("cam StopDescrambling"); }
  BOOL IsCamReady() override { return m_ready; }

  BOOL m_openResult = TRUE;
  BOOL m_ready = FALSE;
  BDAAPI_HANDLE m_lastHandle = BDAAPI_INVALID_HANDLE;

 private:
  EventLog& m_log;
};

// The infrared owner of the remote-control subsystem: logs its calls with the handle's number
// in the order the test opened handles (see Name).
class FakeRemoteCtrl : public IRemoteCtrl {
 public:
  BOOL OpenByType(IMainFrame*, BDAAPI_HANDLE handle) override {
    m_calls.push_back("open " + Name(handle));
    return TRUE;
  }
  void Close(BDAAPI_HANDLE handle) override { m_calls.push_back("close " + Name(handle)); }

  // "-1" for no handle, else the position of the handle among those named so far.
  std::string Name(BDAAPI_HANDLE handle) {
    if (handle == BDAAPI_INVALID_HANDLE) return "-1";
    for (size_t i = 0; i < m_handles.size(); ++i)
      if (m_handles[i] == handle) return "h" + std::to_string(i + 1);
    m_handles.push_back(handle);
    return "h" + std::to_string(m_handles.size());
  }

  std::vector<std::string> m_calls;

 private:
  std::vector<BDAAPI_HANDLE> m_handles;
};

// The Common Interface host front: opens at once and logs its close and descrambling requests
// to the log the test gives it (the front is made inside the driver API).
class FakeHostFront : public ICIHostFront {
 public:
  static inline EventLog* s_log = nullptr;

  static std::unique_ptr<ICIHostFront> Create(CIOCTLBase*, const CIHostCallbacks&, BOOL) {
    return std::make_unique<FakeHostFront>();
  }
  int Open() override { return 0; }
  int Close() override {
    if (s_log && !m_closed) s_log->Add("front Close");
    m_closed = true;
    return 0;
  }
  int StartStopDescrambling(uint16_t programNumber, CIOCTLBase*) override {
    if (s_log) s_log->Add("front descramble " + std::to_string(programNumber));
    return 0;
  }
  int EnterMenu(int) override { return 0; }
  int GetSlotStatus(int) override { return 0; }
  int Answer(int, const char*, int) override { return 0; }
  int MenuAnswer(int, int) override { return 0; }

 private:
  bool m_closed = false;
};

// One virtual receiver of each family the driver API opens; receivers.ini names them by the
// product they stand for.
inline const char* kReceiversIni =
    "[receiver sat]\nproduct = S-7320\ndriver_version = 5.0.0.0\nmac = 02:00:00:00:00:01\n"
    "[receiver hybrid]\nproduct = T-8410\n"
    "[receiver cable]\nproduct = C-8475\nmac = 02:00:00:00:00:03\n"
    "[receiver stick]\nproduct = TV-Stick\n"
    "[receiver other]\nproduct = PCTV-4XXe\n"
    "[receiver dss]\nfamily = 5\nnetwork = DSS\n"
    "[receiver high]\nfamily = 6\nnetwork = DVB-S\n";

// A receiver record as the receiver selection makes it: the digital part (flag 1), the analog
// part (flag 2) or both name the device.
inline std::unique_ptr<CParamDevice> MakeRecord(int family, int index, int networkType,
                                                DWORD flags) {
  auto record = std::make_unique<CParamDevice>();
  record->m_dwFlags = flags;
  for (DeviceParam* part : {&record->m_Digital, &record->m_Analog}) {
    const DWORD bit = part == &record->m_Digital ? CParamDevice::FLAG_DIGITAL
                                                  : CParamDevice::FLAG_ANALOG;
    if (!(flags & bit)) continue;
    part->nDeviceFamily = family;
    part->nDeviceIndex = index;
    part->nNetworkType = networkType;
  }
  return record;
}

// Makes the record and appends it to the settings object's receiver list.
inline CParamDevice* AddRecord(CBDASettings& settings, int family, int index, int networkType,
                               DWORD flags = CParamDevice::FLAG_DIGITAL) {
  auto record = MakeRecord(family, index, networkType, flags);
  CParamDevice* raw = record.get();
  settings.AddDevice(std::move(record));
  return raw;
}

// The instance name of the slot's holder in the settings object's device-instance table; empty
// when the slot is free.
inline std::string SlotHolder(CBDASettings& settings, int family, int index,
                              std::string* program = nullptr) {
  std::string name;
  settings.GetDeviceInstanceCheck()->GetInstance(family, WORD(index), program, &name);
  return name;
}

// Writes the receivers (kReceiversIni unless the test gives others) into the test's platform
// root and removes them at the end.
class ReceiversTest : public ::testing::Test {
 protected:
  void SetUp() override { UseReceivers(kReceiversIni); }
  void TearDown() override {
    std::remove(platform::ReceiversIniPath().c_str());
    platform::ReloadDevices();
  }
  static void UseReceivers(const std::string& text) {
    std::ofstream out(platform::ReceiversIniPath(), std::ios::trunc);
    out << text;
    out.close();
    platform::ReloadDevices();
  }
};

}  // namespace hardware_test
