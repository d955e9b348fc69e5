// Fetching web pages over real https from a local test site: the certificate is checked, every
// redirect hop is checked before it is followed, and size and time are capped.
#include "sources/web_fetch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sources/address_policy.h"
#include "sources/scraper.h"
#include "testing/document_fixtures.h"
#include "testing/https_page_server.h"

namespace sagewell::sources {
namespace {

using testing::HttpsPageServer;

// The tests share one HTTPS server, started before the first and deleted after the last. Each
// takes fresh options from trusted() and changes only what it examines.
class WebFetchHttpsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    site_ = new HttpsPageServer([](httplib::Server& s) {
      s.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><h1>Harbor market</h1><p>Footfall rose 12% in 2025.</p></body></html>",
                        "text/html; charset=utf-8");
      });
      s.Get("/report.pdf", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(testing::make_pdf({"Average rent is $38 per square foot."}), "application/pdf");
      });
      s.Get("/image", [](const httplib::Request&, httplib::Response& res) {
        // The length is given explicitly; the type is what matters, one that scraping turns down.
        res.set_content(std::string("\x89PNG", 4), "image/png");
      });
      s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
      s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
      s.Get("/to", [](const httplib::Request& req, httplib::Response& res) {
        // Redirects to whatever the query names, so one route can drive every refused target.
        res.set_redirect(req.get_param_value("target"));
      });
      s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        // 3 MiB, above both the 1 MiB cap set in the test and the 2 MiB default.
        res.set_content(std::string(3 << 20, 'x'), "text/plain");
      });
      s.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
        // Longer than the 700 ms deadline and the 2000 ms bound the test allows, so a client that
        // waited for the answer would be noticed.
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        res.set_content("late", "text/plain");
      });
      s.Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    });
  }
  static void TearDownTestSuite() { delete site_; }

  // The site needs both exceptions: its own CA file for the certificate, and its endpoint in the
  // exempt list because it is on loopback.
  static FetchOptions trusted() {
    FetchOptions options;
    options.timeout_ms = 8000;
    options.test_ca_file = site_->ca_file();
    options.test_reachable_endpoints = {site_->endpoint()};
    return options;
  }

  static inline HttpsPageServer* site_ = nullptr;
};

TEST_F(WebFetchHttpsTest, FetchesAnHttpsPageFromATrustedSite) {
  auto page = fetch_page(site_->url("/page"), trusted());
  ASSERT_TRUE(page.ok) << page.error;
  EXPECT_NE(page.body.find("Footfall rose 12%"), std::string::npos);
  EXPECT_NE(page.content_type.find("text/html"), std::string::npos);
  // Holds only if the site writes its port into url(), since final_url always carries one.
  EXPECT_EQ(page.final_url, site_->url("/page"));
}

TEST_F(WebFetchHttpsTest, TheCertificateAndTheAddressAreBothChecked) {
  auto options = trusted();
  // The endpoint stays exempt, so the connection is allowed and the certificate is what fails.
  options.test_ca_file.clear();  // the system's authorities do not know the test site
  auto untrusted = fetch_page(site_->url("/page"), options);
  EXPECT_FALSE(untrusted.ok);
  EXPECT_NE(untrusted.error.find("fetch failed"), std::string::npos) << untrusted.error;
  options = trusted();
  // Now the CA file is back and the exemption gone, so the address check is what fails, before any
  // transfer starts.
  options.test_reachable_endpoints.clear();  // loopback is refused like any local address
  auto local = fetch_page(site_->url("/page"), options);
  EXPECT_FALSE(local.ok);
  EXPECT_NE(local.error.find("refused"), std::string::npos) << local.error;
  EXPECT_NE(local.error.find("loopback"), std::string::npos) << local.error;
}

TEST_F(WebFetchHttpsTest, RedirectsAreFollowedOnlyToCheckedAddresses) {
  auto moved = fetch_page(site_->url("/moved"), trusted());
  ASSERT_TRUE(moved.ok) << moved.error;
  EXPECT_NE(moved.body.find("Harbor market"), std::string::npos);
  // The server sends the relative "/page"; the final address is the absolute one of the second
  // hop.
  EXPECT_EQ(moved.final_url, site_->url("/page"));

  // Each hop is judged before any connection: private, metadata, other loopback ports, tunnels.
  struct Case {
    std::string target;
    const char* reason;
  };
  // The 2002: row is a 6to4 address, which carries an IPv4 address in the 32 bits after its
  // prefix: a00:1 is 0a.00.00.01, or 10.0.0.1. The localhost row names the site's own port and is
  // still refused, because only the numeric endpoint is exempt.
  const Case refused[] = {
      {"http://10.0.0.1/secret", "private address"},
      {"http://169.254.169.254/latest/meta-data/", "link-local or metadata address"},
      {"https://127.0.0.1:1/", "loopback address"},
      {"http://[::1]/", "loopback address"},
      {"http://[2002:a00:1::1]/", "private address"},
      {"http://localhost:" + std::to_string(site_->port()) + "/page", "loopback address"},
  };
  for (const auto& c : refused) {
    // Encoding keeps the target's own punctuation from being read as part of the outer address.
    auto page = fetch_page(site_->url("/to?target=" + httplib::detail::encode_query_param(c.target)), trusted());
    EXPECT_FALSE(page.ok) << c.target;
    // The prefix proves that the first request succeeded and that the second hop was the one
    // refused.
    EXPECT_NE(page.error.find("redirect 1 to "), std::string::npos) << page.error;
    EXPECT_NE(page.error.find("refused"), std::string::npos) << page.error;
    EXPECT_NE(page.error.find(c.reason), std::string::npos) << page.error;
  }
  // This target fails in parse_url before a second hop begins, so its error has no "redirect 1"
  // prefix.
  auto other_scheme = fetch_page(site_->url("/to?target=file%3A%2F%2F%2Fetc%2Fpasswd"), trusted());
  EXPECT_FALSE(other_scheme.ok);
  EXPECT_NE(other_scheme.error.find("not http:// or https://"), std::string::npos) << other_scheme.error;
  // The first request and five followed redirects all answer with another redirect, and the sixth
  // answer goes over the default limit.
  auto loop = fetch_page(site_->url("/loop"), trusted());
  EXPECT_FALSE(loop.ok);
  EXPECT_NE(loop.error.find("more than 5 redirects"), std::string::npos) << loop.error;
}

TEST_F(WebFetchHttpsTest, SizeTimeAndStatusAreCapped) {
  auto options = trusted();
  // 1 << 20 is the 1048576 that the error message must show.
  options.max_bytes = 1 << 20;
  auto big = fetch_page(site_->url("/big"), options);
  EXPECT_FALSE(big.ok);
  EXPECT_NE(big.error.find("larger than 1048576 bytes"), std::string::npos) << big.error;

  options.timeout_ms = 700;
  const auto start = std::chrono::steady_clock::now();
  auto slow = fetch_page(site_->url("/slow"), options);
  EXPECT_FALSE(slow.ok);
  EXPECT_NE(slow.error.find("in time"), std::string::npos) << slow.error;
  // The bound lies between the 700 ms deadline and the 2500 ms the server sleeps, which leaves
  // room for a busy machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));

  // Uses fresh options, since the short timeout set above should play no part here.
  auto missing = fetch_page(site_->url("/missing"), trusted());
  EXPECT_EQ(missing.error, "fetch failed: HTTP 404");
}

TEST_F(WebFetchHttpsTest, ScrapingKeepsTheTextOfPagesAndPdfs) {
  auto page = scrape_url(site_->url("/page"), trusted());
  EXPECT_EQ(page.status, "completed") << page.detail;
  // The closing h1 tag becomes the newline, the space left by the p tag is dropped at the line
  // start, and the newline after the last sentence is trimmed.
  EXPECT_EQ(page.content, "Harbor market\nFootfall rose 12% in 2025.");
  auto pdf = scrape_url(site_->url("/report.pdf"), trusted());
  EXPECT_EQ(pdf.status, "completed") << pdf.detail;
  EXPECT_NE(pdf.content.find("Average rent is $38 per square foot."), std::string::npos) << pdf.content;
  auto image = scrape_url(site_->url("/image"), trusted());
  EXPECT_EQ(image.status, "failed");
  EXPECT_NE(image.detail.find("image/png"), std::string::npos) << image.detail;
  auto moved = scrape_url(site_->url("/moved"), trusted());
  // The detail names the address the page was finally found at, not the one asked for.
  EXPECT_NE(moved.detail.find("from " + site_->url("/page")), std::string::npos) << moved.detail;
}

TEST(WebFetchUrls, ParsesAddressesInOnePass) {
  struct Case {
    std::string text;
    bool ok;
    const char* scheme;
    const char* host;
    int port;
    const char* target;
  };
  // The accepted rows cover a lower-cased scheme with the host's case kept, default ports, a
  // dropped fragment and a target that gains its "/". Among the refused ports, 99999 has five
  // digits but exceeds 65535, and the long one is refused for its digit count, whatever its value.
  const Case cases[] = {
      {"HTTP://Example.com:8080?q=1", true, "http", "Example.com", 8080, "/?q=1"},
      {"https://[2001:db8::1]/a/b#frag", true, "https", "2001:db8::1", 443, "/a/b"},
      {"http://example.com", true, "http", "example.com", 80, "/"},
      {"http://example.com#x y", false, "", "", 0, ""},
      {"http://example.com:99999/", false, "", "", 0, ""},
      {"http://example.com:077777777777777777777/", false, "", "", 0, ""},
      {"http://example.com:0/", false, "", "", 0, ""},
      {"http://example.com:/", false, "", "", 0, ""},
      {"http://user@example.com/", false, "", "", 0, ""},
      {"http://exa mple.com/", false, "", "", 0, ""},
      {"http://example.com/a b", false, "", "", 0, ""},
      {"http://example.com\r\nHost: evil/", false, "", "", 0, ""},
      {"http://[::1/", false, "", "", 0, ""},
      {"http://[]/", false, "", "", 0, ""},
      {"http://[::1]x/", false, "", "", 0, ""},
      {"ftp://example.com/", false, "", "", 0, ""},
      {"://example.com/", false, "", "", 0, ""},
      {"1http://example.com/", false, "", "", 0, ""},
      {"http:///path", false, "", "", 0, ""},
  };
  for (const auto& c : cases) {
    ParsedUrl url;
    // An assertion, because the fields compared below mean nothing when the parse result is wrong.
    ASSERT_EQ(parse_url(c.text, url), c.ok) << c.text;
    // Refused rows hold only placeholders, and parse_url leaves url unfilled for them.
    if (!c.ok) continue;
    EXPECT_EQ(url.scheme, c.scheme) << c.text;
    EXPECT_EQ(url.host, c.host) << c.text;
    EXPECT_EQ(url.port, c.port) << c.text;
    EXPECT_EQ(url.target, c.target) << c.text;
  }
  // One pass however long the text.
  ParsedUrl url;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(parse_url("http://example.com/" + std::string(4 << 20, 'a'), url));
  // The first bracket opens an IPv6 host, and the search for its closing one scans the 4 MiB once
  // before giving up.
  EXPECT_FALSE(parse_url("http://" + std::string(4 << 20, '[') , url));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(NameResolution, ALookupHasADeadline) {
  // A name that the resolver cannot answer at once is abandoned at the deadline; names of the
  // ".invalid" top-level domain never resolve.
  const auto start = std::chrono::steady_clock::now();
  // The 1500 ms limit is a second below the bound checked at the end, so a slow start does not
  // fail the test.
  auto resolved = resolve_public("sagewell-test.invalid", 80, 1500);
  EXPECT_TRUE(resolved.addresses.empty());
  EXPECT_NE(resolved.refusal.find("cannot resolve host"), std::string::npos) << resolved.refusal;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

}  // namespace
}  // namespace sagewell::sources
