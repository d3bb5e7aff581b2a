#include "tests/whole/ProgramRig.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string_view>
#include <thread>

#include "foundation/CmdLineParams.h"
#include "foundation/system/MailboxWriter.h"
#include "foundation/system/Registry.h"
#include "platform/messages/MessageBus.h"
#include "tests/common/ChildProcess.h"
#include "tests/whole/RemoteKeys.h"

namespace whole {
namespace {

using Clock = std::chrono::steady_clock;

// Polls `done` every 100 ms until it holds or the seconds have passed.
template <typename Done>
bool PollUntil(int seconds, Done done) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

ProgramEnd EndOf(int status) {
  ProgramEnd end;
  end.ended = true;
  end.exited = WIFEXITED(status);
  if (end.exited) end.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

// Waits for a child of this process, at most the seconds.
ProgramEnd WaitForChild(pid_t pid, int seconds) {
  ProgramEnd end;
  if (pid <= 0) return end;
  (void)PollUntil(seconds, [&] {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) end = EndOf(status);
    if (r < 0 && errno == ECHILD) end.ended = true;  // not ours, or already reaped
    return end.ended;
  });
  return end;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The environment of a process, one "NAME=value" a string; empty when unreadable.
std::vector<std::string> EnvironmentOf(pid_t pid) {
  std::vector<std::string> entries;
  std::string all = ReadWholeFile("/proc/" + std::to_string(pid) + "/environ");
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    entries.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

std::string ExeOf(pid_t pid) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return error ? std::string() : target.string();
}

// The first sanitizer report in a program's output (a data race or lock-order inversion of the
// thread sanitizer, a memory fault of the address sanitizer), up to its summary line; empty when
// there is none.
std::string FirstSanitizerReport(const std::string& output) {
  size_t start = std::string::npos;
  for (const char* mark : {"WARNING: ThreadSanitizer:", "ERROR: AddressSanitizer:"})
    start = std::min(start, output.find(mark));
  if (start == std::string::npos) return {};
  const size_t summary = output.find("SUMMARY: ", start);
  const size_t end = summary == std::string::npos ? output.size() : output.find('\n', summary);
  return output.substr(start, std::min<size_t>(end - start, 20000));
}

std::string TestFolderName() {
  static int counter = 0;
  return "rig-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, int seconds) { return PollUntil(seconds, done); }

ProgramRig::ProgramRig() {
  // The test process's own temporary root (tests/common) holds the rigs' folders.
  const char* parent = std::getenv("LUMIVOX_ROOT");
  m_base = std::string(parent && *parent ? parent : "/tmp") + "/" + TestFolderName();
  m_root = m_base + "/root";
  m_home = m_base + "/home";
  m_output = m_base + "/output.txt";
  std::filesystem::create_directories(m_root);
  std::filesystem::create_directories(m_home);
  std::ofstream(m_output).flush();
}

ProgramRig::~ProgramRig() {
  // The programs' sanitizer reports go only into their output, which goes with the rig: one
  // fails the test, whatever the test looked at.
  const std::string report = FirstSanitizerReport(Output());
  if (!report.empty()) ADD_FAILURE() << "A program of the rig reported:\n" << report;
  // Whatever still runs under the root goes, then the children are reaped.
  for (int round = 0; round < 3; ++round) {
    std::vector<pid_t> running = ProcessesUnderRoot();
    if (running.empty()) break;
    for (pid_t pid : running) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  std::error_code ignored;
  std::filesystem::remove_all(m_base, ignored);
}

std::string ProgramRig::ProgramDir() {
  return std::filesystem::path(TELVANA_PROGRAM).parent_path().string();
}

// The environment the rig's programs run in: the test's own, with the rig's root, home and
// settings for a program without a desktop session.
std::vector<std::string> ProgramRig::ChildEnvironment() const {
  std::map<std::string, std::string> variables;
  for (char** variable = environ; *variable; ++variable) {
    const std::string text = *variable;
    const size_t equals = text.find('=');
    if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
  }
  variables["LUMIVOX_ROOT"] = m_root;
  variables["HOME"] = m_home;
  variables["XDG_DATA_HOME"] = m_home + "/.local/share";
  variables["XDG_CONFIG_HOME"] = m_home + "/.config";
  variables.erase("XDG_RUNTIME_DIR");
  variables["QT_QPA_PLATFORM"] = "offscreen";
#if defined(__SANITIZE_ADDRESS__)
  // This compiler's address sanitizer does not hold its allocator across a fork: a web engine
  // process forked from the instrumented program now and then hangs before its exec, and the
  // program with it. Under the sanitizer the web engine runs its pages in the program's process.
  variables["QTWEBENGINE_CHROMIUM_FLAGS"] = "--no-sandbox --disable-gpu --single-process";
#else
  variables["QTWEBENGINE_CHROMIUM_FLAGS"] = "--no-sandbox --disable-gpu";
#endif
  variables["LUMIVOX_POWER"] = "dry-run";
  variables.erase("LUMIVOX_DEVICES");
  variables.erase("LUMIVOX_USBIR");
  for (const auto& [name, value] : m_environment) variables[name] = value;
  // Under the address sanitizer: the web engine's own code frees some of its objects with
  // another size than it made them with when a page goes, which would stop the program at
  // its end.
  if (const auto asan = variables.find("ASAN_OPTIONS"); asan != variables.end())
    asan->second += ":new_delete_type_mismatch=0";
  std::vector<std::string> environment;
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  return environment;
}

pid_t ProgramRig::Spawn(const std::string& program, const std::vector<std::string>& args,
                        const std::string& folder) {
  int out = open(m_output.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The environment is made here: between fork and exec the child of a process with threads
  // may only make system calls (another thread may have held the allocator's lock at the fork).
  std::vector<std::string> variables = ChildEnvironment();
  std::vector<char*> envp;
  for (auto& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, STDIN_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(out);
  return pid;
}

std::vector<pid_t> ProgramRig::ProcessesUnderRoot() const {
  std::vector<pid_t> found;
  const std::string mark = "LUMIVOX_ROOT=" + m_root;
  DIR* proc = opendir("/proc");
  if (!proc) return found;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end || pid == getpid()) continue;
    for (const std::string& variable : EnvironmentOf(pid_t(pid)))
      if (variable == mark) {
        found.push_back(pid_t(pid));
        break;
      }
  }
  closedir(proc);
  return found;
}

bool ProgramRig::InRoot(const std::function<bool(std::string&)>& fn, std::string* result) {
  const std::string root = m_root;
  testing_support::ChildProcess child([&fn, root](testing_support::ChildProcess& self) {
    setenv("LUMIVOX_ROOT", root.c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    std::string text;
    bool ok = fn(text);
    self.Tell(text);
    return ok ? 0 : 1;
  });
  std::string text = child.ReadLine();
  if (result) *result = text;
  return child.Wait() == 0;
}

bool ProgramRig::WriteDword(const std::string& key, const std::string& name, DWORD value,
                            bool machine) {
  return InRoot(
      [&](std::string&) {
        CRegistry registry;
        return bool(machine ? registry.WriteDWORDLM(key, name, value)
                            : registry.WriteDWORD(key, name, value));
      },
      nullptr);
}

bool ProgramRig::WriteString(const std::string& key, const std::string& name,
                             const std::string& value) {
  return InRoot([&](std::string&) { return bool(CRegistry().WriteString(key, name, value)); },
                nullptr);
}

bool ProgramRig::ReadDword(const std::string& key, const std::string& name, DWORD& value) {
  std::string text;
  if (!InRoot(
          [&](std::string& out) {
            DWORD read = 0;
            if (!CRegistry().ReadDWORD(key, name, read)) return false;
            out = std::to_string(read);
            return true;
          },
          &text))
    return false;
  value = DWORD(std::stoul(text));
  return true;
}

bool ProgramRig::ReadString(const std::string& key, const std::string& name,
                            std::string& value) {
  return InRoot([&](std::string& out) { return bool(CRegistry().ReadString(key, name, out)); },
                &value);
}

namespace {

// The receivers' keys of the user's settings under the product key.
std::vector<std::string> ReceiverKeys() {
  std::vector<std::string> receivers;
  platform::RegKey key;
  if (platform::RegKey::Open(RegRoot::CurrentUser, kProductKey, key) != platform::REG_OK)
    return receivers;
  std::string child;
  for (DWORD i = 0; key.EnumKey(i, child) == platform::REG_OK; ++i)
    if (child != "Settings" && child != "CmdLine") receivers.push_back(child);
  return receivers;
}

}  // namespace

bool ProgramRig::SetReceiverDword(const std::string& section, const std::string& name,
                                  DWORD value) {
  return InRoot(
      [&](std::string&) {
        // Opening the registry seeds the machine-wide settings.
        CRegistry registry;
        const std::string product = kProductKey;
        if (!registry.WriteDWORDLM(product + "\\.Default\\" + section, name, value))
          return false;
        for (const std::string& receiver : ReceiverKeys())
          if (!registry.WriteDWORD(product + "\\" + receiver + "\\" + section, name, value))
            return false;
        return true;
      },
      nullptr);
}

bool ProgramRig::ReadReceiverDword(const std::string& section, const std::string& name,
                                   DWORD& value) {
  std::string text;
  if (!InRoot(
          [&](std::string& out) {
            for (const std::string& receiver : ReceiverKeys()) {
              DWORD read = 0;
              if (CRegistry().ReadDWORD(std::string(kProductKey) + "\\" + receiver + "\\" +
                                            section,
                                        name, read)) {
                out = std::to_string(read);
                return true;
              }
            }
            return false;
          },
          &text))
    return false;
  value = DWORD(std::stoul(text));
  return true;
}

bool ProgramRig::SetTraceLevel(int level) {
  return SetReceiverDword("Settings\\Layout", "TraceLevel", DWORD(level));
}

void ProgramRig::SetEnvironment(const std::string& name, const std::string& value) {
  m_environment.emplace_back(name, value);
}

bool ProgramRig::StartTelvana(const std::vector<std::string>& args) {
  m_telvana = Spawn(TELVANA_PROGRAM, args, ProgramDir());
  return m_telvana > 0;
}

pid_t ProgramRig::FindTelvana() const {
  for (pid_t pid : ProcessesUnderRoot())
    if (std::filesystem::path(ExeOf(pid)).filename() == "telvana") return pid;
  return 0;
}

bool ProgramRig::TelvanaHasOpen(const std::string& path) const {
  const pid_t pid = m_telvana > 0 ? m_telvana : FindTelvana();
  if (pid <= 0) return false;
  std::error_code error;
  const auto wanted = std::filesystem::canonical(path, error);
  if (error) return false;
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(it->path(), linkError) == wanted) return true;
  }
  return false;
}

bool ProgramRig::RequestClose() {
  const pid_t pid = m_telvana > 0 ? m_telvana : FindTelvana();
  if (pid <= 0) return false;
  return InRoot(
      [pid](std::string&) {
        auto bus = platform::MessageBus::Open([](const platform::BusMessage&) {});
        return bus && bus->SendTo(pid, "MSG_Zorb-BDA", 0, 0);
      },
      nullptr);
}

ProgramEnd ProgramRig::WaitForExit(int seconds) {
  if (m_telvana > 0) {
    ProgramEnd end = WaitForChild(m_telvana, seconds);
    if (end.ended) m_telvana = 0;
    return end;
  }
  // One that Kestrune started is not our child: it has ended when it is gone.
  ProgramEnd end;
  end.ended = PollUntil(seconds, [this] { return FindTelvana() == 0; });
  return end;
}

void ProgramRig::KillTelvana() {
  const pid_t pid = m_telvana > 0 ? m_telvana : FindTelvana();
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  if (pid == m_telvana) {
    (void)WaitForChild(pid, kDefaultWaitSeconds);
    m_telvana = 0;
  } else {
    (void)PollUntil(kDefaultWaitSeconds, [this] { return FindTelvana() == 0; });
  }
}

ProgramEnd ProgramRig::RunKestrune(const std::vector<std::string>& args, int seconds) {
  return WaitForChild(Spawn(KESTRUNE_PROGRAM, args, ProgramDir()), seconds);
}

bool ProgramRig::IrSend(const std::vector<std::string>& options, const std::string& receiver,
                        const std::vector<std::string>& keys, int seconds, int pauseMs) {
  const std::string socket = m_root + "/run/ir-" + receiver + ".sock";
  if (!PollUntil(seconds, [&] { return std::filesystem::exists(socket); })) return false;
  // Keys come no faster than lumivox-irsend sends a row of them, as a hand presses them: a
  // receiver takes a new press only some time after the last one.
  std::this_thread::sleep_until(m_lastPress + std::chrono::milliseconds(kKeyPauseMs));
  std::vector<std::string> args = options;
  args.insert(args.end(), {"-p", std::to_string(pauseMs), receiver});
  args.insert(args.end(), keys.begin(), keys.end());
  ProgramEnd end = WaitForChild(Spawn(LUMIVOX_IRSEND, args, m_base), seconds);
  m_lastPress = std::chrono::steady_clock::now();
  return end.exited && end.code == 0;
}

bool ProgramRig::PressKeys(const std::string& receiver, const std::vector<std::string>& keys,
                           int seconds, int pauseMs) {
  return IrSend({}, receiver, keys, seconds, pauseMs);
}

namespace {

// The frames of a held key come this far apart: the program drops the first repeat (it comes
// within half a second of the press) and takes every later one, with room for the machine's
// delays either way.
constexpr int kHeldFrameMs = 300;

// How far the pointer goes for the n-th move since a fresh press (the program's acceleration):
// 4 pixels for the first three, 5 for two more, 15 for three more, then 50.
int PointerStep(int n) { return n <= 3 ? 4 : n <= 5 ? 5 : n <= 8 ? 15 : 50; }

}  // namespace

bool ProgramRig::SwitchPointerMode(const std::string& receiver) {
  return PressKeys(receiver, {kYellow});
}

bool ProgramRig::MovePointer(const std::string& receiver, const char* key, int distance) {
  int gone = 0;
  while (distance - gone >= PointerStep(1)) {
    // The most moves of one press that stay within the distance.
    int moves = 0, covered = 0;
    while (gone + covered + PointerStep(moves + 1) <= distance) covered += PointerStep(++moves);
    // A press moves once, and a held key once more for each frame after the first repeat.
    const std::vector<std::string> options =
        moves == 1 ? std::vector<std::string>{}
                   : std::vector<std::string>{"-r", std::to_string(moves), "-i",
                                              std::to_string(kHeldFrameMs)};
    if (!IrSend(options, receiver, {key}, kDefaultWaitSeconds)) return false;
    gone += covered;
  }
  return true;
}

bool ProgramRig::PointerAt(size_t from, int& x, int& y) const {
  // The last position traced after `from`, once no move has come for half a second.
  static constexpr std::string_view kAt = "Pointer emulation: pointer at ";
  bool found = false;
  int quiet = 0;
  const bool rested = WaitInOutput(from, 15, [&](std::string& partial) {
    size_t start = 0;
    bool moved = false;
    for (size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
      const size_t at = partial.find(kAt, start);
      if (at == std::string::npos || at > end) continue;
      moved = std::sscanf(partial.c_str() + at + kAt.size(), "%d,%d", &x, &y) == 2 || moved;
    }
    partial.erase(0, start);  // kept: a line not yet ended
    found = found || moved;
    quiet = moved ? 0 : quiet + 1;
    return found && quiet >= 5;
  });
  return rested;
}

bool ProgramRig::ClickAt(const std::string& receiver, int x, int y) {
  // A first step left shows where the pointer is; then each round moves by what is left, and the
  // program's own report of the pointer corrects a move the machine's delays made longer or
  // shorter than planned.
  size_t mark = Mark();
  if (!PressKeys(receiver, {kLeft})) return false;
  for (int round = 0; round < 6; ++round) {
    int atX = 0, atY = 0;
    if (!PointerAt(mark, atX, atY)) return false;
    const int dx = x - atX, dy = y - atY;
    if (std::abs(dx) < PointerStep(1) && std::abs(dy) < PointerStep(1))
      return PressKeys(receiver, {kOk});
    mark = Mark();
    if (!MovePointer(receiver, dx >= 0 ? kRight : kLeft, std::abs(dx)) ||
        !MovePointer(receiver, dy >= 0 ? kDown : kUp, std::abs(dy)))
      return false;
  }
  return false;
}

bool ProgramRig::WriteMailbox(const std::string& command) {
  return InRoot(
      [&](std::string&) {
        std::string key = std::string(kProductKey) + "\\CmdLine";
        return WriteMailboxCommand(key.c_str(), command) == MailboxWrite::Written;
      },
      nullptr);
}

std::string ProgramRig::MailboxJob(const std::string& deviceCode, const std::string& serviceKey,
                                   int durationMinutes, const std::string& file,
                                   long long jobTime) {
  CCmdLineParams job(deviceCode.c_str());
  job.m_tJobTime = jobTime;
  job.m_strProductKey = kProductTelvana;
  job.m_nDuration = durationMinutes;
  job.m_strServiceKey = serviceKey;
  job.m_strFile = file;
  std::string command;
  (void)BuildMailboxCmdLine(&job, command);
  return command;
}

std::string ProgramRig::Output() const { return ReadWholeFile(m_output); }

std::string ProgramRig::OutputSince(size_t from) const {
  std::ifstream in(m_output, std::ios::binary);
  in.seekg(std::streamoff(from));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string ProgramRig::Lines(const std::string& text) const {
  std::istringstream in(Output());
  std::string lines;
  for (std::string line; std::getline(in, line);)
    if (line.find(text) != std::string::npos && line.find(" basesink ") == std::string::npos)
      lines += line + "\n";
  return lines;
}

size_t ProgramRig::Mark() const {
  struct stat info {};
  return stat(m_output.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

// Polls the output from `from` on until `found` holds for what has come so far; `found` may
// drop the start of the text it was given (what it will not need again).
bool ProgramRig::WaitInOutput(size_t from, int seconds,
                              const std::function<bool(std::string&)>& found) const {
  // Each look reads only what came since the last one.
  std::ifstream in(m_output, std::ios::binary);
  std::string text;
  size_t position = from;
  return PollUntil(seconds, [&] {
    in.clear();
    in.seekg(std::streamoff(position));
    std::string fresh((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    position += fresh.size();
    text += fresh;
    return found(text);
  });
}

bool ProgramRig::WaitForTrace(const std::string& text, size_t from, int seconds) {
  return WaitInOutput(from, seconds, [&](std::string& window) {
    if (window.find(text) != std::string::npos) return true;
    // Kept: a tail that may hold the text's start.
    if (window.size() > text.size()) window.erase(0, window.size() - text.size());
    return false;
  });
}

bool ProgramRig::WaitForLine(const std::vector<std::string>& pieces, size_t from, int seconds) {
  return WaitInOutput(from, seconds, [&](std::string& partial) {
    size_t start = 0;
    for (size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string_view line(partial.data() + start, end - start);
      if (std::all_of(pieces.begin(), pieces.end(),
                      [&](const std::string& piece) { return line.find(piece) != line.npos; }))
        return true;
    }
    partial.erase(0, start);  // kept: a line not yet ended
    return false;
  });
}

void ProgramRig::WatchSinks() {
  // GStreamer's own debug output: its base sink traces every buffer it renders, with the
  // sink's name (the software picture sink "appsinkN"; the sound sink's name holds "audio").
  SetEnvironment("GST_DEBUG", "basesink:5");
  SetEnvironment("GST_DEBUG_NO_COLOR", "1");
}

bool ProgramRig::WaitForPicture(size_t from, int seconds) {
  return WaitForLine({":<appsink", "> rendering object"}, from, seconds);
}

bool ProgramRig::WaitForSound(size_t from, int seconds) {
  return WaitForLine({"audio", "> rendering object"}, from, seconds);
}

bool ProgramRig::WaitForFile(const std::string& path, long long minSize, int seconds) {
  return PollUntil(seconds, [&] {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && info.st_size >= minSize;
  });
}

std::string ProgramRig::WaitForFileUnder(const std::string& folder, const std::string& suffix,
                                         long long minSize, int seconds) {
  std::string found;
  (void)PollUntil(seconds, [&] {
    for (const std::string& file : FilesUnder(folder, suffix)) {
      struct stat info {};
      if (stat(file.c_str(), &info) == 0 && info.st_size >= minSize) {
        found = file;
        return true;
      }
    }
    return false;
  });
  return found;
}

int ProgramRig::RunTool(const std::vector<std::string>& argv, std::string* output) {
  int fds[2];
  if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> words = argv;
  // Made before the fork: the child only makes system calls before its exec.
  std::vector<char*> args;
  for (auto& word : words) args.push_back(word.data());
  args.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvp(args[0], args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, size_t(n));
  close(fds[0]);
  if (output) *output = text;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::vector<std::string> ProgramRig::ProbeStreams(const std::string& file) {
  std::string text;
  std::vector<std::string> streams;
  if (RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of",
               "default=nw=1", file},
              &text) != 0)
    return streams;
  // "codec_name=...", then "codec_type=..." of each stream.
  std::istringstream in(text);
  std::string name;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("codec_name=", 0) == 0) name = line.substr(11);
    if (line.rfind("codec_type=", 0) == 0) streams.push_back(line.substr(11) + " " + name);
  }
  std::sort(streams.begin(), streams.end());
  return streams;
}

double ProgramRig::ProbeDuration(const std::string& file) {
  std::string text;
  if (RunTool({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
               file},
              &text) != 0)
    return -1;
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? -1 : seconds;
}

long ProgramRig::DecodedFrames(const std::string& file, const std::string& type) {
  std::string text;
  const std::string stream = type == "audio" ? "a:0" : "v:0";
  if (RunTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", stream,
               "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", file},
              &text) != 0)
    return -1;
  char* end = nullptr;
  long frames = std::strtol(text.c_str(), &end, 10);
  return end == text.c_str() ? -1 : frames;
}

std::vector<std::string> ProgramRig::FilesUnder(const std::string& folder,
                                                const std::string& suffix) {
  std::vector<std::string> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(error) && name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace whole
