/*
 * Cuts text into pieces short enough for the regular expressions. regex_pieces asks piece_end for
 * one cut after another and starts each piece where the last one ended, so the pieces join back
 * into the text.
 */
#include "engine/regex_bounds.h"

namespace sagewell::engine {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The largest cut at or before `limit` that does not split a UTF-8 character.
std::size_t character_boundary(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xC0) == 0x80) --limit;
  return limit;
}

// Where the piece that starts at `start` ends.
std::size_t piece_end(std::string_view text, std::size_t start) {
  const auto hard = start + character_boundary(text.substr(start), kRegexPieceBytes);
  if (hard == text.size()) return hard;
  std::size_t blank = std::string_view::npos;
  // Searching backwards finds the last sentence end within the bound. The first blank met on the
  // way is the last one in the piece and serves as the fallback.
  for (std::size_t i = hard; i > start + 1; --i) {
    const char c = text[i - 1];
    if ((c == '.' || c == '!' || c == '?') && is_blank(text[i])) return i;
    if (blank == std::string_view::npos && is_blank(text[i - 1])) blank = i - 1;
  }
  if (blank != std::string_view::npos && blank > start) return blank;
  // Moving on by at least one byte keeps the loop in regex_pieces from standing still.
  return hard > start ? hard : start + 1;
}

}  // namespace

std::string regex_piece(std::string_view text) {
  return std::string(text.substr(0, character_boundary(text, kRegexPieceBytes)));
}

std::vector<TextPiece> regex_pieces(std::string_view text) {
  std::vector<TextPiece> out;
  for (std::size_t start = 0; start < text.size();) {
    const auto end = piece_end(text, start);
    out.push_back({start, std::string(text.substr(start, end - start))});
    start = end;
  }
  return out;
}

}  // namespace sagewell::engine
