// The exported commerce results tables (include/zanthor/Commerce.h). No
// exception leaves an export.
#include <cstring>
#include <memory>
#include <vector>

#include "commerce/ROIAnalysisRun.h"
#include "commerce/ROIResultsTables.h"
#include "webanalysis/AnalyzeRunHandle.h"
#include "platform/qvui/SuiteLibrary.h"
#include "qv/ExportGuard.h"
#include "zanthor/Commerce.h"

namespace {

// Both tables of one set of settings, which must outlive them: tables of
// their own, or those of a run's commerce analysis.
struct Tables {
    // Borrowed, not owned: ZAN_CommerceTables_Complete reads the categories through it, so the
    // settings have to be alive for that call too.
    const zan::qvROIConfig* config = nullptr;
    zan::qvROIAdCampaignResults ownCampaigns;
    zan::qvROIReferrerResults ownReferrers;
    // Both pointers start at the struct's own tables, so a copied Tables would still point into
    // its source; it therefore stays on the heap and is passed by address. For a run they are
    // redirected to the tables of its analysis, and the own ones stay unused.
    zan::qvROIAdCampaignResults* campaigns = &ownCampaigns;
    zan::qvROIReferrerResults* referrers = &ownReferrers;
};

// The cast checks nothing, so the pointer has to come from ZAN_CommerceTables_Build or
// ZAN_AnalyzeRun_CommerceTables; null stays null.
Tables* TablesOf(void* tables) { return static_cast<Tables*>(tables); }

// The table and the row asked for, or null.
zan::qvROIResultsTable* TableOf(Tables* t, int32_t table) {
    if (!t) return nullptr;
    if (table == ZAN_COMMERCE_CAMPAIGNS) return t->campaigns;
    if (table == ZAN_COMMERCE_REFERRERS) return t->referrers;
    return nullptr;
}

// The two special row numbers are tested before the range check and lead to rows kept outside
// Rows. Other numbers index Rows: with three rows, 0 to 2 give a row and 3 gives null. The result
// points into the table; nothing is copied.
const zan::qvROIResultsRow* RowOf(Tables* t, int32_t table, int32_t row) {
    zan::qvROIResultsTable* results = TableOf(t, table);
    if (!results) return nullptr;
    if (row == ZAN_COMMERCE_TOTAL_ROW) return &results->TotalRow;
    // Only the campaigns table has this row, so asking the referrers table for it answers null.
    if (row == ZAN_COMMERCE_NO_CAMPAIGN_ROW) return table == ZAN_COMMERCE_CAMPAIGNS ? &t->campaigns->NoCampaignRow : nullptr;
    if (row < 0 || static_cast<size_t>(row) >= results->Rows.size()) return nullptr;
    return &results->Rows[static_cast<size_t>(row)];
}

void CopyCell(const zan::qvROICellBase& cell, const char* name, ZanCommerceCell* out) {
    std::memset(out, 0, sizeof *out);
    QVUI_BufCopy(out->Name, name ? name : "", sizeof out->Name);
    for (int k = 0; k < zan::kROILevels; ++k) out->LevelVisits[k] = cell.LevelVisits(k);
    out->Visits = cell.Visits;
    out->Value = cell.Value.Amount();
}

}  // namespace

void* ZAN_CommerceTables_Build(void* settings, int32_t intervalCount, int64_t startTime, int64_t endTime) {
    auto* config = static_cast<const zan::qvROIConfig*>(settings);
    if (!config || intervalCount < 1 || intervalCount > 32) return nullptr;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        // The unique_ptr owns the tables until both are built; an exception from either Build
        // frees them, and the caller gets null instead of a half-built pair.
        auto t = std::make_unique<Tables>();
        t->config = config;
        t->campaigns->Build(intervalCount, config->Products, config->AdCampaigns, config->NonQualifiedUserValue,
                           startTime, endTime);
        t->referrers->Build(intervalCount, config->Products, config->NonQualifiedUserValue);
        return t.release();
    });
}

// Deletes the wrapper with its own tables. Tables reached through redirected pointers belong to
// the run's analysis and stay. Null does nothing, as delete ignores it.
void ZAN_CommerceTables_Free(void* tables) {
    qv::Guarded([&] { delete TablesOf(tables); });
}

// Offers the visitor to both tables, whatever the first one answers, and reports the outcome as
// bits: 1 for campaigns, 2 for referrers. A visitor counted in both gives 3.
int32_t ZAN_CommerceTables_AddVisitor(void* tables, uint32_t slot, int32_t product, int32_t level, int32_t campaign,
                                      int32_t referrer) {
    Tables* t = TablesOf(tables);
    if (!t) return 0;
    return qv::Guarded(0, [&] {
        int32_t counted = t->campaigns->AddVisitor(slot, product, level, campaign) ? 1 : 0;
        if (t->referrers->AddVisitor(slot, product, level, referrer)) counted |= 2;
        return counted;
    });
}

int32_t ZAN_CommerceTables_Merge(void* tables, void* increment, const int32_t* slotMap, int32_t slotMapLength,
                                 uint32_t slotCount, uint32_t firstSlot) {
    Tables* t = TablesOf(tables);
    Tables* from = TablesOf(increment);
    // A negative length must be stopped here, since slotMap + slotMapLength would otherwise end
    // before its start; a length of 0 passes and gives an empty map.
    if (!t || !from || !slotMap || slotMapLength < 0) return 0;
    return qv::Guarded(0, [&] {
        const std::vector<int> map(slotMap, slotMap + slotMapLength);
        t->campaigns->MergeFrom(*from->campaigns, map, slotCount, firstSlot);
        t->referrers->MergeFrom(*from->referrers, map, slotCount, firstSlot);
        return 1;
    });
}

void ZAN_CommerceTables_Complete(void* tables) {
    Tables* t = TablesOf(tables);
    if (!t) return;
    qv::Guarded([&] {
        t->campaigns->Complete(t->config->Categories);
        t->referrers->Complete(t->config->Categories);
    });
}

// Counts only the rows in Rows, so ordinary row numbers run from 0 to the answer less one; the
// total row and the no-campaign row are reached by their own constants. An unknown table or a null
// handle answers 0.
int32_t ZAN_CommerceTables_RowCount(void* tables, int32_t table) {
    return qv::Guarded(0, [&] {
        zan::qvROIResultsTable* results = TableOf(TablesOf(tables), table);
        return results ? static_cast<int32_t>(results->Rows.size()) : 0;
    });
}

int32_t ZAN_CommerceTables_GetRow(void* tables, int32_t table, int32_t row, ZanCommerceRow* out) {
    Tables* t = TablesOf(tables);
    const zan::qvROIResultsRow* r = RowOf(t, table, row);
    if (!r || !out) return 0;
    return qv::Guarded(0, [&] {
        // Zeroed first because later steps are conditional: a row without a campaign keeps an
        // empty name, and a referrers row keeps HasMetrics and the metrics at 0.
        std::memset(out, 0, sizeof *out);
        out->Referrer = r->Referrer;
        if (r->Campaign) QVUI_BufCopy(out->Name, r->Campaign->Header().GetName(), sizeof out->Name);
        out->Visits = r->Visits;
        out->QualifiedVisits = r->QualifiedVisits();
        out->NonQualifiedVisits = r->NonQualifiedVisits();
        out->Value = r->Value.Amount();
        out->QualifiedValue = r->QualifiedValue().Amount();
        out->NonQualifiedValue = r->NonQualifiedValue.Amount();
        for (int k = 0; k < zan::kROILevels; ++k) {
            out->LevelVisits[k] = r->LevelVisits[k];
            out->LevelValue[k] = r->LevelValue[k].Amount();
        }
        // These counts are the bounds for the cell numbers of ZAN_CommerceTables_GetCell and
        // ZAN_CommerceTables_GetCategoryCell.
        out->ProductCount = static_cast<int32_t>(r->ProductCells.size());
        out->CategoryCount = static_cast<int32_t>(r->CategoryCells.size());
        if (table != ZAN_COMMERCE_CAMPAIGNS) return 1;
        const zan::qvROICampaignMetrics m = t->campaigns->Metrics(*r);
        out->HasMetrics = 1;
        out->Cost = m.Cost.Amount();
        out->DaysActive = m.DaysActive;
        out->DaysRemaining = m.DaysRemaining;
        out->CostPerDay = m.CostPerDay.Amount();
        out->Roi = m.Roi.Amount();
        out->RoiPercent = m.RoiPercent;
        out->RoiPerDay = m.RoiPerDay.Amount();
        out->ValuePerDay = m.ValuePerDay.Amount();
        out->ValuePerVisit = m.ValuePerVisit.Amount();
        out->CostPerVisit = m.CostPerVisit.Amount();
        out->CostPerQualifiedVisit = m.CostPerQualifiedVisit.Amount();
        out->CostPerNonQualifiedVisit = m.CostPerNonQualifiedVisit.Amount();
        out->RoiPerVisit = m.RoiPerVisit.Amount();
        out->ProjectionFactor = m.ProjectionFactor;
        out->ProjectedValue = m.ProjectedValue.Amount();
        out->ProjectedRoi = m.ProjectedRoi.Amount();
        out->ProjectedVisits = m.ProjectedVisits;
        out->ProjectedQualifiedVisits = m.ProjectedQualifiedVisits;
        out->ProjectedNonQualifiedVisits = m.ProjectedNonQualifiedVisits;
        return 1;
    });
}

int32_t ZAN_CommerceTables_GetCell(void* tables, int32_t table, int32_t row, int32_t cell, ZanCommerceCell* out) {
    const zan::qvROIResultsRow* r = RowOf(TablesOf(tables), table, row);
    // The cell >= 0 test has to come before the cast: -1 stands for the all-products cell, and as
    // a size_t it would exceed the size and be refused.
    if (!r || !out || cell < -1 || (cell >= 0 && static_cast<size_t>(cell) >= r->ProductCells.size())) return 0;
    return qv::Guarded(0, [&] {
        if (cell == -1) {
            CopyCell(r->AllProducts, "all products", out);
        } else {
            const zan::qvROIProductCell& c = r->ProductCells[static_cast<size_t>(cell)];
            CopyCell(c, c.Product ? c.Product->Header().GetName() : "", out);
        }
        return 1;
    });
}

int32_t ZAN_CommerceTables_GetCategoryCell(void* tables, int32_t table, int32_t row, int32_t cell,
                                           ZanCommerceCell* out) {
    const zan::qvROIResultsRow* r = RowOf(TablesOf(tables), table, row);
    if (!r || !out || cell < 0 || static_cast<size_t>(cell) >= r->CategoryCells.size()) return 0;
    return qv::Guarded(0, [&] {
        const zan::qvROICategoryCell& c = r->CategoryCells[static_cast<size_t>(cell)];
        CopyCell(c, c.Category ? c.Category->Header().GetName() : "", out);
        return 1;
    });
}

void* ZAN_AnalyzeRun_CommerceTables(const ZanAnalyzeRun* run) {
    if (!run || !run->run) return nullptr;
    zan::qvROIAnalysisSet* set = zan::ROIAnalysisOf(run->run->analysis);
    if (!set) return nullptr;
    return qv::Guarded(static_cast<void*>(nullptr), [&]() -> void* {
        // The tables may not exist yet; Finish is called only while TablesBuilt answers false, so
        // tables already there are used as they are.
        if (!set->TablesBuilt()) set->Finish();
        auto t = std::make_unique<Tables>();
        // Everything points into the analysis set, so the handle must not be used once the set is
        // gone. Each successful call makes a new wrapper, which ZAN_CommerceTables_Free releases
        // without touching the set.
        t->config = &set->Config();
        t->campaigns = &set->AdCampaignResults();
        t->referrers = &set->ReferrerResults();
        return t.release();
    });
}
