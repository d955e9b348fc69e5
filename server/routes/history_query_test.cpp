#include "routes/history_query.h"

#include <gtest/gtest.h>

#include <map>

namespace sagewell {
namespace {

std::variant<HistoryQuery, std::string> parse(const std::map<std::string, std::string>& keys) {
  return parse_history_query([&keys](const char* key) -> std::optional<std::string> {
    auto it = keys.find(key);
    if (it == keys.end()) return std::nullopt;
    return it->second;
  });
}

TEST(HistoryQuery, PagingIsClampedAndMalformedValuesAreNamed) {
  struct Case {
    std::map<std::string, std::string> keys;
    std::int64_t page;
    std::int64_t size;
  };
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
  const std::vector<std::pair<std::map<std::string, std::string>, std::string>> refused = {
      {{{"page", "two"}}, "page must be a whole number"},
      {{{"page", "1.5"}}, "page must be a whole number"},
      {{{"page_size", "3e2"}}, "page_size must be a whole number"},
      {{{"q", std::string(501, 'q')}}, "q must be at most 500 characters"},
      {{{"date_from", "2026-13-01"}}, "date_from must be a date as YYYY-MM-DD"},
      {{{"date_from", "2026-02-30"}}, "date_from must be a date as YYYY-MM-DD"},
      {{{"date_to", "yesterday"}}, "date_to must be a date as YYYY-MM-DD"},
      {{{"date_to", "2026-1-01"}}, "date_to must be a date as YYYY-MM-DD"},
  };
  for (const auto& [keys, error] : refused) EXPECT_EQ(std::get<std::string>(parse(keys)), error);
}

TEST(HistoryQuery, DatesCoverWholeDays) {
  auto query = std::get<HistoryQuery>(parse({{"date_from", "2026-01-01"}, {"date_to", "2026-01-01"}}));
  EXPECT_EQ(query.from_ms, 1767225600000);
  EXPECT_EQ(query.to_ms, 1767225600000 + 24LL * 60 * 60 * 1000);
  EXPECT_EQ(parse_day_ms("2024-02-29"), 1709164800000);
  EXPECT_FALSE(parse_day_ms("2023-02-29"));
}

}  // namespace
}  // namespace sagewell
