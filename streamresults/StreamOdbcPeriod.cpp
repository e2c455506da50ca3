/*
 * Stores one period of stream figures as rows in an ODBC data source and rebuilds a period from
 * such rows. A write is one transaction: old rows are deleted, PeriodWriter turns tables and block
 * into rows, some held back until Flush, and the master row follows just before the commit. A read
 * groups the loaded rows in PeriodRows, lets ReadBlock and TableBuilder fill a temporary block,
 * and passes it through the period file's format before it replaces the caller's. Both directions
 * must agree on column order, type numbers and the rule that a zero slot has no row.
 */
#include "streamresults/StreamOdbcPeriod.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/StreamReportTables.h"
#include "analysis/SummaryTable.h"
#include "analysis/TemplateTables.h"
#include "foundation/HostTexts.h"
#include "resultsdb/OdbcAccess.h"
#include "resultsdb/OdbcLoadedRows.h"
#include "resultsdb/OdbcPeriodRows.h"
#include "resultsdb/OdbcResultsDatabase.h"
#include "streamresults/StreamOdbcTables.h"
#include "streamresults/StreamPeriodFile.h"

ZAN_NAMESPACE_BEGIN

using qv::odbc::OdbcSucceeded;

namespace {

constexpr const char* kReadErrorTitle = "Reading ODBC Tables Error";
// Slots in each per-slot array. Reading refuses a stored slot number of 32 or more before indexing
// with it, so the arrays and those checks must change together.
constexpr uint32_t kSlots = 32;
// A row's sub-list entries beyond the rows stored for it (server counts of
// 0) are made as zeros; more than this many is not a row of ours.
constexpr uint64_t kMaxMissingEntries = 1 << 16;

// The table constants used in this code are positions in the registry, so the order of the
// registry is part of their meaning.
const OdbcTable& TableAt(size_t index) { return ODBCTableRegistry()[index]; }

// Wraps a negative value modulo 2^32: -1 is stored as 4294967295, and the cast back to int32_t on
// reading gives -1 again.
uint32_t U32(int64_t value) { return static_cast<uint32_t>(value); }

// The visitor table is stored under a number of its own. Lookups among the rows use the stored
// number, while the choice of sub-list kind and the freeing of rows use the internal one, so the
// two must not be swapped. Other numbers pass through unchanged.
uint32_t InternalNumber(uint32_t stored) {
    return stored == kStreamOdbcVisitorTable ? StreamTable::kVisitors : stored;
}

// The kind of sub-list a row of the table stores: the table's, or key
// lists for the visitor table.
SubEntryKind StoredKind(uint32_t internal) {
    SubEntryKind kind = SubEntryKindOfTable(internal);
    // Key lists are only the fallback for the visitor table; a kind that the lookup does give is
    // kept.
    if (kind == SubEntryKind::None && internal == StreamTable::kVisitors) return SubEntryKind::KeyLists;
    return kind;
}

// ---- Writing --------------------------------------------------------------

// The rows of a table whose columns are all integers, stored kBatchRows at
// a time by one INSERT with as many VALUES lists: the SQLite driver
// prepares its statement again at every execution, so that one execution
// for many rows saves most of the work per row. The rows keep their order;
// those left at the end go through the table's one-row INSERT. Data sources
// not known to take several VALUES lists get every row one by one.
class IntegerRowBatch {
public:
    // An interval row has six columns (StartTime, number, order, type, slot, value), so a full
    // batch of them binds 600 parameters.
    static constexpr size_t kBatchRows = 100;

    // The buffer gets its full size here and is not resized later, because Prepare binds the
    // address of each cell once and the driver reads those same cells at every Execute.
    IntegerRowBatch(OdbcPeriodStatements& s, size_t table, const char* label, bool batched)
        : s_(s), table_(table), label_(label), batched_(batched), columns_(TableAt(table).columns.size()) {
        if (batched_) values_.resize(kBatchRows * columns_);
    }

    // A row's values after StartTime, in column order.
    bool Add(std::initializer_list<int64_t> row) {
        // A row of the wrong length takes the one-row path, so it cannot shift the cells of the
        // rows that follow it in the buffer. The list leaves out StartTime, hence the + 1: five
        // values fit a table of six columns.
        if (!batched_ || row.size() + 1 != columns_) return InsertOne(row.begin(), row.size());
        // Row count_ begins at cell count_ * columns_. With six columns the third row (count_ is
        // 2) fills cells 12 to 17, and cell 12 is its StartTime.
        SQLBIGINT* at = values_.data() + count_ * columns_;
        *at++ = s_.start();
        for (int64_t v : row) *at++ = v;
        // True here means only that the row is held. An error in it can therefore show up in a
        // later Add or in Flush.
        if (++count_ < kBatchRows) return true;
        // The count goes back to 0 before the statement runs, so a failed batch is not kept for
        // another try and the caller has to give up the whole write. The many-row statement is
        // prepared when the first batch is full; a table with fewer than 100 rows does without it.
        count_ = 0;
        return (prepared_ || Prepare()) && statement_->Execute(label_);
    }

    // The rows not yet stored, one by one.
    bool Flush() {
        // Has to run before the commit, or up to 99 rows at the end are lost. The + 1 steps over
        // the buffered StartTime, which the row from s_.Row already has.
        for (size_t i = 0; i < count_; ++i)
            if (!InsertOne(values_.data() + i * columns_ + 1, columns_ - 1)) return false;
        count_ = 0;
        return true;
    }

private:
    // Takes any iterator, so the caller's list and the batch buffer can both feed it. The values
    // fill the columns after StartTime in order.
    template <typename It>
    bool InsertOne(It values, size_t n) {
        OdbcRowFill fill = s_.Row(table_);
        for (size_t i = 0; i < n; ++i) fill.Int(values[i]);
        return s_.Insert(table_, label_);
    }

    // Makes the many-row INSERT by repeating the parameter marks of the one-row text. prepared_ is
    // set only at the end, so a failure halfway leaves the batch marked as unprepared.
    bool Prepare() {
        const std::string one = BuildInsertStatement(TableAt(table_));
        // The 8 is the length of " VALUES " with both its spaces, so marks starts right behind it:
        // a text ending in " VALUES (?, ?)" gives "(?, ?)". Searching from the end finds the last
        // match, whatever stands earlier in the text.
        const std::string marks = one.substr(one.rfind(" VALUES ") + 8);
        std::string text = one;
        text.reserve(one.size() + (kBatchRows - 1) * (marks.size() + 2));
        for (size_t r = 1; r < kBatchRows; ++r) text += ", " + marks;
        statement_ = std::make_unique<OdbcStatement>(s_.connection());
        if (!statement_->ok() || !statement_->Prepare(text, "SQLPrepare")) return false;
        // Parameters are numbered from 1 across all the rows, in the order of the cells: cell 0 is
        // parameter 1, and with six columns the second row begins at parameter 7.
        for (size_t i = 0; i < values_.size(); ++i)
            if (!statement_->BindInteger(static_cast<SQLUSMALLINT>(i + 1), &values_[i])) return false;
        prepared_ = true;
        return true;
    }

    // Not owned; the statements must outlive the batch.
    OdbcPeriodStatements& s_;
    size_t table_;
    const char* label_;
    bool batched_;
    size_t columns_;
    std::vector<SQLBIGINT> values_;  // kBatchRows rows, bound once
    size_t count_ = 0;
    bool prepared_ = false;
    std::unique_ptr<OdbcStatement> statement_;
};

// The rows of a table with text columns (the name rows), stored kBatchRows
// at a time in the same way: each row is filled as for its one-row INSERT,
// then copied into its place among the buffers the many-row INSERT binds.
class TextRowBatch {
public:
    static constexpr size_t kBatchRows = 20;

    TextRowBatch(OdbcPeriodStatements& s, size_t table, const char* label, bool batched)
        : s_(s), table_(table), label_(label), batched_(batched), filled_(TableAt(table)) {
        const OdbcTable& t = TableAt(table);
        columns_ = t.columns.size();
        // Without batching the buffers stay empty, so Row and Insert test batched_ before they
        // touch them.
        if (!batched_) return;
        ints_.resize(kBatchRows * columns_);
        lengths_.resize(kBatchRows * columns_);
        // Lays out one row's text bytes: each text column gets its created width plus a byte for
        // the terminator. Texts of width 10 and 5 with an integer between them give textAt_ 0,
        // SIZE_MAX, 11 and textBytes_ 17. The buffers keep their size from here on, since Prepare
        // binds their addresses.
        for (size_t c = 0; c < columns_; ++c) {
            textAt_.push_back(t.columns[c].kind == OdbcColumnKind::Text ? textBytes_ : SIZE_MAX);
            if (t.columns[c].kind == OdbcColumnKind::Text)
                textBytes_ += static_cast<size_t>(CreatedTextWidth(t.columns[c])) + 1;
        }
        texts_.resize(kBatchRows * textBytes_);
    }

    // The row to fill (StartTime set).
    OdbcRowFill Row() {
        // Unbatched rows are filled straight into the shared one-row INSERT. Batched rows are
        // collected in filled_, which the next Row call uses again, so each row has to go through
        // Insert before the next one is begun.
        if (!batched_) return s_.Row(table_);
        filled_.SetInt(0, s_.start());
        return OdbcRowFill(&filled_, &complete_);
    }

    // Stores the row filled (now or with the next rows).
    bool Insert() {
        if (!batched_) return s_.Insert(table_, label_);
        if (!complete_) {
            // A row filled with values of the wrong kinds or count: never sent.
            FleetbaseTrace("%s: the row of %s does not match its columns", label_, TableAt(table_).name);
            return false;
        }
        // Cleared for the next row, so a second Insert without a new fill is refused.
        complete_ = false;
        for (size_t c = 0; c < columns_; ++c) {
            const size_t at = count_ * columns_ + c;
            if (textAt_[c] == SIZE_MAX) {
                ints_[at] = filled_.Int(c);
                lengths_[at] = 0;
                continue;
            }
            const char* text = filled_.Text(c);
            const size_t n = std::strlen(text);
            // Copies the terminator too. The room is the column's created width plus one byte, so
            // the text in filled_ must already be cut to that width.
            std::memcpy(&texts_[count_ * textBytes_ + textAt_[c]], text, n + 1);
            // The length alone tells the driver, and later Flush, that a column is null and not an
            // empty text.
            lengths_[at] = filled_.IsNull(c) ? SQL_NULL_DATA : static_cast<SQLLEN>(n);
        }
        if (++count_ < kBatchRows) return true;
        count_ = 0;
        return (prepared_ || Prepare()) && statement_->Execute(label_);
    }

    // The rows not yet stored, one by one.
    bool Flush() {
        for (size_t r = 0; r < count_; ++r) {
            OdbcRowFill fill = s_.Row(table_);
            // Starts at column 1 because s_.Row has set StartTime. Texts whose length says null
            // are passed on as null pointers, so the one-row path stores the same values as the
            // batch would have.
            for (size_t c = 1; c < columns_; ++c) {
                const size_t at = r * columns_ + c;
                if (textAt_[c] == SIZE_MAX)
                    fill.Int(ints_[at]);
                else
                    fill.TextOrNull(lengths_[at] == SQL_NULL_DATA ? nullptr : &texts_[r * textBytes_ + textAt_[c]]);
            }
            if (!s_.Insert(table_, label_)) return false;
        }
        count_ = 0;
        return true;
    }

private:
    bool Prepare() {
        const OdbcTable& t = TableAt(table_);
        const std::string one = BuildInsertStatement(t);
        const std::string marks = one.substr(one.rfind(" VALUES ") + 8);
        std::string text = one;
        for (size_t r = 1; r < kBatchRows; ++r) text += ", " + marks;
        statement_ = std::make_unique<OdbcStatement>(s_.connection());
        if (!statement_->ok() || !statement_->Prepare(text, "SQLPrepare")) return false;
        // The parameter number runs on across the rows: column c of row r is parameter r *
        // columns_ + c + 1. Each text is bound together with its length cell, so later batches
        // only overwrite the buffers and need no new binding.
        for (size_t r = 0; r < kBatchRows; ++r)
            for (size_t c = 0; c < columns_; ++c) {
                const size_t at = r * columns_ + c;
                const SQLUSMALLINT n = static_cast<SQLUSMALLINT>(at + 1);
                const bool ok = textAt_[c] == SIZE_MAX
                                    ? statement_->BindInteger(n, &ints_[at])
                                    : statement_->BindText(n, &texts_[r * textBytes_ + textAt_[c]],
                                                           CreatedTextWidth(t.columns[c]), &lengths_[at]);
                if (!ok) return false;
            }
        prepared_ = true;
        return true;
    }

    OdbcPeriodStatements& s_;
    size_t table_;
    const char* label_;
    bool batched_;
    size_t columns_ = 0;
    OdbcRowValues filled_;  // the row being filled
    // Raised through the OdbcRowFill that Row hands out once filled_ holds a complete row, and
    // lowered by Insert.
    bool complete_ = false;
    std::vector<size_t> textAt_;  // a text column's place in a row's text bytes; SIZE_MAX for integers
    size_t textBytes_ = 0;
    std::vector<SQLBIGINT> ints_;  // kBatchRows rows, bound once
    std::vector<SQLLEN> lengths_;
    std::vector<char> texts_;
    size_t count_ = 0;
    bool prepared_ = false;
    std::unique_ptr<OdbcStatement> statement_;
};

// Turns tables and the block into rows. Interval, sort index and name rows may be held back while
// other rows are inserted at once, so rows of different tables do not reach the data source in the
// order of the calls. A false from any method can leave the period half written, and it is the
// caller's transaction that undoes it.
class PeriodWriter {
public:
    PeriodWriter(OdbcPeriodStatements& s, bool batched)
        : s_(s),
          dwords_(s, kStreamOdbcDwordIntervalTable, "Write DwordInterval Table", batched),
          sortIndex_(s, kStreamOdbcSortIndexTable, "Write SortIndex Table", batched),
          names_(s, kStreamOdbcNameTable, "Write NameTable", batched) {}

    // Stores the rows still held back; false when that fails.
    bool Flush() { return dwords_.Flush() && sortIndex_.Flush() && names_.Flush(); }

    // Stores a table's rows with their sub-lists and slots, then the sort index, and last the
    // summary row, which needs the number of index entries. A row is known by its position in
    // items, free rows included, because the reader expects count plus freeCount rows without a
    // gap.
    bool Table(const SummaryTable& table, uint32_t number) {
        uint32_t internal = InternalNumber(number);
        SubEntryKind kind = StoredKind(internal);
        for (size_t i = 0; i < table.items.size(); ++i) {
            const NameTableItem& row = *table.items[i];
            uint32_t r = static_cast<uint32_t>(i);
            uint32_t subCount = 0;
            // Only a sub-list of the kind this table stores is written. Otherwise the name row
            // carries a sub-list count of 0, and the reader looks for no entries.
            if (kind != SubEntryKind::None && row.subEntries && row.subCount && row.subKind == kind) {
                if (!SubList(row, number, r, kind)) return false;
                subCount = row.subCount;
            }
            uint32_t hitSlots[kSlots], visitSlots[kSlots], bufferSlots[kSlots];
            row.hitSlots.GetAll(hitSlots);
            row.visitSlots.GetAll(visitSlots);
            for (uint32_t k = 0; k < kSlots; ++k) bufferSlots[k] = NameTableItem_BufferSlot(&row, k);
            if (!DwordSlots(number, r, kStreamOdbcHitSlots, hitSlots) ||
                !DwordSlots(number, r, kStreamOdbcVisitSlots, visitSlots) ||
                !DwordSlots(number, r, kStreamOdbcBufferSlots, bufferSlots) || !NameRow(row, number, r, subCount))
                return false;
            // Asked after each row, so a cancelled write stops early; the false then leads to the
            // rollback.
            if (ODBCPeriodCancelled()) return false;
        }
        uint32_t indexed = 0;
        // An empty table stores no index rows and an index count of 0, and the reader skips the
        // index of such a table as well.
        if (table.count > 0) {
            const std::vector<int32_t>* index = SummaryTable_SortedIndex(&table);
            if (!index) return false;
            for (size_t p = 0; p < index->size(); ++p)
                if (!sortIndex_.Add({number, static_cast<int64_t>(p), U32((*index)[p])})) return false;
            indexed = static_cast<uint32_t>(index->size());
        }
        FillOdbcSummaryRow(s_.Row(kStreamOdbcSummaryTable), number, table, indexed);
        return s_.Insert(kStreamOdbcSummaryTable, "Write SummaryTable");
    }

    // The block's arrays as interval rows, then its row.
    bool Block(const TemplateTables& b) {
        // The position in this list is the stored DataType, from 0 for visitsBySlot to 8 for
        // otherMethodBySlot. ReadBlock repeats the list in the same order; a change to one of them
        // alone would put figures into the wrong arrays.
        const uint32_t* arrays[] = {b.visitsBySlot,       b.domesticHitsBySlot, b.foreignHitsBySlot,
                                    b.unknownCountryHitsBySlot, b.hitsBySlot, b.homePageHitsBySlot,
                                    b.furtherBySlot,      b.failedHitsBySlot,   b.otherMethodBySlot};
        // The block's rows use kStreamOdbcBlockArrays both as table number and as row position,
        // and ReadBlock looks them up by that pair.
        for (int type = 0; type < 9; ++type)
            if (!DwordSlots(kStreamOdbcBlockArrays, kStreamOdbcBlockArrays, type, arrays[type])) return false;
        if (!DoubleSlots(kStreamOdbcBlockArrays, kStreamOdbcBlockArrays, kStreamOdbcBlockBytes, b.bytesBySlot, kSlots))
            return false;
        // These counts are 64-bit integers, so they are written as integer text instead of going
        // through DoubleSlots: a double holds every whole number exactly only up to 2^53. They
        // share the table with the byte figures and differ from them by their type.
        for (uint32_t k = 0; k < kSlots; ++k) {
            if (b.keptCounts[k] == 0) continue;
            char text[kNumberTextSize];
            FormatInt64Text(static_cast<int64_t>(b.keptCounts[k]), text);
            s_.Row(kStreamOdbcDoubleIntervalTable)
                .Int(kStreamOdbcBlockArrays)
                .Int(kStreamOdbcBlockArrays)
                .Int(kStreamOdbcWideValues)
                .Int(k)
                .Text(text);
            if (!s_.Insert(kStreamOdbcDoubleIntervalTable, "Write DoubleInterval Table")) return false;
        }
        char total[kNumberTextSize];
        FormatInt64Text(static_cast<int64_t>(b.total64), total);
        // strnlen stops at the end of the array even when dayText has no terminator, and the
        // string then supplies one for the insert.
        std::string today(b.dayText, strnlen(b.dayText, kDayTextSize));
        // Values go in by position, so this chain must follow the column order of the template
        // table. Near the end come the number of tables and two flags telling whether the tables
        // and the visitor table exist. The number is StreamTable::kCount even for a block with
        // fewer tables, because WriteStreamODBCTables stores empty ones for the rest.
        s_.Row(kStreamOdbcTemplateTable)
            .Int(b.dayStart)
            .Text(today.c_str())
            .Int(b.dayHits)
            .Int(b.dayVisits)
            .Int(b.dayKept1)
            .Int(b.dayKept2)
            .Int(b.pageViews)
            .Int(b.keptCounter1)
            .Int(b.keptCounter2)
            .Int(b.furtherCounter)
            .Int(b.packetsSent)
            .Int(b.packetsResent)
            .Int(b.bufferTime)
            .Int(b.hitsWithoutClientOs)
            .Int(b.maxTotalClients)
            .Int(b.playedSeconds)
            .Int(b.playedSecondsWithoutLength)
            .Int(b.qualitySum)
            .Int(b.qualityCount)
            .Int(b.serverErrors[0])
            .Int(b.serverErrors[1])
            .Int(b.serverErrors[2])
            .Int(b.serverErrors[3])
            .Int(b.clientErrors[0])
            .Int(b.clientErrors[1])
            .Int(b.clientErrors[2])
            .Int(b.clientErrors[3])
            .Int(b.clientErrors[4])
            .Int(b.tables ? StreamTable::kCount : 0)
            .Int(b.tables ? 1 : 0)
            .Int(b.visitorTable ? 1 : 0)
            .Text(total);
        return s_.Insert(kStreamOdbcTemplateTable, "Write TemplateTable");
    }

private:
    // A zero slot gets no row: with values only at slots 3 and 7, two rows are added and not 32.
    // Reading relies on this and takes a slot without a row as 0.
    bool DwordSlots(uint32_t number, uint32_t order, int type, const uint32_t* values) {
        for (uint32_t k = 0; k < kSlots; ++k) {
            if (values[k] == 0) continue;
            if (!dwords_.Add({number, order, type, k, values[k]})) return false;
        }
        return true;
    }

    // The same zero rule as DwordSlots, with the values as text. Entries from 32 on are not
    // stored, since the reader refuses such slot numbers.
    bool DoubleSlots(uint32_t number, uint32_t order, int type, const double* values, uint32_t n) {
        for (uint32_t k = 0; k < n && k < kSlots; ++k) {
            if (values[k] == 0) continue;
            char text[kNumberTextSize];
            if (!FormatDoubleText(values[k], text)) return false;
            s_.Row(kStreamOdbcDoubleIntervalTable).Int(number).Int(order).Int(type).Int(k).Text(text);
            if (!s_.Insert(kStreamOdbcDoubleIntervalTable, "Write DoubleInterval Table")) return false;
        }
        return true;
    }

    // Stores the entries of one row's sub-list under the row's position. The kinds differ in what
    // may be left out: a server count or slot figure of 0 has no row because the reader supplies
    // zeros, while search details and text counts store every entry because the reader demands
    // each position.
    bool SubList(const NameTableItem& row, uint32_t number, uint32_t r, SubEntryKind kind) {
        switch (kind) {
            case SubEntryKind::ServerCounts: {
                const uint32_t* counts = static_cast<const uint32_t*>(row.subEntries);
                for (uint32_t k = 0; k < row.subCount; ++k) {
                    if (counts[k] == 0) continue;
                    s_.Row(kStreamOdbcServerCounts).Int(number).Int(r).Int(k).Int(counts[k]);
                    if (!s_.Insert(kStreamOdbcServerCounts, "Write ServerCountsTable")) return false;
                }
                return true;
            }
            case SubEntryKind::SlotBytes:
                return DoubleSlots(number, r, kStreamOdbcWideValues, static_cast<const double*>(row.subEntries),
                                   row.subCount);
            case SubEntryKind::SearchDetails: {
                // The engines tables store their keywords, the keyword tables
                // their engines; each with the row's name.
                bool engines = number == StreamTable::TopSearchEngines || number == StreamTable::TopSearchKeyPhrases;
                // The reading SubList makes the same choice from the table number. If the two
                // differed, details would be looked for in the wrong table.
                size_t table = engines ? kStreamOdbcSearchEngine : kStreamOdbcSearchKeyword;
                const char* name = row.name ? row.name : "";
                auto* const* details = static_cast<SearchDetail* const*>(row.subEntries);
                for (uint32_t k = 0; k < row.subCount; ++k) {
                    const SearchDetail& d = *details[k];
                    s_.Row(table)
                        .Text(name)
                        .Text(d.name ? d.name : "")
                        .Int(d.hits)
                        .Int(d.visits)
                        .Int(number)
                        .Int(r)
                        .Int(k);
                    if (!s_.Insert(table, engines ? "Write Engine Detail" : "Write Keyword Detail")) return false;
                }
                return true;
            }
            case SubEntryKind::TextCounts: {
                const TextCount* entries = static_cast<const TextCount*>(row.subEntries);
                for (uint32_t k = 0; k < row.subCount; ++k) {
                    // The row position comes before the table number here, the other way round
                    // from the server counts. The two zeros and the "0" fill columns that the
                    // reader does not ask for.
                    s_.Row(kStreamOdbcSubTable)
                        .Int(r)
                        .Int(number)
                        .Int(k)
                        .Int(entries[k].count)
                        .Int(0)
                        .Int(0)
                        .Text("0")
                        .Text(entries[k].text ? entries[k].text : "");
                    if (!s_.Insert(kStreamOdbcSubTable, "Write SubTable")) return false;
                }
                return true;
            }
            case SubEntryKind::KeyLists: {
                const SubKeyList* lists = static_cast<const SubKeyList*>(row.subEntries);
                // The reader refuses a count above kSubKeyListCount and makes exactly that many
                // lists, so keys of any further list are not written.
                uint32_t n = std::min(row.subCount, kSubKeyListCount);
                for (uint32_t l = 0; l < n; ++l) {
                    uint32_t stored = 0;
                    for (uint32_t k = 0; k < lists[l].count; ++k) {
                        int32_t key = lists[l].keys[k];
                        // The narrow lists hold 16-bit keys, as the period
                        // file does: a key that does not fit is left out.
                        if (l != kWideKeyList && (key < 0 || key > 0xFFFF)) {
                            FleetbaseTrace("key %d of key list %u does not fit the stored list; left out", key, l);
                            continue;
                        }
                        // stored counts the keys really written, so positions have no gap when one
                        // is left out: keys 5, 70000 and 9 of a narrow list become 5 at position 0
                        // and 9 at position 1. The row holds no table number, so reading finds it
                        // by row position and StartTime.
                        s_.Row(kStreamOdbcTopNameTable).Int(r).Int(l).Int(U32(key)).Int(stored++);
                        if (!s_.Insert(kStreamOdbcTopNameTable, "Write TopNameTable")) return false;
                    }
                }
                return true;
            }
            default: return true;
        }
    }

    // Stores the row itself, by position like the template row. Byte totals go in as text. A null
    // name or text stays null instead of becoming empty, so that reading can leave the field
    // unset.
    bool NameRow(const NameTableItem& row, uint32_t number, uint32_t r, uint32_t subCount) {
        const RowMediaFigures& f = NameTableItem_Figures(&row);
        char bytes[kNumberTextSize], bytes64[kNumberTextSize];
        if (!FormatDoubleText(row.bytes, bytes)) return false;
        FormatInt64Text(static_cast<int64_t>(f.bytes64), bytes64);
        // Only text counts record their spare room: 5 entries with a capacity of 8 give 8, while a
        // negative capacity is taken as 0 and gives 5. Other kinds, and rows without entries, give
        // 0.
        uint32_t alloc = row.subKind == SubEntryKind::TextCounts && subCount
                             ? std::max<uint32_t>(subCount, static_cast<uint32_t>(std::max(row.subCapacity, 0)))
                             : 0;
        // The kRowFoundByAlias bit is masked out of the flags on the way, so it is not set in a
        // row read back.
        FillOdbcNameRowHead(names_.Row(), number, r, row, row.visits, bytes)
            .Int(subCount)
            .TextOrNull(row.name)
            .Int(row.flags & ~static_cast<uint32_t>(kRowFoundByAlias))
            .Int(f.bufferTime)
            .Int(f.stat3Count)
            .Int(f.maxTotalClients)
            .Int(row.visitCounted)
            .Int(f.packetsReceived)
            .Int(f.packetsSent)
            .Int(f.packetsResent)
            .Text(bytes64)
            .Int(f.views)
            .Int(f.viewedSeconds)
            .Int(f.spare)
            .Int(f.clipLength)
            .Int(f.returnCode)
            .Int(f.cpuCount)
            .Int(f.cpuSum)
            .Int(f.cpuMax)
            .Int(f.extra)
            .TextOrNull(row.texts[0])
            .TextOrNull(row.texts[1])
            .TextOrNull(row.texts[2])
            .TextOrNull(row.texts[3])
            .TextOrNull(row.texts[4])
            .Int(f.qualitySum)
            .Int(f.qualityCount)
            .Int(alloc);
        return names_.Insert();
    }

    // Shared with the three batches, which keep references to it, so it has to outlive the writer.
    OdbcPeriodStatements& s_;
    IntegerRowBatch dwords_;
    IntegerRowBatch sortIndex_;
    TextRowBatch names_;
};

// Deletes the period's rows of every table from first on (1 leaves the
// master row), each with StartTime bound as a parameter.
bool DeleteRows(SQLHDBC connection, uint32_t start, size_t first) {
    // Each table gets a statement of its own, and key lives until that statement has run, since
    // the binding holds its address. The table name is joined into the text because SQL takes no
    // parameter in that place. A failure stops the loop with the earlier tables already emptied,
    // so callers run this inside a transaction.
    const std::vector<OdbcTable>& tables = ODBCTableRegistry();
    for (size_t t = first; t < tables.size(); ++t) {
        OdbcStatement remove(connection);
        SQLBIGINT key = start;
        if (!remove.ok() || !remove.BindInteger(1, &key) ||
            !remove.ExecDirectChange(std::string("DELETE FROM ") + tables[t].name + " WHERE StartTime = ?",
                                     "SQLExecDirect"))
            return false;
    }
    return true;
}

// ---- Reading --------------------------------------------------------------

void ShowReadError(const char* text) { ShowReportError(kReadErrorTitle, text); }

// The copy is made with malloc and belongs to the entry it is put into. Null means that memory ran
// out, which the callers answer with kPeriodBad.
char* CopyText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Owns a row until its table takes it over, so an early return from Build does not leak it.
// tableNumber is the internal number, not the stored one.
struct RowDeleter {
    uint32_t tableNumber;
    void operator()(NameTableItem* row) const { NameTableItem_Destroy(row, tableNumber); }
};

// The rows of one period, grouped for the tables' rebuilding.
struct PeriodRows {
    PeriodRows()
        : summary(TableAt(kStreamOdbcSummaryTable)),
          names(TableAt(kStreamOdbcNameTable)),
          keys(TableAt(kStreamOdbcTopNameTable)),
          dwords(TableAt(kStreamOdbcDwordIntervalTable)),
          doubles(TableAt(kStreamOdbcDoubleIntervalTable)),
          sortIndex(TableAt(kStreamOdbcSortIndexTable)),
          engines(TableAt(kStreamOdbcSearchEngine)),
          keywords(TableAt(kStreamOdbcSearchKeyword)),
          serverCounts(TableAt(kStreamOdbcServerCounts)),
          subTable(TableAt(kStreamOdbcSubTable)) {}

    // Loads all ten tables before grouping, because the groups refer to rows by their number in
    // the loaded sets; loading a set again later would leave its group stale. packed applies to
    // every table alike. On false some sets may be filled, but no group has been built.
    bool Load(SQLHDBC c, uint32_t start, bool packed) {
        for (OdbcLoadedRows* rows : {&summary, &names, &keys, &dwords, &doubles, &sortIndex, &engines, &keywords,
                                 &serverCounts, &subTable})
            if (!(packed ? rows->LoadPacked(c, start) : rows->Load(c, start))) return false;
        // The column order here is the order in which OdbcRowGroup is given its two keys: the
        // summary is asked for by start and number, the names by number and start. Swapping one
        // side alone makes lookups miss.
        summaryBy = summary.GroupBy("StartTime", "SummaryTableType");
        namesBy = names.GroupBy("SummaryTableType", "StartTime");
        dwordsBy = dwords.GroupBy("SummaryTableType", "qvArrayOrder");
        doublesBy = doubles.GroupBy("SummaryTableType", "qvArrayOrder");
        sortIndexBy = sortIndex.GroupBy("SummaryTableType", "StartTime");
        enginesBy = engines.GroupBy("NameTableType", "NameTableIndex");
        keywordsBy = keywords.GroupBy("NameTableType", "NameTableIndex");
        serverCountsBy = serverCounts.GroupBy("NameTableType", "NameTableIndex");
        subTableBy = subTable.GroupBy("NameTableType", "NameTableIndex");
        // Key rows carry no table number, so the row position and the period's start make up the
        // pair.
        keysBy = keys.GroupBy("NameTableIndex", "StartTime");
        return true;
    }
    // Asked after Load and before a row is used. One value that does not fit its field makes the
    // whole period unreadable instead of being taken over altered.
    bool damaged() const {
        for (const OdbcLoadedRows* rows : {&summary, &names, &keys, &dwords, &doubles, &sortIndex, &engines, &keywords,
                                       &serverCounts, &subTable})
            if (rows->damaged()) return true;
        return false;
    }

    OdbcLoadedRows summary, names, keys, dwords, doubles, sortIndex, engines, keywords, serverCounts, subTable;
    OdbcLoadedRows::PairGroups summaryBy, namesBy, dwordsBy, doublesBy, sortIndexBy, enginesBy, keywordsBy, serverCountsBy,
        subTableBy, keysBy;
};

// Rebuilds the tables of a period from its rows into a block that the
// period file's table reader then checks.
class TableBuilder {
public:
    TableBuilder(const PeriodRows& rows, uint32_t start) : rows_(rows), start_(start) {}

    // kPeriodRead with the table filled, else kPeriodBad (the table then
    // holds what was made so far, freed by its owner).
    int Build(uint32_t number, SummaryTable* table) {
        const OdbcLoadedRows& summary = rows_.summary;
        // A table has exactly one summary row. With none or several there is no single set of
        // counts to measure the other rows against.
        const std::vector<uint32_t>& head = OdbcRowGroup(rows_.summaryBy, start_, number);
        if (head.size() != 1) {
            FleetbaseTrace("period rows: table %u has %zu summary rows", number, head.size());
            return kPeriodBad;
        }
        uint32_t h = head.front();
        uint32_t indexCount = 0;
        StoredTableHeader header = OdbcSummaryRowHeader(
            [&](const char* column) { return summary.Int(h, summary.column(column)); }, &indexCount);
        SummaryTable_TakeStoredLists(table, header);
        table->count = header.count;
        table->capacity = header.capacity;
        // Live and free rows together, added in 64 bits: two counts of 3,000,000,000 make
        // 6,000,000,000, which 32 bits cannot hold. freeCount is read after
        // SummaryTable_TakeStoredLists has been given the header, so that call has to stay ahead.
        uint64_t n = uint64_t{table->count} + table->freeCount;

        const OdbcLoadedRows& names = rows_.names;
        const std::vector<uint32_t>& nameRows = OdbcRowGroup(rows_.namesBy, number, start_);
        // Both comparisons come before anything of size n is allocated, so a wrong count in the
        // summary row cannot ask for more memory than the loaded rows justify. A surplus of rows
        // is shown as an error, a shortage only traced.
        if (nameRows.size() > n) {
            ShowReadError("Actual name table count is larger than expected count.");
            return kPeriodBad;
        }
        if (nameRows.size() < n) {
            FleetbaseTrace("period rows: table %u has %zu of its %llu rows", number, nameRows.size(),
                           static_cast<unsigned long long>(n));
            return kPeriodBad;
        }
        // at[p] becomes the loaded row for position p. There are exactly n rows, so if none lies
        // outside the range and none repeats a position, every place is filled and no -1 is left
        // for the loop below.
        std::vector<int64_t> at(static_cast<size_t>(n), -1);
        size_t order = names.column("qvArrayOrder");
        for (uint32_t r : nameRows) {
            uint32_t p = names.U(r, order);
            if (p >= n || at[p] >= 0) {
                FleetbaseTrace("period rows: table %u has rows at positions outside it or twice", number);
                return kPeriodBad;
            }
            at[p] = r;
        }
        uint32_t internal = InternalNumber(number);
        // With the room reserved, push_back below does not have to allocate, so it cannot throw
        // between the release of a row and its arrival in the table.
        table->items.reserve(static_cast<size_t>(n));
        for (uint64_t i = 0; i < n; ++i) {
            std::unique_ptr<NameTableItem, RowDeleter> row(NameTableItem_New(nullptr), RowDeleter{internal});
            if (!row) return kPeriodBad;
            int result = Row(number, internal, static_cast<uint32_t>(i), static_cast<uint32_t>(at[i]), row.get());
            if (result != kPeriodRead) return result;
            table->items.push_back(row.release());
        }

        const std::vector<uint32_t>& indexRows = OdbcRowGroup(rows_.sortIndexBy, number, start_);
        if (indexRows.size() > indexCount) {
            ShowReadError("Actual sort index count is larger than expected count.");
            return kPeriodBad;
        }
        // A position that is too high or comes twice is refused; one without a row keeps -1. A
        // table with a count of 0 gets no index at all, just as none is stored for it.
        if (table->count) {
            std::vector<int32_t> index(indexCount, -1);
            const OdbcLoadedRows& sorted = rows_.sortIndex;
            for (uint32_t r : indexRows) {
                uint32_t p = sorted.U(r, sorted.column("qvArrayOrder"));
                if (p >= indexCount || index[p] >= 0) return kPeriodBad;
                index[p] = static_cast<int32_t>(sorted.U(r, sorted.column("SortIndex")));
            }
            table->sortedIndex = std::move(index);
        }
        return kPeriodRead;
    }

private:
    // Fills one item from the loaded name row r. i is the item's position in its table, the number
    // under which its slots and sub-list entries are stored; the two can differ because rows may
    // be loaded in any order.
    int Row(uint32_t number, uint32_t internal, uint32_t i, uint32_t r, NameTableItem* row) {
        const OdbcLoadedRows& names = rows_.names;
        // Columns are looked up by name, so the order of these assignments is free, unlike the
        // order in which NameRow stores them.
        auto value = [&](const char* column) { return names.U(r, names.column(column)); };
        row->isOther = value("qvOverflow") != 0;
        row->isTop = value("qvTopFlag") != 0;
        row->isFree = value("qvDeleted") != 0;
        row->prev = OdbcLinkFromStored(value("qvPrevLink"));
        row->next = OdbcLinkFromStored(value("qvNextLink"));
        row->lastUse = OdbcCountFromStored(value("qvLastDateTime"));
        row->rowNumber = value("qvOriginalIndex");
        row->hits = value("qvTotalByHits");
        row->visits = value("qvTotalByUsers");
        row->transfers = value("qvNonCachedTotalByHits");
        row->bytes = ParseDoubleText(names.Text(r, names.column("qvTotalBytes")).c_str());
        row->lastPageIsForm = value("qvLastPageWasForm");
        row->lastPageTime = value("qvLastPageTime");
        row->lastPageRow = static_cast<int32_t>(value("qvLastPageEntryItem"));
        row->viewSeconds = value("qvTimeOnPages");
        row->viewCount = value("qvTimeOnPagesCount");
        row->flags = value("qvBanned");
        // Gathered here and handed over in one call, because the figures are not set as fields of
        // the item. If that call fails, so does the row.
        RowMediaFigures figures;
        figures.bufferTime = value("qvWaitTimes");
        figures.stat3Count = value("qvActions");
        figures.maxTotalClients = value("qvTotalClients");
        figures.packetsReceived = value("qvPacketsReceived");
        figures.packetsSent = value("qvPacketsSent");
        figures.packetsResent = value("qvPacketsResent");
        figures.bytes64 = static_cast<uint64_t>(ParseInt64Text(names.Text(r, names.column("qvBytesSent")).c_str()));
        figures.views = value("qvViewedHits");
        figures.viewedSeconds = value("qvViewedLength");
        figures.spare = value("qvBufferedLength");
        figures.clipLength = value("qvStreamLength");
        figures.returnCode = value("qvReturnCode");
        figures.cpuCount = value("qvCPUHits");
        figures.cpuSum = value("qvCPUUsage");
        figures.cpuMax = value("qvMaxUsage");
        figures.extra = value("qvErrorCount");
        figures.qualitySum = value("Quality");
        figures.qualityCount = value("QualityCount");
        row->visitCounted = value("qvHadStreamHits");
        if (!NameTableItem_SetFigures(row, figures)) return kPeriodBad;
        size_t nameColumn = names.column("qvString");
        // A null leaves the name unset, which keeps it apart from an empty name. The visit texts
        // below follow the same rule.
        if (!names.IsNull(r, nameColumn) && !NameTableItem_SetName(row, names.Text(r, nameColumn).c_str()))
            return kPeriodBad;
        const char* textColumns[kVisitTextCount] = {"qvEntryPage", "qvLastWebPage", "qvLastEntry", "qvBrowser",
                                                    "qvLastReferer"};
        for (uint32_t k = 0; k < kVisitTextCount; ++k) {
            size_t c = names.column(textColumns[k]);
            if (!names.IsNull(r, c) && !NameTableItem_SetText(row, k, names.Text(r, c).c_str())) return kPeriodBad;
        }

        // The per-slot arrays.
        const OdbcLoadedRows& dwords = rows_.dwords;
        for (uint32_t d : OdbcRowGroup(rows_.dwordsBy, number, i)) {
            uint32_t type = dwords.U(d, dwords.column("DataType"));
            SlotCounter* counter = type == kStreamOdbcHitSlots     ? &row->hitSlots
                                   : type == kStreamOdbcVisitSlots ? &row->visitSlots
                                                                   : nullptr;
            // A type that is none of the three slot kinds is skipped before its slot number is
            // looked at, so it cannot fail the row.
            if (!counter && type != kStreamOdbcBufferSlots) continue;
            uint32_t slot = dwords.U(d, dwords.column("IntervalNumber"));
            if (slot >= kSlots) {
                ShowReadError("Illegal value for interval number.");
                return kPeriodBad;
            }
            // Hides the lambda of the same name, but only inside this loop; the call after the
            // loop uses the lambda again.
            const uint32_t value = dwords.U(d, dwords.column("intervalValue"));
            if (counter) {
                counter->Set(slot, value);
                // A counter short of memory for the width the value needs
                // keeps its old value.
                if (counter->Get(slot) != value) return kPeriodBad;
            } else if (!NameTableItem_SetBufferSlot(row, slot, value)) {
                return kPeriodBad;
            }
        }
        return SubList(number, internal, i, value("qvTopNamesCount"), value("qvDetailsAllocCount"), row);
    }

    // The entries of a sub-list at their positions: each position of
    // 0..count-1 exactly once, else an empty answer.
    static std::vector<uint32_t> ByPosition(const OdbcLoadedRows& rows, const std::vector<uint32_t>& own,
                                            const char* column, uint32_t count, bool* ok) {
        // The verdict is in *ok; after a failure the vector is only partly filled and must not be
        // used. Equal sizes and no repeats together prove that no position is missing. With a
        // count of 3, rows at 0, 1, 1 fail at the second 1, and rows at 0, 1 fail by their number.
        std::vector<uint32_t> at(count, UINT32_MAX);
        *ok = own.size() == count;
        for (uint32_t r : own) {
            uint32_t p = rows.U(r, rows.column(column));
            if (!*ok || p >= count || at[p] != UINT32_MAX) {
                *ok = false;
                break;
            }
            at[p] = r;
        }
        return at;
    }

    // Called right after the entries are allocated. From then on they hang on the row, so a later
    // failure can simply return and leave them to the row's deleter.
    static void Attach(NameTableItem* row, void* entries, uint32_t count, int32_t capacity, SubEntryKind kind) {
        row->subEntries = entries;
        row->subCount = count;
        row->subCapacity = capacity;
        row->subKind = kind;
    }

    // Rebuilds what PeriodWriter::SubList stored. count and alloc come from the name row, so each
    // kind measures count against the entries found or against a fixed limit.
    int SubList(uint32_t number, uint32_t internal, uint32_t i, uint32_t count, uint32_t alloc, NameTableItem* row) {
        SubEntryKind kind = StoredKind(internal);
        // The normal case of a row without a sub-list, whatever kind its table stores.
        if (count == 0) return kPeriodRead;
        switch (kind) {
            case SubEntryKind::ServerCounts: {
                const OdbcLoadedRows& rows = rows_.serverCounts;
                const std::vector<uint32_t>& own = OdbcRowGroup(rows_.serverCountsBy, number, i);
                // Missing entries are expected, since counts of 0 are not stored, but their number
                // is bounded: with 3 rows found, a count up to 65539 is accepted. The zeroed array
                // then supplies the missing ones.
                if (count > own.size() + kMaxMissingEntries) return kPeriodBad;
                uint32_t* counts = static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t)));
                if (!counts) return kPeriodBad;
                Attach(row, counts, count, static_cast<int32_t>(count), SubEntryKind::ServerCounts);
                for (uint32_t r : own) {
                    uint32_t k = rows.U(r, rows.column("qvServerCountIndex"));
                    if (k >= count) return kPeriodBad;
                    counts[k] = rows.U(r, rows.column("qvServerCountValue"));
                }
                return kPeriodRead;
            }
            case SubEntryKind::SlotBytes: {
                if (count > kSlots) return kPeriodBad;
                // The array always has 32 entries, whatever the stored count, so a row at any
                // legal slot fits. The item's count becomes 32 as well.
                double* bytes = static_cast<double*>(std::calloc(kSlots, sizeof(double)));
                if (!bytes) return kPeriodBad;
                Attach(row, bytes, kSlots, static_cast<int32_t>(kSlots), SubEntryKind::SlotBytes);
                const OdbcLoadedRows& rows = rows_.doubles;
                for (uint32_t r : OdbcRowGroup(rows_.doublesBy, number, i)) {
                    if (rows.U(r, rows.column("DataType")) != kStreamOdbcWideValues) continue;
                    uint32_t slot = rows.U(r, rows.column("IntervalNumber"));
                    if (slot >= kSlots) {
                        ShowReadError("Illegal value for interval number.");
                        return kPeriodBad;
                    }
                    bytes[slot] = ParseDoubleText(rows.Text(r, rows.column("intervalValue")).c_str());
                }
                return kPeriodRead;
            }
            case SubEntryKind::SearchDetails: {
                bool engines = number == StreamTable::TopSearchEngines || number == StreamTable::TopSearchKeyPhrases;
                const OdbcLoadedRows& rows = engines ? rows_.engines : rows_.keywords;
                bool ok = false;
                std::vector<uint32_t> at = ByPosition(rows, OdbcRowGroup(engines ? rows_.enginesBy : rows_.keywordsBy, number, i),
                                                      "qvSubTableOrder", count, &ok);
                if (!ok) {
                    FleetbaseTrace("period rows: a search row of table %u lacks details it counts", number);
                    return kPeriodBad;
                }
                SearchDetail** entries = static_cast<SearchDetail**>(std::calloc(count, sizeof(SearchDetail*)));
                if (!entries) return kPeriodBad;
                // The count starts at 0 and grows as entries are put in place, so it does not
                // cover an empty pointer. It is raised before the name is copied: if that copy
                // fails, the entry is already counted as part of the row.
                Attach(row, entries, 0, static_cast<int32_t>(count), SubEntryKind::SearchDetails);
                size_t text = rows.column(engines ? "Keyword" : "Engine");
                for (uint32_t k = 0; k < count; ++k) {
                    SearchDetail* entry = new (std::nothrow) SearchDetail{};
                    if (!entry) return kPeriodBad;
                    entries[k] = entry;
                    ++row->subCount;
                    entry->hits = rows.U(at[k], rows.column("qvHits"));
                    entry->visits = rows.U(at[k], rows.column("qvSessions"));
                    if (!(entry->name = CopyText(rows.Text(at[k], text)))) return kPeriodBad;
                }
                return kPeriodRead;
            }
            case SubEntryKind::TextCounts: {
                const OdbcLoadedRows& rows = rows_.subTable;
                bool ok = false;
                std::vector<uint32_t> at =
                    ByPosition(rows, OdbcRowGroup(rows_.subTableBy, number, i), "qvSubTableOrder", count, &ok);
                if (!ok) {
                    FleetbaseTrace("period rows: a row of table %u lacks entries it counts", number);
                    return kPeriodBad;
                }
                // Gives back the spare room that was stored, within a limit. 10 entries with 20
                // stored get 20; with 100000 stored, which is more than 10 + 65536, they get 10.
                uint64_t capacity = std::max<uint64_t>(count, alloc);
                if (capacity > count + kMaxMissingEntries) capacity = count;
                TextCount* entries =
                    static_cast<TextCount*>(std::calloc(static_cast<size_t>(capacity), sizeof(TextCount)));
                if (!entries) return kPeriodBad;
                // These entries lie in the array itself and are counted only once their text is in
                // place, so a failed copy leaves the last entry uncounted and with nothing to
                // free.
                Attach(row, entries, 0, static_cast<int32_t>(capacity), SubEntryKind::TextCounts);
                for (uint32_t k = 0; k < count; ++k) {
                    if (!(entries[k].text = CopyText(rows.Text(at[k], rows.column("qvString"))))) return kPeriodBad;
                    entries[k].count = rows.U(at[k], rows.column("qvSubTableHits"));
                    ++row->subCount;
                }
                return kPeriodRead;
            }
            case SubEntryKind::KeyLists: {
                if (count > kSubKeyListCount) return kPeriodBad;
                const OdbcLoadedRows& rows = rows_.keys;
                // Pairs of order and key, gathered per list first, because the rows may come in
                // any sequence and the length of a list must be known before its array is made.
                std::vector<std::vector<std::pair<uint32_t, uint32_t>>> lists(kSubKeyListCount);
                for (uint32_t r : OdbcRowGroup(rows_.keysBy, i, start_)) {
                    uint32_t l = rows.U(r, rows.column("NameTableType"));
                    uint32_t key = rows.U(r, rows.column("TopNameValue"));
                    // The same 16-bit limit as in writing, but here a key beyond it fails the
                    // period instead of being left out.
                    if (l >= count || (l != kWideKeyList && key > 0xFFFF)) {
                        FleetbaseTrace("period rows: a key of visitor %u does not fit its list", i);
                        return kPeriodBad;
                    }
                    lists[l].emplace_back(rows.U(r, rows.column("qvArrayOrder")), key);
                }
                SubKeyList* made = new (std::nothrow) SubKeyList[kSubKeyListCount];
                if (!made) return kPeriodBad;
                // The row gets all kSubKeyListCount lists even when the stored count is smaller;
                // those without rows are given no keys.
                Attach(row, made, kSubKeyListCount, static_cast<int32_t>(kSubKeyListCount), SubEntryKind::KeyLists);
                for (uint32_t l = 0; l < kSubKeyListCount; ++l) {
                    auto& list = lists[l];
                    if (list.empty()) continue;
                    // Stable, so keys with the same stored order keep the sequence in which they
                    // were loaded.
                    std::stable_sort(list.begin(), list.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
                    uint32_t n = static_cast<uint32_t>(list.size());
                    // Rounds up to a multiple of 16 that leaves at least one place free: 15 keys
                    // get 16 places, 16 keys get 32.
                    int32_t capacity = static_cast<int32_t>((n / 16 + 1) * 16);
                    made[l].keys = static_cast<int32_t*>(std::calloc(static_cast<size_t>(capacity), sizeof(int32_t)));
                    if (!made[l].keys) return kPeriodBad;
                    made[l].capacity = capacity;
                    for (uint32_t k = 0; k < n; ++k) made[l].keys[k] = static_cast<int32_t>(list[k].second);
                    made[l].count = n;
                }
                return kPeriodRead;
            }
            default: return kPeriodBad;  // a count for a table that keeps no sub-lists
        }
    }

    const PeriodRows& rows_;
    uint32_t start_;
};

// The block's fields of the template row and its arrays; kPeriodRead or
// kPeriodBad.
int ReadBlock(const OdbcLoadedRows& record, const PeriodRows& rows, TemplateTables* b) {
    // Reads row 0 only, so the caller must have made sure that the record has its one row. Fields
    // of the block not assigned here keep what they held, which is why the caller resets it first.
    auto value = [&](const char* column) { return record.U(0, record.column(column)); };
    b->dayStart = value("TodayDateTime");
    const std::string& today = record.Text(0, record.column("Today"));
    std::memset(b->dayText, 0, sizeof b->dayText);
    // At most kDayTextSize - 1 bytes are copied over the cleared array, so a terminator always
    // remains.
    std::memcpy(b->dayText, today.data(), CutToWidth(today.c_str(), kDayTextSize - 1));
    b->dayHits = value("TodaysHits");
    b->dayVisits = value("TodaysUsers");
    b->dayKept1 = value("UserSessionsTimeCount");
    b->dayKept2 = value("UserSessionsTime");
    b->pageViews = value("DocumentHits");
    b->keptCounter1 = value("FormHits");
    b->keptCounter2 = value("FailedFormHits");
    b->furtherCounter = value("TotalStreamsRequested");
    b->packetsSent = value("TotalPacketsSent");
    b->packetsResent = value("TotalPacketsResent");
    b->bufferTime = value("TimeWaitedForStream");
    b->hitsWithoutClientOs = value("NoClientInfoHits");
    b->maxTotalClients = value("MaxConcurrentUsers");
    b->playedSeconds = value("SecondsOfMediaSent");
    b->playedSecondsWithoutLength = value("SecondsOfLiveMediaSent");
    b->qualitySum = value("Quality");
    b->qualityCount = value("QualityCount");
    const char* server[] = {"Failed500", "Failed501", "Failed502", "Failed503"};
    for (int k = 0; k < 4; ++k) b->serverErrors[k] = value(server[k]);
    const char* client[] = {"Failed400", "Failed401", "Failed402", "Failed403", "Failed404"};
    for (int k = 0; k < 5; ++k) b->clientErrors[k] = value(client[k]);
    b->total64 = static_cast<uint64_t>(ParseInt64Text(record.Text(0, record.column("TotalBytesSent")).c_str()));

    uint32_t* arrays[] = {b->visitsBySlot,       b->domesticHitsBySlot, b->foreignHitsBySlot,
                          b->unknownCountryHitsBySlot, b->hitsBySlot, b->homePageHitsBySlot,
                          b->furtherBySlot,      b->failedHitsBySlot,   b->otherMethodBySlot};
    // Zero slots have no rows, so every array has to begin at zero before the stored values are
    // laid over it.
    for (uint32_t* array : arrays) std::memset(array, 0, kSlots * sizeof(uint32_t));
    std::fill(std::begin(b->bytesBySlot), std::end(b->bytesBySlot), 0.0);
    std::fill(std::begin(b->keptCounts), std::end(b->keptCounts), uint64_t{0});
    const OdbcLoadedRows& d = rows.dwords;
    for (uint32_t r : OdbcRowGroup(rows.dwordsBy, kStreamOdbcBlockArrays, kStreamOdbcBlockArrays)) {
        uint32_t type = d.U(r, d.column("DataType"));
        uint32_t slot = d.U(r, d.column("IntervalNumber"));
        // 8 is the last position in arrays, so this test guards the index used below. It stands
        // before the slot test, so a row of another type is ignored and not treated as an error.
        if (type > 8) continue;
        if (slot >= kSlots) {
            ShowReadError("Illegal value for interval number.");
            return kPeriodBad;
        }
        arrays[type][slot] = d.U(r, d.column("intervalValue"));
    }
    const OdbcLoadedRows& f = rows.doubles;
    for (uint32_t r : OdbcRowGroup(rows.doublesBy, kStreamOdbcBlockArrays, kStreamOdbcBlockArrays)) {
        uint32_t type = f.U(r, f.column("DataType"));
        if (type != kStreamOdbcBlockBytes && type != kStreamOdbcWideValues) continue;
        uint32_t slot = f.U(r, f.column("IntervalNumber"));
        if (slot >= kSlots) {
            ShowReadError("Illegal value for interval number.");
            return kPeriodBad;
        }
        const char* text = f.Text(r, f.column("intervalValue")).c_str();
        // Both figures are stored as text in the same table. The type decides whether the text is
        // read as a double for the bytes or as a 64-bit integer for the counts.
        if (type == kStreamOdbcBlockBytes)
            b->bytesBySlot[slot] = ParseDoubleText(text);
        else
            b->keptCounts[slot] = static_cast<uint64_t>(ParseInt64Text(text));
    }
    return kPeriodRead;
}

// Frees a block's tables on every way out.
struct BlockTables {
    TemplateTables block;
    ~BlockTables() { TemplateTables_FreeTables(&block); }
};

}  // namespace

// Replaces everything stored for the period with the block's content. kStreamOdbcWritten is
// returned only after a commit; with kStreamOdbcNotWritten the rows stored before are still there.
int WriteStreamODBCTables(FleetbaseDatabase* database, TemplateTables* block, const FleetbasePeriodEntry& entry) {
    ODBCResultsConnection* state = ODBCStateOf(database);
    if (!state || state->connection.handle == SQL_NULL_HDBC || !block) return kStreamOdbcNotWritten;
    SQLHDBC connection = state->connection.handle;
    // The first step that failed. Null at the end is the only sign of success.
    const char* failed = nullptr;
    try {
        // Deletes, inserts and the master row: all or nothing.
        OdbcTransaction transaction(connection);
        // Created after the transaction and therefore destroyed before it, so the statements are
        // gone by the time an uncommitted transaction ends. The same holds for the writer, which
        // refers to s.
        OdbcPeriodStatements s(connection, entry.Start);
        const OdbcDbms dbms = state->connection.dbms;
        PeriodWriter writer(s, dbms == OdbcDbms::SQLite || dbms == OdbcDbms::PostgreSQL);
        // Keeps the first failure only. The && chain below stops at it, so no later step runs, and
        // the value of the chain itself is not needed.
        auto step = [&failed](bool ok, const char* what) {
            if (!ok && !failed) failed = what;
            return ok;
        };
        // Every number below StreamTable::kCount gets a summary row, from an empty table where the
        // block has none, to match the number in the template row. A cancel noticed in here is
        // traced as a failure of the tables, not as "cancelled".
        auto tables = [&]() {
            SummaryTable empty;
            if (block->tables)
                for (uint32_t t = 0; t < StreamTable::kCount; ++t)
                    if (!writer.Table(t < block->tableCount ? block->tables[t] : empty, t)) return false;
            if (block->visitorTable && !writer.Table(*block->visitorTable, kStreamOdbcVisitorTable)) return false;
            return true;
        };
        // The order matters. Old rows go before new ones come, Flush follows the last call that
        // can hold rows back, and the cancel test is the last chance to stop before the master row
        // and the commit. The delete begins one table after the master table, because
        // ReplaceODBCMasterRow deals with that row.
        step(transaction.ok(), "the transaction cannot start") &&
            step(DeleteRows(connection, entry.Start, kStreamOdbcMasterTable + 1), "the old rows cannot be deleted") &&
            step(s.PrepareInserts(), "the inserts cannot be prepared") && step(tables(), "the tables") &&
            step(writer.Block(*block), "the template row") && step(writer.Flush(), "the tables") &&
            step(!ODBCPeriodCancelled(), "cancelled") &&
            step(ReplaceODBCMasterRow(state, entry), "the master row") && step(transaction.Commit(), "the commit");
    } catch (const std::bad_alloc&) {
        failed = "out of memory";
    }
    if (failed) {
        FleetbaseTrace("period %s: the write to the data source failed (%s) and was rolled back",
                       PeriodLabel(entry.Start).c_str(), failed);
        return kStreamOdbcNotWritten;
    }
    // Noted only after the commit, so what the database remembers does not run ahead of what is
    // stored.
    NoteODBCPeriodStored(database, entry.Start);
    return kStreamOdbcWritten;
}

// Fills the caller's block from the stored period. The block is not touched until everything has
// been read and checked, so after kPeriodBad, kPeriodEmpty or a cancel it is as it was.
int ReadStreamODBCTables(FleetbaseDatabase* database, TemplateTables* block, uint32_t periodStart) {
    ODBCResultsConnection* state = ODBCStateOf(database);
    if (!state || state->connection.handle == SQL_NULL_HDBC || !block) return kPeriodBad;
    SQLHDBC connection = state->connection.handle;
    // Every table of the day as one committed state.
    OdbcReadSnapshot snapshot(connection);
    try {
        // The template row is loaded first. Without one the period is empty and the other tables
        // need not be read; more than one is refused, since ReadBlock would take the first and
        // ignore the rest.
        OdbcLoadedRows record(TableAt(kStreamOdbcTemplateTable));
        const bool packed = state->connection.dbms == OdbcDbms::SQLite;
        if (!(packed ? record.LoadPacked(connection, periodStart) : record.Load(connection, periodStart)))
            return kPeriodBad;
        if (record.rows() == 0) return kPeriodEmpty;
        if (record.rows() > 1 || record.damaged()) return kPeriodBad;
        PeriodRows rows;
        if (!rows.Load(connection, periodStart, packed)) return kPeriodBad;
        if (rows.damaged()) {
            FleetbaseTrace("period rows of %s: a value does not fit its field", PeriodLabel(periodStart).c_str());
            return kPeriodBad;
        }

        // The block and its tables as the rows give them.
        BlockTables built;
        TemplateTables& b = built.block;
        // Has to come before the first return below, because the destructor of built frees the
        // tables through this block's pointers.
        TemplateTables_Reset(&b);
        if (ReadBlock(record, rows, &b) != kPeriodRead) return kPeriodBad;
        uint32_t storedTables = record.U(0, record.column("TopTablesCount"));
        bool hasTables = record.U(0, record.column("TopTablesPtr")) != 0;
        bool hasVisitors = record.U(0, record.column("TopUsersPtr")) != 0;
        TableBuilder builder(rows, periodStart);
        if (hasTables) {
            if (storedTables > StreamTable::kCount) return kPeriodBad;
            // At least one table is allocated, so a period that has tables but a count of 0 still
            // ends up with a pointer that is not null.
            b.tables = SummaryTable_NewArray(storedTables ? storedTables : 1);
            if (!b.tables) return kPeriodBad;
            // Set before a table is filled, so that after a failed Build the destructor of built
            // knows the size of the whole array.
            b.tableCount = storedTables;
            for (uint32_t t = 0; t < storedTables; ++t) {
                if (builder.Build(t, &b.tables[t]) != kPeriodRead) return kPeriodBad;
                if (ODBCPeriodCancelled()) return kStreamOdbcReadCancelled;
            }
        }
        if (hasVisitors) {
            b.visitorTable = SummaryTable_NewArray(1);
            if (!b.visitorTable) return kPeriodBad;
            if (builder.Build(kStreamOdbcVisitorTable, b.visitorTable) != kPeriodRead) return kPeriodBad;
            if (ODBCPeriodCancelled()) return kStreamOdbcReadCancelled;
        }

        // Checked and rebuilt by the period file's reader.
        StreamPeriodImage image;
        image.out.PutZeros(4);  // no part stands at 0
        // Kept in step with the four bytes just put.
        image.offset = 4;
        uint32_t blockRef = 0;
        if (!TemplateTables_WriteTables(image, &b, &blockRef)) {
            FleetbaseTrace("period rows of %s: %s", PeriodLabel(periodStart).c_str(), image.error.c_str());
            return kPeriodBad;
        }
        ByteReader in(image.bytes.data(), image.bytes.size());
        // A second block, filled from the image. built keeps the first one, and each frees its own
        // tables on return.
        BlockTables read;
        uint32_t tableCount = 0, descriptorsRef = 0, visitorRef = 0;
        if (!ReadStreamTemplateTables(in, blockRef, &read.block, &tableCount, &descriptorsRef, &visitorRef) ||
            !TemplateTables_LoadTables(in, tableCount, descriptorsRef, visitorRef, &read.block)) {
            FleetbaseTrace("period rows of %s do not make sound tables", PeriodLabel(periodStart).c_str());
            return kPeriodBad;
        }
        // The record's day figures the data source does not keep are those
        // of a new period.
        TemplateTables& r = read.block;
        // No step from here on reports a failure. The caller's old tables are freed, the block is
        // copied flat, and the table pointers left in r are cleared so that its destructor does
        // not free what the caller now owns.
        TemplateTables_FreeTables(block);
        *block = r;
        r.tables = nullptr;
        r.visitorTable = nullptr;
        r.tableCount = 0;
        return kPeriodRead;
    } catch (const std::bad_alloc&) {
        return kPeriodBad;
    }
}

// The context's block is reset after a failed write as well as after a good one, so a caller
// cannot just try again with the same context.
int WriteODBCPeriod(FleetbaseDatabase* database, AnalysisContext* context, const FleetbasePeriodEntry& entry) {
    if (!context) return kStreamOdbcNotWritten;
    TemplateTables& block = context->templateTables;
    int result = WriteStreamODBCTables(database, &block, entry);
    TemplateTables_FreeDescriptors(&block);
    TemplateTables_Reset(&block);
    return result;
}

// A missing context counts as a bad period and not as an empty one.
int ReadODBCPeriod(FleetbaseDatabase* database, AnalysisContext* context, const FleetbasePeriodEntry& entry) {
    if (!context) return kPeriodBad;
    return ReadStreamODBCTables(database, &context->templateTables, entry.Start);
}

int ReadOdbcPeriodRows(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry, AnalysisContext* context,
                       int) {
    int read = ReadODBCPeriod(database, context, entry);
    // An entry with an analysis time should have rows, so finding none becomes kPeriodCannotOpen.
    // For an entry never analysed, kPeriodEmpty is the right answer and stands. The last parameter
    // is not used.
    return read == kPeriodEmpty && entry.LastAnalysed != 0 ? kPeriodCannotOpen : read;
}

// The same read with its parameters in another order. mode is passed on but has no effect there.
int ReadStreamODBCContextPeriod(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database,
                                AnalysisContext* context, int mode) {
    return ReadOdbcPeriodRows(database, entry, context, mode);
}

// Turns the result code into a bool and, on failure, a message. error may be null and is left
// alone on success. The message can say that the earlier day is kept because a failed write is
// rolled back.
bool WriteOdbcPeriodRows(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry, AnalysisContext* context,
                         std::string* error) {
    bool ok = WriteODBCPeriod(database, context, entry) == kStreamOdbcWritten;
    if (!ok && error)
        *error = "the period of " + PeriodLabel(entry.Start) +
                 " could not be written to the results database's data source; the day stored before is kept";
    return ok;
}

// extend is handed through as given, whereas ODBC_AddMasterRows fixes it at 1.
int ODBC_ReadMasterEntries(FleetbaseDatabase* database, uint32_t start, uint32_t end, int extend) {
    return EnsureODBCMasterRange(database, start, end, extend);
}

int ODBC_AddMasterRows(FleetbaseDatabase* database, uint32_t start, uint32_t end) {
    return EnsureODBCMasterRange(database, start, end, 1);
}

int ODBC_ReadNextMasterEntry(FleetbaseDatabase* database, FleetbasePeriodEntry* out) {
    return ReadNextODBCEntry(database, out);
}

// Removes the period from every table, the master row included, unlike the delete before a write.
// Returns 1 after the commit, and 0 when there is no connection or a step fails.
int ODBC_DeletePeriodRows(FleetbaseDatabase* database, uint32_t start) {
    ODBCResultsConnection* state = ODBCStateOf(database);
    if (!state || state->connection.handle == SQL_NULL_HDBC) return 0;
    SQLHDBC connection = state->connection.handle;
    {
        // The braces end the transaction before the master range is asked for again below.
        OdbcTransaction transaction(connection);
        if (!transaction.ok() || !DeleteRows(connection, start, kStreamOdbcMasterTable) || !transaction.Commit())
            return 0;
    }
    // The result is not looked at: the rows are gone by now, so the delete counts as done either
    // way.
    EnsureODBCMasterRange(database, 0, 0, 0);
    return 1;
}

ZAN_NAMESPACE_END
