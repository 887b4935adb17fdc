#include "login/capture_page.h"

#include "login/web_browser.h"
#include "net/quote_class_values.h"

namespace limu {

QString CapturePageHtml(WebBrowser& browser) {
    return QuoteClassValues(browser.outerHtml());
}

} // namespace limu
