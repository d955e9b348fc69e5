// The engine reads briefs of any shape within its limits without deep recursion: its patterns
// see the text only in bounded pieces, and the pieces keep what the patterns find.
#include "engine/regex_bounds.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "engine/brief.h"

namespace sagewell::engine {
namespace {

TEST(RegexPieces, CoverTheTextWithinTheBoundCutAtSentenceEnds) {
  const std::string sentence = "Rent is $4,000 per month. ";
  std::string text;
  while (text.size() < 5000) text += sentence;
  const std::vector<std::string> texts = {
      "", "short", text, std::string(3000, ' '), std::string(2500, '7'), "word " + std::string(2500, 'x'),
      std::string(1200, 'a') + "\xE2\x82\xAC" + std::string(1200, 'b'),
  };
  for (const auto& t : texts) {
    std::string joined;
    for (const auto& piece : regex_pieces(t)) {
      EXPECT_EQ(piece.offset, joined.size());
      EXPECT_LE(piece.text.size(), kRegexPieceBytes);
      EXPECT_FALSE(piece.text.empty());
      joined += piece.text;
    }
    EXPECT_EQ(joined, t);
  }
  // With sentences shorter than the bound, every cut falls right after a sentence end.
  for (const auto& piece : regex_pieces(text)) {
    if (piece.offset > 0) EXPECT_EQ(text.substr(piece.offset - 1, 2), ". ");
  }
  EXPECT_EQ(regex_piece(std::string(1500, 'a')).size(), kRegexPieceBytes);
  // A character is never cut in two.
  const auto euro = regex_piece(std::string(kRegexPieceBytes - 1, 'a') + "\xE2\x82\xAC");
  EXPECT_EQ(euro.size(), kRegexPieceBytes - 1);
}

// Runs the work on a thread with a small stack, as a crash there would show deep recursion.
void on_small_stack(const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 3 << 20);
  pthread_t thread;
  auto* job = new std::function<void()>(work);
  ASSERT_EQ(pthread_create(&thread, &attr,
                           [](void* arg) -> void* {
                             auto* f = static_cast<std::function<void()>*>(arg);
                             (*f)();
                             delete f;
                             return nullptr;
                           },
                           job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(RegexPieces, HostileBriefsAreReadOnASmallStack) {
  // Each at the request's limit of 20,000 characters, built to make a backtracking pattern
  // consume one long run.
  const std::vector<std::string> briefs = {
      "Should we buy the shop for $" + std::string(19'900, 'a'),
      "Should we open, " + std::string(19'900, ' ') + "or wait?",
      "We have $" + std::string(19'900, '9') + " in cash.",
      "We have $1" + [] { std::string s; while (s.size() < 19'900) s += ",000"; return s; }(),
      "Deliver by " + std::string(19'900, ' ') + "March 2026.",
      "Should we open now or start with a " + std::string(19'900, 'x') + " first?",
      "Our sales " + std::string(19'900, ' ') + "team sells $50,000 a month.",
  };
  for (const auto& brief : briefs) {
    BriefProfile profile;
    on_small_stack([&] { profile = profile_brief(brief, {brief.substr(0, kContextBytesRead)}); });
    EXPECT_EQ(profile.problem.empty(), false);
  }
}

TEST(RegexPieces, LongBriefsReadTheSameFiguresAsShortOnes) {
  // The same sentence after 5,000 bytes of other sentences gives the same figures.
  const std::string key = "Rent and fit-out would cost $42,000 per month by March 2026.";
  std::string filler;
  while (filler.size() < 5000) filler += "The team met again today. ";
  const auto alone = profile_brief(key, {});
  const auto later = profile_brief(filler + key, {});
  ASSERT_FALSE(alone.figures.empty());
  ASSERT_EQ(alone.figures.size(), later.figures.size());
  for (std::size_t i = 0; i < alone.figures.size(); ++i) {
    EXPECT_EQ(alone.figures[i].text, later.figures[i].text);
    EXPECT_EQ(static_cast<int>(alone.figures[i].role), static_cast<int>(later.figures[i].role));
  }
}

}  // namespace
}  // namespace sagewell::engine
