/*
 * Checks the free functions that list, copy and write registry keys, and CRegistry's own copy,
 * against real keys in the user and machine trees. A test lays out its source keys with Put, runs
 * one operation and reads the result back with Text, Exists or the CRegistry readers. TraceCapture
 * collects the messages of the failing calls, since the BOOL result alone does not tell which step
 * failed. The trees are shared state that no test cleans up, so each test works under key names of
 * its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/system/Registry.h"
#include "tests/common/TraceCapture.h"

namespace {

using testing_support::TraceCapture;

constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool Exists(RegRoot root, const std::string& path) {
  CRegistry reg;
  return reg.KeyExists(root, path.c_str());
}

std::string Text(RegRoot root, const char* key, const char* name) {
  platform::RegKey k;
  char buffer[256] = {};
  // QueryValue gets the buffer's capacity through size, so it has to be set before the call. A key
  // that does not open and a value that does not read both come back as "<missing>", which a
  // comparison can show.
  DWORD size = sizeof buffer;
  if (platform::RegKey::Open(root, key, k) != platform::REG_OK ||
      k.QueryValue(name, nullptr, buffer, &size) != platform::REG_OK)
    return "<missing>";
  return buffer;
}

void Put(RegRoot root, const char* key, const char* name, const char* text) {
  // The size counts the terminating zero, so "x" is stored as 2 bytes. A failing ASSERT returns
  // from Put alone; the calling test records the failure and goes on.
  ASSERT_TRUE(SetRegistryValue(root, key, name, platform::REG_TYPE_SZ, text,
                               static_cast<DWORD>(strlen(text) + 1)));
}

TEST(RegistryTree, EnumerationIsPreOrderAndReportsFailures) {
  for (const char* k : {"Enum\\A\\A1", "Enum\\A\\A2\\deep", "Enum\\B"})
    Put(RegRoot::CurrentUser, k, "v", "x");
  std::vector<std::string> list;
  // A default-constructed RegKey makes the function open the named key itself, and 1 is its
  // success result. The listed paths start with the key name passed in, and a parent comes before
  // its subkeys.
  EXPECT_EQ(EnumRegistryKeys(platform::RegKey(), "Enum", list, RegRoot::CurrentUser, TRUE), 1);
  EXPECT_EQ(list, (std::vector<std::string>{"Enum\\A", "Enum\\A\\A1", "Enum\\A\\A2",
                                            "Enum\\A\\A2\\deep", "Enum\\B"}));
  list.clear();
  platform::RegKey open;
  ASSERT_EQ(platform::RegKey::Open(RegRoot::CurrentUser, "Enum", open), platform::REG_OK);
  // With an open key handed in, that key is walked and the root argument does not matter:
  // LocalMachine is passed here, yet the user's keys are listed. The key is moved in, so the test
  // must not use it afterwards. FALSE leaves out the deeper levels.
  EXPECT_EQ(EnumRegistryKeys(std::move(open), "Enum", list, RegRoot::LocalMachine, FALSE), 1);
  EXPECT_EQ(list, (std::vector<std::string>{"Enum\\A", "Enum\\B"}));

  TraceCapture trace;
  EXPECT_EQ(EnumRegistryKeys(platform::RegKey(), nullptr, list, RegRoot::CurrentUser, TRUE), 0);
  EXPECT_TRUE(trace.Contains("EnumRegistryKeys() lpcstrRegistryKey = NULL"));
  EXPECT_EQ(EnumRegistryKeys(platform::RegKey(), "NoEnum", list, RegRoot::CurrentUser, TRUE),
            platform::REG_NOT_FOUND);
  EXPECT_TRUE(trace.Contains("EnumRegistryKeys() RegOpenKeyEx failed"));
  // Subkey names are read into 200 bytes; a longer one stops the walk with what was found.
  Put(RegRoot::CurrentUser, "EnumLong\\short", "v", "x");
  // A name of 200 characters needs 201 bytes with its terminating zero, one more than the buffer
  // holds.
  Put(RegRoot::CurrentUser, ("EnumLong\\" + std::string(200, 'n')).c_str(), "v", "x");
  list.clear();
  EXPECT_NE(EnumRegistryKeys(platform::RegKey(), "EnumLong", list, RegRoot::CurrentUser, TRUE), 1);
  EXPECT_EQ(list, std::vector<std::string>{"EnumLong\\short"});
  EXPECT_TRUE(trace.Contains("EnumRegistryKeys() RegEnumKeyEx failed"));
}

TEST(RegistryTree, CopySkipsKeysWithoutValuesAndKeepsEveryValue) {
  Put(RegRoot::LocalMachine, "CopySrc\\Settings", "Name", "value");
  Put(RegRoot::LocalMachine, "CopySrc\\Settings", "", "the default");
  BYTE nothing = 0;
  // A value of zero length must still arrive as an existing value. The read below can therefore
  // check success alone, as there are no bytes to compare.
  ASSERT_TRUE(SetRegistryValue(RegRoot::LocalMachine, "CopySrc\\Settings", "Empty",
                               platform::REG_TYPE_BINARY, &nothing, 0));
  CRegistry reg;
  ASSERT_TRUE(reg.WriteDWORDLM("CopySrc\\Settings\\Graph", "LastPIP", 3));
  // Creating the leaf also creates its parent, which gives a branch of two keys without a single
  // value.
  platform::RegKey empty;
  ASSERT_EQ(platform::RegKey::Create(RegRoot::LocalMachine, "CopySrc\\Empty\\Leaf", empty),
            platform::REG_OK);

  EXPECT_TRUE(CopyRegistryKey(RegRoot::LocalMachine, "CopySrc", RegRoot::CurrentUser, "CopySrc",
                              TRUE));
  EXPECT_FALSE(Exists(RegRoot::CurrentUser, "CopySrc\\Empty"));  // no values anywhere in it
  EXPECT_EQ(Text(RegRoot::CurrentUser, "CopySrc\\Settings", "Name"), "value");
  EXPECT_EQ(Text(RegRoot::CurrentUser, "CopySrc\\Settings", ""), "the default");
  DWORD value = 0;
  EXPECT_TRUE(reg.ReadDWORD("CopySrc\\Settings\\Graph", "LastPIP", value));
  EXPECT_EQ(value, 3u);
  BYTE out[4];
  EXPECT_TRUE(reg.ReadBinary("CopySrc\\Settings", "Empty", out, sizeof out));
  // Without subkeys only the top key's values go.
  EXPECT_TRUE(CopyRegistryKey(RegRoot::LocalMachine, "CopySrc\\Settings", RegRoot::CurrentUser,
                              "CopyFlat", FALSE));
  EXPECT_TRUE(Exists(RegRoot::CurrentUser, "CopyFlat"));
  EXPECT_FALSE(Exists(RegRoot::CurrentUser, "CopyFlat\\Graph"));
}

TEST(RegistryTree, OnlyTheLeadingSourceKeyIsReplaced) {
  // These keys tell a path-wise replacement from a textual one. The second repeats ".Default"
  // deeper down, where it has to survive the copy. The third merely begins with the same letters;
  // a plain prefix match would take it for part of the source and create "USB2_S_0_1079X".
  Put(RegRoot::CurrentUser, "Lumivox\\.Default\\Settings", "a", "1");
  Put(RegRoot::CurrentUser, "Lumivox\\.Default\\Settings\\.Default", "b", "2");
  Put(RegRoot::CurrentUser, "Lumivox\\.DefaultX", "c", "3");
  // Source as the settings give it: other case, trailing backslash.
  EXPECT_TRUE(CRegistry::CopyRegistryKey(RegRoot::CurrentUser, "lumivox\\.default\\",
                                         RegRoot::CurrentUser, "Lumivox\\USB2_S_0_1079\\", TRUE));
  EXPECT_EQ(Text(RegRoot::CurrentUser, "Lumivox\\USB2_S_0_1079\\Settings", "a"), "1");
  EXPECT_EQ(Text(RegRoot::CurrentUser, "Lumivox\\USB2_S_0_1079\\Settings\\.Default", "b"), "2");
  EXPECT_FALSE(Exists(RegRoot::CurrentUser, "Lumivox\\USB2_S_0_1079X"));
}

TEST(RegistryTree, FailuresAreReportedAndTheRestIsCopied) {
  TraceCapture trace;
  EXPECT_FALSE(CopyRegistryKey(RegRoot::LocalMachine, "NoSuchSource", RegRoot::CurrentUser,
                               "Target", TRUE));
  EXPECT_TRUE(trace.Contains("CopyRegistryValue() RegOpenKeyEx failed! NoSuchSource"));
  EXPECT_FALSE(Exists(RegRoot::CurrentUser, "Target"));

  // A key that cannot take values (the system's own) fails the copy; the keys after it go.
  Put(RegRoot::LocalMachine, "Explorerish", "top", "1");
  // This name lands on the system's Shell Folders key. Zeta sorts after it, so finding Zeta in the
  // target proves that the copy went on past the failure.
  Put(RegRoot::LocalMachine, "Explorerish\\Shell Folders", "Personal", "/elsewhere");
  Put(RegRoot::LocalMachine, "Explorerish\\Zeta", "z", "2");
  const char* explorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
  trace.Clear();
  EXPECT_FALSE(
      CopyRegistryKey(RegRoot::LocalMachine, "Explorerish", RegRoot::CurrentUser, explorer, TRUE));
  EXPECT_TRUE(trace.Contains("SetRegistryValue() RegSetValueEx() failed! Key: "));
  EXPECT_NE(Text(RegRoot::CurrentUser, kShellFolders, "Personal"), "/elsewhere");
  EXPECT_EQ(Text(RegRoot::CurrentUser, explorer, "top"), "1");
  EXPECT_EQ(Text(RegRoot::CurrentUser, (std::string(explorer) + "\\Zeta").c_str(), "z"), "2");
  EXPECT_FALSE(CopyRegistryValue(RegRoot::LocalMachine, nullptr, RegRoot::CurrentUser, "x"));

  trace.Clear();
  // A subkey below the system's key is already refused when the key is opened, one step before the
  // value write that failed above, hence the other message. The system's error text follows in the
  // trace.
  EXPECT_FALSE(SetRegistryValue(RegRoot::CurrentUser, (std::string(kShellFolders) + "\\Sub").c_str(),
                                "v", platform::REG_TYPE_SZ, "x", 2));
  EXPECT_TRUE(trace.Contains("SetRegistryValue() RegOpenKeyEx() failed! Key: "));
  EXPECT_TRUE(trace.Contains("Permission denied"));
}

}  // namespace
