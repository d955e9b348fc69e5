// Starting a verified installer: written to a private temporary file and run
// by the shell interpreter, detached, with the switches of an update (wait
// for this process to end, replace the installation, start the new version).
#pragma once

#include <string>
#include <vector>

namespace sagewell::updater {

// The arguments given to the installer for an update by process `pid`.
std::vector<std::string> installer_update_arguments(const std::string& installer_path, long pid);

// Throws std::runtime_error when the file cannot be written or started.
void launch_installer(const std::string& bytes);

}  // namespace sagewell::updater
