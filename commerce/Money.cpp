/*
 * Turns amounts into text and back, with the symbol taken from a fixed currency table. The index
 * of the chosen row lives in the engine's state: Currency_Select sets it, and both text writers
 * read it through Currency_CurrentRow, so a text depends on the selection made before it. Both
 * writers start from TwoDecimals. Reading is independent of the selection, because
 * Currency_ParseValue skips whatever stands before the first digit.
 */
#include "commerce/Money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "foundation/Engine.h"
#include "platform/text/Ascii.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Row order matters, as the position is the index callers see and row 0 is the default. The names
// are lookup keys compared byte for byte, so changing a spelling such as "Portugese Escudo" would
// make settings that hold it fail to select.
constexpr qvCurrency kCurrencies[kCurrencyCount] = {
    {"Argentina", "Argentinian Peso", "$"},
    {"Australia", "Australian Dollar", "$"},
    {"Austria", "Austrian Schilling", "\xF6S"},
    {"Belgium", "Belgian Franc", "FB"},
    {"Bolivia", "Bolivian Boliviano", "Bs"},
    {"Brazil", "Brazilian Real", "R$"},
    {"Great Britain", "British Pound", "\xA3"},
    {"Canada", "Canadian Dollar", "$"},
    {"Chile", "Chilean Peso", "$"},
    {"Columbia", "Columbian Peso", "C$"},
    {"Czech Republic", "Czech Koruna", "Kcs"},
    {"Denmark", "Danish Krone", "kr"},
    {"Netherlands", "Dutch Gilder", "NLG"},
    {"Ecuador", "Ecuador Sucre", "S/"},
    {"European Monetary Union", "Euro", "\x80"},
    {"Finland", "Finnish Markka", "mk"},
    {"France", "French Franc", "F"},
    {"Germany", "German Mark", "DM"},
    {"Greece", "Greek Drachma", "Dr"},
    {"Hong Kong", "Hong  Kong Dollar", "HK$"},
    {"Hungary", "Hungarian Forint", "Ft"},
    {"Indonesia", "Indonesian Rupiah", "Rp"},
    {"Ireland", "Irish Punt", "IR\xA3"},
    {"Italy", "Italian Lira", "Lit"},
    {"Japan", "Japanese Yen", "\xA5"},
    {"Republic of Korea", "Korean Won", "W"},
    {"Luxembourg", "Luxembourg Franc", "Luf"},
    {"Mexico", "Mexican Peso", "$"},
    {"New Zealand", "New Zealand Dollar", "$"},
    {"Norway", "Norwegian Krone", "kr"},
    {"Peru", "Peruvian Nuevo Sol", "S/"},
    {"Poland", "Polish Zloty", "Zl"},
    {"Portugal", "Portugese Escudo", "Esc."},
    {"China", "Renminbi", "RMB\xA5"},
    {"Russia", "Rouble", "R"},
    {"Singapore", "Singapore Dollar", "S$"},
    {"South Africa", "South African Rand", "R"},
    {"Spain", "Spanish Peseta", "Pts"},
    {"Sweden", "Swedish Krona", "kr"},
    {"Switzerland", "Swiss Franc", "SFr."},
    {"Taiwan", "Taiwan Dollar", "NTD"},
    {"Thailand", "Thai Baht", "B"},
    {"United States", "US Dollar", "$"},
    {"Venezuala", "Venezuelan Bolivar", "Bs"},
};

// The engine's current currency.
struct CurrentCurrency {
    int index = 0;
};

// The longest report text (the shared text buffer the report tokens were
// written for holds 63 characters and the terminator).
constexpr size_t kReportTextLimit = 63;

using qv::text::IsDigit;

// The amount with two decimals, as "%.2f" prints it in the C locale.
std::string TwoDecimals(double amount) {
    // Sign, 309 digits, point and two decimals make 313 characters, which fits with the
    // terminator.
    char text[400];  // the largest double has 309 integer digits
    int n = std::snprintf(text, sizeof text, "%.2f", amount);
    if (n < 0) return std::string();
    return std::string(text, std::min(static_cast<size_t>(n), sizeof text - 1));
}

}  // namespace

void qvMoney::SetHalves(uint32_t low, uint32_t high) {
    // memcpy moves the bits without breaking the aliasing rules. For 1234.0 the high half is
    // 0x40934800 and the low half 0.
    const uint64_t bits = (uint64_t{high} << 32) | low;
    std::memcpy(&amount_, &bits, sizeof amount_);
}

uint32_t qvMoney::LowHalf() const {
    uint64_t bits;
    std::memcpy(&bits, &amount_, sizeof bits);
    return static_cast<uint32_t>(bits);
}

uint32_t qvMoney::HighHalf() const {
    uint64_t bits;
    std::memcpy(&bits, &amount_, sizeof bits);
    return static_cast<uint32_t>(bits >> 32);
}

const qvCurrency* Currency_Row(int index) {
    return index >= 0 && index < kCurrencyCount ? &kCurrencies[index] : nullptr;
}

int Currency_Current() {
    const int index = TheEngine().State<CurrentCurrency>().index;
    return index >= 0 && index < kCurrencyCount ? index : 0;
}

const qvCurrency& Currency_CurrentRow() { return kCurrencies[Currency_Current()]; }

int Currency_Select(const char* name) {
    if (!name) return 0;
    for (int i = 0; i < kCurrencyCount; ++i) {
        if (std::strcmp(kCurrencies[i].Name, name) == 0) {
            TheEngine().State<CurrentCurrency>().index = i;
            return 1;
        }
    }
    return 0;
}

int Currency_ParseValue(qvMoney* money, const char* text) {
    if (!money || !text) return 0;
    const char* p = text;
    while (*p && !IsDigit(*p)) ++p;
    if (!*p) return 0;
    // The p > text test keeps p[-1] inside the string when the digit comes first.
    const bool negative = p > text && p[-1] == '-';

    // The number's characters without its group separators.
    std::string number;
    // The comma test looks ahead one character at a time and stops at the first non-digit, so it
    // can't run past the terminator. In "1,500,00" the first comma is dropped and the second, with
    // two digits after it, ends the number at 1500.
    while (IsDigit(*p) || (*p == ',' && IsDigit(p[1]) && IsDigit(p[2]) && IsDigit(p[3]) && !IsDigit(p[4]))) {
        if (*p != ',') number += *p;
        ++p;
    }
    if (*p == '.') {
        number += *p++;
        while (IsDigit(*p)) number += *p++;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        if (IsDigit(*q)) {
            number.append(p, q);
            while (IsDigit(*q)) number += *q++;
        }
    }
    double amount = 0.0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), amount);
    if (error != std::errc() || !std::isfinite(amount)) return 0;
    (void)end;
    // Written only after the checks, so a failed read leaves the caller's amount alone.
    money->SetAmount(negative ? -amount : amount);
    return 1;
}

std::string Currency_SettingsText(const qvMoney& money) {
    return std::string(Currency_CurrentRow().Symbol) + TwoDecimals(money.Amount());
}

std::string Currency_FormatValue(const qvMoney& money) {
    std::string digits = TwoDecimals(money.Amount());
    if (digits.size() > kReportTextLimit) digits.resize(kReportTextLimit);
    // Left in place, the sign would count as a digit: "-123.00" would be grouped as "-,123.00".
    if (!digits.empty() && digits[0] == '-') digits.erase(0, 1);

    size_t integerDigits = digits.find('.');
    if (integerDigits == std::string::npos) integerDigits = digits.size();
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // Counts from the point to the left: for "1234567.89" integerDigits is 7, so commas go in
        // at i = 1 and i = 4, giving "1,234,567.89".
        if (i > 0 && i < integerDigits && (integerDigits - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }

    // -0.004 prints as "-0.00" and has lost its sign above; the limit keeps it from showing as a
    // bracketed zero.
    std::string text = money.Amount() < -0.005 ? "(" + std::string(Currency_CurrentRow().Symbol) + grouped + ")"
                                               : std::string(Currency_CurrentRow().Symbol) + grouped;
    // Separators, symbol and parentheses lengthen the text, so the limit is applied again.
    if (text.size() > kReportTextLimit) text.resize(kReportTextLimit);
    return text;
}

ZAN_NAMESPACE_END
