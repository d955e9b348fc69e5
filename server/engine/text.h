#pragma once
// Word-level text helpers of the engine: tokens, keywords, term vectors and their similarity,
// term matching and number formatting. Pure functions, ASCII case folding (other bytes are kept
// as parts of words).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sagewell::engine {

// Lower-cased words: runs of letters, digits and non-ASCII bytes; apostrophes inside a word are
// dropped ("company's" -> "companys").
std::vector<std::string> words(std::string_view text);
bool is_stopword(std::string_view word);
// Words worth searching for: at least three characters, not a stopword, not only digits.
std::vector<std::string> content_words(std::string_view text);
// The most frequent content words, ties broken by first appearance; at most `limit`.
std::vector<std::string> top_keywords(std::string_view text, std::size_t limit);

using TermVector = std::map<std::string, double>;
TermVector term_vector(std::string_view text);
// Cosine similarity of two term vectors, 0 to 1; 0 when either is empty.
double cosine(const TermVector& a, const TermVector& b);

// True when the term occurs in the text as a word or a word prefix ("phase" finds "phased");
// a term of several words must occur as that word sequence.
bool mentions(std::string_view text, std::string_view term);

std::string lower(std::string_view text);
std::string trim(std::string_view text);
std::string slug(std::string_view text);
// The first `n` words of a text, with "..." when cut.
std::string first_words(std::string_view text, std::size_t n);
std::string capitalize(std::string_view text);
// "a, b and c".
std::string join_readable(const std::vector<std::string>& items);
std::string join(const std::vector<std::string>& items, std::string_view separator);

// "$1.25M", "$48K", "$950", "-$60K".
std::string format_money(double value, std::string_view symbol = "$");
// "12%".
std::string format_percent(double fraction);

}  // namespace sagewell::engine
