/*
 * Checks migrate() on new, older and too new files, each test in a temporary directory of its own.
 * Older files are made by stopping at a chosen version in an inner scope and then opening the same
 * path again.
 */
#include "store/migrations.h"

#include <gtest/gtest.h>

#include <random>

#include "store/accounts.h"

namespace sagewell {
namespace {

class MigrationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("sagewell-migrate-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
  }
  // Runs after the test body, whose local Db objects are gone by then.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path file() const { return dir_ / "store.db"; }
  std::filesystem::path dir_;
};

// sqlite_master lists indexes and other schema objects too, so any of their names would count
// here.
bool has_table(Db& db, const std::string& name) {
  auto stmt = db.prepare("SELECT 1 FROM sqlite_master WHERE name = ?");
  stmt.bind(1, name);
  return stmt.step();
}

TEST_F(MigrationsTest, FreshFileReachesLatestInWalMode) {
  Db db(file());
  migrate(db);
  EXPECT_EQ(schema_version(db), latest_schema_version());
  for (auto table : {"users", "agents", "documents_fts", "analyses", "client_data"}) {
    EXPECT_TRUE(has_table(db, table)) << table;
  }
  auto mode = db.prepare("PRAGMA journal_mode");
  ASSERT_TRUE(mode.step());
  EXPECT_EQ(mode.text(0), "wal");
  migrate(db);  // running again changes nothing
  EXPECT_EQ(schema_version(db), latest_schema_version());
}

TEST_F(MigrationsTest, ExistingFileIsUpgradedKeepingItsRows) {
  {
    Db db(file());
    migrate(db, 1);
    EXPECT_FALSE(has_table(db, "analyses"));
    Accounts(db).create({"ada", "hash", "client", "c-1"});
  }
  Db db(file());
  migrate(db);
  EXPECT_EQ(schema_version(db), latest_schema_version());
  EXPECT_TRUE(has_table(db, "analyses"));
  auto ada = Accounts(db).find("ada");
  ASSERT_TRUE(ada);
  EXPECT_EQ(ada->client_id, "c-1");
}

TEST_F(MigrationsTest, WebSourcesGainTheirScrapeColumnsAfterTheHistory) {
  {
    Db db(file());
    // Version 3 already has scraped_sources, but not the columns that step 4 adds.
    migrate(db, 3);
    EXPECT_TRUE(has_table(db, "history"));
    db.exec("INSERT INTO scraped_sources (url_or_query, source_type, created_at)"
            " VALUES ('pricing power', 'search', 1)");
  }
  Db db(file());
  migrate(db);
  auto row = db.prepare("SELECT url_or_query, content, detail, visualization_spec FROM scraped_sources");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.text(0), "pricing power");
  // The old row takes the defaults of the added columns: empty text for two of them, and NULL for
  // the chart, which has no default.
  EXPECT_EQ(row.text(1), "");
  EXPECT_EQ(row.text(2), "");
  EXPECT_TRUE(row.is_null(3));
}

TEST_F(MigrationsTest, RefusesNewerSchema) {
  Db db(file());
  db.exec("PRAGMA user_version = 999");
  EXPECT_THROW(migrate(db), DbError);
}

TEST_F(MigrationsTest, BoundTextCannotChangeTheStatement) {
  Db db(file());
  migrate(db);
  // Joined into SQL, the quote would end the literal and the rest would run as a statement; bound,
  // it is just an odd user name.
  const std::string hostile = "x'; DROP TABLE users; --";
  Accounts(db).create({hostile, "hash", "client", "c"});
  EXPECT_TRUE(Accounts(db).find(hostile));
  EXPECT_TRUE(has_table(db, "users"));
}

}  // namespace
}  // namespace sagewell
