/*
 * Keeps failed recordings as small text notes in a folder and turns them back into job items.
 * NoteFailedRun writes a job's fields under a temporary name and renames the file; LoadFailedRuns
 * scans the folder and stores each note's path in its item; ForgetFailedRun deletes the note by
 * that path. The folder is what the three share, so writer and reader must agree on the suffix and
 * on field names such as "Time" and "Key".
 */
#include "scheduler/FailedRuns.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/CmdLineParams.h"
#include "foundation/Trace.h"
#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "scheduler/TaskItem.h"

namespace fs = std::filesystem;

namespace {

// LoadFailedRuns picks files by this suffix, so a ".new" file still being written is passed over.
constexpr const char* kNoteSuffix = ".run";
// A note is a few short lines; anything longer is no note of ours.
constexpr std::uintmax_t kMaxNoteBytes = 8192;

// A value stays on its line.
std::string OneLine(const std::string& value) {
  // A line break in a value would otherwise start a new field when the note is read: "a\nb"
  // becomes "a?b". The cast leaves UTF-8 bytes above 0x7F alone.
  std::string line = value;
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  return line;
}

// Splits each line at its first '=', so "File=a=b" gives the value "a=b". Lines without one are
// skipped, and a repeated name keeps its last value.
bool ReadNote(const fs::path& path, std::map<std::string, std::string>& fields) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error || size > kMaxNoteBytes) return false;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return !in.bad();
}

// A decimal number that is all of the text.
bool Number(const std::string& text, long long& value) {
  // "12x" returns false yet leaves 12 in value, so callers must test the result before they use
  // the number.
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 10);
  return end && *end == '\0';
}

}  // namespace

std::string FailedRunFolder() { return platform::JoinPath(platform::Root(), "failed-runs"); }

BOOL NoteFailedRun(const CCmdLineParams& job, std::time_t when) {
  // Time and process id can repeat for two failures within one second; the counter still separates
  // them. It is atomic because threads may call this at once.
  static std::atomic<unsigned> counter{0};
  const fs::path folder = FailedRunFolder();
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string name = std::to_string(static_cast<long long>(when)) + "-" +
                           std::to_string(getpid()) + "-" + std::to_string(++counter);
  const fs::path path = folder / (name + kNoteSuffix);
  const fs::path fresh = folder / (name + ".new");
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out << "Time=" << static_cast<long long>(when) << "\n"
        << "Device=" << OneLine(job.m_strDeviceCode) << "\n"
        << "Key=" << OneLine(job.m_strServiceKey) << "\n"
        << "File=" << OneLine(job.m_strFile) << "\n"
        << "Duration=" << job.m_nDuration << "\n"
        << "TO=" << job.m_nTO << "\n";
    // The flush brings out write errors, such as a full disk, while they can still prevent the
    // rename. The block then closes the file before it is renamed.
    if (!out.flush()) error = std::make_error_code(std::errc::io_error);
  }
  if (!error) fs::rename(fresh, path, error);
  if (error) {
    TraceErr("NoteFailedRun: %s cannot be written: %s", path.c_str(), error.message().c_str());
    // The removal reuses error, so it has to follow the trace that prints the message.
    fs::remove(fresh, error);
    return FALSE;
  }
  return TRUE;
}

std::vector<std::unique_ptr<CTaskItem>> LoadFailedRuns() {
  std::vector<std::unique_ptr<CTaskItem>> runs;
  std::error_code error;
  // A folder that does not exist sets error and ends the loop before it starts, giving an empty
  // list.
  for (fs::directory_iterator it(FailedRunFolder(), error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() != kNoteSuffix || !it->is_regular_file(error)) continue;
    std::map<std::string, std::string> fields;
    long long when = 0, duration = 0, after = 0;
    if (!ReadNote(it->path(), fields) || !Number(fields["Time"], when) ||
        fields["Key"].empty()) {
      TraceErr("LoadFailedRuns: %s is no note of a run", it->path().c_str());
      continue;
    }
    auto item = std::make_unique<CTaskItem>();
    item->m_strPrefix = kTaskPrefixRecord;
    item->m_strDeviceCode = fields["Device"];
    item->m_strServiceKey = fields["Key"];
    item->m_strFile = fields["File"];
    // Duration and after-action are optional: if missing or malformed, the item keeps its own
    // default. Clamping comes before the narrowing cast, so -5 becomes 0 and not a huge DWORD.
    if (Number(fields["Duration"], duration)) item->m_dwDuration = DWORD(std::clamp(duration, 0LL, 100000LL));
    if (Number(fields["TO"], after)) item->m_nTimerOption = int(std::clamp(after, -1LL, 100LL));
    item->m_tNextRun = when;
    item->SetStart(static_cast<std::time_t>(when));
    item->m_tMissedRun = when;
    item->m_byProblem = TASK_PROBLEM_FAILED;
    item->m_strRunNote = it->path().string();
    runs.push_back(std::move(item));
  }
  std::sort(runs.begin(), runs.end(),
            [](const auto& a, const auto& b) { return a->m_tNextRun < b->m_tNextRun; });
  return runs;
}

// A file that is already gone sets no error in fs::remove, so the call still reports TRUE. An item
// without a note path gives FALSE.
BOOL ForgetFailedRun(const CTaskItem& item) {
  if (item.m_strRunNote.empty()) return FALSE;
  std::error_code error;
  fs::remove(item.m_strRunNote, error);
  return error ? FALSE : TRUE;
}
