/*
 * Detects a database that SQLite cannot read, renames it out of the way and leaves a two-line
 * notice beside the original path. SetAsideIfDamaged acts only when DamageOf gives a reason;
 * TakeRegistryRecovery later reads the notice, possibly in another process, and deletes it. The
 * notice on disk is all the two sides share, so the line order, kept path and then reason, must
 * match in both.
 */
#include "platform/registry/Recovery_p.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/registry/Registry.h"
#include "platform/trace/Trace.h"

namespace platform::registry {
namespace {

constexpr const char* kDatabaseName = "registry.sqlite";

std::string NoticePath(const std::string& databasePath) { return databasePath + "-damaged"; }

bool Exists(const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a dangling link also counts as present.
  return lstat(path.c_str(), &st) == 0;
}

void WriteNotice(const std::string& databasePath, const std::string& kept,
                 const std::string& reason) {
  if (int r = WriteFileReplacing(NoticePath(databasePath), kept + "\n" + reason + "\n", 0600))
    TraceErr("registry: the notice of the damaged store is not written: %s", std::strerror(r));
}

}  // namespace

OpenGuard::OpenGuard(const std::string& databasePath) {
  m_fd = open((databasePath + "-open").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (m_fd >= 0) {
    // A signal can interrupt the wait for the lock; EINTR means wait again.
    while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

OpenGuard::~OpenGuard() {
  if (m_fd >= 0) close(m_fd);  // releases the lock
}

std::string DamageOf(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return {};
  // SQLite takes an empty file for a new database; ours is never empty once made.
  if (st.st_size == 0) return "the file is empty";
  // Read only: the file is kept as it was found.
  sqlite3* db = nullptr;
  std::string reason;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(3)", -1, &check, nullptr);
    // quick_check answers with one row "ok" or up to three problem rows. A problem row sets rc
    // back to SQLITE_OK so that the loop steps again; rows "a" and "b" give "integrity check: a;
    // b".
    while (rc == SQLITE_OK && (rc = sqlite3_step(check)) == SQLITE_ROW) {
      const char* answer = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
      const std::string row = answer ? answer : "no answer";
      if (row == "ok") break;
      reason += (reason.empty() ? "integrity check: " : "; ") + row;
      rc = SQLITE_OK;
    }
    // With no problem rows, only these two codes count as damage, so a busy timeout leaves the
    // reason empty. The message belongs to the connection and must be copied before it closes.
    if (reason.empty() && (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT)) reason = sqlite3_errmsg(db);
    sqlite3_finalize(check);
  } else if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
    reason = sqlite3_errstr(rc);
  }
  // A failed open usually still hands back a connection, so both paths close it; closing null does
  // nothing.
  sqlite3_close(db);
  // One line, for the trace and the notice.
  for (char& c : reason)
    if (c == '\n' || c == '\r') c = ' ';
  return reason;
}

void SetAsideIfDamaged(const std::string& path) {
  const std::string reason = DamageOf(path);
  if (reason.empty()) return;
  const std::string kept = MoveAsideDamaged(path);
  if (kept.empty()) {
    TraceErr("registry: %s is damaged (%s) and could not be set aside: %s", path.c_str(),
             reason.c_str(), std::strerror(errno));
    return;
  }
  // The log belongs to the damaged file; the index is rebuilt from the new one.
  if (Exists(path + "-wal")) std::rename((path + "-wal").c_str(), (kept + "-wal").c_str());
  unlink((path + "-shm").c_str());
  WriteNotice(path, kept, reason);
  TraceErr("registry: %s is damaged (%s); kept as %s, starting from defaults", path.c_str(),
           reason.c_str(), kept.c_str());
}

}  // namespace platform::registry

namespace platform {

// Two callers may read the notice at once, but only one unlink can succeed, and only that caller
// gets true. The other may still find `out` filled.
bool TakeRegistryRecovery(RegistryRecovery& out) {
  const std::string notice = registry::NoticePath(JoinPath(Root(), registry::kDatabaseName));
  std::ifstream in(notice);
  if (!in) return false;
  std::getline(in, out.keptAs);
  std::getline(in, out.reason);
  in.close();
  // Told once: whoever takes the notice tells the user.
  return unlink(notice.c_str()) == 0 && !out.keptAs.empty();
}

}  // namespace platform
