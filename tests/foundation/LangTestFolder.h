// A program folder of its own for each language test, under the test process's root.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/LangMaster.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"

namespace testing_support {

// Gives each test an empty folder named after it, so files from an earlier run can't leak in. Put
// creates missing parent folders and returns the full path, ready to hand to the code under test.
class LangTestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    m_folder = platform::JoinPath(platform::Root(), "lang-" + name);
    std::filesystem::remove_all(m_folder);
    // Removed as well, so a language file left by one test is not found by the next; a missing
    // file is no error.
    std::filesystem::remove(CLangMaster::GetUserLanguageFile());
    ASSERT_TRUE(platform::MakeDirs(m_folder));
  }
  std::string Put(const std::string& relative, const std::string& text) const {
    std::string path = platform::JoinPath(m_folder, relative);
    platform::MakeDirs(std::filesystem::path(path).parent_path().string());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string Folder() const { return m_folder; }

  std::string m_folder;
};

}  // namespace testing_support
