// Check and download over real HTTPS against a local release host.
#include "updater/update_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "updater/minisign.h"
#include "updater/testing/release_server.h"

namespace sagewell::updater {
namespace {

namespace fs = std::filesystem;

// Reads in binary so signatures and keys come back byte for byte. A file that cannot be opened
// yields an empty string, not an error.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// One server and two key pairs serve the whole suite, because making certificates and keys runs
// external programs. Served files and logged requests therefore carry over between tests, and each
// test must publish what it needs first.
class UpdateService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps parallel runs apart. Anything left by an earlier process with the same
    // id is cleared next.
    dir_ = new fs::path(fs::temp_directory_path() /
                        ("update-service-" + std::to_string(::getpid())));
    fs::remove_all(*dir_);
    fs::create_directories(*dir_);
    server_ = new testing::ReleaseServer(*dir_ / "tls");
    // Key "a" signs by default; "b" is an unrelated pair for the mismatch case. -W creates keys
    // without a password, so minisign never stops to prompt.
    for (const char* name : {"a", "b"}) {
      testing::run_or_throw("minisign -G -W -p '" + (*dir_ / name).string() + ".pub' -s '" +
                            (*dir_ / name).string() + ".key' >/dev/null 2>&1");
    }
  }
  static void TearDownTestSuite() {
    // The server goes first, which joins its thread, and dir_ goes last because remove_all still
    // reads it.
    delete server_;
    fs::remove_all(*dir_);
    delete dir_;
  }

  static std::string key_setting(const char* name) {
    // The setting is the base64 of the entire .pub file, comment line included, not just of its
    // key line.
    return minisign::base64_encode(read_file(*dir_ / (std::string(name) + ".pub")));
  }
  // The trusted comment a release signature carries, made by `minisign -t`.
  static std::string bound_to(const std::string& version,
                              const std::string& platform = "linux-x86_64-user",
                              const std::string& file = "installer.run") {
    // The tabs are real characters here. The defaults match the file name and platform that
    // publish puts in the manifest.
    return "timestamp:1765000000\tfile:" + file + "\tproduct:sagewell-client\tversion:" +
           version + "\tplatform:" + platform;
  }
  // Publishes `installer` signed with key `signer` under a manifest of `version`;
  // the signature names `signed_comment` (by default: this very release).
  static void publish(const std::string& version, const std::string& installer,
                      const char* signer = "a", bool chunked = false,
                      std::optional<std::string> signed_comment = std::nullopt) {
    // The name must equal the last segment of the published URL, because the signed comment is
    // checked against it. Each call overwrites the previous file.
    const auto file = *dir_ / "installer.run";
    // The temporary stream closes here, so minisign signs the complete content.
    std::ofstream(file, std::ios::binary) << installer;
    const std::string comment = signed_comment.value_or(bound_to(version));
    // The comment passes through printf inside single quotes, so it must not contain a percent
    // sign or a single quote.
    testing::run_or_throw("minisign -S -s '" + (*dir_ / signer).string() + ".key' -m '" +
                          file.string() + "' -t \"$(printf '" + comment +
                          "')\" >/dev/null 2>&1");
    // minisign writes the signature next to the input with .minisig appended; the manifest carries
    // the base64 of that whole file.
    const std::string signature = minisign::base64_encode(read_file(file.string() + ".minisig"));
    server_->put("/files/installer.run", {.body = installer, .chunked = chunked});
    nlohmann::json manifest = {
        {"version", version},
        {"notes", "Notes"},
        {"pub_date", "2026-12-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64-user",
           {{"url", server_->base_url() + "/files/installer.run"}, {"signature", signature}}}}}};
    // Replaces the previous manifest at this path, so the last publish is the one a check sees.
    server_->put("/sagewell/releases/latest-client.json",
                 {.body = manifest.dump(), .content_type = "application/json"});
  }

  // The running version is fixed at 0.1.86, the baseline for the versions published below. Pass
  // "b" to configure a key that did not sign.
  UpdaterSettings settings(const char* key = "a") const {
    return {.endpoint = server_->base_url() + "/sagewell/releases/latest-client.json",
            .public_key = key_setting(key),
            .current_version = "0.1.86",
            .platform_keys = platform_keys("linux", "x86_64", "user"),
            .ca_file = server_->ca_file(),
            .user_agent = "sagewell-updater/test"};
  }

  // Plain pointers let the suite hooks decide when the folder and server are created and
  // destroyed.
  static inline fs::path* dir_ = nullptr;
  static inline testing::ReleaseServer* server_ = nullptr;
};

const HeaderList kHeaders = {{"Cache-Control", "no-cache, no-store, max-age=0"},
                             {"Pragma", "no-cache"},
                             {"Expires", "0"},
                             {"X-Sagewell-Update-Check", "1765000000000"}};

TEST_F(UpdateService, CheckFindsAHigherReleaseAndSendsTheHeaders) {
  publish("0.2.0", "new installer");
  const auto update = check_for_update(settings(), kHeaders, 15000, nullptr);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "0.2.0");
  EXPECT_EQ(update->current_version, "0.1.86");
  EXPECT_EQ(update->body, "Notes");
  EXPECT_EQ(update->date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(update->installer.url, server_->base_url() + "/files/installer.run");
  // The id is supplied by the caller and only echoed, so 7 is arbitrary.
  const auto metadata = update_metadata(7, *update);
  EXPECT_EQ(metadata["rid"], 7);
  EXPECT_EQ(metadata["rawJson"]["notes"], "Notes");
  // The last logged request is the check itself. The names below are lower case because the server
  // lowers them when logging.
  const auto seen = server_->requests().back();
  EXPECT_EQ(seen.path, "/sagewell/releases/latest-client.json");
  EXPECT_EQ(seen.headers.at("accept"), "application/json");
  EXPECT_EQ(seen.headers.at("user-agent"), "sagewell-updater/test");
  EXPECT_EQ(seen.headers.at("cache-control"), "no-cache, no-store, max-age=0");
  EXPECT_EQ(seen.headers.at("pragma"), "no-cache");
  EXPECT_EQ(seen.headers.at("expires"), "0");
  EXPECT_EQ(seen.headers.at("x-sagewell-update-check"), "1765000000000");
}

TEST_F(UpdateService, EqualLowerAndNoContentGiveNoUpdate) {
  // 0.1.9 is lower than 0.1.86 because 9 is below 86, though as text it would sort higher. The
  // prerelease ranks below its release, and build metadata leaves the versions equal.
  for (const char* version : {"0.1.86", "0.1.9", "0.1.86-rc.1", "0.1.86+build.7"}) {
    publish(version, "x");
    EXPECT_FALSE(check_for_update(settings(), kHeaders, 15000, nullptr)) << version;
  }
  // Replaces the manifest left by the loop, so the null result can only come from the 204 status.
  server_->put("/sagewell/releases/latest-client.json", {.status = 204});
  EXPECT_FALSE(check_for_update(settings(), kHeaders, 15000, nullptr));
}

TEST_F(UpdateService, CheckFailures) {
  // Matches a fragment of the message, so a case passes only when it fails for the expected reason
  // and not through some other error.
  const auto fails = [&](const UpdaterSettings& s, const std::string& needle) {
    try {
      (void)check_for_update(s, kHeaders, 15000, nullptr);
      ADD_FAILURE() << "no failure, expected " << needle;
    } catch (const std::exception& error) {
      EXPECT_NE(std::string(error.what()).find(needle), std::string::npos) << error.what();
    }
  };
  server_->put("/sagewell/releases/latest-client.json", {.body = "oops", .status = 500});
  fails(settings(), "status: 500");
  server_->put("/sagewell/releases/latest-client.json", {.body = "{not json"});
  fails(settings(), "not valid JSON");
  // The version is higher, so only the absent Linux entry can cause the failure. The message must
  // list the tried keys in order.
  server_->put("/sagewell/releases/latest-client.json",
               {.body = R"({"version":"0.2.0","platforms":{"windows-x86_64":)"
                        R"({"url":"https://h/w","signature":"s"}}})"});
  fails(settings(), "tried linux-x86_64-user, linux-x86_64");
  // Certificates are always verified: without the test authority the host is refused.
  auto untrusted = settings();
  // Everything else still points at the working server, so the refusal comes from the certificate.
  untrusted.ca_file.reset();
  fails(untrusted, "request failed");
  auto plain = settings();
  // The expected text concerns the scheme, so a mere connection error would not satisfy this case.
  plain.endpoint = "http://127.0.0.1:1/latest.json";
  fails(plain, "non-https");
  auto no_key = settings();
  no_key.public_key.clear();
  fails(no_key, "no update public key");
  auto bad_key = settings();
  // A value that is set but unreadable must be reported differently from the empty one above.
  bad_key.public_key = "bm90IGEga2V5";
  fails(bad_key, "public key is unreadable");
}

// Records what a download reports. The callbacks capture this object's address, so it must outlive
// the download and stay where it is.
struct Recorded {
  std::vector<std::string> events;
  std::optional<std::uint64_t> length;
  std::size_t received = 0;
  DownloadEvents sink() {
    return {.started =
                [this](auto l) {
                  events.push_back("Started");
                  length = l;
                },
            .progress =
                [this](std::size_t n) {
                  // Runs of progress calls collapse into one entry, because the number of chunks
                  // depends on the transport. back() needs an earlier entry, so Started must
                  // arrive first.
                  if (events.back() != "Progress") events.push_back("Progress");
                  received += n;
                },
            .finished = [this] { events.push_back("Finished"); }};
  }
};

TEST_F(UpdateService, DownloadReportsProgressAndVerifies) {
  for (const bool chunked : {false, true}) {
    // Large enough to be sent in several pieces: the chunked server splits it at 4096 bytes.
    const std::string installer(100000, 'i');
    publish("0.2.0", installer, "a", chunked);
    const auto update = check_for_update(settings(), kHeaders, 15000, nullptr);
    ASSERT_TRUE(update);
    Recorded recorded;
    const auto verified =
        download_and_verify(settings(), *update, kHeaders, 15000, recorded.sink(), nullptr);
    EXPECT_EQ(verified.bytes, installer);
    // This fixes the order of the callbacks, while the next check makes sure that the chunk
    // lengths add up to the full size.
    EXPECT_EQ(recorded.events, (std::vector<std::string>{"Started", "Progress", "Finished"}));
    EXPECT_EQ(recorded.received, installer.size());
    // A chunked answer has no Content-Length, so the start callback gets no value.
    EXPECT_EQ(recorded.length, chunked ? std::nullopt : std::optional<std::uint64_t>(100000));
    EXPECT_EQ(server_->requests().back().headers.at("accept"), "application/octet-stream");
  }
}

TEST_F(UpdateService, TamperedInstallerWrongKeyAndBadStatusFail) {
  publish("0.2.0", "genuine installer");
  // Fetched once and reused: it keeps the signature of the genuine bytes while the served file
  // changes below.
  const auto update = check_for_update(settings(), kHeaders, 15000, nullptr);
  ASSERT_TRUE(update);
  Recorded recorded;
  // Only the last letter differs and the length is the same, so a size comparison could not notice
  // the change.
  server_->put("/files/installer.run", {.body = "genuine installeR"});
  EXPECT_THROW(download_and_verify(settings(), *update, kHeaders, 15000, recorded.sink(), nullptr),
               std::runtime_error);
  // With the right bytes back, the same update passes, which shows the changed letter caused the
  // failure.
  server_->put("/files/installer.run", {.body = "genuine installer"});
  EXPECT_NO_THROW(
      download_and_verify(settings(), *update, kHeaders, 15000, recorded.sink(), nullptr));
  // Bytes and signature are genuine here; only the configured key differs.
  EXPECT_THROW(download_and_verify(settings("b"), *update, kHeaders, 15000, recorded.sink(), nullptr),
               std::runtime_error);
  server_->put("/files/installer.run", {.body = "gone", .status = 404});
  try {
    (void)download_and_verify(settings(), *update, kHeaders, 15000, recorded.sink(), nullptr);
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    // The exact text is compared, because the header documents this message.
    EXPECT_STREQ(error.what(), "Download request failed with status: 404");
  }
  auto garbled = *update;
  // The percent sign is outside the base64 alphabet, so this fails at decoding, before any
  // signature comparison.
  garbled.installer.signature = "%%%";
  server_->put("/files/installer.run", {.body = "genuine installer"});
  EXPECT_THROW(download_and_verify(settings(), garbled, kHeaders, 15000, recorded.sink(), nullptr),
               std::runtime_error);
}

// The manifest is not signed, so the signature must name the release it is
// offered as: an old signed installer cannot be passed off as a new version.
TEST_F(UpdateService, ASignatureForAnotherReleaseIsRefused) {
  // A null needle means the download must succeed. An empty comment makes publish sign the default
  // one for this very release.
  struct Case {
    const char* name;
    std::optional<std::string> comment;
    const char* needle;
  } cases[] = {
      {"this release", std::nullopt, nullptr},
      {"an older version", bound_to("0.1.90"), "for version 0.1.90, not 0.2.0"},
      {"another platform", bound_to("0.2.0", "windows-x86_64-nsis"), "for the platform"},
      {"another file", bound_to("0.2.0", "linux-x86_64-user", "other.run"), "for the file other.run"},
      {"minisign's own comment", "timestamp:1765000000\tfile:installer.run\thashed",
       "names no product"},
      {"another product",
       "timestamp:1\tfile:installer.run\tproduct:other\tversion:0.2.0\tplatform:linux-x86_64",
       "another product"},
  };
  for (const auto& c : cases) {
    // Bytes, key and manifest version stay the same in each case, so the signed comment alone
    // decides the outcome.
    publish("0.2.0", "installer bytes", "a", false, c.comment);
    const auto update = check_for_update(settings(), kHeaders, 15000, nullptr);
    // The check succeeds even for the cases refused later, since the signed comment is examined
    // only after the download.
    ASSERT_TRUE(update) << c.name;
    Recorded recorded;
    if (!c.needle) {
      EXPECT_NO_THROW(
          download_and_verify(settings(), *update, kHeaders, 15000, recorded.sink(), nullptr));
      continue;
    }
    try {
      (void)download_and_verify(settings(), *update, kHeaders, 15000, recorded.sink(), nullptr);
      ADD_FAILURE() << c.name << " was accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.needle), std::string::npos)
          << c.name << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace sagewell::updater
