#pragma once
// User accounts: name, argon2id password hash, role and client id.
#include <optional>
#include <string>
#include <vector>

#include "store/db.h"

namespace sagewell {

struct Account {
  std::string username;
  std::string password_hash;
  std::string role;
  std::string client_id;
};

class Accounts {
 public:
  explicit Accounts(Db& db) : db_(db) {}
  // False when the user name is taken.
  bool create(const Account& account);
  std::optional<Account> find(const std::string& username);
  std::vector<Account> list();
  bool empty();

 private:
  Db& db_;
};

}  // namespace sagewell
