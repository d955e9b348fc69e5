#pragma once
// Thin RAII layer over one SQLite connection. The connection runs in serialized mode so the
// HTTP worker threads can share it; every statement carrying outside input is prepared and bound.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sagewell {

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store cannot grow: the disk (or the database's size limit) is full. Writes fail with this
// until space returns; reads still work.
class StorageFull : public DbError {
 public:
  using DbError::DbError;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  // Parameters are numbered from 1, as in SQLite.
  Statement& bind(int index, std::string_view value);
  Statement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
  Statement& bind(int index, double value);
  Statement& bind(int index, std::nullptr_t);

  // Advances to the next row; false when done.
  bool step();
  // Runs a statement that returns no rows.
  void run();

  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  bool is_null(int column) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

class Db {
 public:
  explicit Db(const std::filesystem::path& file);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  Statement prepare(std::string_view sql);
  // Runs trusted SQL text (schema changes); never pass outside input here.
  void exec(const std::string& sql);
  std::int64_t changes() const;
  sqlite3* handle() const { return db_; }

  // Serialises multi-statement transactions between threads.
  std::recursive_mutex& write_mutex() { return write_mutex_; }

 private:
  sqlite3* db_ = nullptr;
  std::recursive_mutex write_mutex_;
};

// Holds the write lock and a transaction; rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Db& db);
  ~Transaction();
  void commit();

 private:
  Db& db_;
  std::unique_lock<std::recursive_mutex> lock_;
  bool done_ = false;
};

}  // namespace sagewell
