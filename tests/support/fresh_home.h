#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace limu::test {

// HOME and every XDG folder pointed at empty folders of their own, for a child process that
// must leave the user's folders as they were.
class FreshHome {
public:
    FreshHome(); // makes the folders, readable by their owner alone as a user's are
    bool isValid() const { return valid_; }

    // environment with HOME and the XDG variables set to the folders.
    void applyTo(QProcessEnvironment& environment) const;

    // What stands in the folders now, one line a file ("VARIABLE/path size") or folder
    // ("VARIABLE/path/"); empty while nothing was written.
    QStringList written() const;

private:
    QTemporaryDir root_;
    bool valid_ = false;
};

} // namespace limu::test
