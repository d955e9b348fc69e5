/*
 * Wraps one SQLite connection: Db opens it and hands out Statements, Transaction groups writes
 * under the write mutex, and SQLite errors surface as exceptions. Code prepares a statement, binds
 * from index 1, then calls step for rows or run for writes. Failures in step and exec pass their
 * result code to out_of_space, which picks StorageFull over DbError.
 */
#include "store/db.h"

#include "store/files.h"

#include <cerrno>

namespace sagewell {
namespace {

// A write that failed for want of space: SQLite's own verdict, or an I/O error whose cause the
// system names as a full disk or quota.
bool out_of_space(sqlite3* db, int rc) {
  // The low byte is the primary code, so extended codes match too: SQLITE_IOERR_WRITE is 778, and
  // 778 & 0xff is 10, SQLITE_IOERR.
  if ((rc & 0xff) == SQLITE_FULL) return true;
  if ((rc & 0xff) != SQLITE_IOERR || !db) return false;
  const int cause = sqlite3_system_errno(db);
  return cause == ENOSPC || cause == EDQUOT || cause == EFBIG;
}

[[noreturn]] void fail(sqlite3* db, const std::string& what, int rc = SQLITE_ERROR) {
  const std::string text = what + ": " + (db ? sqlite3_errmsg(db) : "no connection");
  if (out_of_space(db, rc)) throw StorageFull(text);
  throw DbError(text);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db), stmt_(nullptr) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
      SQLITE_OK) {
    fail(db, "prepare failed");
  }
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.stmt_ = nullptr;
}

Statement& Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, as callers bind temporaries that can be gone
  // before the statement runs.
  if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK) {
    fail(db_, "bind failed");
  }
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "bind failed");
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK) fail(db_, "bind failed");
  return *this;
}

Statement& Statement::bind(int index, std::nullptr_t) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "bind failed");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step failed", rc);
}

void Statement::run() {
  while (step()) {
  }
}

std::string Statement::text(int column) const {
  // The text is fetched before its length, as sqlite3_column_bytes then counts the bytes of that
  // UTF-8 form. NULL reads as an empty string; optional_text keeps the two apart.
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  if (!p) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }
bool Statement::is_null(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Db::Db(const std::filesystem::path& file) {
  // Owner-only from creation; SQLite gives its WAL and journal files the database's mode.
  ensure_private_file(file);
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // A failed open may still leave a handle, which must be closed here because the destructor
    // does not run for a throwing constructor. The message is copied first, as it belongs to the
    // handle.
    std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DbError("cannot open " + file.string() + ": " + message);
  }
  sqlite3_busy_timeout(db_, 5000);
  exec("PRAGMA journal_mode=WAL");
  exec("PRAGMA foreign_keys=ON");
  exec("PRAGMA synchronous=NORMAL");
}

Db::~Db() {
  if (db_) sqlite3_close_v2(db_);
}

Statement Db::prepare(std::string_view sql) { return Statement(db_, sql); }

void Db::exec(const std::string& sql) {
  char* error = nullptr;
  if (const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    if (out_of_space(db_, rc)) throw StorageFull("exec failed: " + message);
    throw DbError("exec failed: " + message);
  }
}

std::int64_t Db::changes() const { return sqlite3_changes64(db_); }

// The mutex is taken before BEGIN. It is recursive, but a second Transaction inside an open one
// would still fail, as SQLite does not nest BEGIN.
Transaction::Transaction(Db& db) : db_(db), lock_(db.write_mutex()) { db_.exec("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (!done_) {
    // A destructor must not throw, least of all during unwinding. lock_ is released after this
    // body, so the rollback still runs under the mutex.
    try {
      db_.exec("ROLLBACK");
    } catch (...) {
    }
  }
}

void Transaction::commit() {
  db_.exec("COMMIT");
  // Set only after COMMIT succeeds, so a failed commit still leads to a rollback attempt.
  done_ = true;
}

}  // namespace sagewell
