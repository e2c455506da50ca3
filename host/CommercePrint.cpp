/*
 * Prints the results tables of a commerce run to stdout as indented text. PrintTables asks the
 * engine for the row count of each table and hands every row, then the special rows, to
 * PrintResultsRow, which fetches the row by index and then its cells by row and cell index.
 * Nothing is kept here between calls. Amounts are formatted through Money, so the engine's
 * currency must be chosen before printing starts.
 */
#include "host/CommercePrint.h"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "zanthor/Commerce.h"

namespace quorvane {

namespace {

void PrintCell(const EngineExports& fn, const char* kind, const ZanCommerceCell& c) {
    // The string Money returns is a temporary that lives until the end of the whole statement, so
    // its c_str() stays valid during printf. The calls below rely on the same rule.
    std::printf("    %-8s %-20s levels %u/%u/%u  visits %" PRId64 "  value %s\n", kind, c.Name, c.LevelVisits[0],
                c.LevelVisits[1], c.LevelVisits[2], c.Visits, Money(fn, c.Value).c_str());
}

// The index is a row number from 0 or one of the special row constants. If the engine doesn't give
// the row, nothing is printed, not even the title; a cell it doesn't give is skipped alone.
void PrintResultsRow(const EngineExports& fn, void* tables, int32_t table, int32_t index, const std::string& title) {
    ZanCommerceRow r{};
    if (!fn.ZAN_CommerceTables_GetRow(tables, table, index, &r)) return;
    std::printf("  %s\n", title.c_str());
    std::printf("    visits %" PRId64 " (qualified %" PRId64 ", non-qualified %" PRId64 ")  value %s (qualified %s, "
                "non-qualified %s)\n",
                r.Visits, r.QualifiedVisits, r.NonQualifiedVisits, Money(fn, r.Value).c_str(),
                Money(fn, r.QualifiedValue).c_str(), Money(fn, r.NonQualifiedValue).c_str());
    std::printf("    by level  0: %" PRId64 " %s  1: %" PRId64 " %s  2: %" PRId64 " %s\n", r.LevelVisits[0],
                Money(fn, r.LevelValue[0]).c_str(), r.LevelVisits[1], Money(fn, r.LevelValue[1]).c_str(),
                r.LevelVisits[2], Money(fn, r.LevelValue[2]).c_str());
    for (int32_t i = 0; i < r.ProductCount; ++i) {
        ZanCommerceCell c{};
        if (fn.ZAN_CommerceTables_GetCell(tables, table, index, i, &c)) PrintCell(fn, "product", c);
    }
    for (int32_t i = 0; i < r.CategoryCount; ++i) {
        ZanCommerceCell c{};
        if (fn.ZAN_CommerceTables_GetCategoryCell(tables, table, index, i, &c)) PrintCell(fn, "category", c);
    }
    // The campaign figures of a campaign's row (the total and no-campaign
    // rows have no campaign, so no cost).
    if (!r.HasMetrics || index < 0) return;
    // Cost is the share of the active days, not the campaign's full cost: $1,500.00 over 31 days,
    // 10 of them active, prints $483.87 with 21.00 days remaining.
    std::printf("    Cost %s  DaysActive %.2f  DaysRemaining %.2f  CostPerDay %s\n", Money(fn, r.Cost).c_str(),
                r.DaysActive, r.DaysRemaining, Money(fn, r.CostPerDay).c_str());
    std::printf("    Roi %s  RoiPercent %.1f  RoiPerDay %s  ValuePerDay %s\n", Money(fn, r.Roi).c_str(),
                static_cast<double>(r.RoiPercent), Money(fn, r.RoiPerDay).c_str(), Money(fn, r.ValuePerDay).c_str());
    std::printf("    ValuePerVisit %s  CostPerVisit %s  CostPerQualifiedVisit %s  CostPerNonQualifiedVisit %s  "
                "RoiPerVisit %s\n",
                Money(fn, r.ValuePerVisit).c_str(), Money(fn, r.CostPerVisit).c_str(),
                Money(fn, r.CostPerQualifiedVisit).c_str(), Money(fn, r.CostPerNonQualifiedVisit).c_str(),
                Money(fn, r.RoiPerVisit).c_str());
    // Projected visits are whole numbers: 3 visits at a factor of 2.1000 print as 6.
    std::printf("    projection factor %.4f  ProjectedValue %s  ProjectedRoi %s  ProjectedVisits %" PRId64
                " (qualified %" PRId64 ", non-qualified %" PRId64 ")\n",
                static_cast<double>(r.ProjectionFactor), Money(fn, r.ProjectedValue).c_str(),
                Money(fn, r.ProjectedRoi).c_str(), r.ProjectedVisits, r.ProjectedQualifiedVisits,
                r.ProjectedNonQualifiedVisits);
}

}  // namespace

std::string Money(const EngineExports& fn, double amount) {
    char text[ZAN_MONEY_TEXT_SIZE];
    // The engine writes into the local buffer and is told its size; the return copies the text
    // into a string before the buffer goes out of scope.
    fn.ZAN_Currency_FormatValue(amount, text, sizeof text);
    return text;
}

void PrintCurrency(const EngineExports& fn) {
    ZanCurrency c{};
    // Index -1 asks for the current currency, and c.Index then holds its real row. If the engine
    // gives none, no line is printed.
    if (fn.ZAN_Currency_Get(-1, &c)) std::printf("%-20s %s (%s), row %d\n", "currency", c.Name, c.Symbol, c.Index);
}

void PrintTables(const EngineExports& fn, void* tables) {
    const int32_t campaigns = fn.ZAN_CommerceTables_RowCount(tables, ZAN_COMMERCE_CAMPAIGNS);
    std::printf("campaign table: %d campaign%s\n", campaigns, campaigns == 1 ? "" : "s");
    for (int32_t i = 0; i < campaigns; ++i) {
        ZanCommerceRow r{};
        fn.ZAN_CommerceTables_GetRow(tables, ZAN_COMMERCE_CAMPAIGNS, i, &r);
        // The title shows the row index because a tally's visit lines name campaigns by that
        // number. The row is read above only for its name; PrintResultsRow reads it again for the
        // figures.
        PrintResultsRow(fn, tables, ZAN_COMMERCE_CAMPAIGNS, i, std::to_string(i) + "  " + r.Name);
    }
    PrintResultsRow(fn, tables, ZAN_COMMERCE_CAMPAIGNS, ZAN_COMMERCE_NO_CAMPAIGN_ROW, "(no campaign)");
    PrintResultsRow(fn, tables, ZAN_COMMERCE_CAMPAIGNS, ZAN_COMMERCE_TOTAL_ROW, "total");
    const int32_t referrers = fn.ZAN_CommerceTables_RowCount(tables, ZAN_COMMERCE_REFERRERS);
    std::printf("referrer table: %d referrer%s\n", referrers, referrers == 1 ? "" : "s");
    for (int32_t i = 0; i < referrers; ++i) {
        ZanCommerceRow r{};
        fn.ZAN_CommerceTables_GetRow(tables, ZAN_COMMERCE_REFERRERS, i, &r);
        // Titled by the referrer's own number, not by its place in the table: the first row may be
        // referrer 7.
        PrintResultsRow(fn, tables, ZAN_COMMERCE_REFERRERS, i, "referrer " + std::to_string(r.Referrer));
    }
    PrintResultsRow(fn, tables, ZAN_COMMERCE_REFERRERS, ZAN_COMMERCE_TOTAL_ROW, "total");
}

}  // namespace quorvane
