#pragma once

#include <QString>

namespace limu {

// What an operation that gives nothing but success, or the reason it failed, returns.
struct [[nodiscard]] Status {
    QString error; // empty on success; otherwise why, in words for whoever runs it

    bool ok() const { return error.isEmpty(); }
};

} // namespace limu
