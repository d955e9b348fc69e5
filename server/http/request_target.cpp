/*
 * Cuts a raw request target at its first '?' and then decodes the path and each query name and
 * value separately. Splitting happens on the raw text, so an escaped '&' or '=' stays part of a
 * name or value.
 */
#include "http/request_target.h"

namespace sagewell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Both digits must lie inside the text; in a trailing "%4" the '%' is copied as it is and the
    // '4' follows as ordinary text.
    if (c == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // "%C3" gives 12 * 16 + 3 = 195, pushed as one raw byte with no check that the result is
        // valid UTF-8.
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

RequestTarget parse_target(std::string_view target) {
  RequestTarget out;
  const auto question = target.find('?');
  out.path = percent_decode(target.substr(0, question), false);
  if (question == std::string_view::npos) return out;
  auto query = target.substr(question + 1);
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      out.query.emplace(percent_decode(pair.substr(0, eq), true),
                        eq == std::string_view::npos ? std::string() : percent_decode(pair.substr(eq + 1), true));
    }
    // Without this break, npos + 1 would wrap to 0, remove nothing and parse the last pair
    // forever.
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace sagewell
