// The combo box that draws its entries, the gradient bar, the tab control and the animation.
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <set>

#include "ui/Animate.h"
#include "ui/ComboBoxSuper.h"
#include "ui/GradientProgressCtrl.h"
#include "settings/pages/XTabCtrl.h"
#include "resources/pictures/Pictures.h"
#include "tests/app/AppTestSupport.h"

namespace app_test {
namespace {

// The tests paint a control into a picture and judge it by its pixels. Entry() draws on
// transparent ground, so whatever differs from that ground was put there by the entry. HasInk()
// wants an exact colour, while Near() leaves room for gradients whose colours change from pixel to
// pixel.
class ControlsTest : public AppTest {
 protected:
  // The entry drawn alone into a picture.
  static QImage Entry(const CComboBoxSuper& combo, int entry, bool selected,
                      const QSize& size = {200, 20}) {
    QImage picture(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Without the fill, leftovers would count as ink.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    combo.DrawEntry(painter, picture.rect(), entry, selected);
    return picture;
  }
  // The colours of the picture's pixels other than the background.
  static std::set<QRgb> Ink(const QImage& picture, const QColor& background) {
    // An empty set means that every pixel equals the background, alpha included.
    std::set<QRgb> ink;
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (picture.pixelColor(x, y) != background) ink.insert(picture.pixel(x, y));
    return ink;
  }
  // The colour most used by the text: the darkest (or, on dark ground, the most saturated)
  // pixel is what the pen draws at full cover.
  // Within a few steps of the colour on every channel (bands are narrower than a pixel).
  static bool Near(const QColor& seen, const QColor& wanted) {
    // In the 200 pixel bar below, red falls from 255 to 0, about 1.3 a pixel, so 8 steps allow for
    // a shift of some six pixels.
    return std::abs(seen.red() - wanted.red()) <= 8 && std::abs(seen.green() - wanted.green()) <= 8 &&
           std::abs(seen.blue() - wanted.blue()) <= 8;
  }
  static bool HasInk(const QImage& picture, const QColor& colour) {
    // One fully covered pixel is enough. The smoothed edges of letters are blends of pen and
    // ground and do not match.
    for (int y = 0; y < picture.height(); ++y)
      for (int x = 0; x < picture.width(); ++x)
        if (picture.pixelColor(x, y) == colour) return true;
    return false;
  }
};

TEST_F(ControlsTest, ComboEntriesCarryTheirRecord) {
  CComboBoxSuper combo;
  combo.addItem("Receiver 1");
  combo.addItem("Receiver 2");
  int device = 0;
  EXPECT_EQ(combo.GetItemPtr(0), nullptr) << "no record yet";
  // Entries count from 0, so with two of them 1 is the last valid one and 2 is already refused.
  EXPECT_TRUE(combo.SetItemPtr(1, &device));
  EXPECT_EQ(combo.GetItemPtr(1), &device);
  EXPECT_FALSE(combo.SetItemPtr(2, &device)) << "outside the list";
  EXPECT_EQ(combo.GetItemPtr(-1), nullptr);
  combo.removeItem(0);
  EXPECT_EQ(combo.GetItemPtr(0), &device) << "the record moves with its entry";
  // A combo starts with two columns, and a column whose width was not set is 50 wide, also when it
  // is added later.
  EXPECT_EQ(combo.GetColumnCount(), 2);
  EXPECT_EQ(combo.GetColumnWidth(1), 50);
  combo.SetColumnCount(3);
  EXPECT_EQ(combo.GetColumnWidth(2), 50);
  // Column 7 is not among the three. The call must do no harm, and the next one still has to take
  // effect.
  combo.SetColumnWidth(7, 80);
  combo.SetColumnWidth(0, 80);
  EXPECT_EQ(combo.GetColumnWidth(0), 80);
}

TEST_F(ControlsTest, SelectedComboEntryKeepsTheHighlightTextUnlessColoured) {
  CComboBoxSuper combo;
  combo.SetColumnCount(1);
  combo.addItem("WWWWWWWW");
  combo.addItem("WWWWWWWW");
  // Colours are given as 0x00BBGGRR, with red in the lowest byte, so 0x0000FF compares equal to
  // QColor(255, 0, 0) below.
  combo.SetItemColor(1, 0x0000FF);  // red
  const QPalette& colours = combo.palette();
  const QColor highlightText = colours.color(QPalette::HighlightedText);
  const QColor red(255, 0, 0);
  // Entry 0 was given no colour and has the value 0. That means black when unselected, but gives
  // way to the palette's highlight text when selected.
  EXPECT_TRUE(HasInk(Entry(combo, 0, true), highlightText)) << "colour 0, selected";
  EXPECT_TRUE(HasInk(Entry(combo, 0, false), QColor(Qt::black))) << "colour 0 is black";
  EXPECT_TRUE(HasInk(Entry(combo, 1, true), red)) << "a colour of its own, selected";
  EXPECT_FALSE(HasInk(Entry(combo, 1, true), highlightText));
  EXPECT_TRUE(HasInk(Entry(combo, 1, false), red));
  // The corner lies outside the text and shows the ground of a selected entry.
  EXPECT_EQ(Entry(combo, 0, true).pixelColor(0, 0), colours.color(QPalette::Highlight));
  EXPECT_TRUE(Ink(Entry(combo, 5, false), Qt::transparent).empty()) << "beyond the end";
}

TEST_F(ControlsTest, ComboColumnsAreDividedByGreyLines) {
  CComboBoxSuper combo;
  combo.addItem("PCI2");
  combo.SetItemText(0, 1, "DVB-S");
  // Column 0 covers x = 0 to 59, so its dividing line is expected on its own last pixel, 59, and
  // not on 60.
  combo.SetColumnWidth(0, 60);
  const QImage picture = Entry(combo, 0, false);
  EXPECT_EQ(picture.pixelColor(59, 10), QColor(192, 192, 192));
  EXPECT_NE(picture.pixelColor(199, 10), QColor(192, 192, 192)) << "the last column has none";
  // With a single column, column 0 is also the last one and loses its line.
  combo.SetColumnCount(1);
  EXPECT_NE(Entry(combo, 0, false).pixelColor(59, 10), QColor(192, 192, 192));
}

// The fraction is (position - lower) / (upper - lower): for 50 to 150 at 100 it is 50 / 100 = 0.5.
// The text is that value in whole percent, so a third reads "33%".
struct GradientCase {
  int lower, upper, position;
  const char* text;
  double fraction;
};

TEST_F(ControlsTest, GradientMeasuresFromTheLowerBound) {
  // At the lower bound the text is empty, not "0%". A position above the range gives nothing
  // instead of a full bar, and the range 20 to 20, whose length is 0, must not lead to a division.
  const GradientCase cases[] = {
      {0, 100, 37, "37%", 0.37},  {50, 150, 100, "50%", 0.5}, {50, 150, 150, "100%", 1.0},
      {50, 150, 50, "", 0.0},     {0, 100, 101, "", 0.0},     {20, 20, 20, "", 0.0},
      {-100, 100, 0, "50%", 0.5}, {0, 3, 1, "33%", 1.0 / 3}};
  for (const GradientCase& c : cases) {
    SCOPED_TRACE(c.position);
    CGradientProgressCtrl bar;
    // 60 lies inside ranges such as 0 to 100, so the reset checked below cannot be mistaken for
    // mere clamping.
    bar.SetPos(60);
    bar.SetRange(c.lower, c.upper);
    EXPECT_EQ(bar.GetPos(), c.lower) << "the range moves the position to the lower bound";
    bar.SetPos(c.position);
    EXPECT_EQ(bar.PercentText(), c.text);
    EXPECT_DOUBLE_EQ(bar.Fraction(), c.fraction);
  }
}

TEST_F(ControlsTest, GradientFillStopsAtThePosition) {
  CGradientProgressCtrl bar;
  bar.resize(200, 16);
  bar.SetBkColor(0x00FF00);  // green: never a gradient colour here
  bar.SetRange(50, 150);
  bar.SetPos(100);
  // Half of 200 pixels are filled, x = 0 to 99: 95 lies inside and 110 outside. Position / upper
  // would be 100 / 150 and fill up to about 133.
  const QImage half = bar.grab().toImage();
  const QColor background(0, 255, 0);
  EXPECT_NE(half.pixelColor(5, 8), background);
  EXPECT_NE(half.pixelColor(95, 8), background);
  EXPECT_EQ(half.pixelColor(110, 8), background) << "not position / upper (two thirds)";
  EXPECT_TRUE(Near(half.pixelColor(0, 8), QColor(255, 0, 0))) << "starts red";
  bar.SetPos(150);
  const QImage full = bar.grab().toImage();
  EXPECT_TRUE(Near(full.pixelColor(199, 8), QColor(0, 0, 255))) << "ends blue";
  EXPECT_TRUE(Near(full.pixelColor(100, 8), QColor(127, 0, 127))) << "purple in the middle";
  // One above the range the bar shows the palette's button colour, not the green set with
  // SetBkColor().
  bar.SetPos(151);
  const QImage empty = bar.grab().toImage();
  EXPECT_EQ(empty.pixelColor(5, 8), bar.palette().color(QPalette::Button)) << "above: empty";
  EXPECT_EQ(empty.pixelColor(198, 8), bar.palette().color(QPalette::Button));
}

TEST_F(ControlsTest, GradientWritesThePercentage) {
  CGradientProgressCtrl bar;
  bar.resize(200, 20);
  bar.SetBkColor(0x000000);
  // 0x00FFFF is full red plus full green. The red, purple and blue of the gradient contain no
  // green, so yellow pixels can come only from the text.
  bar.SetTextColor(0x00FFFF);  // yellow
  bar.SetRange(50, 150);
  bar.SetPos(100);
  EXPECT_FALSE(HasInk(bar.grab().toImage(), QColor(255, 255, 0)));
  bar.ShowPercent(TRUE);
  EXPECT_TRUE(HasInk(bar.grab().toImage(), QColor(255, 255, 0)));
}

TEST_F(ControlsTest, TabControlShowsOnePagePerTab) {
  CXTabCtrl tabs;
  auto* first = new QLabel("first");
  auto* second = new QLabel("second");
  tabs.AddTab(first, "General", LoadPicture(337));
  tabs.AddTab(second, "Recording");
  // isVisible() is true only if the parents are shown too, so the checks below need the control on
  // screen.
  tabs.show();
  EXPECT_EQ(tabs.SelectTab(second), 1);
  EXPECT_TRUE(second->isVisible());
  EXPECT_FALSE(first->isVisible());
  std::string caption;
  tabs.GetFocusTabCaption(caption);
  EXPECT_EQ(caption, "Recording");
  EXPECT_EQ(tabs.SelectTab(nullptr), 0);
}

TEST_F(ControlsTest, AnimationPlaysTheRescanClipEndlessly) {
  QWidget dialog;
  auto* host = new QWidget(&dialog);
  host->setGeometry(10, 10, 100, 60);
  // Declared after the dialog, so it is destroyed before the dialog and the host inside it.
  CAnimate animation;
  animation.SetTransparent(TRUE);
  EXPECT_FALSE(animation.Create(nullptr, 129, &dialog));
  EXPECT_FALSE(animation.Create(host, 999, &dialog)) << "no such clip";
  ASSERT_TRUE(animation.Create(host, 129, &dialog));
  // The control fills the host in the host's own coordinates: it starts at (0, 0), not at the
  // host's place (10, 10).
  EXPECT_EQ(animation.Control()->geometry(), host->rect());
  EXPECT_FALSE(animation.Control()->autoFillBackground()) << "transparent";
  QMovie* movie = animation.Movie();
  // This also guards the loop below: with a frame count of 0 it would end at once and its check
  // would pass without a single frame.
  EXPECT_GT(movie->frameCount(), 4);
  // The speed is in percent, so 1000 plays ten times as fast.
  movie->setSpeed(1000);
  animation.Play();
  int frames = 0;
  QObject::connect(movie, &QMovie::frameChanged, [&](int) { ++frames; });
  // Frames arrive only while qWait() runs the event loop. The loop ends after two full rounds of
  // the clip, or after 200 waits of 5 ms, about a second.
  for (int i = 0; i < 200 && frames < 2 * movie->frameCount(); ++i) QTest::qWait(5);
  EXPECT_GE(frames, 2 * movie->frameCount()) << "it starts over";
  EXPECT_EQ(movie->state(), QMovie::Running);
  animation.Stop();
  EXPECT_NE(movie->state(), QMovie::Running);
}

TEST_F(ControlsTest, Screenshots) {
  CComboBoxSuper combo;
  combo.SetColumnWidth(0, 90);
  combo.resize(240, 26);
  const char* names[][2] = {{"PCI2 (S)", "Satellite"}, {"USB2 (T)", "Terrestrial"}};
  for (auto& name : names) {
    combo.addItem(name[0]);
    // The entry just added is the last one, so count() - 1 is its row.
    combo.SetItemText(combo.count() - 1, 1, name[1]);
  }
  combo.SetItemBold(0, TRUE);
  combo.SetItemColor(1, 0x0000C0);
  combo.show();
  QApplication::processEvents();
  CheckScreenshot(combo.grab().toImage(), combo.size(), "combo");
  // The entries as the open list draws them, the second one selected.
  QImage list(240, 40, QImage::Format_ARGB32);
  {
    // The block ends the painter before the picture is compared.
    QPainter painter(&list);
    combo.DrawEntry(painter, QRect(0, 0, 240, 20), 0, false);
    combo.DrawEntry(painter, QRect(0, 20, 240, 20), 1, true);
  }
  CheckScreenshot(list, list.size(), "combo-entries");

  QWidget bars;
  auto* layout = new QVBoxLayout(&bars);
  for (int position : {25, 50, 90}) {
    auto* bar = new CGradientProgressCtrl(&bars);
    bar->SetStartColor(0x0000FF);
    bar->SetMiddleColor(0x00FFFF);
    bar->SetEndColor(0x00FF00);
    bar->SetTextColor(0x000080);
    bar->ShowPercent(TRUE);
    // The range comes before the position, because setting it moves the position back to the lower
    // bound.
    bar->SetRange(0, 100);
    bar->SetPos(position);
    bar->setFixedSize(240, 18);
    layout->addWidget(bar);
  }
  auto* plain = new CGradientProgressCtrl(&bars);
  plain->SetPos(60);
  plain->setFixedSize(240, 18);
  layout->addWidget(plain);
  SaveScreenshot(bars, "gradient-progress");

  CXTabCtrl tabs;
  tabs.AddTab(new QLabel("  Page of the first tab"), "General", LoadPicture(304));
  tabs.AddTab(new QLabel("  Page of the second tab"), "Recording");
  tabs.AddTab(new QLabel("  Page of the third tab"), "Remote control");
  tabs.resize(360, 120);
  tabs.show();
  QApplication::processEvents();
  CheckScreenshot(tabs.grab().toImage(), tabs.size(), "tab-control");

  QWidget dialog;
  dialog.resize(120, 80);
  auto* host = new QWidget(&dialog);
  host->setGeometry(20, 10, 80, 60);
  CAnimate animation;
  animation.SetTransparent(TRUE);
  ASSERT_TRUE(animation.Create(host, 129, &dialog));
  // A fixed frame makes the picture independent of timing. Frames count from 0, so this is the
  // fourth.
  animation.Movie()->jumpToFrame(3);
  dialog.show();
  QApplication::processEvents();
  CheckScreenshot(dialog.grab().toImage(), dialog.size(), "rescan-clip");
}

}  // namespace
}  // namespace app_test
