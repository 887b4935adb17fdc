#pragma once

namespace limu {

// What the embedded browser asks of Qt before the application object exists: shared OpenGL
// contexts, so that the web engine's frames reach the windows. Under an X server that means an
// OpenGL context for the whole run, made with the application object (the graphics driver
// loaded, its threads started): a build without the embedded browser (LIMU_WEB_ENGINE off)
// asks nothing (no_browser.cpp).
void SetBrowserAttributes();

} // namespace limu
