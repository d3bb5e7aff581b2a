// lumivox_demo_gen: makes the demo set of transport streams and demo.ini.
//
//   lumivox_demo_gen --out DIR --work DIR [--ffmpeg PROGRAM] [--utc-start YYYY-MM-DDTHH:MM:SSZ]
//                    [--jobs N]
#include <charconv>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Path.h"
#include "tools/demo/DemoIni.h"
#include "tools/demo/DemoSet.h"
#include "tools/demo/DvbTime.h"
#include "tools/demo/Encoder.h"
#include "tools/demo/MultiplexBuilder.h"

namespace {

// The broadcast clock at the start of every loop: fixed, so that the set is the same on
// every build.
constexpr const char* kDefaultUtcStart = "2025-03-14T19:58:00Z";

struct Options {
  std::string out, work, ffmpeg = "ffmpeg", utcStart = kDefaultUtcStart;
  int jobs = int(std::thread::hardware_concurrency());
};

// Exit code 2 marks a bad command line; Fail returns 1 for errors in the work itself.
int Usage(const char* problem) {
  std::fprintf(stderr,
               "lumivox_demo_gen: %s\nusage: lumivox_demo_gen --out DIR --work DIR "
               "[--ffmpeg PROGRAM] [--utc-start YYYY-MM-DDTHH:MM:SSZ] [--jobs N]\n",
               problem);
  return 2;
}

// Every option takes a value, and that is checked before the name, so an unknown option at the
// very end is reported as missing its value. When an option is repeated, the last one wins.
bool ParseOptions(int argc, char** argv, Options& options, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (i + 1 >= argc) {
      problem = "missing value for " + name;
      return false;
    }
    std::string value = argv[++i];
    if (name == "--out") {
      options.out = value;
    } else if (name == "--work") {
      options.work = value;
    } else if (name == "--ffmpeg") {
      options.ffmpeg = value;
    } else if (name == "--utc-start") {
      options.utcStart = value;
    } else if (name == "--jobs") {
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), options.jobs);
      // The number has to use up the whole text: "4x" is refused, as is 0.
      if (ec != std::errc() || end != value.data() + value.size() || options.jobs < 1) {
        problem = "--jobs needs a positive number";
        return false;
      }
    } else {
      problem = "unknown option " + name;
      return false;
    }
  }
  if (options.out.empty() || options.work.empty()) {
    problem = "--out and --work are needed";
    return false;
  }
  return true;
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "lumivox_demo_gen: %s\n", error.c_str());
  return 1;
}

}  // namespace

// Runs in strict stages: check the options, encode everything, build the multiplexes in parallel,
// then write the ini from their results. A failing stage ends the program before the next one
// starts.
int main(int argc, char** argv) {
  Options options;
  std::string problem;
  if (!ParseOptions(argc, argv, options, problem)) return Usage(problem.c_str());
  int64_t utcStart = 0;
  if (!demo::ParseUtc(options.utcStart, utcStart))
    return Usage(("bad --utc-start " + options.utcStart).c_str());
  if (!platform::MakeDirs(options.out)) return Fail("cannot create " + options.out);

  demo::CEncoder encoder(options.ffmpeg, options.work, options.jobs);
  for (const demo::MultiplexDef& mux : demo::DemoSet()) encoder.Queue(mux);
  std::string error;
  // Has to finish before the threads start, because all builders share this encoder.
  if (!encoder.RunAll(error)) return Fail(error);

  // The multiplexes are independent of each other: one thread each.
  const std::vector<demo::MultiplexDef>& set = demo::DemoSet();
  // Sized in advance so that each thread writes only its own elements and needs no lock.
  std::vector<demo::MultiplexResult> results(set.size());
  std::vector<std::string> errors(set.size());
  // char rather than bool: std::vector<bool> packs several flags into one byte, which threads
  // could not write independently.
  std::vector<char> built(set.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < set.size(); ++i) {
    // The index is captured by value because the loop goes on changing it; the rest may be
    // references since main joins the threads before these objects go away.
    threads.emplace_back([&, i] {
      demo::CMultiplexBuilder builder(set[i], encoder, utcStart);
      built[i] = builder.Build(platform::JoinPath(options.out, set[i].name + ".ts"), results[i],
                               errors[i]);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Collects the errors of all failed multiplexes, so one run reports them together.
  for (size_t i = 0; i < set.size(); ++i)
    if (!built[i]) error += errors[i] + "\n";
  if (!error.empty()) return Fail(error);

  // Any failed multiplex has ended the program by now, so the results are complete here.
  std::string ini = demo::DemoIniText(utcStart, results);
  if (!demo::WriteFileAtomically(platform::JoinPath(options.out, "demo.ini"),
                                 std::vector<uint8_t>(ini.begin(), ini.end()), error))
    return Fail(error);
  return 0;
}
