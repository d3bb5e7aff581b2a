/*
 * Keeps a tree of keys and their values in SQLite tables, each key a row that names its parent's
 * id. Once the schema stands, work on the tables runs inside Reading or Writing, which take the
 * mutex and open a transaction. That work is built from shared steps that walk, create, fetch and
 * put; it must not call back into Reading or Writing, since the mutex is not recursive. A
 * successful change raises a counter on the key in the same transaction, and the change file is
 * touched after the commit.
 */
#include "platform/registry/Store_p.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/core/Path.h"
#include "platform/core/Root.h"
#include "platform/registry/ChangeWatcher_p.h"
#include "platform/registry/KeyPath_p.h"
#include "platform/registry/Recovery_p.h"
#include "platform/registry/Seed_p.h"

namespace platform::registry {
namespace {

// Keys and values keep their creation order in their ids (AUTOINCREMENT never reuses an id, so
// a handle of a deleted key can never meet a new key). `fold` is the name as compared.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  changes INTEGER NOT NULL DEFAULT 0);
CREATE UNIQUE INDEX IF NOT EXISTS keys_by_name ON keys(parent, fold);
CREATE TABLE IF NOT EXISTS vals(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL);
CREATE UNIQUE INDEX IF NOT EXISTS vals_by_name ON vals(key, fold);
CREATE TABLE IF NOT EXISTS holders(
  key INTEGER NOT NULL,
  fold TEXT NOT NULL,
  pid INTEGER NOT NULL,
  started INTEGER NOT NULL,
  PRIMARY KEY(key, fold));
INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES
  (1, 0, '', '\cu'), (2, 0, '', '\lm'), (3, 0, '', '\cr');
)sql";

// The key ?1 and every key below it, as the table "sub".
#define LUMIVOX_SUBTREE                                                                \
  "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT keys.id FROM keys JOIN sub " \
  "ON keys.parent = sub.id) "

}  // namespace

Store& Store::Instance() {
  // Never destroyed on purpose: keys held by objects that are destroyed at exit still close.
  static Store* const instance = [] {
    const std::string path = JoinPath(Root(), "registry.sqlite");
    // The guard is taken before the damage check and held until the constructor returns, so
    // checking, creating the schema and seeding all happen under it.
    OpenGuard guard(path);
    SetAsideIfDamaged(path);
    return new Store(path);
  }();
  return *instance;
}

// The change file is opened before the seeding, whose commit already pokes it. If it cannot be
// opened, the descriptor stays negative and the store works without poking.
Store::Store(const std::string& path) : m_db(path), m_changeFile(path + "-changes") {
  m_changeFd = open(m_changeFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  CreateSchema();
  SeedMachineKey();
}

// The watcher holds a reference to this store, so it goes first. Left to the members' own
// destruction, it would outlive m_watcherMutex, which is declared after it.
Store::~Store() {
  m_watcher.reset();
  if (m_changeFd >= 0) close(m_changeFd);
}

// Every statement of the schema tolerates what already exists, so running it on each open leaves a
// filled database as it is. The root rows have ids 1 to 3, which must agree with RootId, the enum
// value plus one.
void Store::CreateSchema() {
  if (!m_db.Ok()) return;
  Transaction txn(m_db, true);
  if (!txn.Begun() || !m_db.Exec(kSchema) || !txn.Commit()) m_db.Fail("schema");
}

// Writes the shipped entries when the product key is absent. The test and the inserts share one
// transaction, so a failure at any entry leaves none of them behind.
void Store::SeedMachineKey() {
  if (!m_db.Ok()) return;
  std::vector<std::string> product;
  SplitKeyPath(kProductKey, product);
  std::vector<SeedEntry> entries;
  int badLine = 0;
  if (!ParseSeed(kMachineSeedText, entries, badLine)) return;  // a test guards the shipped text

  Writing([&] {
    int64_t id = 0;
    RegResult r = WalkKeys(RootId(RegRoot::LocalMachine), product, id);
    // Any answer but REG_OK makes Writing roll back, so REG_EXISTS ends the work here without a
    // commit or a poke.
    if (r != REG_NOT_FOUND) return r == REG_OK ? REG_EXISTS : r;  // nothing to write
    for (const SeedEntry& e : entries) {
      std::vector<std::string> names;
      if ((r = SplitKeyPath(e.key, names)) != REG_OK ||
          (r = MakeKeys(RootId(RegRoot::LocalMachine), names, id, nullptr)) != REG_OK)
        return r;
      if (e.type != REG_TYPE_NONE &&
          !PutValue(id, e.name, e.type, e.data.data(), static_cast<DWORD>(e.data.size())))
        return REG_STORE_ERROR;
    }
    return REG_OK;
  });
}

bool Store::KeyAlive(int64_t key) {
  Statement s = m_db.Use("SELECT 1 FROM keys WHERE id = ?1");
  return s.Bind(1, key).Step() == SQLITE_ROW;
}

// An empty list of names yields `start` itself, once it is known to exist. A failed walk leaves
// `id` untouched.
RegResult Store::WalkKeys(int64_t start, const std::vector<std::string>& names, int64_t& id) {
  if (!KeyAlive(start)) return REG_KEY_DELETED;
  int64_t current = start;
  for (const std::string& name : names) {
    Statement s = m_db.Use("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    int rc = s.Bind(1, current).Bind(2, FoldRegName(name)).Step();
    if (rc == SQLITE_DONE) return REG_NOT_FOUND;
    if (rc != SQLITE_ROW) return REG_STORE_ERROR;
    current = s.Int(0);
  }
  id = current;
  return REG_OK;
}

// Expects `fold` already folded. The key is looked up only when no value row was found, to tell a
// missing value from a deleted key.
RegResult Store::FetchValue(int64_t key, std::string_view fold, StoredValue& value) {
  Statement s = m_db.Use("SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2");
  int rc = s.Bind(1, key).Bind(2, fold).Step();
  if (rc == SQLITE_DONE) return KeyAlive(key) ? REG_NOT_FOUND : REG_KEY_DELETED;
  if (rc != SQLITE_ROW) return REG_STORE_ERROR;
  value.name = s.Text(0);
  value.type = static_cast<DWORD>(s.Int(1));
  value.data = s.Blob(2);
  return REG_OK;
}

// Does not test that the key exists. No constraint in the schema would stop a value without a key,
// so callers settle that first, within the same transaction.
bool Store::PutValue(int64_t key, std::string_view name, DWORD type, const void* data,
                     DWORD size) {
  std::string fold = FoldRegName(name);
  // An existing value keeps its place in the order and the case of its name.
  Statement put = m_db.Use(
      "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  if (!put.Bind(1, key).Bind(2, name).Bind(3, fold).Bind(4, type).BindBlob(5, data, size)
           .StepDone())
    return false;
  // A plain write ends what the store knew of a lock holder.
  Statement forget = m_db.Use("DELETE FROM holders WHERE key = ?1 AND fold = ?2");
  // TakeLock has to add its holder row after calling this, or the row would be deleted here.
  return forget.Bind(1, key).Bind(2, fold).StepDone() && Bump(key);
}

// Counts changes to the key's own values and direct subkeys, not to deeper levels. Creating A\B
// below a root whose counter is 5, with neither key present, leaves the root at 6, A at 1 and B at
// 0.
bool Store::Bump(int64_t key) {
  Statement s = m_db.Use("UPDATE keys SET changes = changes + 1 WHERE id = ?1");
  return s.Bind(1, key).StepDone();
}

void Store::PokeWatchers() {
  // Every write to the change file raises an inotify event in every watching process. It comes
  // after the commit, so a woken watcher always sees the new state.
  if (m_changeFd < 0) return;
  static const char kByte = 0;
  // Writing at offset 0 each time keeps the file from growing. The result is dropped because the
  // commit already stands.
  ssize_t ignored = pwrite(m_changeFd, &kByte, 1, 0);
  (void)ignored;
}

RegResult Store::FindKey(int64_t start, const std::vector<std::string>& names, int64_t& id) {
  return Reading([&] { return WalkKeys(start, names, id); });
}

// Walks like WalkKeys but adds the missing levels; `created` becomes true when at least one was
// added. Both outputs count only if the whole operation answers REG_OK, since a rollback removes
// the new rows but does not reset the variables.
RegResult Store::MakeKeys(int64_t start, const std::vector<std::string>& names, int64_t& id,
                          bool* created) {
  if (!KeyAlive(start)) return REG_KEY_DELETED;
  if (created) *created = false;
  int64_t current = start;
  for (const std::string& name : names) {
    std::string fold = FoldRegName(name);
    Statement find = m_db.Use("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2");
    int rc = find.Bind(1, current).Bind(2, fold).Step();
    if (rc == SQLITE_ROW) {
      current = find.Int(0);
      continue;
    }
    if (rc != SQLITE_DONE) return REG_STORE_ERROR;
    Statement add =
        m_db.Use("INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3) RETURNING id");
    if (add.Bind(1, current).Bind(2, name).Bind(3, fold).Step() != SQLITE_ROW)
      return REG_STORE_ERROR;
    int64_t child = add.Int(0);
    if (!Bump(current)) return REG_STORE_ERROR;
    current = child;
    if (created) *created = true;
  }
  id = current;
  return REG_OK;
}

RegResult Store::CreateKey(int64_t start, const std::vector<std::string>& names, int64_t& id,
                           bool* created) {
  return Writing([&] { return MakeKeys(start, names, id, created); });
}

RegResult Store::RemoveTree(int64_t key) {
  return Writing([&] {
    Statement parent = m_db.Use("SELECT parent FROM keys WHERE id = ?1");
    int rc = parent.Bind(1, key).Step();
    if (rc == SQLITE_DONE) return REG_KEY_DELETED;
    if (rc != SQLITE_ROW) return REG_STORE_ERROR;
    int64_t parentId = parent.Int(0);
    if (parentId == 0) return REG_INVALID;  // a root
    // Each statement works out the subtree afresh from the keys table, so the keys must go last.
    // Were they deleted first, the other statements would find only the top key and leave the rows
    // of its subkeys behind.
    bool ok =
        m_db.Use(LUMIVOX_SUBTREE "DELETE FROM vals WHERE key IN sub").Bind(1, key).StepDone() &&
        m_db.Use(LUMIVOX_SUBTREE "DELETE FROM holders WHERE key IN sub").Bind(1, key)
            .StepDone() &&
        m_db.Use(LUMIVOX_SUBTREE "DELETE FROM keys WHERE id IN sub").Bind(1, key).StepDone() &&
        Bump(parentId);
    return ok ? REG_OK : REG_STORE_ERROR;
  });
}

RegResult Store::ReadValue(int64_t key, std::string_view name, StoredValue& value) {
  return Reading([&] { return FetchValue(key, FoldRegName(name), value); });
}

RegResult Store::WriteValue(int64_t key, std::string_view name, DWORD type, const void* data,
                            DWORD size, bool onlyIfAbsent) {
  return Writing([&] {
    if (!KeyAlive(key)) return REG_KEY_DELETED;
    if (onlyIfAbsent) {
      StoredValue existing;
      RegResult r = FetchValue(key, FoldRegName(name), existing);
      if (r != REG_NOT_FOUND) return r == REG_OK ? REG_EXISTS : r;
    }
    return PutValue(key, name, type, data, size) ? REG_OK : REG_STORE_ERROR;
  });
}

RegResult Store::RemoveValue(int64_t key, std::string_view name) {
  return Writing([&] {
    if (!KeyAlive(key)) return REG_KEY_DELETED;
    std::string fold = FoldRegName(name);
    if (!m_db.Use("DELETE FROM vals WHERE key = ?1 AND fold = ?2").Bind(1, key).Bind(2, fold)
             .StepDone())
      return REG_STORE_ERROR;
    // Read before the next statement, whose own delete would replace the count. REG_NOT_FOUND also
    // rolls back, so removing an absent value raises no counter and wakes nobody.
    if (m_db.Changes() == 0) return REG_NOT_FOUND;
    bool ok = m_db.Use("DELETE FROM holders WHERE key = ?1 AND fold = ?2")
                  .Bind(1, key)
                  .Bind(2, fold)
                  .StepDone() &&
              Bump(key);
    return ok ? REG_OK : REG_STORE_ERROR;
  });
}

// The index is a position in creation order at the time of the call. With A, B and C, index 1 is
// B; once A is deleted, index 1 is C, so a caller that deletes while enumerating must not simply
// count up.
RegResult Store::SubKeyAt(int64_t key, DWORD index, std::string& name) {
  return Reading([&] {
    if (!KeyAlive(key)) return REG_KEY_DELETED;
    Statement s =
        m_db.Use("SELECT name FROM keys WHERE parent = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    int rc = s.Bind(1, key).Bind(2, static_cast<int64_t>(index)).Step();
    if (rc == SQLITE_DONE) return REG_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return REG_STORE_ERROR;
    name = s.Text(0);
    return REG_OK;
  });
}

RegResult Store::ValueAt(int64_t key, DWORD index, StoredValue& value) {
  return Reading([&] {
    if (!KeyAlive(key)) return REG_KEY_DELETED;
    Statement s = m_db.Use(
        "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    int rc = s.Bind(1, key).Bind(2, static_cast<int64_t>(index)).Step();
    if (rc == SQLITE_DONE) return REG_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return REG_STORE_ERROR;
    value.name = s.Text(0);
    value.type = static_cast<DWORD>(s.Int(1));
    value.data = s.Blob(2);
    return REG_OK;
  });
}

// Lengths are in bytes, hence the cast: LENGTH of a text counts characters and would give 1 for a
// two-byte "é". MAX over no rows is NULL, which COALESCE turns into 0.
RegResult Store::Info(int64_t key, RegKeyInfo& info) {
  return Reading([&] {
    if (!KeyAlive(key)) return REG_KEY_DELETED;
    Statement keys = m_db.Use(
        "SELECT COUNT(*), COALESCE(MAX(LENGTH(CAST(name AS BLOB))), 0) FROM keys "
        "WHERE parent = ?1");
    if (keys.Bind(1, key).Step() != SQLITE_ROW) return REG_STORE_ERROR;
    Statement vals = m_db.Use(
        "SELECT COUNT(*), COALESCE(MAX(LENGTH(CAST(name AS BLOB))), 0), "
        "COALESCE(MAX(LENGTH(data)), 0) FROM vals WHERE key = ?1");
    if (vals.Bind(1, key).Step() != SQLITE_ROW) return REG_STORE_ERROR;
    info.subKeys = static_cast<DWORD>(keys.Int(0));
    info.maxSubKeyName = static_cast<DWORD>(keys.Int(1));
    info.values = static_cast<DWORD>(vals.Int(0));
    info.maxValueName = static_cast<DWORD>(vals.Int(1));
    info.maxValueData = static_cast<DWORD>(vals.Int(2));
    return REG_OK;
  });
}

RegResult Store::ChangeCount(int64_t key, int64_t& count) {
  return Reading([&] {
    Statement s = m_db.Use("SELECT changes FROM keys WHERE id = ?1");
    int rc = s.Bind(1, key).Step();
    if (rc == SQLITE_DONE) return REG_KEY_DELETED;
    if (rc != SQLITE_ROW) return REG_STORE_ERROR;
    count = s.Int(0);
    return REG_OK;
  });
}

// The counter is read before arming, so a write that lands in between has already moved the key
// past the number handed over. The mutex covers only making and fetching the watcher. The pointer
// stays valid after the unlock because only the destructor resets it.
RegResult Store::ArmWatch(int64_t key, std::function<void()> onChange, uint64_t& watch) {
  int64_t count = 0;
  RegResult r = ChangeCount(key, count);
  if (r != REG_OK) return r;
  ChangeWatcher* watcher = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_watcherMutex);
    if (!m_watcher) m_watcher = std::make_unique<ChangeWatcher>(*this);
    watcher = m_watcher.get();
  }
  return watcher->Arm(key, count, std::move(onChange), watch);
}

void Store::CancelWatch(uint64_t watch) {
  ChangeWatcher* watcher = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_watcherMutex);
    watcher = m_watcher.get();
  }
  if (watcher) watcher->Cancel(watch);
}

RegResult Store::CheckIntegrity() {
  return Reading([&] {
    Statement s = m_db.Use("PRAGMA integrity_check");
    // A sound database gives the single row "ok"; otherwise the rows describe problems, so the
    // first one decides.
    if (s.Step() != SQLITE_ROW) return REG_STORE_ERROR;
    return s.Text(0) == "ok" ? REG_OK : REG_STORE_ERROR;
  });
}

}  // namespace platform::registry
