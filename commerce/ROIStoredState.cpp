/*
 * Turns a commerce analysis set into its stored block and back, and does the same for single
 * visitor states. Writing and reading follow one fixed order: product ids, the campaign table with
 * its extra row and ids, then the referrer table with its extra row and keys. Loading first parses
 * into a separate qvROIStoredState, then builds the set's tables anew and merges the counters in
 * through maps from stored to current positions. Those maps stay with the set, because visitor
 * states of the same period hold stored positions too and need the same translation.
 */
#include "commerce/ROIStoredState.h"

#include <cstring>
#include <memory>
#include <new>

ZAN_NAMESPACE_BEGIN

namespace {

// ---- Writing ----------------------------------------------------------------

void PutRow(ByteWriter& out, const qvROIResultsRow& row) {
    // The cell count is repeated in every row. ReadRow compares it with the block's product count,
    // so a shifted or damaged row is noticed at its first word.
    out.PutU32(static_cast<uint32_t>(row.ProductCells.size()));
    for (const qvROIProductCell& cell : row.ProductCells)
        for (const SlotCounter& level : cell.Levels) level.Write(out);
    row.NonQualified.Write(out);
}

// Rows, then the total row. The caller must follow with the table's extra row and one key per row,
// since ReadTable expects that sequence.
void PutTable(ByteWriter& out, const qvROIResultsTable& table) {
    out.PutU32(static_cast<uint32_t>(table.Rows.size()));
    for (const qvROIResultsRow& row : table.Rows) PutRow(out, row);
    PutRow(out, table.TotalRow);
}

// ---- Reading ----------------------------------------------------------------

// A count the rest of the block cannot hold (each entry takes at least
// minimum bytes) is damage.
bool CountFits(ByteReader& in, uint32_t count, size_t minimum) {
    // Dividing rather than multiplying keeps a huge count from overflowing. With 100 bytes left
    // and a minimum of 12, counts up to 8 pass and 9 is refused. The minimum must not be zero.
    if (count <= in.remaining() / minimum) return true;
    in.MarkFailed();
    return false;
}

// A stored counter takes at least its capacity word.
constexpr size_t kCounterMin = 4;

bool ReadRow(ByteReader& in, uint32_t products, qvROIStoredRow* row) {
    uint32_t cells = 0;
    if (!in.ReadU32(&cells)) return false;
    // Checked before the resize, so a damaged count cannot ask for a huge allocation. Each cell
    // needs at least one capacity word per level.
    if (cells != products || !CountFits(in, cells, kROILevels * kCounterMin)) {
        in.MarkFailed();
        return false;
    }
    row->Cells.resize(cells);
    for (auto& cell : row->Cells)
        for (SlotCounter& level : cell)
            if (!level.Read(in)) return false;
    return row->NonQualified.Read(in) != 0;
}

// The table form, its extra row (no-campaign or template) and the count of
// key entries that follow.
bool ReadTable(ByteReader& in, uint32_t products, std::vector<qvROIStoredRow>* rows, qvROIStoredRow* extra) {
    uint32_t count = 0;
    // The smallest possible row is its cell count (4 bytes) plus an empty non-qualified counter (4
    // bytes), so 80 remaining bytes allow at most 10 rows.
    if (!in.ReadU32(&count) || !CountFits(in, count, 4 + kCounterMin)) return false;
    rows->resize(count);
    for (qvROIStoredRow& row : *rows)
        if (!ReadRow(in, products, &row)) return false;
    // Still has to be read, because the extra row lies behind it in the block.
    qvROIStoredRow total;  // derived again on completion
    return ReadRow(in, products, &total) && ReadRow(in, products, extra);
}

// Adds the stored counters of a row into a row of the set, cell by cell
// through the product map.
void AddRow(const qvROIStoredRow& from, const std::vector<int>& productRemap, qvROIResultsRow* to) {
    // With a map of {2, -1, 0}, stored cell 0 is merged into cell 2, cell 1 is dropped and cell 2
    // goes into cell 0. Merging adds to what the target holds, so several stored rows may end in
    // one row.
    for (size_t i = 0; i < from.Cells.size() && i < productRemap.size(); ++i) {
        const int at = productRemap[i];
        if (at < 0 || static_cast<size_t>(at) >= to->ProductCells.size()) continue;
        for (int k = 0; k < kROILevels; ++k) to->ProductCells[static_cast<size_t>(at)].Levels[k].Merge(from.Cells[i][k]);
    }
    // This counter belongs to no product, so it is kept even when every product of the row has
    // been dropped.
    to->NonQualified.Merge(from.NonQualified);
}

}  // namespace

size_t ROIAnalysis_SaveState(qvROIAnalysisSet* set, ByteWriter& out) {
    if (!set) return 0;
    const size_t start = out.written();
    try {
        // The rows written below exist only once the tables are built.
        if (!set->TablesBuilt()) set->BuildTables();
        for (char c : kROIStateMagic) out.PutU8(static_cast<uint8_t>(c));
        out.PutU32(kROIStateVersion);
        const auto& products = set->Config().Products;
        out.PutU32(static_cast<uint32_t>(products.size()));
        // The ids fix the meaning of cell positions: cell i of every later row belongs to the i-th
        // id written here.
        for (const qvROIProductProfile& product : products) out.PutU64(product.Header().GetID());

        const qvROIAdCampaignResults& campaigns = set->AdCampaignResults();
        PutTable(out, campaigns);
        PutRow(out, campaigns.NoCampaignRow);
        // One id per row in row order, with no count of its own, as the reader takes the number
        // from the rows. A row without a campaign is stored as 0, which
        // ROIStoredState_CampaignRemap never matches.
        for (const qvROIResultsRow& row : campaigns.Rows) out.PutU64(row.Campaign ? row.Campaign->Header().GetID() : 0);

        const qvROIReferrerResults& referrers = set->ReferrerResults();
        PutTable(out, referrers);
        PutRow(out, referrers.TemplateRow);
        for (const qvROIResultsRow& row : referrers.Rows) out.PutI32(row.Referrer);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return out.written() - start;
}

bool ROIStoredState_Read(ByteReader& in, qvROIStoredState* stored) {
    // Filled locally and moved out only at the very end, so *stored keeps its old content on every
    // failure.
    qvROIStoredState read;
    try {
        const size_t start = in.position();
        read.Version = 1;
        // Eight bytes are the magic and the version word. Anything shorter, or with another start,
        // is taken as version 1, whose first word is already the product count.
        if (in.remaining() >= 8 && std::memcmp(in.current(), kROIStateMagic, sizeof kROIStateMagic) == 0) {
            in.Skip(sizeof kROIStateMagic);
            in.ReadU32(&read.Version);
            if (read.Version > kROIStateVersion) {
                // The position goes back to the start of the block before the reader is marked
                // failed, so a newer version is refused without being partly consumed.
                in.Seek(start);
                in.MarkFailed();
                return false;
            }
        }
        uint32_t products = 0;
        // Each product id takes 8 bytes.
        if (!in.ReadU32(&products) || !CountFits(in, products, 8)) return false;
        read.ProductIDs.resize(products);
        for (uint64_t& id : read.ProductIDs) in.ReadU64(&id);

        if (!ReadTable(in, products, &read.CampaignRows, &read.NoCampaignRow)) return false;
        // The ids carry no count, so the row count is tested against the remaining bytes before
        // memory is taken for them.
        if (!CountFits(in, static_cast<uint32_t>(read.CampaignRows.size()), 8)) return false;
        read.CampaignIDs.resize(read.CampaignRows.size());
        for (uint64_t& id : read.CampaignIDs) in.ReadU64(&id);

        qvROIStoredRow templateRow;  // always empty: made again from the settings
        if (!ReadTable(in, products, &read.ReferrerRows, &templateRow)) return false;
        if (!CountFits(in, static_cast<uint32_t>(read.ReferrerRows.size()), 4)) return false;
        read.ReferrerKeys.resize(read.ReferrerRows.size());
        for (int32_t& key : read.ReferrerKeys) in.ReadI32(&key);
        // The id and key loops above ignore the results of their single reads; this one test
        // answers for them.
        if (!in.ok()) return false;
    } catch (const std::bad_alloc&) {
        in.MarkFailed();
        return false;
    }
    *stored = std::move(read);
    return true;
}

namespace {

// The text buffer has one byte more than the id text and starts zeroed, so the string is
// terminated whatever the length written.
std::string IdText(uint64_t id) {
    qvProfileHeader header;
    header.SetID(id);
    char text[qvProfileHeader::kIDTextSize + 1] = {};
    header.IDToText(text);  // answers the end of the text
    return text;
}

// Gives for example "<id> 5/2/1, non-qualified 3" for a row with one product. A cell without a
// matching product id shows "?", since the struct itself does not force the lists to have equal
// length.
std::string RowText(const qvROIStoredState& stored, const qvROIStoredRow& row) {
    std::string text;
    for (size_t i = 0; i < row.Cells.size(); ++i) {
        text += i < stored.ProductIDs.size() ? IdText(stored.ProductIDs[i]) : "?";
        for (int k = 0; k < kROILevels; ++k) text += (k ? "/" : " ") + std::to_string(row.Cells[i][k].Total());
        text += ", ";
    }
    return text + "non-qualified " + std::to_string(row.NonQualified.Total());
}

}  // namespace

std::string ROIStoredState_Describe(const qvROIStoredState& stored) {
    std::string text = "commerce block: version " + std::to_string(stored.Version) + ", " +
                       std::to_string(stored.ProductIDs.size()) + " products";
    for (uint64_t id : stored.ProductIDs) text += " " + IdText(id);
    text += "\n  campaign rows: " + std::to_string(stored.CampaignRows.size()) + " (visits per product at levels 0/1/2)\n";
    for (size_t i = 0; i < stored.CampaignRows.size(); ++i)
        text += "    campaign " + IdText(i < stored.CampaignIDs.size() ? stored.CampaignIDs[i] : 0) + ": " +
                RowText(stored, stored.CampaignRows[i]) + "\n";
    text += "    no campaign: " + RowText(stored, stored.NoCampaignRow) + "\n";
    text += "  referrer rows: " + std::to_string(stored.ReferrerRows.size()) + "\n";
    for (size_t i = 0; i < stored.ReferrerRows.size(); ++i)
        text += "    referrer " + std::to_string(i < stored.ReferrerKeys.size() ? stored.ReferrerKeys[i] : -1) + ": " +
                RowText(stored, stored.ReferrerRows[i]) + "\n";
    return text;
}

// Stored ids {7, 9} against current products {9, 5} give {-1, 0}. The result has one entry per
// stored product, and the first current product with the id wins.
std::vector<int> ROIStoredState_ProductRemap(const qvROIAnalysisSet& set, const qvROIStoredState& stored) {
    const auto& products = set.Config().Products;
    std::vector<int> remap(stored.ProductIDs.size(), -1);
    for (size_t i = 0; i < stored.ProductIDs.size(); ++i)
        for (size_t p = 0; p < products.size(); ++p)
            if (products[p].Header().GetID() == stored.ProductIDs[i]) {
                remap[i] = static_cast<int>(p);
                break;
            }
    return remap;
}

std::vector<int> ROIStoredState_CampaignRemap(const qvROIAnalysisSet& set, const qvROIStoredState& stored) {
    const auto& campaigns = set.Config().AdCampaigns;
    std::vector<int> remap(stored.CampaignIDs.size(), -1);
    // Same search as for products, except that a stored id of 0 stays at -1 even if a current
    // campaign had the id 0.
    for (size_t i = 0; i < stored.CampaignIDs.size(); ++i)
        for (size_t c = 0; c < campaigns.size(); ++c)
            if (stored.CampaignIDs[i] != 0 && campaigns[c].Header().GetID() == stored.CampaignIDs[i]) {
                remap[i] = static_cast<int>(c);
                break;
            }
    return remap;
}

bool ROIStoredState_Apply(qvROIAnalysisSet* set, const qvROIStoredState& stored) {
    if (!set) return false;
    try {
        // Starts from freshly built tables, so applying a state replaces the counters in them
        // rather than adding to earlier ones.
        set->BuildTables();
        std::vector<int> products = ROIStoredState_ProductRemap(*set, stored);
        std::vector<int> campaigns = ROIStoredState_CampaignRemap(*set, stored);

        // Campaign rows are built one per current campaign, in campaign
        // order: a stored row lands in its campaign's row, or in the
        // no-campaign row when the campaign is gone.
        qvROIAdCampaignResults& campaignTable = set->AdCampaignResults();
        for (size_t i = 0; i < stored.CampaignRows.size(); ++i) {
            // A row without a map entry is treated like one whose campaign is gone, so its
            // counters still reach the no-campaign row.
            const int at = i < campaigns.size() ? campaigns[i] : -1;
            qvROIResultsRow* row = at >= 0 && static_cast<size_t>(at) < campaignTable.Rows.size()
                                       ? &campaignTable.Rows[static_cast<size_t>(at)]
                                       : &campaignTable.NoCampaignRow;
            AddRow(stored.CampaignRows[i], products, row);
        }
        AddRow(stored.NoCampaignRow, products, &campaignTable.NoCampaignRow);

        qvROIReferrerResults& referrerTable = set->ReferrerResults();
        for (size_t i = 0; i < stored.ReferrerRows.size() && i < stored.ReferrerKeys.size(); ++i) {
            const int32_t key = stored.ReferrerKeys[i];
            if (key == -1) continue;
            // Looked up for each stored row, so two stored rows with the same key are merged into
            // one.
            int at = referrerTable.FindRow(key);
            if (at < 0) {
                // A new row starts as a copy of the template, which gives it the cells AddRow
                // merges into; AddRow skips cells the target row does not have.
                referrerTable.Rows.push_back(referrerTable.TemplateRow);
                referrerTable.Rows.back().Referrer = key;
                // The append changes the rows, so they are indexed again before the next FindRow.
                referrerTable.IndexRows();
                at = static_cast<int>(referrerTable.Rows.size() - 1);
            }
            // The row's address is taken only here, after a possible push_back, which may move all
            // rows to new memory.
            AddRow(stored.ReferrerRows[i], products, &referrerTable.Rows[static_cast<size_t>(at)]);
        }
        // The maps are handed over last, because the merging above still uses them.
        set->ProductRemap = std::move(products);
        campaignTable.CampaignRemap = std::move(campaigns);
    } catch (const std::bad_alloc&) {
        // Some rows may already hold merged counters, so the tables are built again to drop that
        // partial result.
        set->BuildTables();
        return false;
    }
    return true;
}

size_t ROIAnalysis_LoadState(qvROIAnalysisSet* set, ByteReader& in) {
    if (!set) return 0;
    const size_t start = in.position();
    qvROIStoredState stored;
    if (!ROIStoredState_Read(in, &stored)) return 0;
    if (!ROIStoredState_Apply(set, stored)) return 0;
    // Never 0 on success, as even the smallest block holds a product count, so 0 can stand for
    // failure.
    return in.position() - start;
}

// Call it once per state: afterwards LevelBits is in current product order, and a second pass
// would map current positions as if they were stored ones. IntervalSlot and ReferrerIndex are left
// alone.
bool ROIVisitor_Adopt(qvROIVisitorState* state, const std::vector<int>& productRemap,
                      const std::vector<int>& campaignRemap, size_t productCount) {
    if (!state || state->LevelBits.size() != productRemap.size()) return false;
    // Starts zeroed, so a current product the stored period did not know has no bits set. With a
    // map of {-1, 0} and two current products, stored entry 1 becomes entry 0 and entry 1 stays
    // zero.
    std::vector<qvROIBitTriple> bits(productCount, qvROIBitTriple{});
    for (size_t i = 0; i < productRemap.size(); ++i) {
        const int to = productRemap[i];
        if (to >= 0 && static_cast<size_t>(to) < bits.size()) bits[static_cast<size_t>(to)] = state->LevelBits[i];
    }
    state->LevelBits = std::move(bits);
    const int32_t index = state->AdCampaignIndex;
    // With a map of {0, -1}, index 0 stays 0 and index 1 becomes -1. Negative indexes and those
    // beyond the map are kept as they are.
    if (index >= 0 && static_cast<size_t>(index) < campaignRemap.size()) {
        const int to = campaignRemap[static_cast<size_t>(index)];
        state->AdCampaignIndex = to >= 0 ? to : -1;
    }
    return true;
}

size_t ROIVisitor_Save(ByteWriter& out, const qvROIVisitorState* state) {
    if (!state) return 0;
    try {
        out.PutU32(static_cast<uint32_t>(state->LevelBits.size()));
        for (const qvROIBitTriple& bits : state->LevelBits)
            for (uint32_t word : bits) out.PutU32(word);
        out.PutI32(state->AdCampaignIndex);
        out.PutI32(state->IntervalSlot);
        out.PutI32(state->ReferrerIndex);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The fixed part is the count word and the three trailing integers, 4 + 12 bytes. Two products
    // give 16 + 24 = 40.
    return kROIVisitorFixedBytes + kROIVisitorProductBytes * state->LevelBits.size();
}

qvROIVisitorState* ROIVisitor_Load(ByteReader& in) {
    uint32_t products = 0;
    if (!in.ReadU32(&products)) return nullptr;
    // The last 12 bytes are reserved for the three trailing integers. With 40 bytes left, (40 -
    // 12) / 12 allows 2 products. The min keeps the unsigned subtraction from wrapping below 12
    // bytes, and the second test then refuses such a block even for 0 products.
    if (products > (in.remaining() - std::min<size_t>(in.remaining(), 12)) / kROIVisitorProductBytes ||
        in.remaining() < 12) {
        in.MarkFailed();
        return nullptr;
    }
    std::unique_ptr<qvROIVisitorState> state(new (std::nothrow) qvROIVisitorState);
    if (!state) return nullptr;
    try {
        state->LevelBits.resize(products);
    } catch (const std::bad_alloc&) {
        // Short memory answers null without marking the reader failed, unlike a count that does
        // not fit.
        return nullptr;
    }
    for (qvROIBitTriple& bits : state->LevelBits)
        for (uint32_t& word : bits) in.ReadU32(&word);
    in.ReadI32(&state->AdCampaignIndex);
    in.ReadI32(&state->IntervalSlot);
    in.ReadI32(&state->ReferrerIndex);
    if (!in.ok()) return nullptr;
    // The caller owns the state from here; on the earlier returns the unique_ptr frees it.
    return state.release();
}

ZAN_NAMESPACE_END
