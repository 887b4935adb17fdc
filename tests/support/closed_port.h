#pragma once

#include <QtGlobal>

namespace limu::test {

// A loopback port nobody listens on: connections to it are refused at once.
quint16 ClosedPort();

} // namespace limu::test
