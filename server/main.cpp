// sagewell-server: the reference analysis server and its account tool.
#include <signal.h>
#include <sys/stat.h>

#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "auth/password.h"
#include "config/settings.h"
#include "http/runtime.h"
#include "store/accounts.h"
#include "store/files.h"
#include "store/migrations.h"

namespace {

using namespace sagewell;

// Returning the exit status lets callers write `return usage_error(...)`. Status 2 marks a bad
// command line, apart from 1 for a failure while running and 3 for a username already taken.
int usage_error(const std::string& message) {
  std::cerr << "sagewell-server: " << message << "\n(see sagewell-server --help)\n";
  return 2;
}

int serve(const std::vector<std::string>& args) {
  auto parsed = parse_settings(args);
  if (parsed.help) {
    std::cout << settings_help();
    return 0;
  }
  if (!parsed.settings) return usage_error(parsed.error);

  // Stop cleanly on SIGINT/SIGTERM: the signals are taken by a waiting thread.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Must come before Runtime is built: threads inherit the mask of the thread that starts them,
  // and a SIGTERM reaching a thread that has it unblocked would end the process at once, without
  // stop().
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  try {
    Runtime runtime(*parsed.settings, SAGEWELL_SEED_FILE);
    runtime.bind();
    std::thread waiter([&runtime, signals] {
      int signal = 0;
      // Because sigwait() returns on an ordinary thread, stop() may lock and allocate, which a
      // signal handler must not do.
      sigwait(&signals, &signal);
      runtime.stop();
    });
    waiter.detach();
    // Printed after bind(), so that with port 0 the address can show the real port. std::endl
    // flushes, so a parent process reading a pipe sees the line before serve() blocks.
    std::cout << "listening on " << runtime.address() << std::endl;
    runtime.serve();
  } catch (const std::exception& e) {
    std::cerr << "sagewell-server: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

// user add USERNAME --role R [--client-id ID] [--data-dir DIR]
int user_add(const std::vector<std::string>& args) {
  if (args.empty() || args[0].rfind("--", 0) == 0) return usage_error("user add needs a USERNAME");
  std::string username = args[0];
  std::string role;
  std::string client_id;
  std::vector<std::string> rest;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Takes out the account flags and leaves the rest to parse_settings(): `ada --role client
    // --data-dir d` leaves `--data-dir d`. A repeated flag keeps its last value; one without a
    // value goes to `rest`.
    if ((args[i] == "--role" || args[i] == "--client-id") && i + 1 < args.size()) {
      (args[i] == "--role" ? role : client_id) = args[i + 1];
      ++i;
    } else if (args[i] == "--password") {
      return usage_error("passwords are read from standard input or SAGEWELL_PASSWORD, never flags");
    } else {
      rest.push_back(args[i]);
    }
  }
  // Also catches a missing --role, since `role` is then still empty.
  if (role != "operator" && role != "client") return usage_error("--role must be operator or client");
  if (client_id.empty()) client_id = username;
  auto parsed = parse_settings(rest);
  if (!parsed.settings) return usage_error(parsed.error);

  std::string password;
  if (auto from_env = process_env("SAGEWELL_PASSWORD")) {
    password = *from_env;
  } else if (!std::getline(std::cin, password)) {
    return usage_error("no password on standard input");
  }
  // getline() drops the newline but keeps the carriage return of a CRLF line, which would
  // otherwise be hashed as part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (password.size() < 8) return usage_error("the password must have at least 8 characters");

  try {
    ensure_private_directory(parsed.settings->data_dir);
    Db db(parsed.settings->data_dir / "sagewell.db");
    // Brings the schema up to date first, so an account can be added before the server has ever
    // run on this directory.
    migrate(db);
    if (!Accounts(db).create({username, hash_password(password), role, client_id})) {
      std::cerr << "sagewell-server: user " << username << " already exists\n";
      return 3;
    }
  } catch (const std::exception& e) {
    std::cerr << "sagewell-server: " << e.what() << "\n";
    return 1;
  }
  std::cout << "created " << role << " " << username << " (client id " << client_id << ")\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever the server writes is its owner's alone (the database, its journals, the secret).
  ::umask(077);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "user") {
    if (args.size() < 2 || args[1] != "add") return usage_error("unknown user command");
    return user_add({args.begin() + 2, args.end()});
  }
  // The word `serve` is optional: bare flags, or no arguments, start the server too.
  if (!args.empty() && args[0] == "serve") args.erase(args.begin());
  return serve(args);
}
