#pragma once

// main() of the test executables that show widgets: one QApplication, then the test object.

#include "base/platform.h"

#include <QApplication>
#include <QTest>

namespace limu::test {

// Before the application object of an executable that starts the web engine. Chromium will
// not start as root with its sandbox on; only then is it turned off. The browser shares the
// windows' OpenGL contexts.
inline void PrepareWebEngine() {
    if (limu::RunningAsRoot())
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace limu::test

// The platform's own file dialog has no Qt widgets to answer: the tests get Qt's.
#define LIMU_WIDGETS_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char* argv[]) {                                                             \
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                               \
        QApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

#define LIMU_BROWSER_TEST_MAIN(TestClass)                                                          \
    int main(int argc, char* argv[]) {                                                             \
        limu::test::PrepareWebEngine();                                                            \
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);                               \
        QApplication application(argc, argv);                                                      \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
