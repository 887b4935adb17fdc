// Linked into every test executable that links the windows in a build with the embedded
// browser, and into the login_memory benchmark: the program's browser process is the
// limu-browser of this build, which lives beside limu, not beside them.
#include "login/browser_helper.h"

namespace {

const bool pointed = [] {
    limu::BrowserHelper::setDefaultProgram(QStringLiteral(LIMU_BROWSER_PROGRAM));
    return true;
}();

} // namespace
