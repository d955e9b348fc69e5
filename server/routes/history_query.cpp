#include "routes/history_query.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace sagewell {
namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr std::int64_t kMaxPage = 1'000'000;
constexpr std::size_t kMaxSearchLength = 500;

std::optional<std::int64_t> whole_number(const std::string& text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) return text[0] == '-' ? INT64_MIN : INT64_MAX;
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> parse_day_ms(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto part = [&](std::size_t at, std::size_t length) { return whole_number(text.substr(at, length)); };
  auto year = part(0, 4), month = part(5, 2), day = part(8, 2);
  if (!year || !month || !day || *year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = static_cast<int>(*year - 1900);
  parts.tm_mon = static_cast<int>(*month - 1);
  parts.tm_mday = static_cast<int>(*day);
  const std::time_t seconds = timegm(&parts);
  // timegm normalises 2026-02-31 to March: such a date does not exist.
  if (parts.tm_mday != *day || parts.tm_mon != *month - 1) return std::nullopt;
  return static_cast<std::int64_t>(seconds) * 1000;
}

std::variant<HistoryQuery, std::string> parse_history_query(const QueryLookup& lookup) {
  HistoryQuery query;
  if (auto page = lookup("page"); page && !page->empty()) {
    auto value = whole_number(*page);
    if (!value) return std::string("page must be a whole number");
    query.page = std::clamp<std::int64_t>(*value, 1, kMaxPage);
  }
  if (auto size = lookup("page_size"); size && !size->empty()) {
    auto value = whole_number(*size);
    if (!value) return std::string("page_size must be a whole number");
    query.page_size = std::clamp<std::int64_t>(*value, 1, kMaxHistoryPageSize);
  }
  if (auto text = lookup("q")) {
    if (text->size() > kMaxSearchLength) return std::string("q must be at most 500 characters");
    query.text = *text;
  }
  if (auto type = lookup("analysis_type")) query.analysis_type = *type;
  if (auto from = lookup("date_from"); from && !from->empty()) {
    query.from_ms = parse_day_ms(*from);
    if (!query.from_ms) return std::string("date_from must be a date as YYYY-MM-DD");
  }
  if (auto to = lookup("date_to"); to && !to->empty()) {
    auto day = parse_day_ms(*to);
    if (!day) return std::string("date_to must be a date as YYYY-MM-DD");
    query.to_ms = *day + kDayMs;
  }
  return query;
}

}  // namespace sagewell
