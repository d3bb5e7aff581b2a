// Every test process gets its own temporary platform root, removed when the process ends, so
// tests run in parallel without meeting each other or the user's settings.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/threads/WorkerThread.h"

namespace {

// A worker object destroyed with its thread still running frees the members its Run uses under
// it; the base only notices once they are gone. The test during which it happened fails the
// process, so ctest reports it.
class ForgottenStopCheck : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    m_before = platform::WorkerThread::ForgottenStops();
  }
  void OnTestEnd(const ::testing::TestInfo& info) override {
    if (platform::WorkerThread::ForgottenStops() == m_before) return;
    std::fprintf(stderr,
                 "[  FAILED  ] %s.%s: a worker object was destroyed with its thread running (its "
                 "destructor does not stop it with StopAndWait)\n",
                 info.test_suite_name(), info.name());
    m_failed = true;
  }
  bool Failed() const { return m_failed; }

 private:
  int m_before = 0;
  bool m_failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  // A death test's child runs this again in a process of its own, with its parent's
  // environment: it works in its parent's root, which the parent removes.
  bool deathTestChild = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--gtest_internal_run_death_test", 0) == 0) deathTestChild = true;
  ::testing::InitGoogleTest(&argc, argv);
  char pattern[] = "/tmp/lumivox-test-XXXXXX";
  const char* inherited = std::getenv("LUMIVOX_ROOT");
  const bool own = !(deathTestChild && inherited && *inherited);
  const char* root = own ? mkdtemp(pattern) : inherited;
  if (!root) return 2;
  if (own) {
    setenv("LUMIVOX_ROOT", root, 1);
    setenv("XDG_DATA_HOME", (std::string(root) + "/xdg-data").c_str(), 1);
    // Sockets and lock files then go under the root too and are removed with it.
    unsetenv("XDG_RUNTIME_DIR");
  }
  auto* check = new ForgottenStopCheck;  // owned by the listener list
  ::testing::UnitTest::GetInstance()->listeners().Append(check);
  int result = RUN_ALL_TESTS();
  if (check->Failed() && result == 0) result = 1;
  std::error_code ignored;
  if (own) std::filesystem::remove_all(root, ignored);
  return result;
}
