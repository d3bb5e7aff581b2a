// A registry database that SQLite cannot use (cut, overwritten, emptied) is set aside under a
// name of its own before the store opens, so the program starts from defaults instead of failing
// every call, and nothing of the damaged file is lost. The first process of a root to open the
// store does it; a notice waits for the TV program to tell the user (TakeRegistryRecovery).
#pragma once

#include <string>

namespace platform::registry {

// Holds the root's store lock file while a process checks and opens the database, so no other
// process takes a database being created for an empty or damaged one.
class OpenGuard {
 public:
  explicit OpenGuard(const std::string& databasePath);
  ~OpenGuard();
  OpenGuard(const OpenGuard&) = delete;
  OpenGuard& operator=(const OpenGuard&) = delete;

 private:
  int m_fd = -1;
};

// Why the database at `path` is damaged; empty when it is sound, absent, or cannot be checked
// for another reason (a busy or unreadable file is no damage).
std::string DamageOf(const std::string& path);

// When the database is damaged: moves it aside (MoveAsideDamaged) with its write-ahead log,
// drops its shared-memory index, leaves the notice, and traces the reason. Call under an
// OpenGuard.
void SetAsideIfDamaged(const std::string& path);

}  // namespace platform::registry
