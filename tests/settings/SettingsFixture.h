// A test with a clean current-user settings tree and folders of its own: the home, config and
// data folders of the user point into the test's folder, so nothing reaches the real user's
// files, and the trace switches the load changes are put back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/system/Registry.h"
#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/registry/Registry.h"
#include "tests/common/TraceCapture.h"
#include "tests/settings/SettingsDoubles.h"

namespace settings_test {

inline constexpr const char* kProduct = "SOFTWARE\\Korvalen\\Lumivox";

// The current user's key of a receiver section.
inline std::string ReceiverKey(const std::string& receiver, const std::string& section) {
  return std::string(kProduct) + "\\" + receiver + "\\" + section;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_folder = platform::JoinPath(platform::Root(),
                                  std::string("t-") + info->test_suite_name() + "-" + info->name());
    platform::MakeDirs(m_folder);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
      const char* value = getenv(name);
      m_savedEnv.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", Folder("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Folder("home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", Folder("home/.local/share").c_str(), 1);
    m_traceLevel = glbTraceLevel;
    m_logTraces = glbLogTraces;
    platform::DeleteKeyTree(platform::RegRoot::CurrentUser, "SOFTWARE\\Korvalen");
  }

  void TearDown() override {
    const char* names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"};
    for (size_t i = 0; i < m_savedEnv.size(); ++i) {
      if (m_savedEnv[i])
        setenv(names[i], m_savedEnv[i]->c_str(), 1);
      else
        unsetenv(names[i]);
    }
    glbTraceLevel = m_traceLevel;
    glbLogTraces = m_logTraces;
  }

  // A folder of the test's own, created; Dir ends it with "/", Folder does not.
  std::string Folder(const std::string& name) {
    const std::string path = platform::JoinPath(m_folder, name);
    platform::MakeDirs(path);
    return path;
  }
  std::string Dir(const std::string& name) { return Folder(name) + "/"; }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  static std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // A channel list file's header (version, item count), little-endian.
  static std::string ListHeader(int32_t version, int32_t count) {
    std::string bytes;
    for (int32_t v : {version, count})
      for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((static_cast<uint32_t>(v) >> shift) & 0xFF);
    return bytes;
  }

  std::string m_folder;
  FakeApp m_app;

 private:
  std::vector<std::optional<std::string>> m_savedEnv;
  int m_traceLevel = 1;
  BOOL m_logTraces = FALSE;
};

}  // namespace settings_test
