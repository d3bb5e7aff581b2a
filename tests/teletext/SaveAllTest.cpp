// Saving all pages: the station's page files and index, the index of all stations and its
// frameset, station folder names from the broadcast.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "teletext/VTStoreAndProcess.h"
#include "tests/teletext/HtmlText.h"
#include "tests/teletext/TeletextRecords.h"

using namespace teletext_test;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the \r\n of the files, which the expected texts contain. A file that cannot be
// opened gives an empty string, so the comparisons fail instead of the reading.
std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The test framework builds a new object for each test, so store and messages start empty. The
// folder on disk outlives the object and has to be cleared separately.
class SaveAll : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = platform::JoinPath(platform::Root(), "save/VideoText") + "/";
    // Removes what an earlier test or run has saved. The folder is not made again here, so SaveAll
    // has to create it along with the station's folder.
    fs::remove_all(m_folder);
    // Catches the messages of SaveAll as "title: text", so that a test can check their number and
    // wording.
    m_store.SetMessageSink([this](const std::string& text, const std::string& title) {
      m_messages.push_back(title + ": " + text);
    });
  }
  void Add(WORD page, WORD code, const std::string& row5 = "") {
    Record r = MakeRecord(page, code);
    SetRow(r, 5, row5);
    m_store.AddPage(r.data(), int(r.size()));
  }
  std::vector<std::string> Files(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string m_folder;
  CVTStoreAndProcess m_store;
  std::vector<std::string> m_messages;
};

}  // namespace

TEST_F(SaveAll, WritesThePagesTheStationIndexAndTheFrameset) {
  // Chosen to give the index its different kinds of entry: the first page of a magazine (100 and
  // 200), a plain page (101) and a page with two sub-pages (150).
  Add(0x100, 0, "\x18hidden 101");
  Add(0x101, 0);
  Add(0x150, 1);
  Add(0x150, 2);
  Add(0x200, 0);
  ASSERT_TRUE(m_store.SaveAll("Orbis Eins", m_folder));
  const std::string station = m_folder + "Orbis Eins/";
  // The exact list, so that a leftover or additional file fails too. Sub-codes 1 and 2 of page 150
  // give two files that differ in their last digit.
  EXPECT_EQ(Files(station), (std::vector<std::string>{"VT01000000.htm", "VT01010000.htm",
                                                      "VT01500001.htm", "VT01500002.htm",
                                                      "VT02000000.htm", "vt_index_l.htm"}));
  // Every page revealed, its links pointing into the station's folder.
  const std::string page = ReadText(station + "VT01000000.htm");
  EXPECT_NE(VisibleText(page).find("hidden 101"), std::string::npos);
  // The expected link is the folder's path up to its first blank, then %20 and the rest of the
  // station name. This works as long as the path of the test root has no blank of its own.
  EXPECT_NE(page.find("HREF=\"file://" + station.substr(0, station.find(' ')) +
                      "%20Eins/VT01010000.htm\""),
            std::string::npos);

  const std::string index = ReadText(station + "vt_index_l.htm");
  // A group entry has three parts: the mark that calls expand, the link that opens the page in the
  // frame named right, and a hidden block. The block's id is the same text that expand is called
  // with; if the two differed, the mark would open nothing.
  const std::string group150 =
      "&nbsp;<a href=\"javascript:expand('150')\"><img style=\"position:relative; bottom:5px;\" "
      "src=\"spac_r.gif\" onMouseover=\"this.src = 'spac_d.gif'\" onMouseout=\"this.src = "
      "'spac_r.gif'\"></a>\r\n\t\t\t<a href=\"./Orbis%20Eins/VT01500001.htm\" "
      "target=\"right\">150</a><br>\r\n\t\t\t<div id=\"150\" style=\"display:none\">\r\n";
  EXPECT_NE(index.find(group150), std::string::npos);
  EXPECT_EQ(Count(index, "expand('150')"), 2u);  // one group per sub-page
  EXPECT_EQ(Count(index, "expand('100')"), 1u);  // the first page of a magazine
  EXPECT_EQ(Count(index, "expand('200')"), 1u);
  // Page 101 begins no group, so a blank stands where the others have their mark.
  EXPECT_NE(index.find("&nbsp;\r\n\t\t\t<a href=\"./Orbis%20Eins/VT01010000.htm\" "
                       "target=\"right\">101</a><br>\r\n"),
            std::string::npos);
  EXPECT_EQ(Count(index, "<div"), Count(index, "</div>"));  // the next station stays outside

  const std::string all = ReadText(m_folder + "vt_main_l.htm");
  EXPECT_NE(all.find("<span>Orbis Eins</span>"), std::string::npos);
  EXPECT_NE(all.find("href=\"tv_style_l.css\""), std::string::npos);
  EXPECT_NE(all.find("src=\"ZorbVTscript.js\""), std::string::npos);
  // The station's index is taken over whole and unchanged into the common one, which lies a folder
  // higher. This is why its links begin with ./Orbis%20Eins/ although the file itself is in that
  // folder.
  EXPECT_NE(all.find(index), std::string::npos);
  const std::string frames = ReadText(m_folder + "vt_main.htm");
  EXPECT_NE(frames.find("cols=\"210,*\""), std::string::npos);
  // The frameset opens with the first saved page beside the index.
  EXPECT_NE(frames.find("src=\"./Orbis%20Eins/VT01000000.htm\""), std::string::npos);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], "Attention: All teletext pages being currently in the storage\n"
                           "have been saved to:\n\n" + station);
}

TEST_F(SaveAll, StationsCollectInTheCommonIndex) {
  Add(0x100, 0);
  ASSERT_TRUE(m_store.SaveAll("One", m_folder));
  ASSERT_TRUE(m_store.SaveAll("Two", m_folder));
  // Lies among the station folders before the last save but holds no vt_index_l.htm. The common
  // index must pass over it and still list the three stations.
  fs::create_directories(m_folder + "no index here");
  ASSERT_TRUE(m_store.SaveAll("Three", m_folder));
  const std::string all = ReadText(m_folder + "vt_main_l.htm");
  for (const char* name : {"One", "Two", "Three"})
    EXPECT_NE(all.find(std::string("<span>") + name + "</span>"), std::string::npos) << name;
  EXPECT_EQ(all.find("no index here"), std::string::npos);
  EXPECT_EQ(Count(all, "<div"), Count(all, "</div>"));
}

// Traced for "../../etc": the two leading dots become "__", the slash "_", the next two dots stay,
// the second slash becomes "_", which gives "___.._etc". Without slashes the dots further in are
// plain characters of one folder name. An empty or blank name becomes "_", since the pages need a
// folder below the common one.
TEST_F(SaveAll, StationFolderNamesStayInsideTheTeletextFolder) {
  struct Case {
    std::string station, folder;
  } cases[] = {
      {"", "_"},
      {"   ", "_"},
      {"..", "__"},
      {"../../etc", "___.._etc"},
      {"a/b\\c", "a_b_c"},
      {"<b>&'x\"", "_b_&_x_"},
  };
  Add(0x100, 0);
  // The same page is saved under each name. The first two names share the folder "_", so saving
  // into a folder that already exists has to succeed as well.
  for (const Case& c : cases) {
    EXPECT_EQ(CVTStoreAndProcess::StationFolderName(c.station), c.folder) << c.station;
    ASSERT_TRUE(m_store.SaveAll(c.station, m_folder)) << c.station;
    EXPECT_TRUE(fs::exists(m_folder + c.folder + "/VT01000000.htm")) << c.station;
  }
  // Starts one level above the VideoText folder, so that something written beside it would be
  // found. The paths are resolved first; otherwise one with ".." in it could begin with the right
  // folder and still lead out of it.
  for (const auto& entry : fs::recursive_directory_iterator(platform::Root() + "/save")) {
    const std::string path = fs::weakly_canonical(entry.path()).string();
    EXPECT_EQ(path.rfind(fs::weakly_canonical(m_folder).string(), 0), 0u) << path;
  }
  const std::string all = ReadText(m_folder + "vt_main_l.htm");
  EXPECT_EQ(all.find("<b>"), std::string::npos);
  // The index shows the folder name, not the name that was broadcast. The & is allowed in a folder
  // name and therefore still needs its escape in the HTML, here and in the call of expand.
  EXPECT_NE(all.find("<span>_b_&#38;_x_</span>"), std::string::npos);
  EXPECT_NE(all.find("href=\"javascript:expand('_b_&#38;_x_')\""), std::string::npos);
}

TEST_F(SaveAll, AFolderThatCannotBeMadeSavesNothing) {
  Add(0x100, 0);
  // SetUp has removed the folder, and the file below cannot be written without it.
  fs::create_directories(m_folder);
  // The stream is a temporary that closes at the end of this statement, so the file is in place
  // before SaveAll tries to make a folder of the same name.
  std::ofstream(m_folder + "Blocked") << "a file where the folder should go";
  EXPECT_FALSE(m_store.SaveAll("Blocked", m_folder));
  // The message that the pages have been saved must not appear after a failure; the caller learns
  // of it from the return value.
  EXPECT_TRUE(m_messages.empty());
}
