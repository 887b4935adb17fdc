#pragma once

namespace limu {

// What the program does differently on Windows and on POSIX systems is decided here.

// Whether the program runs with the system's highest rights (root). Chromium refuses to start
// its sandbox as root, so the embedded browser needs to know; Windows has no such user, and
// an administrator's programs run with the sandbox as anyone's.
bool RunningAsRoot();

} // namespace limu
