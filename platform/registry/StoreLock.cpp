// The cooperative lock value: test and set in one write transaction, with the holder's process
// recorded beside it (not as a value of the key), so that the lock of a dead process is free.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/registry/KeyPath_p.h"
#include "platform/registry/Store_p.h"

namespace platform::registry {
namespace {

struct ProcessFacts {
  bool found = false;
  bool zombie = false;
  uint64_t started = 0;  // clock ticks after boot
};

// State and start time from /proc/<pid>/stat. The command name in parentheses may itself hold
// blanks and parentheses, so the fields are counted after the last ")".
ProcessFacts ReadProcessFacts(int pid) {
  ProcessFacts facts;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* file = std::fopen(path, "re");
  if (!file) return facts;
  char buffer[1024];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
  std::fclose(file);
  buffer[n] = '\0';
  const char* close = std::strrchr(buffer, ')');
  if (!close) return facts;
  char state = 0;
  unsigned long long started = 0;
  // Fields after the name: state (3rd field) ... start time (22nd field).
  if (std::sscanf(close + 1,
                  " %c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d "
                  "%*d %llu",
                  &state, &started) != 2)
    return facts;
  facts.found = true;
  facts.zombie = state == 'Z' || state == 'X';
  facts.started = started;
  return facts;
}

uint64_t OwnStartTime() {
  static const uint64_t started = ReadProcessFacts(getpid()).started;
  return started;
}

// A recorded holder is alive when its pid runs (not as a zombie) and, where /proc tells, was
// started at the recorded time, so a reused pid does not count.
bool HolderAlive(int64_t pid, uint64_t started) {
  if (pid <= 0 || pid > INT32_MAX) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  ProcessFacts facts = ReadProcessFacts(static_cast<int>(pid));
  if (!facts.found) return true;  // /proc hidden: trust the signal test
  return !facts.zombie && (started == 0 || facts.started == started);
}

bool IsOne(const StoredValue& v) {
  DWORD value = 0;
  if (v.type != REG_TYPE_DWORD || v.data.size() != sizeof value) return false;
  std::memcpy(&value, v.data.data(), sizeof value);
  return value == 1;
}

// Who holds a lock value as far as the store knows. Unknown: the value was set to 1 by a plain
// write, so nobody can tell, and it counts as held.
enum class Holder { Unknown, Self, OtherAlive, Dead };

Holder FindHolder(Database& db, int64_t key, const std::string& fold) {
  Statement s = db.Use("SELECT pid, started FROM holders WHERE key = ?1 AND fold = ?2");
  int rc = s.Bind(1, key).Bind(2, fold).Step();
  if (rc != SQLITE_ROW) return Holder::Unknown;
  int64_t pid = s.Int(0);
  uint64_t started = static_cast<uint64_t>(s.Int(1));
  if (pid == getpid() && started == OwnStartTime()) return Holder::Self;
  return HolderAlive(pid, started) ? Holder::OtherAlive : Holder::Dead;
}

}  // namespace

RegResult Store::TakeLock(int64_t key, std::string_view name) {
  return Writing([&] {
    std::string fold = FoldRegName(name);
    StoredValue current;
    RegResult r = FetchValue(key, fold, current);
    if (r != REG_OK && r != REG_NOT_FOUND) return r;
    if (r == REG_OK && IsOne(current) && FindHolder(m_db, key, fold) != Holder::Dead)
      return REG_BUSY;  // also when this process holds it: the lock does not nest

    const DWORD one = 1;
    if (!PutValue(key, name, REG_TYPE_DWORD, &one, sizeof one)) return REG_STORE_ERROR;
    Statement record = m_db.Use(
        "INSERT OR REPLACE INTO holders(key, fold, pid, started) VALUES(?1, ?2, ?3, ?4)");
    bool ok = record.Bind(1, key)
                  .Bind(2, fold)
                  .Bind(3, static_cast<int64_t>(getpid()))
                  .Bind(4, static_cast<int64_t>(OwnStartTime()))
                  .StepDone();
    return ok ? REG_OK : REG_STORE_ERROR;
  });
}

RegResult Store::ReleaseLock(int64_t key, std::string_view name, bool& wasHeld) {
  wasHeld = false;
  return Writing([&] {
    std::string fold = FoldRegName(name);
    StoredValue current;
    RegResult r = FetchValue(key, fold, current);
    if (r != REG_OK && r != REG_NOT_FOUND) return r;
    if (r == REG_OK && IsOne(current)) {
      Holder holder = FindHolder(m_db, key, fold);
      if (holder == Holder::OtherAlive) return REG_BUSY;  // never free another process's lock
      wasHeld = holder != Holder::Dead;
    }
    const DWORD zero = 0;
    return PutValue(key, name, REG_TYPE_DWORD, &zero, sizeof zero) ? REG_OK : REG_STORE_ERROR;
  });
}

}  // namespace platform::registry
