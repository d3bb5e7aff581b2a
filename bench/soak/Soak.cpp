// A soak of the TV program: an evening of mixed use on the virtual receivers, driven as a user
// drives it (the remote's keys on the terrestrial receiver), for an hour by default. Each cycle
// is six switches (up and down in turn), a recording, a time shift (played, then left), the
// guide window and the teletext window, the mix of an evening in front of the set.
//
// Around every activity it reads the program's resident memory (and of it the heap's and the
// shared memory's), open descriptors and threads (from /proc), its memory allocator's arenas,
// its live render pipelines (from its trace) and, with --leaks, the GStreamer objects alive by
// type (GStreamer's leaks tracer, asked through SIGUSR1). It prints a line per
// cycle, then per activity the mean change of each figure after the warm-up cycles, and for the
// whole run the growth per hour (a line fitted through the figures after each cycle). Goal:
// at most 5 MB/h after the warm-up, and every activity's GStreamer objects balanced. The
// program gives its allocator's free pages back every five seconds, so a figure taken just after
// a window or a pipeline went may still hold what they freed (the teletext window, the cycle's
// last activity, frees about 15 MB). The growth is therefore taken at rest: each cycle ends with
// the program left alone for longer than that (kRestSeconds), and the figures read then are the
// memory it keeps. The growth just after the last activity is printed beside; it swings by what
// the last window freed.
//
// By default the program runs as on a desktop: on an X display of its own (Xvfb with a window
// manager) with the default renderer, its pictures in the window sinks, and a sound server;
// --offscreen has it paint the pictures itself without a display.
//
//   soak [--minutes N] [--warmup N] [--leaks] [--keep DIR] [--offscreen] [--env NAME=VALUE]...
//
// --keep leaves the program's output and the tracer's log in DIR. The leaks tracer slows the
// program; take the memory figures from a run without it. The program's pid is printed at the
// start, for a heap profiler to attach to (heaptrack -p PID).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/whole/ProgramRig.h"
#include "tests/whole/ScenarioSupport.h"

namespace {

using whole::ProgramRig;
using Clock = std::chrono::steady_clock;

constexpr const char* kRemote = "terrestrial";
constexpr int kStepSeconds = 120;  // a step that takes longer has failed

enum Kind { kSwitch, kRecording, kTimeShift, kGuide, kTeletext, kKinds };
const char* const kKindNames[kKinds] = {"switch", "recording", "time shift", "guide window",
                                        "teletext window"};
const char* const kKindOptions[kKinds] = {"switch", "recording", "timeshift", "guide", "teletext"};

struct Options {
  double minutes = 60;
  int warmup = 3;
  bool leaks = false;
  bool offscreen = false;
  std::string keep;
  std::vector<std::pair<std::string, std::string>> environment;  // for the program
  int only = -1;  // a Kind: that activity alone, over and over
};

// ----- Figures of the program -----

struct Figures {
  double rssMB = 0;
  double anonMB = 0, shmemMB = 0;  // of the resident memory: the heap's and shared memory's
  int fds = 0;
  int threads = 0;
  int pipelines = 0;
  int arenas = 0;  // the memory allocator's
  std::map<std::string, long> objects;  // GStreamer objects alive by type (--leaks)
};

long StatusField(const std::string& status, const char* name) {
  const size_t at = status.find(name);
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + std::strlen(name));
}

int CountEntries(const std::string& folder) {
  int n = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++n;
  return n;
}

// The live pipelines as the program's trace last told them ("Media: render pipeline made, N
// live" and "... freed, N live"), read on from where the last look ended.
class PipelineCount {
 public:
  explicit PipelineCount(const ProgramRig& rig) : m_rig(rig) {}
  int Now() {
    std::string fresh = m_rig.OutputSince(m_position);
    fresh.erase(fresh.rfind('\n') + 1);  // a line not yet ended waits for the next look
    m_position += fresh.size();
    size_t last = std::string::npos;
    for (const char* marker : {"render pipeline made, ", "render pipeline freed, "}) {
      const size_t at = fresh.rfind(marker);
      if (at != std::string::npos && (last == std::string::npos || at > last)) {
        last = at;
        m_count = std::atoi(fresh.c_str() + at + std::strlen(marker));
      }
    }
    return m_count;
  }

 private:
  const ProgramRig& m_rig;
  size_t m_position = 0;
  int m_count = 0;
};

// GStreamer's leaks tracer in the program: SIGUSR1 makes it log every live object into its log
// file, one line each; the count by type of one such census.
class LeaksTracer {
 public:
  explicit LeaksTracer(std::string log) : m_log(std::move(log)) {}
  const std::string& Log() const { return m_log; }

  std::map<std::string, long> Census(pid_t pid) {
    std::map<std::string, long> types;
    const long before = Size();
    if (pid <= 0 || kill(pid, SIGUSR1) != 0) return types;
    // The census is logged in one go from the program's main loop: done once the log has grown
    // and then stood still for a moment.
    long size = before, still = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(kStepSeconds);
    while (Clock::now() < deadline && (size == before || still < 5)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const long now = Size();
      still = now == size ? still + 1 : 0;
      size = now;
    }
    std::ifstream in(m_log, std::ios::binary);
    in.seekg(before);
    for (std::string line; std::getline(in, line);) {
      const size_t at = line.find("object-alive, type-name=(string)");
      if (at == std::string::npos) continue;
      const size_t start = at + std::strlen("object-alive, type-name=(string)");
      ++types[line.substr(start, line.find(',', start) - start)];
    }
    return types;
  }

 private:
  long Size() const {
    struct stat info {};
    return stat(m_log.c_str(), &info) == 0 ? long(info.st_size) : 0;
  }
  std::string m_log;
};

class Probe {
 public:
  Probe(const ProgramRig& rig, LeaksTracer* tracer) : m_pipelines(rig), m_tracer(tracer) {}
  Figures Take(pid_t pid) {
    Figures f;
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string status = whole::ContentOf(proc + "/status");
    f.rssMB = double(StatusField(status, "VmRSS:")) / 1024.0;
  f.anonMB = double(StatusField(status, "RssAnon:")) / 1024.0;
  f.shmemMB = double(StatusField(status, "RssShmem:")) / 1024.0;
    f.threads = int(StatusField(status, "Threads:"));
    f.fds = CountEntries(proc + "/fd");
    f.pipelines = m_pipelines.Now();
  f.arenas = whole::AllocatorArenas(pid);
    if (m_tracer) f.objects = m_tracer->Census(pid);
    return f;
  }

 private:
  PipelineCount m_pipelines;
  LeaksTracer* m_tracer;
};

// ----- The activities -----

void Dwell(int seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }

// Longer than the program's five seconds between two givings back of the allocator's free pages.
constexpr int kRestSeconds = 7;

class Evening {
 public:
  explicit Evening(ProgramRig& rig) : m_rig(rig) {}

  bool Run(Kind kind) {
    switch (kind) {
      case kSwitch: return Switch();
      case kRecording: return Recording();
      case kTimeShift: return TimeShift();
      case kGuide: return Guide();
      case kTeletext: return Teletext();
      default: return false;
    }
  }
  const std::string& Failure() const { return m_failure; }

 private:
  bool Fail(const std::string& what) {
    m_failure = what;
    return false;
  }
  bool Press(const char* key) { return m_rig.PressKeys(kRemote, {key}) || Fail("key press"); }
  bool Trace(const std::string& text, size_t from) {
    return m_rig.WaitForTrace(text, from, kStepSeconds) || Fail("no \"" + text + "\"");
  }

  // Up and down in turn, so every other switch comes back to the first service.
  bool Switch() {
    const size_t mark = m_rig.Mark();
    if (!Press(m_up ? whole::kChannelUp : whole::kChannelDown)) return false;
    m_up = !m_up;
    if (!Trace("Audio mapping success.", mark)) return false;
    Dwell(3);
    return true;
  }

  bool Recording() {
    size_t mark = m_rig.Mark();
    if (!Press(whole::kRecord) || !Trace("Info: StartStopRecord(sRecordFilePath)", mark))
      return false;
    Dwell(10);
    mark = m_rig.Mark();
    if (!Press(whole::kRecord) || !Trace("CDigitalGraph::RunCore End!", mark)) return false;
    // The disc would fill in an hour of recordings.
    for (const std::string& file : ProgramRig::FilesUnder(m_rig.Home(), ".mpg"))
      std::filesystem::remove(file);
    return true;
  }

  // Started, its player comes paused on the growing buffer and is played for a while; then
  // back to the live service.
  bool TimeShift() {
    size_t mark = m_rig.Mark();
    if (!Press(whole::kRed) || !Trace("No OSD available PlayGraph without VMR!", mark))
      return false;
    if (!Press(whole::kPause)) return false;
    Dwell(5);
    mark = m_rig.Mark();
    if (!Press(whole::kRed) || !Trace("Time: StopTShift", mark)) return false;
    Dwell(2);
    return true;
  }

  bool Guide() {
    const size_t mark = m_rig.Mark();
    if (!Press(whole::kGuide) || !Trace("CEpgViewDlg: shown at", mark)) return false;
    Dwell(3);
    if (!Press(whole::kOk)) return false;
    Dwell(2);
    return true;
  }

  bool Teletext() {
    const std::string folder = m_rig.Home() + "/.local/share/Korvalen/Lumivox/VideoText";
    auto pages = [&] { return !ProgramRig::FilesUnder(folder, ".htm").empty(); };
    if (!Press(whole::kText)) return false;
    if (!whole::WaitUntil(pages, kStepSeconds)) return Fail("no teletext page");
    Dwell(2);
    if (!Press(whole::kOk)) return false;
    if (!whole::WaitUntil([&] { return !pages(); }, kStepSeconds))
      return Fail("the teletext window stays");
    return true;
  }

  ProgramRig& m_rig;
  bool m_up = true;
  std::string m_failure;
};

// ----- What is printed -----

struct Sample {
  double hours = 0;
  Figures figures;
};

// Change per hour of a figure over the samples: the slope of the least-squares line.
double PerHour(const std::vector<Sample>& samples, double (*value)(const Figures&)) {
  const double n = double(samples.size());
  if (n < 2) return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const Sample& s : samples) {
    const double y = value(s.figures);
    sx += s.hours;
    sy += y;
    sxx += s.hours * s.hours;
    sxy += s.hours * y;
  }
  const double d = n * sxx - sx * sx;
  return d > 0 ? (n * sxy - sx * sy) / d : 0;
}

// The same, robust to a sample taken at a passing peak (a window just opened): the median of
// the slopes between every two samples.
double MedianPerHour(const std::vector<Sample>& samples, double (*value)(const Figures&)) {
  std::vector<double> slopes;
  for (size_t i = 0; i < samples.size(); ++i)
    for (size_t j = i + 1; j < samples.size(); ++j)
      if (samples[j].hours > samples[i].hours)
        slopes.push_back((value(samples[j].figures) - value(samples[i].figures)) /
                         (samples[j].hours - samples[i].hours));
  if (slopes.empty()) return 0;
  std::nth_element(slopes.begin(), slopes.begin() + long(slopes.size() / 2), slopes.end());
  return slopes[slopes.size() / 2];
}

struct Change {
  int count = 0;
  double rssMB = 0, fds = 0, threads = 0, pipelines = 0;
  std::map<std::string, long> objects;
};

void Add(Change& sum, const Figures& before, const Figures& after) {
  ++sum.count;
  sum.rssMB += after.rssMB - before.rssMB;
  sum.fds += after.fds - before.fds;
  sum.threads += after.threads - before.threads;
  sum.pipelines += after.pipelines - before.pipelines;
  std::map<std::string, long> types = after.objects;
  for (const auto& [type, n] : before.objects) types[type] -= n;
  for (const auto& [type, n] : types)
    if (n != 0) sum.objects[type] += n;
}

void PrintFigures(const char* what, const Figures& f) {
  std::printf("%-28s RSS %7.1f MB (anon %6.1f, shmem %5.1f)  fds %4d  threads %3d  pipelines %d"
              "  arenas %d\n",
              what, f.rssMB, f.anonMB, f.shmemMB, f.fds, f.threads, f.pipelines, f.arenas);
}

// The GStreamer objects an activity left alive (or freed) in all its runs after the warm-up;
// buffers, events and the like still in flight come and go with the live stream.
std::string ObjectBalance(const Change& c) {
  std::string text;
  for (const auto& [type, n] : c.objects)
    if (n != 0) text += " " + type + (n > 0 ? " +" : " ") + std::to_string(n);
  return text.empty() ? " balanced" : text;
}

int Usage() {
  std::fprintf(stderr,
               "usage: soak [--minutes N] [--warmup N] [--leaks] [--keep DIR] [--offscreen]\n"
               "            [--env NAME=VALUE]...\n"
               "            [--only switch|recording|timeshift|guide|teletext]\n");
  return 2;
}

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    if (a == "--minutes" && more)
      o.minutes = std::atof(argv[++i]);
    else if (a == "--warmup" && more)
      o.warmup = std::atoi(argv[++i]);
    else if (a == "--leaks")
      o.leaks = true;
    else if (a == "--offscreen")
      o.offscreen = true;
    else if (a == "--env" && more && std::strchr(argv[i + 1], '=')) {
      const std::string setting = argv[++i];
      const size_t equals = setting.find('=');
      o.environment.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
    }
    else if (a == "--keep" && more)
      o.keep = argv[++i];
    else if (a == "--only" && more) {
      const std::string kind = argv[++i];
      for (int k = 0; k < kKinds; ++k)
        if (kind == kKindOptions[k]) o.only = k;
      if (o.only < 0) return false;
    } else
      return false;
  }
  return o.minutes > 0 && o.warmup >= 0;
}

// The program's output and the tracer's log, where the user asked for them.
void Keep(const Options& o, const ProgramRig& rig, const LeaksTracer* tracer) {
  if (o.keep.empty()) return;
  std::filesystem::create_directories(o.keep);
  std::ofstream(o.keep + "/output.txt", std::ios::binary) << rig.Output();
  if (tracer)
    std::filesystem::copy_file(tracer->Log(), o.keep + "/leaks.log",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return Usage();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  ProgramRig rig;
  for (const auto& [name, value] : o.environment) rig.SetEnvironment(name, value);
  std::unique_ptr<LeaksTracer> tracer;
  if (o.leaks) {
    tracer = std::make_unique<LeaksTracer>(rig.Home() + "/../gst-leaks.log");
    rig.SetEnvironment("GST_TRACERS", "leaks");
    rig.SetEnvironment("GST_LEAKS_TRACER_SIG", "1");
    rig.SetEnvironment("GST_DEBUG", "GST_TRACER:7");
    rig.SetEnvironment("GST_DEBUG_FILE", tracer->Log());
  }
  if (!o.offscreen && (!rig.UseDisplay(1280, 800) || !rig.UseSoundSink())) {
    std::fprintf(stderr, "soak: no display or sound server:\n%s\n", rig.Lines().c_str());
    return 1;
  }
  // Offscreen, the picture is painted by the program itself.
  if (!whole::PrepareUser(rig, false) ||
      (o.offscreen && !rig.SetReceiverDword("Settings\\Graph", "VideoRender", 2)) ||
      !rig.StartTelvana({whole::kTerrestrial}) ||
      !rig.WaitForTrace("Audio mapping success. (1026)", 0, kStepSeconds)) {
    std::fprintf(stderr, "soak: the program did not start:\n%s\n", rig.Lines().c_str());
    return 1;
  }
  const pid_t pid = rig.TelvanaPid();
  std::printf("program %d, %s\n", int(pid), o.offscreen ? "offscreen" : "on the display");
  Dwell(5);
  Probe probe(rig, tracer.get());
  Evening evening(rig);
  std::vector<Kind> cycle = {kSwitch, kSwitch, kRecording, kSwitch, kSwitch, kTimeShift,
                            kGuide,  kSwitch, kSwitch,    kTeletext};
  if (o.only >= 0) cycle.assign(o.only == kSwitch ? 2 : 1, Kind(o.only));
  std::vector<Sample> samples;  // at rest after each cycle past the warm-up
  std::vector<Sample> lastActivity;  // just after each cycle's last activity
  Change changes[kKinds];
  const auto start = Clock::now();
  auto hours = [&] { return std::chrono::duration<double>(Clock::now() - start).count() / 3600; };
  Change wholeCycles;  // from the end of one cycle to the end of the next
  Figures now = probe.Take(pid);
  Figures cycleEnd = now;
  PrintFigures("start", now);
  int cycles = 0;
  bool failed = false;
  while (!failed && hours() * 60 < o.minutes) {
    for (Kind kind : cycle) {
      const Figures before = now;
      if (!evening.Run(kind)) {
        std::fprintf(stderr, "soak: %s failed: %s\n", kKindNames[kind],
                     evening.Failure().c_str());
        failed = true;
        break;
      }
      now = probe.Take(pid);
      if (cycles >= o.warmup) Add(changes[kind], before, now);
    }
    if (failed) break;
    if (cycles > o.warmup) lastActivity.push_back({hours(), now});
    Dwell(kRestSeconds);
    now = probe.Take(pid);
    if (cycles >= o.warmup) Add(wholeCycles, cycleEnd, now);
    cycleEnd = now;
    ++cycles;
    char label[32];
    std::snprintf(label, sizeof label, "cycle %d (%.1f min)", cycles, hours() * 60);
    PrintFigures(label, now);
    if (cycles > o.warmup) samples.push_back({hours(), now});
  }

  std::printf("\nper activity, the mean change of one after %d warm-up cycles:\n", o.warmup);
  for (int k = 0; k < kKinds; ++k) {
    const Change& c = changes[k];
    if (c.count == 0) continue;
    std::printf("%-16s x%-4d RSS %+7.3f MB  fds %+6.2f  threads %+6.2f  pipelines %+5.2f\n",
                kKindNames[k], c.count, c.rssMB / c.count, c.fds / c.count, c.threads / c.count,
                c.pipelines / c.count);
    if (tracer)
      std::printf("%-16s GStreamer objects over all %d:%s\n", "", c.count,
                  ObjectBalance(c).c_str());
  }
  if (wholeCycles.count > 0) {
    const Change& c = wholeCycles;
    std::printf("%-16s x%-4d RSS %+7.3f MB  fds %+6.2f  threads %+6.2f  pipelines %+5.2f\n",
                "whole cycle", c.count, c.rssMB / c.count, c.fds / c.count, c.threads / c.count,
                c.pipelines / c.count);
    if (tracer)
      std::printf("%-16s GStreamer objects over all %d:%s\n", "", c.count,
                  ObjectBalance(c).c_str());
  }
  std::printf("\nper hour after the warm-up, at rest after each cycle (%zu cycles, %.1f min):\n",
              samples.size(),
              samples.size() > 1 ? (samples.back().hours - samples.front().hours) * 60 : 0.0);
  std::printf("RSS %+.1f MB/h  fds %+.1f/h  threads %+.1f/h  pipelines %+.1f/h  (goal: RSS at "
              "most +5 MB/h)\n",
              PerHour(samples, [](const Figures& f) { return f.rssMB; }),
              PerHour(samples, [](const Figures& f) { return double(f.fds); }),
              PerHour(samples, [](const Figures& f) { return double(f.threads); }),
              PerHour(samples, [](const Figures& f) { return double(f.pipelines); }));
  std::printf("of it anon %+.1f MB/h  shmem %+.1f MB/h\n",
              PerHour(samples, [](const Figures& f) { return f.anonMB; }),
              PerHour(samples, [](const Figures& f) { return f.shmemMB; }));
  std::printf("RSS %+.1f MB/h as the median of the slopes between every two cycles (anon %+.1f)\n",
              MedianPerHour(samples, [](const Figures& f) { return f.rssMB; }),
              MedianPerHour(samples, [](const Figures& f) { return f.anonMB; }));
  std::printf("just after each cycle's last activity: RSS %+.1f MB/h, %+.1f MB/h as the median of "
              "the slopes\n",
              PerHour(lastActivity, [](const Figures& f) { return f.rssMB; }),
              MedianPerHour(lastActivity, [](const Figures& f) { return f.rssMB; }));
  PrintFigures("end", now);

  const bool closed = rig.RequestClose() && rig.WaitForExit(kStepSeconds).ended;
  if (!closed) std::fprintf(stderr, "soak: the program did not close\n");
  Keep(o, rig, tracer.get());
  return failed || !closed ? 1 : 0;
}
