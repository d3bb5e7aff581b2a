/*
 * Pins down how CRegistry stores and reads values: which writes are skipped, which reads are
 * refused, and that a refused read leaves the caller's output as it was. Values are written
 * through the helper, or through SetRaw where a test needs exact bytes or a type of its own
 * choosing, and then read back. Each test works under its own subkeys of Helper, so the values and
 * counts of one don't disturb another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/system/Registry.h"
#include "platform/registry/Registry.h"

namespace {

using platform::RegKey;

DWORD ValueCount(RegRoot root, const char* path) {
  RegKey k;
  platform::RegKeyInfo info;
  // A missing key gives 0xFFFFFFFF and not 0, so a count of 0 also proves that the key exists.
  if (RegKey::Open(root, path, k) != platform::REG_OK || k.QueryInfo(info) != platform::REG_OK)
    return 0xFFFFFFFF;
  return info.values;
}

// Stores the bytes exactly as given, with no terminating zero added and no check of length against
// type. A failed ASSERT leaves only this function; the calling test runs on.
void SetRaw(RegRoot root, const char* path, const char* name, DWORD type, const std::string& data) {
  RegKey k;
  ASSERT_EQ(RegKey::Create(root, path, k), platform::REG_OK);
  ASSERT_EQ(k.SetValue(name, type, data.data(), static_cast<DWORD>(data.size())),
            platform::REG_OK);
}

TEST(RegistryHelper, EmptyNamesCreateTheKeyButWriteNothing) {
  CRegistry reg;
  // Each of these calls reports success and creates the key, but has nothing to store: an empty or
  // null name, an empty text, or binary data of length 0.
  EXPECT_TRUE(reg.WriteDWORD("Helper\\Empty", "", 5));
  EXPECT_TRUE(reg.WriteDWORDLM(std::string("Helper\\EmptyLM"), std::string(), 5));
  EXPECT_TRUE(reg.WriteWORD("Helper\\Empty", nullptr, 5));
  EXPECT_TRUE(reg.WriteString("Helper\\Empty", "", std::string()));
  EXPECT_TRUE(reg.WriteBinary("Helper\\Empty", "bin", nullptr, 0));
  EXPECT_TRUE(reg.WriteIndexedString("Helper\\Empty", 3, ""));
  EXPECT_EQ(ValueCount(RegRoot::CurrentUser, "Helper\\Empty"), 0u);
  EXPECT_EQ(ValueCount(RegRoot::LocalMachine, "Helper\\EmptyLM"), 0u);
  // A text with an empty name is the key's default value.
  EXPECT_TRUE(reg.WriteString("Helper\\Empty", "", std::string("default")));
  std::string text;
  EXPECT_TRUE(reg.ReadString("Helper\\Empty", "", text));
  EXPECT_EQ(text, "default");
  // Null data is accepted only with length 0; here 4 bytes are announced that don't exist.
  EXPECT_FALSE(reg.WriteBinary("Helper\\Empty", "bin", nullptr, 4));
  EXPECT_FALSE(reg.WriteDWORD(nullptr, "n", 1));
}

TEST(RegistryHelper, NumbersKeepTheirTypeAndWrongTypesLeaveTheOutput) {
  CRegistry reg;
  ASSERT_TRUE(reg.WriteDWORD("Helper\\Numbers", "Big", 0x12345));
  WORD word = 0;
  ASSERT_TRUE(reg.ReadWORD("Helper\\Numbers", "Big", word));
  // Only the low 16 bits are kept: 0x12345 becomes 0x2345, and the read still succeeds.
  EXPECT_EQ(word, 0x2345);
  ASSERT_TRUE(reg.WriteString("Helper\\Numbers", "Text", std::string("17")));
  DWORD value = 99;
  EXPECT_FALSE(reg.ReadDWORD("Helper\\Numbers", "Text", value));
  EXPECT_FALSE(reg.ReadDWORD(std::string("Helper\\Numbers"), std::string("missing"), value));
  EXPECT_FALSE(reg.ReadDWORD("Helper\\NoKey", "Big", value));
  // The 99 outlived three failures: a text value, a missing value and a missing key.
  EXPECT_EQ(value, 99u);
  std::string text = "keep";
  EXPECT_FALSE(reg.ReadString("Helper\\Numbers", "Big", text));
  EXPECT_EQ(text, "keep");
  // A DWORD of the wrong length is not a number.
  SetRaw(RegRoot::CurrentUser, "Helper\\Numbers", "Short", platform::REG_TYPE_DWORD, "ab");
  EXPECT_FALSE(reg.ReadDWORD("Helper\\Numbers", "Short", value));
  EXPECT_EQ(value, 99u);
  ASSERT_TRUE(reg.WriteWORD("Helper\\Numbers", "Word", 0xBEEF));
  ASSERT_TRUE(reg.ReadDWORD("Helper\\Numbers", "Word", value));
  // A WORD is stored as a full DWORD, since ReadDWORD refuses other lengths, and its high half is
  // zero: 0xBEEF is not sign-extended.
  EXPECT_EQ(value, 0xBEEFu);
  ASSERT_TRUE(reg.WriteDWORDLM("Helper\\Numbers", "LM", 7));
  ASSERT_TRUE(reg.ReadDWORDLM("Helper\\Numbers", "LM", value));
  EXPECT_EQ(value, 7u);
  EXPECT_FALSE(reg.ReadDWORD("Helper\\Numbers", "LM", value));  // the user's tree is apart
}

TEST(RegistryHelper, IndexedValuesAreNamedByDecimalIndex) {
  CRegistry reg;
  ASSERT_TRUE(reg.WriteIndexedWORD("Helper\\Indexed", 7, 70));
  ASSERT_TRUE(reg.WriteIndexedWORD("Helper\\Indexed", 65535, 1));
  ASSERT_TRUE(reg.WriteIndexedString("Helper\\Indexed", 12, "twelve"));
  DWORD value = 0;
  EXPECT_TRUE(reg.ReadDWORD("Helper\\Indexed", "7", value));
  EXPECT_EQ(value, 70u);
  EXPECT_TRUE(reg.ReadDWORD("Helper\\Indexed", "65535", value));
  WORD word = 0;
  EXPECT_TRUE(reg.ReadIndexedWORD("Helper\\Indexed", 7, word));
  EXPECT_EQ(word, 70);
  std::string text;
  EXPECT_TRUE(reg.ReadIndexedString("Helper\\Indexed", 12, text));
  EXPECT_EQ(text, "twelve");
  EXPECT_TRUE(reg.DeleteIndexedValue("Helper\\Indexed", 12));
  EXPECT_FALSE(reg.ReadIndexedString("Helper\\Indexed", 12, text));
  EXPECT_FALSE(reg.DeleteIndexedValue("Helper\\Indexed", 12));
  EXPECT_TRUE(reg.DeleteValue("Helper\\Indexed", "65535"));
  // Three values were written; 12 and 65535 are deleted, which leaves 7.
  EXPECT_EQ(ValueCount(RegRoot::CurrentUser, "Helper\\Indexed"), 1u);
}

TEST(RegistryHelper, StringReadersKeepToTheirBuffersAndTypes) {
  // The lengths sit around the readers' buffers, terminating zero included: 254 characters need
  // 255 bytes and just fit the 255 reader, while 300 need 301 and fit only the 520 or growing
  // ones.
  const std::string k300(300, 'x');
  const std::string k254(254, 'y');
  SetRaw(RegRoot::CurrentUser, "Helper\\Strings", "300", platform::REG_TYPE_SZ, k300 + '\0');
  SetRaw(RegRoot::CurrentUser, "Helper\\Strings", "254", platform::REG_TYPE_SZ, k254 + '\0');
  SetRaw(RegRoot::CurrentUser, "Helper\\Strings", "expand", platform::REG_TYPE_EXPAND_SZ,
         std::string("%HOME%") + '\0');
  // Six bytes: the five given characters and the literal's own zero. The reader stops at the first
  // zero, so two characters come back.
  SetRaw(RegRoot::CurrentUser, "Helper\\Strings", "inner", platform::REG_TYPE_SZ,
         std::string("ab\0cd", 6));
  SetRaw(RegRoot::LocalMachine, "Helper\\Strings", "300", platform::REG_TYPE_SZ, k300 + '\0');
  SetRaw(RegRoot::LocalMachine, "Helper\\Strings", "199", platform::REG_TYPE_SZ,
         std::string(199, 'z') + '\0');
  SetRaw(RegRoot::ClassesRoot, "Helper\\Strings", "300", platform::REG_TYPE_SZ, k300 + '\0');
  CRegistry reg;
  const std::string key = "Helper\\Strings";
  // The type of the key argument picks the overload: a std::string key reaches the 255 reader or
  // the growing machine reader, key.c_str() the 520 or the 200 one. Changing one for the other
  // tests a different function. The expand value gives 6 because "%HOME%" comes back unexpanded.
  struct {
    const char* what;
    std::function<BOOL(std::string&)> read;
    BOOL ok;
    size_t length;
  } cases[] = {
      {"255 reader, 300", [&](std::string& s) { return reg.ReadString(key, "300", s); }, FALSE, 0},
      {"255 reader, 254", [&](std::string& s) { return reg.ReadString(key, "254", s); }, TRUE, 254},
      {"255 reader, expand", [&](std::string& s) { return reg.ReadString(key, "expand", s); },
       FALSE, 0},
      {"520 reader, 300",
       [&](std::string& s) { return reg.ReadString(key.c_str(), "300", s); }, TRUE, 300},
      {"520 reader, expand",
       [&](std::string& s) { return reg.ReadString(key.c_str(), "expand", s); }, TRUE, 6},
      {"520 reader, inner zero",
       [&](std::string& s) { return reg.ReadString(key.c_str(), "inner", s); }, TRUE, 2},
      {"indexed, missing",
       [&](std::string& s) { return reg.ReadIndexedString(key.c_str(), 1, s); }, FALSE, 0},
      {"growing machine reader, 300",
       [&](std::string& s) { return reg.ReadStringLM(key, "300", s); }, TRUE, 300},
      {"200 machine reader, 300",
       [&](std::string& s) { return reg.ReadStringLM(key.c_str(), "300", s); }, FALSE, 0},
      {"200 machine reader, 199",
       [&](std::string& s) { return reg.ReadStringLM(key.c_str(), "199", s); }, TRUE, 199},
      {"classes reader, 300",
       [&](std::string& s) { return reg.ReadStringCR(key.c_str(), "300", s); }, TRUE, 300},
  };
  for (const auto& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(c.read(out), c.ok) << c.what;
    // After a refusal the 9 characters of "untouched" must still be there.
    EXPECT_EQ(out.size(), c.ok ? c.length : 9u) << c.what;
  }
  // Strings are written with their terminating zero.
  ASSERT_TRUE(reg.WriteString(key, "written", "abc"));
  RegKey k;
  ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, key, k), platform::REG_OK);
  DWORD size = 0;
  ASSERT_EQ(k.QueryValue("written", nullptr, nullptr, &size), platform::REG_OK);
  // Three characters and the zero; a query without a buffer returns just the size.
  EXPECT_EQ(size, 4u);
}

TEST(RegistryHelper, BinaryValuesAndKeyExistence) {
  CRegistry reg;
  const BYTE data[5] = {1, 2, 3, 4, 5};
  ASSERT_TRUE(reg.WriteBinary("Helper\\Binary", "Blob", data, sizeof data));
  BYTE out[8] = {};
  // A buffer larger than the 5 stored bytes is fine.
  EXPECT_TRUE(reg.ReadBinary("Helper\\Binary", "Blob", out, sizeof out));
  EXPECT_EQ(out[4], 5);
  BYTE small[4] = {9, 9, 9, 9};
  EXPECT_FALSE(reg.ReadBinary("Helper\\Binary", "Blob", small, sizeof small));
  // A buffer that is too small gets no partial copy: 4 bytes can't hold 5, so the 9s stay.
  EXPECT_EQ(small[0], 9);
  EXPECT_FALSE(reg.ReadBinary("Helper\\Binary", "Blob", nullptr, 8));
  EXPECT_TRUE(reg.WriteDWORD("Helper\\Binary", "Number", 1));
  EXPECT_FALSE(reg.ReadBinary("Helper\\Binary", "Number", out, sizeof out));
  // Key names ignore case and a trailing backslash.
  EXPECT_TRUE(reg.KeyExists(RegRoot::CurrentUser, "helper\\BINARY\\"));
  EXPECT_FALSE(reg.KeyExists(RegRoot::LocalMachine, "Helper\\Binary"));
  EXPECT_FALSE(reg.KeyExists(RegRoot::CurrentUser, nullptr));
}

}  // namespace
