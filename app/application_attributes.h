#pragma once

namespace limu {

// What the program asks of Qt for its whole run: shared OpenGL contexts for the embedded
// browser, and no shader cache on disk. Must precede the application object.
void SetApplicationAttributes();

} // namespace limu
