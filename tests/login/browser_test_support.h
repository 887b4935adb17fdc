#pragma once

#include <QApplication>
#include <QTest>
#include <unistd.h>

// One QApplication for a test executable that starts the web engine. Chromium will not start
// as root with its sandbox on; only then is it turned off, before the first web engine object.
#define LIMU_BROWSER_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char* argv[]) {                                                             \
        if (geteuid() == 0)                                                                        \
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                           \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                \
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                               \
        QApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
