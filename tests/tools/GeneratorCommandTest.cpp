// The generator's command line: what the build passes is checked like any outside input.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// pclose is the one call that yields the child's exit status, so the deleter stores it through the
// pointer. The int must outlive the unique_ptr.
struct PipeCloser {
  int* status;
  void operator()(std::FILE* f) const { *status = pclose(f); }
};

// Runs the generator with the arguments (each quoted); its exit code and what it printed.
int RunGenerator(const std::string& arguments, std::string& output) {
  // Declared outside the block below: the pipe closes at the block's end, and only then is the
  // status filled in.
  int status = -1;
  {
    std::string command = std::string(LUMIVOX_DEMO_GEN) + " " + arguments + " 2>&1";
    std::unique_ptr<std::FILE, PipeCloser> pipe(popen(command.c_str(), "r"), PipeCloser{&status});
    if (!pipe) return -1;
    char buffer[1024];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, got);
  }
  // Without a normal exit there is no exit code; -1 equals none of the codes the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// LUMIVOX_ROOT must be set, as a std::string cannot be built from a null pointer.
std::string Root() { return std::getenv("LUMIVOX_ROOT"); }

TEST(GeneratorCommandLine, RefusesBadArgumentsWithUsage) {
  // Complete, valid arguments, so that in the cases using them only the added option can be
  // refused.
  const std::string out = "--out '" + Root() + "/out' --work '" + Root() + "/work'";
  const struct {
    std::string arguments;
    const char* message;
  } cases[] = {
      {"", "--out and --work are needed"},
      {"--out", "missing value for --out"},
      {out + " --colour blue", "unknown option --colour"},
      {out + " --jobs 0", "--jobs needs a positive number"},
      {out + " --jobs 4x", "--jobs needs a positive number"},
      {out + " --utc-start 2025-02-30T00:00:00Z", "bad --utc-start"},
      {out + " --utc-start yesterday", "bad --utc-start"},
  };
  for (const auto& c : cases) {
    std::string output;
    EXPECT_EQ(RunGenerator(c.arguments, output), 2) << c.arguments;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << ": " << output;
    EXPECT_NE(output.find("usage:"), std::string::npos) << c.arguments;
  }
}

// The arguments are well formed, hence exit code 1 and not the 2 of a usage error. The output
// folder must not hold a demo.ini beforehand.
TEST(GeneratorCommandLine, ReportsAMissingEncoderAndWritesNoSet) {
  std::string output;
  std::string out = Root() + "/out";
  int code = RunGenerator(
      "--out '" + out + "' --work '" + Root() + "/work' --ffmpeg " + "/nonexistent/ffmpeg --jobs 2",
      output);
  EXPECT_EQ(code, 1) << output;
  EXPECT_NE(output.find("/nonexistent/ffmpeg"), std::string::npos) << output;
  std::FILE* ini = std::fopen((out + "/demo.ini").c_str(), "r");
  EXPECT_EQ(ini, nullptr);
  if (ini) std::fclose(ini);
}

}  // namespace
