#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QTranslator>
#include <QtGlobal>

namespace limu {

void InstallQtTranslation(QCoreApplication& application) {
    auto* translator = new QTranslator(&application);
    // Embedded by app/CMakeLists.txt: it can only be missing from a broken build.
    if (!translator->load(QStringLiteral(":/limu/translations/qtbase_zh_CN.qm"))) {
        qWarning("limu: Qt's simplified-Chinese translation is missing from this build");
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

} // namespace limu
