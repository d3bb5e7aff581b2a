// The getters of the main objects, the application fallback and the remembered cursor.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <functional>
#include <string>

#include "seams/NullSeams.h"
#include "settings/BDASettings.h"
#include "tests/settings/SettingsDoubles.h"
#include "tests/settings/TraceLevels.h"

namespace {

using settings_test::AnyContains;
using settings_test::FakeApp;
using settings_test::FakeMainFrame;
using settings_test::LinesAtLevel;

// Checks which objects ProgramServices hands out, what is traced when one is missing, and how
// CBDASettings sets and restores the mouse cursor. The fakes serve mainly as addresses to compare:
// a test stores a pointer in a services member and expects the getter to return it. GetApp has a
// second source, the running Qt application, so those tests differ in which application object
// exists. The cursor tests share a fixture with a real QGuiApplication, whose override cursor is
// global state and is emptied after each test.
struct FakeDoc : CNullTelvanaDoc {};
struct FakeTree : CNullTreeView {};
struct FakeInfo : CNullInfoView {};
struct FakeParamDlg : IParameterDlg {
  void UpdateDVBParam(int, ITreeItem*, CBdaProgItem*) override {}
};

TEST(SettingsObjects, EachGetterAnswersTheRegisteredObjectOrTracesAtItsLevel) {
  CBDASettings s;
  FakeMainFrame frame;
  FakeDoc document;
  FakeTree tree;
  FakeInfo info;
  FakeParamDlg dialog;
  // One row holds a getter, the step that registers its object, and what is traced before that
  // step.
  struct Getter {
    std::function<const void*()> get;
    std::function<void()> registerObject;
    // Both sides are compared as plain addresses, so a match needs the interface base to start at
    // the fake's own address.
    const void* object;
    const char* missing;
    int level;  // the trace level at which the missing object shows
  };
  const Getter getters[] = {
      {[&] { return s.ProgramServices().GetMainWnd(); }, [&] { s.ProgramServices().m_pMainFrame = &frame; }, &frame,
       "Info: GetMainWnd() == NULL", 2},
      {[&] { return s.ProgramServices().GetDocument(); }, [&] { s.ProgramServices().m_pDocument = &document; }, &document,
       "Info: GetDocument() == NULL", 2},
      {[&] { return s.ProgramServices().GetParamDlg(); }, [&] { s.ProgramServices().m_pParamDlg = &dialog; }, &dialog,
       "Info: GetParamDlg() == NULL", 1},
      {[&] { return s.ProgramServices().GetTreeView(); }, [&] { s.ProgramServices().m_pTreeView = &tree; }, &tree,
       "CBDASettings::GetTreeView() pBDATreeView = NULL", 1},
      {[&] { return s.ProgramServices().GetInfoView(); }, [&] { s.ProgramServices().m_pInfoView = &info; }, &info,
       "CBDASettings::CBDAInfoView() pBDAInfoView = NULL", 1},
  };
  for (const Getter& getter : getters) {
    // One level lower the text must be absent, and at the level itself present. For GetMainWnd
    // that means silent at 1 and traced at 2.
    auto below = LinesAtLevel(getter.level - 1, [&] { EXPECT_EQ(getter.get(), nullptr); });
    auto at = LinesAtLevel(getter.level, [&] { EXPECT_EQ(getter.get(), nullptr); });
    EXPECT_FALSE(AnyContains(below, getter.missing)) << getter.missing;
    EXPECT_TRUE(AnyContains(at, getter.missing)) << getter.missing;
    // Registration has to follow the two checks above, since they need the pointer still unset.
    getter.registerObject();
    // Level 5 is above the levels in the table, so an empty result shows that a found object
    // leaves no trace.
    auto found = LinesAtLevel(5, [&] { EXPECT_EQ(getter.get(), getter.object); });
    EXPECT_TRUE(found.empty()) << getter.missing;
  }
}

// No Qt application exists in this test, so the answer can only come from m_pApp.
TEST(SettingsObjects, TheRegisteredApplicationComesFirst) {
  CBDASettings s;
  FakeApp app;
  s.ProgramServices().m_pApp = &app;
  auto lines = LinesAtLevel(5, [&] { EXPECT_EQ(s.ProgramServices().GetApp(), &app); });
  EXPECT_TRUE(lines.empty());
}

// An application object that has not registered itself yet.
class UnregisteredApp : public QCoreApplication, public FakeApp {
 public:
  UnregisteredApp(int& argc, char** argv) : QCoreApplication(argc, argv) {}
};

// The test leaves m_pApp alone; constructing the QCoreApplication base is what makes the object
// reachable. The fallback succeeds but is still traced as an error at level 1.
TEST(SettingsObjects, BeforeItRegistersTheApplicationIsFoundAsTheQtApplication) {
  CBDASettings s;
  // Qt keeps a reference to argc and uses argv for as long as the application lives, so both are
  // declared before it and outlive it.
  int argc = 1;
  char name[] = "settings_tests";
  char* argv[] = {name, nullptr};
  UnregisteredApp app(argc, argv);
  // The cast gives the address of the interface part, which differs from that of the
  // QCoreApplication part the fallback starts from.
  auto lines = LinesAtLevel(1, [&] { EXPECT_EQ(s.ProgramServices().GetApp(), static_cast<ITelvanaApp*>(&app)); });
  EXPECT_TRUE(AnyContains(lines, "Error: Sonderfall use AfxGetApp"));
  EXPECT_FALSE(AnyContains(lines, "GetApp() == NULL"));
}

// The Qt application exists but does not implement ITelvanaApp, so the fallback ends in null and
// its trace line.
TEST(SettingsObjects, AQtApplicationThatIsNoTelvanaIsNoApplication) {
  CBDASettings s;
  int argc = 1;
  char name[] = "settings_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  auto lines = LinesAtLevel(1, [&] { EXPECT_EQ(s.ProgramServices().GetApp(), nullptr); });
  EXPECT_TRUE(AnyContains(lines, "GetApp() == NULL"));
}

// Member order matters: m_gui is built from m_argc and m_argv, so these come first. TearDown runs
// before the members are destroyed, while m_gui can still restore cursors.
class SettingsCursor : public ::testing::Test {
 protected:
  void SetUp() override { m_settings.ProgramServices().m_pApp = &m_app; }
  // Override cursors form a stack, and a failed test may leave more than one on it, hence the
  // loop.
  void TearDown() override {
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  }
  // An empty override stack is reported as kNoCursor, the same value SetCursor answers when there
  // was no previous cursor.
  static int CurrentShape() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : kNoCursor;
  }

  int m_argc = 1;
  char m_name[16] = "settings_tests";
  char* m_argv[2] = {m_name, nullptr};
  QGuiApplication m_gui{m_argc, m_argv};
  FakeApp m_app;
  CBDASettings m_settings;
};

TEST_F(SettingsCursor, SetCursorAnswersThePreviousCursorAndSetLastCursorRestoresIt) {
  EXPECT_EQ(m_settings.SetCursor(Qt::WaitCursor), kNoCursor);
  EXPECT_EQ(CurrentShape(), Qt::WaitCursor);
  EXPECT_EQ(m_settings.SetCursor(Qt::PointingHandCursor), Qt::WaitCursor);
  EXPECT_EQ(CurrentShape(), Qt::PointingHandCursor);
  // This changes the cursor behind the settings' back. SetLastCursor then brings back the pointing
  // hand, so what is remembered is the shape set last, not the one before it.
  QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
  m_settings.SetLastCursor();
  EXPECT_EQ(CurrentShape(), Qt::PointingHandCursor);
  // The settings replace their cursor rather than stacking another one.
  QGuiApplication::restoreOverrideCursor();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SettingsCursor, AnUnknownCursorOrAMissingApplicationChangesNothing) {
  // Nothing has been set yet, so there is no shape to go back to.
  auto lines = LinesAtLevel(2, [&] { m_settings.SetLastCursor(); });
  EXPECT_TRUE(AnyContains(lines, "CBDASettings::SetLastCursor() Invalid Cursor Handle!"));
  // The values lie just below and just above the standard shapes, plus BitmapCursor, which needs a
  // bitmap of its own, and one far outside.
  for (int shape : {-1, Qt::LastCursor + 1, int(Qt::BitmapCursor), 1000})
    EXPECT_EQ(m_settings.SetCursor(shape), kNoCursor) << shape;
  EXPECT_EQ(CurrentShape(), kNoCursor);
  EXPECT_EQ(m_settings.m_hLastCursor, kNoCursor);

  // The fixture's QGuiApplication does not implement ITelvanaApp, so it cannot stand in for the
  // application removed here.
  m_settings.ProgramServices().m_pApp = nullptr;
  lines = LinesAtLevel(2, [&] { EXPECT_EQ(m_settings.SetCursor(Qt::WaitCursor), kNoCursor); });
  EXPECT_TRUE(AnyContains(lines, "CBDASettings::SetCursor() Invalid App Handle"));
  EXPECT_EQ(CurrentShape(), kNoCursor);
}

}  // namespace
