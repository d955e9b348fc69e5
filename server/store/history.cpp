/*
 * Keeps each owner's past runs in the history table, with their prompt and output copied into
 * history_fts for word search. record and record_interrupted write both tables in one transaction
 * under the run's id, clearing the old search row first. list turns the user's search text into an
 * FTS5 expression, adds the filters that are set, and returns one page with outputs shortened by
 * history_snippet; get returns an entry whole. Deleting has two stages: soft_delete stamps a time
 * that hides the entry, and purge_deleted_before later removes it together with the run's stored
 * data.
 */
#include "store/history.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>

namespace sagewell {
namespace {

constexpr std::size_t kSnippetLength = 240;

// Whole seconds in UTC; the milliseconds are cut off, so 1'700'000'000'999 gives
// 2023-11-14T22:13:20Z.
std::string iso_time_ms(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The record's time in milliseconds: created_at is in seconds or milliseconds depending on size.
std::int64_t generated_ms(const nlohmann::json& record) {
  const auto created = record.value("created_at", std::int64_t{0});
  // A value under 100'000'000'000 is taken as seconds: 1'700'000'000 becomes 1'700'000'000'000,
  // while 1'700'000'000'000 is kept. A record without created_at gets 0.
  return created < 100'000'000'000LL ? created * 1000 : created;
}

// NULL and an empty string both become JSON null, as record stores an empty string for a missing
// type or vertical.
nlohmann::json optional_text(const Statement& row, int column) {
  auto value = row.optional_text(column);
  return value && !value->empty() ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

// Turns each word into a quoted prefix term, and FTS5 reads the blanks between terms as AND: the
// text bakery, Lyon? becomes "bakery"* "Lyon"*. Text without words gives an empty expression,
// which list has to catch.
std::string history_match_expression(const std::string& text) {
  std::string expression;
  std::string word;
  auto flush = [&] {
    if (word.empty()) return;
    if (!expression.empty()) expression += ' ';
    expression += '"' + word + "\"*";
    word.clear();
  };
  for (unsigned char c : text) {
    // Letters, digits and every non-ASCII byte belong to words; the rest separates them, so
    // no FTS5 operator or quote from the user reaches the expression.
    if (std::isalnum(c) || c >= 0x80) {
      word += static_cast<char>(c);
    } else {
      flush();
    }
  }
  flush();
  return expression;
}

namespace {

// A row of dashes, colons and pipes under a table's header carries no words.
bool table_rule(std::string_view line) {
  return line.find('-') != std::string_view::npos &&
         line.find_first_not_of("|-: \t") == std::string_view::npos;
}

// A line without the marks of the report's Markdown: heading hashes, quote and list markers at its
// start, emphasis stars and code ticks anywhere, table pipes as blanks.
std::string plain_line(std::string_view line) {
  const auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos || table_rule(line)) return {};
  line.remove_prefix(start);
  // Heading and quote marks go only when a blank follows: "## Plan" leaves " Plan", whose blank
  // history_snippet drops, but "#tag" is kept whole.
  const auto marks = line.find_first_not_of("#>");
  if (marks != 0 && marks != std::string_view::npos && line[marks] == ' ') line.remove_prefix(marks);
  if (line.size() > 1 && (line[0] == '-' || line[0] == '*' || line[0] == '+') && line[1] == ' ') {
    line.remove_prefix(2);
  }
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == '*' || c == '`') continue;
    out += c == '|' ? ' ' : c;
  }
  return out;
}

}  // namespace

std::string history_snippet(const std::string& text) {
  std::string collapsed;
  collapsed.reserve(std::min(text.size(), kSnippetLength * 2));
  std::string_view rest(text);
  // The limit is tested between lines, so a long line goes in whole and the cut below can see
  // where its words end. The blank added to each line parts its last word from the next line's
  // first.
  while (!rest.empty() && collapsed.size() <= kSnippetLength + 40) {
    const auto end = rest.find('\n');
    const auto line = plain_line(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    for (unsigned char c : line + ' ') {
      if (std::isspace(c)) {
        if (!collapsed.empty() && collapsed.back() != ' ') collapsed += ' ';
      } else {
        collapsed += static_cast<char>(c);
      }
    }
  }
  while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
  if (collapsed.size() <= kSnippetLength) return collapsed;
  // Cuts at the last blank at or before byte 240, so that no word is split. If that blank lies
  // before byte 120, or there is none, the cut is made at 240 itself. With the dots the result is
  // at most 243 bytes.
  auto cut = collapsed.rfind(' ', kSnippetLength);
  if (cut == std::string::npos || cut < kSnippetLength / 2) cut = kSnippetLength;
  // Never end inside a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(collapsed[cut]) & 0xC0) == 0x80) --cut;
  return collapsed.substr(0, cut) + "...";
}

void History::record(const std::string& owner, const nlohmann::json& record) {
  const auto id = record.value("id", record.value("analysis_id", std::string{}));
  if (id.empty()) return;
  const auto prompt = record.value("problem_statement", std::string{});
  const auto output = record.value("final_output", std::string{});
  const auto visuals = record.contains("response_visuals") && record["response_visuals"].is_array()
                           ? record["response_visuals"].dump()
                           : std::string("[]");
  // Gives an empty string for a missing or null field, where value() would throw on null.
  auto text_field = [&](const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string{};
  };
  Transaction tx(db_);
  // The search row must be removed separately: INSERT OR REPLACE below touches only the history
  // table, and a second search row for the id would keep the old text findable.
  db_.prepare("DELETE FROM history_fts WHERE entry_id = ?").bind(1, id).run();
  db_.prepare(
         "INSERT OR REPLACE INTO history (id, owner, prompt, final_output, response_visuals, "
         "analysis_type, vertical, duration_ms, generated_at_ms, deleted_at_ms, status) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, NULL, 'completed')")
      .bind(1, id)
      .bind(2, owner)
      .bind(3, prompt)
      .bind(4, output)
      .bind(5, visuals)
      .bind(6, text_field("analysis_type"))
      .bind(7, text_field("vertical"))
      .bind(8, record.value("duration_ms", std::int64_t{0}))
      .bind(9, generated_ms(record))
      .run();
  db_.prepare("INSERT INTO history_fts (entry_id, prompt, final_output) VALUES (?, ?, ?)")
      .bind(1, id)
      .bind(2, prompt)
      .bind(3, output)
      .run();
  tx.commit();
}

void History::record_interrupted(const std::string& owner, const std::string& id, const std::string& prompt,
                                 const std::string& analysis_type, std::int64_t created_at_seconds,
                                 const std::string& message) {
  // Part of the caller's transaction when one is open (marking many runs at start-up).
  std::optional<Transaction> tx;
  // Non-zero autocommit means no transaction is open, so this method starts and commits its own.
  // Inside a caller's transaction BEGIN would fail, so the writes join it and take effect when the
  // caller commits.
  if (sqlite3_get_autocommit(db_.handle()) != 0) tx.emplace(db_);
  // A run deleted from the history stays deleted.
  auto deleted = db_.prepare("SELECT deleted_at_ms FROM history WHERE id = ? AND owner = ?");
  deleted.bind(1, id).bind(2, owner);
  if (deleted.step() && !deleted.is_null(0)) return;
  db_.prepare("DELETE FROM history_fts WHERE entry_id = ?").bind(1, id).run();
  db_.prepare(
         "INSERT OR REPLACE INTO history (id, owner, prompt, final_output, response_visuals, "
         "analysis_type, vertical, duration_ms, generated_at_ms, deleted_at_ms, status) "
         "VALUES (?, ?, ?, ?, '[]', ?, '', 0, ?, NULL, 'interrupted')")
      .bind(1, id)
      .bind(2, owner)
      .bind(3, prompt)
      .bind(4, message)
      .bind(5, analysis_type)
      .bind(6, created_at_seconds * 1000)
      .run();
  db_.prepare("INSERT INTO history_fts (entry_id, prompt, final_output) VALUES (?, ?, ?)")
      .bind(1, id)
      .bind(2, prompt)
      .bind(3, message)
      .run();
  if (tx) tx->commit();
}

HistoryPageResult History::list(const std::string& owner, const HistoryQuery& query) {
  // Each filter has a fixed parameter number, so one can be left out without shifting the others.
  // The time range is half-open: from_ms is included, to_ms is not.
  std::string where = " FROM history h WHERE h.owner = ?1 AND h.deleted_at_ms IS NULL";
  const auto match = history_match_expression(query.text);
  const bool searching = !query.text.empty();
  if (searching) where += " AND h.id IN (SELECT entry_id FROM history_fts WHERE history_fts MATCH ?2)";
  if (!query.analysis_type.empty()) where += " AND h.analysis_type = ?3";
  if (query.from_ms) where += " AND h.generated_at_ms >= ?4";
  if (query.to_ms) where += " AND h.generated_at_ms < ?5";

  // Used for both the count and the page query. Only parameters named in the SQL are bound:
  // without filters the count query knows just ?1, and binding 2 would fail.
  auto bind_filters = [&](Statement& stmt) {
    stmt.bind(1, owner);
    if (searching) stmt.bind(2, match);
    if (!query.analysis_type.empty()) stmt.bind(3, query.analysis_type);
    if (query.from_ms) stmt.bind(4, *query.from_ms);
    if (query.to_ms) stmt.bind(5, *query.to_ms);
  };

  HistoryPageResult result;
  // A search text without any word matches nothing rather than everything.
  if (searching && match.empty()) return result;

  auto count = db_.prepare("SELECT COUNT(*)" + where);
  bind_filters(count);
  if (count.step()) result.total = count.integer(0);

  auto rows = db_.prepare(
      "SELECT h.id, h.prompt, h.final_output, h.generated_at_ms, h.analysis_type, h.vertical, "
      "h.duration_ms, h.status" +
      where + " ORDER BY h.generated_at_ms DESC, h.id DESC LIMIT ?6 OFFSET ?7");
  bind_filters(rows);
  // Pages count from 1: page 3 with 20 entries a page skips (3 - 1) * 20 = 40. The id in the sort
  // order settles equal times, so the order is the same from page to page.
  rows.bind(6, query.page_size).bind(7, (query.page - 1) * query.page_size);
  while (rows.step()) {
    nlohmann::json item = {
        {"id", rows.text(0)},
        {"prompt", rows.text(1)},
        {"final_output_snippet", history_snippet(rows.text(2))},
        {"generated_at", iso_time_ms(rows.integer(3))},
        {"analysis_type", optional_text(rows, 4)},
        {"vertical", optional_text(rows, 5)},
        {"status", rows.text(7)},
    };
    const auto duration = rows.integer(6);
    item["duration_ms"] = duration > 0 ? nlohmann::json(duration) : nlohmann::json(nullptr);
    result.items.push_back(std::move(item));
  }

  // The types come from all of the owner's visible entries, not from the filtered ones, so
  // choosing a filter does not shrink the choice.
  auto types = db_.prepare(
      "SELECT DISTINCT analysis_type FROM history WHERE owner = ? AND deleted_at_ms IS NULL "
      "AND analysis_type <> '' ORDER BY analysis_type");
  types.bind(1, owner);
  while (types.step()) result.analysis_types.push_back(types.text(0));
  return result;
}

std::optional<nlohmann::json> History::get(const std::string& owner, const std::string& id) {
  auto row = db_.prepare(
      "SELECT id, prompt, final_output, response_visuals, generated_at_ms, analysis_type, vertical, "
      "duration_ms, status FROM history WHERE id = ? AND owner = ? AND deleted_at_ms IS NULL");
  row.bind(1, id).bind(2, owner);
  if (!row.step()) return std::nullopt;
  auto visuals = nlohmann::json::parse(row.text(3), nullptr, false);
  const auto duration = row.integer(7);
  return nlohmann::json{
      {"id", row.text(0)},
      {"prompt", row.text(1)},
      {"final_output", row.text(2)},
      {"response_visuals", visuals.is_array() ? visuals : nlohmann::json::array()},
      {"generated_at", iso_time_ms(row.integer(4))},
      {"analysis_type", optional_text(row, 5)},
      {"vertical", optional_text(row, 6)},
      {"duration_ms", duration > 0 ? nlohmann::json(duration) : nlohmann::json(nullptr)},
      {"status", row.text(8)},
  };
}

bool History::soft_delete(const std::string& owner, const std::string& id, std::int64_t now_ms) {
  // The change count belongs to the shared connection, so the mutex is held until it is read;
  // another locked write could otherwise replace it. An entry already deleted matches no row,
  // which gives false and keeps its first deletion time.
  std::lock_guard lock(db_.write_mutex());
  db_.prepare("UPDATE history SET deleted_at_ms = ? WHERE id = ? AND owner = ? AND deleted_at_ms IS NULL")
      .bind(1, now_ms)
      .bind(2, id)
      .bind(3, owner)
      .run();
  return db_.changes() > 0;
}

std::int64_t History::purge_deleted_before(std::int64_t cutoff_ms) {
  Transaction tx(db_);
  // The run behind a purged entry goes with it: its stored record, its charts and its search text.
  for (const char* sql : {
           "DELETE FROM history_fts WHERE entry_id IN "
           "(SELECT id FROM history WHERE deleted_at_ms IS NOT NULL AND deleted_at_ms < ?)",
           "DELETE FROM simulations WHERE analysis_id IN "
           "(SELECT id FROM history WHERE deleted_at_ms IS NOT NULL AND deleted_at_ms < ?)",
           "DELETE FROM analyses WHERE id IN "
           "(SELECT id FROM history WHERE deleted_at_ms IS NOT NULL AND deleted_at_ms < ?)",
       }) {
    // These run while the history rows still exist, since each subquery finds its ids there.
    db_.prepare(sql).bind(1, cutoff_ms).run();
  }
  db_.prepare("DELETE FROM history WHERE deleted_at_ms IS NOT NULL AND deleted_at_ms < ?").bind(1, cutoff_ms).run();
  // changes() covers just the last DELETE, so the result counts history entries and not the search
  // rows, simulations or analyses.
  const auto purged = db_.changes();
  tx.commit();
  return purged;
}

}  // namespace sagewell
