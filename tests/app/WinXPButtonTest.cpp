// The flat icon button: the border rule, pictures by state, colours, the held flag, clicks and
// right clicks, keys handed to the main window.
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>

#include "ui/WinXPButton.h"
#include "settings/pages/PageControls.h"
#include "tests/app/AppTestSupport.h"

namespace app_test {
namespace {

// Sends mouse and key events to button widgets and checks mostly what gets painted, by grabbing
// the widget and reading single pixels. Tests that need a visible button take it from the
// fixture's Button, bring the pointer with Hover and read the result with Shown, while the
// icon-number and colour-slot checks use a bare button that is not shown. Right clicks and keys
// are observed through the fixture's frame, which records what reaches it. The last test lays out
// a row of buttons in different states and compares it as one picture.
constexpr DWORD kRed = 0x0000FF;   // 0x00BBGGRR
constexpr DWORD kBlue = 0xFF0000;

// One flat colour per picture lets a single pixel near the button's centre tell which of them was
// painted.
QIcon Filled(const QColor& colour) {
  QPixmap pixmap(32, 32);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

class WinXPButtonTest : public AppTest {
 protected:
  // A shown button of the size with a red border on a blue background.
  std::unique_ptr<CWinXPButton> Button(const QSize& size) {
    auto button = std::make_unique<CWinXPButton>();
    button->resize(size);
    button->SetDrawBorder(TRUE);
    button->SetColor(CWinXPButton::COLOR_BORDER, kRed);
    // The three slots share one blue, so a test can expect QColor(0, 0, 255) for the ground
    // without knowing which slot painted it.
    for (int slot : {0, 2, 4}) button->SetColor(slot, kBlue);
    button->show();
    return button;
  }
  static void Hover(CWinXPButton& button) {
    Mouse(&button, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
  }
  // The grab paints the widget anew, so a state change shows without a turn of the event loop.
  // Pixel coordinates match widget coordinates only at a device pixel ratio of 1.
  static QImage Shown(QWidget& widget) { return widget.grab().toImage(); }
};

struct BorderCase {
  QSize size;
  CWinXPButton::BorderStyle style;
};

// The bars' buttons: 30 dialog units are 45 × 49 pixels (thick border), 15 units 23 × 24
// pixels (thin); the rule counts pixels, so a 30 × 30 pixel button is thin.
TEST_F(WinXPButtonTest, BorderFollowsThePixelSize) {
  // Each style reads inset, width, corner. The last two rows pin the limit: 40 × 40 is still thin,
  // and one more pixel of height makes it thick.
  const BorderCase cases[] = {{{45, 49}, {2, 2, 8}},
                              {{23, 24}, {1, 1, 4}},
                              {{30, 30}, {1, 1, 4}},
                              {{40, 40}, {1, 1, 4}},
                              {{40, 41}, {2, 2, 8}}};
  for (const BorderCase& c : cases) {
    SCOPED_TRACE(c.size.width());
    const auto style = CWinXPButton::BorderFor(QRect(QPoint(0, 0), c.size));
    EXPECT_EQ(style.inset, c.style.inset);
    EXPECT_EQ(style.width, c.style.width);
    EXPECT_EQ(style.corner, c.style.corner);
  }
}

TEST_F(WinXPButtonTest, HoverBorderIsDrawnThinOrThick) {
  const QColor red(255, 0, 0);
  auto thick = Button({45, 49});
  auto thin = Button({23, 24});
  EXPECT_NE(Shown(*thick).pixelColor(2, 24), red) << "no border at rest";
  Hover(*thick);
  Hover(*thin);
  ASSERT_TRUE(thick->IsHovered());
  // Row 24 is about mid-height, clear of the rounded corners. Inset 2 and width 2 put the thick
  // border in columns 2 and 3, so column 4 must be free of it; inset 1 and width 1 leave the thin
  // one column 1 alone.
  const QImage wide = Shown(*thick);
  EXPECT_EQ(wide.pixelColor(0, 24), QColor(Qt::black)) << "the hover rectangle's outline";
  EXPECT_EQ(wide.pixelColor(2, 24), red);
  EXPECT_EQ(wide.pixelColor(3, 24), red);
  EXPECT_NE(wide.pixelColor(4, 24), red);
  const QImage narrow = Shown(*thin);
  EXPECT_EQ(narrow.pixelColor(1, 12), red);
  EXPECT_NE(narrow.pixelColor(2, 12), red);
  // Without the hover border a hovered button keeps its resting look.
  thick->SetDrawBorder(FALSE);
  EXPECT_EQ(Shown(*thick).pixelColor(2, 24), QColor(0, 0, 255));
}

TEST_F(WinXPButtonTest, ShowsTheHoverPictureWhileHoveredOrPressed) {
  const QColor red(255, 0, 0), green(0, 255, 0);
  auto button = Button({45, 49});
  // The hover picture comes first and the idle one second, so red means hovered or pressed and
  // green means at rest.
  ASSERT_EQ(button->SetIcons(Filled(red), Filled(green)), 0);
  EXPECT_EQ(Shown(*button).pixelColor(22, 24), green);
  Hover(*button);
  EXPECT_EQ(Shown(*button).pixelColor(22, 24), red);
  Leave(button.get());
  EXPECT_FALSE(button->IsHovered());
  button->setDown(true);
  EXPECT_EQ(Shown(*button).pixelColor(22, 24), red) << "pressed";
  button->setDown(false);
  // A checked check box shows the pressed look.
  button->setCheckable(true);
  Click(button.get());
  // The pointer is taken away so that only the checked state can account for the red picture.
  Leave(button.get());
  EXPECT_TRUE(button->isChecked());
  EXPECT_EQ(Shown(*button).pixelColor(22, 24), red);
  // Without an idle picture the hover picture shows at rest.
  button->setChecked(false);
  button->SetIcons(Filled(red), QIcon());
  EXPECT_EQ(Shown(*button).pixelColor(22, 24), red);
}

TEST_F(WinXPButtonTest, SetIconWithTheCheckFlagKeepsTheSamePair) {
  CWinXPButton button;
  ASSERT_EQ(button.SetIcon(303, 302, TRUE), 0);
  // The cache key identifies the icon's content, so a reload shows as a new key even when the
  // picture numbers are the same.
  const qint64 first = button.HoverIcon().cacheKey();
  EXPECT_EQ(button.SetIcon(303, 302, TRUE), 0);
  EXPECT_EQ(button.HoverIcon().cacheKey(), first) << "not loaded again";
  EXPECT_EQ(button.SetIcon(303, 302, FALSE), 0);
  EXPECT_NE(button.HoverIcon().cacheKey(), first) << "loaded again without the flag";
  EXPECT_EQ(button.SetIcon(302, 303, TRUE), 0);
  EXPECT_EQ(button.SetIcon(999, 302), 1) << "a missing picture";
  // A failed load leaves no hover picture, not the one from the call before.
  EXPECT_TRUE(button.HoverIcon().isNull());
}

TEST_F(WinXPButtonTest, SetColorChecksTheSlot) {
  CWinXPButton button;
  EXPECT_EQ(button.SetColor(6, kRed), 0);
  EXPECT_EQ(button.GetColor(6), QColor(255, 0, 0));
  const QColor before = button.GetColor(3);
  // Slot 6 is the highest one accepted here; 7 is refused with the result 3, and slot 3 is
  // compared to show that it kept its colour.
  EXPECT_EQ(button.SetColor(7, kRed), 3);
  EXPECT_EQ(button.GetColor(3), before);
  EXPECT_FALSE(button.GetColor(7).isValid());
}

TEST_F(WinXPButtonTest, HeldUntilReleasedEvenOutsideTheButton) {
  auto button = Button({45, 49});
  int clicks = 0;
  QObject::connect(button.get(), &QAbstractButton::clicked, [&] { ++clicks; });
  Press(button.get());
  EXPECT_TRUE(button->IsHeld());
  // The point (200, 200) lies outside the 45 × 49 button: the hover ends, but the held flag lasts
  // as long as the mouse button is down.
  Mouse(button.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, QPoint(200, 200));
  EXPECT_TRUE(button->IsHeld());
  EXPECT_FALSE(button->IsHovered());
  // The pointer must be back inside before the release, since Qt counts a release outside the
  // button as no click.
  Mouse(button.get(), QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Centre(button.get()));
  EXPECT_TRUE(button->IsHeld());
  Release(button.get());
  EXPECT_FALSE(button->IsHeld());
  EXPECT_EQ(clicks, 1);
}

TEST_F(WinXPButtonTest, DoubleClickIsASecondClick) {
  auto button = Button({45, 49});
  int clicks = 0;
  QObject::connect(button.get(), &QAbstractButton::clicked, [&] { ++clicks; });
  Click(button.get());
  // Qt delivers the second press of a double click as this event in place of a normal press, so
  // the button has to treat it as one for the release to count.
  Mouse(button.get(), QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton);
  Release(button.get());
  EXPECT_EQ(clicks, 2);
}

TEST_F(WinXPButtonTest, RightClickPostsTheMessageOnlyWhenEnabled) {
  auto button = Button({45, 49});
  int clicks = 0;
  QObject::connect(button.get(), &QAbstractButton::clicked, [&] { ++clicks; });
  Click(button.get(), Qt::RightButton);
  EXPECT_TRUE(m_frame.m_posted.empty());
  // The number given here comes back as the message's wParam, which lets the receiver tell which
  // button was clicked.
  button->EnableRightClick(&m_frame, 2117);
  Click(button.get(), Qt::RightButton);
  ASSERT_EQ(m_frame.m_posted.size(), 1u);
  EXPECT_EQ(m_frame.m_posted[0].message, kRightClickMessage);
  EXPECT_EQ(m_frame.m_posted[0].wParam, 2117u);
  EXPECT_EQ(m_frame.m_posted[0].lParam, 0);
  EXPECT_EQ(clicks, 0) << "a right click is no click";
}

TEST_F(WinXPButtonTest, KeysReachTheMainWindowOnce) {
  // The frame owns this button and deletes it, so no smart pointer holds it.
  auto* button = new CWinXPButton(&m_frame);
  m_frame.setCentralWidget(button);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(button, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(button, &release);
  // A release is recorded as the negative key code. Exactly two entries also rule out a key that
  // is handed over and then reaches the frame again through Qt's passing of unaccepted keys to the
  // parent.
  EXPECT_EQ(m_frame.m_keys, (std::vector<int>{Qt::Key_F5, -Qt::Key_F5}));
}

TEST_F(WinXPButtonTest, DisablingDropsTheHover) {
  auto button = Button({45, 49});
  Hover(*button);
  ASSERT_TRUE(button->IsHovered());
  // No leave event is sent by the test; disabling alone has to end the hover.
  button->setEnabled(false);
  EXPECT_FALSE(button->IsHovered());
}

TEST_F(WinXPButtonTest, Screenshot) {
  QWidget panel;
  panel.setAutoFillBackground(true);
  QPalette colours = panel.palette();
  colours.setColor(QPalette::Window, ColorFromRef(0x581C0E));
  panel.setPalette(colours);
  auto* row = new QHBoxLayout(&panel);
  std::vector<CWinXPButton*> buttons;
  for (int i = 0; i < 5; ++i) {
    auto* button = new CWinXPButton(&panel);
    button->setFixedSize(i == 2 ? QSize(23, 24) : QSize(45, 49));
    button->SetIcon(337, 336);
    button->SetDrawBorder(TRUE);
    button->SetColor(CWinXPButton::COLOR_BORDER, 0xE0FFFF);
    // The same value as the panel's ground, so the buttons' areas blend into it and borders and
    // pictures stand out.
    for (int slot : {0, 2, 4}) button->SetColor(slot, 0x581C0E);
    row->addWidget(button);
    buttons.push_back(button);
  }
  auto* text = new CWinXPButton(&panel);
  text->setText("&Text");
  text->SetIcon(224, 223);
  text->setFixedSize(90, 49);
  row->addWidget(text);
  panel.show();
  // Pending show and layout events run first, so the buttons have their final places before the
  // pointer events arrive.
  QApplication::processEvents();
  Hover(*buttons[1]);  // thick border
  Hover(*buttons[2]);  // thin border
  // The first button stays untouched as the resting look, next to hovered thick, hovered thin,
  // checked and disabled.
  buttons[3]->setCheckable(true);
  buttons[3]->setChecked(true);
  buttons[4]->setEnabled(false);
  CheckScreenshot(panel.grab().toImage(), panel.size(), "flat-icon-buttons");
}

}  // namespace
}  // namespace app_test
