/*
 * Sets up, drives and measures whole-program runs for the scenario tests. Preparation writes
 * settings through the rig before the program starts; the waits then search the output from a mark
 * taken earlier, so older lines cannot satisfy them. The remaining helpers turn results into plain
 * values: recordings, readouts in the output, stored jobs and the allocator's heaps in a process.
 * Most report failure through their return value and leave the assertion to the test.
 */
#include "tests/whole/ScenarioSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <utility>

#include "foundation/CmdLineParams.h"

namespace whole {

bool PrepareUser(ProgramRig& rig, bool pictures) {
  bool ok = rig.SetTraceLevel(4) && rig.SetReceiverDword("Settings\\Control", "FirstStart", 0);
  if (pictures) {
    ok = ok && rig.SetReceiverDword("Settings\\Graph", "VideoRender", 2);
    rig.WatchSinks();
  }
  return ok;
}

bool AllowPointer(ProgramRig& rig) {
  return rig.SetReceiverDword("Settings\\Internal", "MouseControl", 1);
}

bool ClickLandsIn(ProgramRig& rig, int x, int y, const std::string& window) {
  // The mark is taken before the click, so the trace of an earlier click in the same window cannot
  // pass for this one.
  const size_t mark = rig.Mark();
  return rig.ClickAt("terrestrial", x, y) &&
         rig.WaitForLine({"Pointer emulation: button 1 down at", "in \"" + window + "\""}, mark);
}

bool WaitForGuideWindow(ProgramRig& rig, size_t from, ShownWindow& window) {
  const std::string marker = "CEpgViewDlg: shown at ";
  if (!rig.WaitForTrace(marker, from)) return false;
  const std::string output = rig.Output();
  const size_t at = output.find(marker, from);
  // A trace ending in "12,34, 800x600" fills all four fields; fewer parsed numbers give false and
  // may leave the window partly filled.
  return std::sscanf(output.c_str() + at + marker.size(), "%d,%d, %dx%d", &window.x, &window.y,
                     &window.width, &window.height) == 4;
}

void ExpectJobMinutes(const std::string& file, int minutes) {
  // The count-down ends at its first check once its minutes are over, a second later at most.
  const double seconds = ProgramRig::ProbeDuration(file);
  // One minute accepts 60 to 63 seconds, both ends included.
  EXPECT_GE(seconds, minutes * 60.0) << file;
  EXPECT_LE(seconds, minutes * 60.0 + 3.0) << file;
}

std::string JobParameters(const std::string& program, int minutes, const std::string& file,
                          int fileOption, int afterAction) {
  std::string parameters;
  // A failed build yields an empty string, whatever was already written, so callers can test for
  // that.
  if (!BuildJobParameters(parameters, minutes, kTerrestrial, program, kProductTelvana,
                          kAntenneEinsKey, file, fileOption, afterAction, 0, 0))
    parameters.clear();
  return parameters;
}

std::string JobsFolder(const ProgramRig& rig) {
  const std::string folder = rig.Home() + "/jobs/";
  std::filesystem::create_directories(folder);
  return folder;
}

platform::TaskStore JobStore(const ProgramRig& rig) {
  platform::TaskStoreOptions options;
  options.folder = rig.Root() + "/tasks";
  options.managerPresent = false;
  options.wakeArmable = false;
  return platform::TaskStore(std::move(options));
}

std::vector<PlayReadout> PlayReadouts(const std::string& output, size_t from) {
  static const std::regex line(
      R"re(CPlayGraph shows (\d+):(\d\d):(\d\d) / (\d+):(\d\d):(\d\d) (\S+))re");
  std::vector<PlayReadout> readouts;
  // substr throws when its start lies past the end, so a `from` beyond the output is clamped and
  // gives no readouts.
  const std::string part = output.substr(std::min(from, output.size()));
  for (std::sregex_iterator it(part.begin(), part.end(), line), end; it != end; ++it) {
    const std::smatch& m = *it;
    // Takes three neighbouring groups as hours, minutes and seconds: "0:01:05 / 1:00:00 Paused"
    // becomes 65, 3600 and "Paused".
    auto seconds = [&](int first) {
      return std::stoi(m[first]) * 3600 + std::stoi(m[first + 1]) * 60 + std::stoi(m[first + 2]);
    };
    readouts.push_back({seconds(1), seconds(4), m[7]});
  }
  return readouts;
}

std::string ContentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Reads to the end of the stream instead of asking for a size, which files under /proc report as
  // 0. A file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

long long SizeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is returned.
std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool StartWatching(ProgramRig& rig) {
  // The operands run left to right: settings are in place before the start, and the mark is taken
  // only after the audio trace has come.
  return PrepareUser(rig, true) && rig.StartTelvana({kTerrestrial}) &&
         rig.WaitForTrace("Audio mapping success. (1026)") && rig.WaitForPicture(rig.Mark());
}

int AllocatorArenas(pid_t pid) {
  // An arena's first heap is aligned to its largest size and begins with a header whose first
  // word points just past itself (at the arena's state) and whose second (the previous heap of
  // the arena) is null.
  constexpr uintptr_t kHeapMax = uintptr_t(64) << 20;
  const std::string proc = "/proc/" + std::to_string(pid);
  const int mem = open((proc + "/mem").c_str(), O_RDONLY);
  if (mem < 0) return 0;
  int arenas = 1;  // the main one, in the program's data segment
  std::istringstream maps(ContentOf(proc + "/maps"));
  for (std::string line; std::getline(maps, line);) {
    uintptr_t start = 0, end = 0;
    char rights[5] = {};
    int named = -1;
    // %n is not counted in sscanf's result, so 3 means both addresses and the rights were read.
    // Text left after the inode is a name such as "[heap]", and that mapping is skipped.
    if (std::sscanf(line.c_str(), "%lx-%lx %4s %*s %*s %*s %n", &start, &end, rights, &named) < 3 ||
        std::string(rights) != "rw-p" || (named >= 0 && size_t(named) < line.size()))
      continue;
    // Rounds the start up to a 64 MB boundary: 0x5000000 becomes 0x8000000, while 0x8000000 stays.
    // One mapping can span several heaps, hence the steps.
    for (uintptr_t at = (start + kHeapMax - 1) / kHeapMax * kHeapMax; at < end; at += kHeapMax) {
      uintptr_t header[2] = {};
      // A heap that continues an arena points to its predecessor, so the null check counts an
      // arena once. A failed or short read does not count.
      if (pread(mem, header, sizeof header, off_t(at)) == off_t(sizeof header) &&
          header[0] > at && header[0] <= at + 256 && header[1] == 0)
        ++arenas;
    }
  }
  close(mem);
  return arenas;
}

size_t CountOf(const std::string& text, const std::string& piece) {
  size_t count = 0;
  // Advancing by one character counts overlapping matches too: "aa" stands twice in "aaa".
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++count;
  return count;
}

}  // namespace whole
