// Where the desktop client keeps its session token: in the system keyring (a
// private session bus with GNOME Keyring unlocked for the test), never in the
// files of the web view or of the shell. Without a session bus the session
// lasts for one run. A token an earlier version left in web storage moves to
// the keyring. The window runs under WebKitWebDriver and Xvfb.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "page_waits.h"
#include "private_keyring.h"
#include "reference_server.h"
#include "webdriver_client.h"

namespace sagewell::desktop_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kShell = SAGEWELL_SHELL_BINARY;
const std::string kServer = SAGEWELL_SERVER_BINARY;
const std::string kIdentifier = "com.sagewell.client";

const std::string kMainScreen = "return document.querySelector('.client-header') !== null;";
const std::string kLoginForm = "return document.querySelector('.login-form-wrapper.visible') !== null;";
const std::string kStoredToken = "return localStorage.getItem('sagewell_token');";
const std::string kNotice =
    "const note = document.querySelector('.login-keyring-note');"
    "return note ? note.textContent : null;";

class KeyringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_private_home(home_.path());
    setenv("HOME", home_.path().c_str(), 1);
  }

  // One run of the program, ended (and its storage written) when the session is destroyed.
  std::unique_ptr<WebDriverSession> start() {
    auto run = std::make_unique<WebDriverSession>(*service_, kShell, std::vector<std::string>{"--automation"});
    program_ = main_window_process();
    return run;
  }
  // Ends the run and waits until the program has gone, so that its files are complete.
  void end(std::unique_ptr<WebDriverSession>& run) {
    run.reset();
    ASSERT_GT(program_, 0) << "the program's window was not found";
    ASSERT_TRUE(process_ended(program_, 20000));
  }

  // What a program of the user's could read: the shell's data and cache folders and every other
  // file of the web engine, all under the private data and cache homes.
  std::vector<fs::path> files_on_disk_holding(const std::string& text) const {
    auto found = files_holding(home_.path() / "data", text);
    for (const auto& file : files_holding(home_.path() / "cache", text)) found.push_back(file);
    return found;
  }

  // A token the server issues for the account, fetched beside the interface.
  std::string issued_token(const ReferenceServer& server) const {
    const json answer = json::parse(
        run_command("curl -s -X POST -H 'Content-Type: application/json' --data " +
                    shell_quoted(json{{"username", kUser}, {"password", kPassword}}.dump()) + " " +
                    server.url() + "/auth/login"),
        nullptr, false);
    return answer.is_object() && answer.contains("access_token") ? answer["access_token"].get<std::string>()
                                                                   : "";
  }
  // The user the server knows the token by, or "" when it refuses it.
  static std::string user_of(const ReferenceServer& server, const std::string& token) {
    const json me = json::parse(run_command("curl -s -H " + shell_quoted("Authorization: Bearer " + token) +
                                            " " + server.url() + "/auth/me"),
                                nullptr, false);
    return me.is_object() && me.contains("username") ? me["username"].get<std::string>() : "";
  }

  // As an earlier version left it: the token in web storage, found when the page starts again.
  static void plant_earlier_token(WebDriverSession& run, const std::string& token) {
    ASSERT_TRUE(page_shows(run, kLoginForm, 20000));
    run.execute("localStorage.setItem('sagewell_token', arguments[0]);"
                "setTimeout(() => location.reload(), 0); return true;",
                json::array({token}));
    ASSERT_TRUE(page_shows(run, kMainScreen, 30000)) << "the planted token did not open the session";
    EXPECT_EQ(run.execute(kStoredToken), json(nullptr)) << "the token stayed in web storage";
  }

  // A value the page writes to web storage after everything else; once it is found on disk,
  // the web engine has written out what the page stored before it, and the search sees it.
  static std::string leave_storage_probe(WebDriverSession& run) {
    const std::string probe = "storage-probe-" + std::to_string(getpid()) + "-" + std::to_string(++probes_);
    run.execute("localStorage.setItem('sagewell_probe', arguments[0]); return true;", json::array({probe}));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    return probe;
  }

  void expect_owner_only(const fs::path& folder) const {
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::mask, fs::perms::owner_all) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_symlink()) continue;
      EXPECT_EQ(entry.status().permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
          << entry.path();
    }
  }

  pid_t program_ = -1;
  static inline int probes_ = 0;
  static inline const std::string kUser = "keyring-client";
  static inline const std::string kPassword = "keyring-pass-" + std::to_string(getpid());
  TempDir home_;
  std::optional<WebDriverService> service_;
};

// Every token this server issues starts with the same encoded header: finding none of it on disk
// means no token of it is there, whichever was issued.
std::string token_header(const std::string& token) { return token.substr(0, token.find('.')); }

TEST_F(KeyringTest, TheTokenLivesInTheKeyringOnlyPerServerAndSurvivesARestart) {
  PrivateKeyring keyring(home_.path() / "keyring");
  std::optional<ReferenceServer> server_a(std::in_place, kServer, home_.path() / "server-a", kUser, kPassword);
  ReferenceServer server_b(kServer, home_.path() / "server-b", kUser, kPassword);
  setenv("SAGEWELL_SERVER_URL", server_a->url().c_str(), 1);
  const std::string url_a = server_a->url();
  service_.emplace();

  // Signed in through the form: the keyring holds a token the server accepts; web storage none.
  auto run = start();
  ASSERT_TRUE(page_shows(*run, kLoginForm, 20000));
  EXPECT_EQ(run->execute(kNotice), json(nullptr)) << "the keyring is there";
  ASSERT_TRUE(sign_in_with_form(*run, kUser, kPassword));
  std::string token_a;
  ASSERT_TRUE(wait_until([&] { return !(token_a = keyring.token_for(url_a)).empty(); }, 10000));
  EXPECT_EQ(user_of(*server_a, token_a), kUser);
  EXPECT_EQ(run->execute(kStoredToken), json(nullptr));
  const std::string probe = leave_storage_probe(*run);
  ASSERT_NO_FATAL_FAILURE(end(run));
  ASSERT_FALSE(files_on_disk_holding(probe).empty()) << "web storage was not written out";
  EXPECT_TRUE(files_on_disk_holding(token_a).empty());
  EXPECT_TRUE(files_on_disk_holding(token_header(token_a)).empty());
  expect_owner_only(home_.path() / "data" / kIdentifier);
  expect_owner_only(home_.path() / "cache" / kIdentifier);

  // A restart restores the session; Logout removes the keyring's entry.
  run = start();
  ASSERT_TRUE(page_shows(*run, kMainScreen, 30000)) << "the session was not restored";
  ASSERT_TRUE(click_button(*run, "Logout"));
  ASSERT_TRUE(page_shows(*run, kLoginForm, 20000));
  EXPECT_TRUE(wait_until([&] { return keyring.token_for(url_a).empty(); }, 10000));

  // Signed in again, then server A goes away: the next start keeps its token and shows the login
  // screen, from which a sign-in to server B keeps a token of its own beside A's.
  ASSERT_TRUE(sign_in_with_form(*run, kUser, kPassword));
  std::string second_a;
  ASSERT_TRUE(wait_until([&] { return !(second_a = keyring.token_for(url_a)).empty(); }, 10000));
  ASSERT_NO_FATAL_FAILURE(end(run));
  server_a.reset();
  run = start();
  ASSERT_TRUE(page_shows(*run, kLoginForm, 30000));
  ASSERT_TRUE(sign_in_with_form(*run, kUser, kPassword, server_b.url()));
  std::string token_b;
  ASSERT_TRUE(wait_until([&] { return !(token_b = keyring.token_for(server_b.url())).empty(); }, 10000));
  EXPECT_EQ(user_of(server_b, token_b), kUser);
  EXPECT_EQ(keyring.token_for(url_a), second_a);
  EXPECT_NE(token_b, second_a);
  ASSERT_NO_FATAL_FAILURE(end(run));

  // The address last signed in to is restored with its own token.
  run = start();
  ASSERT_TRUE(page_shows(*run, kMainScreen, 30000)) << "the session with server B was not restored";
  ASSERT_NO_FATAL_FAILURE(end(run));
  for (const auto& token : {token_a, second_a, token_b}) {
    EXPECT_TRUE(files_on_disk_holding(token).empty());
    EXPECT_TRUE(files_on_disk_holding(token.substr(token.rfind('.'))).empty());
  }
  EXPECT_TRUE(files_on_disk_holding(token_header(token_b)).empty());
}

TEST_F(KeyringTest, WithoutASessionBusTheSessionLastsOneRunAndNothingIsWritten) {
  ReferenceServer server(kServer, home_.path() / "server", kUser, kPassword);
  setenv("SAGEWELL_SERVER_URL", server.url().c_str(), 1);
  service_.emplace();
  const std::string header = token_header(issued_token(server));
  ASSERT_FALSE(header.empty());

  auto run = start();
  ASSERT_TRUE(page_shows(*run, kLoginForm, 20000));
  EXPECT_EQ(run->execute(kNotice), json("This session will not be remembered on this computer."));
  ASSERT_TRUE(sign_in_with_form(*run, kUser, kPassword));
  EXPECT_EQ(run->execute(kStoredToken), json(nullptr));
  const std::string probe = leave_storage_probe(*run);
  ASSERT_NO_FATAL_FAILURE(end(run));
  ASSERT_FALSE(files_on_disk_holding(probe).empty()) << "web storage was not written out";
  EXPECT_TRUE(files_on_disk_holding(header).empty());

  run = start();
  ASSERT_TRUE(page_shows(*run, kLoginForm, 20000));
  EXPECT_EQ(run->execute(kMainScreen), json(false));
  EXPECT_EQ(run->execute(kNotice), json("This session will not be remembered on this computer."));
  ASSERT_NO_FATAL_FAILURE(end(run));
}

TEST_F(KeyringTest, ATokenLeftInWebStorageMovesToTheKeyring) {
  ReferenceServer server(kServer, home_.path() / "server", kUser, kPassword);
  setenv("SAGEWELL_SERVER_URL", server.url().c_str(), 1);
  const std::string planted = issued_token(server);
  ASSERT_FALSE(planted.empty());

  // Moved to the keyring, where the next start finds it.
  {
    PrivateKeyring keyring(home_.path() / "keyring");
    service_.emplace();
    auto run = start();
    ASSERT_NO_FATAL_FAILURE(plant_earlier_token(*run, planted));
    EXPECT_TRUE(wait_until([&] { return keyring.token_for(server.url()) == planted; }, 10000));
    ASSERT_NO_FATAL_FAILURE(end(run));
    run = start();
    EXPECT_TRUE(page_shows(*run, kMainScreen, 30000)) << "the moved token did not restore the session";
    ASSERT_NO_FATAL_FAILURE(end(run));
    service_.reset();
  }

  // Without a keyring it is dropped from web storage and serves this run only.
  use_private_home(home_.path());
  service_.emplace();
  auto run = start();
  ASSERT_NO_FATAL_FAILURE(plant_earlier_token(*run, planted));
  ASSERT_NO_FATAL_FAILURE(end(run));
  run = start();
  ASSERT_TRUE(page_shows(*run, kLoginForm, 20000));
  EXPECT_EQ(run->execute(kMainScreen), json(false));
  EXPECT_EQ(run->execute(kStoredToken), json(nullptr));
  ASSERT_NO_FATAL_FAILURE(end(run));
}

}  // namespace
}  // namespace sagewell::desktop_test
