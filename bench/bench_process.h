#pragma once

#include <QFile>
#include <cstdio>
#include <sys/resource.h>

namespace limu::bench {

// CPU seconds of this process so far, user and system.
inline double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Resident memory of this process now, in bytes.
inline long long ResidentBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        long long kib = 0;
        if (std::sscanf(line.constData(), "VmRSS: %lld kB", &kib) == 1)
            return kib * 1024;
    }
    return -1;
}

// Threads of this process now.
inline int ThreadCount() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        int threads = 0;
        if (std::sscanf(line.constData(), "Threads: %d", &threads) == 1)
            return threads;
    }
    return -1;
}

} // namespace limu::bench
