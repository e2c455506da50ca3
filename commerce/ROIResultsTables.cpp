/*
 * Keeps commerce results as one row per campaign or per referrer plus a total row, and derives the
 * order, sums and cost figures reported from them. Build lays out empty product cells, visits are
 * counted into the rows or merged in from another table, and Complete then builds the category
 * cells, finishes the rows and adds them into TotalRow. The total and the derived figures
 * therefore lag behind the counters until Complete runs again. Sorting rearranges RowOrder, a list
 * of row positions that the range sums and name lists follow, and leaves the rows in place. The
 * referrer table also keeps an index from referrer to row position, which has to be rebuilt when
 * rows move or keys change.
 */
#include "commerce/ROIResultsTables.h"

#include <algorithm>
#include <numeric>
#include <utility>

ZAN_NAMESPACE_BEGIN

namespace {

constexpr double kDay = 86400.0;

// For each cell of from, the position of the first cell of to whose product
// has the same ProfileID, or -1.
std::vector<int> CellMap(const qvROIResultsRow& from, const qvROIResultsRow& to) {
    // A cell without a product or without a match keeps -1, which the row's MergeFrom treats as
    // dropped.
    std::vector<int> map(from.ProductCells.size(), -1);
    for (size_t i = 0; i < from.ProductCells.size(); ++i) {
        const qvROIProductProfile* product = from.ProductCells[i].Product;
        if (!product) continue;
        for (size_t j = 0; j < to.ProductCells.size(); ++j) {
            const qvROIProductProfile* other = to.ProductCells[j].Product;
            // IDs are compared, not pointers, because the two tables may be bound to different
            // product lists. With IDs 7, 9, 4 in from and 4, 7 in to, the map is 1, -1, 0.
            if (other && other->Header().GetID() == product->Header().GetID()) {
                map[i] = static_cast<int>(j);
                break;
            }
        }
    }
    return map;
}

// A zero divisor gives a default amount instead of an infinity, so averages over no visits stay
// usable as sort keys and sums.
qvMoney Divided(const qvMoney& amount, double divisor) {
    return divisor != 0 ? qvMoney(amount.Amount() / divisor) : qvMoney();
}

}  // namespace

qvMoney ROIRow_AvgVisitorValue(const qvROIResultsRow& row) { return Divided(row.Value, static_cast<double>(row.Visits)); }

qvMoney ROIRow_AvgQualifiedVisitorValue(const qvROIResultsRow& row) {
    return Divided(row.QualifiedValue(), static_cast<double>(row.QualifiedVisits()));
}

// Visits is set by Finish while the non-qualified count is read straight from its counter, so the
// two agree only once the row is finished. 30 non-qualified visits out of 120 give 25.0.
double ROIRow_NonQualifiedVisitsPercent(const qvROIResultsRow& row) {
    return row.Visits != 0 ? row.NonQualifiedVisits() * 100.0 / static_cast<double>(row.Visits) : 0.0;
}

// --- The table base ----------------------------------------------------------

void qvROIResultsTable::Clear() {
    // Clearing a row also zeroes its NonQualifiedVisitorValue, so the configured value has to be
    // applied again before figures are derived from new counts.
    for (qvROIResultsRow& row : Rows) row.Clear();
    TotalRow.Clear();
}

// The total row is remapped with the others because AddFrom pairs cells by position: rows and
// total must keep the same products in the same order.
void qvROIResultsTable::RemapProducts(const std::vector<qvROIProductProfile>& products, const std::vector<int>& remap) {
    for (qvROIResultsRow& row : Rows) row.RemapProducts(products, remap);
    TotalRow.RemapProducts(products, remap);
}

// Only the length is compared, so the result of a sort stays in force, even when figures change,
// until the row count changes or the order is cleared.
const std::vector<int>& qvROIResultsTable::Order() {
    if (RowOrder.size() != Rows.size()) {
        RowOrder.resize(Rows.size());
        std::iota(RowOrder.begin(), RowOrder.end(), 0);
    }
    return RowOrder;
}

// A table without campaign costs answers false, which makes SortRows refuse the campaign keys and
// SumRange skip the cost sums.
bool qvROIResultsTable::MetricsOf(const qvROIResultsRow&, qvROICampaignMetrics*) const { return false; }

bool qvROIResultsTable::SortRows(ROIRowKey key, qvROIDisplayOrder* cells, size_t position) {
    // This relies on the enum declaring the keys that need campaign metrics from kCost onward, and
    // the others before it.
    const bool campaignKey = key >= ROIRowKey::kCost;
    qvROICampaignMetrics probe;
    // Asking once up front means an unsupported key is refused before RowOrder is touched.
    if (campaignKey && !MetricsOf(TotalRow, &probe)) return false;

    // The key of every row: money keys compare as doubles, counts as
    // integers.
    struct Value {
        double money = 0;
        int64_t count = 0;
    };
    // Set again for each row, but it depends on the key alone, so it ends up the same whichever
    // row comes last.
    bool byMoney = true;
    std::vector<Value> values(Rows.size());
    qvROIDisplayOrder identity;
    // Without a display order, position is the cell's own position. With one, position counts
    // cells as displayed, and the lookup may reset that order if its lengths do not fit the row.
    qvROIDisplayOrder* order = cells ? cells : &identity;
    for (size_t r = 0; r < Rows.size(); ++r) {
        const qvROIResultsRow& row = Rows[r];
        Value& v = values[r];
        switch (key) {
            case ROIRowKey::kValue: v.money = row.Value.Amount(); break;
            case ROIRowKey::kNonQualifiedValue: v.money = row.NonQualifiedValue.Amount(); break;
            case ROIRowKey::kVisits: byMoney = false, v.count = row.Visits; break;
            case ROIRowKey::kNonQualifiedVisits: byMoney = false, v.count = row.NonQualifiedVisits(); break;
            case ROIRowKey::kQualifiedValue: v.money = row.QualifiedValue().Amount(); break;
            case ROIRowKey::kQualifiedVisits: byMoney = false, v.count = row.QualifiedVisits(); break;
            case ROIRowKey::kProductValue:
            case ROIRowKey::kProductVisits: {
                const int cell = order->ProductAt(row, position);
                const bool valueKey = key == ROIRowKey::kProductValue;
                byMoney = valueKey;
                // A row without a cell at this position keeps the key 0 and is sorted as if it had
                // no value or visits.
                if (cell >= 0) valueKey ? v.money = row.ProductCells[cell].Value.Amount() : v.count = row.ProductCells[cell].Visits;
                break;
            }
            case ROIRowKey::kCategoryValue:
            case ROIRowKey::kCategoryVisits: {
                const int cell = order->CategoryAt(row, position);
                const bool valueKey = key == ROIRowKey::kCategoryValue;
                byMoney = valueKey;
                if (cell >= 0) valueKey ? v.money = row.CategoryCells[cell].Value.Amount() : v.count = row.CategoryCells[cell].Visits;
                break;
            }
            default: {
                // Metrics are worked out once per row here rather than inside the comparison,
                // which the sort calls many times.
                qvROICampaignMetrics m;
                MetricsOf(row, &m);
                switch (key) {
                    case ROIRowKey::kCost: v.money = m.Cost.Amount(); break;
                    case ROIRowKey::kCostPerNonQualifiedVisit: v.money = m.CostPerNonQualifiedVisit.Amount(); break;
                    case ROIRowKey::kCostPerQualifiedVisit: v.money = m.CostPerQualifiedVisit.Amount(); break;
                    case ROIRowKey::kCostPerVisit: v.money = m.CostPerVisit.Amount(); break;
                    case ROIRowKey::kProjectedRoi: v.money = m.ProjectedRoi.Amount(); break;
                    case ROIRowKey::kProjectedValue: v.money = m.ProjectedValue.Amount(); break;
                    case ROIRowKey::kProjectedVisits: byMoney = false, v.count = m.ProjectedVisits; break;
                    case ROIRowKey::kRoi: v.money = m.Roi.Amount(); break;
                    case ROIRowKey::kRoiPerDay: v.money = m.RoiPerDay.Amount(); break;
                    case ROIRowKey::kRoiPerVisit: v.money = m.RoiPerVisit.Amount(); break;
                    default: break;
                }
                break;
            }
        }
    }
    // Brings RowOrder to the length of Rows first, so that the positions being sorted are valid
    // indexes into values.
    Order();
    // Descending, with a strict comparison as std::sort requires. Keys 5, 20, 10 give the order 1,
    // 2, 0. The sort is not stable, so rows with equal keys may come out in any order.
    std::sort(RowOrder.begin(), RowOrder.end(), [&](int a, int b) {
        return byMoney ? values[a].money > values[b].money : values[a].count > values[b].count;
    });
    return true;
}

// Sums the first count rows in display order, not storage order: after a sort giving 1, 2, 0, a
// count of 2 covers rows 1 and 2. A null target or a count beyond the rows answers false and
// writes nothing.
bool qvROIResultsTable::SumRange(size_t count, qvROIRangeSums* sums) {
    if (!sums || count > Rows.size()) return false;
    qvROIRangeSums s;
    const std::vector<int>& order = Order();
    for (size_t i = 0; i < count; ++i) {
        const qvROIResultsRow& row = Rows[order[i]];
        s.Visits += row.Visits;
        s.QualifiedVisits += row.QualifiedVisits();
        s.NonQualifiedVisits += row.NonQualifiedVisits();
        s.Value += row.Value;
        s.QualifiedValue += row.QualifiedValue();
        s.NonQualifiedValue += row.NonQualifiedValue;
        qvROICampaignMetrics m;
        // The visit and value sums above are already taken, so a table without metrics still gets
        // those.
        if (!MetricsOf(row, &m)) continue;
        s.Cost += m.Cost;
        s.CostPerDay += m.CostPerDay;
        s.Roi += m.Roi;
        s.RoiPerDay += m.RoiPerDay;
        s.ValuePerDay += m.ValuePerDay;
        s.ProjectedRoi += m.ProjectedRoi;
        s.ProjectedValue += m.ProjectedValue;
        s.ProjectedVisits += m.ProjectedVisits;
    }
    // Ratios come from the summed amounts, not from adding the rows' ratios. Values 100 and 20
    // over 10 and 30 visits give 120 / 40 = 3 per visit, so busy rows weigh more.
    const double visits = static_cast<double>(s.Visits);
    s.AvgVisitorValue = Divided(s.Value, visits);
    s.AvgQualifiedVisitorValue = Divided(s.QualifiedValue, static_cast<double>(s.QualifiedVisits));
    s.CostPerVisit = Divided(s.Cost, visits);
    s.CostPerQualifiedVisit = Divided(s.Cost, static_cast<double>(s.QualifiedVisits));
    s.CostPerNonQualifiedVisit = Divided(s.Cost, static_cast<double>(s.NonQualifiedVisits));
    s.ValuePerVisit = Divided(s.Value, visits);
    s.RoiPerVisit = Divided(qvMoney(s.Value.Amount() - s.Cost.Amount()), visits);
    // Value 150 against cost 100 gives 50.0; without any cost the percentage is reported as 0.
    s.RoiPercent = s.Cost.Amount() != 0
                       ? static_cast<float>((s.Value.Amount() - s.Cost.Amount()) / s.Cost.Amount() * 100.0)
                       : 0.0f;
    *sums = s;
    return true;
}

void qvROIResultsTable::CompleteRows(const std::vector<qvROICategoryProfile>& categories) {
    // Must come before the loop: the total row's category cells are the model from which the rows
    // copy their member positions, sparing a look-up per row.
    TotalRow.BuildCategoryCells(categories);
    for (qvROIResultsRow& row : Rows) {
        row.BuildCategoryCellsLike(categories, &TotalRow);
        row.Finish();
    }
    // Without this, a second Complete would add the rows on top of the previous total. Clear keeps
    // the cells, which AddFrom needs for pairwise adding, and AddFrom brings back the
    // NonQualifiedVisitorValue that Clear zeroes.
    TotalRow.Clear();
    for (const qvROIResultsRow& row : Rows) TotalRow.AddFrom(row);
}

// --- Campaigns ---------------------------------------------------------------

void qvROIAdCampaignResults::Build(int intervalCount, const std::vector<qvROIProductProfile>& products,
                                   const std::vector<qvROIAdCampaignProfile>& campaigns,
                                   const qvMoney& nonQualifiedVisitorValue, int64_t startTime, int64_t endTime) {
    IntervalCount = intervalCount;
    StartTime = startTime;
    EndTime = endTime;
    // Emptied before the resize below so that no counter of an earlier build survives; the old
    // order goes too, since a table of equal length would otherwise keep it.
    Rows.clear();
    RowOrder.clear();
    CampaignRemap.clear();
    TotalRow.Init(products, nonQualifiedVisitorValue);
    TotalRow.Campaign = nullptr;
    Rows.resize(campaigns.size());
    for (size_t i = 0; i < campaigns.size(); ++i) {
        Rows[i].Init(products, nonQualifiedVisitorValue);
        // Points into the caller's vector, which must neither reallocate nor go away while the
        // rows are used, unless RemapRows binds them again.
        Rows[i].Campaign = &campaigns[i];
    }
    NoCampaignRow.Init(products, nonQualifiedVisitorValue);
    NoCampaignRow.Campaign = nullptr;
}

// Counters and cells are left alone, so new values can be tried on visits already counted; the
// figures follow at the next Complete.
void qvROIAdCampaignResults::ApplyValues(int intervalCount, const qvMoney& nonQualifiedVisitorValue,
                                         int64_t startTime, int64_t endTime) {
    IntervalCount = intervalCount;
    for (qvROIResultsRow& row : Rows) row.NonQualifiedVisitorValue = nonQualifiedVisitorValue;
    TotalRow.NonQualifiedVisitorValue = nonQualifiedVisitorValue;
    NoCampaignRow.NonQualifiedVisitorValue = nonQualifiedVisitorValue;
    StartTime = startTime;
    EndTime = endTime;
}

void qvROIAdCampaignResults::Complete(const std::vector<qvROICategoryProfile>& categories) {
    // Runs first because it clears the total row and builds the category cells used as the model
    // below. Adding the no-campaign row any earlier would lose it.
    CompleteRows(categories);
    NoCampaignRow.BuildCategoryCellsLike(categories, &TotalRow);
    NoCampaignRow.Finish();
    TotalRow.AddFrom(NoCampaignRow);
}

// Takes counters only, so Complete has to follow before figures are read. With firstSlot 4 and
// slotCount 6, slots 4 and 5 are merged, each into the slot slotMap names.
void qvROIAdCampaignResults::MergeFrom(const qvROIAdCampaignResults& increment, const std::vector<int>& slotMap,
                                       uint32_t slotCount, uint32_t firstSlot) {
    if (firstSlot >= slotCount) return;
    std::vector<int> cellMap;
    // One map serves all rows, since Build gives the rows of a table the same products in the same
    // order. If either side has no cells, the map stays empty.
    if (!increment.NoCampaignRow.ProductCells.empty() && !NoCampaignRow.ProductCells.empty())
        cellMap = CellMap(increment.NoCampaignRow, NoCampaignRow);
    for (const qvROIResultsRow& row : increment.Rows) {
        if (!row.Campaign) continue;
        for (qvROIResultsRow& stored : Rows) {
            // Campaigns are matched by ID because the increment may be bound to another list. A
            // campaign with no row here is dropped, not counted as no-campaign.
            if (stored.Campaign && stored.Campaign->Header().GetID() == row.Campaign->Header().GetID()) {
                stored.MergeFrom(row, cellMap, slotMap, slotCount, firstSlot);
                break;
            }
        }
    }
    NoCampaignRow.MergeFrom(increment.NoCampaignRow, cellMap, slotMap, slotCount, firstSlot);
}

// keys[i] is the new campaign position of row i. Keys 1, -1, 0 bind row 0 to campaign 1 and row 2
// to campaign 0, while row 1 is dissolved. Rows beyond the end of keys keep their old binding,
// which must still be valid.
void qvROIAdCampaignResults::RemapRows(const std::vector<int>& keys,
                                       const std::vector<qvROIAdCampaignProfile>& campaigns) {
    qvROIResultsRows kept;
    kept.reserve(Rows.size());
    for (size_t i = 0; i < Rows.size(); ++i) {
        if (i < keys.size()) {
            const int entry = keys[i];
            if (entry < 0 || static_cast<size_t>(entry) >= campaigns.size()) {
                // The visits of a removed campaign move to the no-campaign row, so the overall
                // total does not shrink.
                NoCampaignRow.AddFrom(Rows[i]);
                continue;
            }
            Rows[i].Campaign = &campaigns[entry];
        }
        kept.push_back(std::move(Rows[i]));
    }
    Rows = std::move(kept);
}

void qvROIAdCampaignResults::Clear() {
    qvROIResultsTable::Clear();
    NoCampaignRow.Clear();
}

void qvROIAdCampaignResults::RemapProducts(const std::vector<qvROIProductProfile>& products,
                                           const std::vector<int>& remap) {
    qvROIResultsTable::RemapProducts(products, remap);
    NoCampaignRow.RemapProducts(products, remap);
}

// Names are appended in display order, and count is capped at the number of rows. Rows without a
// campaign are skipped, so fewer names than count may be added.
void qvROIAdCampaignResults::ListRowNames(std::vector<std::string>* names, size_t count) {
    if (!names) return;
    const std::vector<int>& order = Order();
    for (size_t i = 0; i < count && i < order.size(); ++i)
        if (const qvROIAdCampaignProfile* campaign = Rows[order[i]].Campaign)
            names->push_back(campaign->Header().GetName());
}

bool qvROIAdCampaignResults::MetricsOf(const qvROIResultsRow& row, qvROICampaignMetrics* metrics) const {
    if (metrics) *metrics = Metrics(row);
    return true;
}

// Reads the row's Value and Visits as they stand, so the row must be finished. The total row is
// recognised by its address; a copy of it would be treated as a row without cost.
qvROICampaignMetrics qvROIAdCampaignResults::Metrics(const qvROIResultsRow& row) const {
    qvROICampaignMetrics m;
    const qvROIAdCampaignProfile* campaign = row.Campaign;
    const qvTime from(StartTime, 1), to(EndTime, 1);
    if (campaign) {
        m.ActiveSeconds = campaign->ActiveSpanInRange(from, to);
        m.RemainingSeconds = campaign->RemainingSpan(to);
        m.Cost = campaign->CostInRange(from, to);
    } else if (&row == &TotalRow) {
        // The total row has no campaign of its own: it costs what its
        // campaign rows cost, per day too; the no-campaign row costs nothing.
        for (const qvROIResultsRow& campaignRow : Rows) {
            if (!campaignRow.Campaign) continue;
            // The recursion ends after one step, because a row with a campaign takes the first
            // branch.
            const qvROICampaignMetrics part = Metrics(campaignRow);
            m.Cost += part.Cost;
            m.CostPerDay += part.CostPerDay;
        }
    }
    const int64_t active = m.ActiveSeconds;
    m.DaysActive = static_cast<double>(active) / kDay;
    m.DaysRemaining = static_cast<double>(m.RemainingSeconds) / kDay;
    // A daily cost needs both campaign dates and some active time: a cost of 300 over 259200
    // active seconds, or 3 days, gives 100. For the total row the sum made above stays.
    if (campaign && campaign->StartTime.Value() != 0 && campaign->EndTime.Value() != 0 && active != 0)
        m.CostPerDay = qvMoney(m.Cost.Amount() / static_cast<double>(static_cast<float>(active) / 86400.0f));
    m.Roi = qvMoney(row.Value.Amount() - m.Cost.Amount());
    if (m.Cost.Amount() != 0) m.RoiPercent = static_cast<float>(m.Roi.Amount() / m.Cost.Amount() * 100.0);
    if (active != 0) {
        m.RoiPerDay = m.Roi * (86400.0f / static_cast<float>(active));
        m.ValuePerDay = qvMoney(row.Value.Amount() * (kDay / static_cast<double>(active)));
        // Remaining time in proportion to active time: 5 days left after 10 active days give 0.5.
        m.ProjectionFactor = static_cast<float>(m.RemainingSeconds) / static_cast<float>(active);
    }
    m.ValuePerVisit = Divided(row.Value, static_cast<double>(row.Visits));
    m.CostPerVisit = Divided(m.Cost, static_cast<double>(row.Visits));
    m.CostPerQualifiedVisit = Divided(m.Cost, static_cast<double>(row.QualifiedVisits()));
    m.CostPerNonQualifiedVisit = Divided(m.Cost, static_cast<double>(row.NonQualifiedVisits()));
    m.RoiPerVisit = qvMoney(m.ValuePerVisit.Amount() - m.CostPerVisit.Amount());
    const double factor = static_cast<double>(m.ProjectionFactor);
    // Projections cover the remaining time alone, without what was already earned. At a factor of
    // 0.5, a value of 200 projects to 100 more.
    m.ProjectedValue = row.Value * m.ProjectionFactor;
    m.ProjectedRoi = m.Roi * m.ProjectionFactor;
    // The cast drops the fraction, so 25 visits at a factor of 0.5 project to 12.
    m.ProjectedVisits = static_cast<int64_t>(static_cast<double>(row.Visits) * factor);
    m.ProjectedQualifiedVisits = static_cast<int64_t>(static_cast<double>(row.QualifiedVisits()) * factor);
    m.ProjectedNonQualifiedVisits = static_cast<int64_t>(static_cast<double>(row.NonQualifiedVisits()) * factor);
    return m;
}

// --- Referrers ---------------------------------------------------------------

void qvROIReferrerResults::Build(int intervalCount, const std::vector<qvROIProductProfile>& products,
                                 const qvMoney& nonQualifiedVisitorValue) {
    Rows.clear();
    RowOrder.clear();
    TotalRow.Init(products, nonQualifiedVisitorValue);
    IntervalCount = intervalCount;
    // Referrers are not known in advance, so no rows are made here; this empty row is copied
    // whenever a new referrer turns up.
    TemplateRow.Init(products, nonQualifiedVisitorValue);
    Reindex();
}

void qvROIReferrerResults::ApplyValues(int intervalCount, const qvMoney& nonQualifiedVisitorValue) {
    for (qvROIResultsRow& row : Rows) row.NonQualifiedVisitorValue = nonQualifiedVisitorValue;
    TotalRow.NonQualifiedVisitorValue = nonQualifiedVisitorValue;
    // The template needs the value as well, or rows created later would carry the old one.
    TemplateRow.NonQualifiedVisitorValue = nonQualifiedVisitorValue;
    IntervalCount = intervalCount;
}

// Records the position of an existing row; Rows must already hold it, as its cells are read here.
// If several rows share a key, the first one recorded wins in both stores. Small non-negative keys
// index a vector directly, others, -1 included, go to the map.
void qvROIReferrerResults::Remember(int32_t key, int row) {
    if (key >= 0 && key < kDirectKeys) {
        // Growing to at least double keeps rising keys from resizing each time: at size 100, key
        // 150 grows it to 200. The size is capped at kDirectKeys.
        if (static_cast<size_t>(key) >= rowOfDirectKey_.size())
            rowOfDirectKey_.resize(std::min<size_t>(kDirectKeys, std::max<size_t>(static_cast<size_t>(key) + 1,
                                                                                   rowOfDirectKey_.size() * 2)));
        KeyEntry& entry = rowOfDirectKey_[static_cast<size_t>(key)];
        // A negative row marks an unused entry, so entries added by the resize must start out
        // negative.
        if (entry.row < 0) {
            entry.row = row;
            entry.cells = reinterpret_cast<uintptr_t>(Rows[static_cast<size_t>(row)].ProductCells.data());
        }
    } else {
        rowOfKey_.emplace(key, row);
    }
}

// The answer may be stale if Rows changed without the index; FindRowIndexed checks it against the
// row itself.
int qvROIReferrerResults::Lookup(int32_t key) const {
    if (key >= 0 && key < kDirectKeys)
        return static_cast<size_t>(key) < rowOfDirectKey_.size() ? rowOfDirectKey_[static_cast<size_t>(key)].row : -1;
    auto it = rowOfKey_.find(key);
    return it == rowOfKey_.end() ? -1 : it->second;
}

void qvROIReferrerResults::Reindex() {
    rowOfDirectKey_.clear();
    rowOfKey_.clear();
    for (size_t i = 0; i < Rows.size(); ++i) Remember(Rows[i].Referrer, static_cast<int>(i));
    // Remembering the row count lets FindRowIndexed notice rows added or removed without the
    // index.
    indexedRows_ = Rows.size();
}

// Heals a stale index when the row count differs or the row found carries another key. A plain
// miss is trusted without a rebuild, so code that changes keys in place must call Reindex, as
// RemapKeys does.
int qvROIReferrerResults::FindRowIndexed(int32_t referrer) {
    if (indexedRows_ != Rows.size()) Reindex();
    int row = Lookup(referrer);
    if (row >= 0 && static_cast<size_t>(row) < Rows.size() && Rows[row].Referrer == referrer) return row;
    if (row >= 0) {  // keys were changed behind the index
        Reindex();
        row = Lookup(referrer);
    }
    return row;
}

bool qvROIReferrerResults::AddVisitorToNewRow(uint32_t slot, int32_t product, int32_t level, int32_t referrer) {
    int row = FindRow(referrer);
    if (row < 0) {
        // A visit that no row could count makes no row.
        if (slot >= SlotCounter::kSlots ||
            (product != -1 &&
             (product < 0 || static_cast<size_t>(product) >= TemplateRow.ProductCells.size() || level < 0 ||
              level >= kROILevels)))
            return false;
        // May reallocate Rows, which invalidates references to rows held elsewhere. The row must
        // exist with its key set before Remember reads it.
        Rows.push_back(TemplateRow);
        Rows.back().Referrer = referrer;
        row = static_cast<int>(Rows.size() - 1);
        Remember(referrer, row);
        // Keeps the count in step, otherwise the next lookup would rebuild the whole index for
        // each new referrer.
        indexedRows_ = Rows.size();
    } else if (referrer >= 0 && static_cast<size_t>(referrer) < rowOfDirectKey_.size() &&
               rowOfDirectKey_[static_cast<size_t>(referrer)].row == row) {
        // The row's cells were replaced since the entry was made: the next
        // visit of the key takes the quick way again.
        rowOfDirectKey_[static_cast<size_t>(referrer)].cells =
            reinterpret_cast<uintptr_t>(Rows[static_cast<size_t>(row)].ProductCells.data());
    }
    return Rows[row].AddVisitor(slot, product, level);
}

// There is no separate row to add, as visits without a referrer have their own row under whatever
// key they were counted with.
void qvROIReferrerResults::Complete(const std::vector<qvROICategoryProfile>& categories) { CompleteRows(categories); }

// map is indexed by the old referrer: with map 2, 0, referrer 1 becomes 0 and referrer 5 becomes
// -1. Rows that end up with equal keys are not joined; the index then finds the first.
void qvROIReferrerResults::RemapKeys(const std::vector<int>& map) {
    for (qvROIResultsRow& row : Rows)
        row.Referrer = row.Referrer >= 0 && static_cast<size_t>(row.Referrer) < map.size() ? map[row.Referrer] : -1;
    Reindex();
}

void qvROIReferrerResults::RemapRows(const std::vector<int>& keys) {
    qvROIResultsRows kept;
    kept.reserve(Rows.size());
    for (size_t i = 0; i < Rows.size(); ++i) {
        if (i < keys.size()) {
            // Here keys go by row position, and -1 discards the row with its counts instead of
            // folding it into another.
            if (keys[i] == -1) continue;
            Rows[i].Referrer = keys[i];
        }
        kept.push_back(std::move(Rows[i]));
    }
    Rows = std::move(kept);
    // Dropping rows shifts the positions of those after them, so the old index entries no longer
    // fit.
    Reindex();
}

void qvROIReferrerResults::MergeFrom(const qvROIReferrerResults& increment, const std::vector<int>& slotMap,
                                     uint32_t slotCount, uint32_t firstSlot) {
    if (firstSlot >= slotCount) return;
    if (increment.Rows.empty() || increment.Rows[0].ProductCells.empty()) return;
    // This first pass gives each referrer of the increment a row, so that Rows[0] is sure to exist
    // when the cell map is built from it.
    for (const qvROIResultsRow& row : increment.Rows) {
        if (FindRow(row.Referrer) >= 0) continue;
        Rows.push_back(TemplateRow);
        Rows.back().Referrer = row.Referrer;
        Remember(row.Referrer, static_cast<int>(Rows.size() - 1));
        indexedRows_ = Rows.size();
    }
    const std::vector<int> cellMap = CellMap(increment.Rows[0], Rows[0]);
    // Rows are looked up again by referrer, since positions differ between the tables; increment
    // rows sharing a referrer add into the same row.
    for (const qvROIResultsRow& row : increment.Rows) {
        const int stored = FindRow(row.Referrer);
        if (stored >= 0) Rows[stored].MergeFrom(row, cellMap, slotMap, slotCount, firstSlot);
    }
}

void qvROIReferrerResults::Clear() { qvROIResultsTable::Clear(); }

// Referrers are listed as unsigned numbers, so -1 appears as 4294967295. Names are appended in
// display order, at most one per row.
void qvROIReferrerResults::ListRowNames(std::vector<std::string>* names, size_t count) {
    if (!names) return;
    const std::vector<int>& order = Order();
    for (size_t i = 0; i < count && i < order.size(); ++i)
        names->push_back(std::to_string(static_cast<uint32_t>(Rows[order[i]].Referrer)));
}

ZAN_NAMESPACE_END
