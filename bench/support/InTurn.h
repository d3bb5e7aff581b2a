// Runs the arms of a comparison in turn, each run a process of its own, and sums up: the
// program calls itself with "--arm=NAME" (and the extra arguments); the child does one run and
// prints its figures as lines "RESULT <key> <value>". Which arm goes first alternates from
// round to round, so neither side always meets a cold or a warm machine.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace bench_support {

using Figures = std::map<std::string, std::vector<double>>;

// The value of the first argument that starts with `prefix` (such as "--folder="); empty when
// none does.
std::string OptionOf(int argc, char** argv, const char* prefix);
// The value of "--arm=" among the arguments; empty in the parent.
std::string ArmOf(int argc, char** argv);
// The value of "--rounds=" among the arguments, or `fallback`.
int RoundsOf(int argc, char** argv, int fallback);
// A figure of the child's run, for the parent to collect.
void Report(const std::string& key, double value);
// In a child RunInTurn started: the milliseconds since the parent started it (taken just
// before the process was made, so the program's loading and its libraries count); -1 outside.
double MsSinceExec();
// The machine's load averages as /proc/loadavg has them ("1.00 0.80 0.50"), for printing beside
// the figures: the runs share the machine.
std::string MachineLoad();
// `rounds` rounds of every arm; the figures of all runs by key. A run that fails is said on
// stderr and adds nothing.
Figures RunInTurn(const std::string& self, const std::vector<std::string>& arms, int rounds,
                  const std::vector<std::string>& extra = {});

double Median(std::vector<double> values);
// The median time of `repeats` calls of `work`, in milliseconds.
template <class Work>
double MedianTimeMs(int repeats, Work&& work) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  return Median(times);
}
// Nearest rank: the smallest value that `fraction` of the values do not exceed (0 for none).
double Percentile(std::vector<double> values, double fraction);
// "median (90th percentile p90, min-max, n runs)".
std::string Spread(const std::vector<double>& values);
// The same for the runs of one key; "no runs" when it has none.
std::string Spread(const Figures& figures, const std::string& key);
// The ratio of the medians of two keys; 0 when one is missing.
double MedianRatio(const Figures& figures, const std::string& top, const std::string& bottom);

}  // namespace bench_support
