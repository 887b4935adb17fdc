#pragma once

namespace limu {

// What the program and its browser process ask of Qt for their whole run: no shader cache on
// disk. Must precede the application object. The program itself asks nothing on the embedded
// browser's behalf: that runs in limu-browser, which adds its own (SetBrowserAttributes).
void SetApplicationAttributes();

} // namespace limu
