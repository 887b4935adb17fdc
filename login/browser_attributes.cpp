#include "login/browser_attributes.h"

#include <QCoreApplication>

namespace limu {

void SetBrowserAttributes() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace limu
