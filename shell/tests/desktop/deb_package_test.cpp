// The Debian package, installed for real: dpkg installs it into a throwaway
// root with its own package database (the machine's own is never touched),
// the installed program runs in a window with updates off, and dpkg removes it
// again. Run as an ordinary user, dpkg runs under fakeroot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "reference_server.h"
#include "updater/testing/release_server.h"
#include "webdriver_client.h"

namespace sagewell::desktop_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Runs a command line and returns its exit status with its output.
std::pair<int, std::string> run_status(const std::string& command) {
  const std::string marker = "@@status=";
  const std::string output = run_command("{ " + command + " ; } 2>&1; echo " + marker + "$?");
  const auto at = output.rfind(marker);
  return {std::atoi(output.c_str() + at + marker.size()), output.substr(0, at)};
}

class DebPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = home_.path() / "root";
    admin_ = root_ / "var" / "lib" / "dpkg";
    for (const char* folder : {"info", "updates", "triggers"})
      fs::create_directories(admin_ / folder);
    std::ofstream(admin_ / "status");
    std::ofstream(admin_ / "available");
  }

  // dpkg confined to the throwaway root. The package's libraries are on this
  // machine but not in the empty database of that root, hence --force-depends.
  std::pair<int, std::string> dpkg(const std::string& arguments) {
    const std::string as_root = geteuid() == 0 ? "" : "fakeroot ";
    // dpkg wants the system folders (ldconfig and friends) on its search path.
    return run_status("PATH=/usr/local/sbin:/usr/sbin:/sbin:$PATH " + as_root +
                      "dpkg --root=" + quoted(root_) + " --admindir=" + quoted(admin_) +
                      " --log=/dev/null --force-depends --force-not-root " + arguments);
  }
  std::string status_in_root() {
    return run_command("dpkg-query --admindir=" + quoted(admin_) +
                       " -W -f='${Status}' sagewell-client 2>/dev/null");
  }

  TempDir home_;
  fs::path root_;
  fs::path admin_;
};

TEST_F(DebPackage, InstallsWithDpkgRunsWithUpdatesOffAndRemovesCleanly) {
  const auto [built, cpack_output] =
      run_status("cd '" SAGEWELL_BUILD_DIR "' && cpack -G DEB -C Debug");
  ASSERT_EQ(built, 0) << cpack_output;
  const fs::path deb =
      run_command("ls '" SAGEWELL_BUILD_DIR "'/packages/sagewell-client_*_amd64.deb | head -n 1");
  ASSERT_TRUE(fs::exists(deb)) << cpack_output;
  EXPECT_EQ(run_command("dpkg-deb --field " + quoted(deb) + " Package"), "sagewell-client");
  EXPECT_NE(run_command("dpkg-deb --field " + quoted(deb) + " Depends").find("libwebkitgtk-6.0"),
            std::string::npos);
  const std::string machine_before =
      run_command("dpkg-query -W -f='${Status}' sagewell-client 2>&1");

  const auto [installed, install_output] = dpkg("--install " + quoted(deb));
  ASSERT_EQ(installed, 0) << install_output;
  EXPECT_EQ(status_in_root(), "install ok installed");
  const fs::path program = root_ / "usr" / "bin" / "sagewell-client";
  for (const fs::path& file :
       {program, root_ / "usr/share/applications/com.sagewell.client.desktop",
        root_ / "usr/share/icons/hicolor/256x256/apps/com.sagewell.client.png"}) {
    EXPECT_TRUE(fs::exists(file)) << file;
  }
  EXPECT_EQ(run_status("grep -aq 'SAGEWELL-PACKAGING-KIND:deb' " + quoted(program)).first, 0)
      << "the packaged program is not marked as package-managed";

  // A newer release is on offer; the package-managed copy must neither look
  // for it nor agree to install anything.
  testing::ReleaseServer releases(home_.path() / "tls");
  releases.put("/sagewell/releases/latest-client.json",
               {.body = json{{"version", "9.0.0"},
                             {"url", releases.base_url() + "/files/next.run"},
                             {"signature", "unused"}}
                            .dump()});
  setenv("SAGEWELL_TEST_UPDATE_ENDPOINT",
         (releases.base_url() + "/sagewell/releases/latest-client.json").c_str(), 1);
  setenv("SAGEWELL_TEST_UPDATE_CA_FILE", releases.ca_file().c_str(), 1);
  setenv("XDG_DATA_HOME", (home_.path() / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home_.path() / "cache").c_str(), 1);
  {
    WebDriverService service;
    WebDriverSession session(service, program.string(), {"--automation"});
    const json info =
        session.execute("return window.__SAGEWELL_SHELL__.invoke('app_install_info');");
    EXPECT_EQ(info["executablePath"], program.string());
    EXPECT_EQ(info["installableBundle"], false);
    EXPECT_EQ(info["detail"],
              "This installation is updated by the system package manager, not by the app itself.");
    const json refused = session.execute(
        "try { await window.__SAGEWELL_SHELL__.invoke('updater:download_and_install', "
        "{rid: 1, headers: [], timeout: 15000}); return 'installed'; }"
        "catch (error) { return String(error); }");
    EXPECT_NE(refused.get<std::string>().find("system package manager"), std::string::npos)
        << refused;

    const std::string click =
        "const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === "
        "arguments[0]); if (!b) return false; b.click(); return true;";
    ASSERT_TRUE(
        wait_until([&] { return session.execute(click, {"Configure"}).get<bool>(); }, 15000));
    // The check runs and stops at the packaging, which it says on the console.
    session.execute(
        "window.warned = []; const warn = console.warn;"
        "console.warn = (...parts) => { window.warned.push(parts.map(String).join(' '));"
        "  warn.apply(console, parts); }; return true;");
    ASSERT_TRUE(
        wait_until([&] { return session.execute(click, {"Check updates"}).get<bool>(); }, 15000));
    EXPECT_TRUE(wait_until(
        [&] {
          return session.execute("return window.warned.join('\\n');")
                     .get<std::string>()
                     .find("[update] native updater disabled: This installation is updated by "
                           "the system package manager") != std::string::npos;
        },
        10000));
    EXPECT_EQ(session.execute("return document.querySelector('[data-testid=UpdateBanner]') === null;"),
              true);
    EXPECT_TRUE(releases.requests().empty()) << "the package-managed copy asked the release host";
  }

  const auto [removed, remove_output] = dpkg("--purge sagewell-client");
  ASSERT_EQ(removed, 0) << remove_output;
  EXPECT_NE(status_in_root(), "install ok installed");
  EXPECT_FALSE(fs::exists(program));
  EXPECT_FALSE(fs::exists(root_ / "usr/share/applications/com.sagewell.client.desktop"));
  EXPECT_EQ(run_command("dpkg-query -W -f='${Status}' sagewell-client 2>&1"), machine_before)
      << "the machine's own package database changed";
}

}  // namespace
}  // namespace sagewell::desktop_test
