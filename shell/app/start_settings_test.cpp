/*
 * Checks the address filter and the script builder, first apart and then chained; the script is
 * compared as exact text, so even changed spacing fails.
 */
#include "app/start_settings.h"

#include <gtest/gtest.h>

namespace sagewell::app {
namespace {

TEST(StartSettings, TakesOnlyHttpAddresses) {
  EXPECT_EQ(server_url_setting("http://127.0.0.1:8788"), "http://127.0.0.1:8788");
  EXPECT_EQ(server_url_setting("https://analysis.example.test/api"),
            "https://analysis.example.test/api");
  for (const char* refused : {"", "127.0.0.1:8788", "javascript:alert(1)", "file:///etc/passwd",
                              "HTTP://host", "http://host/a b", "http://host/\n"}) {
    EXPECT_EQ(server_url_setting(refused), std::nullopt) << refused;
  }
  EXPECT_EQ(server_url_setting(nullptr), std::nullopt);
}

TEST(StartSettings, ScriptCarriesTheAddressAsJsonData) {
  EXPECT_EQ(start_settings_script("http://127.0.0.1:8788"),
            "Object.defineProperty(window, \"__SAGEWELL_START__\", {value: "
            "Object.freeze({\"serverUrl\":\"http://127.0.0.1:8788\"}), enumerable: false, "
            "configurable: false, writable: false});\n");
  // A missing address leaves the key out instead of writing null.
  EXPECT_NE(start_settings_script(std::nullopt).find("Object.freeze({})"), std::string::npos);
}

TEST(StartSettings, QuotesInTheAddressCannotEndTheString) {
  // server_url_setting refuses blanks but not quotes: the script must still keep them as data.
  const auto url = server_url_setting("http://host/\"});alert(1);//");
  ASSERT_TRUE(url.has_value());
  const std::string script = start_settings_script(url);
  // The backslash before the quote is the JSON escape that keeps the rest inside the string.
  EXPECT_NE(script.find(R"("serverUrl":"http://host/\"});alert(1);//")"), std::string::npos);
}

}  // namespace
}  // namespace sagewell::app
