#pragma once

#include "query/item_address.h"

#include <QString>

namespace limu {

struct Session;

// What the user reports about the category shown for an item.
enum class ReportKind { NoCategory, WrongCategory };

struct ReportResult {
    QString message;               // the message the report ends with
    bool emptiesReportBox = false; // the address was refused: the report box is emptied
};

// The address a report is about: the report box's, or the current query's while the report
// box still shows its hint.
QString ReportAddress(const QString& reportBox, const QString& queryBox);

// The check of a report's address before anything else happens: refused when its characters 2
// to 4 are not "ttp". A refused address empties the report box.
AddressCheck CheckReportAddress(const QString& address);

// Whether an item id is a whole number above 0: decimal digits, blanks around them allowed.
bool IsItemNumber(const QString& id);

// Tells the report site that the category of the item at address is missing or wrong, with
// the category id the item's page shows now (read with rules of the report's own request).
// An address without a usable item id is refused without a request; the id is sent trimmed.
ReportResult SubmitCategoryReport(Session& session, const QString& address, ReportKind kind);

} // namespace limu
