/*
 * The parent starts each run as a shell command through popen and gathers the values it prints
 * into one vector per key, which the summary functions then reduce to medians, percentiles and
 * ratios. Parent and child share two things: the text of the RESULT lines, written by Report and
 * parsed by RunOnce, and an environment variable with the start time, set by RunOnce and read by
 * MsSinceExec. A change to either needs both ends changed together.
 */
#include "bench/support/InTurn.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace bench_support {

std::string OptionOf(int argc, char** argv, const char* prefix) {
  const size_t n = std::strlen(prefix);
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix, n) == 0) return argv[i] + n;
  return {};
}

std::string ArmOf(int argc, char** argv) { return OptionOf(argc, argv, "--arm="); }

int RoundsOf(int argc, char** argv, int fallback) {
  int rounds = fallback;
  // sscanf leaves `rounds` alone when an argument doesn't match, so "--rounds=x" keeps the
  // fallback; of several matches the last wins, whereas OptionOf takes the first.
  for (int i = 1; i < argc; ++i) (void)std::sscanf(argv[i], "--rounds=%d", &rounds);
  return rounds;
}

void Report(const std::string& key, double value) {
  std::printf("RESULT %s %.6f\n", key.c_str(), value);
  // Into a pipe stdout is block buffered, so without the flush the line would wait for a full
  // buffer or the exit.
  std::fflush(stdout);
}

namespace {

constexpr const char* kExecClockVariable = "LUMIVOX_BENCH_EXEC_NS";

long long MonotonicNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

double MsSinceExec() {
  const char* started = std::getenv(kExecClockVariable);
  if (!started || !*started) return -1;
  return double(MonotonicNs() - std::atoll(started)) / 1e6;
}

std::string MachineLoad() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one, five, fifteen;
  loadavg >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

namespace {

std::string Quoted(const std::string& s) {
  std::string q = "'";
  // A single quote can't be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool RunOnce(const std::string& command, Figures& figures) {
  // steady_clock is the same monotonic clock in every process of the machine.
  setenv(kExecClockVariable, std::to_string(MonotonicNs()).c_str(), 1);
  FILE* child = popen(command.c_str(), "r");
  if (!child) return false;
  char line[512];
  int results = 0;
  while (std::fgets(line, sizeof line, child)) {
    char key[256];
    double value = 0;
    // The width 255 leaves room in `key` for the ending zero. Other output of the child converts
    // fewer than two fields and is skipped.
    if (std::sscanf(line, "RESULT %255s %lf", key, &value) == 2) {
      figures[key].push_back(value);
      ++results;
    }
  }
  // pclose waits for the child and gives its exit status; a clean exit without a RESULT line still
  // counts as a failure.
  return pclose(child) == 0 && results > 0;
}

}  // namespace

Figures RunInTurn(const std::string& self, const std::vector<std::string>& arms, int rounds,
                  const std::vector<std::string>& extra) {
  Figures figures;
  // The program itself, by its real path: in the shell "/proc/self/exe" is the shell.
  std::error_code error;
  // With an error code canonical doesn't throw but returns an empty path, and the command then
  // falls back to `self`.
  const std::string program = std::filesystem::canonical(self, error).string();
  std::string tail;
  for (const std::string& e : extra) tail += " " + Quoted(e);
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < arms.size(); ++i) {
      // The start moves on by one arm each round: with four arms, round 0 runs 0, 1, 2, 3 and
      // round 1 runs 1, 2, 3, 0.
      const std::string& arm = arms[(i + size_t(round)) % arms.size()];
      std::string command =
          Quoted(program.empty() ? self : program) + " --arm=" + Quoted(arm) + tail;
      if (!RunOnce(command, figures))
        std::fprintf(stderr, "run %d of \"%s\" failed\n", round + 1, arm.c_str());
    }
  }
  return figures;
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Nearest rank: the smallest value at least `fraction` of the values do not exceed.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nine values at 0.9 give ceil(8.1) = 9, the largest. The clamp keeps a fraction of 0 from
  // reaching index -1.
  const size_t rank = size_t(std::ceil(fraction * double(values.size())));
  return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

std::string Spread(const std::vector<double>& values) {
  if (values.empty()) return "no runs";
  auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  std::ostringstream out;
  out.precision(4);
  out << Median(values) << " (90th percentile " << Percentile(values, 0.9) << ", " << *lo << "-"
      << *hi << ", " << values.size() << " runs)";
  return out.str();
}

std::string Spread(const Figures& figures, const std::string& key) {
  auto it = figures.find(key);
  return Spread(it == figures.end() ? std::vector<double>{} : it->second);
}

double MedianRatio(const Figures& figures, const std::string& top, const std::string& bottom) {
  auto t = figures.find(top), b = figures.find(bottom);
  if (t == figures.end() || b == figures.end()) return 0;
  const double below = Median(b->second);
  // A bottom median of zero or less also gives 0, which avoids the division.
  return below > 0 ? Median(t->second) / below : 0;
}

}  // namespace bench_support
