// Money amounts of the commerce analysis and the currencies they are shown
// in. Every amount (the value of a level, the cost of a campaign, the value
// of a visitor who qualifies for nothing, every computed result) is a
// qvMoney; the engine has one current currency, chosen by name from a fixed
// table of 44 when the commerce settings are read, whose symbol every money
// text carries.
//
// Three text forms:
//   Currency_ParseValue    reads an amount from a settings text ("$1234.50",
//                          "DM12.50", "$-7.25", "1,500.00")
//   Currency_SettingsText  the settings form: symbol, then the amount with
//                          two decimals and no separators ("$1234.50",
//                          "$-7.25")
//   Currency_FormatValue   the report form: thousands separators and a loss
//                          in parentheses ("$1,234.50", "($7.25)")
// A settings text read back gives the amount it was written from (to the
// cent). Texts are bytes: the symbols of some currencies are Windows-1252
// bytes (0x80 for the Euro, 0xA3 for the pound, 0xA5 for the yen, 0xF6 in
// the Austrian schilling) and stay those bytes in every text.
//
// The current currency belongs to the engine (one per library) and holds
// for every later text of any run in the process; it is used from the
// host's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

class qvMoney {
public:
    // 0.
    qvMoney() = default;
    explicit qvMoney(double amount) : amount_(amount) {}

    double Amount() const { return amount_; }
    void SetAmount(double amount) { amount_ = amount; }
    // The amount from the two 32-bit halves of a stored double.
    void SetHalves(uint32_t low, uint32_t high);
    uint32_t LowHalf() const;
    uint32_t HighHalf() const;

    // The amount scaled by a single-precision factor; the product is made
    // and kept in double precision (a campaign's share of its cost).
    qvMoney operator*(float factor) const { return qvMoney(amount_ * static_cast<double>(factor)); }
    qvMoney& operator+=(const qvMoney& other) {
        amount_ += other.amount_;
        return *this;
    }
    bool operator==(const qvMoney& other) const { return amount_ == other.amount_; }

private:
    double amount_ = 0.0;
};

// One row of the currency table.
struct qvCurrency {
    const char* Country;
    const char* Name;    // compared exactly by Currency_Select
    const char* Symbol;  // Windows-1252 bytes
};

inline constexpr int kCurrencyCount = 44;

// Row index of the table (0 to kCurrencyCount - 1); null outside it.
const qvCurrency* Currency_Row(int index);
// The index of the current currency: 0 ("Argentinian Peso") until one is
// selected.
int Currency_Current();
const qvCurrency& Currency_CurrentRow();

// Makes the first row whose currency name equals name exactly (letter case
// and blanks included: "Hong  Kong Dollar" has two) the current currency and
// answers 1; otherwise (null too) the current currency stays and the answer
// is 0.
int Currency_Select(const char* name);

// Reads an amount from text into *money and answers 1; 0, the amount left as
// it was, when text (or money) is null, holds no decimal digit, or holds a
// number too large for a double.
//
// The number starts at the first decimal digit; what stands before it (a
// currency symbol, blanks) is skipped, except a '-' directly before the
// digit, which makes the amount negative ("$-7.25" and "-7.25" read -7.25).
// From there: digits, an optional decimal point with digits, an optional
// exponent. In the digits before the decimal point a ',' followed by exactly
// three digits separates thousands ("1,500.00" reads 1500); any other ','
// ends the number ("1,50" reads 1).
int Currency_ParseValue(qvMoney* money, const char* text);

// The settings text: the current symbol followed directly by the amount with
// two decimals ("$1234.50"; a loss "$-1234.50").
std::string Currency_SettingsText(const qvMoney& money);

// The report text: the amount with two decimals and a ',' between groups of
// three digits, after the current symbol; an amount below -0.005 is written
// without its sign in parentheses ("($1,234.50)"), a smaller loss reads as
// its rounded value without sign ("$0.00"). At most 63 characters.
std::string Currency_FormatValue(const qvMoney& money);

ZAN_NAMESPACE_END
