#include "tools/tables/console.h"

#include <cstdio>

namespace limu::tools {

QTextStream& Out() {
    static QTextStream out(stdout);
    return out;
}

QTextStream& Err() {
    static QTextStream err(stderr);
    return err;
}

} // namespace limu::tools
