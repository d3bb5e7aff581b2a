// The page calls the CAM dialog builds from module texts, and the conversion of DVB texts to
// UTF-8: what the module sends is outside input, so truncated, oversized and corrupt texts
// are among the cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camdlg/CamPageScript.h"
#include "camdlg/CamText.h"

namespace {

using Calls = std::vector<std::string>;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The literal with its embedded NULs, without the one the compiler adds.
template <size_t N>
std::string Raw(const char (&text)[N]) {
  // N counts the compiler's closing NUL, so N - 1 keeps just the written bytes: Raw("T\0S") gives
  // three. Building the string from the pointer alone would stop at the first NUL and lose every
  // text after the title.
  return std::string(text, N - 1);
}

// The length goes along with the pointer, so NULs inside the payload separate texts instead of
// ending it. The flag picks the list form, whose items carry an empty number.
Calls Menu(const std::string& payload, bool list = false) {
  std::vector<uint8_t> data = Bytes(payload);
  return CCamPageScript::MenuCalls(data.data(), static_cast<int>(data.size()), list);
}

std::vector<std::string> Lines(const std::string& text) {
  return CCamText::ToUtf8Lines(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(CamPage, AMenuOfFiveTextsGivesOneEnterMenuAndTwoNumberedItems) {
  // As the stack sends it: every text NUL-terminated, one more NUL at the end.
  EXPECT_EQ(Menu(Raw("Title\0Sub\0Bottom\0One\0Two\0\0")),
            (Calls{"clearList()", "openList()", "enterMenu(0,'Title','Sub','Bottom')",
                   "addListItem('One','1')", "addListItem('Two','2')", "closeList()"}));
}

TEST(CamPage, AListShowsItsHeadAsItComesAndItsItemsUnnumbered) {
  // The head is sent again as each of its three texts is read, with the lines still to come left
  // empty. A menu gets a single enterMenu with all three.
  EXPECT_EQ(Menu(Raw("T\0S\0B\0Item\0\0"), true),
            (Calls{"clearList()", "openList()", "enterMenu(0,'T','','')",
                   "enterMenu(0,'T','S','')", "enterMenu(0,'T','S','B')",
                   "addListItem('Item','')", "closeList()"}));
}

TEST(CamPage, TheWholePayloadIsWalked) {
  struct Case {
    const char* what;
    std::string payload;
    Calls expected;
  };
  // The closing NUL is what tells an empty text from no text. After "T\0S\0", two more NULs are an
  // empty bottom line and the end of the payload. After "T\0S\0B\0", two more are an empty item,
  // which still takes number 1, and the end.
  const Case cases[] = {
      {"a last item of one character", Raw("T\0S\0B\0x\0\0"),
       {"clearList()", "openList()", "enterMenu(0,'T','S','B')", "addListItem('x','1')",
        "closeList()"}},
      {"an empty bottom line and no items", Raw("T\0S\0\0\0"),
       {"clearList()", "openList()", "enterMenu(0,'T','S','')", "closeList()"}},
      {"an empty last item", Raw("T\0S\0B\0\0\0"),
       {"clearList()", "openList()", "enterMenu(0,'T','S','B')", "addListItem('','1')",
        "closeList()"}},
      {"truncated: the last text has no NUL", Raw("T\0S\0B\0Las"),
       {"clearList()", "openList()", "enterMenu(0,'T','S','B')", "addListItem('Las','1')",
        "closeList()"}},
      {"truncated inside the head", Raw("T\0S"),
       {"clearList()", "openList()", "enterMenu(0,'T','S','')", "closeList()"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Menu(c.payload), c.expected) << c.what;
}

TEST(CamPage, LinesOfOneTextShareItsNumber) {
  // The code 0x8A breaks a line inside one text. In the title it becomes a br tag whose "<" the
  // literal writes as \x3C; in an item it gives one call per line. A and B therefore both carry 1,
  // and C, the next text, carries 2. The C++ literal is split before "B" because B is a hex digit
  // and would join the escape.
  EXPECT_EQ(Menu(Raw("Ti\x8Atle\0S\0B\0A\x8A" "B\0C\0\0")),
            (Calls{"clearList()", "openList()", "enterMenu(0,'Ti\\x3Cbr>tle','S','B')",
                   "addListItem('A','1')", "addListItem('B','1')", "addListItem('C','2')",
                   "closeList()"}));
}

TEST(CamPage, TextsAreEscapedAndKeepThePagesRemovals) {
  // One input goes through both escapers. MenuLine keeps quotes and parentheses as numeric
  // entities, while TextLine drops the apostrophe and the parentheses. Both drop the backslash,
  // turn CR into a space and LF into " / ".
  struct Case {
    std::string in;
    std::string menu;
    std::string text;
  };
  const Case cases[] = {
      {"it's (1)", "it&#39;s &#40;1&#41;", "its 1"},
      {"<b>x</b> & y", "&lt;b&gt;x&lt;/b&gt; &amp; y", "&lt;b&gt;x&lt;/b&gt; &amp; y"},
      {"a\"b", "a&#34;b", "a&quot;b"},
      {"back\\slash", "backslash", "backslash"},
      {"one\rtwo\nthree", "one two / three", "one two / three"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CCamPageScript::MenuLine(c.in), c.menu) << c.in;
    EXPECT_EQ(CCamPageScript::TextLine(c.in), c.text) << c.in;
  }
}

TEST(CamPage, LiteralsCannotLeaveTheirString) {
  EXPECT_EQ(CCamPageScript::Literal("a'b\\c\"d"), "'a\\'b\\\\c\\\"d'");
  // Writing "<" as \x3C keeps a closing script tag from appearing in the page source, where the
  // HTML parser would end the script even inside a quoted string.
  EXPECT_EQ(CCamPageScript::Literal("x\ny\r\x01</script>"), "'x\\ny\\r\\x01\\x3C/script>'");
  // The bytes E2 80 A8 are U+2028, a line separator that older JavaScript engines take as the end
  // of a line, which would break the string literal.
  EXPECT_EQ(CCamPageScript::Literal("a\xE2\x80\xA8" "b"), "'a\\u2028b'");
}

TEST(CamPage, ACamTextDropsOnlyATrailingNul) {
  // The enquiry's text comes without NUL: its last letter stays.
  EXPECT_EQ(CCamPageScript::StringCalls("Enter PIN", 9), Calls{"addListItem('Enter PIN','')"});
  // Nine letters and the counted NUL make the length 10; the result must equal that of the call
  // without NUL.
  EXPECT_EQ(CCamPageScript::StringCalls("Enter PIN\0", 10), Calls{"addListItem('Enter PIN','')"});
  EXPECT_EQ(CCamPageScript::StringCalls("Two\x8Alines", 9),
            (Calls{"addListItem('Two','')", "addListItem('lines','')"}));
  // A text that starts with NUL counts as empty and gives no call at all, not a call with an empty
  // item.
  EXPECT_TRUE(CCamPageScript::StringCalls("\0abc", 4).empty());
  EXPECT_TRUE(CCamPageScript::StringCalls("\x86\x87", 2).empty());  // emphasis codes only
  EXPECT_TRUE(CCamPageScript::StringCalls(nullptr, 5).empty());
}

TEST(CamText, BroadcastTextsSplitIntoLinesAtTheCrLfCode) {
  struct Case {
    const char* what;
    std::string in;
    std::vector<std::string> out;
  };
  // In the default table the accent comes before its letter, so C2 and "e" become one character,
  // C3 A9 in UTF-8. The line break is 0x8A in the one-byte tables and U+E08A in Unicode texts,
  // which is EE 82 8A in UTF-8. Half a UTF-16 unit at the end is dropped, and each broken UTF-8
  // byte becomes U+FFFD while the "b" after it stays.
  const Case cases[] = {
      {"default table with a diacritic", "Caf\xC2" "e", {"Caf\xC3\xA9"}},
      {"emphasis codes dropped", "\x86" "bold\x87", {"bold"}},
      {"CR/LF code splits", "a\x8A" "b", {"a", "b"}},
      {"CR/LF code first and last", "\x8A" "a\x8A", {"", "a", ""}},
      {"other controls never split", "a\x0A" "b\x0D" "c", {"abc"}},
      {"empty", "", {""}},
      {"ISO 8859-5", "\x01\xB0\xD0", {"\xD0\x90\xD0\xB0"}},
      {"selector cut short", Raw("\x10\x00"), {""}},
      {"UTF-16 with its CR/LF code", Raw("\x11\x00" "A\x04\x10\xE0\x8A\x00" "B"),
       {"A\xD0\x90", "B"}},
      {"UTF-16 odd length", Raw("\x11\x00" "A\x00"), {"A"}},
      {"UTF-8 with its CR/LF code", "\x15" "a\xC3\xA9\xEE\x82\x8A" "b", {"a\xC3\xA9", "b"}},
      {"UTF-8 broken", "\x15" "a\xC3" "b\xFF", {"a\xEF\xBF\xBD" "b\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.in), c.out) << c.what;
  // Null gives the same as an empty text, one empty line, so a caller can count on a first line.
  EXPECT_EQ(CCamText::ToUtf8Lines(nullptr, 5), std::vector<std::string>(1));
}

TEST(CamText, AnyInputGivesValidUtf8) {
  std::string all;
  // 0x20 is a plain character and leaves the default table in force; the other three select ISO
  // 8859-5, UTF-16 and UTF-8, as in the cases above.
  for (int selector : {0x20, 0x01, 0x11, 0x15}) {
    all.assign(1, static_cast<char>(selector));
    // Every byte value follows the selector once. Read as UTF-16, the pairs include D8 D9, a high
    // surrogate followed by another high one, and DE DF, a low one without a partner, so unpaired
    // surrogates are covered too.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    for (const auto& line : Lines(all)) {
      // A UTF-8 decoder of our own would test the same code; count bytes by their pattern.
      for (size_t i = 0; i < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        ASSERT_LT(c, 0xF8u) << "selector " << selector;
        // This has to be fatal: the loop below reads line[i + k] up to n - 1 and would run past
        // the end of a line cut inside a character.
        ASSERT_LE(i + n, line.size()) << "selector " << selector;
        for (size_t k = 1; k < n; ++k)
          ASSERT_EQ(static_cast<unsigned char>(line[i + k]) & 0xC0, 0x80) << "selector " << selector;
        i += n;
      }
    }
  }
}

}  // namespace
