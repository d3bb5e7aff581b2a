// A registry database that is cut, overwritten or emptied is moved aside under a name of its own
// before the store opens, with a notice of where it went and why; a sound database stays.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/registry/Recovery_p.h"
#include "platform/registry/Registry.h"
#include "platform/registry/Store_p.h"

namespace {

using platform::registry::Store;

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The files of the folder whose names begin with the prefix.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

class RegistryRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = platform::JoinPath(platform::Root(), std::string("recovery-") + info->name());
    platform::MakeDirs(m_folder);
    m_path = platform::JoinPath(m_folder, "registry.sqlite");
  }

  // A database with enough values for several pages, closed (its log written back).
  void MakeDatabase() {
    Store store(m_path);
    ASSERT_TRUE(store.Usable());
    int64_t key = 0;
    ASSERT_EQ(store.CreateKey(Store::RootId(platform::RegRoot::CurrentUser), {"Settings"}, key,
                              nullptr),
              platform::REG_OK);
    const std::string text(300, 'v');
    for (int i = 0; i < 200; ++i)
      ASSERT_EQ(store.WriteValue(key, "value" + std::to_string(i), platform::REG_TYPE_SZ,
                                 text.c_str(), DWORD(text.size() + 1), false),
                platform::REG_OK);
  }

  std::string m_folder, m_path;
};

TEST_F(RegistryRecovery, ADamagedDatabaseIsKeptUnderANameOfItsOwnAndASoundOneStays) {
  std::mt19937 random(66);
  std::string noise(64 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct {
    const char* name;
    std::function<std::string(const std::string&)> damage;
  } cases[] = {
      {"cut", [](const std::string& sound) { return sound.substr(0, sound.size() / 2); }},
      {"random bytes", [&](const std::string&) { return noise; }},
      {"zero bytes", [](const std::string&) { return std::string(); }},
  };
  MakeDatabase();
  const std::string sound = ReadBytes(m_path);
  ASSERT_GT(sound.size(), 40000u);
  platform::registry::SetAsideIfDamaged(m_path);
  EXPECT_EQ(ReadBytes(m_path), sound);
  EXPECT_TRUE(FilesStartingWith(m_folder, "registry.sqlite.damaged-").empty());
  EXPECT_FALSE(platform::IsFile(m_path + "-damaged"));

  std::vector<std::string> kept;
  for (const auto& c : cases) {
    const std::string damaged = c.damage(sound);
    WriteBytes(m_path, damaged);
    EXPECT_FALSE(platform::registry::DamageOf(m_path).empty()) << c.name;
    platform::registry::SetAsideIfDamaged(m_path);
    EXPECT_FALSE(platform::IsFile(m_path)) << c.name;

    // The notice names the kept file, which holds the damaged bytes as they were; earlier kept
    // files are not overwritten.
    std::ifstream notice(m_path + "-damaged");
    std::string keptAs, reason;
    std::getline(notice, keptAs);
    std::getline(notice, reason);
    EXPECT_FALSE(reason.empty()) << c.name;
    EXPECT_EQ(keptAs.rfind(m_path + ".damaged-", 0), 0u) << c.name << " " << keptAs;
    EXPECT_EQ(ReadBytes(keptAs), damaged) << c.name;
    for (const std::string& earlier : kept) EXPECT_NE(earlier, keptAs) << c.name;
    kept.push_back(keptAs);

    // The store then starts empty and works.
    Store store(m_path);
    EXPECT_TRUE(store.Usable()) << c.name << ": " << store.Problem();
    EXPECT_EQ(store.CheckIntegrity(), platform::REG_OK) << c.name;
  }
  // Each kept file, some with the write-ahead log that belonged to it.
  std::vector<std::string> files;
  for (const std::string& name : FilesStartingWith(m_folder, "registry.sqlite.damaged-"))
    if (name.size() < 4 || name.compare(name.size() - 4, 4, "-wal") != 0) files.push_back(name);
  EXPECT_EQ(files.size(), 3u);
}

}  // namespace
