/*
 * Checks the password hashes and the token secret's file, the latter in a temporary directory of
 * its own.
 */
#include "auth/password.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "auth/secret.h"

namespace sagewell {
namespace {

TEST(Password, HashesWithArgon2idAndVerifies) {
  auto hash = hash_password("open sesame");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("open sesame"), std::string::npos);
  EXPECT_TRUE(verify_password(hash, "open sesame"));
  // A trailing blank counts: passwords are not trimmed.
  EXPECT_FALSE(verify_password(hash, "open sesame "));
  EXPECT_FALSE(verify_password(hash, ""));
  // Text that is no hash gives false, not an exception.
  EXPECT_FALSE(verify_password("not a hash", "open sesame"));
  // Salted: the same password never hashes to the same text twice.
  EXPECT_NE(hash_password("open sesame"), hash);
}

TEST(Secret, CreatedOwnerOnlyThenReadBack) {
  // The random suffix keeps parallel runs apart, and the directory does not exist yet, so the call
  // has to create it too.
  auto dir = std::filesystem::temp_directory_path() /
             ("sagewell-secret-" + std::to_string(std::random_device{}()));
  auto file = dir / "jwt-secret";
  auto first = load_or_create_secret(file);
  EXPECT_EQ(first.size(), 32u);
  auto perms = std::filesystem::status(file).permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
  EXPECT_EQ(load_or_create_secret(file), first);
  // Rewriting keeps the file's owner-only mode, so the refusal comes from the content and not from
  // the permission check.
  std::ofstream(file) << "not hex";
  EXPECT_THROW(load_or_create_secret(file), std::runtime_error);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sagewell
