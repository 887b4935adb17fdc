#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QDir>
#include <QTranslator>
#include <QtGlobal>

namespace limu {

void InstallQtTranslation(QCoreApplication& application) {
    // What app/CMakeLists.txt built in: qtbase's, and Qt WebEngine's in limu-browser.
    const QDir translations(QStringLiteral(":/limu/translations"));
    const QStringList files = translations.entryList({QStringLiteral("*.qm")}, QDir::Files);
    if (files.isEmpty())
        qWarning("limu: Qt's simplified-Chinese translations are missing from this build");
    for (const QString& file : files) {
        auto* translator = new QTranslator(&application);
        if (translator->load(translations.filePath(file))) {
            QCoreApplication::installTranslator(translator);
        } else {
            qWarning("limu: Qt's translation %s cannot be read", qPrintable(file));
            delete translator;
        }
    }
}

} // namespace limu
