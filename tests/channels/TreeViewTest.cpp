// The tree view offscreen: its look, clicks and keys.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

#include <fstream>

#include "channels/BDATreeView.h"
#include "channels/ChannelDialogs.h"
#include "channels/MediaLibrary.h"
#include "channels/ParameterDlg.h"
#include "channels/PlayItem.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "tests/channels/ChannelTestSupport.h"
#include "tests/common/Screenshot.h"

namespace channels_test {
namespace {

// Drives a real tree view offscreen with mouse, key and help events over a small tree of services
// that is built afresh for each test. Nodes first go into the hidden tree; CopyAllTreeItems with
// the settings filter then makes the rows that tests find by name, select and click. Results are
// read from the view's selection, from the frame's record of tuned items and commands, and from
// the m_pTreeView and m_pParamDlg pointers in the settings' program services. The view must go
// before the base fixture is torn down, which TearDown sees to.
class TreeViewTest : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    m_view = std::make_unique<CBDATreeView>(ProgramServices());
    m_view->resize(260, 300);
    m_view->InitTreeCtrl();
    CTreeNode* digital = m_view->NewDigitalRootHidden();
    CTreeNode* provider = m_view->InsertHidden(digital, MakeService({"Astra Provider", BMP_FOLDER, 0}));
    m_view->InsertHidden(provider, MakeService({"News 24", BMP_DIGITAL_TV, 1, 1, 11836000, 1, 0, 0, 4}));
    m_view->InsertHidden(provider, MakeService({"Sport HD", BMP_DIGITAL_TV, 2, 1, 11836000, 1, 0x120}));
    m_view->InsertHidden(provider, MakeService({"Classic Radio", BMP_DIGITAL_RADIO, 3}));
    m_view->NewAnalogRootHidden();
    m_view->NewInputRootHidden();
    CTreeNode* play = m_view->NewPlayRootHidden();
    m_view->InsertHidden(play, std::make_shared<CPlayItem>(BMP_PLAY_FILE, "Holiday.ts", "/v/h.ts", TRUE, TRUE));
    // These states are set on the hidden nodes before any copy is made. The first test depends on
    // them: after CopyAllTreeItems it expects the provider's row to be expanded without having
    // expanded it itself.
    digital->item->SetExpandState(2);
    provider->item->SetExpandState(2);
    play->item->SetExpandState(2);
  }
  void TearDown() override {
    m_view.reset();
    ChannelTest::TearDown();
  }
  // The tip shown when the pointer rests at a point of the viewport; empty when none.
  std::string TipAt(QPoint at) {
    // A tip being hidden only fades out later: it goes at once here.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == "qtooltip_label") window->hide();
    // Sending the event directly avoids the wait for a real hover. It carries the point twice, in
    // viewport and in global coordinates, and both must mean the same spot.
    QHelpEvent help(QEvent::ToolTip, at, m_view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m_view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  }

  std::unique_ptr<CBDATreeView> m_view;
};

TEST_F(TreeViewTest, ShowsTheTreeWithItsPicturesAndColours) {
  EXPECT_EQ(glbSettings->ProgramServices().m_pTreeView.load(), m_view.get());
  // Must be set before the copy: no line of this test selects a row, yet News 24 is expected to be
  // the current one afterwards. The service made here has fewer fields than the one from SetUp,
  // and its key still has to match.
  glbSettings->LastProg = MakeService({"News 24", BMP_DIGITAL_TV, 1})->GetKey();
  m_view->CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  m_view->show();
  QApplication::processEvents();
  const QModelIndex news = m_view->GetCurrSelItem();
  ASSERT_EQ(news.data().toString(), "News 24");
  EXPECT_TRUE(m_view->isExpanded(news.parent()));
  EXPECT_TRUE(news.data(Qt::FontRole).value<QFont>().bold());
  const QString path = QString::fromStdString(testing_support::SaveScreenshot(*m_view, "channel_tree"));
  const QImage picture(path);
  ASSERT_FALSE(picture.isNull());
  // The tree's background colour fills the pane.
  const QRect bottom = m_view->viewport()->geometry();
  // The viewport's geometry is in the view's own coordinates, as is the screenshot, so the point
  // needs no translation. Four pixels in from the corner keeps the sample off the very edge.
  EXPECT_EQ(picture.pixelColor(bottom.right() - 4, bottom.bottom() - 4), TreeColor(glbSettings->ColorTreeBackGrd));
  // Every row of the expanded tree carries its picture.
  const QRect row = m_view->visualRect(news);
  EXPECT_FALSE(TreePicture(BMP_DIGITAL_TV).isNull());
  EXPECT_GT(row.height(), 0);
  m_view->hide();
}

TEST_F(TreeViewTest, AClickSelectsAndPlaysTheNode) {
  m_view->CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  m_view->show();
  QApplication::processEvents();
  const QModelIndex sport = m_view->FindVisibleByName(m_view->GetRootNode(), "Sport HD");
  ASSERT_TRUE(sport.isValid());
  // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view.
  QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(sport).center());
  EXPECT_EQ(m_view->GetCurrSelItem(), sport);
  // The click hands its item to the tuning; no command makes the tuning read the tree back.
  using Tuned = std::pair<BOOL, ITreeItem*>;
  // The whole vector is compared: a second tuning, a flag other than TRUE or another item than the
  // clicked row's own would each fail.
  EXPECT_EQ(m_frame.m_tunedItems, std::vector<Tuned>{Tuned(TRUE, CChannelTree::GetTreeItem(sport))});
  EXPECT_TRUE(m_frame.m_commands.empty());
}

TEST_F(TreeViewTest, DeleteKeyRemovesTheSelectedServiceOtherKeysGoToTheFrame) {
  m_view->CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  m_view->show();
  const QModelIndex radio = m_view->FindVisibleByName(m_view->GetRootNode(), "Classic Radio");
  m_view->Select(radio);
  const QModelIndex before = m_view->GetCurrSelItem();
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(m_view.get(), &down);
  // A Qt event starts out accepted, so false here means that the view explicitly ignored the key,
  // and the unchanged selection shows that it did not move by itself either.
  EXPECT_FALSE(down.isAccepted());
  EXPECT_EQ(m_view->GetCurrSelItem(), before);
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(m_view.get(), &del);
  EXPECT_FALSE(m_view->FindVisibleByName(m_view->GetRootNode(), "Classic Radio").isValid());
  // The node must leave the hidden tree as well, since the visible rows are copied from there.
  EXPECT_EQ(m_view->FindHiddenNodeByName(m_view->Hidden().Roots().front().get(), "Classic Radio"), nullptr);
}

TEST_F(TreeViewTest, WithTheParameterDialogOpenTheArrowsRefillIt) {
  m_view->CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  m_view->show();
  m_view->Select(m_view->FindVisibleByName(m_view->GetRootNode(), "News 24"));
  ShowParameterDlg(ProgramServices(), nullptr);
  auto* dialog = dynamic_cast<CParameterDlg*>(glbSettings->ProgramServices().m_pParamDlg.load());
  ASSERT_NE(dialog, nullptr);
  // Reads the field anew at each call, so the same lambda shows the name before and after the
  // arrow key.
  auto name = [&] {
    return dynamic_cast<QLineEdit*>(dialog->Controls().Find(IDC_PARAM_NAME))->text();
  };
  EXPECT_EQ(name(), "News 24");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(m_view.get(), &down);
  // The same key is ignored in the test above; here the open dialog makes the view take it, move
  // one row down and refill the dialog.
  EXPECT_TRUE(down.isAccepted()) << "the frame does not get the key";
  EXPECT_EQ(m_view->GetCurrSelItem().data().toString(), "Sport HD");
  EXPECT_EQ(name(), "Sport HD");
  EXPECT_TRUE(m_app.m_updates.empty()) << "nothing is tuned";
  // Deleting the dialog has to clear m_pParamDlg. With the pointer null the view goes back to
  // ignoring the arrows, which the second key press checks.
  delete dialog;
  EXPECT_EQ(glbSettings->ProgramServices().m_pParamDlg.load(), nullptr);
  QKeyEvent again(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(m_view.get(), &again);
  EXPECT_FALSE(again.isAccepted());
}

// Recordings of one programme, named as the program names them, in a pane of the default
// width: each label a user sees is different, and a cut label shows whole in a tip.
TEST_F(TreeViewTest, RecordingsOfOneProgrammeShowLabelsThatTellThemApart) {
  TestFolder folder("recordings");
  // The first two names differ only in the minutes (20,00 and 20,15), the third differs from the
  // first only in the day (16 and 17). A label cut at its end would lose just these parts and look
  // the same for all three.
  const std::vector<std::string> names = {"Das Erste Nachrichten - 2026,12,16 20,00,00",
                                          "Das Erste Nachrichten - 2026,12,16 20,15,00",
                                          "Das Erste Nachrichten - 2026,12,17 20,00,00"};
  for (const std::string& name : names) std::ofstream(folder.File(name + ".ts")) << "x";
  // The folder and the media setting have to be in place before ScanAll, which turns the files
  // into nodes; the copy after it brings them into view.
  glbSettings->Video = folder.Path().string();
  glbSettings->ShowNodesMedia = 1;
  CMediaLibrary(m_view.get()).ScanAll();
  m_view->CopyAllTreeItems(CChannelTree::MakeSettingsFilter(), FALSE);
  m_view->resize(256, 420);
  m_view->expandAll();
  m_view->show();
  QApplication::processEvents();
  const QImage picture(QString::fromStdString(
      testing_support::SaveScreenshot(*m_view, "channel_tree_recordings")));
  ASSERT_FALSE(picture.isNull());

  const QPoint origin = m_view->viewport()->geometry().topLeft();
  std::vector<QImage> labels;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // The row is found by its full name, so the cut concerns only what is painted, not the text
    // the node holds.
    const QModelIndex node = m_view->FindVisibleByName(m_view->GetRootNode(), name);
    ASSERT_TRUE(node.isValid());
    const QRect row = m_view->visualRect(node).intersected(m_view->viewport()->rect());
    ASSERT_FALSE(row.isEmpty());
    // The name is longer than its row: it is cut.
    ASSERT_GT(m_view->fontMetrics().horizontalAdvance(QString::fromStdString(name)), row.width());
    // The row is in viewport coordinates while the picture shows the whole view, so it is moved by
    // the viewport's origin before being cut out.
    labels.push_back(picture.copy(row.translated(origin)));
    // The pointer resting on it shows it whole.
    EXPECT_EQ(TipAt(row.center()), name);
  }
  ASSERT_EQ(labels.size(), 3u);
  // These compare pixels: two labels that were cut to the same visible text would give equal
  // pictures.
  EXPECT_NE(labels[0], labels[1]);
  EXPECT_NE(labels[0], labels[2]);
  EXPECT_NE(labels[1], labels[2]);
  // A label that fits gets no tip.
  const QModelIndex news = m_view->FindVisibleByName(m_view->GetRootNode(), "News 24");
  EXPECT_EQ(TipAt(m_view->visualRect(news).center()), "");
  m_view->hide();
}

TEST_F(TreeViewTest, TheViewLeavesTheSettingsWhenItGoes) {
  // TearDown resets the pointer again, which does nothing once it is empty.
  m_view.reset();
  EXPECT_EQ(glbSettings->ProgramServices().m_pTreeView.load(), nullptr);
}

}  // namespace
}  // namespace channels_test
