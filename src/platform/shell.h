// Starting the driver's clean-up script.
#pragma once

namespace dravlin::platform {

// Runs /bin/sh with the script's path as its one argument (never through a
// shell command string) and does not wait for it. False when it could not
// be started.
bool shell_run_script(const char16_t* path);

}  // namespace dravlin::platform
