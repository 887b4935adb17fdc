#pragma once

#include <QString>

namespace limu::test {

// Whether a code unit comes back as itself through a GBK table file.
bool GbkStorable(char16_t unit);

// Whether every unit of text comes back as itself through GBK.
bool HasGbkForm(const QString& text);

} // namespace limu::test
