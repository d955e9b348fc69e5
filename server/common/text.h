#pragma once
// Text helpers shared by the store, the engine and the routes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sagewell {

// The pieces of `text` between occurrences of `separator`, empty pieces included ("a,,b" gives
// "a", "", "b"; an empty text gives one empty piece). The separator must not be empty.
std::vector<std::string> split(std::string_view text, std::string_view separator);

// The non-empty pieces of a comma-separated list ("kb-1,,kb-2" gives "kb-1", "kb-2").
std::vector<std::string> split_list(std::string_view text);

// Rough token count used for documents and model budgets: words plus punctuation runs, about
// what a sub-word tokenizer reports for English prose.
std::int64_t estimate_tokens(std::string_view text);

}  // namespace sagewell
