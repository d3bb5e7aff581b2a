/*
 * Exercises the registry on three levels: keys and values through RegKey, the seed text through
 * ParseSeed, and the database through Store objects opened on files of their own. The key tests
 * write below the current user's root, each under a key name that no other test here uses, so
 * their counts and enumeration orders do not disturb each other. Text is written by SetText and
 * read back by ReadText with its terminating zero, which is why expected strings are built with an
 * explicit length. The store tests damage a file on purpose and expect error results, not a crash.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Seed_p.h"
#include "platform/registry/Store_p.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

// Returns the stored bytes exactly, terminating zero included: "x" written by SetText comes back
// as two bytes. A failed query gives "<missing>", whatever the cause, so a test that needs the
// reason has to make the call itself.
std::string ReadText(RegKey& key, const char* name, DWORD* type = nullptr) {
  char buffer[512] = {};
  DWORD size = sizeof buffer;
  if (key.QueryValue(name, type, buffer, &size) != platform::REG_OK) return "<missing>";
  return std::string(buffer, size);
}

// Stores the text with its terminating zero, hence size() + 1. A failed ASSERT here leaves just
// this helper; the calling test goes on.
void SetText(RegKey& key, const char* name, const std::string& text) {
  ASSERT_EQ(key.SetValue(name, platform::REG_TYPE_SZ, text.c_str(),
                         static_cast<DWORD>(text.size() + 1)),
            platform::REG_OK);
}

// Creates a path with doubled and trailing separators, then reaches the same key through other
// spellings.
TEST(RegistryKeys, PathsCollapseSeparatorsAndNamesIgnoreCase) {
  RegKey created;
  bool isNew = false;
  ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, "Paths\\\\MixedCase\\Sub\\", created, &isNew),
            platform::REG_OK);
  EXPECT_TRUE(isNew);
  SetText(created, "Value", "x");
  for (const char* path : {"paths\\mixedcase\\sub", "PATHS\\\\\\MIXEDCASE\\\\SUB\\\\",
                           "\\Paths\\MixedCase\\Sub"}) {
    RegKey k;
    ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, path, k), platform::REG_OK) << path;
    // The value name differs in case too, so this covers value lookup as well as the path.
    EXPECT_EQ(ReadText(k, "VALUE"), std::string("x", 2)) << path;
  }
  // Opening with another case creates nothing new and keeps the first spelling.
  RegKey again;
  ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, "PATHS\\mixedcase", again, &isNew),
            platform::REG_OK);
  EXPECT_FALSE(isNew);
  RegKey parent;
  ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, "Paths", parent), platform::REG_OK);
  std::string name;
  ASSERT_EQ(parent.EnumKey(0, name), platform::REG_OK);
  EXPECT_EQ(name, "MixedCase");
  // "Paths" has a single subkey; had the upper-case Create made a second one, it would show up at
  // index 1.
  EXPECT_EQ(parent.EnumKey(1, name), platform::REG_NO_MORE_ITEMS);
  // The roots are apart.
  RegKey other;
  EXPECT_EQ(RegKey::Open(RegRoot::LocalMachine, "Paths", other), platform::REG_NOT_FOUND);
  EXPECT_EQ(RegKey::Open(RegRoot::ClassesRoot, "Paths", other), platform::REG_NOT_FOUND);
  EXPECT_EQ(platform::NormalizeKeyPath("\\a\\\\b\\"), "a\\b");
}

// Goes just past each limit, so that one thing is wrong per call: a key name of 256 characters
// fails where 255 succeeds further down.
TEST(RegistryKeys, BadNamesAndHandlesAreRefused) {
  RegKey k;
  EXPECT_EQ(RegKey::Create(RegRoot::CurrentUser, std::string(256, 'k'), k),
            platform::REG_INVALID);
  // The explicit length 3 keeps the zero byte and the "b" in the string; without it the name would
  // be a plain, valid "a".
  EXPECT_EQ(RegKey::Create(RegRoot::CurrentUser, std::string("a\0b", 3), k),
            platform::REG_INVALID);
  EXPECT_EQ(RegKey::Open(static_cast<RegRoot>(7), "a", k), platform::REG_INVALID);
  DWORD size = 4;
  EXPECT_EQ(k.QueryValue("x", nullptr, nullptr, &size), platform::REG_INVALID);  // not open
  ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, std::string(255, 'k'), k), platform::REG_OK);
  EXPECT_EQ(k.SetValue(std::string(16384, 'n'), platform::REG_TYPE_DWORD, &size, 4),
            platform::REG_INVALID);
  // A null pointer is refused because the size says 4 bytes; with size 0 it is a valid empty
  // value, as the next test shows.
  EXPECT_EQ(k.SetValue("null", platform::REG_TYPE_BINARY, nullptr, 4), platform::REG_INVALID);
  // One byte above the largest allowed value.
  std::vector<BYTE> huge(platform::kRegMaxData + 1);
  EXPECT_EQ(k.SetValue("huge", platform::REG_TYPE_BINARY, huge.data(),
                       static_cast<DWORD>(huge.size())),
            platform::REG_INVALID);
  // The refused write must leave no value behind.
  EXPECT_EQ(k.QueryValue("huge", nullptr, nullptr, &size), platform::REG_NOT_FOUND);
}

// Writes one value of each kind, then checks the type, the size and the bytes that come back, and
// what happens to a buffer that is too small.
TEST(RegistryValues, TypesSizesAndTheMoreDataRule) {
  RegKey k;
  ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, "Values", k), platform::REG_OK);
  DWORD number = 0x12345;
  BYTE bytes[3] = {1, 0, 2};
  ASSERT_EQ(k.SetValue("Number", platform::REG_TYPE_DWORD, &number, 4), platform::REG_OK);
  ASSERT_EQ(k.SetValue("Bytes", platform::REG_TYPE_BINARY, bytes, 3), platform::REG_OK);
  ASSERT_EQ(k.SetValue("Empty", platform::REG_TYPE_BINARY, nullptr, 0), platform::REG_OK);
  // The empty name is a value like the others here, written and read by the same calls.
  SetText(k, "", "default");
  // Six characters and the terminating zero make 7.
  ASSERT_EQ(k.SetValue("Path", platform::REG_TYPE_EXPAND_SZ, "%HOME%", 7), platform::REG_OK);

  DWORD type = 0, read = 0, size = 4;
  ASSERT_EQ(k.QueryValue("number", &type, &read, &size), platform::REG_OK);
  EXPECT_EQ(type, platform::REG_TYPE_DWORD);
  EXPECT_EQ(read, 0x12345u);
  EXPECT_EQ(ReadText(k, "", &type), std::string("default", 8));
  EXPECT_EQ(type, platform::REG_TYPE_SZ);
  ReadText(k, "Path", &type);
  EXPECT_EQ(type, platform::REG_TYPE_EXPAND_SZ);
  // Starts at a wrong size, so the 0 below proves that the call set it for an empty value.
  size = 99;
  ASSERT_EQ(k.QueryValue("Empty", &type, &read, &size), platform::REG_OK);
  EXPECT_EQ(size, 0u);

  // Too small: "more data", the needed size, the caller's buffer untouched.
  BYTE small[2] = {0xAA, 0xAA};
  size = sizeof small;
  EXPECT_EQ(k.QueryValue("Bytes", &type, small, &size), platform::REG_MORE_DATA);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(type, platform::REG_TYPE_BINARY);
  EXPECT_EQ(small[0], 0xAA);
  // Size only.
  size = 0;
  // With no buffer, a size of 0 is a question and not a shortage: the result is REG_OK and not
  // REG_MORE_DATA. "default" and its zero make 8.
  EXPECT_EQ(k.QueryValue("", nullptr, nullptr, &size), platform::REG_OK);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(k.QueryValue("missing", &type, small, &size), platform::REG_NOT_FOUND);
}

// Enumeration follows the order of first writing, and an overwrite changes the data but neither
// the position nor the name's spelling.
TEST(RegistryValues, OverwriteKeepsPlaceAndSpellingDeleteRemoves) {
  RegKey k;
  ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, "Order", k), platform::REG_OK);
  for (const char* name : {"b", "A", "c"}) SetText(k, name, name);
  SetText(k, "a", "changed");  // same value, other spelling
  std::vector<std::string> names;
  std::string name;
  DWORD type;
  std::vector<BYTE> data;
  // The index runs until the first result other than REG_OK, which is how the end of the values is
  // met.
  for (DWORD i = 0; k.EnumValue(i, name, &type, &data) == platform::REG_OK; ++i)
    names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "A", "c"}));
  EXPECT_EQ(ReadText(k, "A"), std::string("changed", 8));
  // Deleting by another case removes "b", so the second delete finds nothing. "A" moves up to
  // index 0 and "c" to 1, which leaves index 2 past the end.
  ASSERT_EQ(k.DeleteValue("B"), platform::REG_OK);
  EXPECT_EQ(k.DeleteValue("b"), platform::REG_NOT_FOUND);
  ASSERT_EQ(k.EnumValue(0, name, &type, &data), platform::REG_OK);
  EXPECT_EQ(name, "A");
  EXPECT_EQ(k.EnumValue(2, name, &type, &data), platform::REG_NO_MORE_ITEMS);
}

TEST(RegistryValues, CreateOnlyIfAbsent) {
  RegKey k;
  ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, "Slots", k), platform::REG_OK);
  ASSERT_EQ(k.SetValueIfAbsent("1", platform::REG_TYPE_SZ, "first", 6), platform::REG_OK);
  // The refusal must also leave the first data in place, which the next line checks.
  EXPECT_EQ(k.SetValueIfAbsent("1", platform::REG_TYPE_SZ, "second", 7), platform::REG_EXISTS);
  EXPECT_EQ(ReadText(k, "1"), std::string("first", 6));
}

TEST(RegistryKeys, InfoEnumerationAndTreeDelete) {
  RegKey top;
  ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, "Tree", top), platform::REG_OK);
  // The second path names two levels that do not exist yet; Create makes them on the way. Just
  // zeta, alpha and LongerName are direct children of Tree.
  for (const char* path : {"Tree\\zeta", "Tree\\alpha\\deep\\deeper", "Tree\\LongerName"}) {
    RegKey k;
    ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, path, k), platform::REG_OK);
    SetText(k, "v", path);
  }
  SetText(top, "name", "0123456789");
  platform::RegKeyInfo info;
  ASSERT_EQ(top.QueryInfo(info), platform::REG_OK);
  // Counts cover direct children and not the levels below. The longest subkey name is "LongerName"
  // with 10 characters; the one value has a name of 4 and data of 10 digits plus the zero, 11
  // bytes.
  EXPECT_EQ(info.subKeys, 3u);
  EXPECT_EQ(info.maxSubKeyName, 10u);
  EXPECT_EQ(info.values, 1u);
  EXPECT_EQ(info.maxValueName, 4u);
  EXPECT_EQ(info.maxValueData, 11u);
  std::string name;
  ASSERT_EQ(top.EnumKey(1, name), platform::REG_OK);
  EXPECT_EQ(name, "alpha");  // creation order, not alphabetical

  RegKey deep, sub;
  ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, "tree\\ALPHA\\deep", deep), platform::REG_OK);
  // Opened before the delete and kept, to serve below as the handle of a deleted key.
  ASSERT_EQ(top.OpenSubKey("alpha\\deep\\deeper", sub), platform::REG_OK);
  EXPECT_EQ(ReadText(sub, "v"), std::string("Tree\\alpha\\deep\\deeper") + '\0');
  ASSERT_EQ(platform::DeleteKeyTree(RegRoot::CurrentUser, "Tree\\Alpha"), platform::REG_OK);
  EXPECT_EQ(RegKey::Open(RegRoot::CurrentUser, "Tree\\alpha\\deep", deep),
            platform::REG_NOT_FOUND);
  // A handle of a deleted key stays dead, even when a key of that path comes back.
  RegKey back;
  // Builds the same path again, so a handle that was tied to the path and not to the key would
  // come alive here.
  ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, "Tree\\alpha\\deep\\deeper", back),
            platform::REG_OK);
  EXPECT_EQ(ReadText(sub, "v"), "<missing>");
  // ReadText hides the reason for a failure; the write shows that the handle knows its key was
  // deleted.
  EXPECT_EQ(sub.SetValue("v", platform::REG_TYPE_SZ, "x", 2), platform::REG_KEY_DELETED);
  ASSERT_EQ(top.QueryInfo(info), platform::REG_OK);
  EXPECT_EQ(info.subKeys, 3u);  // alpha again, now last
  // The order is now zeta, LongerName, alpha: a key created again goes to the end and does not get
  // its old place back.
  ASSERT_EQ(top.EnumKey(2, name), platform::REG_OK);
  EXPECT_EQ(name, "alpha");
  // An empty path would mean the root itself, which cannot be deleted this way.
  EXPECT_EQ(platform::DeleteKeyTree(RegRoot::CurrentUser, ""), platform::REG_INVALID);
  EXPECT_EQ(platform::DeleteKeyTree(RegRoot::CurrentUser, "NoSuchTree"), platform::REG_NOT_FOUND);
}

// Opens the product key without creating it, so it must come from the seed. This also relies on no
// test here creating that path under the current user.
TEST(RegistrySeed, MachineProductKeyIsThereOnFirstOpen) {
  RegKey k;
  ASSERT_EQ(RegKey::Open(RegRoot::LocalMachine, "SOFTWARE\\Korvalen\\Lumivox\\Settings", k),
            platform::REG_OK);
  DWORD version = 0, size = 4, type = 0;
  ASSERT_EQ(k.QueryValue("Version", &type, &version, &size), platform::REG_OK);
  EXPECT_EQ(type, platform::REG_TYPE_DWORD);
  EXPECT_EQ(version, 1079u);
  // The user's tree is not seeded: the program copies it at its first start.
  EXPECT_EQ(RegKey::Open(RegRoot::CurrentUser, "SOFTWARE\\Korvalen\\Lumivox", k),
            platform::REG_NOT_FOUND);
  std::vector<platform::registry::SeedEntry> entries;
  int bad = 0;
  // Parses the built-in text once more by itself, so that a mistake in it is reported with its
  // line number.
  EXPECT_TRUE(platform::registry::ParseSeed(platform::registry::kMachineSeedText, entries, bad))
      << "line " << bad;
}

// Feeds one text that mixes the allowed forms, then a list of texts with one mistake each.
TEST(RegistrySeed, ParserTakesItsFormatAndRefusesTheRest) {
  std::vector<platform::registry::SeedEntry> entries;
  int bad = 0;
  ASSERT_TRUE(platform::registry::ParseSeed(
      "# c\n\n[A\\B]\r\n\"N\" = dword 0x10\n\"S\"=sz \"x \\\"y\\\"\"\n\"\" = binary 0aFF\n[C]\n",
      entries, bad));
  // A key line makes an entry of its own beside its values: [A\B], its three values and [C] make
  // 5. The comment and the blank line make none.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[1].key, "A\\B");
  // A dword is stored as four bytes with the lowest first, so 0x10 becomes 10 00 00 00.
  EXPECT_EQ(entries[1].data, (std::vector<BYTE>{0x10, 0, 0, 0}));
  // The escaped quotes are resolved, and the text gets its terminating zero from the parser.
  EXPECT_EQ(std::string(entries[2].data.begin(), entries[2].data.end()),
            std::string("x \"y\"") + '\0');
  EXPECT_EQ(entries[3].name, "");
  EXPECT_EQ(entries[3].data, (std::vector<BYTE>{0x0A, 0xFF}));
  EXPECT_EQ(entries[4].type, platform::REG_TYPE_NONE);

  struct {
    const char* text;
    int line;
  } broken[] = {
      {"\"N\" = dword 1", 1},                     // a value before any key
      {"[A]\n\"N\" = dword 4294967296", 2},       // too large
      {"[A]\n\"N\" = dword -1", 2},
      {"[A]\n\"N\" = dword 12abc", 2},
      {"[A]\n\"N\" = sz \"open", 2},
      {"[A]\n\"N\" = sz \"x\" trailing", 2},
      {"[A]\n\"N\" = binary 0", 2},
      {"[A]\n\"N\" = qword 1", 2},
      {"[A]\nN = dword 1", 2},
      {"[A]\n\n[unclosed\n", 3},
      {"[]", 1},
  };
  for (const auto& b : broken) {
    // Reset for each case, so a line number left by the one before cannot pass for this one's.
    bad = 0;
    EXPECT_FALSE(platform::registry::ParseSeed(b.text, entries, bad)) << b.text;
    EXPECT_EQ(bad, b.line) << b.text;
  }
}

// Opening a file that is no database must give a store that answers with errors and does not write
// over the file.
TEST(RegistryStore, UnusableDatabaseFailsCleanlyAndIsLeftAlone) {
  std::string path = platform::JoinPath(platform::Root(), "corrupt.sqlite");
  std::string garbage(8192, '\x5A');
  // Copies the 21 characters without their zero over the start, where SQLite expects its own
  // header. The file must not be empty: SQLite takes an empty file for a new database.
  std::memcpy(garbage.data(), "not a database at all", 21);
  std::ofstream(path, std::ios::binary) << garbage;
  {
    // The block closes the store before the file is read back, so anything written on closing
    // would be noticed too.
    platform::registry::Store store(path);
    EXPECT_FALSE(store.Usable());
    EXPECT_FALSE(store.Problem().empty());
    int64_t id = 0;
    // Each operation has to check for the unusable database itself and return REG_STORE_ERROR.
    EXPECT_EQ(store.CreateKey(1, {"a"}, id, nullptr), platform::REG_STORE_ERROR);
    EXPECT_EQ(store.FindKey(1, {"a"}, id), platform::REG_STORE_ERROR);
    EXPECT_EQ(store.WriteValue(1, "v", platform::REG_TYPE_SZ, "x", 2, false),
              platform::REG_STORE_ERROR);
    EXPECT_EQ(store.CheckIntegrity(), platform::REG_STORE_ERROR);
  }
  std::ifstream in(path, std::ios::binary);
  std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, garbage);
}

TEST(RegistryStore, TruncatedDatabaseIsRefusedNotCrashedOn) {
  std::string path = platform::JoinPath(platform::Root(), "truncated.sqlite");
  {
    platform::registry::Store store(path);
    ASSERT_TRUE(store.Usable());
    int64_t id = 0;
    // Far larger than the 6000 bytes kept below, so the value cannot survive the cut whole.
    std::vector<BYTE> blob(100000, 7);
    ASSERT_EQ(store.CreateKey(1, {"big"}, id, nullptr), platform::REG_OK);
    ASSERT_EQ(store.WriteValue(id, "b", platform::REG_TYPE_BINARY, blob.data(),
                               static_cast<DWORD>(blob.size()), false),
              platform::REG_OK);
  }
  // Cut the database (its log is folded in when the last connection closes) in the middle.
  ASSERT_EQ(truncate(path.c_str(), 6000), 0);
  // Usable is not asserted here: the damage may show when opening or not until the data is read.
  platform::registry::Store store(path);
  int64_t id = 0;
  platform::registry::StoredValue v;
  platform::RegResult r = store.FindKey(1, {"big"}, id);
  // Reads just when the key was found, so r holds the first failure. The test leaves open which
  // step fails, but the value must not come back as if it were sound.
  if (r == platform::REG_OK) r = store.ReadValue(id, "b", v);
  EXPECT_NE(r, platform::REG_OK);
  EXPECT_NE(store.CheckIntegrity(), platform::REG_OK);
}

}  // namespace
