/*
 * Stores user accounts in the users table through the shared Db and reads them back as Account
 * values. Reads are plain queries, while create holds the write mutex across its lookup and its
 * insert.
 */
#include "store/accounts.h"

#include <chrono>

namespace sagewell {

bool Accounts::create(const Account& account) {
  // Held from the lookup to the insert: otherwise two threads could both find a name free and both
  // try to insert it.
  std::lock_guard lock(db_.write_mutex());
  if (find(account.username)) return false;
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  db_.prepare(
         "INSERT INTO users (username, password_hash, role, client_id, created_at) "
         "VALUES (?, ?, ?, ?, ?)")
      .bind(1, account.username)
      .bind(2, account.password_hash)
      .bind(3, account.role)
      .bind(4, account.client_id)
      .bind(5, static_cast<std::int64_t>(now))
      .run();
  return true;
}

std::optional<Account> Accounts::find(const std::string& username) {
  auto stmt = db_.prepare(
      "SELECT username, password_hash, role, client_id FROM users WHERE username = ?");
  stmt.bind(1, username);
  if (!stmt.step()) return std::nullopt;
  return Account{stmt.text(0), stmt.text(1), stmt.text(2), stmt.text(3)};
}

std::vector<Account> Accounts::list() {
  std::vector<Account> out;
  // The password hash is not selected; callers get an empty string in its place.
  auto stmt = db_.prepare("SELECT username, role, client_id FROM users ORDER BY username");
  while (stmt.step()) out.push_back(Account{stmt.text(0), "", stmt.text(1), stmt.text(2)});
  return out;
}

bool Accounts::empty() {
  auto stmt = db_.prepare("SELECT COUNT(*) FROM users");
  return !stmt.step() || stmt.integer(0) == 0;
}

}  // namespace sagewell
