/*
 * Turns pair tables into a byte block and back, and adds one period's tables to another's. In
 * memory, rows and cells are keyed by string pool indexes; the block holds their texts instead,
 * which reading interns again. Loading parses the whole block into a map of its own and copies
 * that into the caller's tables only once the parse has succeeded. The text dump walks the layout
 * separately, so a layout change must reach writer, parser and dump alike.
 */
#include "customanalysis/QueryPairStore.h"

#include <cstring>
#include <limits>
#include <new>

#include "customanalysis/QueryAnalysis.h"
#include "foundation/StringHelpers.h"
#include "foundation/StringPool.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr size_t kTagSize = sizeof kQueryPairStoreTag;

// A zero-terminated text inside the block: false (the reader failed) when
// no zero follows before the block's end.
bool ReadTextZ(ByteReader& in, std::string* text) {
    const size_t left = in.remaining();
    const void* zero = left ? std::memchr(in.current(), 0, left) : nullptr;
    if (!zero) {
        in.MarkFailed();
        return false;
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - in.current());
    text->assign(reinterpret_cast<const char*>(in.current()), length);
    // The text is copied before the reader moves on. The extra byte is the zero, so "red" gives
    // length 3 and moves the reader by 4.
    return in.Skip(length + 1);
}

void PutTextZ(ByteWriter& out, const char* text) { out.PutBytes(text, std::strlen(text) + 1); }

// The count goes out with each cell so that ReadCell can step over a cell holding more or fewer
// counters than are used here. It must match the number of entries in cell.counters, or everything
// behind the cell is read out of place.
void PutCell(ByteWriter& out, const QueryCountCell& cell) {
    out.PutI32(cell.visitId);
    out.PutI32(cell.visitorId);
    out.PutU32(kQueryPairStoredCounters);
    for (int32_t counter : cell.counters) out.PutI32(counter);
}

bool ReadCell(ByteReader& in, QueryCountCell* cell) {
    uint32_t count = 0;
    QueryCountCell read;
    in.ReadI32(&read.visitId);
    in.ReadI32(&read.visitorId);
    // This one check covers the ids too: a block too short for an id has no room for the count
    // behind it.
    if (!in.ReadU32(&count)) return false;
    if (count > kQueryPairMaxStoredCounters) {
        in.MarkFailed();
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        int32_t value = 0;
        if (!in.ReadI32(&value)) return false;
        // Counters past the third are read but not kept, which leaves the reader at the next item.
        // With fewer than three, the rest stay as in a new cell.
        if (i < kQueryPairStoredCounters) read.counters[i] = value;
    }
    *cell = read;
    return true;
}

// The pool index of a text; false when memory is short.
bool Intern(const std::string& text, uint32_t* index) {
    *index = StringPool_Intern(text.c_str());
    return *index != StringPool::kNoIndex;
}

// A count that the rest of the block cannot hold (each entry takes at least
// minimum bytes) is damage.
bool CountFits(ByteReader& in, uint32_t count, size_t minimum) {
    // Dividing avoids the overflow that count times minimum could run into. With 40 bytes left and
    // a minimum of 17, 2 entries pass and 3 are damage.
    if (count <= in.remaining() / minimum) return true;
    in.MarkFailed();
    return false;
}

// A row or cell text met twice goes to the same entry, and the later cell wins. False leaves the
// reader failed; a string pool out of memory throws bad_alloc instead, which QueryPairTables_Read
// catches.
bool ReadTable(ByteReader& in, QueryPairTable* table) {
    constexpr size_t kCellBytes = 12;  // the smallest stored cell: no counters
    uint32_t rows = 0;
    // A row takes at least 17 bytes: the zero of an empty text, 4 for its cell count and 12 for a
    // total without counters.
    if (!in.ReadU32(&rows) || !CountFits(in, rows, 1 + 4 + kCellBytes)) return false;
    std::string text;
    for (uint32_t r = 0; r < rows; ++r) {
        uint32_t rowKey = 0, cells = 0;
        if (!ReadTextZ(in, &text) || !in.ReadU32(&cells) || !CountFits(in, cells, 1 + kCellBytes)) return false;
        if (!Intern(text, &rowKey)) throw std::bad_alloc();
        QueryPairRow& row = table->rows[rowKey];
        for (uint32_t c = 0; c < cells; ++c) {
            uint32_t cellKey = 0;
            QueryCountCell cell;
            if (!ReadTextZ(in, &text) || !ReadCell(in, &cell)) return false;
            if (!Intern(text, &cellKey)) throw std::bad_alloc();
            row.cells[cellKey] = cell;
        }
        if (!ReadCell(in, &row.total)) return false;
    }
    return ReadCell(in, &table->total);
}

// Adds in 64 bits, where two 32-bit values cannot overflow, then clamps: 2147483647 + 1 comes back
// as 2147483647.
int32_t Sum(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}

void AddCounters(QueryCountCell* target, const QueryCountCell& source) {
    for (size_t i = 0; i < 3; ++i) target->counters[i] = Sum(target->counters[i], source.counters[i]);
}

}  // namespace

int QueryPairProfile_Key(const qvQueryProfileList* profiles, int32_t index, std::string* page, std::string* first,
                         std::string* second) {
    if (!profiles || index < 0 || static_cast<size_t>(index) >= profiles->size()) return 0;
    const qvQueryProfile& profile = (*profiles)[static_cast<size_t>(index)];
    if (profile.Parameters().size() < 2) return 0;
    if (page) *page = profile.Page();
    if (first) *first = profile.Parameters()[0].GetName();
    if (second) *second = profile.Parameters()[1].GetName();
    return 1;
}

int QueryPairProfile_Find(const qvQueryProfileList* profiles, int32_t* index, const char* page, const char* first,
                          const char* second) {
    if (!profiles || !index || !page || !first || !second) return 0;
    for (size_t i = 0; i < profiles->size() && i <= static_cast<size_t>(std::numeric_limits<int32_t>::max()); ++i) {
        const qvQueryProfile& profile = (*profiles)[i];
        const auto& parameters = profile.Parameters();
        if (parameters.size() != 2) continue;
        if (AsciiCompareNoCase(profile.Page().c_str(), page) != 0) continue;
        // Names are compared by position, so a profile with the two names swapped does not match.
        if (AsciiCompareNoCase(parameters[0].GetName(), first) != 0) continue;
        if (AsciiCompareNoCase(parameters[1].GetName(), second) != 0) continue;
        *index = static_cast<int32_t>(i);
        return 1;
    }
    return 0;
}

size_t QueryPairTables_Save(const QueryPairTables* tables, const qvQueryProfileList* profiles, ByteWriter& out) {
    if (!tables || !profiles) return 0;
    const size_t start = out.written();
    try {
        out.PutBytes(kQueryPairStoreTag, kTagSize);
        out.PutU32(static_cast<uint32_t>(tables->size()));
        std::string page, first, second;
        for (const auto& [index, table] : *tables) {
            if (!QueryPairProfile_Key(profiles, index, &page, &first, &second)) return 0;
            PutTextZ(out, page.c_str());
            PutTextZ(out, first.c_str());
            PutTextZ(out, second.c_str());
            out.PutU32(static_cast<uint32_t>(table.rows.size()));
            for (const auto& [rowKey, row] : table.rows) {
                PutTextZ(out, QueryPairTable::ValueText(rowKey));
                out.PutU32(static_cast<uint32_t>(row.cells.size()));
                for (const auto& [cellKey, cell] : row.cells) {
                    PutTextZ(out, QueryPairTable::ValueText(cellKey));
                    PutCell(out, cell);
                }
                PutCell(out, row.total);
            }
            PutCell(out, table.total);
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return out.written() - start;
}

bool QueryPairTables_Read(ByteReader& in, const qvQueryProfileList* profiles, QueryPairTables* read) {
    read->clear();
    try {
        uint32_t count = 0;
        // The tag is stepped over by its length and not compared, so the caller must have placed
        // the reader at the start of a pair block.
        if (!in.Skip(kTagSize) || !in.ReadU32(&count)) return false;
        std::string page, first, second;
        // The table count needs no check of its own: a table takes at least 19 bytes, so a count
        // that is too high ends at the first read that does not fit.
        for (uint32_t t = 0; t < count; ++t) {
            if (!ReadTextZ(in, &page) || !ReadTextZ(in, &first) || !ReadTextZ(in, &second)) break;
            int32_t index = -1;
            if (QueryPairProfile_Find(profiles, &index, page.c_str(), first.c_str(), second.c_str())) {
                if (!ReadTable(in, &(*read)[index])) break;
            } else {
                // A table without a profile is still parsed in full, since the block stores no
                // table length to skip by.
                QueryPairTable scratch;
                if (!ReadTable(in, &scratch)) break;
            }
        }
        // Each break above follows a failed read, which has marked the reader, so ok() tells a
        // complete parse from a broken one.
        if (in.ok()) return true;
    } catch (const std::bad_alloc&) {
        in.MarkFailed();
    }
    read->clear();
    return false;
}

int QueryPairTables_Replace(QueryPairTables* target, const QueryPairTables& read) {
    if (!target) return 0;
    try {
        for (const auto& [index, stored] : read) {
            QueryPairTable& table = (*target)[index];
            for (const auto& [rowKey, storedRow] : stored.rows) {
                QueryPairRow& row = table.rows[rowKey];
                for (const auto& [cellKey, cell] : storedRow.cells) row.cells[cellKey] = cell;
                // The total is taken over as stored, not summed, though the row may also hold
                // cells the block lacks. QueryPairTables_Finish sets hit totals from the cells
                // again.
                row.total = storedRow.total;
            }
            table.total = stored.total;
            table.rowOrder.clear();
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

size_t QueryPairTables_Load(QueryPairTables* tables, const qvQueryProfileList* profiles, ByteReader& in) {
    if (!tables || !profiles) return 0;
    const size_t start = in.position();
    QueryPairTables read;
    if (!QueryPairTables_Read(in, profiles, &read)) return 0;
    if (!QueryPairTables_Replace(tables, read)) return 0;
    return in.position() - start;
}

int QueryPairTables_Merge(QueryPairTables* target, const QueryPairTables* source) {
    if (!target || !source) return 0;
    try {
        for (const auto& [index, from] : *source) {
            // Looked up with find, since operator[] would make the table and hide that it was
            // missing. The two cases differ in the ids: a copied table keeps the source's, while
            // cells added to an existing table do not take them.
            auto found = target->find(index);
            if (found == target->end()) {
                QueryPairTable& copy = (*target)[index];
                copy.rows = from.rows;
                // cellOrder holds pointers to cells, and the copied lists still point into the
                // source's rows, so they must not outlive this copy. QueryPairTables_Finish builds
                // them anew.
                for (auto& entry : copy.rows) entry.second.cellOrder.clear();
                copy.total = from.total;
                continue;
            }
            QueryPairTable& into = found->second;
            for (const auto& [rowKey, fromRow] : from.rows) {
                QueryPairRow& row = into.rows[rowKey];
                for (const auto& [cellKey, cell] : fromRow.cells) AddCounters(&row.cells[cellKey], cell);
                // Totals must be added as well: QueryPairTables_Finish works out only the hits
                // from the cells and leaves visits and first-time counts as they are here.
                AddCounters(&row.total, fromRow.total);
                row.cellOrder.clear();
            }
            AddCounters(&into.total, from.total);
            into.rowOrder.clear();
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Appends while reading, which is why the text up to the damage remains. It needs no profiles, so
// tables that a load would drop are shown too.
bool QueryPairTables_Describe(ByteReader& in, std::string* text) {
    auto cellText = [](const QueryCountCell& c) {
        return "hits " + std::to_string(c.hits()) + ", visits " + std::to_string(c.visits()) + ", first-time " +
               std::to_string(c.firstTimeVisitors()) + " (visit " + std::to_string(c.visitId) + ", visitor " +
               std::to_string(c.visitorId) + ")";
    };
    uint32_t count = 0;
    if (!in.Skip(kTagSize) || !in.ReadU32(&count)) return false;
    *text += "two-parameter block: " + std::to_string(count) + " tables\n";
    std::string page, first, second, value;
    for (uint32_t t = 0; t < count; ++t) {
        uint32_t rows = 0;
        if (!ReadTextZ(in, &page) || !ReadTextZ(in, &first) || !ReadTextZ(in, &second) || !in.ReadU32(&rows) ||
            !CountFits(in, rows, 17))
            return false;
        *text += "  table " + page + " (" + first + ", " + second + "): " + std::to_string(rows) + " rows\n";
        for (uint32_t r = 0; r < rows; ++r) {
            uint32_t cells = 0;
            if (!ReadTextZ(in, &value) || !in.ReadU32(&cells) || !CountFits(in, cells, 13)) return false;
            *text += "    row " + value + ": " + std::to_string(cells) + " cells\n";
            for (uint32_t c = 0; c < cells; ++c) {
                QueryCountCell cell;
                if (!ReadTextZ(in, &value) || !ReadCell(in, &cell)) return false;
                *text += "      cell " + value + ": " + cellText(cell) + "\n";
            }
            QueryCountCell total;
            if (!ReadCell(in, &total)) return false;
            *text += "      row total: " + cellText(total) + "\n";
        }
        QueryCountCell total;
        if (!ReadCell(in, &total)) return false;
        *text += "    table total: " + cellText(total) + "\n";
    }
    return in.ok();
}

int QueryAnalysis_MergePeriod(AnalysisContext* main, AnalysisContext* period) {
    QueryAnalysis* into = QueryAnalysisOf(main);
    QueryAnalysis* from = QueryAnalysisOf(period);
    // Also taken when either analysis has no pair tables; the period's are then not handed to the
    // run.
    if (!into || !from || !into->pairs || !from->pairs) return 1;
    return QueryPairTables_Merge(into->pairs, from->pairs);
}

ZAN_NAMESPACE_END
