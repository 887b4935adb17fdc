#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace limu::bench {

// One run of the program: a session of its own and its real main window, idle, with both
// data-server bases and the report base at dataServerBase and 127.0.0.1 taken for the
// marketplace's domain. Every clock the run makes starts at the top of a minute, so that no
// wait of a short case meets a minute boundary by chance. This file is all the link benchmark
// knows of the program's windows.
class ProgramWindow {
public:
    explicit ProgramWindow(const QString& dataServerBase);
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    // Types the address and clicks "查询类目"; returns once the query has ended, with the
    // category path it shows, or an empty text when it shows none.
    QString query(const QString& address);

    // Clicks "导入网址查询" and chooses listFile in its dialog; returns once the results window
    // is shown, with the category path of each item in the order of the list.
    QStringList batch(const QString& listFile);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace limu::bench
