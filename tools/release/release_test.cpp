// The release tool as a program: sign, build a manifest, and verify a release
// served over HTTPS, refusing every broken one.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <nlohmann/json.hpp>

#include "updater/minisign.h"
#include "updater/testing/release_server.h"

namespace {

namespace fs = std::filesystem;

// status is the exit code of the shell that popen starts, which for a pipeline is that of its last
// command. It is -1 when that shell did not exit normally.
struct Outcome {
  int status;
  std::string output;  // standard output and error
};

// The redirect is put at the very end of the command, so in "a | b" only the errors of b are
// merged into the output. Commands here are therefore written with the program under test last.
Outcome run(const std::string& command) {
  Outcome result{0, ""};
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  std::array<char, 4096> buffer{};
  // fread returns 0 at the end of the stream, which ends the loop. Reading up to there before
  // pclose matters: a program with more to print than the pipe holds would otherwise be cut off.
  while (const auto n = fread(buffer.data(), 1, buffer.size(), pipe)) {
    result.output.append(buffer.data(), n);
  }
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Each test gets its own folder, HTTPS server, two key pairs and a small fake installer. Most
// tests call publish() to sign and serve a good release, change something the server hands out,
// then call verify(), which runs the tool as a separate process against that server.
class ReleaseTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep tests that run at the same time apart. The folder is
    // emptied first because an earlier process may have had the same id.
    dir_ = fs::temp_directory_path() / ("release-tool-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    server_ = std::make_unique<sagewell::testing::ReleaseServer>(dir_ / "tls");
    // -W makes keys without a password, so signing needs no input. "other" is a valid pair that
    // signs nothing, which lets a test verify with a well-formed but wrong key.
    for (const char* name : {"release", "other"}) {
      ASSERT_EQ(run("minisign -G -W -p " + at(std::string(name) + ".pub") + " -s " +
                    at(std::string(name) + ".key")).status, 0);
    }
    // The same bytes are kept in memory for the server and written to disk for signing. They have
    // to stay identical, or the signature would not fit the download.
    installer_ = "#!/bin/sh\necho installer\n" + std::string(5000, 'x');
    std::ofstream(dir_ / "sagewell-client.run", std::ios::binary) << installer_;
  }
  void TearDown() override {
    // The server goes before the folder, since it was given the tls directory inside it.
    server_.reset();
    fs::remove_all(dir_);
  }

  // The fake installer holds no program: it is signed as a test build.
  static constexpr const char* kSignedFor =
      " --version 0.2.0 --platform linux-x86_64-user --test-build ";

  // Quotes the path for the shell, so spaces are harmless, but a single quote in the name would
  // end the quoting. It can directly follow text such as "linux-x86_64=", as the shell joins the
  // two into one argument.
  std::string at(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }
  std::string tool() const { return SAGEWELL_RELEASE_BINARY; }
  std::string installer_url() const { return server_->base_url() + "/files/sagewell-client.run"; }

  // Signs the installer, writes its entry and a manifest naming `platforms`, and serves both.
  void publish(const std::vector<std::string>& platforms) {
    // On success the tool prints the entry as JSON, and that output becomes entry.json unchanged.
    const auto signed_run = run(tool() + " sign --key " + at("release.key") + " --url " +
                                installer_url() + kSignedFor + at("sagewell-client.run"));
    // A failed ASSERT leaves this helper only; the calling test is marked as failed but goes on.
    ASSERT_EQ(signed_run.status, 0) << signed_run.output;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the manifest command reads it.
    std::ofstream(dir_ / "entry.json") << signed_run.output;
    std::string entries;
    // Every platform gets the same entry, signed for linux-x86_64-user. The first test expects it
    // to verify under linux-x86_64 as well.
    for (const auto& platform : platforms) entries += " --entry " + platform + "=" + at("entry.json");
    const auto manifest = run(tool() + " manifest --version 0.2.0 --notes 'Fixes'" + entries);
    ASSERT_EQ(manifest.status, 0) << manifest.output;
    manifest_ = manifest.output;
    server_->put("/sagewell/releases/latest-client.json", {.body = manifest_});
    server_->put("/files/sagewell-client.run", {.body = installer_});
  }
  // `extra` is pasted between the options and the address, so it must begin with a space, as in "
  // --require windows-x86_64-nsis". The server's own authority is passed in because the tool runs
  // as a separate process.
  Outcome verify(const std::string& public_key = "release.pub", const std::string& extra = "") {
    return run(tool() + " verify --public-key " + at(public_key) + " --ca-file '" +
               server_->ca_file() + "'" + extra + " " + server_->base_url() +
               "/sagewell/releases/latest-client.json");
  }

  fs::path dir_;
  std::unique_ptr<sagewell::testing::ReleaseServer> server_;
  std::string installer_;
  // Text of the manifest from the latest publish(); empty before the first call.
  std::string manifest_;
};

TEST_F(ReleaseTool, SignedReleaseVerifiesAndItsSignatureSatisfiesMinisign) {
  publish({"linux-x86_64-user", "linux-x86_64"});
  const auto manifest = nlohmann::json::parse(manifest_);
  EXPECT_EQ(manifest["version"], "0.2.0");
  EXPECT_EQ(manifest["platforms"]["linux-x86_64-user"]["url"], installer_url());
  // Without another name given, minisign reads the signature from sagewell-client.run.minisig, so
  // this also shows that signing left that file beside the installer.
  EXPECT_EQ(run("minisign -V -p " + at("release.pub") + " -m " + at("sagewell-client.run")).status,
            0);
  const auto result = verify();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("release verified"), std::string::npos);
  // The same release read from a file.
  std::ofstream(dir_ / "latest-client.json") << manifest_;
  // Only the manifest comes from disk here. Its entries still point at the test server, so the
  // authority file is needed as before.
  EXPECT_EQ(run(tool() + " verify --public-key " + at("release.pub") + " --ca-file '" +
                server_->ca_file() + "' " + at("latest-client.json")).status,
            0);
}

TEST_F(ReleaseTool, BrokenReleasesAreRefused) {
  publish({"linux-x86_64-user"});
  // `damage` changes what the server hands out, and `key` names the public key file to verify
  // with. The two key cases leave the release intact; missing.pub is never created. `needle` ties
  // the refusal to its expected reason, since the exit status is 1 in all cases.
  struct Case {
    const char* name;
    std::function<void()> damage;
    std::string key;
    std::string needle;
  } cases[] = {
      {"tampered installer",
       [&] { server_->put("/files/sagewell-client.run", {.body = installer_ + "!"}); },
       "release.pub", "signature does not match"},
      {"wrong key", [] {}, "other.pub", "not with the trusted key"},
      {"unreadable key", [] {}, "missing.pub", "public key unreadable"},
      {"missing installer",
       [&] { server_->put("/files/sagewell-client.run", {.body = "", .status = 404}); },
       "release.pub", "status 404"},
  };
  for (const auto& c : cases) {
    // Publishing again puts the good installer and manifest back. Otherwise the wrong key case
    // would still be served the installer with the extra "!" from the case before.
    publish({"linux-x86_64-user"});
    c.damage();
    const auto result = verify(c.key);
    EXPECT_EQ(result.status, 1) << c.name << "\n" << result.output;
    EXPECT_NE(result.output.find(c.needle), std::string::npos) << c.name << "\n" << result.output;
    EXPECT_NE(result.output.find("must not be published"), std::string::npos) << c.name;
  }
}

TEST_F(ReleaseTool, MissingPlatformAndEmptyPlatformListAreRefused) {
  publish({"linux-x86_64"});
  // No --require is given, so the message looked for below shows that linux-x86_64-user is
  // demanded by default.
  auto result = verify();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("no entry for the platform linux-x86_64-user"), std::string::npos)
      << result.output;
  publish({"linux-x86_64-user"});
  EXPECT_EQ(verify("release.pub", " --require windows-x86_64-nsis").status, 1);
  // Replaces just the manifest: it parses and has a proper version, which leaves the empty
  // platform list as the reason to refuse.
  server_->put("/sagewell/releases/latest-client.json",
               {.body = R"({"version":"0.2.0","platforms":{}})"});
  result = verify();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.output.find("platform list is empty"), std::string::npos) << result.output;
  server_->put("/sagewell/releases/latest-client.json", {.body = R"({"version":"latest"})"});
  EXPECT_EQ(verify().status, 1);
}

TEST_F(ReleaseTool, SignRefusesPlainHttpAndAManifestNeedsEntries) {
  EXPECT_NE(run(tool() + " sign --key " + at("release.key") + " --url http://example.invalid/x" +
                kSignedFor + at("sagewell-client.run")).status,
            0);
  // Names under .invalid never resolve, so the exit status alone could also come from a failed
  // lookup. The message checked below shows that the address itself was turned down.
  const auto plain = run(tool() + " verify --public-key " + at("release.pub") +
                         " http://example.invalid/latest-client.json");
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.output.find("only an https address or a file"), std::string::npos) << plain.output;
  EXPECT_NE(run(tool() + " manifest --version 0.2.0").status, 0);
  EXPECT_NE(run(tool() + " manifest --version v2 --entry a=" + at("nothing.json")).status, 0);
}

TEST_F(ReleaseTool, AKeyWithoutPasswordSignsAtOnceAndAnEncryptedOneTakesItsPassword) {
  // The key made without a password says "encrypted" in its comment line too;
  // standard input stays open (a terminal would), so waiting on it would hang.
  const std::string sign_with = " --url " + installer_url() + kSignedFor + at("sagewell-client.run");
  // sleep holds the pipe open without writing to it. If the tool waited for a password, timeout
  // would end it after 10 seconds and return a nonzero status.
  const auto plain = run("sleep 30 | timeout 10 " + tool() + " sign --key " + at("release.key") +
                         sign_with);
  EXPECT_EQ(plain.status, 0) << plain.output;

  // Without -W minisign encrypts the key, and it reads the password twice, the second time to
  // confirm it.
  ASSERT_EQ(run("printf 'secret\\nsecret\\n' | minisign -G -p " + at("locked.pub") + " -s " +
                at("locked.key")).status,
            0);
  const auto with_password = run("printf 'secret\\n' | " + tool() + " sign --key " + at("locked.key") +
                                 sign_with);
  EXPECT_EQ(with_password.status, 0) << with_password.output;
  // The plain run above signed the same installer with release.key. Passing with locked.pub
  // therefore proves that the signature file was replaced by the one from the encrypted key.
  EXPECT_EQ(run("minisign -V -p " + at("locked.pub") + " -m " + at("sagewell-client.run")).status, 0);
  const auto wrong = run("printf 'guess\\n' | " + tool() + " sign --key " + at("locked.key") + sign_with);
  EXPECT_NE(wrong.status, 0);
  // Standard input ends at once, so no password can arrive; the tool has to say that it needs one.
  const auto none = run(tool() + " sign --key " + at("locked.key") + sign_with + " < /dev/null");
  EXPECT_NE(none.output.find("give its password"), std::string::npos) << none.output;
}

TEST_F(ReleaseTool, HelpListsTheCommands) {
  const auto help = run(tool() + " --help");
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"sign --key", "manifest --version", "verify --public-key", "stamp-kind"}) {
    EXPECT_NE(help.output.find(command), std::string::npos) << command;
  }
  EXPECT_EQ(help.output.find(".cpp"), std::string::npos) << "no pointer into the sources";
}

// A whole release from real packages: the shipped-like copy is published, a
// test build and a version that is not higher are refused.
TEST_F(ReleaseTool, PublishMakesAVerifiedReleaseAndRefusesWhatMustNotShip) {
  const fs::path shipped = SAGEWELL_SHIPPED_INSTALLER;
  // The build supplies both the package and this version, and they must belong together: publish
  // is given no version, yet the manifest is expected to carry this one.
  const std::string version = SAGEWELL_PROJECT_VERSION;
  // Neither a version nor --test-build is passed, unlike in kSignedFor, so the package has to pass
  // the checks for a real release.
  const auto publish_cmd = [&](const std::string& package, const std::string& extra) {
    return run(tool() + " publish --key " + at("release.key") + " --public-key " +
               at("release.pub") + " --base-url " + server_->base_url() + "/files --out " +
               at("out") + " --notes 'Fixes'" + extra + " linux-x86_64-user='" + package + "'");
  };
  // The project version must be above 0.1.0 for this to pass. The signature "x" could not verify,
  // so a successful run also shows that the previous release is only compared with, not verified.
  std::ofstream(dir_ / "previous.json")
      << R"({"version":"0.1.0","platforms":{"linux-x86_64-user":{"url":"https://h/a.run","signature":"x"}}})";
  const auto made = publish_cmd(shipped.string(), " --previous " + at("previous.json"));
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_NE(made.output.find("release " + version + " written to"), std::string::npos) << made.output;

  const fs::path out = dir_ / "out";
  const std::string name = shipped.filename().string();
  const auto manifest = nlohmann::json::parse(std::ifstream(out / "latest-client.json"));
  EXPECT_EQ(manifest["version"], version);
  EXPECT_EQ(manifest["platforms"]["linux-x86_64-user"]["url"],
            server_->base_url() + "/files/" + name);
  // minisign itself accepts the signature and shows what it was made for.
  const auto checked = run("minisign -V -p " + at("release.pub") + " -m '" + (out / name).string() + "'");
  EXPECT_EQ(checked.status, 0) << checked.output;
  EXPECT_NE(checked.output.find("product:sagewell-client\tversion:" + version +
                                "\tplatform:linux-x86_64-user"),
            std::string::npos)
      << checked.output;
  // Served as written, the release verifies over HTTPS too.
  std::ifstream bytes(out / name, std::ios::binary);
  // Nothing was served under this path while publish ran, so its own check worked without
  // downloading the package. The path has to match the url in the manifest.
  server_->put("/files/" + name, {.body = std::string(std::istreambuf_iterator<char>(bytes), {})});
  // Parsing and dumping may reorder the keys, which does no harm: the signature covers the
  // installer, not the manifest text.
  server_->put("/sagewell/releases/latest-client.json",
               {.body = nlohmann::json(manifest).dump()});
  const auto served = verify();
  EXPECT_EQ(served.status, 0) << served.output;

  // These cases rely on the successful publish above. The second one compares the package with the
  // manifest just written to the out folder, and an equal version does not count as higher.
  const struct {
    const char* name;
    std::string package;
    std::string extra;
    const char* needle;
  } refused[] = {
      {"a test build", SAGEWELL_TEST_BUILD_INSTALLER, "", "it is a test build"},
      {"the same version", shipped.string(), " --previous " + at("out/latest-client.json"),
       "is not higher than the previous release"},
      {"no program inside", (dir_ / "sagewell-client.run").string(), "", "no Sagewell Client program"},
  };
  for (const auto& c : refused) {
    const auto result = publish_cmd(c.package, c.extra);
    EXPECT_NE(result.status, 0) << c.name;
    EXPECT_NE(result.output.find(c.needle), std::string::npos) << c.name << "\n" << result.output;
  }
}

// A signature made by minisign itself for another release than the manifest
// offers it as: the verifier refuses it (the updater's test does the same).
TEST_F(ReleaseTool, ASignatureNamingAnotherReleaseIsRefused) {
  // Builds a trusted comment of tab-separated key:value fields, the part of a minisign signature
  // that says what it was made for. Each bad case below changes one field or leaves the product
  // fields out.
  const auto comment = [](const std::string& version, const std::string& platform,
                          const std::string& file) {
    return "timestamp:1765000000\tfile:" + file + "\tproduct:sagewell-client\tversion:" +
           version + "\tplatform:" + platform;
  };
  const struct {
    const char* name;
    std::string comment;
    // Null marks the one case that must verify. It shows that the hand-made signature and manifest
    // are sound, so the other refusals come from the changed comment.
    const char* needle;
  } cases[] = {
      {"this release", comment("0.2.0", "linux-x86_64-user", "sagewell-client.run"), nullptr},
      {"an older version", comment("0.1.9", "linux-x86_64-user", "sagewell-client.run"),
       "for version 0.1.9, not 0.2.0"},
      {"another platform", comment("0.2.0", "windows-x86_64-nsis", "sagewell-client.run"),
       "for the platform windows-x86_64-nsis"},
      {"another file", comment("0.2.0", "linux-x86_64-user", "old.run"), "for the file old.run"},
      {"minisign's own comment", "timestamp:1765000000\tfile:sagewell-client.run\thashed",
       "names no product"},
  };
  for (const auto& c : cases) {
    // The comment is used as printf's format, so it must not hold a percent sign or a single
    // quote. The double quotes around the substitution keep its tabs within one argument.
    ASSERT_EQ(run("minisign -S -s " + at("release.key") + " -m " + at("sagewell-client.run") +
                  " -t \"$(printf '" + c.comment + "')\"").status,
              0);
    // minisign writes its signature beside the installer, replacing the one from the previous
    // case.
    std::ifstream signature(dir_ / "sagewell-client.run.minisig", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(signature), {}};
    // Same shape as an entry printed by the tool: the whole signature file, comments included,
    // encoded as base64.
    const nlohmann::json entry = {
        {"url", installer_url()},
        {"signature", sagewell::updater::minisign::base64_encode(std::string_view(text))}};
    // The doubled braces around the platform matter. With a single pair, nlohmann would build an
    // array of two elements instead of an object with one key.
    const nlohmann::json manifest = {{"version", "0.2.0"},
                                     {"platforms", {{"linux-x86_64-user", entry}}}};
    server_->put("/sagewell/releases/latest-client.json", {.body = manifest.dump()});
    server_->put("/files/sagewell-client.run", {.body = installer_});
    const auto result = verify();
    if (!c.needle) {
      EXPECT_EQ(result.status, 0) << c.name << "\n" << result.output;
      continue;
    }
    EXPECT_EQ(result.status, 1) << c.name;
    EXPECT_NE(result.output.find(c.needle), std::string::npos) << c.name << "\n" << result.output;
  }
}

}  // namespace
