// Broadcast text to UTF-8: the character tables a string may select, the default table's
// diacritics, control codes and malformed input.
#include <gtest/gtest.h>

#include "si/DvbText.h"
#include "tests/common/TraceCapture.h"
#include "tests/si/SiTestSupport.h"

namespace si_test {
namespace {

using testing_support::TraceCapture;

// Line breaks are dropped unless a test asks otherwise, so a 0x8A vanishes from the result by
// default. The length goes along with the pointer because selectors such as 0x10 0x00 0x02 contain
// zero bytes.
std::string Decode(const Bytes& b, si::DvbLineBreaks lineBreaks = si::DvbLineBreaks::Drop) {
  return si::DecodeDvbText(b.data(), b.size(), lineBreaks);
}

// A diacritic byte comes before its letter in the input, but a combining mark follows the letter
// in UTF-8: 0xC2 'x' becomes x and then U+0301. The same byte after selector 0x05 is just the
// letter Â. In the UTF-16 row the pair D83D DE00 joins to U+1F600.
TEST(DvbText, CharacterTables) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* utf8;
  } cases[] = {
      {"plain text in the default table", Text("News 24"), "News 24"},
      {"default table upper half", {0xA4, ' ', 0xA3, 0xB0, 0xE9, 0xFB, 0xD4}, "€ £°Øß™"},
      {"grave, acute, circumflex", {0xC1, 'a', 0xC2, 'e', 0xC3, 'o'}, "àéô"},
      {"diaeresis, caron, ring, cedilla", {0xC8, 'U', 0xCF, 's', 0xCA, 'A', 0xCB, 'c'}, "ÜšÅç"},
      {"double acute, ogonek, breve, dot, macron, tilde",
       {0xCD, 'o', 0xCE, 'e', 0xC6, 'g', 0xC7, 'Z', 0xC5, 'a', 0xC4, 'n'},
       "őęğŻāñ"},
      {"diacritic on a letter without a precomposed form", {0xC2, 'x'}, "x\xCC\x81"},
      {"diacritic before a table letter", {0xC2, 0xE1}, "Ǽ"},
      {"diacritic at the end or before a control code", {'a', 0xC2, 0x86, 'b', 0xC3}, "ab"},
      {"ISO 8859-5 by 0x01", {0x01, 0xBF, 0xE0, 0xD8, 0xD2, 0xD5, 0xE2}, "Привет"},
      {"ISO 8859-7 by 0x03", {0x03, 0xC1, 0xE8, 0xDE, 0xED, 0xE1}, "Αθήνα"},
      {"ISO 8859-9 by 0x05 has no diacritics", {0x05, 0xC2, 'a'}, "Âa"},
      {"ISO 8859-15 by 0x0B", {0x0B, 0xA4}, "€"},
      {"ISO 8859-2 by 0x10 0x00 0x02", {0x10, 0x00, 0x02, 0xA9, 'k', 'o', 'd', 'a'}, "Škoda"},
      {"ISO 8859-1 by 0x10 0x00 0x01", {0x10, 0x00, 0x01, 0xE9, 0xA4}, "é¤"},
      {"UTF-16 by 0x11", {0x11, 0x00, 'O', 0x04, 0x1A, 0xD8, 0x3D, 0xDE, 0x00}, "OК😀"},
      {"UTF-8 by 0x15", Concat({{0x15}, Text("Ελλάδα")}), "Ελλάδα"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.utf8) << c.name;
}

TEST(DvbText, ControlCodesNeverReachTheText) {
  const Bytes emphasis = {0x86, 'B', 'i', 'g', 0x87, 0x8A, 'T', 'a', 'l', 'k', 0x0D, 0x7F, 0x9F};
  EXPECT_EQ(Decode(emphasis), "BigTalk");
  EXPECT_EQ(Decode(emphasis, si::DvbLineBreaks::Keep), "Big\nTalk");
  // In two-byte text the control codes sit at 0xE080 and up, so 0xE08A is the line break here.
  // 0x0007 and 0x0085 are dropped in both modes.
  const Bytes utf16 = {0x11, 0xE0, 0x86, 0x00, 'A', 0xE0, 0x8A, 0x00, 'B', 0x00, 0x07, 0x00, 0x85};
  EXPECT_EQ(Decode(utf16), "AB");
  EXPECT_EQ(Decode(utf16, si::DvbLineBreaks::Keep), "A\nB");
  // EE 82 8A is U+E08A and C2 86 is U+0086. The literals are split because a hex escape takes in
  // every hex digit after it: \x8A directly followed by B would be read as one number.
  const Bytes utf8 = Concat({{0x15},
                             Text("A\xEE\x82\x8A"
                                  "B\xC2\x86"
                                  "C\x01")});
  EXPECT_EQ(Decode(utf8, si::DvbLineBreaks::Keep), "A\nBC");
  EXPECT_EQ(Decode({0x8A, 0x8A}, si::DvbLineBreaks::Keep), "\n\n");
}

// An unusable selector leaves a trace and the text after it is still decoded. Broken characters
// inside a valid encoding leave none and become U+FFFD: after 0xC3 the 'b' is kept, only the lead
// byte is replaced.
TEST(DvbText, MalformedAndUnsupportedInput) {
  TraceCapture trace;
  struct Case {
    const char* name;
    Bytes bytes;
    const char* utf8;
    bool traced;
  } cases[] = {
      {"empty", {}, "", false},
      {"a selector alone", {0x01}, "", false},
      {"reserved selector 0x08", {0x08, 0xC2, 'e'}, "é", true},
      {"Korean selector read as the default table", {0x12, 'K', 0xC8, 'o'}, "Kö", true},
      {"encoding type id skipped", {0x1F, 0x05, 'X'}, "X", true},
      {"0x10 cut short", {0x10, 0x00}, "", true},
      {"0x10 with part 12", {0x10, 0x00, 0x0C, 'a'}, "a", true},
      {"0x10 with part 16", {0x10, 0x00, 0x10, 'b'}, "b", true},
      {"0x10 with a non-zero first byte", {0x10, 0x01, 0x01, 'c'}, "c", true},
      {"UTF-16 with an odd last byte", {0x11, 0x00, 'A', 0x00}, "A", true},
      {"UTF-16 lone surrogate",
       {0x11, 0xD8, 0x00, 0x00, 'A'},
       "\xEF\xBF\xBD"
       "A",
       false},
      {"UTF-8 broken sequence",
       {0x15, 'a', 0xC3, 'b', 0xFF},
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD",
       false},
      {"empty positions of ISO 8859-3", {0x10, 0x00, 0x03, 0xA5, 'z'}, "z", false},
  };
  for (const Case& c : cases) {
    // Without this a trace from an earlier row would satisfy Contains for a row that expects none.
    trace.Clear();
    EXPECT_EQ(Decode(c.bytes), c.utf8) << c.name;
    EXPECT_EQ(trace.Contains("DecodeDvbText:"), c.traced) << c.name;
  }
  EXPECT_EQ(si::DecodeDvbText(nullptr, 5), "");
}

// The limit counts characters, not bytes: "Üb" is two characters in three bytes. A limit beyond
// the end returns the whole text.
TEST(DvbText, CutUtf8KeepsWholeCharacters) {
  EXPECT_EQ(si::CutUtf8("Über", 2), "Üb");
  EXPECT_EQ(si::CutUtf8("Über", 4), "Über");
  EXPECT_EQ(si::CutUtf8("Über", 10), "Über");
  EXPECT_EQ(si::CutUtf8("€€", 1), "€");
  EXPECT_EQ(si::CutUtf8("abc", 0), "");
}

}  // namespace
}  // namespace si_test
