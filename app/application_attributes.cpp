#include "app/application_attributes.h"

#include <QCoreApplication>

namespace limu {

void SetApplicationAttributes() {
    // The program writes nothing to disk: no cache of compiled shaders under the user's folders,
    // neither Qt's nor (on Linux) the Mesa graphics driver's, unless the user asked for one.
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    if (!qEnvironmentVariableIsSet("MESA_SHADER_CACHE_DISABLE"))
        qputenv("MESA_SHADER_CACHE_DISABLE", "true");
}

} // namespace limu
