// The history store on a real SQLite file: listing, search, filters, isolation, soft deletion
// and the purge after retention.
#include "store/history.h"

#include <gtest/gtest.h>

#include <random>

#include "store/history_purger.h"
#include "store/migrations.h"

namespace sagewell {
namespace {

using nlohmann::json;

constexpr std::int64_t kDay = 24LL * 60 * 60 * 1000;
constexpr std::int64_t kJan1 = 1767225600000;  // 2026-01-01T00:00:00Z

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix gives each test its own directory, so tests do not meet each other's rows.
    dir_ = std::filesystem::temp_directory_path() / ("sagewell-history-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
    db_ = std::make_unique<Db>(dir_ / "store.db");
    migrate(*db_);
  }
  void TearDown() override {
    // The Db goes first, so the directory is not removed while the test still holds its database
    // object.
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  // A finished record as the engine writes it (created_at in seconds).
  static json record(const std::string& id, const std::string& prompt, const std::string& output,
                     std::int64_t at_ms, const std::string& type = "Quick analysis") {
    // The record carries seconds while the tests reckon in milliseconds: kJan1 becomes 1767225600
    // here, and anything below a whole second would be lost.
    return {{"id", id},
            {"problem_statement", prompt},
            {"final_output", output},
            {"analysis_type", type},
            {"vertical", nullptr},
            {"duration_ms", 4200},
            {"created_at", at_ms / 1000},
            {"response_visuals", json::array({{{"type", "bar_chart"}}})}};
  }

  // Keeps the order list() returned, so comparing the result checks the sorting as well as which
  // entries matched.
  std::vector<std::string> ids(const HistoryQuery& query, const std::string& owner = "ada") {
    std::vector<std::string> out;
    for (const auto& item : History(*db_).list(owner, query).items) out.push_back(item["id"]);
    return out;
  }

  std::filesystem::path dir_;
  std::unique_ptr<Db> db_;
};

// The entries are recorded oldest first and a day apart, so a listing in insertion order would
// fail. Bob's entry must show up neither in ada's total nor in her types.
TEST_F(HistoryTest, ListsNewestFirstWithSnippetsPagesAndTypes) {
  History history(*db_);
  history.record("ada", record("a1", "Open a bakery in Lyon?", std::string(600, 'x'), kJan1));
  history.record("ada", record("a2", "Hire two engineers", "Yes, hire them.", kJan1 + kDay, "Deep analysis"));
  history.record("ada", record("a3", "Cut prices by 10%", "No.", kJan1 + 2 * kDay));
  history.record("bob", record("b1", "Bob's own question", "Private.", kJan1));

  auto page = history.list("ada", {.page = 1, .page_size = 2});
  // The total counts the matches on all pages, so it is 3 although this page holds only two items.
  EXPECT_EQ(page.total, 3);
  ASSERT_EQ(page.items.size(), 2u);
  EXPECT_EQ(page.items[0]["id"], "a3");
  EXPECT_EQ(page.items[0]["generated_at"], "2026-01-03T00:00:00Z");
  EXPECT_EQ(page.items[0]["duration_ms"], 4200);
  EXPECT_TRUE(page.items[0]["vertical"].is_null());
  // The types come from all of ada's entries, not just from this page, and are expected in
  // alphabetical order without duplicates.
  EXPECT_EQ(page.analysis_types, (std::vector<std::string>{"Deep analysis", "Quick analysis"}));
  EXPECT_EQ(ids({.page = 2, .page_size = 2}), std::vector<std::string>{"a1"});
  // a1 has an output of 600 characters, so a size under 300 shows that the list carries the
  // shortened text and not the whole output.
  EXPECT_LT(History(*db_).list("ada", {.page = 2, .page_size = 2}).items[0]["final_output_snippet"].get<std::string>().size(),
            300u);
  // A page past the end is empty and not an error: three entries at two per page fill pages 1 and
  // 2.
  EXPECT_TRUE(ids({.page = 3, .page_size = 2}).empty());
  EXPECT_EQ(ids({}, "bob"), std::vector<std::string>{"b1"});
}

TEST_F(HistoryTest, SearchesPromptsAndOutputsAndFilters) {
  History history(*db_);
  history.record("ada", record("a1", "Open a bakery in Lyon?", "Revenue grows with the second oven.", kJan1));
  history.record("ada", record("a2", "Hire two engineers", "Payroll rises; bakery unaffected.", kJan1 + kDay, "Deep analysis"));
  history.record("bob", record("b1", "bakery for bob", "x", kJan1));

  struct Case {
    const char* name;
    HistoryQuery query;
    std::vector<std::string> expected;
  };
  // a1 lies at kJan1 and a2 one day later, so the same bound, kJan1 + kDay, picks a2 as from_ms
  // and a1 as to_ms. In the operator case the text becomes three required prefix terms, and since
  // no entry has a word starting with "zzz", nothing matches; a real OR would have found both
  // entries. Punctuation alone must give an empty list, unlike an empty search text, which lists
  // everything.
  const std::vector<Case> cases = {
      {"word in a prompt", {.text = "lyon"}, {"a1"}},
      {"word in an output, both entries", {.text = "BAKERY"}, {"a2", "a1"}},
      {"prefix and stem", {.text = "engin"}, {"a2"}},
      {"all words required", {.text = "bakery payroll"}, {"a2"}},
      {"FTS operators are plain words", {.text = "bakery OR \"zzz"}, {}},
      {"punctuation alone matches nothing", {.text = "*(\")"}, {}},
      {"type filter", {.analysis_type = "Deep analysis"}, {"a2"}},
      {"from is inclusive", {.from_ms = kJan1 + kDay}, {"a2"}},
      {"to before the second day", {.to_ms = kJan1 + kDay}, {"a1"}},
      {"search and type", {.text = "bakery", .analysis_type = "Quick analysis"}, {"a1"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.query), c.expected) << c.name;
}

TEST_F(HistoryTest, SoftDeleteHidesAtOnceAndPurgeRemovesAfterRetention) {
  History history(*db_);
  history.record("ada", record("a1", "one", "first", kJan1));
  history.record("ada", record("a2", "two", "second", kJan1));

  // The wrong owner is tried before the right one, while the entry is still visible, so the
  // refusal can only come from the owner check.
  EXPECT_FALSE(history.soft_delete("bob", "a1", kJan1)) << "another account cannot delete it";
  EXPECT_TRUE(history.soft_delete("ada", "a1", kJan1 + kDay));
  EXPECT_FALSE(history.soft_delete("ada", "a1", kJan1 + kDay)) << "already deleted";
  EXPECT_FALSE(history.get("ada", "a1"));
  // Search must respect the deletion too, not only get() and the plain listing.
  EXPECT_EQ(ids({.text = "first"}), std::vector<std::string>{});
  EXPECT_EQ(history.list("ada", {}).total, 1);

  // The purge pass runs with a clock of our choosing: 89 days after deletion keeps the row,
  // 91 days removes it and its search row.
  // Each run has a stored record and a chart, which go with the entry.
  for (const char* id : {"a1", "a2"}) {
    db_->prepare("INSERT INTO analyses (id, owner, created_at, record) VALUES (?, 'ada', 0, '{}')").bind(1, id).run();
    db_->prepare("INSERT INTO simulations (id, analysis_id, owner, spec, created_at) VALUES (?, ?, 'ada', '{}', 0)")
        .bind(1, std::string("sim-") + id)
        .bind(2, id)
        .run();
  }
  // group_concat joins all ids with commas, so comparing with a single id also proves that no
  // other row is left.
  const auto remaining = [this](const char* table) {
    auto row = db_->prepare(std::string("SELECT group_concat(id) FROM ") + table);
    EXPECT_TRUE(row.step());
    return row.text(0);
  };
  // a1 was deleted at kJan1 + 1 day. With the clock at day 90 the cutoff is day 0, before the
  // deletion, so the row stays; at day 92 the cutoff is day 2 and the row goes. a2 was never
  // deleted, so it outlives both passes.
  std::int64_t clock = kJan1 + 90 * kDay;
  HistoryPurger purger(*db_, 90, std::chrono::hours(24), [&clock] { return clock; });
  EXPECT_EQ(purger.purge_now(), 0);
  clock = kJan1 + 92 * kDay;
  EXPECT_EQ(purger.purge_now(), 1);
  // history_fts is a separate table that no foreign key or trigger ties to history, so the purge
  // has to clear it as well; the one row left belongs to a2.
  auto rows = db_->prepare("SELECT COUNT(*) FROM history_fts");
  ASSERT_TRUE(rows.step());
  EXPECT_EQ(rows.integer(0), 1);
  EXPECT_TRUE(history.get("ada", "a2"));
  EXPECT_EQ(remaining("analyses"), "a2");
  EXPECT_EQ(remaining("simulations"), "sim-a2");
}

// Nothing in history_fts makes entry_id unique, so recording an id again must drop its earlier
// search row; otherwise "old" would still find a1.
TEST_F(HistoryTest, RecordingAgainReplacesTheEntryAndItsSearchText) {
  History history(*db_);
  history.record("ada", record("a1", "old prompt", "old words", kJan1));
  history.record("ada", record("a1", "new prompt", "new words", kJan1));
  EXPECT_TRUE(ids({.text = "old"}).empty());
  EXPECT_EQ(ids({.text = "new"}), std::vector<std::string>{"a1"});
  auto entry = history.get("ada", "a1");
  ASSERT_TRUE(entry);
  EXPECT_EQ((*entry)["final_output"], "new words");
  // The visuals are kept in a text column, so indexing into them shows that get() hands them back
  // as parsed JSON.
  EXPECT_EQ((*entry)["response_visuals"][0]["type"], "bar_chart");
}

TEST(HistoryText, MatchExpressionsAndSnippets) {
  // FTS5 joins terms that stand side by side with an implicit AND, which is what makes all words
  // required.
  EXPECT_EQ(history_match_expression("cash flow"), R"("cash"* "flow"*)");
  // The stray quote and star only separate words, and OR in quotes is a search term instead of an
  // operator.
  EXPECT_EQ(history_match_expression(R"(a" OR b*)"), R"("a"* "OR"* "b"*)");
  EXPECT_EQ(history_match_expression("café"), "\"café\"*");
  EXPECT_EQ(history_match_expression(" -()\"* "), "");

  EXPECT_EQ(history_snippet("  a \n\n b  "), "a b");
  // The report's Markdown marks stay out of the snippet; the words stay in.
  EXPECT_EQ(history_snippet("# Verdict\n\n> **Go**, with `care`.\n- first step\n* 2 * 3\n"),
            "Verdict Go, with care. first step 2 3");
  // The row of dashes and colons vanishes whole, while the cells of the other rows are kept
  // without their bars.
  EXPECT_EQ(history_snippet("| Year | Cost |\n|---|:--:|\n| 2027 | 10 |"), "Year Cost 2027 10");
  // Characters that merely resemble marks stay: a # with no blank after it, and a minus inside a
  // line.
  EXPECT_EQ(history_snippet("#hashtag and -5 % margin"), "#hashtag and -5 % margin");
  // The kept part is 100 + 1 + 139 = 240 characters, followed by the dots.
  const auto long_text = std::string(100, 'a') + " " + std::string(300, 'b');
  // The only blank is too early for a word cut, so the cut falls at 240 characters.
  EXPECT_EQ(history_snippet(long_text), std::string(100, 'a') + " " + std::string(139, 'b') + "...");
  // Here the blank at position 200 is late enough for a word cut, so the word of y's is dropped
  // whole.
  const auto snippet = history_snippet(std::string(200, 'x') + " " + std::string(120, 'y'));
  EXPECT_EQ(snippet, std::string(200, 'x') + "...");
  // A cut inside a multi-byte character moves back to its start.
  const auto accents = history_snippet(std::string(239, 'e') + "\xC3\xA9\xC3\xA9\xC3\xA9" + std::string(100, 'e'));
  // The first accented letter takes bytes 239 and 240, so a cut at 240 would split it; the cut
  // moves back to 239. The substr call takes off the three dots.
  EXPECT_EQ(accents.substr(0, accents.size() - 3), std::string(239, 'e'));
}

}  // namespace
}  // namespace sagewell
