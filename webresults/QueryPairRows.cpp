/*
 * Writes nested count tables out as keyed rows and rebuilds them from such rows, going down from
 * table to row to cell with a total at the row and table levels. Both directions address a counter
 * by the same column, level-1 id, level-2 id and table id, so a change to the ids on one side must
 * be made on the other. Reading uses stored ids only for selects; the in-memory keys come from the
 * profile lookup and from interning the texts again. The first failure ends either call with 0,
 * and what was already written or filled in is not undone here.
 */
#include "webresults/QueryPairRows.h"

#include <limits>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "foundation/StringPool.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The three counters, then the ids the cell holds (an id of -1 is no row).
bool WriteCell(OdbcPeriodStatements& s, const QueryCountCell& cell, uint32_t level1Id, int32_t level2Id,
               uint32_t tableId) {
    for (uint32_t column = 0; column < 3; ++column)
        if (!Write2DParamColumnDataRow(s, column, static_cast<uint32_t>(cell.counters[column]), level1Id, level2Id,
                                       tableId))
            return false;
    const std::pair<uint32_t, int32_t> ids[] = {{kQueryPairVisitIdColumn, cell.visitId},
                                                {kQueryPairVisitorIdColumn, cell.visitorId}};
    for (const auto& [column, id] : ids)
        if (id != -1 && !Write2DParamColumnDataRow(s, column, id, level1Id, level2Id, tableId)) return false;
    return true;
}

// The three counters of a cell and its ids (-1 where no row holds one, as
// in a day stored without them). False when a select fails, a counter is
// missing or an id does not fit.
bool ReadCell(OdbcPeriodStatements& s, uint32_t level1Id, int32_t level2Id, uint32_t tableId,
              QueryCountCell* cell) {
    // Filled apart from the output, so a failure halfway leaves *cell as it was.
    QueryCountCell read;
    for (uint32_t column = 0; column < 3; ++column) {
        int64_t value = -1;
        if (Read2DParamColumnData(s, column, &value, level1Id, level2Id, tableId) != kQueryPairRow) return false;
        read.counters[column] = static_cast<int32_t>(value);
    }
    const std::pair<uint32_t, int32_t*> ids[] = {{kQueryPairVisitIdColumn, &read.visitId},
                                                 {kQueryPairVisitorIdColumn, &read.visitorId}};
    for (const auto& [column, id] : ids) {
        // Starts at -1 so that an absent row passes the range check below and is kept as the "no
        // id" mark.
        int64_t value = -1;
        const int result = Read2DParamColumnDataIfAny(s, column, &value, level1Id, level2Id, tableId);
        if (result == kQueryPairError) return false;
        // Checked before narrowing: 2147483648 is refused here instead of turning into a negative
        // id.
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            return false;
        *id = static_cast<int32_t>(value);
    }
    *cell = read;
    return true;
}

// Turns a full pool into bad_alloc, which the reader's catch reports as 0; otherwise kNoIndex
// would be used as a map key.
uint32_t Intern(const std::string& text) {
    const uint32_t index = StringPool_Intern(text.c_str());
    if (index == StringPool::kNoIndex) throw std::bad_alloc();
    return index;
}

// The (id, text) rows of a select, fetched whole before the next select.
template <class Fetch>
bool FetchAll(Fetch&& fetch, std::vector<std::pair<uint32_t, std::string>>* rows) {
    for (;;) {
        uint32_t id = 0;
        std::string text;
        const int result = fetch(&id, &text);
        if (result == kQueryPairNoMoreRows) return true;
        if (result != kQueryPairRow) return false;
        rows->emplace_back(id, std::move(text));
    }
}

}  // namespace

int QueryPairTables_WriteODBC(OdbcPeriodStatements& s, const QueryPairTables* tables,
                              const qvQueryProfileList* profiles) {
    if (!tables || !profiles) return 0;
    std::string page, first, second;
    for (const auto& [index, table] : *tables) {
        if (!QueryPairProfile_Key(profiles, index, &page, &first, &second)) return 0;
        const uint32_t tableId = static_cast<uint32_t>(index);
        if (!Write2DParamValuesRow(s, tableId, page.c_str(), first.c_str(), second.c_str())) return 0;
        for (const auto& [rowKey, row] : table.rows) {
            if (!Write2DParam1DValuesRow(s, rowKey, QueryPairTable::ValueText(rowKey), tableId)) return 0;
            for (const auto& [cellKey, cell] : row.cells) {
                if (!Write2DParam2DValuesRow(s, cellKey, rowKey, tableId, QueryPairTable::ValueText(cellKey)))
                    return 0;
                // The level-2 id is the cell's key; the negative ids -1 and -2 are used for the
                // totals.
                if (!WriteCell(s, cell, rowKey, static_cast<int32_t>(cellKey), tableId)) return 0;
            }
            if (!WriteCell(s, row.total, rowKey, kQueryPairRowTotalId, tableId)) return 0;
        }
        // The table id also fills the level-1 place. For table 3 the total is at (3, -1); a row
        // whose key is also 3 has its total at (3, -2), so the two stay apart.
        if (!WriteCell(s, table.total, tableId, kQueryPairTableTotalId, tableId)) return 0;
    }
    return 1;
}

int QueryPairTables_ReadODBCRow(OdbcPeriodStatements& s, const qvQueryProfileList* profiles, QueryPairTables* read,
                                uint32_t storedTableId, const char* page, const char* first, const char* second) {
    if (!profiles || !read) return 0;
    int32_t index = -1;
    if (!QueryPairProfile_Find(profiles, &index, page, first, second)) return 1;
    try {
        // Creates the table if it is absent; rows already there whose texts are not stored keep
        // their counts.
        QueryPairTable& table = (*read)[index];
        std::vector<std::pair<uint32_t, std::string>> rows;
        if (Select2DParam1DValues(s, storedTableId) != kQueryPairRow) return 0;
        // The list must be complete before the loop below, whose selects go through the same
        // statements.
        if (!FetchAll([&](uint32_t* id, std::string* text) { return Fetch2DParam1DValuesRow(s, id, text); }, &rows))
            return 0;
        for (const auto& [level1Id, rowText] : rows) {
            // A row stored under id 57 may intern as 12 here: it is filed under 12, while its
            // cells are still selected with 57.
            QueryPairRow& row = table.rows[Intern(rowText)];
            std::vector<std::pair<uint32_t, std::string>> cells;
            if (Select2DParam2DValues(s, level1Id, storedTableId) != kQueryPairRow) return 0;
            if (!FetchAll([&](uint32_t* id, std::string* text) { return Fetch2DParam2DValuesRow(s, id, text); },
                          &cells))
                return 0;
            for (const auto& [level2Id, cellText] : cells)
                if (!ReadCell(s, level1Id, static_cast<int32_t>(level2Id), storedTableId,
                                  &row.cells[Intern(cellText)]))
                    return 0;
            if (!ReadCell(s, level1Id, kQueryPairRowTotalId, storedTableId, &row.total)) return 0;
        }
        // Mirrors the writer with the stored table id in both places, not the current profile
        // index, which may differ.
        if (!ReadCell(s, storedTableId, kQueryPairTableTotalId, storedTableId, &table.total)) return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

ZAN_NAMESPACE_END
