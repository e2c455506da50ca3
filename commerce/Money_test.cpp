/*
 * Checks the currency table, selection by name, and the reading and writing of money texts. The
 * current currency is state shared by all these functions, so tests that expect a certain symbol
 * select its currency first. Several tests run a table of cases through one function, with
 * SCOPED_TRACE naming the case that failed. One test joins both directions: what
 * Currency_SettingsText writes, Currency_ParseValue has to read back.
 */
#include "commerce/Money.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Engine.h"

ZAN_NAMESPACE_BEGIN
namespace {

// Each test has an engine of its own, so it starts with the first currency.
class MoneyTest : public ::testing::Test {
protected:
    MoneyTest() : scope_(engine_) {}

private:
    // Declared before scope_, so it is built first and destroyed last; scope_ is constructed from
    // it.
    Engine engine_;
    ScopedEngine scope_;
};

TEST_F(MoneyTest, TheTableKeepsItsNamesAndSymbolBytes) {
    ASSERT_EQ(44, kCurrencyCount);
    struct Row {
        int index;
        const char* country;
        const char* name;
        const char* symbol;
    };
    const Row rows[] = {
        {0, "Argentina", "Argentinian Peso", "$"},
        {2, "Austria", "Austrian Schilling", "\xF6S"},
        {3, "Belgium", "Belgian Franc", "FB"},
        {6, "Great Britain", "British Pound", "\xA3"},
        {14, "European Monetary Union", "Euro", "\x80"},
        {19, "Hong Kong", "Hong  Kong Dollar", "HK$"},
        {20, "Hungary", "Hungarian Forint", "Ft"},
        {22, "Ireland", "Irish Punt", "IR\xA3"},
        {24, "Japan", "Japanese Yen", "\xA5"},
        {32, "Portugal", "Portugese Escudo", "Esc."},
        {33, "China", "Renminbi", "RMB\xA5"},
        {39, "Switzerland", "Swiss Franc", "SFr."},
        {42, "United States", "US Dollar", "$"},
        {43, "Venezuala", "Venezuelan Bolivar", "Bs"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        const qvCurrency* c = Currency_Row(row.index);
        ASSERT_NE(nullptr, c);
        EXPECT_STREQ(row.country, c->Country);
        EXPECT_STREQ(row.name, c->Name);
        EXPECT_STREQ(row.symbol, c->Symbol);
    }
    EXPECT_EQ(nullptr, Currency_Row(-1));
    EXPECT_EQ(nullptr, Currency_Row(44));
    // Every name selects its own row: no name is spelt twice.
    for (int i = 0; i < kCurrencyCount; ++i) {
        // Currency_Select takes the first match, so a doubled name would leave the earlier index
        // current and fail the next check.
        EXPECT_EQ(1, Currency_Select(Currency_Row(i)->Name));
        EXPECT_EQ(i, Currency_Current());
    }
}

TEST_F(MoneyTest, SelectTakesExactNamesOnlyAndKeepsTheCurrentOtherwise) {
    EXPECT_EQ(0, Currency_Current());
    EXPECT_EQ(0, Currency_Select("us dollar"));
    EXPECT_EQ(0, Currency_Current()) << "the first row stays until a name is found";
    EXPECT_EQ(1, Currency_Select("Euro"));
    EXPECT_EQ(14, Currency_Current());
    // The names miss a row by letter case, a trailing blank or a single blank, or are empty or a
    // fragment. Euro is selected beforehand, so staying at 14 can be told from falling back to 0.
    for (const char* name : {"us dollar", "US Dollar ", "Hong Kong Dollar", "", "Dollar"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(0, Currency_Select(name));
        EXPECT_EQ(14, Currency_Current());
    }
    EXPECT_EQ(0, Currency_Select(nullptr));
    EXPECT_EQ(1, Currency_Select("Hong  Kong Dollar"));
    EXPECT_EQ(19, Currency_Current());
}

TEST_F(MoneyTest, ReportTextsGroupThousandsAndBracketLosses) {
    ASSERT_EQ(1, Currency_Select("US Dollar"));
    struct Case {
        double amount;
        const char* text;
    };
    // -0.004 lies above the -0.005 limit and shows no parentheses. -999999.999 is rounded to two
    // decimals before grouping, so it gains a digit and a second comma.
    const Case cases[] = {
        {1000, "$1,000.00"},
        {999, "$999.00"},
        {100000, "$100,000.00"},
        {1234567.891, "$1,234,567.89"},
        {-1234.5, "($1,234.50)"},
        {-0.004, "$0.00"},
        {0, "$0.00"},
        {12, "$12.00"},
        {-999999.999, "($1,000,000.00)"},
        {123456789012.0, "$123,456,789,012.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(c.text, Currency_FormatValue(qvMoney(c.amount)));
    }
    // The longest report text is 63 characters.
    EXPECT_EQ(63u, Currency_FormatValue(qvMoney(1e80)).size());
}

TEST_F(MoneyTest, SettingsTextsCarryTheSymbolBytesAndTheSign) {
    ASSERT_EQ(1, Currency_Select("Euro"));
    // The literal is split because a hex escape takes in every hex digit after it; unsplit, the 0
    // would join the \x80.
    EXPECT_EQ("\x80" "0.00", Currency_SettingsText(qvMoney(0)));
    ASSERT_EQ(1, Currency_Select("US Dollar"));
    EXPECT_EQ("$1234.50", Currency_SettingsText(qvMoney(1234.5)));
    EXPECT_EQ("$-7.25", Currency_SettingsText(qvMoney(-7.25)));
    ASSERT_EQ(1, Currency_Select("Austrian Schilling"));
    EXPECT_EQ("\xF6S1.00", Currency_SettingsText(qvMoney(1)));
}

TEST_F(MoneyTest, ParseReadsFromTheFirstDigit) {
    struct Case {
        const char* text;
        double amount;
    };
    // "- 7.25" and "-$7.25" read as positive because the character directly before the digit is
    // not the minus. "12.345,678" stops at the comma, since separators count only before the
    // point.
    const Case cases[] = {
        {"DM12.50", 12.5},
        {"$1234.50", 1234.5},
        {"12", 12},
        {"  7.", 7},
        {"\x80" "0.00", 0},
        {"1e3", 1000},
        {"1.5e-1x", 0.15},
        {"3e", 3},
        // A minus sign directly before the first digit is the amount's.
        {"-7.25", -7.25},
        {"$-7.25", -7.25},
        {"- 7.25", 7.25},
        {"-$7.25", 7.25},
        // A ',' followed by exactly three digits separates thousands.
        {"1,500.00", 1500},
        {"$1,234,567.89", 1234567.89},
        {"($1,234.50)", 1234.5},
        {"1,50", 1},
        {"1,5000", 1},
        {"1,500,00", 1500},
        {"12.345,678", 12.345},
        {"1,", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at 99 so that the case expecting 0 can't pass on an amount that was never
        // written.
        qvMoney money(99);
        ASSERT_EQ(1, Currency_ParseValue(&money, c.text));
        EXPECT_DOUBLE_EQ(c.amount, money.Amount());
    }
}

TEST_F(MoneyTest, ParseWithoutADigitFailsAndKeepsTheAmount) {
    // "1e999" does hold digits; it fails because the value overflows a double.
    for (const char* text : {"", "$", "none", "-", "$-.", "1e999"}) {
        SCOPED_TRACE(text);
        qvMoney money(42);
        EXPECT_EQ(0, Currency_ParseValue(&money, text));
        EXPECT_EQ(42, money.Amount());
    }
    qvMoney money(42);
    EXPECT_EQ(0, Currency_ParseValue(&money, nullptr));
    EXPECT_EQ(0, Currency_ParseValue(nullptr, "12"));
}

TEST_F(MoneyTest, SettingsTextsReadBackAsTheAmountInEveryCurrency) {
    // No amount has more than two decimals, as the settings text keeps only cents.
    const double amounts[] = {0, 0.01, -0.01, 7.25, -7.25, 1500, -1234567.89, 99999999.99};
    // Running through the whole table covers symbols that end in a point: "Esc.7.25" must start at
    // the 7, not at the point.
    for (int i = 0; i < kCurrencyCount; ++i) {
        ASSERT_EQ(1, Currency_Select(Currency_Row(i)->Name));
        for (double amount : amounts) {
            SCOPED_TRACE(std::string(Currency_Row(i)->Name) + " " + std::to_string(amount));
            const std::string text = Currency_SettingsText(qvMoney(amount));
            qvMoney back;
            ASSERT_EQ(1, Currency_ParseValue(&back, text.c_str())) << text;
            EXPECT_DOUBLE_EQ(amount, back.Amount()) << text;
        }
    }
}

TEST_F(MoneyTest, TwoTextsTakenOneAfterTheOtherBothStay) {
    ASSERT_EQ(1, Currency_Select("US Dollar"));
    // Each text is a string of its own; one shared buffer would let the later calls overwrite this
    // one.
    const std::string first = Currency_FormatValue(qvMoney(1000));
    const std::string second = Currency_SettingsText(qvMoney(5));
    const std::string third = Currency_FormatValue(qvMoney(-2));
    EXPECT_EQ("$1,000.00", first);
    EXPECT_EQ("$5.00", second);
    EXPECT_EQ("($2.00)", third);
    EXPECT_EQ("$1,000.00 and $5.00",
              Currency_FormatValue(qvMoney(1000)) + " and " + Currency_SettingsText(qvMoney(5)));
}

TEST_F(MoneyTest, AmountsScaleInDoubleAndKeepTheirStoredHalves) {
    qvMoney cost(1000);
    // 0.1f widened to double is not 0.1, so the expected value goes through the same conversion.
    EXPECT_DOUBLE_EQ(1000.0 * static_cast<double>(0.1f), (cost * 0.1f).Amount());
    qvMoney stored(-1234.5);
    qvMoney back;
    back.SetHalves(stored.LowHalf(), stored.HighHalf());
    EXPECT_EQ(-1234.5, back.Amount());
    EXPECT_EQ(0x4093480000000000ull >> 32, qvMoney(1234).HighHalf());
}

}  // namespace
ZAN_NAMESPACE_END
