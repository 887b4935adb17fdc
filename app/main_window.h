#pragma once

#include "base/session.h"
#include "ui_main_window.h"

#include <QPointer>
#include <QWidget>

namespace limu {

struct ReportResult;

// Form1, the program's start-up window and its only permanent one. It carries the controls
// of the single query, the result lines, the busy panel, the report controls and the side
// buttons. Its action buttons read the controls, run their operation busy, and show what the
// operation returns; the operations themselves know no window.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui::Form1& controls() { return ui_; }
    Session& session() { return session_; }

    // Busy: the three action buttons locked and the busy panel showing text. Idle: the
    // buttons free and the panel hidden. Only one action runs at a time this way, while the
    // side buttons and the text boxes stay usable.
    void SetBusy(const QString& text);
    void SetIdle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void queryClicked();
    void batchClicked(); // main_window_batch.cpp
    void reportClicked();

private:
    void showReportResult(const ReportResult& result);
    // The result lines selectable, Enter in the boxes, list files dropped, the find and about
    // menus.
    void addEverydayUse();
    // main_window_batch.cpp: the batch from a list file however it came, from a pasted list,
    // and the run itself once the list is in (the window busy meanwhile).
    void runBatchFromFile(const QString& path);
    bool pasteAsBatch();
    void runBatchOn(const QStringList& addresses);

    Session& session_;
    Ui::Form1 ui_;
    QPointer<QWidget> focusBeforeBusy_; // the action button pressed, while busy
};

// The window busy from the guard's making to its end, however the operation leaves.
class BusyGuard {
public:
    BusyGuard(MainWindow& window, const QString& text);
    ~BusyGuard();
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    MainWindow& window_;
};

} // namespace limu
