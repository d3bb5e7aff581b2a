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
#include <string>

#include "platform/registry/Registry.h"
#include "settings/ProductKey.h"
#include "settings/ProfileSection.h"
#include "teletext/NationalCharset.h"
#include "teletext/VTStoreAndProcess.h"
#include "tests/teletext/HtmlText.h"
#include "tests/teletext/TeletextRecords.h"
#include "tests/teletext/TeletextStream.h"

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

// The code points of a rendered row: its bytes, and "{N}" for a reference above the bytes
// (a brace that does not enclose digits is the page's own).
std::vector<char32_t> RowCodes(const std::string& row) {
  std::vector<char32_t> codes;
  for (size_t at = 0; at < row.size(); ++at) {
    const size_t close = row[at] == '{' ? row.find('}', at) : std::string::npos;
    const bool reference = close != std::string::npos && close > at + 1 &&
                           row.find_first_not_of("0123456789", at + 1) == close;
    if (reference) {
      codes.push_back(char32_t(std::stoul(row.substr(at + 1, close - at - 1))));
      at = close;
    } else {
      codes.push_back(BYTE(row[at]));
    }
  }
  return codes;
}

// The standard's national option sub-sets: the characters of the 13 national positions.
const char* const kEnglish = "£$@←½→↑#—¼‖¾÷";
const char* const kFrench = "éïàëêùî#èâôûç";
const char* const kSwedish = "#¤ÉÄÖÅÜ_éäöåü";  // Swedish/Finnish/Hungarian
const char* const kCzech = "#ůčťžýířéáěúš";    // Czech/Slovak
const char* const kGerman = "#$§ÄÖÜ^_°äöüß";
const char* const kSpanish = "ç$¡áéíóú¿üñèà";  // Portuguese/Spanish
const char* const kItalian = "£$é°ç→↑#ùàòèì";
const char* const kRumanian = "#¤ŢÂŞǍÍıţâşǎî";
const char* const kPolish = "#ńąƵŚŁćóężśłź";
const char* const kTurkish = "₺ğİŞÖÇÜĞışöçü";
const char* const kSerbian = "#ËČĆŽĐŠëčćžđš";  // Serbian/Croatian/Slovenian
// A reserved designation: the Latin set without national sub-set.
const char* const kNoSubset = "#¤@[\\]^_`{¦}~";

struct NationalSet {
  const char* name;
  int option;
  int designatedGroup;  // of the page's designation: 0, 1, 2 and 3 select S 0, 1, 2 and 4
  const char* standard;
};

const NationalSet kSets[] = {
    {"English", 0, 0, kEnglish},   {"French", 1, 0, kFrench},   {"Swedish", 2, 0, kSwedish},
    {"Czech", 3, 0, kCzech},       {"German", 4, 0, kGerman},   {"Spanish", 5, 0, kSpanish},
    {"Italian", 6, 0, kItalian},   {"Rumanian", 7, 3, kRumanian}, {"Polish", 0, 1, kPolish},
    {"Turkish", 3, 2, kTurkish},   {"Serbian", 5, 3, kSerbian}, {"reserved", 7, 0, kNoSubset},
};

// What a rendered row draws in its first 13 cells by the font's list, as UTF-8.
std::string DrawnCharacters(const std::string& html, int row,
                            const std::map<char32_t, char32_t>& font) {
  std::vector<char32_t> codes = RowCodes(teletext_test::VisibleRows(html).at(size_t(row)));
  std::u32string drawn;
  for (size_t i = 0; i < 13 && i < codes.size(); ++i)
    drawn += font.count(codes[i]) ? font.at(codes[i]) : U'?';
  return QString::fromStdU32String(drawn).toStdString();
}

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

// Pages as a broadcast sends them, through the teletext filter and the renderer: the header's
// national option bits C12 C13 C14 with the character set group of packet X/28/0 or M/29/0, or
// of the profile without either, pick the standard's national sub-set; every Latin designation
// of the standard, the reserved ones showing the Latin set without sub-set.
TEST(NationalCharset, BroadcastPagesShowTheDesignatedSet) {
  struct Case {
    int packet;       // 28, 29, or 0 without designation
    int designation;  // as the standard numbers it
    const char* c12c13c14;
    int vtCharset;  // the profile's group, for pages without designation
    const char* shown;
  } cases[] = {
      {28, 0x00, "000", 0, kEnglish},  {28, 0x01, "001", 0, kGerman},
      {28, 0x02, "010", 0, kSwedish},  {28, 0x03, "011", 0, kItalian},
      {28, 0x04, "100", 0, kFrench},   {28, 0x05, "101", 0, kSpanish},
      {28, 0x06, "110", 0, kCzech},    {28, 0x07, "111", 0, kNoSubset},
      {28, 0x08, "000", 0, kPolish},   {28, 0x09, "001", 0, kGerman},
      {28, 0x0A, "010", 0, kSwedish},  {28, 0x0B, "011", 0, kItalian},
      {28, 0x0C, "100", 0, kFrench},   {28, 0x0D, "101", 0, kNoSubset},
      {28, 0x0E, "110", 0, kCzech},    {28, 0x0F, "111", 0, kNoSubset},
      {28, 0x10, "000", 0, kEnglish},  {28, 0x11, "001", 0, kGerman},
      {28, 0x12, "010", 0, kSwedish},  {28, 0x13, "011", 0, kItalian},
      {28, 0x14, "100", 0, kFrench},   {28, 0x15, "101", 0, kSpanish},
      {28, 0x16, "110", 0, kTurkish},  {28, 0x17, "111", 0, kNoSubset},
      {28, 0x18, "000", 0, kNoSubset}, {28, 0x19, "001", 0, kNoSubset},
      {28, 0x1A, "010", 0, kNoSubset}, {28, 0x1B, "011", 0, kNoSubset},
      {28, 0x1C, "100", 0, kNoSubset}, {28, 0x1D, "101", 0, kSerbian},
      {28, 0x1E, "110", 0, kNoSubset}, {28, 0x1F, "111", 4, kRumanian},
      // The header's bits choose within the designated group, whatever bits 8-10 say.
      {28, 0x1D, "000", 0, kNoSubset}, {28, 0x0C, "001", 0, kGerman},
      // The magazine's designation, and the profile's group where there is none.
      {29, 0x1D, "101", 0, kSerbian},  {29, 0x0C, "100", 4, kFrench},
      {0, 0, "000", 0, kEnglish},      {0, 0, "111", 0, kNoSubset},
      {0, 0, "100", 1, kFrench},       {0, 0, "101", 4, kSerbian},
      {0, 0, "001", 4, kNoSubset},     {0, 0, "110", 2, kTurkish},
  };
  const std::map<char32_t, char32_t> font = FontCharacters();
  const std::string row(reinterpret_cast<const char*>(kPositions), 13);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "packet " << c.packet << " designation 0x" << std::hex
                                    << c.designation << " C12 C13 C14 " << c.c12c13c14);
    CProfileSection::ForWriting("Settings").WriteInt("VTCharset", c.vtCharset);
    const teletext_test::Record r =
        teletext_test::BroadcastPage(c.c12c13c14, c.packet, c.designation, {{3, row}});
    ASSERT_FALSE(r.empty());
    CVTStoreAndProcess store;
    std::string html;
    ASSERT_TRUE(store.RenderPage(store.AddPage(r.data(), int(r.size())), html, "", FALSE, "S"));
    const std::string drawn = DrawnCharacters(html, 3, font);
    EXPECT_TRUE(drawn == c.shown) << "shows " << drawn << ", the standard's set is " << c.shown;
  }
  CProfileSection::ForWriting("Settings").WriteInt("VTCharset", 0);
}

// The search compares a page in the characters it shows: for every set, each text character's
// shown character is the one the fonts draw where the page writes it.
TEST(NationalCharset, ShownCharactersAreTheDrawnOnes) {
  const std::map<char32_t, char32_t> font = FontCharacters();
  for (int option = 0; option < 8; ++option) {
    for (int group : {0, 1, 2, 4, 3, 5}) {
      for (int c = 0x20; c < 0x80; ++c) {
        const char32_t code = TeletextFontCharacter(BYTE(c), option, group);
        ASSERT_TRUE(font.count(code)) << std::hex << c;
        EXPECT_EQ(TeletextShownCharacter(BYTE(c), option, group), font.at(code))
            << option << "/" << group << " 0x" << std::hex << c;
        EXPECT_EQ(TeletextShownCharacter(BYTE(c | 0x80), option, group),
                  TeletextShownCharacter(BYTE(c), option, group));
      }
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
  // Without national sub-set every character but the currency sign and the broken bar is drawn
  // as itself.
  for (BYTE position : kPositions)
    EXPECT_EQ(TeletextFontCharacter(position, 5, 1),
              position == 0x24 ? 0xA4u : position == 0x7C ? 0xA6u : position);
}

TEST(NationalCharset, TableByOptionAndGroup) {
  // (0x40, 0x7E) tells the tables apart; "-" is no national sub-set.
  const std::map<std::string, std::pair<BYTE, BYTE>> signature = {
      {"-", {0x40, 0x7E}},   {"En", {0x40, 0x2B}}, {"Fr", {0xE0, 0xE7}}, {"Sw", {0xC9, 0xFC}},
      {"Cz", {0xC0, 0xB9}},  {"De", {0xA7, 0xDF}}, {"Es", {0xA1, 0xE0}}, {"It", {0xE9, 0xEC}},
      {"Ro", {0xDE, 0xEE}},  {"Pl", {0xB1, 0xB8}}, {"Tr", {0xD1, 0xFC}}, {"Sr", {0xC8, 0xB9}}};
  const int groups[] = {0, 1, 2, 4, 3, 5, 15, -1};
  const char* const expected[8][8] = {
      // S: 0     1     2     4     3    5    15   -1
      {"En", "Pl", "En", "-", "-", "-", "-", "-"},
      {"Fr", "Fr", "Fr", "-", "-", "-", "-", "-"},
      {"Sw", "Sw", "Sw", "-", "-", "-", "-", "-"},
      {"Cz", "Cz", "Tr", "-", "-", "-", "-", "-"},
      {"De", "De", "De", "-", "-", "-", "-", "-"},
      {"Es", "-", "Es", "Sr", "Es", "Es", "Es", "Es"},
      {"It", "It", "It", "-", "-", "-", "-", "-"},
      {"-", "-", "-", "Ro", "Ro", "Ro", "Ro", "Ro"},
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
  platform::RegKey settings;
  ASSERT_EQ(platform::RegKey::Open(platform::RegRoot::CurrentUser,
                                   std::string(kProductKey) + "\\Settings", settings),
            platform::REG_OK);
  settings.DeleteValue(kName);  // another test of this process may have written it
  EXPECT_EQ(CProfileSection::ForReading("Settings").ReadInt(kName, INT_MIN), INT_MIN);
  EXPECT_EQ(ReadVTCharset(), 0);
  EXPECT_EQ(CProfileSection::ForReading("Settings").ReadInt(kName, INT_MIN), 0);
  CProfileSection::ForWriting("Settings").WriteInt(kName, 4);
  EXPECT_EQ(ReadVTCharset(), 4);
  CProfileSection::ForWriting("Settings").WriteInt(kName, 0);
}
