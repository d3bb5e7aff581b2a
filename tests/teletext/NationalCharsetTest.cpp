// The national character tables: each table shows the standard's national characters through
// the GRAVIK font, the choice of table by option and group, and the profile value for pages
// without designation.
#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <climits>
#include <fstream>
#include <map>
#include <sstream>

#include "settings/ProfileSection.h"
#include "teletext/NationalCharset.h"
#include "tests/teletext/TeletextRecords.h"

namespace {

const BYTE kPositions[13] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E,
                             0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};

// Code position -> the character GRAVIK draws there, from the font maker's list.
std::map<int, char32_t> FontCharacters() {
  std::map<int, char32_t> font;
  std::ifstream list(LUMIVOX_GRAVIK_GLYPHS);
  int position;
  std::string codePoint;
  while (list >> std::hex >> position >> codePoint)
    font[position] = char32_t(std::stoul(codePoint.substr(2), nullptr, 16));
  return font;
}

struct NationalSet {
  const char* name;
  int option, group;
  // The shown characters of the 13 positions, as the standard's sub-set has them except where
  // a comment says which character stands in.
  const char* shown;
};

const NationalSet kSets[] = {
    {"English", 0, 0, "£$@←½→↑#_¼|¾+"},  // — as _, ‖ as |, ÷ as +
    {"French", 1, 0, "éïàëêùî#èâôûç"},
    {"Swedish/Finnish/Hungarian", 2, 0, "#¤ÉÄÖÅÜ_éäöåü"},
    {"Czech/Slovak", 3, 0, "#ůčťžýířéáěúš"},
    {"German", 4, 0, "#$§ÄÖÜ^_°äöüß"},
    {"Portuguese/Spanish", 5, 0, "ç$¡áéíóú¿üñèà"},
    {"Italian", 6, 0, "£$é°ç→↑#ùàòèì"},
    {"Rumanian", 7, 0, "#¤ŢÂşĂîıţâşăî"},  // Ş as ş, Î as î
    {"Polish", 0, 1, "#ńążśŁćóężśłź"},    // Ƶ as ż, Ś as ś
    {"Turkish", 3, 2, "#ğİŞÖÇÜĞışöçü"},  // the lira sign as #
    {"Serbian/Croatian/Slovenian", 3, 4, "#$ČĆŽĐŠëčćžđš"},  // Ë as $
};

}  // namespace

TEST(NationalCharset, EachTableShowsItsNationalCharactersInTheFont) {
  const std::map<int, char32_t> font = FontCharacters();
  ASSERT_EQ(font.size(), 192u);  // 0x20..0x7F and 0xA0..0xFF
  for (const NationalSet& set : kSets) {
    const QList<uint> shown = QString::fromUtf8(set.shown).toUcs4();
    ASSERT_EQ(shown.size(), 13) << set.name;
    for (int i = 0; i < 13; ++i) {
      const BYTE out = TranslateTeletextChar(kPositions[i], set.option, set.group);
      ASSERT_TRUE(font.count(out)) << set.name;
      EXPECT_EQ(font.at(out), char32_t(shown[i]))
          << set.name << " position " << std::hex << int(kPositions[i]) << " -> " << int(out);
      // The parity bit is no part of the character.
      EXPECT_EQ(TranslateTeletextChar(BYTE(kPositions[i] | 0x80), set.option, set.group), out);
    }
    // Every other character stays as it is.
    for (BYTE c : {BYTE('A'), BYTE('z'), BYTE('0'), BYTE(' '), BYTE(0x7F)})
      EXPECT_EQ(TranslateTeletextChar(c, set.option, set.group), c) << set.name;
  }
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
