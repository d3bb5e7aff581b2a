// A thin layer over one SQLite connection: cached prepared statements that reset themselves,
// and transactions that roll back unless committed. Not locked: the store serialises its use.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/Types.h"

namespace platform::registry {

// One use of a cached statement; reset and unbound when it goes out of scope.
class Statement {
 public:
  explicit Statement(sqlite3_stmt* stmt) : m_stmt(stmt) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindBlob(int index, const void* data, size_t size);
  // SQLITE_ROW, SQLITE_DONE or an error code (also when the statement could not be prepared).
  int Step();
  bool StepDone() { return Step() == SQLITE_DONE; }

  int64_t Int(int column) const;
  std::string Text(int column) const;
  std::vector<BYTE> Blob(int column) const;

 private:
  sqlite3_stmt* m_stmt;
};

class Database {
 public:
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  bool Ok() const { return m_db && m_problem.empty(); }
  const std::string& Problem() const { return m_problem; }
  // SQLite's text for the connection's last failed call.
  std::string LastError() const;
  // Records the connection's current error as the reason the store is unusable.
  void Fail(const char* what);

  bool Exec(const char* sql);
  // Rows changed by the last statement.
  int Changes() const;
  // The statement for an SQL text; the text must be a literal, it is cached by its address.
  Statement Use(const char* sql);

 private:
  sqlite3* m_db = nullptr;
  std::string m_problem;
  std::unordered_map<const char*, sqlite3_stmt*> m_statements;
};

// A transaction: BEGIN IMMEDIATE for writes (so the write lock is taken up front and the busy
// handler applies), plain BEGIN for reads that need one snapshot.
class Transaction {
 public:
  Transaction(Database& db, bool write);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool Begun() const { return m_begun; }
  bool Commit();

 private:
  Database& m_db;
  bool m_begun = false;
  bool m_done = false;
};

}  // namespace platform::registry
