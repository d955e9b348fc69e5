#pragma once
// Password hashing with argon2id (libsodium's string format, salt and parameters included).
#include <string>

namespace sagewell {

std::string hash_password(const std::string& password);
bool verify_password(const std::string& hash, const std::string& password);
// Spends the time of one verification, so that an unknown user name answers as slowly as a
// wrong password.
void burn_password_check(const std::string& password);

}  // namespace sagewell
