#pragma once

#include <QTextStream>

namespace limu::tools {

// limu-tables' standard output and error. One stream each for the whole program: two streams
// on one file keep two buffers, and what they hold comes out in the order they flush it.
QTextStream& Out();
QTextStream& Err();

} // namespace limu::tools
