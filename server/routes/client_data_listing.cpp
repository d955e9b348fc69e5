/*
 * Reads an account's saved entries newest first, as single pages or as one JSON array made in
 * pieces. Both ways go through entries_after(), which continues from the created_at and id of the
 * last entry given instead of an offset, so entries added or deleted in between do not shift the
 * rest. Both also build entries with client_data_entry(), which keeps their shape the same. Paging
 * input is parsed apart from the reading, so a bad value is found before a query runs.
 */
#include "routes/client_data_listing.h"

#include <charconv>
#include <memory>

namespace sagewell {
namespace {

// A piece of the whole list is sent once it holds this much (or the list ended).
constexpr std::size_t kPieceBytes = 64 << 10;

// The column order is a contract: client_data_entry() and the positions taken from columns 5 and 0
// read by index.
constexpr const char* kColumns = "SELECT id, client_id, label, content, metadata, created_at FROM client_data ";

std::optional<std::int64_t> whole_number(std::string_view text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12x", an empty text and a number too large for 64 bits all
  // give nothing.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string cursor_text(const ClientDataPosition& at) {
  return std::to_string(at.created_at) + "." + std::to_string(at.id);
}

// Up to `limit` entries after `after` (from the newest when none), newest first.
Statement entries_after(Db& db, const std::string& client_id, const std::optional<ClientDataPosition>& after,
                        std::size_t limit) {
  // Entries may share a created_at, so id breaks the tie in both the order and the condition;
  // without it a page ending among equals would skip or repeat some. The numbered parameters keep
  // the limit at 4 even when 2 and 3 are absent.
  auto rows = db.prepare(std::string(kColumns) +
                         (after ? "WHERE client_id = ?1 AND (created_at < ?2 OR (created_at = ?2 AND id < ?3)) "
                                : "WHERE client_id = ?1 ") +
                         "ORDER BY created_at DESC, id DESC LIMIT ?4");
  rows.bind(1, client_id);
  if (after) rows.bind(2, after->created_at).bind(3, after->id);
  rows.bind(4, static_cast<std::int64_t>(limit));
  return rows;
}

std::string entry_text(const Statement& row) {
  // Bytes that are not valid UTF-8 are written as the replacement character. By default dump()
  // would throw, which here would break off a list already partly sent.
  return client_data_entry(row).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

ClientDataUsage client_data_usage(Db& db, const std::string& client_id) {
  // SUM over no rows is NULL in SQL, so COALESCE turns an empty account into 0 bytes.
  auto row = db.prepare("SELECT COUNT(*), COALESCE(SUM(size_bytes), 0) FROM client_data WHERE client_id = ?");
  row.bind(1, client_id);
  ClientDataUsage usage;
  if (row.step()) {
    usage.entries = static_cast<std::size_t>(row.integer(0));
    usage.bytes = static_cast<std::size_t>(row.integer(1));
  }
  return usage;
}

nlohmann::json client_data_entry(const Statement& row) {
  // Parses without exceptions: metadata that is not valid JSON comes back as discarded and is
  // answered as an empty object, so one bad row does not fail the list.
  auto metadata = nlohmann::json::parse(row.text(4), nullptr, false);
  return {{"id", std::to_string(row.integer(0))},
          {"client_id", row.text(1)},
          {"label", row.text(2)},
          {"content", row.text(3)},
          {"metadata", metadata.is_discarded() ? nlohmann::json::object() : metadata},
          {"created_at", row.integer(5)}};
}

std::variant<std::optional<ClientDataPaging>, std::string> parse_client_data_paging(
    const std::optional<std::string>& limit, const std::optional<std::string>& cursor) {
  // An empty optional means the whole list and is not an error; the variant's string is the error.
  // A cursor without a limit still pages, with the default of 50.
  if (!limit && !cursor) return std::optional<ClientDataPaging>{};
  ClientDataPaging paging;
  if (limit) {
    const auto n = whole_number(*limit);
    if (!n || *n < 1 || *n > static_cast<std::int64_t>(kMaxClientDataPage)) {
      return "limit must be a whole number from 1 to " + std::to_string(kMaxClientDataPage);
    }
    paging.limit = static_cast<std::size_t>(*n);
  }
  if (cursor) {
    // A cursor such as "1700.42" gives created_at 1700 and id 42. It splits at the first dot, so
    // "1.2.3" fails because "2.3" is no whole number.
    const auto dot = cursor->find('.');
    const auto created = dot == std::string::npos ? std::nullopt : whole_number(std::string_view(*cursor).substr(0, dot));
    const auto id = dot == std::string::npos ? std::nullopt : whole_number(std::string_view(*cursor).substr(dot + 1));
    if (!created || !id) return std::string("cursor is not one this server gave");
    paging.after = ClientDataPosition{*created, *id};
  }
  return std::optional<ClientDataPaging>(paging);
}

nlohmann::json client_data_page(Db& db, const std::string& client_id, const ClientDataPaging& paging) {
  // One more than asked tells whether another page follows.
  auto rows = entries_after(db, client_id, paging.after, paging.limit + 1);
  nlohmann::json items = nlohmann::json::array();
  std::optional<ClientDataPosition> last;
  bool more = false;
  while (rows.step()) {
    // With a limit of 3 and four entries left, the fourth row only sets more. It is not given, and
    // last stays on the third, so the next page starts with the fourth.
    if (items.size() == paging.limit) {
      more = true;
      break;
    }
    items.push_back(client_data_entry(rows));
    last = ClientDataPosition{rows.integer(5), rows.integer(0)};
  }
  return {{"items", std::move(items)},
          {"next_cursor", more && last ? nlohmann::json(cursor_text(*last)) : nlohmann::json(nullptr)}};
}

PieceSource client_data_pieces(Db& db, const std::string& client_id) {
  struct Listing {
    std::optional<ClientDataPosition> after;
    bool started = false;
    bool done = false;
  };
  // The state is shared so that copies of the returned callable continue from one position. The
  // callable keeps its own client_id but only a reference to db, which must outlive it.
  auto listing = std::make_shared<Listing>();
  return [&db, client_id, listing]() -> std::optional<std::string> {
    if (listing->done) return std::nullopt;
    std::string piece;
    if (!listing->started) piece = "[";
    // One entry per query: each piece reads what it sends and nothing more.
    while (piece.size() < kPieceBytes) {
      auto row = entries_after(db, client_id, listing->after, 1);
      // An empty account gives "[" and "]" in one piece, then nothing on the next call. If a piece
      // filled up right after the last entry, the next piece is just "]".
      if (!row.step()) {
        piece += ']';
        listing->done = true;
        break;
      }
      // started is read before it is set, so the first entry gets no comma. It also keeps later
      // pieces from opening the array again.
      if (listing->started) piece += ',';
      listing->started = true;
      piece += entry_text(row);
      // Moves on only after the entry is in the piece. A piece can pass kPieceBytes by its last
      // entry, since the size is tested between entries.
      listing->after = ClientDataPosition{row.integer(5), row.integer(0)};
    }
    return piece;
  };
}

}  // namespace sagewell
