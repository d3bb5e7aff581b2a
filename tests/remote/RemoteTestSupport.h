// The remote-control tests' common ground: a Qt application (offscreen), the shipped language
// files, a clean current-user registry tree, the settings object with translation tables of the
// test's own, and a main window that records the messages posted to it.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/LangMaster.h"
#include "foundation/Trace.h"
#include "platform/registry/Registry.h"
#include "remote/TransTable.h"
#include "resources/lang/TelvanaResource.h"
#include "seams/MainFrameApi.h"
#include "seams/NullSeams.h"
#include "settings/BDASettings.h"

namespace remote_test {

inline constexpr const char* kProduct = "SOFTWARE\\Korvalen\\Lumivox";
inline constexpr auto kWait = std::chrono::seconds(5);  // generous; waits end at their event

// One message the main window got.
struct Posted {
  UINT message;
  uint64_t wParam;
  int64_t lParam;
  bool operator==(const Posted&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Posted& p) {
  return out << "{" << p.message << ", " << p.wParam << ", 0x" << std::hex << p.lParam
             << std::dec << "}";
}

// The main window as the receivers see it: posts are recorded, from any thread.
class FakeFrame : public CNullMainFrame {
 public:
  void ExecCommand(UINT) override {}
  BOOL PostFrameMessage(UINT message, uint64_t wParam, int64_t lParam) override {
    std::lock_guard<std::mutex> guard(m_lock);
    m_posted.push_back({message, wParam, lParam});
    m_changed.notify_all();
    return TRUE;
  }
  void CreateCamDlg() override {}
  void DestroyCamDlg() override {}
  void SetKeyPageWindow(KeyPage, QWidget*) override {}

  std::vector<Posted> Posts() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_posted;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_posted.clear();
  }
  // Waits until `count` messages arrived (from other threads).
  bool WaitPosts(size_t count) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, kWait, [&] { return m_posted.size() >= count; });
  }
  // The same while the Qt event loop runs (notifications of this thread).
  bool PumpUntilPosts(size_t count) {
    return PumpUntil([&] { return Posts().size() >= count; });
  }

  static bool PumpUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<Posted> m_posted;
};

class RemoteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "remote_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) s_app = std::make_unique<QApplication>(argc, argv);
  }
  static void TearDownTestSuite() { s_app.reset(); }

  void SetUp() override {
    glbLangMaster.SetStringTable(TelvanaStringTable());
    ASSERT_GE(glbLangMaster.InitWithFolder(LUMIVOX_PROGRAM_DIR, "telvana"), 1);
    platform::DeleteKeyTree(platform::RegRoot::CurrentUser, "SOFTWARE\\Korvalen");
    m_traceLevel = glbTraceLevel;
    ASSERT_TRUE(CreateSettings({.remoteTransTable = &m_remote, .keyboardTransTable = &m_keyboard}));
    glbSettings->RegisterMessages("USB2_S_0_1079");
    glbSettings->m_strRegistryKey = "USB2_S_0_1079";
  }
  void TearDown() override {
    DestroySettings();
    glbTraceLevel = m_traceLevel;
  }

  // Builds the command layouts with "MouseControl" as given.
  void Build(bool mouseControl) {
    glbSettings->MouseControl = mouseControl ? 1 : 0;
    m_remote.CreateCommandLayouts(1);
    m_keyboard.CreateCommandLayouts(1);
  }

  // key -> command of a key layout of the table (empty without the layout).
  static std::map<DWORD, WORD> Keys(CTransTable& table, int layout) {
    std::map<DWORD, WORD> keys;
    auto it = table.m_mapKeyLayouts.find(layout);
    if (it != table.m_mapKeyLayouts.end())
      for (const auto& [key, entry] : it->second->m_mapCommandos) keys[key] = entry->m_wCommand;
    return keys;
  }
  static const CRCCommando* Entry(CTransTable& table, int layout, DWORD key) {
    auto it = table.m_mapKeyLayouts.find(layout);
    if (it == table.m_mapKeyLayouts.end()) return nullptr;
    auto e = it->second->m_mapCommandos.find(key);
    return e == it->second->m_mapCommandos.end() ? nullptr : e->second.get();
  }
  std::string RemoteKey() const {
    return std::string(kProduct) + "\\USB2_S_0_1079\\Settings\\KeyCode\\Remote";
  }

  CRemoteTransTable m_remote;
  CKeyboardTransTable m_keyboard;
  FakeFrame m_frame;

 private:
  static inline std::unique_ptr<QApplication> s_app;
  int m_traceLevel = 1;
};

}  // namespace remote_test
