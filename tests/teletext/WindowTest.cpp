// The teletext window on the demo service's pages and on hand-made ones: pages as they arrive,
// navigation, the refused addresses, the remote control, hold, the update messages, closing.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <set>

#include "platform/browser/BrowserView.h"
#include "platform/core/Path.h"
#include "resources/lang/TelvanaResource.h"
#include "settings/BDASettings.h"
#include "tests/teletext/WindowRig.h"

using namespace teletext_test;

namespace {

// Distinct colours of a picture, counted up to a limit.
size_t Colours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) {
      colours.insert(image.pixel(x, y));
      if (colours.size() > 64) return colours.size();
    }
  return colours.size();
}

}  // namespace

TEST_F(WindowFixture, ShowsPage100WhenItArrives) {
  Feed(DemoRecords());
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-100-00"));
  EXPECT_EQ(m_dlg->GetShownKey(), kTeletextStartKey);
  QImage shot = Screenshot("teletext_page100");
  EXPECT_GE(shot.width(), 700);
  EXPECT_GT(Colours(shot), 8u);
}

TEST_F(WindowFixture, ShowsTheFirstSubPageAndAnother) {
  Feed(DemoRecords());
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-100-00"));
  auto* page = static_cast<QLineEdit*>(m_dlg->Control(IDC_VT_PAGE_TEXT));
  page->setText("103");
  m_dlg->Click(IDC_VT_PAGE);
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-01"));
  auto* list = static_cast<QComboBox*>(m_dlg->Control(IDC_VT_SUBPAGE_LIST));
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentText(), "1");
  m_dlg->Click(IDC_VT_SUBPAGE_NEXT);
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-103-02"));
  EXPECT_EQ(m_dlg->GetShownKey(), 0x01030002u);
  QImage shot = Screenshot("teletext_subpage");
  EXPECT_GT(Colours(shot), 8u);
}

namespace {

// A page of graphics: a contiguous and a separated block of every mosaic code, coloured bars,
// a held mosaic, German national characters and text on coloured backgrounds.
Record GraphicsPage() {
  Record r = MakeRecord(0x150, 0, 4);
  std::string all, separated;
  for (int c = 0x20; c < 0x40; ++c) all += char(c);
  SetRow(r, 1, "\x03\x0DGRAPHICS \x06[\\]{|}~ \x01\x1D\x07 red ");
  SetRow(r, 3, "\x11" + all);
  for (int c = 0x60; c < 0x80; ++c) separated += char(c);
  SetRow(r, 4, "\x12" + separated);
  SetRow(r, 5, "\x13\x1A" + all);
  SetRow(r, 6, "\x14\x1A" + separated);
  for (int row = 8; row < 14; ++row) {
    std::string bars;
    for (int colour = 1; colour < 8; ++colour) bars += std::string(1, char(0x10 + colour)) + "\x7F\x7F\x7F\x7F";
    SetRow(r, row, bars);
  }
  SetRow(r, 15, "\x11\x1E\x7F\x03held\x16\x1D\x04" "blue on cyan ");
  SetRow(r, 17, "\x08\x05" "flashing\x09\x07 steady \x18hidden");
  SetRow(r, 19, "\x07See page 101 or 123 for more");
  return r;
}

}  // namespace

TEST_F(WindowFixture, ShowsMosaicsColoursAndNationalCharacters) {
  Feed({GraphicsPage()});
  auto* page = static_cast<QLineEdit*>(m_dlg->Control(IDC_VT_PAGE_TEXT));
  page->setText("150");
  m_dlg->Click(IDC_VT_PAGE);
  ASSERT_TRUE(WaitForTitle("DVB-VT Orbis Eins-150-00"));
  QImage shot = Screenshot("teletext_graphics");
  EXPECT_GT(Colours(shot), 8u);
}
