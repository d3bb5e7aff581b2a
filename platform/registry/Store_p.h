// The stored registry: keys and values in the SQLite database, addressed by key ids.
//
// One store per process and platform root; every operation takes the store's lock for its
// whole run, and every write is one transaction followed by a poke of the change file, which
// wakes the change watchers of every process.
//
// A process created by fork must not use the registry before it execs: SQLite connections
// and their file locks do not survive a fork.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Database_p.h"
#include "platform/registry/Registry.h"

namespace platform::registry {

class ChangeWatcher;

struct StoredValue {
  std::string name;
  DWORD type = REG_TYPE_NONE;
  std::vector<BYTE> data;
};

class Store {
 public:
  // The store of the platform root, opened on first use. It lives until the process ends, so
  // objects destroyed at exit may still close their keys.
  static Store& Instance();

  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  bool Usable() const { return m_db.Ok(); }
  // Why the store is unusable, or else why its last call failed.
  std::string Problem() const {
    return m_db.Problem().empty() ? m_db.LastError() : m_db.Problem();
  }
  const std::string& ChangeFile() const { return m_changeFile; }

  static int64_t RootId(RegRoot root) { return static_cast<int64_t>(root) + 1; }

  // Keys by their names below `start` (a key id).
  RegResult FindKey(int64_t start, const std::vector<std::string>& names, int64_t& id);
  RegResult CreateKey(int64_t start, const std::vector<std::string>& names, int64_t& id,
                      bool* created);
  RegResult RemoveTree(int64_t key);

  RegResult ReadValue(int64_t key, std::string_view name, StoredValue& value);
  RegResult WriteValue(int64_t key, std::string_view name, DWORD type, const void* data,
                       DWORD size, bool onlyIfAbsent);
  RegResult RemoveValue(int64_t key, std::string_view name);

  RegResult SubKeyAt(int64_t key, DWORD index, std::string& name);
  RegResult ValueAt(int64_t key, DWORD index, StoredValue& value);
  RegResult Info(int64_t key, RegKeyInfo& info);

  // The key's change counter; REG_KEY_DELETED when the key is gone.
  RegResult ChangeCount(int64_t key, int64_t& count);
  // Arms a one-shot notification on the key (see RegKey::NotifyChange).
  RegResult ArmWatch(int64_t key, std::function<void()> onChange, uint64_t& watch);
  void CancelWatch(uint64_t watch);

  RegResult TakeLock(int64_t key, std::string_view name);
  RegResult ReleaseLock(int64_t key, std::string_view name, bool& wasHeld);

  // SQLite's own check of the database; REG_OK when it is sound.
  RegResult CheckIntegrity();

 private:
  void CreateSchema();
  void SeedMachineKey();
  // Steps shared by the operations; the caller holds m_mutex and a transaction.
  bool KeyAlive(int64_t key);
  RegResult MakeKeys(int64_t start, const std::vector<std::string>& names, int64_t& id,
                     bool* created);
  RegResult WalkKeys(int64_t start, const std::vector<std::string>& names, int64_t& id);
  RegResult FetchValue(int64_t key, std::string_view fold, StoredValue& value);
  bool PutValue(int64_t key, std::string_view name, DWORD type, const void* data, DWORD size);
  bool Bump(int64_t key);
  void PokeWatchers();

  // Runs `work` under the store's lock in one transaction: a write transaction is committed
  // (and the watchers poked) when `work` answers REG_OK, else rolled back.
  template <class Work>
  RegResult InTransaction(bool write, Work work) {
    std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_db.Ok()) return REG_STORE_ERROR;
    Transaction txn(m_db, write);
    if (!txn.Begun()) return REG_STORE_ERROR;
    RegResult r = work();
    if (r != REG_OK || !write) return r;
    if (!txn.Commit()) return REG_STORE_ERROR;
    PokeWatchers();
    return REG_OK;
  }
  template <class Work>
  RegResult Reading(Work work) {
    return InTransaction(false, work);
  }
  template <class Work>
  RegResult Writing(Work work) {
    return InTransaction(true, work);
  }

  std::mutex m_mutex;
  Database m_db;
  std::string m_changeFile;
  int m_changeFd = -1;
  std::unique_ptr<ChangeWatcher> m_watcher;  // started with the first notification
  std::mutex m_watcherMutex;
};

}  // namespace platform::registry
