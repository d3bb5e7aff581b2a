/*
 * Wraps one SQLite connection with cached prepared statements and scoped transactions. Use lends
 * out a cached statement, and the Statement's destructor readies it for the next user. Errors
 * surface late: a statement that could not be prepared ignores binds and fails at Step, while the
 * first serious file problem is kept in m_problem.
 */
#include "platform/registry/Database_p.h"

namespace platform::registry {
namespace {

// How long a statement waits for another process's write before it gives up.
constexpr int kBusyTimeoutMs = 10000;

}  // namespace

Statement::~Statement() {
  if (!m_stmt) return;
  // Reset ends a read still in progress; it keeps the bound values, so those are cleared
  // separately.
  sqlite3_reset(m_stmt);
  sqlite3_clear_bindings(m_stmt);
}

// Parameter indexes start at 1, while the column indexes of the readers below start at 0.
Statement& Statement::Bind(int index, int64_t value) {
  if (m_stmt) sqlite3_bind_int64(m_stmt, index, value);
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  if (m_stmt)
    sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  return *this;
}

Statement& Statement::BindBlob(int index, const void* data, size_t size) {
  // A null pointer would bind NULL; an empty value is an empty blob.
  static const BYTE kEmpty = 0;
  if (m_stmt)
    sqlite3_bind_blob(m_stmt, index, size ? data : &kEmpty, static_cast<int>(size),
                      SQLITE_TRANSIENT);
  return *this;
}

int Statement::Step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_ERROR; }

int64_t Statement::Int(int column) const { return sqlite3_column_int64(m_stmt, column); }

std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(m_stmt, column);
  // Asked after the text call, which may convert the value and change its length. Using the size
  // keeps embedded zero bytes.
  int size = sqlite3_column_bytes(m_stmt, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size))
              : std::string();
}

std::vector<BYTE> Statement::Blob(int column) const {
  const BYTE* data = static_cast<const BYTE*>(sqlite3_column_blob(m_stmt, column));
  int size = sqlite3_column_bytes(m_stmt, column);
  // SQLite returns null for an empty blob as well, so NULL and empty both become an empty vector.
  return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

Database::Database(const std::string& path) {
  // NOMUTEX turns off SQLite's locking of the connection, so two threads must not use one Database
  // at the same time.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
    Fail("open");
    return;
  }
  sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
  // WAL: readers never block the writer, and a write either reaches the log whole or not at
  // all. NORMAL sync is safe against a killed process; only a power cut may lose the last
  // writes.
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
}

Database::~Database() {
  // Statements go first, because sqlite3_close refuses to close a connection that still has some.
  for (auto& [sql, stmt] : m_statements) sqlite3_finalize(stmt);
  if (m_db) sqlite3_close(m_db);
}

void Database::Fail(const char* what) {
  // The first problem is kept, as later ones are often only its consequences.
  if (!m_problem.empty()) return;
  m_problem = std::string(what) + ": " + (m_db ? sqlite3_errmsg(m_db) : "out of memory");
}

bool Database::Exec(const char* sql) {
  if (!m_db) return false;
  char* error = nullptr;
  int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
  sqlite3_free(error);
  // Only errors about the file itself are remembered; a busy database or a failed constraint shows
  // in the return value alone.
  if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT || rc == SQLITE_CANTOPEN) Fail(sql);
  return rc == SQLITE_OK;
}

std::string Database::LastError() const {
  return m_db ? sqlite3_errmsg(m_db) : "no database connection";
}

int Database::Changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

// Two live Statements for the same SQL share one sqlite3_stmt, so finish with the first before
// asking again. A failed prepare is not cached and is tried anew next time.
Statement Database::Use(const char* sql) {
  if (!m_db) return Statement(nullptr);
  auto it = m_statements.find(sql);
  if (it != m_statements.end()) return Statement(it->second);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
    return Statement(nullptr);
  m_statements.emplace(sql, stmt);
  return Statement(stmt);
}

Transaction::Transaction(Database& db, bool write) : m_db(db) {
  // IMMEDIATE takes the write lock at the start, where the busy timeout applies. A plain BEGIN
  // that reads and then writes can fail at once if another process wrote in between. SQLite does
  // not nest BEGIN, so a second Transaction on the same connection does not begin.
  m_begun = db.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  if (m_begun && !m_done) m_db.Exec("ROLLBACK");
}

bool Transaction::Commit() {
  if (!m_begun || m_done) return false;
  // If COMMIT fails, m_done stays false and the destructor rolls back.
  m_done = m_db.Exec("COMMIT");
  return m_done;
}

}  // namespace platform::registry
