/*
 * Runs QuoteClassValues on one piece of text per data row and compares the whole result. The rows
 * pin a plain text rule: a double quote goes in after each lower-case "class=" that is not already
 * followed by one, inside a tag or not.
 */
#include "net/quote_class_values.h"

#include <QTest>

using namespace limu;

class TestQuoteClassValues : public QObject {
    Q_OBJECT
private slots:
    void quotesOnlyUnquotedValues_data();
    void quotesOnlyUnquotedValues();
};

void TestQuoteClassValues::quotesOnlyUnquotedValues_data() {
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("expected");
    auto row = [](const char* name, const char* html, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(html) << QString::fromUtf8(expected);
    };
    row("quoted value unchanged", R"(<div class="a b">x</div>)", R"(<div class="a b">x</div>)");
    // Only the opening quote is added, so the value now runs on to the next double quote in the
    // text.
    row("unquoted value opened, never closed", "<div class=a>x</div>", R"(<div class="a>x</div>)");
    row("quoted and unquoted in one page", R"(<p class="q">1</p><p class=u>2</p>)",
        R"(<p class="q">1</p><p class="u>2</p>)");
    row("empty quoted value unchanged", R"(<b class="">)", R"(<b class="">)");
    // A single quote does not count as quoting: 's' becomes "'s' and both single quotes stay.
    row("single-quoted value gets a double quote", "<b class='s'>", R"(<b class="'s'>)");
    row("text that merely says class=", "see class=x here", R"(see class="x here)");
    row("every occurrence", "class=1 class=2 class=\"3\"", R"(class="1 class="2 class="3")");
    row("upper case untouched", "<b CLASS=x Class=y>", "<b CLASS=x Class=y>");
    row("space before the equals sign untouched", "<b class =x>", "<b class =x>");
    row("className is not class=", "el.className=x", "el.className=x");
    row("subclass= still contains class=", "subclass=x", R"(subclass="x)");
    row("three quotes unchanged", R"(class=""")", R"(class=""")");
    row("empty page", "", "");
    row("no class at all", "<html><body>淘宝</body></html>", "<html><body>淘宝</body></html>");
    // Nothing follows the equals sign, so looking at the next character must cope with the end of
    // the text.
    row("class= at the very end", "x class=", R"(x class=")");
}

void TestQuoteClassValues::quotesOnlyUnquotedValues() {
    QFETCH(QString, html);
    QFETCH(QString, expected);
    QCOMPARE(QuoteClassValues(html), expected);
}

QTEST_APPLESS_MAIN(TestQuoteClassValues)
#include "test_quote_class_values.moc"
