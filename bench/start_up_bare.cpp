// The baseline of the start-up figure: a bare Qt widgets window, measured as the program is.
#include "bench/start_up_report.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    const long long launchedNs = argc > 1 ? std::atoll(argv[1]) : 0;
    QApplication application(argc, argv);
    QWidget window;
    window.resize(640, 400);
    window.show();
    return limu::bench::ReportWhenShown(window, launchedNs);
}
