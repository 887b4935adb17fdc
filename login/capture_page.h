#pragma once

#include <QString>

namespace limu {

class WebBrowser;

// The markup of the browser's current document with its class values quoted as the program
// hands them on (QuoteClassValues). Empty when the browser holds no document; never fails.
QString CapturePageHtml(WebBrowser& browser);

} // namespace limu
