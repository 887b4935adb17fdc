#include "app/start_up.h"

#include "app/main_window.h"
#include "base/message_box.h"
#include "base/session.h"
#include "limu/config.h"
#include "net/fetch_page.h"
#include "query/server_protocol.h"
#include "text/open_web_address.h"
#include "text/text_rules.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSysInfo>

namespace limu {

namespace {

// Far beyond any version; keeps the arithmetic of long digit runs from overflowing.
constexpr long long TenthsCap = 1'000'000'000'000LL;

bool ProbeAnswered(Session& session, const QString& base) {
    QString address = base + protocol::ProbeFolder + QStringLiteral("/") + protocol::ProbeFile +
                      QStringLiteral("?") + CacheBuster();
    return FetchPage(session, address, WaitMode::FiveSeconds).text.contains(protocol::ProbeMarker);
}

bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<long long> VersionTenths(const QString& text) {
    const QString number = TrimBlanks(text);
    qsizetype at = 0;
    bool negative = false;
    if (at < number.size() && (number[at] == u'+' || number[at] == u'-'))
        negative = number[at++] == u'-';

    long long tenths = 0;
    int digits = 0;
    for (; at < number.size() && IsDigit(number[at]); ++at, ++digits)
        tenths = qMin(TenthsCap, tenths * 10 + (number[at].unicode() - u'0') * 10);
    int fractionDigits = 0;
    if (at < number.size() && number[at] == u'.') {
        for (++at; at < number.size() && IsDigit(number[at]); ++at, ++fractionDigits) {
            const int digit = number[at].unicode() - u'0';
            if (fractionDigits == 0)
                tenths += digit;
            else if (fractionDigits == 1 && digit >= 5)
                ++tenths; // the rest is at least half a tenth
        }
    }
    if (at != number.size() || digits + fractionDigits == 0)
        return std::nullopt;
    return negative ? -tenths : tenths;
}

QString CacheBuster() {
    return QString::number(QRandomGenerator::global()->bounded(100000));
}

QString MakeInstallationId() {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("limu:"));
    hash.addData(QSysInfo::machineUniqueId());
    return QString::fromLatin1(hash.result().toHex());
}

bool SelectServerBase(Session& session) {
    SharedState& state = session.state;
    state.PrimaryServerBase = config::FirstServerBase();
    state.FallbackServerBase = config::SecondServerBase();
    if (ProbeAnswered(session, config::FirstServerBase()))
        return true;
    const bool answered = ProbeAnswered(session, config::SecondServerBase());
    state.PrimaryServerBase = config::SecondServerBase();
    state.FallbackServerBase = config::FirstServerBase();
    return answered;
}

bool CheckVersion(Session& session, QWidget* parent) {
    QString address = session.state.PrimaryServerBase + protocol::VersionPath +
                      QStringLiteral("?") + CacheBuster();
    const long long ours = *VersionTenths(config::ProgramVersion);
    const long long announced =
        VersionTenths(FetchPage(session, address, WaitMode::OneMinute).text).value_or(ours);
    if (announced <= ours)
        return true;
    if (AskOkCancel(parent, QStringLiteral("已有最新版本,退出软件，打开下载网页，重新下载安装")) !=
        MessageAnswer::Ok)
        return true;
    OpenWebAddress(config::DownloadPageUrl());
    return false;
}

bool StartUp(Session& session, MainWindow& window) {
    if (SelectServerBase(session) && !CheckVersion(session, &window))
        return false;
    session.state.InstallationId = MakeInstallationId();
    window.SetIdle();
    return true;
}

} // namespace limu
