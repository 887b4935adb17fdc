#pragma once

#include "limu/config.h"

namespace limu::test {

// Keeps the program's configuration as it was when made and gives it back when it goes, also
// when a failed check returns from the test early. While it lives, fields are set through it
// (guard->MarketDomain = ...) or on config::Active(). A guard that lives as long as its test
// object gives the values back between test functions with restore().
class ScopedConfig {
public:
    ScopedConfig()
        : saved(config::Active()) {}
    ~ScopedConfig() { restore(); }
    ScopedConfig(const ScopedConfig&) = delete;
    ScopedConfig& operator=(const ScopedConfig&) = delete;

    // The values in force now.
    config::Values* operator->() const { return &config::Active(); }
    config::Values& operator*() const { return config::Active(); }

    // Gives the saved values back now; the guard gives them back again when it goes.
    void restore() const { config::Active() = saved; }

    const config::Values saved;
};

} // namespace limu::test
