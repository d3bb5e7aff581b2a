// The files of the teletext folder that ship with the program: present, copied into the data
// folder, readable pictures and fonts, and the index script at work in the browser.
#include <gtest/gtest.h>

#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <filesystem>
#include <set>

#include "platform/browser/BrowserView.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "settings/BDASettings.h"
#include "tests/common/Screenshot.h"
#include "teletext/VTStoreAndProcess.h"
#include "tests/platform/browser/BrowserTestSupport.h"
#include "tests/teletext/TeletextRecords.h"

namespace fs = std::filesystem;

namespace {

// Has to be kept in step with the folder by hand: a file that is shipped but not named here is not
// checked by the copy test.
const char* const kShipped[] = {"vt_scrpt.js",  "tv_style_l.css", "ZorbVTscript.js",
                                "spac_r.gif",   "spac_d.gif",     "logo.ico",
                                "GRAVIK.TTF",   "GRAVIKLD.TTF",   "GRAVIKDH.TTF",
                                "GRAVIKLDDH.TTF"};

// Gives the path of the original in the program's folder. The tests of pictures and fonts read
// this one, so they do not depend on the copying.
std::string Shipped(const char* name) {
  return platform::JoinPath(platform::JoinPath(LUMIVOX_PROGRAM_DIR, "VideoText"), name);
}

}  // namespace

TEST(TeletextFiles, ShippedAndCopiedIntoTheDataFolder) {
  // CopyDataFiles makes the VideoText folder below the path it is given. The slash at the end is
  // needed because the names are simply appended further down.
  const std::string data = platform::JoinPath(platform::Root(), "copied") + "/";
  glbSettings->CopyDataFiles(data);
  for (const char* name : kShipped) {
    // file_size throws when the file does not exist, and the test framework reports that as a
    // failure, so a missing file needs no check of its own. Source and copy are compared by size,
    // not by content.
    EXPECT_GT(fs::file_size(Shipped(name)), 0u) << name;
    EXPECT_EQ(fs::file_size(data + "VideoText/" + name), fs::file_size(Shipped(name))) << name;
  }
}

TEST(TeletextFiles, PicturesAndFontsLoad) {
  for (const char* name : {"spac_r.gif", "spac_d.gif"}) {
    const QImage mark(QString::fromStdString(Shipped(name)));
    // An image that could not be loaded has the size 0 by 0. This check therefore covers loading
    // too, and it leaves the test before a pixel is read.
    ASSERT_EQ(mark.size(), QSize(9, 9)) << name;
    EXPECT_EQ(qAlpha(mark.pixel(0, 0)), 0) << name;          // transparent round it
    EXPECT_EQ(mark.pixel(4, 4), qRgb(255, 255, 0)) << name;  // a yellow mark
  }
  // Right and down: the closed mark's tip is on the right, the open one's at the bottom.
  EXPECT_EQ(QImage(QString::fromStdString(Shipped("spac_r.gif"))).pixel(6, 4), qRgb(255, 255, 0));
  EXPECT_EQ(QImage(QString::fromStdString(Shipped("spac_d.gif"))).pixel(4, 6), qRgb(255, 255, 0));
  const QImage logo(QString::fromStdString(Shipped("logo.ico")));
  ASSERT_EQ(logo.size(), QSize(32, 32));
  EXPECT_EQ(logo.pixel(10, 5), qRgb(255, 0, 0));
  for (const char* name : {"GRAVIK", "GRAVIKLD", "GRAVIKDH", "GRAVIKLDDH"}) {
    // Qt answers -1 for a font it cannot load. The family name must equal the file name without
    // its ending, because the pages ask for the fonts by these names, as in FONT-FAMILY:GRAVIK.
    const int id = QFontDatabase::addApplicationFont(
        QString::fromStdString(Shipped((std::string(name) + ".TTF").c_str())));
    ASSERT_GE(id, 0) << name;
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{name});
    // Takes the font out again, so that a later test does not find the family merely because this
    // one registered it.
    QFontDatabase::removeApplicationFont(id);
  }
}

TEST(TeletextFiles, TheSavedIndexOpensAndClosesItsLists) {
  const std::string folder = platform::JoinPath(platform::Root(), "index") + "/";
  // The saved index names its script, style sheet and pictures without a path, so they have to lie
  // in the same VideoText folder into which SaveAll writes below.
  glbSettings->CopyDataFiles(folder);
  CVTStoreAndProcess store;
  for (WORD page : {WORD(0x100), WORD(0x110)}) {
    teletext_test::Record r = teletext_test::MakeRecord(page);
    store.AddPage(r.data(), int(r.size()));
  }
  store.SaveAll("Orbis Eins", folder + "VideoText/");
  platform::BrowserView view;
  view.resize(400, 300);
  view.show();
  view.Navigate(folder + "VideoText/vt_main_l.htm", 0, "", "", "");
  // Navigate returns before the page is loaded. Scripts run earlier could find neither the
  // station's list nor the expand function.
  ASSERT_TRUE(browser_test::ProcessUntil(
      [&] { return view.GetReadyState() == platform::BrowserView::kReadyStateComplete; }));
  // Runs a script and waits for its answer. The answer comes through a callback, so events are
  // processed until done is set; result stays empty if no answer comes in time.
  auto value = [&](const std::string& script) {
    std::string result;
    bool done = false;
    view.EvaluateScript(script, [&](const std::string& r) {
      result = r;
      done = true;
    });
    browser_test::ProcessUntil([&] { return done; });
    return result;
  };
  const std::string list = "document.getElementById('Orbis Eins')";
  // The station's list is closed at first. expand works as a switch: the first call shows the list
  // and changes the mark to spac_d.gif, the second hides the list again.
  EXPECT_EQ(value(list + ".style.display"), "none");
  value("expand('Orbis Eins')");
  EXPECT_EQ(value(list + ".style.display"), "block");
  EXPECT_NE(value("document.getElementsByTagName('IMG')[0].src").find("spac_d.gif"),
            std::string::npos);
  value("expand('Orbis Eins')");
  EXPECT_EQ(value(list + ".style.display"), "none");
  EXPECT_EQ(value("typeof expand"), "function");

  // The frameset as the user opens it, with the station's list open.
  view.resize(720, 480);
  view.Navigate(folder + "VideoText/vt_main.htm", 0, "", "", "");
  ASSERT_TRUE(browser_test::ProcessUntil(
      [&] { return view.GetReadyState() == platform::BrowserView::kReadyStateComplete; }));
  // The index is in frame 0, so expand is called there: first for the station, then for the group
  // of page 100 that lies inside the station's list.
  value("frames[0].expand('Orbis Eins'); frames[0].expand('100')");
  // The condition is never true, so each of the 20 rounds uses up its waiting time. This gives the
  // browser time to paint before the window is grabbed.
  for (int i = 0; i < 20; ++i) browser_test::ProcessUntil([] { return false; }, 20);
  const QImage shot = view.grab().toImage();
  testing_support::SavePicture(shot, QSize(720, 480), "teletext_saved_index");
  EXPECT_EQ(shot.size(), QSize(720, 480));
  std::set<QRgb> colours;
  // Looks at every second pixel in both directions, a quarter of the picture, which is enough to
  // tell coloured text from an empty window.
  for (int y = 0; y < shot.height(); y += 2)
    for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 4u);  // the index's and the page's texts on black
}
