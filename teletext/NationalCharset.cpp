#include "teletext/NationalCharset.h"

#include <array>
#include <climits>

#include "settings/ProfileSection.h"
#include "teletext/TeletextPage.h"

namespace {

namespace tp = teletext_page;

// The national positions in table column order.
constexpr BYTE kPositions[13] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E,
                                 0x5F, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
// 0x7F fills its cell (the fonts draw a full block there).
constexpr char32_t kSolidBlock = 0x2588;

enum Table : int {
  ENGLISH,
  FRENCH,
  SWEDISH,  // Swedish/Finnish/Hungarian
  CZECH,    // Czech/Slovak
  GERMAN,
  SPANISH,  // Portuguese/Spanish
  ITALIAN,
  RUMANIAN,
  POLISH,
  TURKISH,
  SERBIAN,  // Serbian/Croatian/Slovenian
  LATIN,    // no national option sub-set: the Latin set's own, with ¤ and ¦ at 0x24 and 0x7C
  TABLE_COUNT
};

// Output byte per national position; 0 keeps the character.
constexpr BYTE kTables[TABLE_COUNT][13] = {
    {0xA3, 0, 0, 0xA2, 0xBD, 0xA5, 0xA8, 0x23, 0x5F, 0xBC, 0, 0xBE, 0x2B},           // English
    {0xE9, 0xEF, 0xE0, 0xEB, 0xEA, 0xF9, 0xEE, 0x23, 0xE8, 0xE2, 0xF4, 0xFB, 0xE7},  // French
    {0, 0xA4, 0xC9, 0xC4, 0xD6, 0xC5, 0xDC, 0, 0xE9, 0xE4, 0xF6, 0xE5, 0xFC},        // Swedish
    {0, 0xCA, 0xC0, 0xBB, 0xC1, 0xFD, 0xED, 0xF8, 0xE9, 0xE1, 0xCB, 0xFA, 0xB9},     // Czech
    {0, 0, 0xA7, 0xC4, 0xD6, 0xDC, 0, 0, 0xB0, 0xE4, 0xF6, 0xFC, 0xDF},              // German
    {0xE7, 0, 0xA1, 0xE1, 0xE9, 0xED, 0xF3, 0xFA, 0xBF, 0xFC, 0xF1, 0xE8, 0xE0},     // Spanish
    {0xA3, 0, 0xE9, 0xB0, 0xE7, 0xA5, 0xA8, 0x23, 0xF9, 0xE0, 0xF2, 0xE8, 0xEC},     // Italian
    {0, 0xA4, 0xDE, 0xC2, 0xBA, 0xC3, 0xEE, 0xCC, 0xFE, 0xE2, 0xBA, 0xE3, 0xEE},     // Rumanian
    {0, 0xAF, 0xB1, 0xB7, 0xB6, 0xB4, 0xE6, 0xF3, 0xB5, 0xB7, 0xB6, 0xB3, 0xB8},     // Polish
    {0, 0xCF, 0xD1, 0xAA, 0xD6, 0xC7, 0xDC, 0xAB, 0xCC, 0xBA, 0xF6, 0xE7, 0xFC},     // Turkish
    {0, 0, 0xC8, 0xC6, 0xAE, 0xD0, 0xA9, 0xEB, 0xC0, 0xE6, 0xC1, 0xF0, 0xB9},        // Serbian
    {0, 0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 0xA6, 0, 0},                                    // Latin
};

// The character each table shows at the national positions, as the page's reader sees it.
constexpr char32_t kShown[TABLE_COUNT][14] = {
    U"£$@←½→↑#—¼‖¾÷", U"éïàëêùî#èâôûç", U"#¤ÉÄÖÅÜ_éäöåü", U"#ůčťžýířéáěúš",
    U"#$§ÄÖÜ^_°äöüß", U"ç$¡áéíóú¿üñèà", U"£$é°ç→↑#ùàòèì", U"#¤ŢÂŞǍÍıţâşǎî",
    U"#ńąƵŚŁćóężśłź", U"₺ğİŞÖÇÜĞışöçü", U"#ËČĆŽĐŠëčćžđš", U"#¤@[\\]^_`{¦}~",
};
constexpr bool AllThirteen() {
  for (const auto& row : kShown)
    if (row[12] == 0 || row[13] != 0) return false;
  return true;
}
static_assert(AllThirteen());

// Table per option e = C12 + 2 C13 + 4 C14 (rows) and group (columns S 0, 1, 2, 4, then every
// other group). The first four columns are the standard's Latin groups: the designation of each
// entry (8 times the designated group plus 4 C12 + 2 C13 + C14) stands beside its row. Its
// reserved designations have no national sub-set.
constexpr Table kSelection[8][5] = {
    {ENGLISH, POLISH, ENGLISH, LATIN, LATIN},       // 0x00 0x08 0x10 0x18
    {FRENCH, FRENCH, FRENCH, LATIN, LATIN},         // 0x04 0x0C 0x14 0x1C
    {SWEDISH, SWEDISH, SWEDISH, LATIN, LATIN},      // 0x02 0x0A 0x12 0x1A
    {CZECH, CZECH, TURKISH, LATIN, LATIN},          // 0x06 0x0E 0x16 0x1E
    {GERMAN, GERMAN, GERMAN, LATIN, LATIN},         // 0x01 0x09 0x11 0x19
    {SPANISH, LATIN, SPANISH, SERBIAN, SPANISH},    // 0x05 0x0D 0x15 0x1D
    {ITALIAN, ITALIAN, ITALIAN, LATIN, LATIN},      // 0x03 0x0B 0x13 0x1B
    {LATIN, LATIN, LATIN, RUMANIAN, RUMANIAN},      // 0x07 0x0F 0x17 0x1F
};

// The national positions whose standard character the output byte's glyph is not, and the
// private-use code points the fonts carry that character at: a block of 0x100 from U+E100 on
// for each table that has such positions, plus the position.
struct OwnGlyph {
  Table table;
  BYTE position;
  char32_t codePoint;
};
constexpr OwnGlyph kOwnGlyphs[] = {
    {ENGLISH, 0x60, 0xE160},   // em dash, not "_"
    {ENGLISH, 0x7C, 0xE17C},   // double vertical line, not "|"
    {ENGLISH, 0x7E, 0xE17E},   // division sign, not "+"
    {RUMANIAN, 0x5C, 0xE25C},  // S with cedilla, the capital of 0x7C
    {RUMANIAN, 0x5E, 0xE25E},  // I with acute, not the i with circumflex of 0x7E
    {POLISH, 0x5B, 0xE35B},    // Z with stroke, not the z with dot above of 0x7B
    {POLISH, 0x5C, 0xE35C},    // S with acute, the capital of 0x7C
    {TURKISH, 0x23, 0xE423},   // the lira sign, not "#"
    {SERBIAN, 0x24, 0xE524},   // E with diaeresis, not "$"
};

int GroupColumn(int group) {
  switch (group) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    default: return 4;
  }
}

// Position -> column of kPositions, -1 for the others.
constexpr std::array<int, 128> MakeColumns() {
  std::array<int, 128> columns{};
  for (int& c : columns) c = -1;
  for (int i = 0; i < 13; ++i) columns[kPositions[i]] = i;
  return columns;
}
constexpr std::array<int, 128> kColumns = MakeColumns();

}  // namespace

int NationalOptionOf(const BYTE* page) { return (page[tp::kControl11] >> 1) & 7; }

BOOL HasCharsetDesignation(const BYTE* page) { return page[tp::kDesignationCopy] != 0; }

int DesignatedCharsetGroup(const BYTE* page) {
  const int g = (page[tp::kGroupHighCopy] & 7) << 1 | (page[tp::kDesignationCopy] >> 6 & 1);
  static constexpr int kGroups[4] = {0, 1, 2, 4};
  return g < 4 ? kGroups[g] : 0;
}

TeletextCharset PageCharset(const BYTE* page, int vtCharset) {
  TeletextCharset charset;
  charset.option = NationalOptionOf(page);
  charset.group = HasCharsetDesignation(page) ? DesignatedCharsetGroup(page) : vtCharset;
  return charset;
}

namespace {
Table TableOf(int option, int group) {
  return option < 0 || option > 7 ? LATIN : kSelection[option][GroupColumn(group)];
}
}  // namespace

BYTE TranslateTeletextChar(BYTE character, int option, int group) {
  const BYTE c = character & 0x7F;
  const int column = kColumns[c];
  if (column < 0) return c;
  const BYTE out = kTables[TableOf(option, group)][column];
  return out ? out : c;
}

char32_t TeletextShownCharacter(BYTE character, int option, int group) {
  const BYTE c = character & 0x7F;
  if (c == 0x7F) return kSolidBlock;
  const int column = kColumns[c];
  return column < 0 ? c : kShown[TableOf(option, group)][column];
}

char32_t TeletextFontCharacter(BYTE character, int option, int group) {
  const BYTE c = character & 0x7F;
  if (kColumns[c] >= 0) {
    const Table table = TableOf(option, group);
    for (const OwnGlyph& own : kOwnGlyphs)
      if (own.table == table && own.position == c) return own.codePoint;
  }
  return TranslateTeletextChar(character, option, group);
}

int ReadVTCharset() {
  constexpr const char* kName = "VTCharset";
  const int value = CProfileSection::ForReading("Settings").ReadInt(kName, INT_MIN);
  if (value != INT_MIN) return value;
  CProfileSection::ForWriting("Settings").WriteInt(kName, 0);
  return 0;
}
