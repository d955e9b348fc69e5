#pragma once
// Reading an account's saved client data without holding all of it: its size, one page at a
// time (by a cursor that stays valid while entries come and go), or the whole list as JSON
// made piece by piece while the client takes it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "http/message.h"
#include "store/db.h"

namespace sagewell {

struct ClientDataUsage {
  std::size_t entries = 0;
  std::size_t bytes = 0;  // labels and texts together
};
ClientDataUsage client_data_usage(Db& db, const std::string& client_id);

// One entry as answered, from a row of: id, client_id, label, content, metadata, created_at.
nlohmann::json client_data_entry(const Statement& row);

// Where a listing goes on from: the last entry given (the list runs newest first).
struct ClientDataPosition {
  std::int64_t created_at = 0;
  std::int64_t id = 0;
};

struct ClientDataPaging {
  std::size_t limit = 50;
  std::optional<ClientDataPosition> after;
};

constexpr std::size_t kMaxClientDataPage = 200;

// Paging asked for by the query (`limit` 1 to 200, `cursor` from an earlier page), nothing when
// neither is given (the whole list), or the problem with them.
std::variant<std::optional<ClientDataPaging>, std::string> parse_client_data_paging(
    const std::optional<std::string>& limit, const std::optional<std::string>& cursor);

// {"items": [...], "next_cursor": text, or null on the last page}.
nlohmann::json client_data_page(Db& db, const std::string& client_id, const ClientDataPaging& paging);

// The whole list, newest first, as one JSON array made a few entries per piece.
PieceSource client_data_pieces(Db& db, const std::string& client_id);

}  // namespace sagewell
