#pragma once

#include <QString>

namespace limu::tools {

// The text of a UTF-8 file; `error` names the file and says what is wrong when it cannot be
// read or is not valid UTF-8 (the text is then empty).
struct Utf8File {
    QString text;
    QString error;
};

Utf8File ReadUtf8File(const QString& path);

} // namespace limu::tools
