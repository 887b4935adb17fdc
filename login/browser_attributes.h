#pragma once

namespace limu {

// What the embedded browser asks of Qt before the application object of limu-browser exists:
// shared OpenGL contexts, so that the web engine's frames reach the windows (under an X server
// an OpenGL context for the whole run, which is why the program itself asks none), and, as
// root only, Chromium's sandbox off, since it will not start as root with it on.
void SetBrowserAttributes();

} // namespace limu
