/*
 * Table-driven checks of origin_of and scheme_of, covering case folding, dropped user information,
 * URIs without an authority and malformed schemes. Each refused input is expected to give an empty
 * string.
 */
#include "bridge/origin.h"

#include <gtest/gtest.h>

namespace sagewell::bridge {
namespace {

TEST(OriginOf, SchemeAndAuthorityInLowerCase) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"sagewell://localhost/index.html", "sagewell://localhost"},
      {"sagewell://localhost", "sagewell://localhost"},
      {"SAGEWELL://LocalHost/x?y#z", "sagewell://localhost"},
      {"http://127.0.0.1:8000/api", "http://127.0.0.1:8000"},
      {"https://user:pw@example.com/", "https://example.com"},
      {"sagewell://localhost?x", "sagewell://localhost"},
      {"about:blank", ""},
      {"mailto:a@b.c", ""},
      {"data:text/html,hi", ""},
      {"file:///etc/passwd", ""},
      {"//no-scheme", ""},
      {"", ""},
      {"1http://x", ""},
  };
  for (const auto& [uri, origin] : cases) EXPECT_EQ(origin_of(uri), origin) << uri;
}

TEST(SchemeOf, ValidatesTheSchemeCharacters) {
  EXPECT_EQ(scheme_of("Blob:sagewell://localhost/1"), "blob");
  EXPECT_EQ(scheme_of("web+app:x"), "web+app");
  EXPECT_EQ(scheme_of("a b:x"), "");
  EXPECT_EQ(scheme_of(":x"), "");
  EXPECT_EQ(scheme_of("noscheme"), "");
}

}  // namespace
}  // namespace sagewell::bridge
