#pragma once

namespace limu {

// What the program asks of Qt for its whole run: what the embedded browser needs, in a build
// with one (SetBrowserAttributes), and no shader cache on disk. Must precede the application
// object.
void SetApplicationAttributes();

} // namespace limu
