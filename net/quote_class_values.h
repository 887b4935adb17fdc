#pragma once

#include <QString>

namespace limu {

// The class attributes of a captured page as the program hands them on: a double quote is put
// after every "class=", and a value that stood in quotes already gets its doubled opening quote
// back to one. An unquoted value is thus opened by a quote that nothing closes.
QString QuoteClassValues(QString html);

} // namespace limu
