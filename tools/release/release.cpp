/*
 * Signs installers, assembles a release folder with its manifest, and verifies a release from disk
 * or over https. Publishing takes the version from the programs inside the packages, signs each
 * package, writes the manifest and then runs the same verification on the folder it has just
 * filled. Signing and publishing stop at the first failure by throwing, while verification gathers
 * its findings in a report. Data passes between the steps through requests and reports, and
 * through the files on disk, which must all be written before the closing verification reads them.
 */
#include "release/release.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

#include "updater/https_get.h"
#include "updater/manifest.h"
#include "updater/minisign.h"
#include "updater/release_binding.h"
#include "updater/semver.h"
#include "release/installer_program.h"

namespace sagewell::release {
namespace {

namespace minisign = updater::minisign;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// This is a view, not a copy, so the string must outlive the span and stay unchanged while it is
// used.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The limit is handed on as the largest accepted body, so each caller sets a bound that suits what
// it asks for.
std::string fetch(const std::string& url, const std::optional<std::string>& ca_file,
                  const char* accept, std::uint64_t limit) {
  const auto answer = updater::https_get({.url = url,
                                          .headers = {},
                                          .accept = accept,
                                          .user_agent = "sagewell-release",
                                          .timeout_ms = 60000,
                                          .timeout_bounds_whole_request = false,
                                          .max_body = limit,
                                          .ca_file = ca_file,
                                          .on_start = {},
                                          .on_chunk = {}});
  // Only the 2xx range counts as an answer; a redirect status that reaches this point is an error
  // too.
  if (answer.status < 200 || answer.status >= 300) {
    throw std::runtime_error(url + " answered with status " + std::to_string(answer.status));
  }
  return answer.body;
}

// The one program build inside the installer, fit to ship unless test builds are asked for.
void check_program(const std::string& installer, const SignRequest& request) {
  const auto builds = build_features_in(installer);
  // Checked before the test-build exceptions, so two different builds in one installer are refused
  // even there.
  if (builds.size() > 1) throw std::runtime_error("the installer holds more than one program build");
  if (builds.empty()) {
    // A test build may carry no mark at all, since nothing is compared with it.
    if (request.test_build) return;
    throw std::runtime_error("no Sagewell Client program was found in the installer");
  }
  // A test release host may offer any build as any version.
  if (request.test_build) return;
  const auto& build = builds.front();
  std::string reasons;
  // Each reason is added with a leading separator, so two of them give "; a; b". Cutting the first
  // two characters leaves "a; b".
  for (const auto& reason : app::release_refusals(build)) reasons += "; " + reason;
  if (!reasons.empty()) throw std::runtime_error("not signed: " + reasons.substr(2));
  // The signature will vouch for the requested version, so the program inside must report exactly
  // that string.
  if (build.version != request.version) {
    throw std::runtime_error("the installer holds version " + build.version + ", not " +
                             request.version);
  }
}

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// The address and the program inside are checked before the secret key is read, so an unfit
// installer never reaches the signing step.
SignedInstaller sign_installer(const SignRequest& request) {
  if (!request.url.starts_with("https://")) {
    throw std::runtime_error("the installer address must be https: " + request.url);
  }
  const std::string installer = read_file(request.installer);
  check_program(installer, request);
  // This comment is covered by the signature and ties it to one product, version, platform and
  // file name. Verification compares it with the manifest, so a valid signature cannot be moved to
  // another version or platform.
  const std::string comment = updater::binding_comment(
      {.product = std::string(updater::kReleaseProduct),
       .version = request.version,
       .platform = request.platform,
       .file = updater::file_name_of_url(request.url)},
      now_seconds());
  const auto key = minisign::parse_secret_key(read_file(request.secret_key), request.password);
  SignedInstaller out;
  out.signature_file = minisign::sign(key, bytes_of(installer), comment);
  // Check our own output before anyone relies on it.
  minisign::verify(minisign::public_key_of(key), minisign::parse_signature(out.signature_file),
                   bytes_of(installer));
  out.entry["url"] = request.url;
  // The whole text of the signature file is encoded, not just the signature bytes, so the manifest
  // entry carries the signed comment that verification needs.
  out.entry["signature"] = minisign::base64_encode(out.signature_file);
  return out;
}

// Versions are settled before anything is written, the manifest is written after all packages, and
// verification comes last. A throw after the folder has been created can leave files from this run
// in it.
PublishReport publish_release(const PublishRequest& request) {
  if (request.packages.empty()) throw std::runtime_error("a release needs at least one package");
  if (!request.base_url.starts_with("https://")) {
    throw std::runtime_error("the base address must be https: " + request.base_url);
  }
  // Every package carries the same program version: that is the release's.
  std::string version;
  // A separate first pass over the packages: a wrong or mismatched one late in the list stops the
  // release before the first is signed.
  for (const auto& [platform, file] : request.packages) {
    const auto builds = build_features_in(read_file(file));
    // Exactly one build is needed even for a test build, because the release version is read from
    // it.
    if (builds.size() != 1) {
      throw std::runtime_error(file.string() + (builds.empty()
                                                    ? ": no Sagewell Client program inside"
                                                    : ": more than one program build inside"));
    }
    // The version is still empty at the first package, which therefore sets it; the later ones
    // must agree.
    if (!version.empty() && builds.front().version != version) {
      throw std::runtime_error("the packages hold different versions: " + version + " and " +
                               builds.front().version);
    }
    version = builds.front().version;
  }
  const auto semver = updater::parse_semver(version);
  if (!semver) throw std::runtime_error("not a semantic version: " + version);
  if (request.previous_manifest) {
    const auto previous = updater::parse_manifest(read_file(*request.previous_manifest));
    // An equal version is refused as well: after 1.2.0, another 1.2.0 or a 1.1.9 fails and 1.2.1
    // passes.
    if (updater::compare(*semver, previous.semver) <= 0) {
      throw std::runtime_error("version " + version + " is not higher than the previous release " +
                               previous.version);
    }
  }

  std::filesystem::create_directories(request.out_dir);
  std::string base = request.base_url;
  // File names are appended directly, so a base ending in "/dl" and one ending in "/dl/" both lead
  // to "/dl/app.deb".
  if (!base.ends_with('/')) base += '/';
  nlohmann::ordered_json manifest;
  manifest["version"] = version;
  if (!request.notes.empty()) manifest["notes"] = request.notes;
  manifest["platforms"] = nlohmann::ordered_json::object();
  for (const auto& [platform, file] : request.packages) {
    // Only the last part of the path is used, so the published address does not depend on where
    // the package lay on this machine.
    const std::string name = file.filename().string();
    const auto signed_installer = sign_installer({.installer = file,
                                                  .secret_key = request.secret_key,
                                                  .password = request.password,
                                                  .url = base + name,
                                                  .version = version,
                                                  .platform = platform,
                                                  .test_build = request.test_build});
    const auto target = request.out_dir / name;
    // A package may already lie in the output folder; copying a file onto itself would be an
    // error, so it is left in place.
    if (std::filesystem::absolute(file) != std::filesystem::absolute(target)) {
      std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing);
    }
    write_file(request.out_dir / (name + ".minisig"), signed_installer.signature_file);
    manifest["platforms"][platform] = signed_installer.entry;
  }
  PublishReport report{
      .version = version, .manifest = request.out_dir / request.manifest_name, .checked = {}};
  (void)updater::parse_manifest(manifest.dump());  // what the updater will read
  // Written only after the parser has accepted the same content, and after the packages it names
  // are in the folder.
  write_file(report.manifest, manifest.dump(2) + "\n");

  std::vector<std::string> platforms;
  // Each platform given is required, so an entry missing from the written manifest counts as a
  // problem.
  for (const auto& package : request.packages) platforms.push_back(package.first);
  // The local folder makes this read the files just written instead of downloading them. It is
  // also where a public key that does not belong to the secret key shows up.
  const auto verified = verify_release({.manifest = report.manifest.string(),
                                        .public_key = request.public_key,
                                        .required_platforms = platforms,
                                        .ca_file = std::nullopt,
                                        .local_dir = request.out_dir});
  // Here the collected problems become one exception, so the caller gets either a verified report
  // or the complete list.
  if (!verified.problems.empty()) {
    std::string text = "the release written to " + request.out_dir.string() + " does not verify:";
    for (const auto& problem : verified.problems) text += "\n  " + problem;
    throw std::runtime_error(text);
  }
  report.checked = verified.checked;
  return report;
}

// Failures become lines in the report instead of exceptions, so one run shows as many as it can.
// It returns early only where nothing further can be checked.
VerifyReport verify_release(const VerifyRequest& request) {
  VerifyReport report;
  const auto problem = [&](std::string text) { report.problems.push_back(std::move(text)); };

  // Left empty when the key cannot be read, so the manifest's own problems are still reported
  // before the function gives up on signatures.
  std::optional<minisign::PublicKey> key;
  try {
    key = minisign::parse_public_key(read_file(request.public_key));
  } catch (const std::exception& error) {
    problem(std::string("public key unreadable: ") + error.what());
  }

  updater::Manifest manifest;
  try {
    // Without this, an address with another scheme, such as plain http, would be taken for a file
    // name and give a misleading error.
    if (request.manifest.find("://") != std::string::npos &&
        !request.manifest.starts_with("https://")) {
      throw std::runtime_error("only an https address or a file can be verified: " +
                               request.manifest);
    }
    // A fetched manifest is limited to 1 MiB.
    const std::string body = request.manifest.starts_with("https://")
                                 ? fetch(request.manifest, request.ca_file, "application/json",
                                         1 << 20)
                                 : read_file(request.manifest);
    manifest = updater::parse_manifest(body);
  } catch (const std::exception& error) {
    problem(std::string("manifest: ") + error.what());
    return report;
  }

  std::map<std::string, updater::InstallerEntry> entries = manifest.platforms;
  // The label is no real platform key, and the lookups in manifest.platforms below use that to
  // tell this entry from the listed ones.
  if (manifest.single) entries.emplace("(top-level url)", *manifest.single);
  if (entries.empty()) problem("manifest names no installer: the platform list is empty");
  for (const auto& required : request.required_platforms) {
    // A top-level entry serves any platform, so with one present no required key counts as
    // missing.
    if (!manifest.platforms.contains(required) && !manifest.single) {
      problem("manifest has no entry for the platform " + required);
    }
  }
  // The checks so far needed no key; the ones below do.
  if (!key) return report;

  // One download per address, even when several platforms share an installer.
  std::map<std::string, std::string> downloaded;
  for (const auto& [platform, entry] : entries) {
    try {
      auto it = downloaded.find(entry.url);
      if (it == downloaded.end()) {
        // With a local folder, the file is found by the name at the end of its address; a download
        // is limited to 2 GiB.
        std::string bytes =
            request.local_dir
                ? read_file(*request.local_dir / updater::file_name_of_url(entry.url))
                : fetch(entry.url, request.ca_file, "application/octet-stream", 1ull << 31);
        // Only bytes that were obtained are stored, so after a failed fetch the next platform with
        // the same address tries again.
        it = downloaded.emplace(entry.url, std::move(bytes)).first;
      }
      // The signature is checked first, because the comment it covers means nothing until then.
      const auto signature = minisign::verify_base64(*key, entry.signature, bytes_of(it->second));
      // The key it is listed under, or the installer kind under it ("linux-x86_64" may
      // offer the "linux-x86_64-user" installer); the top-level entry serves the required keys.
      std::vector<std::string> keys = manifest.platforms.contains(platform)
                                          ? std::vector<std::string>{platform}
                                          : request.required_platforms;
      const auto signed_for = updater::parse_binding(signature.trusted_comment).platform;
      // The added dash makes "linux-x86_64" accept "linux-x86_64-user" but not a longer name such
      // as "linux-x86_64v2". The top-level entry gets no such extension.
      if (manifest.platforms.contains(platform) && signed_for.starts_with(platform + "-")) {
        keys.push_back(signed_for);
      }
      // The signed comment must agree with the manifest's version, one of the accepted keys and
      // the entry's address, so an old but validly signed installer does not pass as this release.
      updater::check_binding(signature.trusted_comment, manifest.version, keys, entry.url);
      report.checked.push_back(platform + ": " + entry.url + " (" +
                               std::to_string(it->second.size()) + " bytes) verified");
    } catch (const std::exception& error) {
      // Caught inside the loop, so one bad installer does not keep the others from being checked.
      problem(platform + ": " + entry.url + ": " + error.what());
    }
  }
  return report;
}

}  // namespace sagewell::release
