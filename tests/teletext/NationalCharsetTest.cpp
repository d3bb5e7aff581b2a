// The national character tables: each set's page shows the standard's national characters
// through the GRAVIK fonts, the choice of table by option and group, and the profile value for
// pages without designation.
#include <gtest/gtest.h>

#include <QList>
#include <QRawFont>
#include <QString>
#include <climits>
#include <fstream>
#include <map>
#include <sstream>

#include "settings/ProfileSection.h"
#include "teletext/NationalCharset.h"
#include "teletext/VTStoreAndProcess.h"
#include "tests/teletext/HtmlText.h"
#include "tests/teletext/TeletextRecords.h"

namespace {

const BYTE kPositions[13] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E,
                             0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};

// Code position -> the character GRAVIK draws there, from the font maker's list.
std::map<char32_t, char32_t> FontCharacters() {
  std::map<char32_t, char32_t> font;
  std::ifstream list(LUMIVOX_GRAVIK_GLYPHS);
  unsigned position;
  std::string codePoint;
  while (list >> std::hex >> position >> codePoint)
    font[position] = char32_t(std::stoul(codePoint.substr(2), nullptr, 16));
  return font;
}

// The code points of a rendered row: its bytes, and "{N}" for a reference above the bytes.
std::vector<char32_t> RowCodes(const std::string& row) {
  std::vector<char32_t> codes;
  for (size_t at = 0; at < row.size(); ++at) {
    const size_t close = row[at] == '{' ? row.find('}', at) : std::string::npos;
    if (close != std::string::npos) {
      codes.push_back(char32_t(std::stoul(row.substr(at + 1, close - at - 1))));
      at = close;
    } else {
      codes.push_back(BYTE(row[at]));
    }
  }
  return codes;
}

struct NationalSet {
  const char* name;
  int option;
  int designatedGroup;  // of the page's designation: 0, 1, 2 and 3 select S 0, 1, 2 and 4
  // The standard's national option sub-set: the characters of the 13 positions.
  const char* standard;
};

const NationalSet kSets[] = {
    {"English", 0, 0, "£$@←½→↑#—¼‖¾÷"},
    {"French", 1, 0, "éïàëêùî#èâôûç"},
    {"Swedish/Finnish/Hungarian", 2, 0, "#¤ÉÄÖÅÜ_éäöåü"},
    {"Czech/Slovak", 3, 0, "#ůčťžýířéáěúš"},
    {"German", 4, 0, "#$§ÄÖÜ^_°äöüß"},
    {"Portuguese/Spanish", 5, 0, "ç$¡áéíóú¿üñèà"},
    {"Italian", 6, 0, "£$é°ç→↑#ùàòèì"},
    {"Rumanian", 7, 0, "#¤ŢÂŞǍÍıţâşǎî"},
    {"Polish", 0, 1, "#ńąƵŚŁćóężśłź"},
    {"Turkish", 3, 2, "₺ğİŞÖÇÜĞışöçü"},
    {"Serbian/Croatian/Slovenian", 3, 3, "#ËČĆŽĐŠëčćžđš"},
};

}  // namespace

// One page per national set with the 13 national positions in a row: each shows the
// standard's character in the text font, normal and double height.
TEST(NationalCharset, EachSetsPageShowsTheStandardsCharacters) {
  const std::map<char32_t, char32_t> font = FontCharacters();
  QRawFont text(QString(LUMIVOX_PROGRAM_DIR) + "/VideoText/GRAVIK.TTF", 20);
  QRawFont doubleHeight(QString(LUMIVOX_PROGRAM_DIR) + "/VideoText/GRAVIKDH.TTF", 20);
  ASSERT_TRUE(text.isValid() && doubleHeight.isValid());
  const std::string row(reinterpret_cast<const char*>(kPositions), 13);
  for (const NationalSet& set : kSets) {
    SCOPED_TRACE(set.name);
    const QList<uint> standard = QString::fromUtf8(set.standard).toUcs4();
    ASSERT_EQ(standard.size(), 13);
    teletext_test::Record r = teletext_test::MakeRecord(0x100, 0, set.option);
    teletext_test::Designate(r, set.designatedGroup, set.option);
    teletext_test::SetRow(r, 5, row);
    CVTStoreAndProcess store;
    std::string html;
    ASSERT_TRUE(store.RenderPage(store.AddPage(r.data(), int(r.size())), html, "", FALSE, "S"));
    std::vector<char32_t> codes = RowCodes(teletext_test::VisibleRows(html).at(5));
    ASSERT_GE(codes.size(), 13u);
    codes.resize(13);  // the blanks behind them
    for (int i = 0; i < 13; ++i) {
      SCOPED_TRACE(testing::Message() << "position " << std::hex << int(kPositions[i])
                                      << " written as " << uint32_t(codes[size_t(i)]));
      ASSERT_TRUE(font.count(codes[size_t(i)]));
      EXPECT_EQ(font.at(codes[size_t(i)]), char32_t(standard[i]));
      EXPECT_TRUE(text.supportsCharacter(codes[size_t(i)]));
      EXPECT_TRUE(doubleHeight.supportsCharacter(codes[size_t(i)]));
    }
  }
}

// The bytes the tables give (which the search compares) stay the tables' own.
TEST(NationalCharset, TheTablesBytesIgnoreTheParityBitAndLeaveOtherCharacters) {
  for (const NationalSet& set : kSets) {
    const int group = set.designatedGroup == 3 ? 4 : set.designatedGroup;
    for (BYTE position : kPositions)
      EXPECT_EQ(TranslateTeletextChar(BYTE(position | 0x80), set.option, group),
                TranslateTeletextChar(position, set.option, group))
          << set.name;
    for (BYTE c : {BYTE('A'), BYTE('z'), BYTE('0'), BYTE(' '), BYTE(0x7F)}) {
      EXPECT_EQ(TranslateTeletextChar(c, set.option, group), c) << set.name;
      EXPECT_EQ(TeletextFontCharacter(c, set.option, group), c) << set.name;
    }
  }
  // Without a table every character is drawn as itself.
  for (BYTE position : kPositions) EXPECT_EQ(TeletextFontCharacter(position, 1, 1), position);
}

TEST(NationalCharset, TableByOptionAndGroup) {
  // (0x40, 0x7E) tells the tables apart; "-" is no table.
  const std::map<std::string, std::pair<BYTE, BYTE>> signature = {
      {"-", {0x40, 0x7E}},   {"En", {0x40, 0x2B}}, {"Fr", {0xE0, 0xE7}}, {"Sw", {0xC9, 0xFC}},
      {"Cz", {0xC0, 0xB9}},  {"De", {0xA7, 0xDF}}, {"Es", {0xA1, 0xE0}}, {"It", {0xE9, 0xEC}},
      {"Ro", {0xDE, 0xEE}},  {"Pl", {0xB1, 0xB8}}, {"Tr", {0xD1, 0xFC}}, {"Sr", {0xC8, 0xB9}}};
  const int groups[] = {0, 1, 2, 4, 3, 5, 15, -1};
  const char* const expected[8][8] = {
      // S: 0     1     2     4     3    5    15   -1
      {"En", "Pl", "En", "-", "-", "-", "-", "-"},
      {"Fr", "-", "-", "Cz", "-", "-", "-", "-"},
      {"Sw", "Sw", "Sw", "-", "-", "-", "-", "-"},
      {"Cz", "Cz", "Tr", "Sr", "-", "-", "-", "-"},
      {"De", "De", "De", "Sr", "-", "-", "-", "-"},
      {"Es", "Es", "Es", "Es", "Es", "Es", "Es", "Es"},
      {"It", "It", "It", "-", "-", "-", "-", "-"},
      {"Ro", "Ro", "Ro", "Ro", "Ro", "Ro", "Ro", "Ro"},
  };
  for (int e = 0; e < 8; ++e) {
    for (int g = 0; g < 8; ++g) {
      const auto want = signature.at(expected[e][g]);
      EXPECT_EQ(TranslateTeletextChar(0x40, e, groups[g]), want.first) << e << "/" << groups[g];
      EXPECT_EQ(TranslateTeletextChar(0x7E, e, groups[g]), want.second) << e << "/" << groups[g];
    }
  }
}

TEST(NationalCharset, DesignationOrProfileGivesTheGroup) {
  using teletext_test::MakeRecord;
  struct Case {
    int group;  // designated group, -1 none
    int vtCharset;
    int expected;
  } cases[] = {{0, 4, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 4}, {4, 2, 0},
               {15, 2, 0}, {-1, 4, 4}, {-1, 3, 3}, {-1, 0, 0}};
  for (const Case& c : cases) {
    teletext_test::Record r = MakeRecord(0x100, 0, 6);
    if (c.group >= 0) teletext_test::Designate(r, c.group, 6);
    r[1017] = r[1881];
    r[1018] = r[1882];
    r[1019] = r[1884];
    const TeletextCharset charset = PageCharset(r.data(), c.vtCharset);
    EXPECT_EQ(charset.option, 6);
    EXPECT_EQ(charset.group, c.expected) << c.group << "/" << c.vtCharset;
  }
}

TEST(NationalCharset, ProfileValueIsWrittenOnceWhenMissing) {
  const char* kName = "VTCharset";
  CProfileSection::ForWriting("Settings");  // the section exists, the value not
  EXPECT_EQ(CProfileSection::ForReading("Settings").ReadInt(kName, INT_MIN), INT_MIN);
  EXPECT_EQ(ReadVTCharset(), 0);
  EXPECT_EQ(CProfileSection::ForReading("Settings").ReadInt(kName, INT_MIN), 0);
  CProfileSection::ForWriting("Settings").WriteInt(kName, 4);
  EXPECT_EQ(ReadVTCharset(), 4);
  CProfileSection::ForWriting("Settings").WriteInt(kName, 0);
}
