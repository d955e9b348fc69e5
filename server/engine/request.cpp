/*
 * Turns a JSON body into analysis parameters or into the first problem found, and writes
 * parameters back out as JSON for the record. The parser checks the body and the problem statement
 * itself, then passes the optional fields one by one to a Reader, which writes accepted values
 * over the defaults. The Reader remembers its first problem and ignores later reads, so the parser
 * needs to ask for it only once, at the end.
 */
#include "engine/request.h"

#include <cmath>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

using nlohmann::json;

// Reads one optional field; null and absent keep the default. Each reader returns a problem
// text when the value is unusable.
class Reader {
 public:
  // Keeps a reference, so the body must outlive the reader.
  explicit Reader(const json& body) : body_(body) {}

  const std::optional<RequestProblem>& problem() const { return problem_; }

  // Both bounds are allowed values, and out changes only when the value passes. The type test
  // comes first because get<double>() throws on a text or a list.
  void number(const char* key, double& out, double lo, double hi) {
    const json* v = field(key);
    if (!v) return;
    if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < lo ||
        v->get<double>() > hi) {
      fail(key, std::string(key) + " must be a number from " + show(lo) + " to " + show(hi));
      return;
    }
    out = v->get<double>();
  }

  // Goes through number() with the current value of out, so an absent key gives the default back.
  // The int bounds keep the final cast in range. 2.0 is accepted, while 1.5 differs from its floor
  // and is refused.
  void integer(const char* key, int& out, int lo, int hi) {
    double value = out;
    number(key, value, lo, hi);
    if (problem_) return;
    if (value != std::floor(value)) {
      fail(key, std::string(key) + " must be a whole number");
      return;
    }
    out = static_cast<int>(value);
  }

  // The lower bound is tested before rounding down, so 0.5 is refused and 40.7 becomes 40. The
  // upper bound of 1e12 keeps the cast within 64 bits.
  void optional_count(const char* key, std::optional<std::int64_t>& out) {
    const json* v = field(key);
    if (!v) return;
    if (!v->is_number() || !std::isfinite(v->get<double>()) || v->get<double>() < 1 ||
        v->get<double>() > 1e12) {
      fail(key, std::string(key) + " must be a positive number");
      return;
    }
    out = static_cast<std::int64_t>(std::floor(v->get<double>()));
  }

  // An empty allowed list accepts any text, the empty one included. Otherwise the match is exact
  // and case-sensitive.
  void text(const char* key, std::string& out, std::initializer_list<const char*> allowed) {
    const json* v = field(key);
    if (!v) return;
    if (!v->is_string()) {
      fail(key, std::string(key) + " must be a text");
      return;
    }
    const auto value = v->get<std::string>();
    if (allowed.size() > 0) {
      bool known = false;
      for (const char* a : allowed) known = known || value == a;
      if (!known) {
        std::vector<std::string> names;
        for (const char* a : allowed) names.push_back(std::string("\"") + a + "\"");
        fail(key, std::string(key) + " must be one of " + join(names, ", "));
        return;
      }
    }
    out = value;
  }

  // Appends to out as it goes, so a bad item leaves the earlier ones in place; the parser then
  // returns the problem instead of the parameters.
  void text_list(const char* key, std::vector<std::string>& out, std::size_t max_items) {
    const json* v = field(key);
    if (!v) return;
    if (!v->is_array() || v->size() > max_items) {
      fail(key, std::string(key) + " must be a list of at most " + std::to_string(max_items) +
                    " texts");
      return;
    }
    for (const auto& item : *v) {
      if (!item.is_string()) {
        fail(key, std::string(key) + " must hold texts only");
        return;
      }
      out.push_back(item.get<std::string>());
    }
  }

  // A list whose content this server does not use; only its shape is checked.
  void any_list(const char* key) {
    const json* v = field(key);
    if (v && !v->is_array()) fail(key, std::string(key) + " must be a list");
  }

 private:
  // Returns null for an absent key, for a JSON null and once a problem is set. The last case turns
  // every later read into a no-op, so fail() cannot overwrite the first problem.
  const json* field(const char* key) {
    if (problem_) return nullptr;
    auto it = body_.find(key);
    if (it == body_.end() || it->is_null()) return nullptr;
    return &*it;
  }
  void fail(const char* key, std::string detail) { problem_ = RequestProblem{key, std::move(detail)}; }
  static std::string show(double v) {
    char buffer[32];
    // %g drops trailing zeros: 100 prints as "100" and 1e8 as "1e+08".
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
  }

  const json& body_;
  std::optional<RequestProblem> problem_;
};

}  // namespace

// Unset optionals and empty texts are written as null, so their keys are still present. The keys
// are listed by hand, and a new parameter shows up in the record only when it is added here.
json request_parameters(const AnalysisParams& p) {
  auto optional = [](const auto& value) { return value ? json(*value) : json(nullptr); };
  auto text_or_null = [](const std::string& text) { return text.empty() ? json(nullptr) : json(text); };
  return {{"analysis_mode", p.analysis_mode},
          {"effort_level", p.effort_level},
          {"context_document_count", p.context_texts.size()},
          {"sufficiency_value", p.sufficiency_value},
          {"feasibility_threshold", p.feasibility_threshold},
          {"max_repair_iterations", p.max_repair_iterations},
          {"theory_network_density", optional(p.theory_network_density)},
          {"enabled_theory_agent_ids", p.enabled_theory_agent_ids},
          {"enabled_practicality_agent_ids", p.enabled_practicality_agent_ids},
          {"max_veto_restarts", p.max_veto_restarts},
          {"similarity_threshold", p.similarity_threshold},
          {"revision_strength", p.revision_strength},
          {"practicality_criticality", p.practicality_criticality},
          {"category_relevance_threshold", p.category_relevance_threshold},
          {"practicality_relevance_threshold", p.practicality_relevance_threshold},
          {"max_practicality_units", p.max_practicality_units},
          {"use_case_profile", text_or_null(p.use_case_profile)},
          {"decision_type", text_or_null(p.decision_type)}};
}

std::variant<AnalysisParams, RequestProblem> parse_analysis_request(const json& body) {
  // The field is empty because no single key is to blame.
  if (!body.is_object()) return RequestProblem{"", "the request body must be a JSON object"};
  AnalysisParams p;
  auto statement = body.find("problem_statement");
  // The trimmed copy serves only this test; the statement is stored as it was sent.
  if (statement == body.end() || !statement->is_string() ||
      trim(statement->get<std::string>()).empty()) {
    return RequestProblem{"problem_statement", "problem_statement must be a non-empty text"};
  }
  p.problem_statement = statement->get<std::string>();
  if (p.problem_statement.size() > 20'000) {
    return RequestProblem{"problem_statement", "problem_statement must be at most 20000 characters"};
  }
  Reader r(body);
  r.text("analysis_mode", p.analysis_mode, {"simple", "full"});
  r.text("effort_level", p.effort_level, {"low", "medium", "high"});
  r.any_list("context_documents");
  r.text_list("context_document_texts", p.context_texts, 1000);
  r.integer("sufficiency_value", p.sufficiency_value, 1, 20);
  r.number("feasibility_threshold", p.feasibility_threshold, 0, 100);
  r.optional_count("max_total_llm_calls", p.max_total_llm_calls);
  r.optional_count("max_total_tokens", p.max_total_tokens);
  r.optional_count("max_wallclock_ms", p.max_wallclock_ms);
  r.integer("max_repair_iterations", p.max_repair_iterations, 0, 10);
  double density = 0;
  // The default here is "not set", which a plain double cannot express, so presence is tracked
  // separately. contains() must come first, because operator[] on a const object requires the key
  // to exist.
  bool has_density = body.contains("theory_network_density") && !body["theory_network_density"].is_null();
  r.number("theory_network_density", density, 1, 1e8);
  if (has_density) p.theory_network_density = density;
  r.text_list("enabled_theory_agent_ids", p.enabled_theory_agent_ids, 200);
  r.text_list("enabled_practicality_agent_ids", p.enabled_practicality_agent_ids, 200);
  r.integer("max_veto_restarts", p.max_veto_restarts, 0, 10);
  r.number("similarity_threshold", p.similarity_threshold, 0, 1);
  r.number("revision_strength", p.revision_strength, 0, 1);
  r.number("practicality_criticality", p.practicality_criticality, 0, 1);
  r.number("category_relevance_threshold", p.category_relevance_threshold, 0, 1);
  r.number("practicality_relevance_threshold", p.practicality_relevance_threshold, 0, 1);
  r.integer("max_practicality_units", p.max_practicality_units, 1, 50);
  r.text("use_case_profile", p.use_case_profile, {});
  r.text("decision_type", p.decision_type, {});
  // When several fields are bad, the order of the reads above decides which one is reported.
  if (r.problem()) return *r.problem();
  return p;
}

}  // namespace sagewell::engine
