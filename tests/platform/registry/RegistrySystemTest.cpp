/*
 * Drives the registry's answers that come from the running system instead of from stored data:
 * folder paths, the processor architecture, the media framework key and class server keys. Read()
 * folds opening a key and fetching a string into one comparable result, and the tests check both
 * what comes back and that writes to such keys are denied. Two process-wide probes are replaced by
 * fakes that answer from globals, so a test sets the globals, installs the probe and clears it
 * again with a null pointer. The folder tests instead steer the lookup through XDG_CONFIG_HOME and
 * a user-dirs.dirs file under the test root.
 */
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/registry/Registry.h"
#include "platform/registry/SystemFacts.h"
#include "platform/shell/UserFolders.h"

namespace {

using platform::RegKey;
using platform::RegRoot;

constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kUserShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const char* kEnvironment =
    "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kMedia = "Software\\Microsoft\\DirectX";

// Failures come back as marker texts, so one EXPECT_EQ can tell an absent key from an absent value
// or a badly formed string.
std::string Read(RegRoot root, const char* path, const char* name) {
  RegKey k;
  if (RegKey::Open(root, path, k) != platform::REG_OK) return "<no key>";
  char buffer[1024] = {};
  DWORD size = sizeof buffer, type = 0;
  if (k.QueryValue(name, &type, buffer, &size) != platform::REG_OK) return "<no value>";
  // The reported size has to count the closing NUL: "/srv/Musik" must arrive as 11 bytes with the
  // last one zero. A size of 0 is tested first, because buffer[size - 1] would otherwise index
  // before the array.
  if (type != platform::REG_TYPE_SZ || size == 0 || buffer[size - 1] != '\0') return "<bad>";
  return buffer;
}

// The probe is a plain function without a context argument, so its answer has to live in a global
// that the test can switch.
bool g_mediaPresent = false;
bool FakeProbe() { return g_mediaPresent; }

// Serves one class, from a file of the caller's choice.
std::string g_servedClass, g_serverFile;
// `file` is written only on a match, so a class that is not served leaves the caller's string
// alone.
bool FakeClassProbe(const std::string& classId, std::string& file) {
  if (classId != g_servedClass) return false;
  file = g_serverFile;
  return true;
}

// Points the xdg-user-dirs lookup at a file of the test's own for its scope.
class UserDirsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    m_config = platform::JoinPath(platform::Root(), "xdg-config");
    ASSERT_TRUE(platform::MakeDirs(m_config));
    // One entry is relative to $HOME and one is absolute, so both forms are covered. The desktop
    // is left out on purpose, to exercise the fallback to the home folder.
    std::ofstream(platform::JoinPath(m_config, "user-dirs.dirs"))
        << "XDG_VIDEOS_DIR=\"$HOME/Filme\"\nXDG_MUSIC_DIR=\"/srv/Musik\"\n";
    setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
  }
  // The variable belongs to the whole process; left set, it would steer folder lookups in later
  // tests.
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }
  std::string m_config;
};

TEST_F(UserDirsFixture, ShellFoldersComeFromXdg) {
  std::string home = platform::HomeFolder();
  for (const char* key : {kShellFolders, kUserShellFolders}) {
    EXPECT_EQ(Read(RegRoot::CurrentUser, key, "My Videos"), home + "/Filme");
    // The lower-case spelling shows that value names are matched without regard to case.
    EXPECT_EQ(Read(RegRoot::CurrentUser, key, "my music"), "/srv/Musik");
    EXPECT_EQ(Read(RegRoot::CurrentUser, key, "AppData"), std::getenv("XDG_DATA_HOME"));
    EXPECT_EQ(Read(RegRoot::CurrentUser, key, "Personal"), home);
    EXPECT_EQ(Read(RegRoot::CurrentUser, key, "Desktop"), home);  // not named: home
  }
  // The machine-wide key has "Common ..." names but resolves to the same user's folders. Under
  // ClassesRoot the same path is no key at all.
  EXPECT_EQ(Read(RegRoot::LocalMachine, kShellFolders, "Common Video"), home + "/Filme");
  EXPECT_EQ(Read(RegRoot::LocalMachine, kShellFolders, "Common Music"), "/srv/Musik");
  EXPECT_EQ(Read(RegRoot::ClassesRoot, kShellFolders, "AppData"), "<no key>");
}

TEST(RegistrySystemKeys, AreReadOnlyAndEnumerable) {
  RegKey k;
  // Starts as true, so the false checked below can only have been written by Create, which opens
  // the existing key and makes nothing.
  bool created = true;
  ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, kShellFolders, k, &created), platform::REG_OK);
  EXPECT_FALSE(created);
  DWORD one = 1;
  EXPECT_EQ(k.SetValue("Personal", platform::REG_TYPE_SZ, "/x", 3), platform::REG_ACCESS_DENIED);
  EXPECT_EQ(k.SetValueIfAbsent("New", platform::REG_TYPE_DWORD, &one, 4),
            platform::REG_ACCESS_DENIED);
  EXPECT_EQ(k.DeleteValue("Personal"), platform::REG_ACCESS_DENIED);
  EXPECT_EQ(k.TakeLock("Lock"), platform::REG_ACCESS_DENIED);
  EXPECT_EQ(platform::DeleteKeyTree(RegRoot::CurrentUser, kShellFolders),
            platform::REG_ACCESS_DENIED);
  RegKey below;
  EXPECT_EQ(RegKey::Create(RegRoot::CurrentUser, std::string(kShellFolders) + "\\Sub", below),
            platform::REG_ACCESS_DENIED);
  platform::RegKeyInfo info;
  ASSERT_EQ(k.QueryInfo(info), platform::REG_OK);
  // Five is the number of distinct names the folder test above reads: My Videos, My Music,
  // AppData, Personal and Desktop.
  EXPECT_GE(info.values, 5u);
  std::string name;
  DWORD type = 0;
  std::vector<BYTE> data;
  ASSERT_EQ(k.EnumValue(0, name, &type, &data), platform::REG_OK);
  EXPECT_EQ(name, "AppData");
  // Indexes run from 0 to info.values - 1, so the count itself is the first one past the end.
  EXPECT_EQ(k.EnumValue(info.values, name, &type, &data), platform::REG_NO_MORE_ITEMS);
  // The rest of the tree around them is ordinary.
  RegKey mine;
  EXPECT_EQ(RegKey::Create(RegRoot::CurrentUser, "Software\\Microsoft\\Mine", mine),
            platform::REG_OK);
}

TEST(RegistrySystemKeys, ProcessorArchitecture) {
  // Known machine names are translated; others, such as "riscv64" and "i786", pass through
  // unchanged.
  struct {
    const char* machine;
    const char* name;
  } cases[] = {{"i386", "x86"},      {"i686", "x86"},     {"x86_64", "AMD64"},
               {"aarch64", "ARM64"}, {"riscv64", "riscv64"}, {"i786", "i786"}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::ProcessorArchitectureName(c.machine), c.name) << c.machine;
  struct utsname u;
  ASSERT_EQ(uname(&u), 0);
  EXPECT_EQ(Read(RegRoot::LocalMachine, kEnvironment, "PROCESSOR_ARCHITECTURE"),
            platform::ProcessorArchitectureName(u.machine));
}

TEST(RegistrySystemKeys, MediaFrameworkKeyExistsExactlyWhenFound) {
  platform::SetMediaFrameworkProbe(&FakeProbe);
  g_mediaPresent = false;
  EXPECT_EQ(Read(RegRoot::LocalMachine, kMedia, "Version"), "<no key>");
  RegKey fake;  // nobody may stand in for the missing framework
  EXPECT_EQ(RegKey::Create(RegRoot::LocalMachine, kMedia, fake), platform::REG_ACCESS_DENIED);
  // Flipping the flag without installing the probe again shows that presence is asked for anew
  // when the key is opened, not remembered from the refused attempts above.
  g_mediaPresent = true;
  std::string version = Read(RegRoot::LocalMachine, kMedia, "Version");
  EXPECT_EQ(version, platform::kMediaFrameworkVersion);
  EXPECT_EQ(version.size(), 12u);
  // Clears the fake, which would otherwise go on answering for the rest of the process.
  platform::SetMediaFrameworkProbe(nullptr);
  // This machine's own answer is steady, whatever it is.
  EXPECT_EQ(platform::MediaFrameworkPresent(), platform::MediaFrameworkPresent());
}

TEST(RegistrySystemKeys, ClassServerKeyIsAnsweredByTheProbe) {
  const std::string key = "CLSID\\{0B756FC8-113D-4ebc-BE26-A9A5A3FB21D6}\\InprocServer32";
  platform::SetClassServerProbe(nullptr);
  EXPECT_EQ(Read(RegRoot::ClassesRoot, key.c_str(), ""), "<no key>") << "no probe, no class";
  g_servedClass = "{0B756FC8-113D-4ebc-BE26-A9A5A3FB21D6}";
  g_serverFile = "/usr/lib/lumivox/filewriter";
  platform::SetClassServerProbe(&FakeClassProbe);
  EXPECT_EQ(Read(RegRoot::ClassesRoot, key.c_str(), ""), g_serverFile);
  // Another class of the same form has no server; nobody may register one by hand.
  const char* other = "CLSID\\{DE67BFAB-9254-4F16-ACBF-602C12AC2C18}\\InprocServer32";
  EXPECT_EQ(Read(RegRoot::ClassesRoot, other, ""), "<no key>");
  RegKey fake;
  EXPECT_EQ(RegKey::Create(RegRoot::ClassesRoot, other, fake), platform::REG_ACCESS_DENIED);
  RegKey served;
  ASSERT_EQ(RegKey::Open(RegRoot::ClassesRoot, key, served), platform::REG_OK);
  const char text[] = "/tmp/other";
  // sizeof counts the NUL, giving 11 bytes for a text of 10 characters, so the value is well
  // formed and the denial comes from the key.
  EXPECT_EQ(served.SetValue("", platform::REG_TYPE_SZ, text, sizeof text),
            platform::REG_ACCESS_DENIED);
  platform::SetClassServerProbe(nullptr);
}

}  // namespace
