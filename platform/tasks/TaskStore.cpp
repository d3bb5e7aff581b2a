/*
 * Planned jobs are kept as job files and, when a systemd user manager runs, armed as a timer and a
 * service unit each. Save writes the job file first and then the units, and takes both back if
 * arming fails; Remove disarms first and deletes the file last. Loading, listing and searching
 * read only the job files, while MarkHandedOver rewrites a job file without touching its units. A
 * store copies the process-wide default options under a lock when it is made without its own.
 */
#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <mutex>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/shell/UserFolders.h"
#include "platform/tasks/Tasks_p.h"
#include "platform/trace/Trace.h"

namespace platform {
namespace {

constexpr size_t kMaxJobName = 200;
constexpr const char* kJobSuffix = ".job";

// Guards Defaults(). Both are created on first use, so they also work for a store made during
// static initialisation.
std::mutex& DefaultsLock() {
  static std::mutex lock;
  return lock;
}
TaskStoreOptions& Defaults() {
  static TaskStoreOptions options;
  return options;
}

bool EndsWithJob(const std::string& name) {
  const size_t n = std::char_traits<char>::length(kJobSuffix);
  // Without this check a shorter name would put the start of the comparison before the string.
  if (name.size() < n) return false;
  // Only the name is lowered, so the suffix constant must stay in lower case. "News.JOB" matches.
  return std::equal(name.end() - n, name.end(), kJobSuffix,
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool HasControlCharacter(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// The temporary name carries the process id: two programs saving the same job never share it.
int ReplaceFile(const std::string& path, const std::string& text) {
  // Mode 0600 keeps job files and units readable by their user only.
  return platform::WriteFileReplacing(path, text, 0600, path + ".new-" + std::to_string(getpid()));
}

// A regular file of at most kMaxTaskFileSize bytes. 0, ENOENT, or EINVAL for anything else.
int ReadJobFile(const std::string& path, std::string& text) {
  // A symbolic link in place of the job file is not followed; the open fails and gives EINVAL.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? ENOENT : EINVAL;
  struct stat info{};
  int error = 0;
  // The check is made on the open descriptor, so it holds for the very file that is read even if
  // the path is replaced meanwhile.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > static_cast<off_t>(kMaxTaskFileSize)) {
    error = EINVAL;
  } else {
    text.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    // One read may return fewer bytes than asked. If the file became shorter since the size was
    // taken, the text is cut to what arrived.
    while (done < text.size()) {
      const ssize_t n = read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    text.resize(done);
  }
  close(fd);
  return error;
}

// Removes a file; true when it was there.
bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

}  // namespace

// Goes by the effective user id, not by the environment; empty when the password database has no
// entry for it.
std::string TaskAccountName() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found ||
      !found->pw_name)
    return {};
  return found->pw_name;
}

// "News" and "News.job" both give "News". An empty result marks an unusable name: ".job" has
// nothing before the suffix, a slash would lead out of the job folder, and a leading dot would
// make a hidden file.
std::string TaskJobName(const std::string& name) {
  std::string job = EndsWithJob(name) ? name.substr(0, name.size() - 4) : name;
  if (job.empty() || job.size() > kMaxJobName || job.front() == '.' ||
      job.find('/') != std::string::npos || HasControlCharacter(job))
    return {};
  return job;
}

// The defaults are copied while the lock is held, and the lock is released before the other
// constructor runs its slower detection of the manager.
TaskStore::TaskStore() : TaskStore([] {
  std::lock_guard<std::mutex> lock(DefaultsLock());
  return Defaults();
}()) {}

TaskStore::TaskStore(TaskStoreOptions options) : m_options(std::move(options)) {
  if (m_options.folder.empty()) m_options.folder = JoinPath(Root(), "tasks");
  if (m_options.unitFolder.empty()) m_options.unitFolder = JoinPath(ConfigHomeFolder(), "systemd/user");
  bool detectedWake = false;
  // A preset answer skips the detection altogether. With managerPresent set to true and
  // wakeArmable unset, detectedWake stays false and so does m_wakeArmable.
  m_managerPresent = m_options.managerPresent ? *m_options.managerPresent
                                              : DetectUserManager(detectedWake);
  m_wakeArmable = m_managerPresent && m_options.wakeArmable.value_or(detectedWake);
}

// Affects stores made afterwards; existing ones keep their own copy.
void TaskStore::SetDefaultOptions(TaskStoreOptions options) {
  std::lock_guard<std::mutex> lock(DefaultsLock());
  Defaults() = std::move(options);
}

// An unusable name would leave just ".job" as the file name, so callers check the name first.
std::string TaskStore::JobPath(const std::string& name) const {
  return JoinPath(m_options.folder, TaskJobName(name) + kJobSuffix);
}

// WriteUnits and Disarm both find the units by this name. If the scheme changes, units already
// written under the old name are no longer found and stay armed.
std::string TaskStore::UnitName(const std::string& name, const char* suffix) const {
  return "lumivox-" + RootHash() + "-" + EscapeUnitName(TaskJobName(name)) + suffix;
}

int TaskStore::List(std::vector<std::string>& names) const {
  names.clear();
  DIR* dir = opendir(m_options.folder.c_str());
  // A folder that does not exist yet is an empty list, not an error.
  if (!dir) return errno == ENOENT ? 0 : errno;
  while (const dirent* entry = readdir(dir)) {
    const std::string file = entry->d_name;
    // Names are returned with their suffix, which Load and Remove accept as well.
    if (!EndsWithJob(file) || TaskJobName(file).empty()) continue;
    if (IsFile(JoinPath(m_options.folder, file))) names.push_back(file);
  }
  closedir(dir);
  // readdir promises no order; sorting also makes the first match in FindByParameters predictable.
  std::sort(names.begin(), names.end());
  return 0;
}

int TaskStore::Load(const std::string& name, TaskJob& job) const {
  if (TaskJobName(name).empty()) return EINVAL;
  std::string text;
  if (int r = ReadJobFile(JobPath(name), text)) return r;
  return ParseTaskFile(text, job);
}

int TaskStore::Save(const std::string& name, const TaskJob& job) {
  const std::string jobName = TaskJobName(name);
  // Root and save time are set on a copy, replacing whatever the caller had there.
  TaskJob stored = job;
  stored.root = Root();
  stored.saved = std::time(nullptr);
  // The paths are checked along with the job because they are handed on for the unit texts, where
  // a line break would begin a new directive.
  if (jobName.empty() || !IsValidTaskJob(stored) || HasControlCharacter(JobPath(jobName)) ||
      HasControlCharacter(m_options.unitFolder))
    return EINVAL;
  if (!MakeDirs(m_options.folder, 0700)) return errno ? errno : EIO;
  // The job file is in place before any timer is started for it.
  if (int r = ReplaceFile(JobPath(jobName), FormatTaskFile(stored))) return r;
  if (!m_managerPresent) {
    TraceInfo("tasks: no systemd user manager runs: job %s is stored only", jobName.c_str());
    return 0;
  }
  if (int r = WriteUnits(jobName, stored)) {
    TraceErr("tasks: job %s could not be armed, so it is not stored", jobName.c_str());
    // Arming may have stopped halfway, so the removal is forced even if the timer cannot be
    // disabled. An earlier job of the same name is gone as well, since its file was already
    // replaced.
    Disarm(jobName, true);
    RemoveFile(JobPath(jobName));
    return r;
  }
  if (stored.wake && !m_wakeArmable)
    TraceWarning("tasks: wake-up job %s not armed: the user manager lacks CAP_WAKE_ALARM, so "
                 "it cannot wake the machine",
                 jobName.c_str());
  return 0;
}

// Everything else in the job, its save time included, stays as loaded. A `when` of 0 leaves no
// HandedOver line in the file.
int TaskStore::MarkHandedOver(const std::string& name, std::time_t when) {
  TaskJob job;
  if (int r = Load(name, job)) return r;
  job.handedOver = when;
  return ReplaceFile(JobPath(TaskJobName(name)), FormatTaskFile(job));
}

std::string TaskStore::FindByParameters(const std::string& parameters) const {
  std::vector<std::string> names;
  if (List(names) != 0) return {};
  for (const std::string& name : names) {
    TaskJob job;
    // Wake-up jobs never match, files that do not load are passed over, and the parameters must be
    // equal byte for byte.
    if (Load(name, job) == 0 && !job.wake && job.parameters == parameters) return name;
  }
  return {};
}

int TaskStore::Remove(const std::string& name) {
  const std::string jobName = TaskJobName(name);
  if (jobName.empty()) return EINVAL;
  // Disarming comes first: if the timer cannot be disabled, the job file stays and Remove can be
  // called again. ENOENT is fine here, as a job saved without a manager has no units.
  if (int r = Disarm(jobName, false); r && r != ENOENT) return r;
  if (!RemoveFile(JobPath(jobName))) return errno;
  return 0;
}

int TaskStore::WriteUnits(const std::string& name, const TaskJob& job) {
  UnitFiles files;
  files.timerName = UnitName(name, ".timer");
  files.serviceName = UnitName(name, ".service");
  files.timerPath = JoinPath(m_options.unitFolder, files.timerName);
  files.servicePath = JoinPath(m_options.unitFolder, files.serviceName);
  files.wantsLink = JoinPath(JoinPath(m_options.unitFolder, "timers.target.wants"), files.timerName);
  files.jobPath = JobPath(name);
  if (!MakeDirs(m_options.unitFolder)) return errno ? errno : EIO;
  // Both unit files must exist before the reload, because the manager knows new or changed units
  // only after it. Any failure returns at once and leaves the cleaning up to Save.
  if (int r = ReplaceFile(files.servicePath, ServiceUnitText(name, job, files))) return r;
  if (int r = ReplaceFile(files.timerPath, TimerUnitText(name, job, files))) return r;
  if (int r = Systemctl({"daemon-reload"})) return r;
  // "enable" links the timer for later starts of the manager, and "--now" starts it at once.
  return Systemctl({"enable", "--now", files.timerName});
}

// Stops and removes the job's units; ENOENT when it had none. Without a manager the files go;
// a manager that cannot disable the timer keeps everything as it is (the timer would still
// run) unless `force` removes them all the same.
int TaskStore::Disarm(const std::string& name, bool force) {
  const std::string timer = UnitName(name, ".timer");
  const std::string timerPath = JoinPath(m_options.unitFolder, timer);
  // The timer file alone decides whether the job counts as armed. A stray service file or link is
  // still removed below, but the answer is then ENOENT.
  const bool armed = IsFile(timerPath);
  if (armed && m_managerPresent) {
    if (int r = Systemctl({"disable", "--now", timer}); r && !force) return r;
  }
  bool removed = RemoveFile(timerPath);
  // "|=" rather than "||" makes sure each removal is tried, even after one has succeeded.
  removed |= RemoveFile(JoinPath(m_options.unitFolder, UnitName(name, ".service")));
  removed |= RemoveFile(JoinPath(JoinPath(m_options.unitFolder, "timers.target.wants"), timer));
  if (removed && m_managerPresent) Systemctl({"daemon-reload"});
  return armed ? 0 : ENOENT;
}

int TaskStore::Systemctl(const std::vector<std::string>& args) const {
  // The callback from the options, when set, takes the place of the real systemctl. It gets the
  // arguments without "--user", which RunSystemctl adds itself.
  const int r = m_options.systemctl ? m_options.systemctl(args) : RunSystemctl(args);
  if (r) {
    std::string line;
    for (const std::string& arg : args) line += " " + arg;
    TraceErr("tasks: systemctl --user%s failed", line.c_str());
  }
  return r;
}

}  // namespace platform
