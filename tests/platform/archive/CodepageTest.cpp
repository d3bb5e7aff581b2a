/*
 * Checks the conversions between UTF-8, Windows-1252 and UTF-16: the strict one refuses a text as
 * a whole, while the lossy and the UTF-16 ones put a replacement in place of what they cannot
 * convert.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/archive/Codepage.h"

namespace {

TEST(Codepage, Windows1252MapsItsHighControlsAndLatin1) {
  // The A is written as \x41 because a plain A after \xE9 would be read as one more hex digit of
  // that escape.
  EXPECT_EQ(platform::Cp1252ToUtf8("\x80\x9F\xE9\x41"), "\u20AC\u0178\u00E9A");
  std::string ansi;
  EXPECT_TRUE(platform::Utf8ToCp1252("\u20AC\u0178\u00E9A\u0081", ansi));
  EXPECT_EQ(ansi, "\x80\x9F\xE9\x41\x81");
}

TEST(Codepage, TextWindows1252CannotHoldIsRefused) {
  const char* cases[] = {
      "\u0080",        // C1 control that 0x80 does not stand for
      "\u0100",        // Latin Extended-A outside the code page
      "\u65E5",        // CJK
      "\xC0\xAF",      // overlong "/"
      "\xED\xA0\x80",  // encoded surrogate
      "\xE2\x82",      // cut sequence
      "\xFF",          // never valid in UTF-8
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::string ansi = "untouched";
    EXPECT_FALSE(platform::Utf8ToCp1252(text, ansi));
    // A refused text must leave the output alone, with no converted beginning in it.
    EXPECT_EQ(ansi, "untouched");
  }
}

TEST(Codepage, TheLossyFormWritesAQuestionMarkForWhatTheCodePageLacks) {
  // A valid character without a place in the code page gives one question mark however many bytes
  // it has, but undecodable input gives one for each byte: the cut sequence E2 82 becomes two.
  EXPECT_EQ(platform::Utf8ToCp1252Lossy("A\u00E9\u65E5\u20AC\xFF"), "A\xE9?\x80?");
  EXPECT_EQ(platform::Utf8ToCp1252Lossy("\xE2\x82"), "??");
  EXPECT_EQ(platform::Utf8ToCp1252Lossy(""), "");
}

TEST(Codepage, Utf16ConversionsReplaceWhatIsBroken) {
  EXPECT_EQ(platform::Utf8ToUtf16("a\u00E9\U0001F600"), u"a\u00E9\U0001F600");
  EXPECT_EQ(platform::Utf8ToUtf16("a\xFF"
                                  "b\xE2\x82"),
            u"a\uFFFDb\uFFFD\uFFFD");
  EXPECT_EQ(platform::Utf16ToUtf8(u"\U0001F600\u00E9"), "\U0001F600\u00E9");
  const char16_t lowFirst[] = {0xDE00, 0xD83D, 0};
  EXPECT_EQ(platform::Utf16ToUtf8(lowFirst), "\uFFFD\uFFFD");
}

}  // namespace
