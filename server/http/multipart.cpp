#include "http/multipart.h"

#include <algorithm>
#include <cctype>

namespace sagewell {
namespace {

constexpr std::size_t kMaxHeadBytes = 16 * 1024;
constexpr std::size_t kMaxBoundary = 70;  // the longest boundary the format allows

bool same_text(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Calls `on_param(name, value)` for each "; name=value" of a header value (values may be quoted,
// with backslash escapes); returns the value before the first ';'.
template <class OnParam>
std::string_view header_params(std::string_view value, OnParam on_param) {
  const auto first = value.find(';');
  const auto main_value = trim(value.substr(0, first));
  std::size_t at = first == std::string_view::npos ? value.size() : first + 1;
  while (at < value.size()) {
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t' || value[at] == ';')) ++at;
    const auto eq = value.find('=', at);
    if (eq == std::string_view::npos) break;
    const auto name = trim(value.substr(at, eq - at));
    std::string param;
    at = eq + 1;
    while (at < value.size() && (value[at] == ' ' || value[at] == '\t')) ++at;
    if (at < value.size() && value[at] == '"') {
      for (++at; at < value.size() && value[at] != '"'; ++at) {
        if (value[at] == '\\' && at + 1 < value.size()) ++at;
        param.push_back(value[at]);
      }
      if (at < value.size()) ++at;  // the closing quote
      while (at < value.size() && value[at] != ';') ++at;
    } else {
      const auto end = std::min(value.find(';', at), value.size());
      param = std::string(trim(value.substr(at, end - at)));
      at = end;
    }
    on_param(name, param);
  }
  return main_value;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  std::optional<std::string> boundary;
  const auto type = header_params(content_type, [&](std::string_view name, const std::string& value) {
    if (same_text(name, "boundary") && !boundary) boundary = value;
  });
  if (!same_text(type, "multipart/form-data") || !boundary || boundary->empty() ||
      boundary->size() > kMaxBoundary) {
    return std::nullopt;
  }
  return boundary;
}

// The first boundary may open the body without a line break before it: the parser starts as if
// one had been read.
MultipartParser::MultipartParser(std::string boundary) : delimiter_("\r\n--" + boundary), pending_("\r\n") {}

bool MultipartParser::fail() {
  state_ = State::failed;
  pending_.clear();
  return false;
}

bool MultipartParser::read_head(std::string_view head, const PartStart& on_part) {
  UploadPart part;
  bool form_data = false;
  while (!head.empty()) {
    const auto end = std::min(head.find("\r\n"), head.size());
    const auto line = head.substr(0, end);
    head.remove_prefix(std::min(end + 2, head.size()));
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const auto name = trim(line.substr(0, colon));
    const auto value = trim(line.substr(colon + 1));
    if (same_text(name, "Content-Disposition")) {
      const auto kind = header_params(value, [&](std::string_view key, const std::string& param) {
        if (same_text(key, "name")) part.name = param;
        if (same_text(key, "filename")) part.filename = param;
      });
      form_data = same_text(kind, "form-data");
    } else if (same_text(name, "Content-Type")) {
      part.content_type = std::string(value);
    }
  }
  if (!form_data) return false;
  return on_part(part);
}

bool MultipartParser::feed(std::string_view piece, const PartStart& on_part, const PartData& on_data) {
  if (state_ == State::failed) return false;
  if (state_ == State::done) return true;  // the epilogue is ignored
  pending_.append(piece);
  for (;;) {
    switch (state_) {
      case State::preamble:
      case State::data: {
        const auto at = pending_.find(delimiter_);
        // Without a delimiter, everything but a possible start of one can go.
        const auto usable = at != std::string::npos ? at
                            : pending_.size() >= delimiter_.size() ? pending_.size() - (delimiter_.size() - 1)
                                                                    : 0;
        if (state_ == State::data && usable > 0 && !on_data(std::string_view(pending_).substr(0, usable))) {
          return fail();
        }
        if (at == std::string::npos) {
          pending_.erase(0, usable);
          return true;
        }
        pending_.erase(0, at + delimiter_.size());
        state_ = State::after_boundary;
        break;
      }
      case State::after_boundary: {
        // Transport padding may follow a boundary before its line break.
        const auto text = pending_.find_first_not_of(" \t");
        if (text == std::string::npos || pending_.size() - text < 2) return true;
        if (pending_.compare(text, 2, "--") == 0) {
          state_ = State::done;
          pending_.clear();
          return true;
        }
        if (pending_.compare(text, 2, "\r\n") != 0) return fail();
        pending_.erase(0, text + 2);
        state_ = State::head;
        break;
      }
      case State::head: {
        // A head without fields is a bare line break.
        const bool empty = pending_.compare(0, 2, "\r\n") == 0;
        const auto end = empty ? 0 : pending_.find("\r\n\r\n");
        if (end == std::string::npos) {
          if (pending_.size() > kMaxHeadBytes) return fail();
          return true;
        }
        if (end > kMaxHeadBytes || !read_head(std::string_view(pending_).substr(0, end), on_part)) return fail();
        pending_.erase(0, end + (empty ? 2 : 4));
        state_ = State::data;
        break;
      }
      case State::done:
      case State::failed:
        return state_ == State::done;
    }
  }
}

}  // namespace sagewell
