/*
 * Checks the generated script texts by searching or comparing them; no JavaScript is run here.
 */
#include "bridge/page_script.h"

#include <gtest/gtest.h>

namespace sagewell::bridge {
namespace {

// The search for "key" covers the whole script, so even an identifier or a JavaScript comment with
// those letters in the page template fails this test. A remaining '@' would mean a placeholder was
// not filled in.
TEST(PageBridgeScript, DefinesTheGlobalAndCarriesNoKey) {
  const std::string script = page_bridge_script();
  EXPECT_NE(script.find("\"__SAGEWELL_SHELL__\""), std::string::npos);
  EXPECT_EQ(script.find("key"), std::string::npos);
  EXPECT_EQ(script.find("messageHandlers"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos);
}

TEST(CarrierScript, CarriesKeyAndHandlerNameAndNoPlaceholders) {
  const std::string script = carrier_script("abc123");
  EXPECT_NE(script.find("const key = \"abc123\";"), std::string::npos);
  EXPECT_NE(script.find("handlers[\"sagewell\"]"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos);
}

TEST(CallbackScript, PassesTheFrameAsAsciiJson) {
  EXPECT_EQ(callback_script(3, {{"index", 0}, {"message", "caf\xc3\xa9 \xe2\x80\xa8"}}),
            R"(window.__SAGEWELL_SHELL__.runCallback(3, {"index":0,"message":"caf\u00e9 \u2028"});)");
}

}  // namespace
}  // namespace sagewell::bridge
