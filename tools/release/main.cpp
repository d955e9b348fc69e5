// sagewell-release: signs installers and checks a release before it is
// published. `sagewell-release --help` lists the commands (kUsage below).
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "release/release.h"
#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/packaging.h"
#include "updater/semver.h"

namespace {

// The option names shown here are matched by the strings the command functions look up. The parser
// itself accepts any name, so a renamed option must be changed in both places.
constexpr const char* kUsage =
    "usage:\n"
    "  sagewell-release publish --key SECRET_KEY --public-key PUBLIC_KEY --base-url HTTPS_URL\n"
    "                           --out DIR [--previous MANIFEST] [--notes TEXT]\n"
    "                           [--manifest-name NAME] PLATFORM=PACKAGE ...\n"
    "      signs every package for the version of the program inside it, writes the packages,\n"
    "      their .minisig files and the manifest (default name latest-client.json) into DIR\n"
    "      for publishing at HTTPS_URL, and verifies DIR as it will be served. Refuses a\n"
    "      program built with test features, unoptimised or without update settings, and a\n"
    "      version not higher than the previous manifest.\n"
    "  sagewell-release sign --key SECRET_KEY --url HTTPS_URL --version V --platform KEY\n"
    "                        [--test-build] INSTALLER\n"
    "      writes INSTALLER.minisig, its trusted comment naming the product, version, platform\n"
    "      key and file name, and prints the manifest entry {\"url\", \"signature\"}.\n"
    "      --test-build signs any build as any version (for test release hosts only).\n"
    "  An encrypted key's password comes from SAGEWELL_RELEASE_KEY_PASSWORD or the first line\n"
    "  of standard input (asked for on a terminal); a key without one is used at once.\n"
    "  sagewell-release manifest --version V [--notes TEXT] [--pub-date RFC3339]\n"
    "                            --entry PLATFORM=ENTRY_FILE ...\n"
    "      prints a manifest built from entries written by `sign`.\n"
    "  sagewell-release verify --public-key PUBLIC_KEY [--require PLATFORM ...]\n"
    "                          [--ca-file PEM] [--local-dir DIR] MANIFEST_FILE_OR_HTTPS_URL\n"
    "      fetches the manifest and every installer it names (or reads them from DIR) and\n"
    "      verifies each signature and what it was signed for; exits 1 listing every problem.\n"
    "  sagewell-release stamp-kind BINARY user|deb|none\n"
    "      writes the packaging kind into a copy of the program.\n";

// Options that take no value.
bool is_flag(const std::string& name) { return name == "--test-build"; }

// Option names are stored without their dashes. A multimap is needed because --entry and --require
// may be repeated; a flag is stored with an empty value, so callers test for its presence.
struct Arguments {
  std::multimap<std::string, std::string> options;
  std::vector<std::string> positional;
};

// Reading starts at index `from`, which lets the caller skip the program name and the command. The
// word after a valued option is taken as it stands, even if it begins with dashes.
Arguments parse(int argc, char** argv, int from) {
  Arguments out;
  for (int i = from; i < argc; ++i) {
    const std::string arg = argv[i];
    if (is_flag(arg)) {
      out.options.emplace(arg.substr(2), "");
    } else if (arg.starts_with("--")) {
      if (i + 1 >= argc) throw std::runtime_error("missing value for " + arg);
      // Advancing the index consumes the value, so it is not also collected as a positional
      // argument.
      out.options.emplace(arg.substr(2), argv[++i]);
    } else {
      out.positional.push_back(arg);
    }
  }
  return out;
}

// An optional option that is absent yields an empty string, so callers treat an empty value and a
// missing one alike.
std::string option(const Arguments& args, const std::string& name, bool required = true) {
  const auto it = args.options.find(name);
  if (it == args.options.end()) {
    if (required) throw std::runtime_error("missing --" + name);
    return {};
  }
  return it->second;
}

// Binary mode and an unformatted read keep each byte, which matters because program images pass
// through here as well as text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first line of standard input; asked for on a terminal, without echo.
std::string read_password(const std::string& prompt) {
  const bool terminal = isatty(STDIN_FILENO) != 0;
  termios saved{};
  if (terminal) {
    // The prompt goes to standard error, so standard output holds only results, such as the entry
    // printed by `sign`, and can be redirected.
    std::cerr << prompt << std::flush;
    if (tcgetattr(STDIN_FILENO, &saved) == 0) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      // TCSAFLUSH also discards input typed before echo was switched off.
      tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's own Enter was not echoed, so the line is ended here.
    std::cerr << "\n";
  }
  // An empty line is still a successful read and gives an empty password; only input that ends
  // before any character fails.
  if (!read) throw std::runtime_error("the key is encrypted: give its password on standard input "
                                      "or in SAGEWELL_RELEASE_KEY_PASSWORD");
  return line;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

// The key's password: from the environment, else asked for when the key has one.
std::optional<std::string> key_password(const std::string& key_path) {
  // A variable that is set wins even when it is empty: the result is then an empty password, not
  // the absence of one, and the key file is not looked at.
  if (const char* password = std::getenv("SAGEWELL_RELEASE_KEY_PASSWORD")) return password;
  // Looking into the key first means that a key without a password never waits for input.
  if (sagewell::updater::minisign::secret_key_is_encrypted(read_file(key_path))) {
    return read_password("Password for " + key_path + ": ");
  }
  return std::nullopt;
}

// Leaves the signature file beside the installer and prints the entry on standard output. That
// output, saved to a file, is what `manifest --entry` reads.
int sign(const Arguments& args) {
  if (args.positional.size() != 1) throw std::runtime_error("sign needs one installer");
  const std::string key = option(args, "key");
  sagewell::release::SignRequest request{.installer = args.positional[0],
                                         .secret_key = key,
                                         .password = std::nullopt,
                                         .url = option(args, "url"),
                                         .version = option(args, "version"),
                                         .platform = option(args, "platform"),
                                         .test_build = args.options.contains("test-build")};
  // Asked for only after the options above have been read, so a missing one is reported before
  // anyone types a password.
  request.password = key_password(key);
  const auto signed_installer = sagewell::release::sign_installer(request);
  // Reached only when signing succeeded, since sign_installer throws otherwise and has already
  // verified its own signature.
  write_file(args.positional[0] + ".minisig", signed_installer.signature_file);
  std::cout << signed_installer.entry.dump(2) << "\n";
  return 0;
}

// Turns the command line into one request; the signing, writing and verifying happen in
// publish_release.
int publish(const Arguments& args) {
  sagewell::release::PublishRequest request;
  for (const auto& package : args.positional) {
    const auto equals = package.find('=');
    // The split is at the first equals sign, so "linux-x86_64=a=b.deb" means the file "a=b.deb".
    // An equals sign at position 0 would leave the platform empty and is refused.
    if (equals == std::string::npos || equals == 0) {
      throw std::runtime_error("a package is given as PLATFORM=FILE: " + package);
    }
    request.packages.emplace_back(package.substr(0, equals), package.substr(equals + 1));
  }
  request.secret_key = option(args, "key");
  request.public_key = option(args, "public-key");
  request.base_url = option(args, "base-url");
  request.out_dir = option(args, "out");
  // Assigned only when given, so that the request otherwise keeps its default name.
  if (const auto name = option(args, "manifest-name", false); !name.empty()) {
    request.manifest_name = name;
  }
  if (const auto previous = option(args, "previous", false); !previous.empty()) {
    request.previous_manifest = previous;
  }
  request.notes = option(args, "notes", false);
  request.test_build = args.options.contains("test-build");
  // Obtained once for the whole release and reused for each package, because a password line on
  // standard input can be read only once.
  request.password = key_password(request.secret_key.string());
  // Throws when the written release does not verify, so the success lines below are printed only
  // for one that did.
  const auto report = sagewell::release::publish_release(request);
  for (const auto& line : report.checked) std::cout << "ok: " << line << "\n";
  std::cout << "release " << report.version << " written to " << request.out_dir.string()
            << " and verified; publish its files at " << request.base_url << "\n";
  return 0;
}

// Joins entries signed separately, perhaps on different machines, into one manifest. It checks the
// form of the result but no signatures; `verify` does that.
int manifest(const Arguments& args) {
  const std::string version = option(args, "version");
  if (!sagewell::updater::parse_semver(version)) {
    throw std::runtime_error("not a semantic version: " + version);
  }
  // The ordered type keeps the fields in the order they are added: version, notes, date,
  // platforms.
  nlohmann::ordered_json out;
  out["version"] = version;
  if (const auto notes = option(args, "notes", false); !notes.empty()) out["notes"] = notes;
  if (const auto date = option(args, "pub-date", false); !date.empty()) {
    if (!sagewell::updater::is_rfc3339(date)) throw std::runtime_error("not RFC 3339: " + date);
    out["pub_date"] = date;
  }
  out["platforms"] = nlohmann::ordered_json::object();
  // Equal keys in a multimap keep their insertion order, so entries are handled as given on the
  // command line and a later one for the same platform replaces the earlier.
  const auto [first, last] = args.options.equal_range("entry");
  for (auto it = first; it != last; ++it) {
    const auto equals = it->second.find('=');
    if (equals == std::string::npos) throw std::runtime_error("--entry needs PLATFORM=FILE");
    // The file must hold the JSON that `sign` printed; text that does not parse throws and ends
    // the command.
    out["platforms"][it->second.substr(0, equals)] =
        nlohmann::ordered_json::parse(read_file(it->second.substr(equals + 1)));
  }
  if (out["platforms"].empty()) throw std::runtime_error("a manifest needs at least one --entry");
  (void)sagewell::updater::parse_manifest(out.dump());  // what the updater will read
  // Printing comes last, so a failed check leaves standard output empty instead of holding half a
  // manifest.
  std::cout << out.dump(2) << "\n";
  return 0;
}

// Exits 0 only when the report has no problems. Problems are collected by verify_release rather
// than thrown one at a time, so a single run can list several.
int verify(const Arguments& args) {
  if (args.positional.size() != 1) throw std::runtime_error("verify needs one manifest");
  sagewell::release::VerifyRequest request{.manifest = args.positional[0],
                                           .public_key = option(args, "public-key"),
                                           .required_platforms = {},
                                           .ca_file = std::nullopt,
                                           .local_dir = std::nullopt};
  const auto [first, last] = args.options.equal_range("require");
  for (auto it = first; it != last; ++it) request.required_platforms.push_back(it->second);
  // With no --require, the release must at least serve the machine this runs on: the first of its
  // platform keys for the user packaging is taken.
  if (request.required_platforms.empty()) {
    request.required_platforms.push_back(
        sagewell::updater::native_platform_keys(sagewell::updater::kPackagingUser).front());
  }
  if (const auto ca = option(args, "ca-file", false); !ca.empty()) request.ca_file = ca;
  if (const auto dir = option(args, "local-dir", false); !dir.empty()) request.local_dir = dir;
  const auto report = sagewell::release::verify_release(request);
  // Successes go to standard output and failures to standard error, so a script can keep them
  // apart.
  for (const auto& line : report.checked) std::cout << "ok: " << line << "\n";
  for (const auto& line : report.problems) std::cerr << "FAILED: " << line << "\n";
  if (!report.problems.empty()) {
    std::cerr << "sagewell-release: this release must not be published\n";
    return 1;
  }
  std::cout << "release verified\n";
  return 0;
}

// Changes the named file in place, so pass a copy if the unstamped program is still needed.
int stamp_kind(const Arguments& args) {
  if (args.positional.size() != 2) throw std::runtime_error("stamp-kind needs BINARY and KIND");
  std::string image = read_file(args.positional[0]);
  // Only the image in memory is edited here; if stamping throws, the file on disk is still
  // untouched.
  sagewell::updater::stamp_packaging_kind(image, args.positional[1]);
  // Writing into the existing file, rather than replacing it with a new one, keeps its
  // permissions, including the executable bit.
  write_file(args.positional[0], image);
  return 0;
}

}  // namespace

// Results follow one scheme: 0 for success, 1 for a failed command or a release with problems, 2
// for a missing or unknown command.
int main(int argc, char** argv) {
  // Without arguments the command is empty, matches nothing below and ends at the usage text.
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    // Runs before the command is matched but inside the try block, so a missing option value is
    // reported like other errors. Index 2 leaves out the command word, which is why --help is not
    // parsed as an option.
    const Arguments args = parse(argc, argv, 2);
    if (command == "publish") return publish(args);
    if (command == "sign") return sign(args);
    if (command == "manifest") return manifest(args);
    if (command == "verify") return verify(args);
    if (command == "stamp-kind") return stamp_kind(args);
    if (command == "--help" || command == "help") {
      std::cout << kUsage;
      return 0;
    }
    std::cerr << kUsage;
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "sagewell-release " << command << ": " << error.what() << "\n";
    return 1;
  }
}
