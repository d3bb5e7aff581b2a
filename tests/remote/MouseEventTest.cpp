// Mouse mode: the steps of plain and accelerated moves, the timing of clicks and double clicks,
// clicks on the program's own window through the Qt form, and the system key.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QTreeWidget>
#include <QWidget>

#include "seams/CommandCodes.h"
#include "remote/MouseEvent.h"
#include "settings/pages/CfgRemoteDlg.h"
#include "tests/common/Screenshot.h"
#include "tests/remote/RemoteTestSupport.h"

namespace remote_test {
namespace {

using platform::PointerButton;
using platform::PointerEmulation;

// A pointer that keeps its position and records what happens, with the test's clock.
class FakePointer : public PointerEmulation {
 public:
  explicit FakePointer(const int& clock) : PointerEmulation(QRect(0, 0, 1000, 800)), m_clock(clock) {}
  QPoint Position() const override { return m_at; }
  void SetButton(PointerButton button, bool down) override {
    m_buttons.push_back({m_clock, button, down});
  }
  const char* Kind() const override { return "fake"; }

  struct Press {
    int at;
    PointerButton button;
    bool down;
    bool operator==(const Press&) const = default;
  };
  QPoint m_at{500, 400};
  std::vector<QPoint> m_moves;
  std::vector<Press> m_buttons;

 protected:
  void Move(const QPoint& p) override {
    m_moves.push_back(p - m_at);
    m_at = p;
  }

 private:
  const int& m_clock;
};

// The later steps run when the test moves its clock on.
class Steps {
 public:
  CMouseEvent::Scheduler Scheduler() {
    return [this](int ms, std::function<void()> step) { m_due.push_back({m_now + ms, step}); };
  }
  void RunAll() {
    while (!m_due.empty()) {
      auto next = std::min_element(m_due.begin(), m_due.end(),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
      auto [at, step] = *next;
      m_due.erase(next);
      m_now = at;
      step();
    }
  }
  int m_now = 0;

 private:
  std::vector<std::pair<int, std::function<void()>>> m_due;
};

class MouseEventTest : public RemoteTest {
 protected:
  MouseEventTest() {
    auto pointer = std::make_unique<FakePointer>(m_steps.m_now);
    m_pointer = pointer.get();
    m_mouse = std::make_unique<CMouseEvent>(std::move(pointer), m_steps.Scheduler());
  }
  std::vector<int> Distances() {
    std::vector<int> d;
    for (const QPoint& m : m_pointer->m_moves) d.push_back(m.manhattanLength());
    return d;
  }

  // The remote key page, built from the real tables, on screen.
  bool ShowRemotePage(CCfgRemoteDlg& page) {
    Build(false);
    m_remote.InitKeyMapRC(2);
    page.OnInitDialog();
    page.resize(760, 460);
    page.move(40, 30);
    page.show();
    return FakeFrame::PumpUntil([&] { return page.isVisible(); });
  }

  Steps m_steps;
  FakePointer* m_pointer;
  std::unique_ptr<CMouseEvent> m_mouse;
};

TEST_F(MouseEventTest, AHeldKeyAcceleratesAndANewPressStartsOver) {
  for (int i = 0; i < 11; ++i) m_mouse->Execute(CMouseEvent::ACCEL_RIGHT);
  EXPECT_EQ(Distances(), (std::vector<int>{4, 4, 4, 5, 5, 15, 15, 15, 50, 50, 50}));
  EXPECT_EQ(m_pointer->m_at, QPoint(500 + 217, 400));
  m_pointer->m_moves.clear();
  m_mouse->ResetStep();
  m_mouse->Execute(CMouseEvent::ACCEL_UP);
  m_mouse->Execute(CMouseEvent::ACCEL_LEFT);
  m_mouse->Execute(CMouseEvent::ACCEL_DOWN);
  EXPECT_EQ(m_pointer->m_moves, (std::vector<QPoint>{{0, -4}, {-4, 0}, {0, 4}}));
}

TEST_F(MouseEventTest, PlainMovesUseTheLastStep) {
  m_mouse->Execute(CMouseEvent::MOVE_RIGHT);
  for (int i = 0; i < 3; ++i) m_mouse->Execute(CMouseEvent::ACCEL_DOWN);
  m_mouse->Execute(CMouseEvent::MOVE_LEFT);
  m_mouse->Execute(CMouseEvent::MOVE_UP);
  m_mouse->ResetStep();
  m_mouse->Execute(CMouseEvent::MOVE_DOWN);
  EXPECT_EQ(m_pointer->m_moves,
            (std::vector<QPoint>{{2, 0}, {0, 4}, {0, 4}, {0, 4}, {-4, 0}, {0, -4}, {0, 2}}));
  // The pointer stays on the desktop.
  m_pointer->m_at = QPoint(998, 1);
  m_mouse->Execute(CMouseEvent::MOVE_RIGHT);
  m_mouse->Execute(CMouseEvent::MOVE_UP);
  EXPECT_EQ(m_pointer->m_at, QPoint(999, 0));
}

TEST_F(MouseEventTest, ClicksReleaseAfterTwentyMillisecondsWithoutBlocking) {
  using P = FakePointer::Press;
  const auto L = PointerButton::Left, M = PointerButton::Middle, R = PointerButton::Right;
  m_mouse->Execute(CMouseEvent::LEFT_CLICK);
  EXPECT_EQ(m_pointer->m_buttons, (std::vector<P>{{0, L, true}}));  // the rest is due later
  m_steps.RunAll();
  m_mouse->Execute(CMouseEvent::LEFT_DOUBLE_CLICK);
  m_steps.RunAll();
  m_mouse->Execute(CMouseEvent::RIGHT_DOUBLE_CLICK);
  m_steps.RunAll();
  m_mouse->Execute(CMouseEvent::MIDDLE_CLICK);
  m_steps.RunAll();
  EXPECT_EQ(m_pointer->m_buttons, (std::vector<P>{{0, L, true},     {20, L, false},
                                                  {20, L, true},    {40, L, false},
                                                  {290, L, true},   {310, L, false},
                                                  {310, R, true},   {330, R, false},
                                                  {350, R, true},   {370, R, false},
                                                  {370, M, true},   {390, M, false}}));
  // A left double click lasts 290 ms from the first press to the last release.
  EXPECT_EQ(m_pointer->m_buttons[5].at - m_pointer->m_buttons[2].at, 290);
}

TEST_F(MouseEventTest, StepsDueWhenTheEmulationGoesAreDropped) {
  m_mouse->Execute(CMouseEvent::LEFT_DOUBLE_CLICK);
  const size_t before = m_pointer->m_buttons.size();
  std::vector<FakePointer::Press> seen = m_pointer->m_buttons;
  m_mouse.reset();  // the pointer goes with it
  m_steps.RunAll();  // must not touch it
  EXPECT_EQ(before, 1u);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(MouseEventTest, CommandsAndOtherActions) {
  EXPECT_EQ(CMouseEvent::ActionOfCommand(CMD_MOUSEUP), 16);
  EXPECT_EQ(CMouseEvent::ActionOfCommand(CMD_MOUSEDOWN), 17);
  EXPECT_EQ(CMouseEvent::ActionOfCommand(CMD_MOUSELEFT), 18);
  EXPECT_EQ(CMouseEvent::ActionOfCommand(CMD_MOUSERIGHT), 19);
  EXPECT_EQ(CMouseEvent::ActionOfCommand(CMD_MOUSELBCLICK), 5);
  EXPECT_EQ(CMouseEvent::ActionOfCommand(CMD_MOUSECONTROLON), 0);
  for (int action : {0, 11, 15, 20, -1}) m_mouse->Execute(action);
  m_steps.RunAll();
  EXPECT_TRUE(m_pointer->m_moves.empty());
  EXPECT_TRUE(m_pointer->m_buttons.empty());
}

// The remote key page, built from the real tables, worked with the remote's mouse: a double
// click on a command group opens it.
TEST_F(MouseEventTest, TheQtFormClicksTheProgramsOwnWindow) {
  CCfgRemoteDlg page(glbSettings->ProgramServices(), CCfgRemoteDlg::MODE_REMOTE, nullptr);
  ASSERT_TRUE(ShowRemotePage(page));
  QTreeWidget* tree = page.CommandTree();
  ASSERT_GT(tree->topLevelItemCount(), 3);
  QTreeWidgetItem* group = tree->topLevelItem(2);
  ASSERT_FALSE(group->isExpanded());
  const QPoint target =
      tree->viewport()->mapToGlobal(tree->visualItemRect(group).center());

  auto pointer = PointerEmulation::CreateQt();
  ASSERT_NE(pointer, nullptr);
  EXPECT_STREQ(pointer->Kind(), "qt");
  pointer->MoveTo(target);
  EXPECT_EQ(pointer->Position(), target);
  CMouseEvent mouse(std::move(pointer));  // Qt timers
  mouse.Execute(CMouseEvent::LEFT_DOUBLE_CLICK);
  ASSERT_TRUE(FakeFrame::PumpUntil([&] { return group->isExpanded(); }));
  EXPECT_EQ(tree->currentItem(), group);
  testing_support::SaveScreenshot(page, "remote_key_page_mouse");
}

// The double click's second press comes after the double-click interval, as on a machine so busy
// that the emulation's timers run late: it is still a double click.
TEST_F(MouseEventTest, ALateSecondPressOfTheQtFormIsStillADoubleClick) {
  CCfgRemoteDlg page(glbSettings->ProgramServices(), CCfgRemoteDlg::MODE_REMOTE, nullptr);
  ASSERT_TRUE(ShowRemotePage(page));
  QTreeWidgetItem* group = page.CommandTree()->topLevelItem(2);
  ASSERT_FALSE(group->isExpanded());
  auto pointer = PointerEmulation::CreateQt();
  ASSERT_NE(pointer, nullptr);
  pointer->MoveTo(page.CommandTree()->viewport()->mapToGlobal(
      page.CommandTree()->visualItemRect(group).center()));

  QStyleHints* hints = QGuiApplication::styleHints();
  const int interval = hints->mouseDoubleClickInterval();
  hints->setMouseDoubleClickInterval(0);
  Steps steps;
  CMouseEvent mouse(std::move(pointer), steps.Scheduler());
  mouse.Execute(CMouseEvent::LEFT_DOUBLE_CLICK);
  QElapsedTimer late;
  late.start();
  while (late.elapsed() < 5) {}  // past the interval before the second press runs
  steps.RunAll();
  hints->setMouseDoubleClickInterval(interval);
  EXPECT_TRUE(FakeFrame::PumpUntil([&] { return group->isExpanded(); }));
}

TEST(SysKey, AltF4ClosesTheWindowThroughItsCloseHandling) {
  int argc = 1;
  char name[] = "sys_key";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) app = std::make_unique<QApplication>(argc, argv);

  class Window : public QWidget {
   public:
    int closes = 0;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;

   protected:
    void closeEvent(QCloseEvent* event) override {
      ++closes;
      QWidget::closeEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
      keys.push_back({event->key(), event->modifiers()});
    }
  } window;
  window.show();
  SendSysKey(nullptr, 0x3E, 0x73, 1);
  SendSysKey(&window, 0x1E, 0x41, 1);    // Alt+A
  SendSysKey(&window, 0x3B, 0x170, 0);   // F1 (only the low byte counts)
  SendSysKey(&window, 0x00, 0xBA, 1);    // no key of ours: traced only
  QApplication::processEvents();
  EXPECT_EQ(window.keys, (std::vector<std::pair<int, Qt::KeyboardModifiers>>{
                             {Qt::Key_A, Qt::AltModifier}, {Qt::Key_F1, Qt::NoModifier}}));
  EXPECT_EQ(window.closes, 0);
  SendSysKey(&window, 0x3E, 0x73, 1);
  EXPECT_EQ(window.closes, 1);
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace remote_test
