// The two commerce results tables: one row per advertising campaign (plus a
// row for the visits that came through none) and one row per referrer that
// brought visits. Both count closed visits per time slot (AddVisitor), are
// completed once the counting is done (Complete derives every figure; it
// may run again after a merge and gives the same figures), merge the
// counters of an increment through a slot map (MergeFrom), and are shown in
// a display order of their rows (RowOrder, SortRows).
//
// A table refers to the products, campaigns and categories it was built
// with; they must outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "commerce/ROIConfig.h"
#include "commerce/ROIResultsRow.h"
#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

// What a row order is sorted by (always descending).
enum class ROIRowKey {
    kValue,
    kNonQualifiedValue,
    kVisits,
    kNonQualifiedVisits,
    kQualifiedValue,
    kQualifiedVisits,
    kProductValue,  // of the product cell at a product position
    kProductVisits,
    kCategoryValue,  // of the category cell at a category position
    kCategoryVisits,
    // Campaign table only.
    kCost,
    kCostPerNonQualifiedVisit,
    kCostPerQualifiedVisit,
    kCostPerVisit,
    kProjectedRoi,
    kProjectedValue,
    kProjectedVisits,
    kRoi,
    kRoiPerDay,
    kRoiPerVisit,
};

// The campaign figures of one row of the campaign table over the table's
// range. Every ratio is 0 where its divisor is.
struct qvROICampaignMetrics {
    int64_t ActiveSeconds = 0;     // of the campaign period inside the range
    int64_t RemainingSeconds = 0;  // of the campaign period after the range
    qvMoney Cost;
    double DaysActive = 0;
    double DaysRemaining = 0;
    qvMoney CostPerDay;
    qvMoney Roi;
    float RoiPercent = 0;
    qvMoney RoiPerDay;
    qvMoney ValuePerDay;
    qvMoney ValuePerVisit;
    qvMoney CostPerVisit;
    qvMoney CostPerQualifiedVisit;
    qvMoney CostPerNonQualifiedVisit;
    qvMoney RoiPerVisit;
    float ProjectionFactor = 0;
    qvMoney ProjectedValue;
    qvMoney ProjectedRoi;
    int64_t ProjectedVisits = 0;
    int64_t ProjectedQualifiedVisits = 0;
    int64_t ProjectedNonQualifiedVisits = 0;
};

// The figures of the rows at display positions 0 to N-1, each ratio formed
// from the summed parts (0 where the summed divisor is 0).
struct qvROIRangeSums {
    int64_t Visits = 0;
    int64_t QualifiedVisits = 0;
    int64_t NonQualifiedVisits = 0;
    qvMoney Value;
    qvMoney QualifiedValue;
    qvMoney NonQualifiedValue;
    qvMoney AvgVisitorValue;
    qvMoney AvgQualifiedVisitorValue;
    // Campaign table only (0 in the referrer table).
    qvMoney Cost;
    qvMoney CostPerDay;
    qvMoney Roi;
    qvMoney RoiPerDay;
    qvMoney ValuePerDay;
    qvMoney ProjectedRoi;
    qvMoney ProjectedValue;
    int64_t ProjectedVisits = 0;
    qvMoney CostPerVisit;
    qvMoney CostPerQualifiedVisit;
    qvMoney CostPerNonQualifiedVisit;
    qvMoney ValuePerVisit;
    qvMoney RoiPerVisit;
    float RoiPercent = 0;
};

// Averages of one row: Value / Visits and qualified value / qualified
// visits (0 without visits), and the share of non-qualified visits in
// percent.
qvMoney ROIRow_AvgVisitorValue(const qvROIResultsRow& row);
qvMoney ROIRow_AvgQualifiedVisitorValue(const qvROIResultsRow& row);
double ROIRow_NonQualifiedVisitsPercent(const qvROIResultsRow& row);

class qvROIResultsTable {
public:
    virtual ~qvROIResultsTable() = default;

    // Every row and the total row cleared.
    virtual void Clear();
    // RemapProducts of every row and the total row.
    virtual void RemapProducts(const std::vector<qvROIProductProfile>& products, const std::vector<int>& remap);
    // Appends the names of the rows at display positions 0 to count-1.
    virtual void ListRowNames(std::vector<std::string>* names, size_t count) = 0;

    // The display order, rebuilt as 0, 1, ... n-1 whenever its length
    // differs from the row count.
    const std::vector<int>& Order();
    // Sorts the display order by key, descending; position is the product
    // or category position of the keys that need one (a position beyond
    // the cells compares as 0). False, changing nothing, for a campaign key
    // in a table that has no campaign figures.
    bool SortRows(ROIRowKey key, qvROIDisplayOrder* cells = nullptr, size_t position = 0);
    // The sums over display positions 0 to count-1; false, changing nothing,
    // when count exceeds the rows.
    bool SumRange(size_t count, qvROIRangeSums* sums);

    qvROIResultsRows Rows;
    qvROIResultsRow TotalRow;
    std::vector<int> RowOrder;

protected:
    // The campaign figures of a row, for the sort keys and sums that need
    // them; false in a table without them.
    virtual bool MetricsOf(const qvROIResultsRow& row, qvROICampaignMetrics* metrics) const;
    // Every row its category cells, every row finished, the total row the
    // sum of the rows.
    void CompleteRows(const std::vector<qvROICategoryProfile>& categories);
};

class qvROIAdCampaignResults : public qvROIResultsTable {
public:
    // The range and interval count stored; the total row, one row per
    // campaign (in order, keyed by it) and the no-campaign row made with one
    // empty cell per product.
    void Build(int intervalCount, const std::vector<qvROIProductProfile>& products,
               const std::vector<qvROIAdCampaignProfile>& campaigns, const qvMoney& nonQualifiedVisitorValue,
               int64_t startTime, int64_t endTime);
    void ApplyValues(int intervalCount, const qvMoney& nonQualifiedVisitorValue, int64_t startTime, int64_t endTime);
    // Campaign -1: the no-campaign row; a campaign index below the row count:
    // that row; any other index: nothing. Answers whether a row counted it.
    bool AddVisitor(uint32_t slot, int32_t product, int32_t level, int32_t campaign) {
        if (campaign == -1) return NoCampaignRow.AddVisitor(slot, product, level);
        if (static_cast<uint32_t>(campaign) >= Rows.size()) return false;
        return Rows[static_cast<uint32_t>(campaign)].AddVisitor(slot, product, level);
    }
    // Derives every figure (again, after a merge, with the same result): the
    // rows and the no-campaign row finished with their category cells, the
    // total row their sum.
    void Complete(const std::vector<qvROICategoryProfile>& categories);
    // Adds the counters of the increment's slots firstSlot to slotCount - 1
    // into the slots slotMap gives: each increment row into the row of the
    // campaign of the same ProfileID (rows without one are dropped), its
    // no-campaign row into this one, product cells matched by ProfileID.
    void MergeFrom(const qvROIAdCampaignResults& increment, const std::vector<int>& slotMap, uint32_t slotCount,
                   uint32_t firstSlot);
    // After a stored state was read: keys[i] is the position among campaigns
    // of row i's campaign, or -1 when it no longer exists; such a row is
    // added into the no-campaign row and removed.
    void RemapRows(const std::vector<int>& keys, const std::vector<qvROIAdCampaignProfile>& campaigns);

    void Clear() override;
    void RemapProducts(const std::vector<qvROIProductProfile>& products, const std::vector<int>& remap) override;
    // The campaign names of the listed rows (rows without one add nothing).
    void ListRowNames(std::vector<std::string>* names, size_t count) override;

    // The campaign figures of a row over [StartTime, EndTime]. A row without
    // a campaign costs nothing, except TotalRow (this table's own, by
    // address): its cost and cost per day are the sums of the campaign rows',
    // and the figures derived from cost follow from them.
    qvROICampaignMetrics Metrics(const qvROIResultsRow& row) const;

    qvROIResultsRow NoCampaignRow;
    int64_t StartTime = 0;
    int64_t EndTime = 0;
    std::vector<int> CampaignRemap;
    int IntervalCount = 0;

protected:
    bool MetricsOf(const qvROIResultsRow& row, qvROICampaignMetrics* metrics) const override;
};

class qvROIReferrerResults : public qvROIResultsTable {
public:
    void Build(int intervalCount, const std::vector<qvROIProductProfile>& products,
               const qvMoney& nonQualifiedVisitorValue);
    void ApplyValues(int intervalCount, const qvMoney& nonQualifiedVisitorValue);
    // Counts into the first row (storage order) of the referrer index; a new
    // index appends a copy of TemplateRow keyed by it. Answers whether it was
    // counted. A referrer index of the run already seen is one look-up in
    // the index by key and one count; nothing is allocated unless a counter
    // widens.
    //
    // The index entry of a key holds where its row's product cells were
    // when it was made, so that the counter's address does not wait for the
    // row: the row is read only to confirm that it still has that key and
    // those cells, and both memory reads go out together.
    bool AddVisitor(uint32_t slot, int32_t product, int32_t level, int32_t referrer) {
        if (indexedRows_ == Rows.size() && static_cast<uint32_t>(referrer) < rowOfDirectKey_.size()) {
            const KeyEntry& entry = rowOfDirectKey_[static_cast<uint32_t>(referrer)];
            if (entry.row >= 0) {
                qvROIResultsRow& row = Rows[static_cast<uint32_t>(entry.row)];
                // The cell's place from the entry alone (as a number: it is
                // a pointer only once the row confirms the cells). Hidden
                // from the compiler, which would otherwise take the equal
                // address it reads from the row and so wait for the row.
                uintptr_t place = entry.cells + static_cast<uint32_t>(product) * sizeof(qvROIProductCell);
                asm("" : "+r"(place));
                if (row.Referrer == referrer && slot < SlotCounter::kSlots &&
                    reinterpret_cast<uintptr_t>(row.ProductCells.data()) == entry.cells) {
                    if (static_cast<uint32_t>(product) < row.ProductCells.size() &&
                        static_cast<uint32_t>(level) < kROILevels) {
                        CellAt(place)->Levels[level].Increment(slot);
                        return true;
                    }
                    return row.AddVisitor(slot, product, level);
                }
            }
        }
        return AddVisitorToNewRow(slot, product, level, referrer);
    }
    void Complete(const std::vector<qvROICategoryProfile>& categories);
    // Each key k with 0 <= k < map.size() becomes map[k], any other -1.
    void RemapKeys(const std::vector<int>& map);
    // Rows whose entry is -1 are removed, the others take the entry as key.
    void RemapRows(const std::vector<int>& keys);
    // The increment's rows into the rows of the same keys (appended from
    // TemplateRow when missing), product cells matched by ProfileID.
    void MergeFrom(const qvROIReferrerResults& increment, const std::vector<int>& slotMap, uint32_t slotCount,
                   uint32_t firstSlot);

    void Clear() override;
    // Each listed row's referrer index as "%u".
    void ListRowNames(std::vector<std::string>* names, size_t count) override;

    // The storage index of the first row of the referrer index, or -1. The
    // rows are found through an index of their keys, made again whenever
    // the row count changes; a caller that changes the keys of Rows in place
    // (rather than through RemapKeys or RemapRows) calls IndexRows.
    int FindRow(int32_t referrer) {
        // Most keys are answered by the direct index at once.
        if (indexedRows_ == Rows.size() && referrer >= 0 &&
            static_cast<uint32_t>(referrer) < rowOfDirectKey_.size()) {
            const int32_t row = rowOfDirectKey_[static_cast<uint32_t>(referrer)].row;
            if (row >= 0 && static_cast<size_t>(row) < Rows.size() &&
                Rows[static_cast<size_t>(row)].Referrer == referrer)
                return row;
        }
        return FindRowIndexed(referrer);
    }
    void IndexRows() { Reindex(); }

    int IntervalCount = 0;
    qvROIResultsRow TemplateRow;

private:
    // The first row of each key: keys 0 to kDirectKeys - 1 (the referrer
    // indexes of a run) in a vector by key, any other key in a hash.
    // Rebuilt whenever it does not answer for Rows.
    static constexpr int32_t kDirectKeys = 1 << 20;
    // AddVisitor for a key the direct index does not answer at once: found
    // through FindRow, or a new row appended.
    bool AddVisitorToNewRow(uint32_t slot, int32_t product, int32_t level, int32_t referrer);
    // FindRow the whole way: the index rebuilt when it does not answer.
    int FindRowIndexed(int32_t referrer);
    void Reindex();
    void Remember(int32_t key, int row);
    int Lookup(int32_t key) const;
    // A key's first row and the address of that row's product cells when
    // the entry was made (only compared, never followed, until the row shows
    // the same address). One entry per cache line's quarter.
    struct KeyEntry {
        uintptr_t cells = 0;
        int32_t row = -1;
    };
    static qvROIProductCell* CellAt(uintptr_t place) { return reinterpret_cast<qvROIProductCell*>(place); }
    std::vector<KeyEntry> rowOfDirectKey_;
    std::unordered_map<int32_t, int> rowOfKey_;
    size_t indexedRows_ = 0;
};

ZAN_NAMESPACE_END
