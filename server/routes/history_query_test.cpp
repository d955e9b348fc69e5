/*
 * Checks how the query keys of the history list turn into a HistoryQuery or a refusal text. The
 * tests feed a map through the parse helper and take the variant alternative they expect with
 * std::get, which throws, and so fails the test, when the parser chose the other one. The last
 * test calls parse_instant_ms directly with generated texts, then with damaged ones.
 */
#include "routes/history_query.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>

namespace sagewell {
namespace {

// A key missing from the map becomes nullopt, like an absent query key, while an empty string
// still reaches the parser as a value.
std::variant<HistoryQuery, std::string> parse(const std::map<std::string, std::string>& keys) {
  return parse_history_query([&keys](const char* key) -> std::optional<std::string> {
    auto it = keys.find(key);
    if (it == keys.end()) return std::nullopt;
    return it->second;
  });
}

const std::string kBound =
    " must be a date as YYYY-MM-DD or an instant as YYYY-MM-DDTHH:MM:SS with Z or an offset";

TEST(HistoryQuery, PagingIsClampedAndMalformedValuesAreNamed) {
  struct Case {
    std::map<std::string, std::string> keys;
    std::int64_t page;
    std::int64_t size;
  };
  // Numbers out of range move to the nearest limit: page -4 gives 1, a size of 0 gives 1 and
  // 100000 gives 100. A page too large for 64 bits still ends at 1'000'000 instead of being
  // refused. Empty values fall back to the defaults, 1 and 30.
  const std::vector<Case> clamped = {
      {{}, 1, 30},
      {{{"page", "3"}, {"page_size", "20"}}, 3, 20},
      {{{"page", "0"}, {"page_size", "0"}}, 1, 1},
      {{{"page", "-4"}, {"page_size", "100000"}}, 1, 100},
      {{{"page", "99999999999999999999999"}}, 1'000'000, 30},
      {{{"page", ""}, {"page_size", ""}}, 1, 30},
  };
  for (const auto& c : clamped) {
    auto query = std::get<HistoryQuery>(parse(c.keys));
    EXPECT_EQ(query.page, c.page);
    EXPECT_EQ(query.page_size, c.size);
  }
  // Well-shaped but impossible values are refused too (February 30, hour 24), as are a time
  // without a zone and one-digit months or offset hours.
  const std::vector<std::pair<std::map<std::string, std::string>, std::string>> refused = {
      {{{"page", "two"}}, "page must be a whole number"},
      {{{"page", "1.5"}}, "page must be a whole number"},
      {{{"page_size", "3e2"}}, "page_size must be a whole number"},
      {{{"q", std::string(501, 'q')}}, "q must be at most 500 characters"},
      {{{"date_from", "2026-13-01"}}, "date_from" + kBound},
      {{{"date_from", "2026-02-30"}}, "date_from" + kBound},
      {{{"date_from", "2026-01-01T24:00:00Z"}}, "date_from" + kBound},
      {{{"date_from", "2026-01-01T10:00:00"}}, "date_from" + kBound},
      {{{"date_to", "yesterday"}}, "date_to" + kBound},
      {{{"date_to", "2026-1-01"}}, "date_to" + kBound},
      {{{"date_to", "2026-01-01T10:00:00+1:00"}}, "date_to" + kBound},
  };
  for (const auto& [keys, error] : refused) EXPECT_EQ(std::get<std::string>(parse(keys)), error);
}

TEST(HistoryQuery, DatesCoverWholeDays) {
  auto query = std::get<HistoryQuery>(parse({{"date_from", "2026-01-01"}, {"date_to", "2026-01-01"}}));
  EXPECT_EQ(query.from_ms, 1767225600000);
  // The inclusive "to" day is held as an exclusive bound, the next midnight, so equal days still
  // span 24 hours.
  EXPECT_EQ(query.to_ms, 1767225600000 + 24LL * 60 * 60 * 1000);
  EXPECT_EQ(parse_day_ms("2024-02-29"), 1709164800000);
  EXPECT_FALSE(parse_day_ms("2023-02-29"));
}

TEST(HistoryQuery, SearchLimitCountsCharactersNotBytes) {
  std::string cjk;
  for (int i = 0; i < 500; ++i) cjk += "\u5e02";  // three bytes each
  EXPECT_EQ(std::get<HistoryQuery>(parse({{"q", cjk}})).text, cjk);
  EXPECT_EQ(std::get<std::string>(parse({{"q", cjk + "\u5e02"}})), "q must be at most 500 characters");
}

// A client outside UTC sends the bounds of its local days as instants; the "to" instant is
// the first moment left out, while a plain day keeps meaning the whole UTC day.
TEST(HistoryQuery, InstantsBoundLocalDays) {
  struct Case {
    const char* from;
    const char* to;
    std::int64_t from_ms;
    std::int64_t to_ms;
  };
  const std::int64_t jan1 = 1767225600000, hour = 3600000;
  // Offsets are subtracted to reach UTC: midnight at +01:00 is 23:00 the day before, and midnight
  // at -05:30 is 05:30 the same day. Lower-case t and z are accepted; .5 means 500 ms, and digits
  // past the third are dropped, so 03.123456789 seconds count as 3123 ms.
  const std::vector<Case> cases = {
      {"2025-12-31T23:00:00.000Z", "2026-01-01T23:00:00.000Z", jan1 - hour, jan1 + 23 * hour},
      {"2026-01-01T00:00:00+01:00", "2026-01-02T00:00+01:00", jan1 - hour, jan1 + 23 * hour},
      {"2026-01-01T00:00:00-05:30", "2026-01-01", jan1 + 5 * hour + hour / 2, jan1 + 24 * hour},
      {"2026-01-01T00:00:00.5z", "2026-01-01t01:02:03.123456789Z", jan1 + 500,
       jan1 + hour + 2 * 60000 + 3123},
  };
  for (const auto& c : cases) {
    auto query = std::get<HistoryQuery>(parse({{"date_from", c.from}, {"date_to", c.to}}));
    EXPECT_EQ(query.from_ms, c.from_ms) << c.from;
    EXPECT_EQ(query.to_ms, c.to_ms) << c.to;
  }
}

// Any instant written with any whole-minute offset reads back as itself; texts cut short or
// with a byte changed at random are read or refused, never misread past their end.
TEST(HistoryQuery, InstantsReadBackWhateverTheOffset) {
  std::mt19937_64 random(27);
  for (int i = 0; i < 2000; ++i) {
    // Starting a day past the epoch keeps the local time positive even at -14:00; a negative one
    // would break the division and remainder used below to split off seconds and milliseconds.
    const std::int64_t ms = static_cast<std::int64_t>(random() % 4'000'000'000'000ULL) + 86'400'000;
    const int offset = static_cast<int>(random() % (2 * 14 * 60 + 1)) - 14 * 60;
    const std::time_t local = static_cast<std::time_t>((ms + offset * 60000LL) / 1000);
    std::tm parts{};
    gmtime_r(&local, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>((ms + offset * 60000LL) % 1000), offset < 0 ? '-' : '+',
                  std::abs(offset) / 60, std::abs(offset) % 60);
    ASSERT_EQ(parse_instant_ms(text), ms) << text;
    std::string mangled = text;
    mangled[random() % mangled.size()] = static_cast<char>(random() % 256);
    mangled.resize(random() % (mangled.size() + 1));
    (void)parse_instant_ms(mangled);
  }
}

}  // namespace
}  // namespace sagewell
