/*
 * Runs the control table and the tooltip control against real Qt widgets. The tests share one
 * QApplication, which must exist before the first widget is made. Each test has its own dialog on
 * the stack, and that dialog, as parent, deletes the controls still alive when the test ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <functional>
#include <memory>

#include "platform/ui/ControlTable.h"
#include "platform/ui/ToolTipControl.h"

namespace {

class UiTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps references to argc and argv, so they must outlive this function.
    static int argc = 1;
    static char name[] = "platform_ui_tests";
    static char* argv[] = {name, nullptr};
    s_app = std::make_unique<QApplication>(argc, argv);
  }
  // Destroys the application while the test program is still running, not during static
  // destruction.
  static void TearDownTestSuite() { s_app.reset(); }
  static std::unique_ptr<QApplication> s_app;
};
std::unique_ptr<QApplication> UiTest::s_app;

// Counts the tooltip events that reach a control past every later-installed filter.
class ToolTipProbe : public QObject {
 public:
  int seen = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::ToolTip) ++seen;
    // False lets the event go on to the control; the probe only counts.
    return false;
  }
};

struct TextCase {
  const char* kind;
  std::function<QWidget*(QWidget*)> make;
  bool showsText;
};

TEST_F(UiTest, ControlTextIsSetByWhatTheControlShows) {
  const TextCase cases[] = {
      {"push button", [](QWidget* p) { return new QPushButton(p); }, true},
      {"check box", [](QWidget* p) { return new QCheckBox(p); }, true},
      {"label", [](QWidget* p) { return new QLabel(p); }, true},
      {"line edit", [](QWidget* p) { return new QLineEdit(p); }, true},
      {"group box", [](QWidget* p) { return new QGroupBox(p); }, true},
      {"plain text edit", [](QWidget* p) { return new QPlainTextEdit(p); }, true},
      {"slider", [](QWidget* p) { return new QSlider(p); }, false},
  };
  QWidget dialog;
  platform::ControlTable table(&dialog);
  UINT id = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    table.Add(++id, c.make(&dialog));
    const char* text = "Sender \xC3\xA4ndern";  // UTF-8 survives the trip
    // A slider has no text to show: setting it reports FALSE, and reading it gives an empty
    // string.
    EXPECT_EQ(table.SetControlText(id, text), c.showsText ? TRUE : FALSE);
    EXPECT_EQ(table.GetControlText(id), c.showsText ? text : "");
  }
}

TEST_F(UiTest, UnknownReplacedAndDestroyedControls) {
  QWidget dialog;
  platform::ControlTable table(&dialog);
  EXPECT_EQ(table.SetControlText(7, "x"), FALSE);
  EXPECT_EQ(table.Find(7), nullptr);

  auto* first = new QLabel(&dialog);
  auto* second = new QLabel(&dialog);
  table.Add(7, first);
  table.Add(7, second);
  EXPECT_EQ(table.Find(7), second);
  EXPECT_EQ(table.SetControlText(7, "two"), TRUE);
  // The replaced label still lives in the dialog, but the table no longer writes to it.
  EXPECT_EQ(first->text(), QString());

  // The table is not told of the deletion and must notice it itself. The id then disappears
  // altogether; the first label does not come back.
  delete second;
  EXPECT_EQ(table.Find(7), nullptr);
  EXPECT_EQ(table.SetControlText(7, "gone"), FALSE);
  EXPECT_TRUE(table.Ids().empty());
}

TEST_F(UiTest, CaptionIsTheWindowTitle) {
  QWidget dialog;
  platform::ControlTable table(&dialog);
  EXPECT_EQ(table.SetCaption("Suchlauf \xE2\x80\x93 DVB-T"), TRUE);
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Suchlauf \xE2\x80\x93 DVB-T"));
}

TEST_F(UiTest, ToolTipsAreAddedRemovedAndSwitchedOff) {
  QWidget dialog;
  auto* button = new QPushButton(&dialog);
  ToolTipProbe probe;
  // Qt calls the filter installed last first. Installed after AddTool, the probe would also count
  // events that the tooltip control then stops.
  button->installEventFilter(&probe);  // runs after the tooltip control's filter
  platform::ToolTipControl tips;

  tips.AddTool(button, "Aufnahme starten");
  EXPECT_EQ(platform::ToolTipControl::GetToolText(button), "Aufnahme starten");

  auto askForTip = [&] {
    // Sent directly, the event is handled before the call returns, so the count can be checked at
    // once, with no hovering or waiting.
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), button->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(button, &event);
  };
  askForTip();
  EXPECT_EQ(probe.seen, 1);
  tips.Activate(false);
  askForTip();
  EXPECT_EQ(probe.seen, 1) << "an inactive set shows no tooltip";
  tips.Activate(true);
  askForTip();
  EXPECT_EQ(probe.seen, 2);

  tips.DelTool(button);
  EXPECT_EQ(platform::ToolTipControl::GetToolText(button), "");
}

}  // namespace
