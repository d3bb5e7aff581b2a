/*
 * Checks the binary archive byte by byte, first in memory and then through files. Most tests write
 * values with one Archive, compare its buffer with literal bytes, then build a second Archive from
 * those bytes and read them back. The literal bytes pin the stored format itself, which a mere
 * round trip would not, since a matching error in writer and reader would cancel out. Failure
 * tests check that a refused call reports its error and, where they look at it, leaves the
 * caller's variable alone. The file tests save and load under the platform root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive/Archive.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::Archive;

// Takes the first list by value, so the append works on a copy and the caller's bytes stay as they
// were.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The values follow one another without padding or type marks, so the reader must ask for the same
// widths in the same order. Negative numbers are stored in two's complement: -2 as 16 bits is
// 0xFFFE and gives FE FF, and -0x0102030405060708 is 0xFEFDFCFBFAF9F8F8, which gives F8 F8 F9 FA
// FB FC FD FE.
TEST(Archive, IntegersOfEveryWidthAreLittleEndian) {
  Archive out;
  EXPECT_TRUE(out.Write(uint8_t{0x12}));
  EXPECT_TRUE(out.Write(int16_t{-2}));
  EXPECT_TRUE(out.Write(uint16_t{0x1234}));
  EXPECT_TRUE(out.Write(int32_t{-1}));
  EXPECT_TRUE(out.Write(uint32_t{0x12345678}));
  EXPECT_TRUE(out.Write(int64_t{-0x0102030405060708}));
  EXPECT_TRUE(out.Write(uint64_t{0x0102030405060708}));
  const Bytes expected = {0x12, 0xFE, 0xFF, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x78,
                          0x56, 0x34, 0x12, 0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD,
                          0xFE, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  ASSERT_EQ(out.GetBuffer(), expected);

  Archive in(expected);
  uint8_t u8 = 0;
  int16_t i16 = 0;
  uint16_t u16 = 0;
  int32_t i32 = 0;
  uint32_t u32 = 0;
  int64_t i64 = 0;
  uint64_t u64 = 0;
  EXPECT_TRUE(in.Read(u8) && in.Read(i16) && in.Read(u16) && in.Read(i32) && in.Read(u32) &&
              in.Read(i64) && in.Read(u64));
  EXPECT_EQ(u8, 0x12);
  EXPECT_EQ(i16, -2);
  EXPECT_EQ(u16, 0x1234);
  EXPECT_EQ(i32, -1);
  EXPECT_EQ(u32, 0x12345678u);
  EXPECT_EQ(i64, -0x0102030405060708);
  EXPECT_EQ(u64, 0x0102030405060708u);
  EXPECT_EQ(in.BytesLeft(), 0u);
  EXPECT_TRUE(in.IsOk());
}

// A count takes two bytes up to 0xFFFE. The value 0xFFFF announces a 4-byte count, so a real
// 0xFFFF has to use that longer form as well. In the same way 0xFFFFFFFF in the four bytes
// announces an 8-byte count, which is why the last row is 14 bytes long: 2 + 4 + 8.
TEST(Archive, CountForms) {
  struct Case {
    uint64_t count;
    Bytes bytes;
  };
  const Case cases[] = {
      {0, {0x00, 0x00}},
      {0xFFFE, {0xFE, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
      {0x12345678, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Archive out;
    EXPECT_TRUE(out.WriteCount(c.count));
    EXPECT_EQ(out.GetBuffer(), c.bytes);
    Archive in(c.bytes);
    // Starts at 1 so that the row with count 0 shows that ReadCount really stored its result.
    uint64_t count = 1;
    EXPECT_TRUE(in.ReadCount(count, 0));  // element size 0: no data needs to follow
    EXPECT_EQ(count, c.count);
  }
}

// ReadCount takes the size of one element and refuses a count whose elements cannot all be in the
// remaining data, so a caller can size its storage by the count it gets. Here 3 elements of 4
// bytes need 12 bytes and only 8 follow; the caller's 99 must survive.
TEST(Archive, CountBeyondTheBytesLeftIsEndOfFile) {
  Archive out;
  out.WriteCount(3);
  for (uint32_t v : {1u, 2u}) out.Write(v);
  Archive in(out.GetBuffer());
  uint64_t count = 99;
  EXPECT_FALSE(in.ReadCount(count, 4));
  EXPECT_EQ(count, 99u);
  EXPECT_EQ(in.GetError(), Archive::ARCHIVE_END_OF_FILE);

  // The third element brings the data after the count to exactly 12 bytes, the smallest amount
  // that 3 elements of 4 bytes accept.
  out.Write(uint32_t{3});
  Archive enough(out.GetBuffer());
  EXPECT_TRUE(enough.ReadCount(count, 4));
  EXPECT_EQ(count, 3u);

  // A 64-bit count whose byte size overflows must not wrap into "fits".
  Archive huge(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0x80, 1, 2, 3});
  // The stored count is 2^63. Times 4 that is 2^65, which is 0 in 64-bit arithmetic and would seem
  // to fit into the 3 bytes left.
  EXPECT_FALSE(huge.ReadCount(count, 4));
  EXPECT_EQ(huge.GetError(), Archive::ARCHIVE_END_OF_FILE);
}

// Lengths up to 254 take one byte; 0xFF leads to a 2-byte length, and 0xFFFF there to a 4-byte
// one. The 2-byte form ends at 0xFFFD, because FF FE FF is the marker of wide text, so a length of
// 0xFFFE already needs four bytes. 300 is 0x012C and gives FF 2C 01; 70000 is 0x11170 and gives 70
// 11 01 00 after the two markers.
TEST(Archive, AnsiTextLengthPrefixes) {
  struct Case {
    size_t length;
    Bytes prefix;
  };
  const Case cases[] = {
      {0, {0x00}},
      {254, {0xFE}},
      {255, {0xFF, 0xFF, 0x00}},
      {300, {0xFF, 0x2C, 0x01}},
      {0xFFFD, {0xFF, 0xFD, 0xFF}},
      {0xFFFE, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
      {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string text(c.length, 'a');
    Archive out;
    EXPECT_TRUE(out.WriteString(text));
    EXPECT_EQ(out.GetBuffer(), Concat(c.prefix, Text(text)));
    Archive in(out.GetBuffer());
    std::string back;
    EXPECT_TRUE(in.ReadString(back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(in.BytesLeft(), 0u);
  }
}

// Forms other writers produce: the 8-byte length and the wide (UTF-16) form with each of its
// length forms. After the wide marker a 2-byte 0xFFFE is not a marker again but leads to the
// 4-byte length.
TEST(Archive, ReadsEveryTextForm) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::string text;
  };
  // Wide lengths count UTF-16 units, not bytes or characters: the surrogate pair D83D DE00 is one
  // character but has length 2 and takes four bytes. A surrogate without its partner becomes
  // U+FFFD, and the text after it is still read.
  const Case cases[] = {
      {"8-byte length",
       Concat({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0, 0, 0, 0}, Text("abc")),
       "abc"},
      {"wide, 1-byte length", {0xFF, 0xFE, 0xFF, 2, 'a', 0, 0xAC, 0x20}, "a\u20AC"},
      {"wide, 2-byte length", {0xFF, 0xFE, 0xFF, 0xFF, 2, 0, 'a', 0, 'b', 0}, "ab"},
      {"wide, 0xFFFE then 4-byte length",
       {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 2, 0, 0, 0, 'a', 0, 'b', 0},
       "ab"},
      {"wide, surrogate pair", {0xFF, 0xFE, 0xFF, 2, 0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},
      {"wide, unpaired surrogate", {0xFF, 0xFE, 0xFF, 2, 0x3D, 0xD8, 'x', 0}, "\uFFFDx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Archive in(c.bytes);
    std::string text;
    EXPECT_TRUE(in.ReadString(text));
    EXPECT_EQ(text, c.text);
    // Nothing may be left over, since a length taken in the wrong unit would shift whatever is
    // read next from the same archive.
    EXPECT_EQ(in.BytesLeft(), 0u);
  }
}

// One character outside Windows-1252 is enough to need the wide form for the whole text. The last
// row keeps the short form: the euro sign is the single byte 0x80 there, and the length 2 counts
// the ANSI bytes, not the five UTF-8 bytes of the input.
TEST(Archive, TextsOutsideWindows1252AreWrittenWide) {
  struct Case {
    std::string text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"\u03A9\u03BC", {0xFF, 0xFE, 0xFF, 2, 0xA9, 0x03, 0xBC, 0x03}},
      {"\U0001F600", {0xFF, 0xFE, 0xFF, 2, 0x3D, 0xD8, 0x00, 0xDE}},
      {"\u20AC\u00E9", {2, 0x80, 0xE9}},  // Windows-1252 holds both: ANSI form
  };
  for (const auto& c : cases) {
    Archive out;
    EXPECT_TRUE(out.WriteString(c.text));
    EXPECT_EQ(out.GetBuffer(), c.bytes);
    Archive in(out.GetBuffer());
    std::string back;
    EXPECT_TRUE(in.ReadString(back));
    EXPECT_EQ(back, c.text);
  }
}

// The data includes byte 0, so the text must be handled by its length and not as a zero-terminated
// string. Bytes that Windows-1252 leaves unassigned must map to a character that maps back to the
// same byte; otherwise the second archive would choose the wide form and the files would differ.
TEST(Archive, EveryAnsiByteSurvivesTheRoundTrip) {
  Bytes file = {0xFF, 0x00, 0x01};  // length 256
  for (int b = 0; b < 256; ++b) file.push_back(static_cast<uint8_t>(b));
  Archive in(file);
  std::string text;
  ASSERT_TRUE(in.ReadString(text));
  EXPECT_NE(text.find("\u20AC"), std::string::npos);    // 0x80
  EXPECT_NE(text.find("\xC2\x81"), std::string::npos);  // unassigned 0x81 stays U+0081
  Archive out;
  EXPECT_TRUE(out.WriteString(text));
  EXPECT_EQ(out.GetBuffer(), file);
}

TEST(Archive, TruncatedTextFailsAtEveryCut) {
  Archive writer;
  writer.WriteString(std::string(300, 'x'));
  const Bytes forms[] = {
      writer.GetBuffer(),
      {0xFF, 0xFE, 0xFF, 0xFF, 3, 0, 'a', 0, 'b', 0, 'c', 0},
      Concat({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0, 0, 0, 0, 0}, Text("abc")),
  };
  for (const auto& full : forms) {
    // The cuts run from no bytes at all to one byte short of the full form, so they fall inside
    // the markers, the length and the text.
    for (size_t cut = 0; cut < full.size(); ++cut) {
      SCOPED_TRACE(cut);
      Archive in(Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
      std::string text = "keep";
      EXPECT_FALSE(in.ReadString(text));
      EXPECT_EQ(text, "keep");
      EXPECT_EQ(in.GetError(), Archive::ARCHIVE_END_OF_FILE);
      uint8_t byte = 0;
      EXPECT_FALSE(in.Read(byte)) << "the error state must stick";
    }
  }
}

// A length must be checked against the bytes that remain before it is used to reserve or copy. The
// first row claims 0x7FFFFFFF bytes with two present; the second claims 2^64-1 with none.
TEST(Archive, OversizedTextLengthsAreEndOfFile) {
  const Bytes cases[] = {
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      // wide: 2^63 units would wrap to a small byte count
      {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
       0,    0,    0,    0,    0,    0,    0,    0x80, 'a',  0},
  };
  for (const auto& bytes : cases) {
    Archive in(bytes);
    std::string text;
    EXPECT_FALSE(in.ReadString(text));
    EXPECT_EQ(in.GetError(), Archive::ARCHIVE_END_OF_FILE);
  }
}

// An archive made without data writes, one made from bytes reads. Using the wrong direction is an
// error that stays: the last read fails although it fits the direction and its 4 bytes are there.
TEST(Archive, DirectionIsEnforced) {
  Archive out;
  uint32_t value = 0;
  EXPECT_FALSE(out.Read(value));
  EXPECT_EQ(out.GetError(), Archive::ARCHIVE_WRONG_MODE);
  Archive in(Bytes{1, 2, 3, 4});
  EXPECT_FALSE(in.Write(value));
  EXPECT_EQ(in.GetError(), Archive::ARCHIVE_WRONG_MODE);
  EXPECT_FALSE(in.Read(value));
}

// The same Exchange calls serve both directions, so one routine can list the fields of a record
// for saving and loading and the two orders cannot drift apart. The arguments are variables
// because loading writes into them.
TEST(Archive, ExchangeFollowsTheDirection) {
  Archive out;
  uint16_t pid = 0x1FFF;
  std::string name = "ZDF";
  EXPECT_TRUE(out.Exchange(pid) && out.ExchangeString(name));
  Archive in(out.GetBuffer());
  uint16_t pidBack = 0;
  std::string nameBack;
  EXPECT_TRUE(in.Exchange(pidBack) && in.ExchangeString(nameBack));
  EXPECT_EQ(pidBack, pid);
  EXPECT_EQ(nameBack, name);
}

class ArchiveFile : public ::testing::Test {
 protected:
  // One file per test: run in one process, the tests share the platform root.
  std::string m_path = platform::JoinPath(
      platform::Root(),
      std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".bda");
};

TEST_F(ArchiveFile, SavedBytesLoadBackUnchanged) {
  Archive out;
  out.Write(int32_t{1082});
  out.WriteString("Das Erste");
  ASSERT_TRUE(out.SaveToFile(m_path));
  // Saving goes through a neighbouring file with ".new" added to the name, which must be gone once
  // the save has succeeded.
  EXPECT_FALSE(platform::IsFile(m_path + ".new"));
  Archive in;
  ASSERT_TRUE(in.LoadFromFile(m_path));
  EXPECT_TRUE(in.IsLoading());
  EXPECT_EQ(in.GetBuffer(), out.GetBuffer());

  // Saving again replaces the file as a whole.
  Archive shorter;
  // One byte now replaces 14 (4 for the number, 1 for the length, 9 for the text). Writing over
  // the old file without shortening it would leave 13 old bytes at its end.
  shorter.Write(uint8_t{7});
  ASSERT_TRUE(shorter.SaveToFile(m_path));
  ASSERT_TRUE(in.LoadFromFile(m_path));
  EXPECT_EQ(in.GetBuffer(), Bytes{7});
}

TEST_F(ArchiveFile, FileErrorsAreReported) {
  Archive in;
  // No test step has written m_path yet, so the load meets a missing file; GetSystemError keeps
  // the errno value next to the archive's own code.
  EXPECT_FALSE(in.LoadFromFile(m_path));
  EXPECT_EQ(in.GetError(), Archive::ARCHIVE_FILE_ERROR);
  EXPECT_EQ(in.GetSystemError(), ENOENT);
  uint8_t byte = 0;
  EXPECT_FALSE(in.Read(byte));

  EXPECT_FALSE(in.LoadFromFile(platform::Root()));  // a folder is no archive
  EXPECT_EQ(in.GetError(), Archive::ARCHIVE_FILE_ERROR);

  Archive out;
  out.Write(uint8_t{1});
  // SaveToFile does not create missing folders; it fails with the system's reason.
  const std::string missingFolder = platform::JoinPath(platform::Root(), "no/such/List.bda");
  EXPECT_FALSE(out.SaveToFile(missingFolder));
  EXPECT_EQ(out.GetError(), Archive::ARCHIVE_FILE_ERROR);
  EXPECT_EQ(out.GetSystemError(), ENOENT);
  EXPECT_FALSE(platform::IsFile(missingFolder));
}

TEST_F(ArchiveFile, FailedSaveKeepsTheOldFile) {
  Archive old;
  old.Write(uint32_t{1082});
  ASSERT_TRUE(old.SaveToFile(m_path));
  // The temporary file cannot be made: a folder has taken its name.
  ASSERT_TRUE(platform::MakeDirs(m_path + ".new"));
  Archive replacement;
  replacement.Write(uint8_t{9});
  EXPECT_FALSE(replacement.SaveToFile(m_path));
  Archive in;
  ASSERT_TRUE(in.LoadFromFile(m_path));
  // The 4 old bytes must still be there: the target may be touched only after the new content has
  // been written completely elsewhere.
  EXPECT_EQ(in.GetBuffer(), old.GetBuffer());
}

}  // namespace
