// The close count-down: seconds shown, the close answered once at the deadline, a cancel that
// stops the after-action whatever the worker does, the tick count's wrap.
#include <QLabel>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "app/AppCloseDlg.h"
#include "tests/app/AppTestSupport.h"

namespace app_test {
namespace {

using State = CAppCloseDlg::CountdownState;

// Tests the close count-down with tick values passed in by hand, so no test waits for real time.
// Start sets the first tick, and Step with a later tick tells whether the dialog is idle, counting
// or due to close, ten seconds after the start. The fixture's callback counts cancels and notes
// whether the count-down was still running at that moment. Tests that step from worker threads run
// the event loop before they look at the label.
class AppCloseDlgTest : public AppTest {
 protected:
  std::string Shown() const { return m_dialog.Text()->text().toStdString(); }
  QPushButton* CancelButton() {
    return dynamic_cast<QPushButton*>(m_dialog.Controls().Find(IDCANCEL));
  }

  int m_cancelCalls = 0;
  bool m_runningAtCancel = false;
  // Declared after the two values its callback writes, so it is destroyed before them.
  CAppCloseDlg m_dialog{&m_frame, [this] {
                          ++m_cancelCalls;
                          m_runningAtCancel = m_dialog.IsRunning();
                        }};
};

TEST_F(AppCloseDlgTest, ShowsTheWholeSecondsLeft) {
  EXPECT_EQ(m_dialog.windowTitle().toStdString(), "Appliaktion End");
  EXPECT_EQ(CancelButton()->text().toStdString(), "Abbrechen");
  ASSERT_TRUE(m_dialog.Start(1000));
  EXPECT_TRUE(m_dialog.isVisible());
  EXPECT_FALSE(m_dialog.Start(2000)) << "one count-down at a time";
  // The deadline is 11000, so 3500 ms are left at 7500 and the fraction is dropped.
  EXPECT_EQ(m_dialog.SecondsLeft(1000 + 6500), 3) << "3.5 seconds left";
  EXPECT_EQ(m_dialog.Step(1000 + 6500), State::Counting);
  EXPECT_EQ(Shown(), "Die Applikation wird in\n3\nSekunden geschlossen");
}

TEST_F(AppCloseDlgTest, DeadlineClosesOnce) {
  ASSERT_TRUE(m_dialog.Start(5000));
  EXPECT_EQ(m_dialog.Step(14999), State::Counting);
  EXPECT_EQ(m_dialog.Step(15000), State::Close);
  EXPECT_FALSE(m_dialog.isVisible());
  EXPECT_EQ(m_dialog.Step(16000), State::Idle) << "the after-action runs once";
  EXPECT_EQ(m_cancelCalls, 0);
}

TEST_F(AppCloseDlgTest, CancelStopsTheAfterAction) {
  // Cancels by the button, by Escape and by closing the window; all three must act alike.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    m_cancelCalls = 0;
    ASSERT_TRUE(m_dialog.Start(0));
    if (way == 0) {
      CancelButton()->click();
    } else if (way == 1) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&m_dialog, &escape);
    } else {
      m_dialog.close();
    }
    EXPECT_EQ(m_cancelCalls, 1);
    EXPECT_TRUE(m_runningAtCancel) << "the frame's routine runs first";
    EXPECT_FALSE(m_dialog.isVisible());
    // The tick lies past the deadline of 10000, so a count-down that was still alive would answer
    // Close.
    EXPECT_EQ(m_dialog.Step(20000), State::Idle) << "a passed deadline after a cancel";
    EXPECT_EQ(m_dialog.SecondsLeft(5000), 0);
  }
}

TEST_F(AppCloseDlgTest, StopEndsItWithoutClosing) {
  ASSERT_TRUE(m_dialog.Start(0));
  m_dialog.Stop();
  EXPECT_EQ(m_dialog.Step(20000), State::Idle);
  EXPECT_EQ(m_cancelCalls, 0);
  ASSERT_TRUE(m_dialog.Start(30000)) << "a new count-down after a stop";
  EXPECT_EQ(m_dialog.Step(40000), State::Close);
}

TEST_F(AppCloseDlgTest, CountsAcrossTheTickWrap) {
  // The tick count wraps 4096 ms after this start, and the deadline falls at tick 5904.
  const uint32_t start = 0xFFFFF000u;
  ASSERT_TRUE(m_dialog.Start(start));
  EXPECT_EQ(m_dialog.SecondsLeft(0xFFFFFFFFu), 5);
  EXPECT_EQ(m_dialog.Step(0xFFFFFFFFu), State::Counting);
  EXPECT_EQ(m_dialog.Step(start + 9999), State::Counting);
  EXPECT_EQ(m_dialog.Step(start + 10000), State::Close);
  // A deadline that falls on tick 0 is still a deadline.
  ASSERT_TRUE(m_dialog.Start(0u - CAppCloseDlg::CLOSE_COUNTDOWN_MS));
  // 256 ms before the deadline, which is tick 0 here; reading 0 as "no deadline" would break this
  // case.
  EXPECT_EQ(m_dialog.Step(0xFFFFFF00u), State::Counting);
  EXPECT_EQ(m_dialog.Step(1), State::Close);
}

TEST_F(AppCloseDlgTest, WorkerStepsShowOnTheGuiThread) {
  ASSERT_TRUE(m_dialog.Start(0));
  State seen = State::Idle;
  std::thread worker([&] { seen = m_dialog.Step(2500); });
  worker.join();
  EXPECT_EQ(seen, State::Counting);
  // The worker's step reaches the label through the event loop, so the text is checked only after
  // this call.
  QApplication::processEvents();
  EXPECT_EQ(Shown(), "Die Applikation wird in\n7\nSekunden geschlossen");
}

// Several threads step past the deadline at once while the user cancels: the close is
// answered at most once, and never after the cancel returned.
TEST_F(AppCloseDlgTest, CloseIsAnsweredOnceUnderConcurrentSteps) {
  // Odd rounds cancel during the race and allow no close or one; even rounds do not cancel and
  // need exactly one.
  for (int round = 0; round < 50; ++round) {
    ASSERT_TRUE(m_dialog.Start(0));
    std::atomic<int> closes{0};
    std::atomic<bool> cancelled{false};
    std::atomic<int> closesAfterCancel{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
      workers.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
          // Read before Step, so a Close counts as late only when the cancel had already returned
          // before the step began.
          const bool wasCancelled = cancelled.load();
          if (m_dialog.Step(20000) == State::Close) {
            ++closes;
            if (wasCancelled) ++closesAfterCancel;
          }
        }
      });
    if (round % 2) {
      CancelButton()->click();
      cancelled = true;
    }
    for (auto& worker : workers) worker.join();
    EXPECT_LE(closes.load(), 1);
    EXPECT_EQ(closesAfterCancel.load(), 0);
    if (round % 2 == 0) {
      EXPECT_EQ(closes.load(), 1);
    }
    // Ends the count-down and drains pending label updates, so the next round can start afresh.
    m_dialog.Stop();
    QApplication::processEvents();
  }
}

TEST_F(AppCloseDlgTest, Screenshot) {
  ASSERT_TRUE(m_dialog.Start(0));
  m_dialog.Step(1500);
  QApplication::processEvents();
  CheckScreenshot(m_dialog.grab().toImage(), m_dialog.size(), "close-countdown");
}

}  // namespace
}  // namespace app_test
