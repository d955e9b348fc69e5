// Which addresses a web source may be fetched from, and URL parsing.
#include <gtest/gtest.h>

#include "sources/address_policy.h"
#include "sources/text_extract.h"
#include "sources/web_fetch.h"

namespace sagewell::sources {
namespace {

TEST(AddressPolicy, RefusesEveryNonPublicRange) {
  const char* refused[] = {
      "127.0.0.1",       "127.255.255.254", "0.0.0.0",        "10.1.2.3",
      "172.16.0.1",      "172.31.255.255",  "192.168.1.1",    "169.254.169.254",
      "100.64.0.1",      "224.0.0.251",     "255.255.255.255", "192.0.2.10",
      "::1",             "::",              "fe80::1",        "fc00::1",
      "fd00:ec2::254",   "ff02::1",         "::ffff:127.0.0.1", "::ffff:10.0.0.1",
      "::ffff:169.254.169.254", "64:ff9b::7f00:1", "2001:db8::1",
  };
  for (const char* address : refused) {
    EXPECT_NE(address_text_refusal(address), "") << address;
  }
  // The loop accepts any reason, so these lines pin the exact wording; the third reaches it
  // through an IPv4-mapped IPv6 address.
  EXPECT_EQ(address_text_refusal("127.0.0.1"), "loopback address");
  EXPECT_EQ(address_text_refusal("169.254.169.254"), "link-local or metadata address");
  EXPECT_EQ(address_text_refusal("::ffff:192.168.0.1"), "private address");
}

TEST(AddressPolicy, AcceptsPublicAddresses) {
  for (const char* address : {"8.8.8.8", "93.184.216.34", "172.32.0.1", "2606:4700::1111",
                              "::ffff:8.8.4.4"}) {
    EXPECT_EQ(address_text_refusal(address), "") << address;
  }
  // The text check does no name lookup: a host name gets this answer even when it would resolve to
  // loopback.
  EXPECT_EQ(address_text_refusal("localhost"), "not an IP address");
}

TEST(AddressPolicy, TunnelAddressesAreJudgedByTheIpv4TheyCarry) {
  struct Case {
    const char* address;
    const char* refusal;  // empty: public
  };
  // In 2002:7f00:1:: the groups 7f00 and 0001 give the bytes 127, 0, 0, 1. In the Teredo rows the
  // last two groups are flipped bit by bit: 80ff:fffe becomes 7f00:0001, again 127.0.0.1.
  const Case cases[] = {
      // 6to4: 2002:AABB:CCDD::/48 carries AA.BB.CC.DD.
      {"2002:7f00:1::", "loopback address"},
      {"2002:a00:1::1", "private address"},
      {"2002:a9fe:a9fe::", "link-local or metadata address"},
      {"2002:c0a8:101:1::1", "private address"},
      {"2002:808:808::1", ""},
      // Teredo: the client's IPv4 address is the last 32 bits, inverted.
      {"2001:0:4136:e378:8000:63bf:80ff:fffe", "loopback address"},      // 127.0.0.1
      {"2001:0:4136:e378:8000:63bf:f5ff:fffe", "private address"},       // 10.0.0.1
      {"2001:0:4136:e378:8000:63bf:5601:5601", "link-local or metadata address"},  // 169.254.169.254
      {"2001:0:4136:e378:8000:63bf:f7f7:f7f7", ""},                      // 8.8.8.8
      // Only 2001:0::/32 is Teredo: its neighbours are ordinary global addresses.
      {"2001:1::80ff:fffe", ""},
      {"2001:4860::80ff:fffe", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(address_text_refusal(c.address), c.refusal) << c.address;
  }
}

TEST(AddressPolicy, NamesAreResolvedAndEveryAddressChecked) {
  auto local = resolve_public("localhost", 80);
  EXPECT_TRUE(local.addresses.empty());
  // Searches for the reason instead of comparing the whole text, so the refusal may carry other
  // words around it.
  EXPECT_NE(local.refusal.find("loopback address"), std::string::npos) << local.refusal;
  // Numeric forms that resolvers accept are judged by the address they mean.
  for (const char* trick : {"2130706433", "0x7f.0.0.1", "127.1"}) {
    auto resolved = resolve_public(trick, 80);
    EXPECT_TRUE(resolved.addresses.empty()) << trick;
    EXPECT_NE(resolved.refusal, "") << trick;
  }
}

TEST(WebFetch, RefusesLocalTargetsBeforeConnecting) {
  for (const char* url : {"http://127.0.0.1:1/", "http://localhost/admin", "https://[::1]/",
                          "http://169.254.169.254/latest/meta-data/"}) {
    auto result = fetch_page(url, {.timeout_ms = 500});
    EXPECT_FALSE(result.ok) << url;
    EXPECT_NE(result.error.find("refused"), std::string::npos) << url << ": " << result.error;
  }
  // The exact message shows that these stop at URL parsing: the address with a user name gets this
  // error and not the loopback refusal.
  for (const char* bad : {"ftp://example.com/", "http://user@127.0.0.1/", "example.com", ""}) {
    auto result = fetch_page(bad, {.timeout_ms = 500});
    EXPECT_EQ(result.error, "not a valid http:// or https:// address") << bad;
  }
}

TEST(WebFetch, ParsesAddresses) {
  ParsedUrl url;
  // The scheme is lowered but the host keeps its case, and a query with no path before it gets a
  // leading slash.
  ASSERT_TRUE(parse_url("HTTP://Example.com:8080?q=1", url));
  EXPECT_EQ(url.scheme, "http");
  EXPECT_EQ(url.host, "Example.com");
  EXPECT_EQ(url.port, 8080);
  EXPECT_EQ(url.target, "/?q=1");
  // Parses into the same object again, so the port must change from 8080 to the https default and
  // not linger. The brackets and the fragment are dropped.
  ASSERT_TRUE(parse_url("https://[2001:db8::1]/a/b#frag", url));
  EXPECT_EQ(url.host, "2001:db8::1");
  EXPECT_EQ(url.port, 443);
  EXPECT_EQ(url.target, "/a/b");
  EXPECT_FALSE(parse_url("http://example.com:99999/", url));
}

TEST(TextExtract, HtmlBecomesReadableText) {
  const std::string html =
      "<html><head><title>x</title><style>p{}</style></head><body><!-- note -->"
      "<h1>Q4 &amp; outlook</h1><p>Revenue&nbsp;grew   4%.</p><script>alert(1)</script>"
      "<p>Costs &lt;flat&gt;</p></body></html>";
  EXPECT_EQ(html_to_text(html), "Q4 & outlook\nRevenue grew 4%.\nCosts <flat>");
}

}  // namespace
}  // namespace sagewell::sources
