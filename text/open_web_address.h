#pragma once

#include <QString>

namespace limu {

// Opens Address in the user's default browser. Does nothing for a blank address or one that
// does not contain "http" (lower case) anywhere; whether the browser opened is not reported.
void OpenWebAddress(const QString& address);

// Opens a local folder in the desktop's file manager. Does nothing for a blank path; whether
// the file manager opened is not reported.
void OpenFolder(const QString& folder);

} // namespace limu
