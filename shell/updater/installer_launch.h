// Starting a verified installer, detached, with the switches of an update
// (wait for this process to end, replace the installation, start the new
// version). The installer is never a file another program could swap between
// verification and start: its bytes go into a sealed memory file that only
// the interpreter's open descriptor reaches, and it vanishes with the last
// process holding it, whatever the installer does.
#pragma once

#include <string>
#include <vector>

namespace sagewell::updater {

// The command that runs the installer held open as descriptor `fd` for an
// update by process `pid`: the interpreter reads it through /proc/self/fd,
// which the installer's own tools (reading "$0" for the payload) inherit.
std::vector<std::string> installer_update_arguments(int fd, long pid);

// Throws std::runtime_error when the installer cannot be held or started.
void launch_installer(const std::string& bytes);

}  // namespace sagewell::updater
