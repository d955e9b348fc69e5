/*
 * Turns the query parameters of a history request into a HistoryQuery, or into a sentence naming
 * the first bad one. Page numbers are clamped into range, while text that is no number or no date
 * is refused. Date bounds become milliseconds since 1970 in UTC, from either a bare day or an
 * instant with a zone. The range they form includes its start and leaves out its end.
 */
#include "routes/history_query.h"

#include <algorithm>
#include <charconv>
#include <ctime>

namespace sagewell {
namespace {

constexpr std::int64_t kDayMs = 24LL * 60 * 60 * 1000;
constexpr std::int64_t kMaxPage = 1'000'000;
constexpr std::size_t kMaxSearchLength = 500;
constexpr const char* kBoundFormat =
    " must be a date as YYYY-MM-DD or an instant as YYYY-MM-DDTHH:MM:SS with Z or an offset";

std::optional<std::int64_t> whole_number(const std::string& text) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for 64 bits becomes the nearest limit instead of an error, so a page of
  // 99999999999999999999 is clamped to kMaxPage like any other large one.
  if (ec == std::errc::result_out_of_range) return text[0] == '-' ? INT64_MIN : INT64_MAX;
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// Characters of a UTF-8 text: every byte but the continuation bytes starts one.
std::size_t utf8_length(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
    // Continuation bytes have the form 10xxxxxx. "é" is the bytes C3 A9, of which only C3 is
    // counted, so it is one character.
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

bool digits_at(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(at),
                     text.begin() + static_cast<std::ptrdiff_t>(at + count),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// Does no checks of its own: call digits_at() for the same two places first.
int two_digits(const std::string& text, std::size_t at) {
  return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// A date bound: a day (its start in UTC) or an instant, as the key's refusal text says.
std::optional<std::int64_t> parse_bound_ms(const std::string& text) {
  // Ten characters mean a day. parse_history_query() tells days from instants by the same length,
  // so the two tests must stay alike.
  if (text.size() == 10) return parse_day_ms(text);
  return parse_instant_ms(text);
}

}  // namespace

std::optional<std::int64_t> parse_instant_ms(const std::string& text) {
  // YYYY-MM-DDTHH:MM[:SS[.fraction]] then Z or +HH:MM / -HH:MM.
  if (text.size() < 17 || (text[10] != 'T' && text[10] != 't')) return std::nullopt;
  // The length test above guarantees that places 0 to 16 exist; the shortest accepted form,
  // YYYY-MM-DDTHH:MMZ, has exactly 17 characters.
  auto day = parse_day_ms(text.substr(0, 10));
  if (!day || !digits_at(text, 11, 2) || text[13] != ':' || !digits_at(text, 14, 2)) return std::nullopt;
  const int hour = two_digits(text, 11), minute = two_digits(text, 14);
  std::size_t at = 16;
  int second = 0;
  std::int64_t fraction_ms = 0;
  if (at < text.size() && text[at] == ':') {
    if (!digits_at(text, at + 1, 2)) return std::nullopt;
    second = two_digits(text, at + 1);
    at += 3;
    if (at < text.size() && text[at] == '.') {
      const std::size_t start = ++at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
      if (at == start || at - start > 9) return std::nullopt;
      // Keeps milliseconds and drops finer digits without rounding: ".5" is padded to 500 and
      // ".1239" is cut to 123.
      std::string digits = text.substr(start, std::min<std::size_t>(at - start, 3));
      digits.resize(3, '0');
      fraction_ms = std::stoi(digits);
    }
  }
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::int64_t offset_minutes = 0;
  // Whatever follows the time must be the zone and nothing else. A text without one is refused, as
  // its instant would be unknown.
  const std::string zone = text.substr(at);
  if (zone == "Z" || zone == "z") {
    offset_minutes = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && digits_at(zone, 1, 2) &&
             zone[3] == ':' && digits_at(zone, 4, 2)) {
    const int hours = two_digits(zone, 1), minutes = two_digits(zone, 4);
    if (hours > 23 || minutes > 59) return std::nullopt;
    offset_minutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
  } else {
    return std::nullopt;
  }
  const std::int64_t local_ms = *day + ((hour * 60LL + minute) * 60 + second) * 1000 + fraction_ms;
  // The offset is how far local time is ahead of UTC, so it is taken away: 2024-01-01T00:30+02:00
  // is 120 minutes earlier in UTC, 2023-12-31T22:30.
  return local_ms - offset_minutes * 60 * 1000;
}

std::optional<std::int64_t> parse_day_ms(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  // whole_number() also reads a minus sign, but the range test below refuses negative parts. A
  // part with a stray character, such as "1-", gives nothing.
  auto part = [&](std::size_t at, std::size_t length) { return whole_number(text.substr(at, length)); };
  auto year = part(0, 4), month = part(5, 2), day = part(8, 2);
  if (!year || !month || !day || *year < 1970 || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    return std::nullopt;
  }
  std::tm parts{};
  parts.tm_year = static_cast<int>(*year - 1900);
  parts.tm_mon = static_cast<int>(*month - 1);
  parts.tm_mday = static_cast<int>(*day);
  // timegm reads the parts as UTC, so the server's own time zone has no effect. It also rewrites
  // parts, which is why the comparison below has to come after it.
  const std::time_t seconds = timegm(&parts);
  // timegm normalises 2026-02-31 to March: such a date does not exist.
  if (parts.tm_mday != *day || parts.tm_mon != *month - 1) return std::nullopt;
  return static_cast<std::int64_t>(seconds) * 1000;
}

std::variant<HistoryQuery, std::string> parse_history_query(const QueryLookup& lookup) {
  HistoryQuery query;
  // A missing or empty page keeps the default in HistoryQuery, so a form may send the field blank.
  // Zero and negative numbers become 1.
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
    // Counts characters and not bytes, so 500 accented letters are accepted although they take
    // more than 500 bytes.
    if (utf8_length(*text) > kMaxSearchLength) return std::string("q must be at most 500 characters");
    query.text = *text;
  }
  if (auto type = lookup("analysis_type")) query.analysis_type = *type;
  // A day is a whole day in UTC, "to" included; an instant (a client's local midnight) is
  // taken as it is, "to" being the first moment left out.
  if (auto from = lookup("date_from"); from && !from->empty()) {
    query.from_ms = parse_bound_ms(*from);
    if (!query.from_ms) return std::string(kBoundFormat).insert(0, "date_from");
  }
  if (auto to = lookup("date_to"); to && !to->empty()) {
    auto bound = parse_bound_ms(*to);
    if (!bound) return std::string(kBoundFormat).insert(0, "date_to");
    // A day is moved to the start of the next one, so to_ms is always the first moment left out:
    // 2024-03-01 becomes midnight UTC on 2 March and keeps all of 1 March in the range.
    query.to_ms = to->size() == 10 ? *bound + kDayMs : *bound;
  }
  return query;
}

}  // namespace sagewell
