#pragma once

// Turning fuzz input into the texts the routines take.
#include <QString>
#include <QStringView>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

namespace limu::fuzz {

// Bytes read as UTF-16 code units, so that every unit (unpaired surrogates, U+FFFF, the
// tables' own marks) can reach the routine, which UTF-8 input could never give.
inline QString Utf16Text(const std::string& bytes) {
    return QString(reinterpret_cast<const QChar*>(bytes.data()), int(bytes.size() / 2));
}

// A short text (a marker, an id, a key) followed by the rest: the provider's random-length
// strings end at a lone backslash, so mutations move the boundary freely.
inline QString ShortText(FuzzedDataProvider& data, bool utf16) {
    const std::string bytes = data.ConsumeRandomLengthString(utf16 ? 64 : 32);
    return utf16 ? Utf16Text(bytes) : QString::fromUtf8(bytes.data(), int(bytes.size()));
}

inline QString RestText(FuzzedDataProvider& data, bool utf16) {
    const std::string bytes = data.ConsumeRemainingBytesAsString();
    return utf16 ? Utf16Text(bytes) : QString::fromUtf8(bytes.data(), int(bytes.size()));
}

// A failed property aborts, so that libFuzzer keeps the input as a crash.
#define LIMU_FUZZ_CHECK(condition)                                                                 \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__);      \
            abort();                                                                               \
        }                                                                                          \
    } while (0)

} // namespace limu::fuzz
