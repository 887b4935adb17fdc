#include "base/session.h"

namespace limu {

Session::Session()
    : cookieJar(new SharedCookieJar(&network)) {
    network.setCookieJar(cookieJar);
}

} // namespace limu
