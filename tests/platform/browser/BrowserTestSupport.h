// What the browser tests and the tests of the dialogs with pages share: one Qt application per
// process (WebEngine cannot start twice), made after the pseudo schemes are registered, and a
// wait that turns the event loop. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/BrowserView.h"
#include "platform/threads/Wait.h"

namespace browser_test {

// Turns the Qt event loop until the condition holds or limitMs pass; true when it held.
inline bool ProcessUntil(const std::function<bool()>& condition, int limitMs = 120000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    platform::Sleep(2);
  }
  return true;
}

// Registers the schemes, makes the application offscreen, then runs `ready`; `done` runs
// before the application goes.
class QtBrowserEnvironment : public ::testing::Environment {
 public:
  QtBrowserEnvironment(std::vector<std::string> schemes, std::function<void()> ready = nullptr,
                       std::function<void()> done = nullptr)
      : m_schemes(std::move(schemes)), m_ready(std::move(ready)), m_done(std::move(done)) {}

  void SetUp() override {
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ASSERT_TRUE(platform::PrepareBrowser(m_schemes));
    static int argc = 1;
    static char name[] = "browser_test";
    static char* argv[] = {name, nullptr};
    m_app = std::make_unique<QApplication>(argc, argv);
    if (m_ready) m_ready();
  }
  void TearDown() override {
    if (m_done) m_done();
    m_app.reset();
  }

 private:
  std::vector<std::string> m_schemes;
  std::function<void()> m_ready;
  std::function<void()> m_done;
  std::unique_ptr<QApplication> m_app;
};

}  // namespace browser_test
