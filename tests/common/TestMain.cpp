// Every test process gets its own temporary platform root, removed when the process ends, so
// tests run in parallel without meeting each other or the user's settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  char pattern[] = "/tmp/lumivox-test-XXXXXX";
  const char* root = mkdtemp(pattern);
  if (!root) return 2;
  setenv("LUMIVOX_ROOT", root, 1);
  setenv("XDG_DATA_HOME", (std::string(root) + "/xdg-data").c_str(), 1);
  // Sockets and lock files then go under the root too and are removed with it.
  unsetenv("XDG_RUNTIME_DIR");
  int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return result;
}
