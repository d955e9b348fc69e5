/*
 * Builds and upgrades the SQLite schema from an ordered list of SQL scripts, one for each version.
 * migrate() compares the number stored in the file with the length of the list, then runs the
 * scripts in between, storing the new number in the same transaction as each script. A file
 * therefore moves up one whole version at a time, and running it again on a current file does
 * nothing.
 */
#include "store/migrations.h"

#include <string>
#include <vector>

namespace sagewell {
namespace {

// A script's place in the list is its version, so a new one belongs at the end. Editing or moving
// a script that existing files have passed would leave them with the old schema, because it is not
// run on them again. Scripts may rely on earlier ones: step 7 reads the state column that step 6
// adds. A column added as NOT NULL needs a default in SQLite, and that default also fills the
// existing rows.
const std::vector<std::string>& steps() {
  // Step 7 depends on its order. The new status column marks every existing history row
  // 'completed', so the rows marked 'interrupted' right afterwards are just the ones copied from
  // analyses, and only those get new search rows. OR IGNORE skips runs whose id is already in the
  // history. Times change from seconds to milliseconds, so 1767225600 becomes 1767225600000. The
  // cast to BLOB makes length() count bytes instead of characters: "é" counts as 2.
  static const std::vector<std::string> kSteps = {
      // 1: accounts and the catalogue.
      R"sql(
      CREATE TABLE users (
        id INTEGER PRIMARY KEY,
        username TEXT NOT NULL UNIQUE,
        password_hash TEXT NOT NULL,
        role TEXT NOT NULL,
        client_id TEXT NOT NULL,
        created_at INTEGER NOT NULL
      );
      CREATE TABLE categories (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        description TEXT NOT NULL DEFAULT ''
      );
      CREATE TABLE knowledge_bases (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        category_id TEXT NOT NULL REFERENCES categories(id),
        description TEXT NOT NULL DEFAULT ''
      );
      CREATE TABLE documents (
        id TEXT PRIMARY KEY,
        kb_id TEXT NOT NULL REFERENCES knowledge_bases(id),
        title TEXT NOT NULL,
        body TEXT NOT NULL,
        token_count INTEGER NOT NULL,
        chunk_count INTEGER NOT NULL
      );
      CREATE INDEX documents_kb ON documents(kb_id);
      CREATE VIRTUAL TABLE documents_fts USING fts5(
        doc_id UNINDEXED, kb_id UNINDEXED, title, body, tokenize = 'porter unicode61'
      );
      CREATE TABLE agents (
        id TEXT PRIMARY KEY,
        name TEXT NOT NULL,
        network_type TEXT NOT NULL CHECK (network_type IN ('theory', 'practicality')),
        status TEXT NOT NULL,
        category_id TEXT,
        framework TEXT NOT NULL DEFAULT '',
        description TEXT NOT NULL DEFAULT '',
        scoring_criteria TEXT,
        rule_json TEXT,
        knowledge_base_ids_json TEXT NOT NULL DEFAULT '[]'
      );
      )sql",
      // 2: finished analyses kept per account, saved client data, web sources.
      R"sql(
      CREATE TABLE analyses (
        id TEXT PRIMARY KEY,
        owner TEXT NOT NULL,
        created_at INTEGER NOT NULL,
        problem_statement TEXT NOT NULL DEFAULT '',
        analysis_type TEXT NOT NULL DEFAULT '',
        record TEXT NOT NULL
      );
      CREATE INDEX analyses_owner ON analyses(owner, created_at);
      CREATE TABLE client_data (
        id INTEGER PRIMARY KEY,
        client_id TEXT NOT NULL,
        label TEXT NOT NULL,
        content TEXT NOT NULL,
        metadata TEXT NOT NULL DEFAULT '{}',
        created_at INTEGER NOT NULL
      );
      CREATE INDEX client_data_client ON client_data(client_id);
      CREATE TABLE scraped_sources (
        id INTEGER PRIMARY KEY,
        url_or_query TEXT NOT NULL,
        source_type TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'pending',
        created_at INTEGER NOT NULL
      );
      )sql",
      // 3: the history of finished analyses, searchable, with soft deletion.
      R"sql(
      CREATE TABLE history (
        id TEXT PRIMARY KEY,
        owner TEXT NOT NULL,
        prompt TEXT NOT NULL,
        final_output TEXT NOT NULL,
        response_visuals TEXT NOT NULL DEFAULT '[]',
        analysis_type TEXT NOT NULL DEFAULT '',
        vertical TEXT NOT NULL DEFAULT '',
        duration_ms INTEGER NOT NULL DEFAULT 0,
        generated_at_ms INTEGER NOT NULL,
        deleted_at_ms INTEGER
      );
      CREATE INDEX history_owner ON history(owner, deleted_at_ms, generated_at_ms);
      CREATE INDEX history_deleted ON history(deleted_at_ms) WHERE deleted_at_ms IS NOT NULL;
      CREATE VIRTUAL TABLE history_fts USING fts5(
        entry_id UNINDEXED, prompt, final_output, tokenize = 'porter unicode61'
      );
      )sql",
      // 4: what a scrape found, why it failed, and the chart of its findings.
      R"sql(
      ALTER TABLE scraped_sources ADD COLUMN content TEXT NOT NULL DEFAULT '';
      ALTER TABLE scraped_sources ADD COLUMN detail TEXT NOT NULL DEFAULT '';
      ALTER TABLE scraped_sources ADD COLUMN visualization_spec TEXT;
      ALTER TABLE scraped_sources ADD COLUMN scraped_at INTEGER;
      )sql",
      // 5: the charts of streamed simulations, looked up by id.
      R"sql(
      CREATE TABLE simulations (
        id TEXT PRIMARY KEY,
        analysis_id TEXT NOT NULL,
        owner TEXT NOT NULL,
        spec TEXT NOT NULL,
        created_at INTEGER NOT NULL
      );
      CREATE INDEX simulations_analysis ON simulations(analysis_id);
      )sql",
      // 6: runs are recorded when they start; the state tells finished ones from cut-off ones.
      R"sql(
      ALTER TABLE analyses ADD COLUMN state TEXT NOT NULL DEFAULT 'complete';
      )sql",
      // 7: the history names runs that never finished; saved client data knows its size, so an
      // account's total is summed without reading the texts, and is listed in order by index.
      R"sql(
      ALTER TABLE history ADD COLUMN status TEXT NOT NULL DEFAULT 'completed';
      INSERT OR IGNORE INTO history (id, owner, prompt, final_output, analysis_type, generated_at_ms, status)
        SELECT id, owner, problem_statement,
               'Interrupted: the server stopped before this analysis finished, so it has no result. Please run it again.',
               analysis_type, created_at * 1000, 'interrupted'
        FROM analyses WHERE state = 'interrupted';
      INSERT INTO history_fts (entry_id, prompt, final_output)
        SELECT id, prompt, final_output FROM history WHERE status = 'interrupted';
      ALTER TABLE client_data ADD COLUMN size_bytes INTEGER NOT NULL DEFAULT 0;
      UPDATE client_data SET size_bytes = length(CAST(label AS BLOB)) + length(CAST(content AS BLOB));
      CREATE INDEX client_data_listing ON client_data(client_id, created_at, id);
      )sql",
  };
  return kSteps;
}

}  // namespace

// SQLite reports 0 for a file whose version was never set, so 0 means that no step has been
// applied.
int schema_version(Db& db) {
  auto stmt = db.prepare("PRAGMA user_version");
  return stmt.step() ? static_cast<int>(stmt.integer(0)) : 0;
}

int latest_schema_version() { return static_cast<int>(steps().size()); }

void migrate(Db& db, int target) {
  // Any negative target stands for the latest version; a target of 0 runs no step.
  if (target < 0) target = latest_schema_version();
  int current = schema_version(db);
  // The check is against the latest known version, not the target: a file at 5 with target 3
  // passes it, and the loop then does nothing, so a schema is never taken back.
  if (current > latest_schema_version()) {
    throw DbError("database schema version " + std::to_string(current) +
                  " is newer than this server understands (" +
                  std::to_string(latest_schema_version()) + ")");
  }
  // A new file starts at step 1, while a file at version 3 runs steps 4 to 7.
  for (int version = current + 1; version <= target; ++version) {
    // With one transaction for each step, the versions already committed stay when a later script
    // fails, and the next call resumes after them.
    Transaction tx(db);
    db.exec(steps()[static_cast<std::size_t>(version - 1)]);
    db.exec("PRAGMA user_version = " + std::to_string(version));
    tx.commit();
  }
}

}  // namespace sagewell
