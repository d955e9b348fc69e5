#pragma once
// The standard library's regular expressions recurse once per character a match attempt
// consumes, so a long run of blanks or digits in a brief could exhaust a thread's stack. The
// engine's patterns therefore only ever see the user's text in pieces of bounded size: a
// sentence longer than the bound is read up to the bound, and whole texts are scanned piece by
// piece, cut at sentence ends so that no match is split.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sagewell::engine {

inline constexpr std::size_t kRegexPieceBytes = 1000;

// The text cut to at most kRegexPieceBytes, at a character boundary.
std::string regex_piece(std::string_view text);

struct TextPiece {
  std::size_t offset;  // where the piece starts in the whole text
  std::string text;
};

// Consecutive pieces of at most kRegexPieceBytes that together make up the text. A piece ends
// after a sentence end (". ", "! ", "? ") where one falls within the bound, else before a blank,
// else at the bound (at a character boundary).
std::vector<TextPiece> regex_pieces(std::string_view text);

}  // namespace sagewell::engine
