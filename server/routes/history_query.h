#pragma once
// Reads the query keys of GET /history into a history query: paging clamped to sane ranges,
// dates as YYYY-MM-DD days in UTC (the "to" day inclusive) or as instants (a client's local
// day bounds; the "to" instant exclusive), the search text at most 500 characters (not bytes),
// malformed values named in a clear error.
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "store/history.h"

namespace sagewell {

constexpr std::int64_t kMaxHistoryPageSize = 100;

using QueryLookup = std::function<std::optional<std::string>(const char* key)>;

// The query, or the text of a 422 refusal.
std::variant<HistoryQuery, std::string> parse_history_query(const QueryLookup& lookup);

// Milliseconds of the start of a YYYY-MM-DD day in UTC, or nothing for anything else.
std::optional<std::int64_t> parse_day_ms(const std::string& text);

// Milliseconds of an ISO 8601 instant with a zone: "2026-01-01T23:00:00.000Z",
// "2026-01-02T00:00+01:00"; nothing for anything else.
std::optional<std::int64_t> parse_instant_ms(const std::string& text);

}  // namespace sagewell
