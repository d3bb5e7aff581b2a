#include "tests/whole/ProgramRig.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/CmdLineParams.h"
#include "foundation/MailboxWriter.h"
#include "foundation/Registry.h"
#include "platform/messages/MessageBus.h"
#include "tests/common/ChildProcess.h"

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

std::string TestFolderName() {
  static int counter = 0;
  return "rig-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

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

std::string ProgramRig::ProgramDir() { return LUMIVOX_PROGRAM_DIR; }

pid_t ProgramRig::Spawn(const std::string& program, const std::vector<std::string>& args,
                        const std::string& folder) {
  int out = open(m_output.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (out < 0) return -1;
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, STDIN_FILENO);
    setenv("LUMIVOX_ROOT", m_root.c_str(), 1);
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_DATA_HOME", (m_home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
    setenv("LUMIVOX_POWER", "dry-run", 1);
    unsetenv("LUMIVOX_DEVICES");
    unsetenv("LUMIVOX_USBIR");
    if (chdir(folder.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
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

bool ProgramRig::SetTraceLevel(int level) {
  const std::string layout = std::string(kGlobalSettingsKey) + "\\Layout";
  bool ok = InRoot(
      [&](std::string&) {
        CRegistry registry;
        // Opening the registry seeds the machine-wide settings; the level goes into them, and
        // into the user's once a start has copied them.
        if (!registry.WriteDWORDLM(layout, "TraceLevel", DWORD(level))) return false;
        if (registry.KeyExists(RegRoot::CurrentUser, kGlobalSettingsKey))
          return bool(registry.WriteDWORD(layout, "TraceLevel", DWORD(level)));
        return true;
      },
      nullptr);
  return ok;
}

bool ProgramRig::StartTelvana(const std::vector<std::string>& args) {
  m_telvana = Spawn(ProgramDir() + "/telvana", args, ProgramDir());
  return m_telvana > 0;
}

pid_t ProgramRig::FindTelvana() const {
  for (pid_t pid : ProcessesUnderRoot())
    if (std::filesystem::path(ExeOf(pid)).filename() == "telvana") return pid;
  return 0;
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
  return WaitForChild(Spawn(ProgramDir() + "/kestrune", args, ProgramDir()), seconds);
}

bool ProgramRig::PressKeys(const std::string& receiver, const std::vector<std::string>& keys,
                           int seconds) {
  const std::string socket = m_root + "/run/ir-" + receiver + ".sock";
  if (!PollUntil(seconds, [&] { return std::filesystem::exists(socket); })) return false;
  std::vector<std::string> args = {receiver};
  args.insert(args.end(), keys.begin(), keys.end());
  ProgramEnd end = WaitForChild(Spawn(ProgramDir() + "/lumivox-irsend", args, m_base), seconds);
  return end.exited && end.code == 0;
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
                                   int durationMinutes, const std::string& file) {
  CCmdLineParams job(deviceCode.c_str());
  job.m_strProductKey = kProductTelvana;
  job.m_nDuration = durationMinutes;
  job.m_strServiceKey = serviceKey;
  job.m_strFile = file;
  std::string command;
  (void)BuildMailboxCmdLine(&job, command);
  return command;
}

std::string ProgramRig::Output() const { return ReadWholeFile(m_output); }

size_t ProgramRig::Mark() const {
  struct stat info {};
  return stat(m_output.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

bool ProgramRig::WaitForTrace(const std::string& text, size_t from, int seconds) {
  return PollUntil(seconds, [&] {
    std::string output = Output();
    return output.size() > from && output.find(text, from) != std::string::npos;
  });
}

bool ProgramRig::WaitForFile(const std::string& path, long long minSize, int seconds) {
  return PollUntil(seconds, [&] {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && info.st_size >= minSize;
  });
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
