#pragma once

#include <QString>

namespace limu {

// How a fetch ended. The fetchers give the empty text for every failure, as their callers
// expect; the outcome says which failure it was, for the reasons the program shows and for
// tests.
enum class FetchOutcome {
    Answered,      // the peer answered, an error status included
    TimedOut,      // no answer within the limits (FetchPage and FetchPageUtf8: twice)
    Refused,       // no answer: refused, reset, torn off, a redirect loop or a refused redirect
    TooLarge,      // the body passed the size cap
    NotWebAddress, // nothing was sent: a blank address, one without "http", no web address, or
                   // (the cookie fetch) no host of the marketplace
    ProgramEnding, // the program is ending; the wait gave up
    Blocked,       // the marketplace's check answered; the text is what the hand-over gave
};

// What a page fetch gives: the text, empty for every failure, and how the fetch ended.
struct FetchedPage {
    QString text;
    FetchOutcome outcome = FetchOutcome::NotWebAddress;
};

} // namespace limu
