/*
 * Programs are started with posix_spawn, and their end is collected here. SpawnProcess lets
 * SpawnSetup turn the options into file actions and attributes, builds argv and the merged
 * environment, and gives back a pid. That pid then belongs in WaitForProcess, or in
 * ReapProcessLater when nobody needs the result. Errors travel as errno values in the return
 * value, with 0 for success.
 */
#include "platform/shell/Process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// The file actions and attributes of one spawn, released in every path.
class SpawnSetup {
 public:
  SpawnSetup() {
    // Each init result is kept, because the destructor may destroy only what was really
    // initialised.
    m_actionsOk = posix_spawn_file_actions_init(&m_actions) == 0;
    m_attrOk = posix_spawnattr_init(&m_attr) == 0;
  }
  ~SpawnSetup() {
    if (m_actionsOk) posix_spawn_file_actions_destroy(&m_actions);
    if (m_attrOk) posix_spawnattr_destroy(&m_attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // The child runs file actions in the order they are added here. The redirections must come
  // before the closing step, or a pipe end such as descriptor 7 would be closed before it is
  // copied to 0 or 1.
  int Prepare(const SpawnOptions& options) {
    if (!m_actionsOk || !m_attrOk) return ENOMEM;
    if (int r = Redirect(options.stdinFd, STDIN_FILENO)) return r;
    if (int r = Redirect(options.stdoutFd, STDOUT_FILENO)) return r;
    // Descriptors of other threads may lack close-on-exec (opened between open and fcntl);
    // closing everything above standard error keeps them all out of the child.
    if (int r = posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1)) return r;
    if (!options.workingFolder.empty()) {
      int r = posix_spawn_file_actions_addchdir_np(&m_actions, options.workingFolder.c_str());
      if (r) return r;
    }
    // Blocked and ignored signals survive an exec, so without these two sets the child would
    // inherit them from the calling thread and process.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int r = posix_spawnattr_setsigmask(&m_attr, &none)) return r;
    if (int r = posix_spawnattr_setsigdefault(&m_attr, &all)) return r;
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.newSession) flags |= POSIX_SPAWN_SETSID;
    // The mask, the default signals and the new session take effect only through these flags;
    // setting the values alone changes nothing.
    return posix_spawnattr_setflags(&m_attr, flags);
  }

  const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
  const posix_spawnattr_t* Attributes() const { return &m_attr; }

 private:
  int Redirect(int from, int to) {
    if (from < 0 || from == to) return 0;
    return posix_spawn_file_actions_adddup2(&m_actions, from, to);
  }

  posix_spawn_file_actions_t m_actions;
  posix_spawnattr_t m_attr;
  bool m_actionsOk = false;
  bool m_attrOk = false;
};

// The caller's environment with the given entries added or replacing those of the same name.
std::vector<std::string> MergeEnvironment(const std::vector<std::string>& extra) {
  // The given entries go first and stay as they are. With "LANG=C" in `extra`, an inherited
  // "LANG=de_DE" is dropped while "PATH=..." is appended.
  std::vector<std::string> merged(extra);
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& x : extra)
      if (x.substr(0, x.find('=')) == name) replaced = true;
    if (!replaced) merged.push_back(std::move(entry));
  }
  return merged;
}

// The pointers borrow the strings' own buffers, so `strings` must outlive the result and stay
// unchanged. The closing null ends the list, as exec requires.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

int SpawnProcess(const std::string& program, const std::vector<std::string>& args,
                 const SpawnOptions& options, int& pid) {
  if (program.empty()) return ENOENT;
  SpawnSetup setup;
  if (int r = setup.Prepare(options)) return r;

  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv = Pointers(words);
  std::vector<std::string> environment = MergeEnvironment(options.environment);
  std::vector<char*> envp = Pointers(environment);

  pid_t child = 0;
  // "systemctl" is searched for in PATH; "/usr/bin/env" and "./tool" hold a slash and are taken as
  // paths.
  bool searchPath = program.find('/') == std::string::npos;
  int r = searchPath ? posix_spawnp(&child, program.c_str(), setup.Actions(), setup.Attributes(),
                                    argv.data(), envp.data())
                     : posix_spawn(&child, program.c_str(), setup.Actions(), setup.Attributes(),
                                   argv.data(), envp.data());
  if (r != 0) return r;
  pid = child;
  return 0;
}

int WaitForProcess(int pid, ProcessEnd& end) {
  int status = 0;
  pid_t r;
  // A signal handler can interrupt the wait while the child still runs, so EINTR only means asking
  // again.
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return errno;
  // Starting from a fresh value clears an earlier result. Exit status 3 gives exited true and code
  // 3; a kill by signal 9 gives exited false, code -1 and signal 9.
  end = ProcessEnd();
  if (WIFEXITED(status)) {
    end.exited = true;
    end.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signal = WTERMSIG(status);
  }
  return 0;
}

void ReapProcessLater(int pid) {
  // The pid is copied into the thread, which outlives this call. Nobody else should wait for the
  // same pid, since a child's end can be collected only once.
  std::thread([pid] {
    ProcessEnd ignored;
    WaitForProcess(pid, ignored);
  }).detach();
}

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  // readlink adds no terminating zero and cuts silently, so a result that fills the whole allowed
  // length counts as cut off.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof buffer) - 1) return {};  // none, or cut off
  return std::string(buffer, static_cast<size_t>(n));
}

}  // namespace platform
