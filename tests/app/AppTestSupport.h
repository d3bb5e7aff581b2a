// What the bar, dialog and control tests share: the settings dialog tests' base (Qt
// application, settings object, shipped language files, prompts answered by the test,
// screenshots that are checked), a main window that records what reaches it, the current graph,
// and mouse and tooltip events sent straight to a widget.
#pragma once

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QToolTip>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "seams/MainFrameApi.h"
#include "tests/settings/CfgTestSupport.h"
#include "tests/settings/SettingsDoubles.h"

namespace app_test {

// The main window: a real Qt main window, as the frame is, that records the commands, posted
// messages and keys it gets.
class FakeFrame : public QMainWindow, public settings_test::FakeMainFrame {
 public:
  std::vector<int> m_keys;  // key codes pressed (positive) and released (negative)

 protected:
  void keyPressEvent(QKeyEvent* event) override { m_keys.push_back(event->key()); }
  void keyReleaseEvent(QKeyEvent* event) override { m_keys.push_back(-event->key()); }
};

// A graph that records to a file the test names.
class RecordingGraph : public settings_test::FakeGraph {
 public:
  RecordingGraph() : FakeGraph(GRAPH_DIGITAL) {}
  void SetRecordFile(const std::string& path) { m_recordFile = path; }
};

class AppTest : public cfg_test::CfgTest {
 protected:
  static constexpr UINT kRightClickMessage = 0xC0DE;

  void SetUp() override {
    CfgTest::SetUp();
    glbSettings->ProgramServices().m_pApp = &m_app;
    glbSettings->ProgramServices().m_pMainFrame = &m_frame;
    glbSettings->m_uMsgRButtonUp = kRightClickMessage;
    glbSettings->LastPIP = 1;
  }
  void TearDown() override {
    HideToolTipNow();
    glbSettings->ProgramServices().m_pMainFrame = nullptr;
    glbSettings->ProgramServices().m_pApp = nullptr;
    CfgTest::TearDown();
  }

  // The live objects the program's classes are made with.
  static CProgramServices& Services() { return glbSettings->ProgramServices(); }
  // Makes the graph the current one (slot 1).
  void SetCurrentGraph(IFilterGraph* graph) { m_app.m_slots[0] = graph; }

  static QPoint Centre(const QWidget* widget) { return widget->rect().center(); }
  static void Mouse(QWidget* widget, QEvent::Type type, Qt::MouseButton button,
                    Qt::MouseButtons held, QPoint at = {-1, -1}) {
    if (at == QPoint(-1, -1)) at = Centre(widget);
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  }
  static void Leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
  }
  static void Press(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(widget, QEvent::MouseButtonPress, button, button);
  }
  static void Release(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
    Mouse(widget, QEvent::MouseButtonRelease, button, Qt::NoButton);
  }
  static void Click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) {
    Press(widget, button);
    Release(widget, button);
  }
  // Asks the widget for its tooltip at its centre; the text Qt shows then, empty for none.
  static std::string AskToolTip(QWidget* widget) {
    HideToolTipNow();
    QHelpEvent event(QEvent::ToolTip, Centre(widget), widget->mapToGlobal(Centre(widget)));
    QApplication::sendEvent(widget, &event);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  }

  // QToolTip::hideText only fades the tip out later; tests need it gone at once.
  static void HideToolTipNow() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == "qtooltip_label") window->hide();
  }

  FakeFrame m_frame;
};

// Work a stand-in host takes for the GUI thread from any thread; the test runs it when it says.
class PostedWork {
 public:
  void Post(std::function<void()> work) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_posted.push_back(std::move(work));
  }
  // Runs what waits; how much there was.
  size_t Run() {
    std::vector<std::function<void()>> posted;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      posted.swap(m_posted);
    }
    for (auto& work : posted) work();
    return posted.size();
  }

 private:
  std::mutex m_lock;
  std::vector<std::function<void()>> m_posted;
};

}  // namespace app_test
