/*
 * Lists the context texts of a run twice, as Markdown for the report and as JSON records. Both
 * forms cover the same leading texts, up to kContextTextsRead, and take names and figure counts
 * from the same helpers, so their numbering and counts agree.
 */
#include "engine/context_sources.h"

#include <algorithm>

#include "engine/text.h"

namespace sagewell::engine {
namespace {

constexpr std::size_t kExcerptBytes = 160;

// Sources are matched to texts by position. A missing entry, or one without a name, yields an
// empty name and a general kind, even if the entry had a kind of its own.
ContextSource source_of(const AnalysisParams& params, std::size_t index) {
  if (index < params.context_sources.size() && !params.context_sources[index].name.empty()) {
    return params.context_sources[index];
  }
  return {"", "text sent with the request"};
}

std::size_t figures_from(const BriefProfile& brief, std::size_t index) {
  return static_cast<std::size_t>(std::count_if(brief.figures.begin(), brief.figures.end(), [&](const Figure& f) {
    // Figures number their sources from 1, so the text at index 0 is source 1. Figures with the
    // role other are not counted.
    return f.source == static_cast<int>(index + 1) && f.role != Role::other;
  }));
}

// The first words of a text on one line, cut at a character boundary.
std::string excerpt(const std::string& text) {
  std::string flat;
  // Reading twice the excerpt's length leaves room for blanks that are collapsed.
  for (char c : text.substr(0, kExcerptBytes * 2)) {
    const bool blank = c == '\n' || c == '\r' || c == '\t' || c == ' ';
    if (blank && (flat.empty() || flat.back() == ' ')) continue;
    flat += blank ? ' ' : c;
  }
  if (flat.size() <= kExcerptBytes) return trim(flat);
  // Steps back over UTF-8 continuation bytes. If byte 160 is the second byte of an "é", the cut
  // moves to 159 and the whole letter is left out.
  std::size_t cut = kExcerptBytes;
  while (cut > 0 && (static_cast<unsigned char>(flat[cut]) & 0xC0) == 0x80) --cut;
  return trim(flat.substr(0, cut)) + "…";
}

// Escapes characters that Markdown would treat as markup: a_b|c becomes a\_b\|c.
std::string quoted_cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|' || c == '*' || c == '_' || c == '`' || c == '[' || c == ']') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string sources_section(const AnalysisParams& params, const BriefProfile& brief) {
  const auto count = std::min(params.context_texts.size(), kContextTextsRead);
  if (count == 0) return "";
  std::string out = "## Sources\n\n";
  for (std::size_t i = 0; i < count; ++i) {
    const auto source = source_of(params, i);
    const auto figures = figures_from(brief, i);
    out += std::to_string(i + 1) + ". " + (source.name.empty() ? "" : quoted_cell(source.name) + " — ") + source.kind;
    if (figures > 0) out += " (" + std::to_string(figures) + (figures == 1 ? " figure" : " figures") + " used)";
    const auto start = excerpt(params.context_texts[i]);
    // A text of nothing but blanks has an empty excerpt and gets no quotation.
    if (!start.empty()) out += ": “" + quoted_cell(start) + "”";
    out += "\n";
  }
  if (params.context_texts.size() > count) {
    out += "\n" + std::to_string(params.context_texts.size() - count) + " further context texts were not read.\n";
  }
  return out;
}

nlohmann::json sources_record(const AnalysisParams& params, const BriefProfile& brief) {
  nlohmann::json out = nlohmann::json::array();
  const auto count = std::min(params.context_texts.size(), kContextTextsRead);
  for (std::size_t i = 0; i < count; ++i) {
    const auto source = source_of(params, i);
    // The index starts at 1, like the numbers in the report's list.
    out.push_back({{"index", i + 1},
                   {"name", source.name},
                   {"kind", source.kind},
                   {"characters", params.context_texts[i].size()},
                   {"figures_read", figures_from(brief, i)}});
  }
  return out;
}

}  // namespace sagewell::engine
