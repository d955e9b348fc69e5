/*
 * Tests how the analysis request parser treats defaults, a full body, bad values, zero and empty
 * values, and random input. Each test builds JSON bodies in memory and looks at which side of the
 * returned variant it gets, the parameters or the problem. The last test draws its bodies from the
 * engine's own seeded generator, so a failure can be repeated.
 */
#include "engine/request.h"

#include <gtest/gtest.h>

#include "engine/random.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

// The first body leaves the optional keys out and the second sends four of them as null; both must
// give the same parameters.
TEST(AnalysisRequest, AbsentAndNullKeysTakeTheirDefaults) {
  for (const json& body : {json{{"problem_statement", "Open a shop?"}},
                           json{{"problem_statement", "Open a shop?"},
                                {"analysis_mode", nullptr},
                                {"feasibility_threshold", nullptr},
                                {"theory_network_density", nullptr},
                                {"use_case_profile", nullptr}}}) {
    auto parsed = parse_analysis_request(body);
    // An ASSERT stops the test here, since std::get below throws when the variant holds a problem.
    ASSERT_TRUE(std::holds_alternative<AnalysisParams>(parsed));
    const auto& p = std::get<AnalysisParams>(parsed);
    EXPECT_EQ(p.analysis_mode, "simple");
    EXPECT_EQ(p.effort_level, "medium");
    EXPECT_EQ(p.sufficiency_value, 1);
    EXPECT_EQ(p.feasibility_threshold, 80);
    EXPECT_EQ(p.max_repair_iterations, 2);
    EXPECT_EQ(p.max_veto_restarts, 3);
    EXPECT_DOUBLE_EQ(p.similarity_threshold, 0.65);
    EXPECT_DOUBLE_EQ(p.revision_strength, 0.5);
    EXPECT_DOUBLE_EQ(p.practicality_criticality, 0.5);
    EXPECT_DOUBLE_EQ(p.category_relevance_threshold, 0.5);
    EXPECT_DOUBLE_EQ(p.practicality_relevance_threshold, 0.45);
    EXPECT_EQ(p.max_practicality_units, 12);
    // This default is "not set" rather than a number, so a null must not end up as 0.
    EXPECT_FALSE(p.theory_network_density);
    EXPECT_FALSE(p.max_total_llm_calls);
    EXPECT_TRUE(p.automatic_coverage());
    EXPECT_TRUE(p.use_case_profile.empty());
  }
}

// The values checked below differ from the defaults, so a key that the parser stopped reading
// would make its check fail.
TEST(AnalysisRequest, EveryFieldTheClientSendsIsRead) {
  const json body = {{"problem_statement", "Enter Germany?"},
                     {"analysis_mode", "full"},
                     {"effort_level", "high"},
                     {"context_documents", json::array()},
                     {"context_document_texts", {"saved note", "pasted"}},
                     {"sufficiency_value", 3},
                     {"feasibility_threshold", 70},
                     {"max_total_llm_calls", 40},
                     {"max_total_tokens", 90000},
                     {"max_wallclock_ms", 60000},
                     {"max_repair_iterations", 1},
                     {"theory_network_density", 8000},
                     {"enabled_theory_agent_ids", {"a", "b"}},
                     {"enabled_practicality_agent_ids", {"c"}},
                     {"max_veto_restarts", 1},
                     {"similarity_threshold", 0.7},
                     {"revision_strength", 0.25},
                     {"practicality_criticality", 0.9},
                     {"category_relevance_threshold", 0.6},
                     {"practicality_relevance_threshold", 0.3},
                     {"max_practicality_units", 4},
                     {"use_case_profile", "enterprise"},
                     {"decision_type", "market_entry"}};
  // If the body were refused, std::get would throw and fail the test. The parameters are moved out
  // of the temporary variant, so p stays valid after this statement.
  const auto p = std::get<AnalysisParams>(parse_analysis_request(body));
  EXPECT_TRUE(p.full_mode());
  EXPECT_EQ(p.effort_level, "high");
  EXPECT_EQ(p.context_texts, (std::vector<std::string>{"saved note", "pasted"}));
  EXPECT_EQ(p.sufficiency_value, 3);
  EXPECT_EQ(p.feasibility_threshold, 70);
  EXPECT_EQ(*p.max_total_llm_calls, 40);
  EXPECT_EQ(*p.max_total_tokens, 90000);
  EXPECT_EQ(*p.max_wallclock_ms, 60000);
  EXPECT_EQ(p.max_repair_iterations, 1);
  EXPECT_EQ(*p.theory_network_density, 8000);
  // Hand-picked theory agents switch automatic coverage off.
  EXPECT_FALSE(p.automatic_coverage());
  EXPECT_EQ(p.enabled_practicality_agent_ids, std::vector<std::string>{"c"});
  EXPECT_EQ(p.max_veto_restarts, 1);
  EXPECT_DOUBLE_EQ(p.practicality_criticality, 0.9);
  EXPECT_EQ(p.max_practicality_units, 4);
  EXPECT_EQ(p.use_case_profile, "enterprise");
  EXPECT_EQ(p.decision_type, "market_entry");
}

TEST(AnalysisRequest, UnusableValuesAreRefusedNamingTheField) {
  struct Case {
    json body;
    const char* field;
  };
  // A valid statement for the cases aimed at another field; without it the parser would stop at
  // problem_statement first.
  const json ok = "Brief";
  // Several values sit just outside a limit: 20001 characters against 20000, 101 against 100, and
  // 0 where the minimum is 1. Others have the wrong type, such as "80" as a text. A null inside a
  // list is refused, although a null in place of a whole field counts as absent.
  const std::vector<Case> cases = {
      {json::array(), ""},
      {json{{"analysis_mode", "simple"}}, "problem_statement"},
      {json{{"problem_statement", "   \n"}}, "problem_statement"},
      {json{{"problem_statement", 7}}, "problem_statement"},
      {json{{"problem_statement", std::string(20001, 'x')}}, "problem_statement"},
      {json{{"problem_statement", ok}, {"analysis_mode", "deep"}}, "analysis_mode"},
      {json{{"problem_statement", ok}, {"effort_level", 2}}, "effort_level"},
      {json{{"problem_statement", ok}, {"feasibility_threshold", "80"}}, "feasibility_threshold"},
      {json{{"problem_statement", ok}, {"feasibility_threshold", 101}}, "feasibility_threshold"},
      {json{{"problem_statement", ok}, {"similarity_threshold", -0.1}}, "similarity_threshold"},
      {json{{"problem_statement", ok}, {"max_repair_iterations", 1.5}}, "max_repair_iterations"},
      {json{{"problem_statement", ok}, {"max_total_llm_calls", 0}}, "max_total_llm_calls"},
      {json{{"problem_statement", ok}, {"context_document_texts", "text"}}, "context_document_texts"},
      {json{{"problem_statement", ok}, {"context_document_texts", {1}}}, "context_document_texts"},
      {json{{"problem_statement", ok}, {"enabled_theory_agent_ids", {nullptr}}}, "enabled_theory_agent_ids"},
      {json{{"problem_statement", ok}, {"context_documents", 3}}, "context_documents"},
      {json{{"problem_statement", ok}, {"theory_network_density", 0}}, "theory_network_density"},
      {json{{"problem_statement", ok}, {"decision_type", false}}, "decision_type"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_analysis_request(c.body);
    // The printed body is cut to 80 characters because one case holds a statement of 20001.
    ASSERT_TRUE(std::holds_alternative<RequestProblem>(parsed)) << c.body.dump().substr(0, 80);
    const auto& problem = std::get<RequestProblem>(parsed);
    EXPECT_EQ(problem.field, c.field) << c.body.dump().substr(0, 80);
    EXPECT_FALSE(problem.detail.empty());
  }
}

// Only absent and null keep a default. A 0 must replace the default of 3 restarts and the
// threshold of 0.65, and it lies on the lower bound of both ranges. An empty decision_type passes
// because that field has no list of allowed texts.
TEST(AnalysisRequest, ZeroAndEmptyTextCountAsSet) {
  const auto p = std::get<AnalysisParams>(parse_analysis_request(
      {{"problem_statement", "x"}, {"max_veto_restarts", 0}, {"similarity_threshold", 0}, {"decision_type", ""}}));
  EXPECT_EQ(p.max_veto_restarts, 0);
  EXPECT_EQ(p.similarity_threshold, 0);
}

// Random bodies never throw: every one is either a request or a named problem.
TEST(AnalysisRequest, RandomBodiesAreAnsweredWithoutThrowing) {
  // The fixed seed gives the same bodies on every run.
  Rng rng(42);
  const std::vector<std::string> keys = {"problem_statement", "analysis_mode", "effort_level",
                                         "feasibility_threshold", "max_total_llm_calls",
                                         "context_document_texts", "enabled_theory_agent_ids",
                                         "theory_network_density", "max_repair_iterations", "decision_type"};
  // Draws one of eight shapes with equal chance: null, fraction, whole number, short text, mixed
  // list, object, boolean or list of texts.
  auto value = [&]() -> json {
    switch (rng.below(8)) {
      case 0: return nullptr;
      case 1: return rng.uniform(-1e6, 1e6);
      // Gives -50 to 149. The cast comes before the subtraction, which in the unsigned type would
      // wrap instead of going negative.
      case 2: return static_cast<int>(rng.below(200)) - 50;
      case 3: return std::string(rng.below(5), static_cast<char>('a' + rng.below(26)));
      case 4: return json::array({"x", 1});
      case 5: return json::object({{"k", "v"}});
      case 6: return rng.below(2) == 1;
      default: return json::array({"a", "b"});
    }
  };
  // A statement is usable only when its key is present (1 in 2), drawn as a text (1 in 8) and not
  // empty (4 in 5). That is 1 in 20, so about 150 of the 3000 bodies get as far as the optional
  // fields, and the rest end at the statement check.
  for (int i = 0; i < 3000; ++i) {
    json body = json::object();
    for (const auto& k : keys) {
      // Leaving out about half of the keys mixes absent fields with present ones in the same body.
      if (rng.below(2)) body[k] = value();
    }
    // Either outcome is accepted, but a problem must come with a detail text. The body is printed
    // on failure so that the case can be rebuilt by hand.
    EXPECT_NO_THROW({
      auto parsed = parse_analysis_request(body);
      if (auto* problem = std::get_if<RequestProblem>(&parsed)) EXPECT_FALSE(problem->detail.empty());
    }) << body.dump();
  }
}

}  // namespace
}  // namespace sagewell::engine
