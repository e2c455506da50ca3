/*
 * Answers report tokens about an ROI analysis set with text in a caller's buffer, and works out
 * value axes for graphs. EvalToken wraps set and buffer in a TokenEvaluation, which takes words
 * off the front of the list and goes from table to row to cell, where a small helper formats the
 * figure. The result is 0 for an accepted request and -1 for a refused one. Sort requests write no
 * text; they change the order kept in the tables and the set, so they must come before the
 * requests that read by position.
 */
#include "commerce/ROITokens.h"

#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "commerce/ROIAnalysis.h"
#include "foundation/ValueFormat.h"

ZAN_NAMESPACE_BEGIN

// --- Number texts ------------------------------------------------------------

namespace {

// Writes nothing to a null or zero-sized buffer; otherwise the text is cut to fit and ends in a
// null. It goes through %s so that a percent sign in a name is not read as a format.
void Put(char* buffer, size_t size, const char* text) {
    if (buffer && size) std::snprintf(buffer, size, "%s", text);
}

}  // namespace

void RoiText_Count(char* buffer, size_t size, int64_t value) {
    if (buffer && size) std::snprintf(buffer, size, "%d", static_cast<int>(value));
}

void RoiText_Visits(char* buffer, size_t size, int64_t value) {
    if (value < 0) {
        char digits[40];
        // Negating value directly would overflow for the smallest int64_t. Adding 1 first and
        // giving it back as unsigned avoids that: -1234 becomes 1233 and then 1234.
        FormatThousandsU64(digits, sizeof digits, static_cast<uint64_t>(-(value + 1)) + 1);
        if (buffer && size) std::snprintf(buffer, size, "-%s", digits);
        return;
    }
    FormatThousandsU64(buffer, size, static_cast<uint64_t>(value));
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    // The code points of 0x80 to 0x9F; 0 where the code page has none (the
    // byte then stands for itself, as U+0080 to U+009F).
    static constexpr uint16_t kHigh[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E,
        0x0178};
    std::string out;
    out.reserve(bytes.size() + 8);
    for (unsigned char c : bytes) {
        uint32_t code = c;
        // Bytes 0xA0 to 0xFF already equal their code points, so the table covers just the range
        // below them. Byte 0x80 becomes 0x20AC, while 0x81 has a 0 entry and stays 0x81.
        if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80]) code = kHigh[c - 0x80];
        // One, two or three UTF-8 bytes, by the size of the code point. 0xE9 takes two, C3 A9, and
        // 0x20AC takes three, E2 82 AC. The largest table entry is 0x2122, so a four-byte form is
        // not needed.
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// The formatted amount is treated as Windows-1252, so a euro sign in byte 0x80 reaches the caller
// as UTF-8. The axis labels and the money tokens both pass through here.
std::string RoiMoneyText(const qvMoney& value) { return Windows1252ToUtf8(Currency_FormatValue(value)); }

void RoiText_Money(char* buffer, size_t size, const qvMoney& value) { Put(buffer, size, RoiMoneyText(value).c_str()); }

void RoiText_Percent(char* buffer, size_t size, double value) {
    if (!buffer || !size) return;
    // NaN fails value >= 0, so it needs its own test to land in this branch, where it prints as
    // 0.0%. Negative values go to the other branch and are put in parentheses: -12.34 gives
    // (12.3%).
    if (value >= 0 || std::isnan(value))
        std::snprintf(buffer, size, "%#.1f%%", std::isnan(value) ? 0.0 : value);
    else
        std::snprintf(buffer, size, "(%#.1f%%)", -value);
}

void RoiText_Days(char* buffer, size_t size, double value) {
    if (buffer && size) std::snprintf(buffer, size, "%#.1f", value);
}

bool RoiText_Date(char* buffer, size_t size, const qvTime& time) {
    if (!buffer || !size) return false;
    // Emptied first so that a failed conversion leaves an empty string rather than old contents.
    buffer[0] = '\0';
    const time_t t = static_cast<time_t>(time.Value());
    struct tm parts;
    if (!gmtime_r(&t, &parts)) return false;
    // The C locale's date, whatever the host chose: "03/31/24". Numbers
    // alone, which no locale changes.
    if (std::strftime(buffer, size, "%m/%d/%y", &parts) == 0) {
        // strftime returns 0 when the text does not fit and leaves the contents unspecified. The
        // date needs 9 bytes with its terminator.
        buffer[0] = '\0';
        return false;
    }
    return true;
}

std::vector<std::string> RoiLevelNames(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    // Empty pieces are skipped, so a,,b gives two names and later ones move up. A piece of 256
    // bytes or more becomes an empty name instead, which keeps the positions after it. The last
    // piece ends at text.size(), which sets start past it and stops the loop; an empty text gives
    // no names.
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(end - start >= 256 ? std::string() : text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

double Roi_VisitsPercent(int32_t n, int64_t visits) {
    return visits != 0 ? static_cast<double>(n) * 100.0 / static_cast<double>(visits) : 0.0;
}

// --- Value axis --------------------------------------------------------------

RoiAxisStep AxisStep(double x) {
    // m is the power of ten that brings x to a lead between 10 and 99; up tells whether the
    // results are multiplied or divided by it. For 1234, m ends at 100 and lead at 12, giving step
    // 5 and top 15, so the axis reaches 1500 in steps of 500 with 4 labels. For 0.25, m is again
    // 100 and lead 25, giving a top of 0.3, steps of 0.05 and 7 labels.
    long long m = 1;
    long long lead = 0;
    bool up = true;
    // Written as a negation so that NaN comes here along with zero and negative values; they get
    // an axis of 0 to 15 in steps of 5.
    if (!(x > 0)) {
        lead = 10;
    } else if (x > 10) {
        // Capped before the cast, since converting a double beyond the range of long long is
        // undefined.
        const long long whole = x >= 9.2e18 ? 9200000000000000000LL : static_cast<long long>(std::floor(x));
        lead = whole / m;
        while (lead >= 100) {
            m *= 10;
            lead = whole / m;
        }
    } else {
        up = false;
        lead = static_cast<long long>(std::floor(static_cast<double>(m) * x));
        while (lead < 10) {
            m *= 10;
            // Values below about 1e-7 do not reach a lead of 10 before m passes this bound. They
            // fall back to the same 0 to 15 axis as zero, which also ends the loop.
            if (m > 214748364) {
                lead = 10;
                m = 1;
                break;
            }
            lead = static_cast<long long>(std::floor(static_cast<double>(m) * x));
        }
    }
    // The step grows with lead, so that the label count stays between 4 and 7.
    const long long step = lead < 30 ? 5 : lead < 50 ? 10 : 20;
    // Rounds up to the next multiple strictly above lead, so a lead of 20 gives 25, not 20.
    const long long top = (lead / step + 1) * step;
    RoiAxisStep axis;
    axis.labels = static_cast<int>(top / step + 1);
    const double scale = static_cast<double>(m);
    axis.top = up ? static_cast<double>(top) * scale : static_cast<double>(top) / scale;
    axis.step = up ? static_cast<double>(step) * scale : static_cast<double>(step) / scale;
    return axis;
}

namespace {

std::string MoneyText(double amount) { return RoiMoneyText(qvMoney(amount)); }

// The smallest number of steps that reach value.
int StepsToReach(double value, double step) {
    // Equality counts as reached: 20 in steps of 10 takes 2, and 25 takes 3. The bound of 1000000
    // limits the loop when the step is tiny beside the value.
    int n = 0;
    while (static_cast<double>(n) * step < value && n < 1000000) ++n;
    return n;
}

}  // namespace

void ScaleRoiAxis(RoiGraphData* graph) {
    if (!graph || graph->Values.empty()) return;
    double vmax = graph->Values[0], vmin = graph->Values[0];
    for (double v : graph->Values) {
        vmax = std::max(vmax, v);
        vmin = std::min(vmin, v);
    }
    graph->ExtraTexts.clear();
    if (vmin >= 0) {
        const RoiAxisStep a = AxisStep(vmax);
        for (int i = 0; i < a.labels; ++i) graph->ExtraTexts.push_back(MoneyText(i * a.step));
        graph->Divisions = a.labels - 1;
        graph->AxisMaximum = a.top;
        graph->AxisMinimum = 0;
    } else if (vmax > 0 && -vmin >= vmax) {
        // Both signs occur and the negative side is at least as large: it sets the step, and the
        // positive side gets as many of those steps as it needs. For -120 and 30 the step is 50,
        // the axis runs from -150 to 50 and the 5 labels go from bottom to top.
        const RoiAxisStep a = AxisStep(-vmin);
        graph->AxisMinimum = -a.top;
        const int e = StepsToReach(vmax, a.step);
        graph->Divisions = a.labels - 1;
        graph->AxisMaximum = e * a.step;
        for (int j = 0; j < a.labels + e; ++j) graph->ExtraTexts.push_back(MoneyText(j * a.step + graph->AxisMinimum));
    } else if (vmax > 0) {
        // The mirror case, with the step taken from the positive side. For 120 and -30 the axis
        // runs from -50 to 150.
        const RoiAxisStep a = AxisStep(vmax);
        const int f = StepsToReach(-vmin, a.step);
        graph->Divisions = a.labels - 1;
        graph->AxisMaximum = a.top;
        graph->AxisMinimum = -f * a.step;
        for (int j = 0; j < a.labels + f; ++j) graph->ExtraTexts.push_back(MoneyText(j * a.step + graph->AxisMinimum));
    } else {
        // Nothing is positive here, so zero is the top. d counts down so that the labels again run
        // from the bottom up, and -d is negated as an integer, which makes the last label 0 rather
        // than a negative zero.
        const RoiAxisStep a = AxisStep(-vmin);
        for (int d = a.labels - 1; d >= 0; --d) graph->ExtraTexts.push_back(MoneyText(-d * a.step));
        graph->Divisions = a.labels - 1;
        graph->AxisMaximum = 0;
        graph->AxisMinimum = -a.top;
    }
}

// --- Text tokens -------------------------------------------------------------

namespace {

// Looks at a word without taking it. Past the end it gives -1, which the callers treat as no
// match.
int32_t CodeAt(const qvROITokenList& words, size_t i) { return i < words.size() ? words[i].code : -1; }

// The list must not be empty: callers test words or match CodeAt first.
qvROIToken Take(qvROITokenList& words) {
    qvROIToken word = std::move(words.front());
    words.pop_front();
    return word;
}

// A position given by a word's number: n below count (a negative number is
// never a position).
bool Below(int32_t n, size_t count) { return n >= 0 && static_cast<size_t>(n) < count; }

// A zero divisor gives a default qvMoney, so averages over no visits need no check by the caller.
qvMoney Divided(const qvMoney& amount, int64_t divisor) {
    return divisor != 0 ? qvMoney(amount.Amount() / static_cast<double>(divisor)) : qvMoney();
}

// Must list the same words as the cases of CampaignFigure. A word missing here would go on to
// RowToken, which does not know it, and one missing there would end in the error text.
bool IsCampaignRowWord(int32_t code) {
    switch (code) {
        case kRoiCost: case kRoiCostPerDay: case kRoiCostPerNonQualifiedVisit: case kRoiCostPerQualifiedVisit:
        case kRoiCostPerVisit: case kRoiDaysActive: case kRoiDaysRemaining: case kRoiEndingDate:
        case kRoiStartingDate: case kRoiImage: case kRoiName: case kRoiProjectedNonQualifiedVisits:
        case kRoiProjectedQualifiedVisits: case kRoiProjectedVisits: case kRoiProjectedRoi: case kRoiProjectedValue:
        case kRoiRoi: case kRoiRoiPerDay: case kRoiRoiPerVisit: case kRoiValuePerDay: case kRoiValuePerVisit:
        case kRoiRoiPercent: return true;
        default: return false;
    }
}

// Writes *key just when it returns true, so the caller must not read it otherwise. Words refused
// here, such as kRoiValue, are left for RowOrder.
bool CampaignSortKey(int32_t code, ROIRowKey* key) {
    switch (code) {
        case kRoiCost: *key = ROIRowKey::kCost; return true;
        case kRoiCostPerNonQualifiedVisit: *key = ROIRowKey::kCostPerNonQualifiedVisit; return true;
        case kRoiCostPerQualifiedVisit: *key = ROIRowKey::kCostPerQualifiedVisit; return true;
        case kRoiCostPerVisit: *key = ROIRowKey::kCostPerVisit; return true;
        case kRoiProjectedRoi: *key = ROIRowKey::kProjectedRoi; return true;
        case kRoiProjectedValue: *key = ROIRowKey::kProjectedValue; return true;
        case kRoiProjectedVisits: *key = ROIRowKey::kProjectedVisits; return true;
        case kRoiRoi: *key = ROIRowKey::kRoi; return true;
        case kRoiRoiPerDay: *key = ROIRowKey::kRoiPerDay; return true;
        case kRoiRoiPerVisit: *key = ROIRowKey::kRoiPerVisit; return true;
        default: return false;
    }
}

// Must match the cases of CampaignSum. General words such as kRoiValue and kRoiVisits are absent
// and go to TableSum instead.
bool IsCampaignSumWord(int32_t code) {
    switch (code) {
        case kRoiCost: case kRoiCostPerDay: case kRoiCostPerNonQualifiedVisit: case kRoiCostPerQualifiedVisit:
        case kRoiCostPerVisit: case kRoiProjectedRoi: case kRoiProjectedValue: case kRoiProjectedVisits: case kRoiRoi:
        case kRoiRoiPercent: case kRoiRoiPerDay: case kRoiRoiPerVisit: case kRoiValuePerDay:
        case kRoiValuePerVisit: return true;
        default: return false;
    }
}

// One evaluation: the set, the answer's buffer and the words.
class TokenEvaluation {
public:
    TokenEvaluation(qvROIAnalysisSet& set, char* buffer, size_t size) : set_(set), buffer_(buffer), size_(size) {}

    // Takes words from the caller's own list, which is therefore changed. Both table words must be
    // followed by kRoiTotal. The campaign table then has figures of its own to try first, while
    // the referrer table goes straight to the shared TableToken.
    int Evaluate(qvROITokenList& words) {
        if (words.empty()) return -1;
        const qvROIToken table = Take(words);
        if (table.code == kRoiAdCampaignResults) {
            if (words.empty() || Take(words).code != kRoiTotal) return Error("Unknown AdCampaignResults Token");
            return CampaignTable(words);
        }
        if (table.code == kRoiReferrerResults) {
            if (words.empty() || Take(words).code != kRoiTotal) return Error("Unknown Referrer Token");
            return TableToken(set_.ReferrerResults(), words);
        }
        return Error("Unknown AnalysisSet Token");
    }

private:
    // Returns -1 so that a case can return the message directly; the helpers below do the same
    // with 0. Several other refusals return a bare -1 and leave the buffer alone, so its contents
    // do not tell whether a request failed.
    int Error(const char* text) {
        Put(buffer_, size_, text);
        return -1;
    }
    int Money(const qvMoney& value) {
        RoiText_Money(buffer_, size_, value);
        return 0;
    }
    int Visits(int64_t value) {
        RoiText_Visits(buffer_, size_, value);
        return 0;
    }
    int Count(int64_t value) {
        RoiText_Count(buffer_, size_, value);
        return 0;
    }
    int Percent(double value) {
        RoiText_Percent(buffer_, size_, value);
        return 0;
    }
    int Days(double value) {
        RoiText_Days(buffer_, size_, value);
        return 0;
    }

    // The campaign table looks ahead for the campaign figures before the
    // table token.
    int CampaignTable(qvROITokenList& words) {
        qvROIAdCampaignResults& table = set_.AdCampaignResults();
        // Looks at two words without taking them. Apart from row words, a pair that is not a
        // campaign figure, sort or sum falls through to TableToken with the list intact, so the
        // general words work on this table too.
        if (words.size() >= 2) {
            const qvROIToken& first = words[0];
            const int32_t next = words[1].code;
            if (first.code == kRoiRow_N) {
                // -1 stands for the no-campaign row, which has to be handled here because
                // TableToken refuses a negative row number. Other numbers are display positions,
                // turned into indices of Rows by Order().
                if (first.number != -1 && !Below(first.number, table.Rows.size())) return Error("Invalid Row");
                qvROIResultsRow& row =
                    first.number == -1 ? table.NoCampaignRow : table.Rows[table.Order()[first.number]];
                if (IsCampaignRowWord(next)) return CampaignFigure(row, next);
                // first refers into the list, so it must not be used after this. row refers into
                // the table and is not affected.
                words.pop_front();
                return RowToken(row, words);
            }
            if (first.code == kRoiTotal && IsCampaignRowWord(next)) return CampaignFigure(table.TotalRow, next);
            ROIRowKey key;
            // key is read just after CampaignSortKey has set it. The sort leaves the buffer
            // untouched and answers 0.
            if (first.code == kRoiSort && CampaignSortKey(next, &key)) {
                table.SortRows(key, &set_.CellOrder);
                return 0;
            }
            if (first.code == kRoiSum && IsCampaignSumWord(next)) return CampaignSum(first.number, next);
        }
        return TableToken(table, words);
    }

    int CampaignFigure(const qvROIResultsRow& row, int32_t word) {
        const qvROICampaignMetrics m = set_.AdCampaignResults().Metrics(row);
        // Null for a row that has no campaign. Money and visit words still answer for such a row,
        // while dates, image and name return -1 with the buffer untouched.
        const qvROIAdCampaignProfile* campaign = row.Campaign;
        switch (word) {
            case kRoiCost: return Money(m.Cost);
            case kRoiCostPerDay: return Money(m.CostPerDay);
            case kRoiCostPerNonQualifiedVisit: return Money(m.CostPerNonQualifiedVisit);
            case kRoiCostPerQualifiedVisit: return Money(m.CostPerQualifiedVisit);
            case kRoiCostPerVisit: return Money(m.CostPerVisit);
            case kRoiDaysActive: return Days(static_cast<double>(m.ActiveSeconds) / 86400.0);
            case kRoiDaysRemaining: return Days(static_cast<double>(m.RemainingSeconds) / 86400.0);
            case kRoiEndingDate:
            case kRoiStartingDate: {
                if (!campaign) return -1;
                const qvTime& time = word == kRoiEndingDate ? campaign->EndTime : campaign->StartTime;
                // A date of zero or less counts as not set.
                if (time.Value() <= 0) return -1;
                RoiText_Date(buffer_, size_, time);
                return 0;
            }
            case kRoiImage:
                if (!campaign) return -1;
                Put(buffer_, size_, campaign->ImagePath());
                return 0;
            case kRoiName:
                if (!campaign) return -1;
                Put(buffer_, size_, campaign->Header().GetName());
                return 0;
            case kRoiProjectedNonQualifiedVisits: return Visits(m.ProjectedNonQualifiedVisits);
            case kRoiProjectedQualifiedVisits: return Visits(m.ProjectedQualifiedVisits);
            case kRoiProjectedVisits: return Visits(m.ProjectedVisits);
            case kRoiProjectedRoi: return Money(m.ProjectedRoi);
            case kRoiProjectedValue: return Money(m.ProjectedValue);
            case kRoiRoi: return Money(m.Roi);
            case kRoiRoiPerDay: return Money(m.RoiPerDay);
            case kRoiRoiPerVisit: return Money(m.RoiPerVisit);
            case kRoiValuePerDay: return Money(m.ValuePerDay);
            case kRoiValuePerVisit: return Money(m.ValuePerVisit);
            case kRoiRoiPercent: return Percent(m.RoiPercent);
            default: return Error("Unknown AdCampaign Sum Token");
        }
    }

    int CampaignSum(int32_t n, int32_t word) {
        qvROIAdCampaignResults& table = set_.AdCampaignResults();
        const size_t rows = table.Rows.size();
        // -1 means the whole table, other numbers a count of rows. With 3 rows, -1 to 3 pass and 4
        // is refused; an empty table is refused whatever n is.
        if (rows == 0 || n < -1 || (n > 0 && static_cast<size_t>(n) > rows)) return -1;
        qvROIRangeSums s;
        if (!table.SumRange(n == -1 ? rows : static_cast<size_t>(n), &s)) return -1;
        switch (word) {
            case kRoiCost: return Money(s.Cost);
            case kRoiCostPerDay: return Money(s.CostPerDay);
            case kRoiCostPerNonQualifiedVisit: return Money(s.CostPerNonQualifiedVisit);
            case kRoiCostPerQualifiedVisit: return Money(s.CostPerQualifiedVisit);
            case kRoiCostPerVisit: return Money(s.CostPerVisit);
            case kRoiProjectedRoi: return Money(s.ProjectedRoi);
            case kRoiProjectedValue: return Money(s.ProjectedValue);
            case kRoiProjectedVisits: return Visits(s.ProjectedVisits);
            case kRoiRoi: return Money(s.Roi);
            case kRoiRoiPercent: return Percent(s.RoiPercent);
            case kRoiRoiPerDay: return Money(s.RoiPerDay);
            case kRoiRoiPerVisit: return Money(s.RoiPerVisit);
            case kRoiValuePerDay: return Money(s.ValuePerDay);
            case kRoiValuePerVisit: return Money(s.ValuePerVisit);
            default: return Error("Unknown AdCampaign Sum Token");
        }
    }

    int TableToken(qvROIResultsTable& table, qvROITokenList& words) {
        if (words.empty()) return -1;
        const qvROIToken word = Take(words);
        switch (word.code) {
            case kRoiCount: return Count(static_cast<int64_t>(table.Rows.size()));
            case kRoiRow_N:
                if (!Below(word.number, table.Rows.size())) return -1;
                return RowToken(table.Rows[table.Order()[word.number]], words);
            case kRoiSort: return RowOrder(table, words);
            case kRoiSum:
                if (words.empty()) return -1;
                return TableSum(table, word.number, words);
            case kRoiTotal: return RowToken(table.TotalRow, words);
            default: return Error("Unknown Table Token");
        }
    }

    // The sort key of a product or category position: the position must be
    // one of the rows' cells (a position past them has no cell to compare).
    int RowOrder(qvROIResultsTable& table, qvROITokenList& words) {
        // The result is dropped here. A bare sort word without a key then answers 0 and sorts
        // nothing further.
        table.Order();
        if (words.empty()) return 0;
        const qvROIToken word = Take(words);
        ROIRowKey key;
        switch (word.code) {
            case kRoiCategory_N:
            case kRoiProduct_N: {
                const bool product = word.code == kRoiProduct_N;
                const int32_t by = CodeAt(words, 0);
                if (by != kRoiValue && by != kRoiVisits) return -1;
                words.pop_front();
                // The total row's cell count serves as the bound for positions in the other rows.
                const size_t cells =
                    product ? table.TotalRow.ProductCells.size() : table.TotalRow.CategoryCells.size();
                if (!Below(word.number, cells)) return -1;
                key = product ? (by == kRoiValue ? ROIRowKey::kProductValue : ROIRowKey::kProductVisits)
                              : (by == kRoiValue ? ROIRowKey::kCategoryValue : ROIRowKey::kCategoryVisits);
                return table.SortRows(key, &set_.CellOrder, static_cast<size_t>(word.number)) ? 0 : -1;
            }
            case kRoiNonQualifiedValue: key = ROIRowKey::kNonQualifiedValue; break;
            case kRoiNonQualifiedVisits: key = ROIRowKey::kNonQualifiedVisits; break;
            case kRoiQualifiedValue: key = ROIRowKey::kQualifiedValue; break;
            case kRoiQualifiedVisits: key = ROIRowKey::kQualifiedVisits; break;
            case kRoiValue: key = ROIRowKey::kValue; break;
            case kRoiVisits: key = ROIRowKey::kVisits; break;
            default: return -1;
        }
        return table.SortRows(key, &set_.CellOrder) ? 0 : -1;
    }

    // Unlike CampaignSum, this lets an empty table through to SumRange, with n of 0 or -1 and a
    // count of 0. Its refusals also carry a message.
    int TableSum(qvROIResultsTable& table, int32_t n, qvROITokenList& words) {
        const size_t rows = table.Rows.size();
        if (words.empty() || n < -1 || (n > 0 && static_cast<size_t>(n) > rows)) return Error("Unknown Sum Token");
        const size_t count = n == -1 ? rows : static_cast<size_t>(n);
        qvROIRangeSums s;
        if (!table.SumRange(count, &s)) return Error("Unknown Sum Token");
        const qvROIToken word = Take(words);
        switch (word.code) {
            case kRoiAvgQualifiedVisitorValue: return Money(s.AvgQualifiedVisitorValue);
            case kRoiAvgVisitorValue: return Money(s.AvgVisitorValue);
            case kRoiCategory_N:
            case kRoiProduct_N: {
                const int32_t by = CodeAt(words, 0);
                if (by != kRoiValue && by != kRoiVisits) return Error("Unknown Sum Token");
                words.pop_front();
                const bool product = word.code == kRoiProduct_N;
                const size_t cells =
                    product ? table.TotalRow.ProductCells.size() : table.TotalRow.CategoryCells.size();
                if (!Below(word.number, cells)) return Error("Unknown Sum Token");
                qvMoney value;
                int64_t visits = 0;
                const std::vector<int>& order = table.Order();
                // The position is looked up through CellOrder for each row, since a row's display
                // order need not be its storage order. The sum therefore follows the display
                // position, not a fixed index into the cells.
                for (size_t i = 0; i < count; ++i) {
                    const qvROIResultsRow& row = table.Rows[order[i]];
                    const int at = product ? set_.CellOrder.ProductAt(row, static_cast<size_t>(word.number))
                                           : set_.CellOrder.CategoryAt(row, static_cast<size_t>(word.number));
                    if (at < 0) continue;
                    // The cast gives both arms of the conditional one type, so cell refers to the
                    // stored cell without a copy.
                    const qvROICellBase& cell = product ? static_cast<const qvROICellBase&>(row.ProductCells[at])
                                                        : row.CategoryCells[at];
                    value += cell.Value;
                    visits += cell.Visits;
                }
                return by == kRoiValue ? Money(value) : Visits(visits);
            }
            case kRoiNonQualifiedValue: return Money(s.NonQualifiedValue);
            case kRoiNonQualifiedVisits: return Visits(s.NonQualifiedVisits);
            case kRoiQualifiedValue: return Money(s.QualifiedValue);
            case kRoiQualifiedVisits: return Visits(s.QualifiedVisits);
            case kRoiValue: return Money(s.Value);
            case kRoiVisits: return Visits(s.Visits);
            default: return Error("Unknown Sum Token");
        }
    }

    int RowToken(qvROIResultsRow& row, qvROITokenList& words) {
        if (words.empty()) return -1;
        const qvROIToken word = Take(words);
        qvROIDisplayOrder& order = set_.CellOrder;
        switch (word.code) {
            case kRoiAvgQualifiedVisitorValue: return Money(ROIRow_AvgQualifiedVisitorValue(row));
            case kRoiAvgVisitorValue: return Money(ROIRow_AvgVisitorValue(row));
            case kRoiCategory_N: {
                if (!Below(word.number, row.CategoryCells.size())) return -1;
                // word.number is a display position and at the index of the stored cell; the two
                // may differ once the row has been sorted. A negative index means there is no cell
                // to show.
                const int at = order.CategoryAt(row, static_cast<size_t>(word.number));
                if (at < 0) return -1;
                return CategoryToken(row, row.CategoryCells[at], words);
            }
            case kRoiCategoryCount: return Count(static_cast<int64_t>(row.CategoryCells.size()));
            case kRoiCount: return Count(static_cast<int64_t>(row.ProductCells.size()));
            case kRoiNonQualifiedValue: return Money(row.NonQualifiedValue);
            case kRoiNonQualifiedVisitorValue: return Money(row.NonQualifiedVisitorValue);
            case kRoiNonQualifiedVisits: return Visits(row.NonQualifiedVisits());
            case kRoiNonQualifiedVisitsPercent: return Percent(ROIRow_NonQualifiedVisitsPercent(row));
            case kRoiProduct_N: {
                if (!Below(word.number, row.ProductCells.size())) return -1;
                const int at = order.ProductAt(row, static_cast<size_t>(word.number));
                if (at < 0) return -1;
                return ProductToken(row.ProductCells[at], words);
            }
            case kRoiQualifiedValue: return Money(row.QualifiedValue());
            case kRoiQualifiedVisits: return Visits(row.QualifiedVisits());
            case kRoiSort: {
                if (words.empty()) return -1;
                const int32_t by = Take(words).code;
                // Products and categories are sorted together by the same key. Another word is
                // taken and ignored, with 0 as the answer.
                if (by == kRoiValue || by == kRoiVisits) {
                    order.SortProducts(row, by == kRoiValue);
                    order.SortCategories(row, by == kRoiValue);
                }
                return 0;
            }
            case kRoiSum: {
                const size_t cells = row.ProductCells.size();
                // -1 covers the whole row; otherwise the first products in display order are added
                // up, so the result depends on how the row was last sorted.
                if (word.number < -1 || (word.number > 0 && static_cast<size_t>(word.number) > cells)) return -1;
                if (words.empty()) return -1;
                const size_t count = word.number == -1 ? cells : static_cast<size_t>(word.number);
                qvMoney value;
                int64_t visits = 0;
                for (size_t i = 0; i < count; ++i) {
                    const int at = order.ProductAt(row, i);
                    if (at < 0) continue;
                    value += row.ProductCells[at].Value;
                    visits += row.ProductCells[at].Visits;
                }
                switch (Take(words).code) {
                    case kRoiAvgVisitorValue: return Money(Divided(value, visits));
                    case kRoiValue: return Money(value);
                    case kRoiVisits: return Visits(visits);
                    default: return Error("Unknown Sum Token");
                }
            }
            case kRoiTotal:
                // Has to come before ProductToken, which would also take this pair but read the
                // level value from the AllProducts cell instead of from the row.
                if (CodeAt(words, 0) == kRoiLevel_N && CodeAt(words, 1) == kRoiValue) {
                    const int32_t level = words[0].number;
                    if (!Below(level, kROILevels)) return -1;
                    return Money(row.LevelValue[level]);
                }
                return ProductToken(row.AllProducts, words);
            case kRoiValue: return Money(row.Value);
            case kRoiVisits: return Visits(row.Visits);
            // The word's number is the count to be compared: 25 in a row of 200 visits gives
            // 12.5%. A row without visits gives 0.0%.
            case kRoiVisitsPercent: return Percent(Roi_VisitsPercent(word.number, row.Visits));
            default: return Error("Unknown Row Token");
        }
    }

    int ProductToken(qvROIProductCell& cell, qvROITokenList& words) {
        switch (CodeAt(words, 0)) {
            case kRoiConfiguredValue: {
                // The number is the rank of the level wanted. If the cell has no product, or the
                // product no such rank, the buffer stays as it was and the answer is still 0.
                const int32_t level = Take(words).number;
                if (cell.Product)
                    for (const qvROILevel& l : cell.Product->Levels)
                        if (l.Rank == level) {
                            RoiText_Money(buffer_, size_, l.Value);
                            break;
                        }
                return 0;
            }
            case kRoiLevel_N:
                // A number out of range is not refused here; it goes on to CellToken, which
                // reports it by number. A level followed by kRoiVisits takes the same way.
                if (CodeAt(words, 1) == kRoiValue && Below(words[0].number, kROILevels)) {
                    const int32_t level = words[0].number;
                    words.pop_front();
                    words.pop_front();
                    return Money(cell.LevelValue(level));
                }
                break;
            case kRoiName:
                words.pop_front();
                if (cell.Product) Put(buffer_, size_, cell.Product->Header().GetName());
                return 0;
            default: break;
        }
        return CellToken(cell, words);
    }

    int CategoryToken(qvROIResultsRow& row, qvROICategoryCell& cell, qvROITokenList& words) {
        // Saved up front because the sum case takes the word off the list before it uses the
        // number.
        const int32_t n = words.empty() ? -1 : words[0].number;
        switch (CodeAt(words, 0)) {
            case kRoiCount: words.pop_front(); return Count(static_cast<int64_t>(cell.Members.size()));
            case kRoiLevel_N:
                if (CodeAt(words, 1) == kRoiValue && Below(n, kROILevels)) {
                    words.pop_front();
                    words.pop_front();
                    return Money(cell.LevelValue(n, row.ProductCells));
                }
                break;
            case kRoiName:
                words.pop_front();
                if (cell.Category) Put(buffer_, size_, cell.Category->Header().GetName());
                return 0;
            case kRoiProduct_N: {
                if (!Below(n, cell.Members.size())) return -1;
                // Members holds indices into the row's ProductCells and is read in its own order,
                // with no CellOrder lookup. The index is checked before use, as it points into
                // another container.
                const int member = cell.Members[static_cast<size_t>(n)];
                if (!Below(member, row.ProductCells.size())) return -1;
                words.pop_front();
                return ProductToken(row.ProductCells[static_cast<size_t>(member)], words);
            }
            case kRoiSort: {
                words.pop_front();
                const int32_t by = CodeAt(words, 0);
                if (by != kRoiValue && by != kRoiVisits) return -1;
                words.pop_front();
                qvROIDisplayOrder::SortMembers(&cell, row.ProductCells, by == kRoiValue);
                return 0;
            }
            case kRoiSum: {
                words.pop_front();
                if (n < -1 || (n > 0 && static_cast<size_t>(n) > cell.Members.size())) return -1;
                // -1 takes the members as a whole. With 5 members, 3 adds up the first three, and
                // 6 has been refused above.
                const size_t count = n == -1 ? cell.Members.size() : static_cast<size_t>(n);
                const int32_t by = CodeAt(words, 0);
                if (by != kRoiValue && by != kRoiVisits) return -1;
                words.pop_front();
                qvMoney value;
                int64_t visits = 0;
                for (size_t i = 0; i < count; ++i) {
                    const int member = cell.Members[i];
                    if (!Below(member, row.ProductCells.size())) continue;
                    value += row.ProductCells[static_cast<size_t>(member)].Value;
                    visits += row.ProductCells[static_cast<size_t>(member)].Visits;
                }
                return by == kRoiValue ? Money(value) : Visits(visits);
            }
            default: break;
        }
        return CellToken(cell, words);
    }

    int CellToken(const qvROICellBase& cell, qvROITokenList& words) {
        if (words.empty()) return -1;
        const qvROIToken word = Take(words);
        switch (word.code) {
            // Both words give the same figure for a cell: its value divided by its visits.
            case kRoiAvgQualifiedVisitorValue:
            case kRoiAvgVisitorValue: return Money(Divided(cell.Value, cell.Visits));
            case kRoiLevel_N: {
                if (words.empty()) return -1;
                if (!Below(word.number, kROILevels)) {
                    char text[48];
                    std::snprintf(text, sizeof text, "Level %d invalid", word.number);
                    return Error(text);
                }
                // Level values have been answered by ProductToken and CategoryToken already, so
                // visits are what remains for a valid level.
                if (Take(words).code != kRoiVisits) return Error("Unknown Level Token");
                return Visits(cell.LevelVisits(word.number));
            }
            case kRoiValue: return Money(cell.Value);
            case kRoiVisits: return Visits(cell.Visits);
            case kRoiVisitsPercent: return Percent(Roi_VisitsPercent(word.number, cell.Visits));
            default: return Error("Unknown Product/Category Token");
        }
    }

    qvROIAnalysisSet& set_;
    char* buffer_;
    size_t size_;
};

}  // namespace

int qvROIAnalysisSet::EvalToken(char* buffer, size_t size, qvROITokenList& tokens) {
    if (!tablesBuilt_) BuildTables();
    // The evaluation object lives for this call, but sort orders are kept in the set and its
    // tables and carry over to the next one. Words are taken just as far as the answer needs them,
    // and campaign figures leave theirs in the list, so leftover words say nothing about success.
    TokenEvaluation evaluation(*this, buffer, size);
    return evaluation.Evaluate(tokens);
}

ZAN_NAMESPACE_END
