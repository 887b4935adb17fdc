#include "tools/dataserver/http_service.h"

#include "tools/dataserver/log_text.h"

#include <QNetworkInterface>
#include <QTextStream>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace limu::tools {

namespace {

constexpr int FirstBackOffMs = 50;
constexpr int LongestBackOffMs = 1000;
constexpr int ListenBacklog = 511;

// The largest segment a connection sends or is sent, as on an Ethernet link. A loopback
// connection would otherwise be built for 64 KB segments, and a client on this machine that
// shrinks its receive buffer once connected (as Qt's sockets set it) leaves a window smaller
// than one segment: the system then sends only on its window probes, a few times a second,
// about 80 KB/s. Every other client's segments are this size already.
constexpr int SegmentBytes = 1460;

// The client's address as bytes, an IPv4 address mapped into IPv6 as the IPv4 address.
QByteArray AddressKey(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(peer);
        return QByteArray(reinterpret_cast<const char*>(&in.sin_addr), sizeof in.sin_addr);
    }
    if (peer.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(peer);
        const auto* bytes = reinterpret_cast<const char*>(&in6.sin6_addr);
        if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr))
            return QByteArray(bytes + 12, 4);
        return QByteArray(bytes, sizeof in6.sin6_addr);
    }
    return {};
}

// The address to bind for address and port, into local; its length. Any address of either
// protocol is IPv6's, which takes IPv4 too.
socklen_t SocketAddress(const QHostAddress& address, quint16 port, sockaddr_storage* local) {
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto& in = reinterpret_cast<sockaddr_in&>(*local);
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        in.sin_addr.s_addr = htonl(address.toIPv4Address());
        return sizeof in;
    }
    auto& in6 = reinterpret_cast<sockaddr_in6&>(*local);
    in6.sin6_family = AF_INET6;
    in6.sin6_port = htons(port);
    const Q_IPV6ADDR bytes = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? address.toIPv6Address()
                                 : Q_IPV6ADDR{};
    std::memcpy(&in6.sin6_addr, &bytes, sizeof in6.sin6_addr);
    const QString scope = address.scopeId();
    bool numeric = false;
    in6.sin6_scope_id = scope.toUInt(&numeric);
    if (!numeric && !scope.isEmpty())
        in6.sin6_scope_id = uint32_t(QNetworkInterface::interfaceIndexFromName(scope));
    return sizeof in6;
}

} // namespace

HttpService::HttpService(const ConnectionLimits& limits, const ServiceLimits& serviceLimits,
                         HttpConnection::Handler handler, HttpConnection::Refusal refusal,
                         QObject* parent)
    : QObject(parent)
    , limits_(limits)
    , serviceLimits_(serviceLimits)
    , handler_(std::move(handler))
    , refusal_(std::move(refusal)) {
    serviceLimits_.maxConnections = qMax(1, serviceLimits_.maxConnections);
    backOff_.setSingleShot(true);
    connect(&backOff_, &QTimer::timeout, this, &HttpService::acceptWaiting);
}

HttpService::~HttpService() {
    accepting_.reset();
    if (listener_ >= 0)
        ::close(listener_);
}

quint16 HttpService::listen(const QHostAddress& address, quint16 port) {
    if (listener_ >= 0)
        return 0;
    sockaddr_storage local{};
    const socklen_t length = SocketAddress(address, port, &local);
    const bool v4 = local.ss_family == AF_INET;
    const int fd = ::socket(local.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    const int on = 1;
    const int v6Only = address.protocol() == QAbstractSocket::IPv6Protocol ? 1 : 0;
    const int segment = SegmentBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (!v4)
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
    ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), length) != 0 ||
        ::listen(fd, ListenBacklog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0) {
        ::close(fd);
        return 0;
    }
    listener_ = fd;
    accepting_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
    connect(accepting_.get(), &QSocketNotifier::activated, this, &HttpService::acceptWaiting);
    return ntohs(bound.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(bound).sin_port
                                            : reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
}

void HttpService::acceptWaiting() {
    while (open_ < serviceLimits_.maxConnections) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                acceptFailed(errno);
                return;
            }
            break;
        }
        backOffMs_ = 0;
        ++open_;
        const QByteArray address = AddressKey(peer);
        const bool counted = serviceLimits_.maxPerAddress > 0 && !address.isNull();
        const bool turnedAway =
            counted && perAddress_.value(address) >= serviceLimits_.maxPerAddress;
        if (counted && !turnedAway)
            ++perAddress_[address];
        auto* connection = new HttpConnection(fd, limits_, handler_, refusal_, this);
        connect(connection, &HttpConnection::finished, this,
                [this, key = counted && !turnedAway ? address : QByteArray()] {
                    connectionEnded(key);
                });
        if (turnedAway)
            connection->turnAway(503, "too many connections from this address\n");
    }
    // Level-triggered: at the cap the waiting clients stay in the system's queue.
    accepting_->setEnabled(open_ < serviceLimits_.maxConnections);
}

void HttpService::acceptFailed(int error) {
    if (backOffMs_ == 0) {
        QTextStream(stderr) << "limu-dataserver: cannot accept connections ("
                            << LogText(QString::fromLocal8Bit(std::strerror(error))) << "), "
                            << open_ << " open; trying again shortly" << Qt::endl;
    }
    accepting_->setEnabled(false);
    backOffMs_ = qBound(FirstBackOffMs, backOffMs_ * 2, LongestBackOffMs);
    backOff_.start(backOffMs_);
}

void HttpService::connectionEnded(const QByteArray& address) {
    --open_;
    if (!address.isNull()) {
        const auto count = perAddress_.find(address);
        if (count != perAddress_.end() && --*count <= 0)
            perAddress_.erase(count);
    }
    // Never from within a connection's own call: accepting waits for the event loop.
    if (open_ < serviceLimits_.maxConnections && !backOff_.isActive() && accepting_)
        accepting_->setEnabled(true);
}

} // namespace limu::tools
