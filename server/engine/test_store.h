/*
 * Gives each instance its own on-disk store, which is removed again when the object is destroyed.
 */
#pragma once
// Test support: a store in a temporary folder, migrated and seeded with the real catalogue.
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "store/catalogue.h"
#include "store/db.h"
#include "store/migrations.h"

namespace sagewell::engine::testing {

class SeededStore {
 public:
  SeededStore() {
    // Random numbers in the folder name keep tests that run at the same time apart.
    dir_ = std::filesystem::temp_directory_path() /
           ("sagewell-engine-" + std::to_string(std::random_device{}()) + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
    db_ = std::make_unique<Db>(dir_ / "store.db");
    migrate(*db_);
    Catalogue(*db_).seed_if_empty(SAGEWELL_SEED_FILE);
  }
  ~SeededStore() {
    // The database goes first, as some platforms refuse to delete open files; the error_code
    // overload keeps a failed removal from throwing out of the destructor.
    db_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  SeededStore(const SeededStore&) = delete;
  SeededStore& operator=(const SeededStore&) = delete;

  Db& db() { return *db_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<Db> db_;
};

}  // namespace sagewell::engine::testing
