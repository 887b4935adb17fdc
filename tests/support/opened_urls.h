#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace limu::test {

// Stands in for the desktop's browser for the schemes it handles: records what would have
// opened, so that nothing outside the test ever opens. Gives the schemes back when released
// or destroyed.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    ~OpenedUrls() override;

    void handle(const QStringList& schemes);
    void release();

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url);

private:
    QStringList schemes_;
};

} // namespace limu::test
