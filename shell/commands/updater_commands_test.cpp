// The updater commands through the registry: argument refusals, and a check
// then download and install over real HTTPS with the channel's frames.
#include "commands/updater_commands.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/command_names.h"
#include "updater/minisign.h"
#include "updater/testing/release_server.h"

namespace sagewell::commands {
namespace {

namespace fs = std::filesystem;

// Stands in for the window's main loop: tasks posted from the runtime wait here.
class MainQueue {
 public:
  // Tasks may be posted from runtime threads while the test thread drains the queue. The lock
  // covers only the push and is released before the notify, so the woken thread can take the mutex
  // at once.
  void post(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }
  // Runs tasks until `done` holds (or 20 s pass).
  void run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // `done` is tested before each task, so the loop stops as soon as it holds, and tasks still
    // queued then wait for the next run_until. A test that needs a later effect has to run the
    // queue again.
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::function<void()> task;
      {
        std::unique_lock lock(mutex_);
        // The predicate also covers a task posted before the wait began, which would otherwise be
        // a lost wake-up. The wait yields false only when the deadline passes with the queue still
        // empty.
        if (!wake_.wait_until(lock, deadline, [this] { return !tasks_.empty(); })) break;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // Runs with the mutex released: a task may itself post another one, which would deadlock if
      // the lock were still held.
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
};

// Binary mode keeps the bytes exact for signing and encoding. A file that cannot be opened reads
// as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Each test gets its own key pair and HTTPS server from SetUp, then calls start() to register the
// commands and publish() to offer a release. Everything the commands do to the outside lands in
// frames_, launched_ and end_status_, where the test reads it.
class UpdaterCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart; removing the directory first
    // clears what an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("updater-commands-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    server_ = std::make_unique<testing::ReleaseServer>(dir_ / "tls");
    // With -W the secret key has no password, so neither this call nor the signing in publish()
    // stops to prompt.
    testing::run_or_throw("minisign -G -W -p '" + (dir_ / "k.pub").string() + "' -s '" +
                          (dir_ / "k.key").string() + "' >/dev/null 2>&1");
  }
  void TearDown() override {
    // The runtime goes first, because its work may still be using the server and the files. The
    // registered hooks keep a plain pointer to it, so no command may be called after this.
    runtime_.reset();
    server_.reset();
    fs::remove_all(dir_);
  }

  // Must run before call(), since it fills the registry. The current version, 0.1.86, is lower
  // than the 0.2.0 that publish() offers, so a check finds an update.
  void start(std::optional<std::string> not_installable = std::nullopt) {
    runtime_ = std::make_unique<updater::BackgroundRuntime>();
    register_updater_commands(
        registry_,
        {.settings = {.endpoint = server_->base_url() + "/latest.json",
                      .public_key = updater::minisign::base64_encode(read_file(dir_ / "k.pub")),
                      .current_version = "0.1.86",
                      .platform_keys = updater::platform_keys("linux", "x86_64", "user"),
                      .ca_file = server_->ca_file(),
                      .user_agent = "test"},
         .resources = &resources_,
         .runtime = runtime_.get(),
         .post_to_main = [this](auto task) { main_.post(std::move(task)); },
         .open_channel =
             [this](std::uint32_t id) {
               return std::make_shared<bridge::Channel>(
                   id, [this](auto task) { main_.post(std::move(task)); },
                   [this](std::uint32_t, const nlohmann::json& frame) { frames_.push_back(frame); });
             },
         .not_installable = std::move(not_installable),
         .launch_installer = [this](const std::string& bytes) { launched_.push_back(bytes); },
         .end_run = [this](int status) { end_status_ = status; }});
  }

  // Signs the installer with the key whose public half start() hands to the updater, then serves
  // the manifest and the installer under the paths the settings and the manifest name.
  void publish(const std::string& installer) {
    std::ofstream(dir_ / "app.run", std::ios::binary) << installer;
    // Signed for this release, as the release tool signs (the updater refuses any other).
    testing::run_or_throw("minisign -S -s '" + (dir_ / "k.key").string() + "' -m '" +
                          (dir_ / "app.run").string() + "' -t \"$(printf 'timestamp:1\\tfile:app.run"
                          "\\tproduct:sagewell-client\\tversion:0.2.0\\tplatform:linux-x86_64-user')\" "
                          ">/dev/null 2>&1");
    // The signature field carries the whole .minisig file in base64, the same encoding start()
    // uses for the public key file.
    const nlohmann::json manifest = {
        {"version", "0.2.0"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", server_->base_url() + "/app.run"},
            {"signature", updater::minisign::base64_encode(read_file(dir_ / "app.run.minisig"))}}}}}};
    // Manifest and installer are separate entries, so a test can replace one and leave the other
    // as it was signed.
    server_->put("/latest.json", {.body = manifest.dump()});
    server_->put("/app.run", {.body = installer});
  }

  // Works for a command that answers at once as well as for one that answers through the main
  // queue: run_until returns immediately if the outcome is already set. The name must be
  // registered, as the result of find is dereferenced unchecked.
  bridge::CommandOutcome call(std::string_view name, const nlohmann::json& args) {
    std::optional<bridge::CommandOutcome> outcome;
    (*registry_.find(name))(args, [&](bridge::CommandOutcome o) { outcome = std::move(o); });
    main_.run_until([&] { return outcome.has_value(); });
    EXPECT_TRUE(outcome) << name;
    // A missing answer becomes an error, so the callers' checks have a value to look at after the
    // timeout.
    return outcome.value_or(bridge::CommandError{"no answer"});
  }
  // Success reads as an empty string, so comparing with "" is how the tests tell success from
  // refusal.
  static std::string error_of(const bridge::CommandOutcome& outcome) {
    const auto* error = std::get_if<bridge::CommandError>(&outcome);
    return error ? error->message : "";
  }

  fs::path dir_;
  std::unique_ptr<testing::ReleaseServer> server_;
  // Declared before main_, so plain member destruction would end it after the queue it posts to;
  // the reset in TearDown prevents that.
  std::unique_ptr<updater::BackgroundRuntime> runtime_;
  bridge::CommandRegistry registry_;
  bridge::ResourceTable resources_;
  MainQueue main_;
  // Never cleared, so it collects the frames of all calls in one test.
  std::vector<nlohmann::json> frames_;
  std::vector<std::string> launched_;
  std::optional<int> end_status_;
};

TEST_F(UpdaterCommands, CheckThenDownloadAndInstall) {
  start();
  const std::string installer(50000, 'z');
  publish(installer);
  const auto headers = nlohmann::json::array({nlohmann::json::array({"cache-control", "no-cache"}),
                                              nlohmann::json::array({"x-sagewell-update-check", "1"})});
  const auto checked = call(kUpdaterCheck, {{"headers", headers}, {"timeout", 15000}});
  ASSERT_EQ(error_of(checked), "");
  const auto metadata = std::get<nlohmann::ordered_json>(checked);
  EXPECT_EQ(metadata["version"], "0.2.0");
  EXPECT_EQ(metadata["currentVersion"], "0.1.86");
  EXPECT_TRUE(metadata["date"].is_null());
  const auto rid = metadata["rid"].get<std::uint32_t>();

  const auto installed = call(kUpdaterDownloadAndInstall,
                              {{"rid", rid}, {"onEvent", "__CHANNEL__:9"}, {"headers", headers},
                               {"timeout", 15000}});
  EXPECT_EQ(error_of(installed), "");
  // The command's answer can arrive before the run is ended, so the queue is run on until the
  // status is there.
  main_.run_until([&] { return end_status_.has_value(); });
  ASSERT_EQ(launched_, std::vector<std::string>{installer});
  EXPECT_EQ(end_status_, 0);
  // The least possible sequence is four frames: started, one progress, finished and the closing
  // frame.
  ASSERT_GE(frames_.size(), 4u);
  EXPECT_EQ(frames_.front()["message"], started_event(50000));
  // The closing frame comes last and carries "end" instead of an event, which puts the finished
  // event second from the end.
  EXPECT_EQ(frames_[frames_.size() - 2]["message"], finished_event());
  EXPECT_EQ(frames_.back()["end"], true);
  std::size_t received = 0;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    // Indexes run from 0 without a gap, the closing frame included.
    EXPECT_EQ(frames_[i]["index"], i);
    if (frames_[i].contains("message") && frames_[i]["message"]["event"] == "Progress") {
      received += frames_[i]["message"]["data"]["chunkLength"].get<std::size_t>();
    }
  }
  // How the body splits into chunks depends on the transfer, so only the sum is fixed: 50000
  // bytes.
  EXPECT_EQ(received, installer.size());
  EXPECT_EQ(server_->requests().front().headers.at("x-sagewell-update-check"), "1");
}

TEST_F(UpdaterCommands, TamperedInstallerIsNeverLaunched) {
  start();
  publish("genuine");
  const auto rid = std::get<nlohmann::ordered_json>(call(kUpdaterCheck, {}))["rid"];
  // Swapped after the check, so the update still holds the signature of "genuine". Both bodies are
  // seven bytes long, so a length comparison could not tell them apart.
  server_->put("/app.run", {.body = "genuinE"});
  const auto outcome = call(kUpdaterDownloadAndInstall, {{"rid", rid}, {"onEvent", "__CHANNEL__:1"}});
  EXPECT_NE(error_of(outcome).find("signature"), std::string::npos) << error_of(outcome);
  EXPECT_TRUE(launched_.empty());
  EXPECT_FALSE(end_status_);
  // call() stops at the error answer, and the closing frame may still be queued behind it.
  main_.run_until([&] { return !frames_.empty() && frames_.back().contains("end"); });
  EXPECT_EQ(frames_.back()["end"], true);  // the channel is closed after a failure too
}

TEST_F(UpdaterCommands, DownloadThenInstallSeparately) {
  start();
  publish("two-step");
  const auto rid = std::get<nlohmann::ordered_json>(call(kUpdaterCheck, {}))["rid"];
  const auto bytes = call(kUpdaterDownload, {{"rid", rid}, {"onEvent", "__CHANNEL__:2"}});
  ASSERT_EQ(error_of(bytes), "");
  // Download answers with the bare resource id of the bytes, where check answers with an object
  // holding "rid".
  const auto bytes_rid = std::get<nlohmann::ordered_json>(bytes);
  // An id of the wrong kind is refused, and the refusal leaves the bytes in place: the next call
  // installs from the same id.
  EXPECT_NE(error_of(call(kUpdaterInstall, {{"updateRid", bytes_rid}, {"bytesRid", bytes_rid}})),
            "");
  EXPECT_EQ(error_of(call(kUpdaterInstall, {{"updateRid", rid}, {"bytesRid", bytes_rid}})), "");
  EXPECT_EQ(launched_, std::vector<std::string>{"two-step"});
}

TEST_F(UpdaterCommands, RefusesBadArgumentsAndNonInstallableCopies) {
  start();
  publish("x");
  const auto rid = std::get<nlohmann::ordered_json>(call(kUpdaterCheck, {}))["rid"];
  // Brace lists of pairs turn into JSON objects, so the real lists are spelled with array(). The
  // last timeout is one above kMaxUpdaterTimeoutMs, 600000.
  const nlohmann::json refused_checks[] = {
      {{"headers", {{"a", "b"}}}},               // an object's pairs, not a list of pairs
      {{"headers", nlohmann::json::array({nlohmann::json::array({"x-evil", "1\r\nHost: elsewhere"})})}},
      {{"headers", nlohmann::json::array({nlohmann::json::array({"bad name", "1"})})}},
      {{"headers", {{"a"}}}},
      {{"headers", "a: b"}},
      {{"timeout", -1}},
      {{"timeout", 0}},
      {{"timeout", 1.5}},
      {{"timeout", 600001}},
  };
  for (const auto& args : refused_checks) {
    EXPECT_NE(error_of(call(kUpdaterCheck, args)).find("invalid args"), std::string::npos)
        << args.dump();
  }
  // Three refusals in turn: an id that names no update, an event argument without the channel
  // prefix, and a missing id.
  EXPECT_NE(error_of(call(kUpdaterDownloadAndInstall, {{"rid", 999}, {"onEvent", "__CHANNEL__:1"}})),
            "");
  EXPECT_NE(error_of(call(kUpdaterDownloadAndInstall, {{"rid", rid}, {"onEvent", "1"}})), "");
  EXPECT_NE(error_of(call(kUpdaterDownloadAndInstall, {{"onEvent", "__CHANNEL__:1"}})), "");
  EXPECT_TRUE(launched_.empty());
}

TEST_F(UpdaterCommands, PackageManagedCopyRefusesToInstall) {
  start("This installation is updated by the system package manager, not by the app itself.");
  publish("x");
  const auto rid = std::get<nlohmann::ordered_json>(call(kUpdaterCheck, {}))["rid"];
  // The check above still answers for such a copy; only installing is refused, with the hook's
  // reason inside the error text.
  EXPECT_NE(error_of(call(kUpdaterDownloadAndInstall, {{"rid", rid}, {"onEvent", "__CHANNEL__:1"}}))
                .find("system package manager"),
            std::string::npos);
  EXPECT_TRUE(launched_.empty());
  EXPECT_TRUE(server_->requests().size() == 1);  // nothing was downloaded
}

}  // namespace
}  // namespace sagewell::commands
