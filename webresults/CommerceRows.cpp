/*
 * Moves a period's commerce results and its open visitors' states between memory and ODBC rows.
 * Writing walks the analysis set slot by slot and emits only non-zero counts, adding up the
 * AllProducts sums on the way. Reading first collects the product ids, because the cells of the
 * results rows are laid out by stored product position, then gathers the campaign and referrer
 * rows into a qvROIStoredState. Applying that state to a set is a separate last step, so a failed
 * select leaves the set alone. Visitor states travel on their own, keyed by the visitor's row
 * index.
 */
#include "webresults/CommerceRows.h"

#include <algorithm>
#include <memory>
#include <new>

ZAN_NAMESPACE_BEGIN

namespace {

// The rows of one results row, slot by slot: its product cells, then the
// AllProducts sums of each level, then NonQualified.
bool WriteRow(OdbcPeriodStatements& s, uint32_t type, uint32_t slot, int64_t key, const qvROIResultsRow& row) {
    uint32_t all[kROILevels] = {0, 0, 0};
    for (const qvROIProductCell& cell : row.ProductCells) {
        // A cell without a product is stored under product key 0.
        const int64_t product = cell.Product ? static_cast<int64_t>(cell.Product->Header().GetID()) : 0;
        for (int k = 0; k < kROILevels; ++k) {
            const uint32_t visits = cell.Levels[k].Get(slot);
            if (!visits) continue;
            // Summing here keeps the AllProducts rows equal to the cell rows: cells of 3 and 4
            // visits at level 1 give all[1] = 7, written after both cells.
            all[k] += visits;
            if (!WriteROIProductResultsRow(s, type, slot, key, product, static_cast<uint32_t>(k), visits)) return false;
        }
    }
    for (int k = 0; k < kROILevels; ++k)
        if (all[k] && !WriteROIProductResultsRow(s, type, slot, key, kROIAllProductsKey, static_cast<uint32_t>(k), all[k]))
            return false;
    // NonQualified has no levels, so its row is stored with level 0, and Count ignores the level
    // when it reads it back.
    const uint32_t nonQualified = row.NonQualified.Get(slot);
    return !nonQualified || WriteROIProductResultsRow(s, type, slot, key, kROINonQualifiedKey, 0, nonQualified);
}

// The stored product position of a ProfileID, or -1.
int ProductAt(const qvROIStoredState& stored, int64_t id) {
    // With duplicate ids the first position wins. The ids are compared as int64_t, the type the
    // key column is fetched in.
    for (size_t i = 0; i < stored.ProductIDs.size(); ++i)
        if (static_cast<int64_t>(stored.ProductIDs[i]) == id) return static_cast<int>(i);
    return -1;
}

qvROIStoredRow NewRow(size_t products) {
    qvROIStoredRow row;
    // One cell per stored product, so that a position from ProductAt can index Cells directly.
    row.Cells.resize(products);
    return row;
}

void Count(const qvROIStoredState& stored, qvROIStoredRow* row, uint32_t slot, int64_t product, uint32_t level,
           uint32_t visits) {
    // A row that does not fit (slot too high, unknown product, level out of range) is dropped
    // without failing the read.
    if (slot >= SlotCounter::kSlots || !visits) return;
    if (product == kROINonQualifiedKey) {
        row->NonQualified.Add(slot, visits);
        return;
    }
    // AllProducts is derived from the cells on completion.
    if (product == kROIAllProductsKey) return;
    const int at = ProductAt(stored, product);
    if (at < 0 || level >= static_cast<uint32_t>(kROILevels)) return;
    row->Cells[static_cast<size_t>(at)][level].Add(slot, visits);
}

}  // namespace

int ROIAnalysis_WriteODBC(OdbcPeriodStatements& s, qvROIAnalysisSet* set) {
    if (!set) return 0;
    try {
        if (!set->TablesBuilt()) set->BuildTables();
        const auto& products = set->Config().Products;
        // A set without products writes no count row; the reader takes a missing count row as no
        // products.
        if (!products.empty()) {
            if (!WriteROIProductIDsRow(s, kROIProductCountRow, static_cast<int64_t>(products.size()))) return 0;
            for (const qvROIProductProfile& product : products)
                if (!WriteROIProductIDsRow(s, kROIProductIDRow, static_cast<int64_t>(product.Header().GetID())))
                    return 0;
        }
        const qvROIAdCampaignResults& campaigns = set->AdCampaignResults();
        const qvROIReferrerResults& referrers = set->ReferrerResults();
        for (uint32_t slot = 0; slot < SlotCounter::kSlots; ++slot) {
            for (const qvROIResultsRow& row : campaigns.Rows) {
                // A row without a campaign shares the key of NoCampaignRow, so both come back
                // added into that one row.
                const int64_t key = row.Campaign ? static_cast<int64_t>(row.Campaign->Header().GetID()) : kROINoCampaignKey;
                if (!WriteRow(s, kROICampaignRows, slot, key, row)) return 0;
            }
            if (!WriteRow(s, kROICampaignRows, slot, kROINoCampaignKey, campaigns.NoCampaignRow)) return 0;
        }
        for (uint32_t slot = 0; slot < SlotCounter::kSlots; ++slot)
            for (const qvROIResultsRow& row : referrers.Rows)
                if (!WriteRow(s, kROIReferrerRows, slot, static_cast<int64_t>(row.Referrer), row)) return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

bool ROIStoredState_ReadODBC(OdbcPeriodStatements& s, qvROIStoredState* stored) {
    // Filled locally and moved out at the end, so that a failed select leaves *stored as it was.
    qvROIStoredState read;
    if (!SelectROIProductIDs(s, kROIProductCountRow)) return false;
    int64_t count = 0;
    const bool counted = FetchROIProductIDsRow(s, &count) != 0;
    CloseROIProductIDs(s);
    // The count only decides whether the ids are selected. The number of products comes from the
    // id rows actually fetched.
    if (counted && count > 0) {
        if (!SelectROIProductIDs(s, kROIProductIDRow)) return false;
        int64_t id = 0;
        while (FetchROIProductIDsRow(s, &id)) read.ProductIDs.push_back(static_cast<uint64_t>(id));
    }
    const size_t products = read.ProductIDs.size();
    read.NoCampaignRow = NewRow(products);

    uint32_t slot = 0, level = 0, visits = 0;
    int64_t key = 0, product = 0;
    if (!SelectROIProductResults(s, kROICampaignRows)) return false;
    while (FetchROIProductResultsRow(s, &slot, &key, &product, &level, &visits)) {
        qvROIStoredRow* row = &read.NoCampaignRow;
        if (key != kROINoCampaignKey) {
            // An unknown campaign is appended to both vectors together, which keeps CampaignIDs[i]
            // and CampaignRows[i] parallel. The position found missing is then the index of the
            // new row.
            size_t at = 0;
            while (at < read.CampaignIDs.size() && read.CampaignIDs[at] != static_cast<uint64_t>(key)) ++at;
            if (at == read.CampaignIDs.size()) {
                read.CampaignIDs.push_back(static_cast<uint64_t>(key));
                read.CampaignRows.push_back(NewRow(products));
            }
            // Taken after the push_back, which may move the rows.
            row = &read.CampaignRows[at];
        }
        Count(read, row, slot, product, level, visits);
    }
    if (!SelectROIProductResults(s, kROIReferrerRows)) return false;
    while (FetchROIProductResultsRow(s, &slot, &key, &product, &level, &visits)) {
        // Referrer keys were widened to 64 bits for the column; narrowing restores them, negative
        // ones included.
        const int32_t referrer = static_cast<int32_t>(key);
        size_t at = 0;
        while (at < read.ReferrerKeys.size() && read.ReferrerKeys[at] != referrer) ++at;
        if (at == read.ReferrerKeys.size()) {
            read.ReferrerKeys.push_back(referrer);
            read.ReferrerRows.push_back(NewRow(products));
        }
        Count(read, &read.ReferrerRows[at], slot, product, level, visits);
    }
    *stored = std::move(read);
    return true;
}

int ROIAnalysis_ReadODBC(OdbcPeriodStatements& s, qvROIAnalysisSet* set) {
    if (!set) return 0;
    try {
        qvROIStoredState stored;
        if (!ROIStoredState_ReadODBC(s, &stored)) return 0;
        return ROIStoredState_Apply(set, stored) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int ROIVisitor_WriteODBC(OdbcPeriodStatements& s, const qvROIAnalysisSet* set, uint32_t rowIndex,
                         const qvROIVisitorState* state) {
    if (!state) return 0;
    // The ProfileID is preferred. With AdCampaignID 0 and AdCampaignIndex 2 the id of
    // Config().AdCampaigns[2] is stored; an index outside the list leaves 0.
    uint64_t campaign = state->AdCampaignID;
    if (campaign == 0 && set && state->AdCampaignIndex >= 0 &&
        static_cast<size_t>(state->AdCampaignIndex) < set->Config().AdCampaigns.size())
        campaign = set->Config().AdCampaigns[static_cast<size_t>(state->AdCampaignIndex)].Header().GetID();
    // The product count is repeated in the state's rows, so the reader can size LevelBits from
    // whichever row comes first. Two products give 2 x 3 = 6 rows, zero bits included.
    const uint32_t products = static_cast<uint32_t>(state->LevelBits.size());
    for (uint32_t i = 0; i < products; ++i)
        for (uint32_t k = 0; k < static_cast<uint32_t>(kROILevels); ++k)
            if (!WriteROISessionRow(s, rowIndex, static_cast<uint32_t>(state->IntervalSlot),
                                    static_cast<int64_t>(campaign), static_cast<uint32_t>(state->ReferrerIndex),
                                    products, i, k, state->LevelBits[i][k]))
                return 0;
    return 1;
}

qvROIVisitorState* ROIVisitor_ReadODBC(OdbcPeriodStatements& s, uint32_t rowIndex) {
    if (!SelectROISessions(s, rowIndex)) return nullptr;
    // Held by a unique_ptr so that the state is freed when sizing LevelBits runs out of memory;
    // release() passes it to the caller.
    std::unique_ptr<qvROIVisitorState> state(new (std::nothrow) qvROIVisitorState);
    if (!state) return nullptr;
    uint32_t interval = 0, referrer = 0, size = 0, index = 0, level = 0, bits = 0;
    int64_t ad = 0;
    bool first = true;
    try {
        while (FetchROISessionRow(s, &interval, &ad, &referrer, &size, &index, &level, &bits)) {
            // The size of the first row counts; a damaged size is not
            // allocated beyond what a stored product list can be.
            if (first) state->LevelBits.assign(std::min<uint32_t>(size, 1u << 16), qvROIBitTriple{});
            first = false;
            state->IntervalSlot = static_cast<int32_t>(interval);
            state->ReferrerIndex = static_cast<int32_t>(referrer);
            state->AdCampaignID = static_cast<uint64_t>(ad);
            state->AdCampaignIndex = -2;
            // Rows beyond the size taken from the first row are skipped.
            if (index < state->LevelBits.size() && level < static_cast<uint32_t>(kROILevels))
                state->LevelBits[index][level] = bits;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return state.release();
}

ZAN_NAMESPACE_END
