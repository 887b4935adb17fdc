#pragma once

#include "net/web_address.h"

#include <QString>
#include <optional>

namespace limu {

// Whether an address the user typed may go on, and what to tell the user when it may not.
struct AddressCheck {
    bool accepted = true;
    QString message; // empty when accepted
};

// The input check of the single query.
AddressCheck ValidateQueryAddress(const QString& text);

// An item id cut from an address. nullopt means the address holds no id at all, which callers
// treat differently from an empty id.
using ItemId = std::optional<QString>;
ItemId ExtractItemId(const QString& address);

// An item address as an operation takes it in, read once: the address fetched (one beginning
// with "//" in its "https://" form: SchemeRelativeToHttps), its URL and host, and its item id.
struct ItemAddress {
    WebAddress web;
    ItemId itemId;
};
ItemAddress ParseItemAddress(const QString& address);

// Whether a line of an imported address list names an item page of the marketplace or its mall.
bool IsItemAddress(const QString& text);

} // namespace limu
