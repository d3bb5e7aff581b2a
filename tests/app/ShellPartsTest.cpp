// The video view's picture placement, the video windows' ratio, corners and visibility, and the
// document's save of the channel list.
#include <sys/stat.h>

#include <QGuiApplication>
#include <QScreen>

#include "app/TelvanaView.h"
#include "foundation/ui/CfgPrompt.h"
#include "tests/app/ShellTestSupport.h"

namespace shell_test {
namespace {

// Checks shell geometry and list saving against fixed expectations, using the real main window and
// document over graph slots that hold demo graphs. The geometry tests set the picture ratio in
// glbSettings, move or resize a window, and compare the resulting rectangle or the stored one. The
// document tests go through DocTest, which builds the frame first so that ListTree is registered
// as the tree the document saves through. They then read the list and its backup from disk. Each
// test depends on ShellTest::SetUp having made the slots before MakeFrame is called, except the
// plain arithmetic test.
struct RatioCase {
  int x, y, c, d;
  QRect expected;
};

// The largest picture of ratio x:y that fits c by d is centred with integer division. For 16:9 in
// 400 x 400 the width limits: the height is 400 * 9 / 16 = 225 and the top is (400 - 225) / 2 =
// 87, the half pixel dropped. For 4:3 in 1000 x 300 the height limits, giving 400 wide and a left
// of 300.
TEST(TelvanaViewTest, PictureIsCentredAtItsRatio) {
  const RatioCase cases[] = {
      {16, 9, 400, 400, QRect(0, 87, 400, 225)},
      {4, 3, 1000, 300, QRect(300, 0, 400, 300)},
      {4, 3, 400, 400, QRect(0, 50, 400, 300)},
      {16, 9, 0, 0, QRect(0, 0, 1, 0)},  // arithmetic on 1 x 1, placed in the true size
      {0, 9, 300, 200, QRect(50, 0, 200, 200)},  // a broken ratio counts as square
  };
  for (const RatioCase& c : cases)
    EXPECT_EQ(CTelvanaView::PictureRect(c.x, c.y, c.c, c.d), c.expected) << c.x << ":" << c.c;
}

TEST_F(ShellTest, ViewKeepsTheDockedWindowCentredAtTheRatio) {
  MakeFrame();
  glbSettings->m_nAspectX = 16;
  glbSettings->m_nAspectY = 9;
  m_main->show();
  QApplication::processEvents();
  auto* view = static_cast<CTelvanaView*>(m_main->GetTelvanaView());
  EXPECT_EQ(m_main->VideoWnd(0)->geometry(),
            CTelvanaView::PictureRect(16, 9, view->width(), view->height()));
  // Narrower and taller at once, so the view's shape changes as well as its size, and a window
  // that merely kept its old rectangle would fail the second comparison.
  m_main->resize(m_main->width() - 300, m_main->height() + 100);
  QApplication::processEvents();
  EXPECT_EQ(m_main->VideoWnd(0)->geometry(),
            CTelvanaView::PictureRect(16, 9, view->width(), view->height()));
  // Keys typed in the view reach the main window first.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(view, &key);
  view->SetVideoPictureRatio(nullptr, 4, 3, 0, 0);  // no window: nothing moves, traced
}

struct AspectCase {
  int mode, edge, aspectX, aspectY;
  QRect dragged, expected;
};

// The dragged edge decides which side leads, and the opposite edge stays put. Dragging the top to
// a height of 10 raises it to the least 30, makes the width 30 * 4 / 3 = 40, and moves the top to
// 80 so the bottom stays at 110. Dragging the left edge to a width of 10 likewise gives 30 by 22
// with the right edge held at 110. A picture-in-picture window ignores the 16:9 setting and comes
// out 4:3, and edge 9 leaves the rectangle untouched.
TEST_F(ShellTest, VideoWindowKeepsThePictureRatioWhileSized) {
  MakeFrame();
  const AspectCase cases[] = {
      {CVideoWnd::MODE_SEPARATE, CVideoWnd::EDGE_RIGHT, 16, 9, QRect(100, 100, 640, 200),
       QRect(100, 100, 640, 359)},
      {CVideoWnd::MODE_SEPARATE, CVideoWnd::EDGE_TOP, 4, 3, QRect(100, 100, 400, 10),
       QRect(100, 80, 40, 30)},
      {CVideoWnd::MODE_ONLY, CVideoWnd::EDGE_TOPLEFT, 4, 3, QRect(100, 100, 400, 100),
       QRect(100, -100, 400, 300)},
      {CVideoWnd::MODE_ONLY, CVideoWnd::EDGE_LEFT, 4, 3, QRect(100, 100, 10, 100),
       QRect(80, 100, 30, 22)},
      {CVideoWnd::MODE_PIP, CVideoWnd::EDGE_LEFT, 16, 9, QRect(0, 0, 200, 10),
       QRect(0, 0, 200, 150)},
      {CVideoWnd::MODE_SEPARATE, CVideoWnd::EDGE_BOTTOM, 0, 9, QRect(0, 0, 10, 300),
       QRect(0, 0, 300, 300)},  // an illegal ratio counts as square
      {CVideoWnd::MODE_SEPARATE, 9, 16, 9, QRect(0, 0, 10, 300), QRect(0, 0, 10, 300)},
  };
  for (const AspectCase& c : cases) {
    // A fresh window for each case, because the mode is fixed at construction. The ratio is read
    // from glbSettings when KeepAspectRatio runs, so it can be set afterwards.
    CVideoWnd window(c.mode, m_main.get(), nullptr);
    glbSettings->m_nAspectX = c.aspectX;
    glbSettings->m_nAspectY = c.aspectY;
    QRect rect = c.dragged;
    window.KeepAspectRatio(c.edge, rect);
    EXPECT_EQ(rect, c.expected) << c.mode << "/" << c.edge;
  }
}

TEST_F(ShellTest, SeparateWindowsStoreAndTakeTheirOwnRectangles) {
  MakeFrame();
  // Both sizes used below, 400 x 300 and 320 x 240, are exactly 4:3, so keeping the ratio gives no
  // reason to alter them and the stored numbers can be compared directly.
  glbSettings->m_nAspectX = 4;
  glbSettings->m_nAspectY = 3;
  CVideoWnd separate(CVideoWnd::MODE_SEPARATE, m_main.get(), nullptr);
  CVideoWnd only(CVideoWnd::MODE_ONLY, m_main.get(), nullptr);
  separate.show();
  only.show();
  separate.setGeometry(50, 60, 400, 300);
  only.setGeometry(70, 80, 320, 240);
  QApplication::processEvents();
  // The stored rectangles hold the edge just past the window: right is 50 + 400 = 450, where
  // QRect::right() would say 449. Code that mixes the two conventions is off by one pixel.
  EXPECT_EQ(glbSettings->DockRect.left, 50);
  EXPECT_EQ(glbSettings->DockRect.right, 450);
  EXPECT_EQ(glbSettings->OnlyRect.top, 80);
  EXPECT_EQ(glbSettings->OnlyRect.bottom, 320);
  // A stored place off the screen comes back onto it.
  glbSettings->DockRect = {-500, -400, -100, -100};
  // The stored rectangle lies wholly at negative coordinates but is still 400 by 300. Placing it
  // must move it without shrinking it, which the size check below holds.
  separate.PlaceFromSettings();
  QApplication::processEvents();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_TRUE(screen.contains(separate.geometry())) << separate.x() << "," << separate.y();
  EXPECT_EQ(separate.size(), QSize(400, 300));
}

// VideoWnd(0) is the main picture and VideoWnd(n) belongs to slot n. The small windows are 200 x
// 150 with a margin of 5, and run from the top left down, across and up again: slot 3, bottom
// right, lands at 800 - 200 - 5 = 595 and 500 - 150 - 5 = 345.
TEST_F(ShellTest, PipWindowsRideInTheCornersAndHideWhenSmall) {
  AddReceiver(1);
  AddReceiver(1);
  AddReceiver(1);
  MakeFrame();
  m_main->show();
  ASSERT_TRUE(m_slots->CreateGraph(1, GRAPH_DIGITAL, TRUE, 0));
  ASSERT_TRUE(m_slots->ToggleGraph(3, GRAPH_DIGITAL, TRUE, nullptr, 0));
  ASSERT_TRUE(m_slots->ToggleGraph(1, GRAPH_DIGITAL, TRUE, nullptr, 0));
  CVideoWnd* main = m_main->VideoWnd(0);
  main->resize(800, 500);
  main->PlacePipWindows();
  EXPECT_EQ(m_main->VideoWnd(1)->pos(), QPoint(5, 5));
  EXPECT_EQ(m_main->VideoWnd(2)->pos(), QPoint(5, 500 - 150 - 5));
  EXPECT_EQ(m_main->VideoWnd(3)->pos(), QPoint(800 - 200 - 5, 500 - 150 - 5));
  EXPECT_EQ(m_main->VideoWnd(4)->pos(), QPoint(800 - 200 - 5, 5));
  main->UpdatePipVisibility();
  EXPECT_TRUE(m_main->VideoWnd(3)->isVisibleTo(main));
  // Only the width changes here, so it is the width of 459 that hides the small window. Widening
  // it again must bring the window back, which shows that hiding does not switch the slot's
  // picture off.
  main->resize(459, 500);
  main->UpdatePipVisibility();
  EXPECT_FALSE(m_main->VideoWnd(3)->isVisibleTo(main));
  main->resize(800, 500);
  main->UpdatePipVisibility();
  EXPECT_TRUE(m_main->VideoWnd(3)->isVisibleTo(main));
  // A right click on slot 3's window toggles only slot 3's picture.
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                    Qt::NoButton, Qt::NoModifier);
  // sendEvent delivers the click before it returns, so the slots' states can be read straight
  // away.
  QApplication::sendEvent(m_main->VideoWnd(3), &click);
  EXPECT_FALSE(m_slots->GetPipGraph(3)->IsVideoRendered());
  EXPECT_TRUE(m_slots->GetPipGraph(1)->IsVideoRendered());
  EXPECT_FALSE(m_main->VideoWnd(3)->isVisibleTo(main));
}

class DocTest : public ShellTest {
 protected:
  // The base class makes the slots that MakeFrame builds the window over, so it has to run first.
  // MakeFrame also registers m_tree, through which the saves below reach ListTree::SaveListFile.
  void SetUp() override {
    ShellTest::SetUp();
    MakeFrame();
    m_list = glbSettings->m_strListFile;
  }
  std::string m_list;
};

TEST_F(DocTest, FailedSaveKeepsTheOldListAndTellsTheUser) {
  WriteFile(m_list, "old list");
  // ListTree now returns FALSE before it opens its new file, so the old list can only change if
  // the document itself touches it.
  m_tree.m_failSave = true;
  testing_support::TraceCapture trace;
  std::vector<CfgMessage> told;
  SetCfgMessageBoxHook([&](const CfgMessage& message) {
    told.push_back(message);
    return CFG_IDOK;
  });
  EXPECT_FALSE(m_doc->SaveModified());
  // The hook holds a reference to the local vector, so it is taken out before that vector goes out
  // of scope.
  SetCfgMessageBoxHook({});
  EXPECT_EQ(ReadText(m_list), "old list");
  EXPECT_TRUE(trace.Contains("could not be written"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].text, "The channel list " + m_list +
                              " could not be written; it stays as it was, without the changes "
                              "made since it was last saved.");
  EXPECT_EQ(told[0].icon, CfgIcon::Warning);
  // The next start reads the same list.
  m_tree.m_failSave = false;
  EXPECT_TRUE(m_doc->SaveModified());
  EXPECT_EQ(ReadText(m_list), "new list");
  EXPECT_EQ(ReadText(m_list + ".bak"), "old list");
}

TEST_F(DocTest, ReadOnlyListIsLeftAloneWithoutAsking) {
  WriteFile(m_list, "old list");
  // Marked read-only: it counts for root too, whom the system would let write it.
  ASSERT_EQ(::chmod(m_list.c_str(), 0444), 0);
  int asked = 0;
  // The question would answer Save, so a save count of 0 below cannot come from the user
  // declining.
  m_doc->SetSaveQuestion([&] {
    ++asked;
    return CTelvanaDoc::Answer::Save;
  });
  EXPECT_TRUE(m_doc->SaveModified());
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(m_tree.m_saves, 0);
  EXPECT_EQ(ReadText(m_list), "old list");
}

TEST_F(DocTest, TheBackupIsWrittenAsideSoTheOldOneIsNeverHalfReplaced) {
  WriteFile(m_list, "old list");
  WriteFile(m_list + ".bak", "older list");
  // What a copy cut off by a kill leaves: its aside file, the backup before it untouched.
  WriteFile(m_list + ".bak.part", "old l");
  EXPECT_TRUE(m_doc->SaveModified());
  EXPECT_EQ(ReadText(m_list + ".bak"), "old list");
  EXPECT_FALSE(std::filesystem::exists(m_list + ".bak.part"));
  EXPECT_EQ(ReadText(m_list), "new list");
  // A backup that cannot be written leaves the last one whole; the list is saved all the same.
  m_tree.m_content = "newer list";
  // A folder with something in it stands where the aside file belongs: it cannot be opened as a
  // file, and a plain remove fails because it is not empty. The backup therefore stays at "old
  // list" although the list it should have copied was "new list" by then.
  std::filesystem::create_directories(m_list + ".bak.part/in-the-way");
  EXPECT_TRUE(m_doc->SaveModified());
  EXPECT_EQ(ReadText(m_list + ".bak"), "old list");
  EXPECT_EQ(ReadText(m_list), "newer list");
}

// With no list on disk there is nothing to copy, so the save succeeds and leaves no backup.
TEST_F(DocTest, MissingListIsWritten) {
  EXPECT_TRUE(m_doc->SaveModified());
  EXPECT_EQ(ReadText(m_list), "new list");
  EXPECT_FALSE(std::filesystem::exists(m_list + ".bak"));
}

// With SaveListAllways at 0 the answer decides. Cancel makes SaveModified return FALSE so that its
// caller can stop, while Discard returns TRUE without writing. Save comes last because it is the
// one answer that changes the file the other two compare against.
TEST_F(DocTest, AskedSaveFollowsTheAnswer) {
  glbSettings->SaveListAllways = 0;
  WriteFile(m_list, "old list");
  for (auto [answer, result, text] :
       {std::tuple{CTelvanaDoc::Answer::Cancel, FALSE, "old list"},
        std::tuple{CTelvanaDoc::Answer::Discard, TRUE, "old list"},
        std::tuple{CTelvanaDoc::Answer::Save, TRUE, "new list"}}) {
    // The init capture copies the answer under a new name, since C++17 does not let a lambda
    // capture a structured binding directly.
    m_doc->SetSaveQuestion([given = answer] { return given; });
    EXPECT_EQ(m_doc->SaveModified(), result);
    EXPECT_EQ(ReadText(m_list), text);
  }
}

}  // namespace
}  // namespace shell_test
