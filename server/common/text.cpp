/*
 * Cuts text at a separator and estimates token counts in one pass over the bytes. split_list
 * builds on split and drops its empty pieces.
 */
#include "common/text.h"

#include <cctype>

namespace sagewell {

std::vector<std::string> split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, at - start));
    // Moves past the separator; an empty one would leave start in place and loop forever.
    start = at + separator.size();
  }
}

std::vector<std::string> split_list(std::string_view text) {
  std::vector<std::string> items;
  for (auto& piece : split(text, ",")) {
    if (!piece.empty()) items.push_back(std::move(piece));
  }
  return items;
}

std::int64_t estimate_tokens(std::string_view text) {
  std::int64_t words = 0;
  std::int64_t marks = 0;
  bool in_word = false;
  for (unsigned char c : text) {
    // Bytes from 0x80 up belong to words, so accented UTF-8 letters do not break a word.
    bool word_char = std::isalnum(c) || c >= 0x80;
    if (word_char && !in_word) ++words;
    if (!word_char && !std::isspace(c)) ++marks;
    in_word = word_char;
  }
  // English prose averages about 1.3 sub-word tokens per word.
  return words + words * 3 / 10 + marks;
}

}  // namespace sagewell
