#include "login/browser_attributes.h"

#include "base/platform.h"

#include <QCoreApplication>

namespace limu {

void SetBrowserAttributes() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Only root (CI, containers) gets the sandbox turned off; a normal user keeps it.
    if (RunningAsRoot() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace limu
