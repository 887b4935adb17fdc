// The baseline of the start-up figures: a bare Qt widgets window that, once shown, makes one
// request to the data server the driver runs (the program probes that same server), measured
// as the program is. "--share-gl" sets Qt::AA_ShareOpenGLContexts first, as the embedded
// browser asks; "--text" puts a line of Chinese text in the window, so that it loads the fonts
// and shapes text as every window with words does; built as start_up_bare_web_engine it also
// links Qt WebEngine, creating nothing of it.
#include "bench/start_up_report.h"
#include "query/server_protocol.h"

#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWidget>
#include <cstring>

#ifdef LIMU_BENCH_LINK_WEB_ENGINE
#include <QWebEngineView>
#endif

int main(int argc, char* argv[]) {
    const bool withText = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    if (argc > 1 && std::strcmp(argv[1], "--share-gl") == 0)
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#ifdef LIMU_BENCH_LINK_WEB_ENGINE
    // Keeps the library linked without creating anything of it.
    const void* volatile linked = &QWebEngineView::staticMetaObject;
    (void)linked;
#endif
    QApplication application(argc, argv);
    limu::bench::ShownReport report(&application);
    QWidget window;
    window.resize(640, 400);
    if (withText)
        new QLabel(QStringLiteral("商品类目：输入商品地址，查询类目"), &window);
    window.show();
    QNetworkAccessManager network;
    const QString base = QString::fromLocal8Bit(qgetenv("LIMU_BENCH_SERVER"));
    QNetworkReply* reply =
        network.get(QNetworkRequest(QUrl(base + limu::protocol::ProbePath + QStringLiteral("?0"))));
    QObject::connect(reply, &QNetworkReply::finished, &report, [&report] { report.ready(); });
    return QApplication::exec();
}
