#pragma once

#include <QByteArray>
#include <QString>

namespace limu::tools {

// The open platform's app key and secret, read from a file of the maker's: lines
// "app_key=…" and "app_secret=…", "#" starting a comment line. Nothing else is read from it.
struct AppCredentials {
    QString appKey;
    QByteArray secret;
    QString error; // empty when both were read
};

// Refuses a file that others could read: on Linux and macOS one that its group or others may
// read (chmod 600 it). Windows keeps access in ACLs that Qt does not report; there the file
// should lie in the maker's own profile folder, which only the maker can read.
AppCredentials ReadAppCredentials(const QString& path);

} // namespace limu::tools
