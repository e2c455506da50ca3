// The web engine's periods in a data source; the streaming-media engine
// stores periods of its own form.
#include "webresults/OdbcPeriod.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "commerce/ROIAnalysisRun.h"
#include "customanalysis/QueryAnalysis.h"
#include "customanalysis/QueryPairHandOn.h"
#include "webanalysis/PathStepCode.h"
#include "analysis/ReportTableDescriptors.h"
#include "webanalysis/StoredTables.h"
#include "foundation/HostTexts.h"
#include "foundation/StringHelpers.h"
#include "resultsdb/OdbcLoadedRows.h"
#include "resultsdb/OdbcResultsDatabase.h"
#include "webresults/PeriodContext.h"
#include "webresults/CommerceRows.h"
#include "webresults/QueryPairRows.h"

ZAN_NAMESPACE_BEGIN

using qv::odbc::OdbcSucceeded;

namespace {

constexpr const char* kReadErrorTitle = "Reading ODBC Tables Error";
constexpr const char* kNewerVersionText =
    "Fleetbase database was made by a newer version of Quorvane. It cannot be analyzed by this version of Quorvane";
// 1024 is written as "0400" in the Today prefix. From this version on, key list values carry the
// carry-over bit; below it they are taken without that test, and the path step lists are converted
// by PathStepCode_FromStored.
constexpr uint32_t kFirstVersionWithSplitLists = 1024;
// The record's Today text is cut so that the prefixed text fits its column.
constexpr size_t kStoredDayTextMax = 53;
// A row's sub-entries beyond the rows stored for it are made as empty
// records; more than this many is not a row of ours.
constexpr uint64_t kMaxMissingSubEntries = 1 << 16;

const OdbcTable& TableAt(size_t index) { return ODBCTableRegistry()[index]; }

// Keeps the low 32 bits, so an unsigned value that the database hands back as negative is
// restored: -1 becomes 0xFFFFFFFF.
uint32_t U32(int64_t value) { return static_cast<uint32_t>(value); }

// The internal number of a stored table number (sub-entry kinds and the
// release of rows go by it).
uint32_t InternalNumber(uint32_t stored) {
    // Only the two visitor tables have a stored number that differs; report tables use the same
    // number in both places.
    if (stored == kOdbcVisitorTableNumber) return kVisitorTableNumber;
    if (stored == kOdbcCarryOverTableNumber) return kCarryOverVisitorTableNumber;
    return stored;
}

// ---- Writing --------------------------------------------------------------

class PeriodWriter {
public:
    // Both arguments are kept as references and have to outlive the writer.
    PeriodWriter(OdbcPeriodStatements& s, const OdbcPeriodAnalyses& analyses) : s_(s), analyses_(analyses) {}

    // Writes one table: for each row its visitor state, sub-entries and slots before its name row,
    // then the sort index, then the summary row. The position in table.items is the key that ties
    // these rows together and must not change while this runs. False at the first failed insert or
    // a cancel; the caller's transaction then discards what was written.
    bool Table(const SummaryTable& table, uint32_t number) {
        const std::vector<int32_t>* index = SummaryTable_SortedIndex(&table);
        if (!index) return false;
        bool carryOver = number == kOdbcCarryOverTableNumber;
        bool visitors = carryOver || number == kOdbcVisitorTableNumber;
        for (size_t i = 0; i < table.items.size(); ++i) {
            const NameTableItem& row = *table.items[i];
            uint32_t r = static_cast<uint32_t>(i);
            // True only when the row has a state and there is a callback to store it. The same
            // flag is stored in the name row below, so the reader asks for a state exactly where
            // one was written.
            bool state = visitors && NameTableItem_VisitorState(&row) && analyses_.writeVisitorState;
            // Both visitor tables number their rows from 0. The bit keeps the state of carry-over
            // row 5 apart from that of visitor row 5.
            if (state && !analyses_.writeVisitorState(s_, r | (carryOver ? kOdbcCarryOverBit : 0), row)) return false;
            if (!SubEntries(row, number, r, carryOver)) return false;
            if (!Slots(row, number, r)) return false;
            // For the visitor tables the visits column holds the has-state flag instead of a visit
            // count; RowFields and Read undo this.
            if (!NameRow(row, number, r, visitors ? (state ? 1u : 0u) : row.visits)) return false;
            if (ODBCPeriodCancelled()) return false;
        }
        uint32_t indexed = 0;
        // A table that counts no rows stores no index and an index size of 0, which makes the
        // reader skip the index too.
        if (table.count > 0) {
            for (size_t p = 0; p < index->size(); ++p) {
                s_.Row(kOdbcSortIndexTable).Int(number).Int(static_cast<int64_t>(p)).Int(U32((*index)[p]));
                if (!s_.Insert(kOdbcSortIndexTable, "Write SortIndex Table")) return false;
            }
            indexed = static_cast<uint32_t>(index->size());
        }
        // Written last because it records how many index entries were stored.
        FillOdbcSummaryRow(s_.Row(kOdbcSummaryTable), number, table, indexed);
        return s_.Insert(kOdbcSummaryTable, "Write SummaryTable");
    }

    // The record's per-slot arrays and doubles, then its row.
    bool Record(const TemplateTables& b) {
        // The position in this array becomes the DataType of the stored rows. ReadODBCPeriodTables
        // has the same list in the same order; changing one without the other would put counts
        // into the wrong array.
        const uint32_t* arrays[] = {b.visitsBySlot,       b.domesticHitsBySlot, b.foreignHitsBySlot,
                                    b.numericHitsBySlot,  b.hitsBySlot,         b.homePageHitsBySlot,
                                    b.cachedHitsBySlot,   b.failedHitsBySlot,   b.otherMethodBySlot};
        for (int type = 0; type < 9; ++type)
            if (!DwordSlots(kOdbcRecordArraysNumber, kOdbcRecordArraysNumber, type, arrays[type])) return false;
        if (!DoubleSlots(kOdbcRecordArraysNumber, kOdbcRecordArraysNumber, kOdbcRecordBytes, b.bytesBySlot, 32))
            return false;
        // Holds the four hex digits, the two colons, at most kDayTextSize bytes of text and the
        // terminating zero: 4 + 2 + kDayTextSize + 1, within kDayTextSize + 8.
        char today[kDayTextSize + 8];
        // A version of 1024 gives "0400::" followed by the day's text, at most 6 + 53 = 59 bytes.
        // strnlen bounds the copy, so dayText need not be terminated, and ParseStoredToday splits
        // the two parts again.
        std::snprintf(today, sizeof today, "%04x::%.*s", kStoredFormVersion & 0xFFFFu,
                      static_cast<int>(CutToWidth(std::string(b.dayText, strnlen(b.dayText, kDayTextSize)).c_str(),
                                                  kStoredDayTextMax)),
                      b.dayText);
        // The values go in by position, so their order has to follow the table's columns. The last
        // three tell the reader how many report tables were stored and whether there were report
        // tables and a visitor table at all.
        s_.Row(kOdbcTemplateTable)
            .Int(b.dayStart)
            .Text(today)
            .Int(b.dayHits)
            .Int(b.dayVisits)
            .Int(b.timedVisits)
            .Int(b.visitSeconds)
            .Int(b.pageViews)
            .Int(b.formSubmissions)
            .Int(b.failedFormSubmissions)
            .Int(b.status500Count)
            .Int(b.status501Count)
            .Int(b.status502Count)
            .Int(b.status503Count)
            .Int(b.status400Count)
            .Int(b.status401Count)
            .Int(b.status402Count)
            .Int(b.status403Count)
            .Int(b.status404Count)
            .Int(kReportTableCount)
            .Int(b.tables ? 1 : 0)
            .Int(b.visitorTable ? 1 : 0);
        return s_.Insert(kOdbcTemplateTable, "Write TemplateTable");
    }

private:
    // Takes 32 values and stores only those that are not 0. The reader starts from zeroed slots,
    // so a missing row and a 0 mean the same. The pair of number and order says whose slots they
    // are: a table and row, or the record's own number twice.
    bool DwordSlots(uint32_t number, uint32_t order, int type, const uint32_t* values) {
        for (int k = 0; k < 32; ++k) {
            if (values[k] == 0) continue;
            s_.Row(kOdbcDwordIntervalTable).Int(number).Int(order).Int(type).Int(k).Int(values[k]);
            if (!s_.Insert(kOdbcDwordIntervalTable, "Write DwordInterval Table")) return false;
        }
        return true;
    }

    bool DoubleSlots(uint32_t number, uint32_t order, int type, const double* values, uint32_t n) {
        // Arrays shorter than 32 stop at n; anything past slot 31 is not stored, as the reader
        // refuses such slot numbers.
        for (uint32_t k = 0; k < n && k < 32; ++k) {
            if (values[k] == 0) continue;
            // Doubles are stored as text; ParseDoubleText turns them back on reading. A value that
            // cannot be formatted fails the write.
            char text[kNumberTextSize];
            if (!FormatDoubleText(values[k], text)) return false;
            s_.Row(kOdbcDoubleIntervalTable).Int(number).Int(order).Int(type).Int(k).Text(text);
            if (!s_.Insert(kOdbcDoubleIntervalTable, "Write DoubleInterval Table")) return false;
        }
        return true;
    }

    // Unpacks the two slot counters of a row. They share a table and are told apart by DataType.
    bool Slots(const NameTableItem& row, uint32_t number, uint32_t r) {
        uint32_t values[32];
        row.hitSlots.GetAll(values);
        if (!DwordSlots(number, r, kOdbcHitSlots, values)) return false;
        row.visitSlots.GetAll(values);
        return DwordSlots(number, r, kOdbcVisitSlots, values);
    }

    // The visits value comes from the caller, as it is a flag for visitor tables. A row without
    // sub-entries stores a count of 0 whatever subCount says, so that the reader does not look for
    // any.
    bool NameRow(const NameTableItem& row, uint32_t number, uint32_t r, uint32_t visits) {
        char bytes[kNumberTextSize];
        if (!FormatDoubleText(row.bytes, bytes)) return false;
        FillOdbcNameRowHead(s_.Row(kOdbcNameTable), number, r, row, visits, bytes)
            .Int(row.subEntries ? row.subCount : 0)
            .TextOrNull(row.name)
            .Int(row.flags);
        return s_.Insert(kOdbcNameTable, "Write NameTable");
    }

    // The row's subKind decides which table receives the sub-entries and how they are keyed: by
    // table number and row position, by row position alone, or by the row's name. Nothing to store
    // counts as success.
    bool SubEntries(const NameTableItem& row, uint32_t number, uint32_t r, bool carryOver) {
        if (!row.subEntries || row.subCount == 0) return true;
        const char* name = row.name ? row.name : "";
        switch (row.subKind) {
            case SubEntryKind::None:
            case SubEntryKind::TextCounts: return true;  // never held by this engine's rows
            case SubEntryKind::ServerCounts: {
                const uint32_t* counts = static_cast<const uint32_t*>(row.subEntries);
                for (uint32_t k = 0; k < row.subCount; ++k) {
                    // Zero counts are left out; since k is stored as well, the reader puts the
                    // others back at their places and fills the gaps with 0.
                    if (counts[k] == 0) continue;
                    s_.Row(kOdbcServerCountsTable).Int(number).Int(r).Int(k).Int(counts[k]);
                    if (!s_.Insert(kOdbcServerCountsTable, "Write ServerCountsTable")) return false;
                }
                return true;
            }
            case SubEntryKind::SlotBytes:
                return DoubleSlots(number, r, kOdbcRowBytes, static_cast<const double*>(row.subEntries), row.subCount);
            case SubEntryKind::PathSteps: {
                // The namespace is needed because the member function SubEntries hides the free
                // function of that name.
                const SubEntry* const* steps = zan::SubEntries(&row);
                for (uint32_t k = 0; k < row.subCount; ++k) {
                    const SubEntry& e = *steps[k];
                    char bytes[kNumberTextSize];
                    if (!FormatDoubleText(e.value, bytes)) return false;
                    // Here the row position comes before the table number, the reverse of the slot
                    // and server count rows.
                    s_.Row(kOdbcSubTable).Int(r).Int(number).Int(k).Int(e.hits).Int(e.users).Int(e.time).Text(bytes).Text(
                        e.name ? e.name : "");
                    if (!s_.Insert(kOdbcSubTable, "Write SubTable")) return false;
                }
                return true;
            }
            case SubEntryKind::SearchDetails: {
                auto* const* details = static_cast<SearchDetail* const*>(row.subEntries);
                bool keywordRow = number == TopSearchKeywords || number == TopSearchKeyPhrases;
                // Keywords and engines tables store 1, the two phrase tables 2. Single words and
                // phrases share a database table, and this value keeps a one-word phrase apart
                // from the keyword of the same text.
                int wordOrPhrase = number == TopSearchKeywords || number == TopSearchEngines ? 1 : 2;
                for (uint32_t k = 0; k < row.subCount; ++k) {
                    const SearchDetail& d = *details[k];
                    const char* text = d.name ? d.name : "";
                    // A keyword row lists engines and an engine row lists keywords, so the two go
                    // to different tables. In both the detail's text comes first and the row's own
                    // name third. No row position is stored: the reader finds the details by name
                    // and takes them in turn.
                    if (keywordRow) {
                        s_.Row(kOdbcSearchEngineTable).Text(text).Int(wordOrPhrase).Text(name).Int(d.hits).Int(d.visits);
                        if (!s_.Insert(kOdbcSearchEngineTable, "Write Engine Detail")) return false;
                    } else {
                        s_.Row(kOdbcSearchKeywordTable).Text(text).Int(wordOrPhrase).Text(name).Int(d.hits).Int(d.visits);
                        if (!s_.Insert(kOdbcSearchKeywordTable, "Write Keyword Detail")) return false;
                    }
                }
                return true;
            }
            case SubEntryKind::QueryValues: {
                auto* const* values = static_cast<QueryValueEntry* const*>(row.subEntries);
                for (uint32_t k = 0; k < row.subCount; ++k) {
                    const QueryValueEntry& v = *values[k];
                    // Also keyed only by the row's name, so rows of equal name are told apart on
                    // reading by the order of their values and their counts.
                    s_.Row(kOdbcQueryTable).Text(name).Text(v.name ? v.name : "").Int(v.id).Int(v.hits).Int(v.users);
                    if (!s_.Insert(kOdbcQueryTable, "Write Query Values")) return false;
                }
                return true;
            }
            case SubEntryKind::KeyLists: {
                const SubKeyList* lists = static_cast<const SubKeyList*>(row.subEntries);
                uint32_t bit = carryOver ? kOdbcCarryOverBit : 0;
                for (uint32_t l = 0; l < row.subCount; ++l) {
                    for (uint32_t k = 0; k < lists[l].count; ++k) {
                        // This table has a row position and a list number but no column for the
                        // table number. The bit added to the value is what separates a carry-over
                        // row's keys from those of the visitor row at the same position.
                        s_.Row(kOdbcTopNameTable2).Int(r).Int(l).Int(U32(lists[l].keys[k]) + bit).Int(k);
                        if (!s_.Insert(kOdbcTopNameTable2, "Write TopNameTable")) return false;
                    }
                }
                return true;
            }
        }
        return true;
    }

    OdbcPeriodStatements& s_;
    const OdbcPeriodAnalyses& analyses_;
};

// The tables an older database may lack are made before a write.
bool EnsurePeriodTables(SQLHDBC connection) {
    // Only kTableError stops the write; other results, such as for a table that is already there,
    // are accepted.
    for (size_t t : {size_t{kOdbcTopNameTable2}, size_t{kOdbc2DTable}, size_t{kOdbc2DLevel1Table},
                     size_t{kOdbc2DLevel2Table}, size_t{kOdbc2DColDataTable}})
        if (CreateODBCResultTableByIndex(connection, t) == kTableError) return false;
    return true;
}

bool DeletePeriodRows(SQLHDBC connection, uint32_t start) {
    // Starts after the master table, whose row ReplaceODBCMasterRow takes care of in the same
    // transaction.
    for (size_t t = kOdbcMasterTable + 1; t < kOdbcTableCount; ++t) {
        OdbcStatement remove(connection);
        SQLBIGINT key = start;
        if (!remove.ok() || !remove.BindInteger(1, &key) ||
            !remove.ExecDirectChange(std::string("DELETE FROM ") + TableAt(t).name + " WHERE StartTime = ?",
                               "SQLExecDirect"))
            return false;
    }
    return true;
}

// ---- Reading --------------------------------------------------------------

// The rows of one period's tables that a table's rebuilding draws on.
struct PeriodRows {
    PeriodRows()
        : summary(TableAt(kOdbcSummaryTable)),
          names(TableAt(kOdbcNameTable)),
          lists(TableAt(kOdbcTopNameTable2)),
          dwords(TableAt(kOdbcDwordIntervalTable)),
          doubles(TableAt(kOdbcDoubleIntervalTable)),
          sortIndex(TableAt(kOdbcSortIndexTable)),
          engines(TableAt(kOdbcSearchEngineTable)),
          keywords(TableAt(kOdbcSearchKeywordTable)),
          serverCounts(TableAt(kOdbcServerCountsTable)),
          subTable(TableAt(kOdbcSubTable)),
          queries(TableAt(kOdbcQueryTable)) {}

    // Everything of the period; only the realtime visitor table's rows
    // (those of the tables that carry a table number) when carryOverOnly.
    bool Load(SQLHDBC c, uint32_t start, bool carryOverOnly) {
        int64_t only = kOdbcCarryOverTableNumber;
        const char* byTable = carryOverOnly ? "SummaryTableType" : nullptr;
        // The key lists are loaded whole in both modes because their rows carry no
        // SummaryTableType; SubEntries sorts out the carry-over ones by their bit.
        if (!summary.Load(c, start, byTable, only) || !names.Load(c, start, byTable, only) ||
            !dwords.Load(c, start, byTable, only) || !sortIndex.Load(c, start, byTable, only) ||
            !lists.Load(c, start))
            return false;
        if (carryOverOnly) {
            // Tables that were not loaded have no rows and simply give empty groups.
            Group();
            return true;
        }
        if (!doubles.Load(c, start) || !engines.Load(c, start) || !keywords.Load(c, start) ||
            !serverCounts.Load(c, start) || !subTable.Load(c, start) || !queries.Load(c, start))
            return false;
        Group();
        return true;
    }

    // The table number has a different column name in the sub-entry tables than in the others. The
    // key lists are grouped by row position instead, the only row key they have.
    void Group() {
        summaryBy = summary.GroupBy(summary.column("SummaryTableType"));
        namesBy = names.GroupBy(names.column("SummaryTableType"));
        dwordsBy = dwords.GroupBy(dwords.column("SummaryTableType"));
        doublesBy = doubles.GroupBy(doubles.column("SummaryTableType"));
        sortIndexBy = sortIndex.GroupBy(sortIndex.column("SummaryTableType"));
        serverCountsBy = serverCounts.GroupBy(serverCounts.column("NameTableType"));
        subTableBy = subTable.GroupBy(subTable.column("NameTableType"));
        listsBy = lists.GroupBy(lists.column("NameTableIndex"));
        ByText(engines, "Keyword", &enginesByKeyword);
        ByText(keywords, "Engine", &keywordsByEngine);
        ByText(queries, "qvString", &queriesByName);
    }

    // The rows of a text key and a word-or-phrase value (0 for none), in
    // fetch order; consumed in turn by rows of the same name.
    using TextGroups = std::unordered_map<std::string, std::vector<uint32_t>>;
    // Builds keys such as "shoes\n1" for the keyword shoes and "shoes\n2" for the phrase. The
    // query table has no qvWordOrPhrase column, so its keys are the plain name. Take has to be
    // called with keys made the same way.
    static void ByText(const OdbcLoadedRows& rows, const char* column, TextGroups* out) {
        size_t c = rows.column(column);
        size_t w = rows.column("qvWordOrPhrase");
        // A column the table lacks is reported as an index past the last one.
        bool withWord = w < rows.columns();
        for (size_t r = 0; r < rows.rows(); ++r) {
            std::string key = rows.Text(r, c);
            if (withWord) key += '\n' + std::to_string(rows.Int(r, w));
            (*out)[key].push_back(static_cast<uint32_t>(r));
        }
    }

    OdbcLoadedRows summary, names, lists, dwords, doubles, sortIndex, engines, keywords, serverCounts, subTable, queries;
    // The groups hold row numbers into the loaded tables above and belong to that one load.
    OdbcLoadedRows::Groups summaryBy, namesBy, dwordsBy, doublesBy, sortIndexBy, serverCountsBy, subTableBy, listsBy;
    TextGroups enginesByKeyword, keywordsByEngine, queriesByName;
};

void ShowReadError(const char* text) { ShowReportError(kReadErrorTitle, text); }

// The rows of one table sorted out by the row they belong to.
std::vector<std::vector<uint32_t>> ByRow(const OdbcLoadedRows& rows, const std::vector<uint32_t>& group, size_t column,
                                         uint64_t n, bool* outOfRange) {
    // Result i lists the rows that belong to position i, in the order of group. With n = 3 a row
    // at position 3 is left out and sets *outOfRange. The flag is only set here, not cleared, so
    // several calls can share one and be tested once.
    std::vector<std::vector<uint32_t>> byRow(static_cast<size_t>(n));
    for (uint32_t r : group) {
        int64_t at = rows.Int(r, column);
        if (at < 0 || static_cast<uint64_t>(at) >= n) {
            *outOfRange = true;
            continue;
        }
        byRow[static_cast<size_t>(at)].push_back(r);
    }
    return byRow;
}

// Rebuilds the tables of a period from its rows: each table's rows are put
// together in the stored form of a table block, which the stored table
// reader then checks and turns into the in-memory table.
class TableReader {
public:
    TableReader(const PeriodRows& rows, uint32_t version, OdbcPeriodStatements& s, const OdbcPeriodAnalyses& analyses)
        : rows_(rows), version_(version), s_(s), analyses_(analyses) {}

    // Replaces *table with the table rebuilt from the rows and returns kPeriodRead. On any other
    // result *table is untouched, since the new table is built apart and swapped in last. The
    // steps are: check the name rows against the summary row, sort slots and sub-entries by row,
    // write everything as a stored table block, parse that block, and add the visitor states.
    int Read(uint32_t number, SummaryTable* table) {
        const OdbcLoadedRows& summary = rows_.summary;
        // WriteTables stores a summary row even for an empty table, so a missing one means the
        // period is incomplete.
        const std::vector<uint32_t>& head = OdbcRowGroup(rows_.summaryBy, number);
        if (head.empty()) {
            FleetbaseTrace("period rows: table %u has no summary row", number);
            return kPeriodBad;
        }
        uint32_t h0 = head.front();
        uint32_t indexCount = 0;
        StoredTableHeader header = OdbcSummaryRowHeader(
            [&](const char* column) { return summary.Int(h0, summary.column(column)); }, &indexCount);
        // Free rows are stored as well and occupy positions, so they count too. The sum is taken
        // in 64 bits because two 32-bit counts could overflow.
        uint64_t n = uint64_t{header.count} + header.freeCount;

        // The rows, each at its position.
        const OdbcLoadedRows& names = rows_.names;
        const std::vector<uint32_t>& nameRows = OdbcRowGroup(rows_.namesBy, number);
        // There must be exactly n name rows. Together with the position check below this means
        // that every position has one row, which at[i].front() relies on.
        if (nameRows.size() > n) {
            ShowReadError("Actual name table count is larger than expected count.");
            return kPeriodBad;
        }
        if (nameRows.size() < n) {
            FleetbaseTrace("period rows: table %u has %zu of its %llu rows", number, nameRows.size(),
                           static_cast<unsigned long long>(n));
            return kPeriodBad;
        }
        bool outOfRange = false;
        std::vector<std::vector<uint32_t>> at = ByRow(names, nameRows, names.column("qvArrayOrder"), n, &outOfRange);
        for (const std::vector<uint32_t>& one : at)
            if (one.size() != 1) outOfRange = true;
        if (outOfRange) {
            FleetbaseTrace("period rows: table %u has rows at positions outside it or twice", number);
            return kPeriodBad;
        }
        // Kinds and the release of rows go by the internal number, the database groups by the
        // stored one; from here on both are in use.
        uint32_t internal = InternalNumber(number);
        SubEntryKind kind = SubEntryKindOfTable(internal);

        // Their slots and sub-entries.
        const OdbcLoadedRows& dwords = rows_.dwords;
        std::vector<std::vector<uint32_t>> slots =
            ByRow(dwords, OdbcRowGroup(rows_.dwordsBy, number), dwords.column("qvArrayOrder"), n, &outOfRange);
        const OdbcLoadedRows& doubles = rows_.doubles;
        std::vector<std::vector<uint32_t>> rowBytes;
        // Only the rows that this table's kind needs are sorted; for other kinds the vectors stay
        // empty and are not indexed.
        if (kind == SubEntryKind::SlotBytes)
            rowBytes = ByRow(doubles, OdbcRowGroup(rows_.doublesBy, number), doubles.column("qvArrayOrder"), n, &outOfRange);
        std::vector<std::vector<uint32_t>> counts, steps;
        if (kind == SubEntryKind::ServerCounts)
            counts = ByRow(rows_.serverCounts, OdbcRowGroup(rows_.serverCountsBy, number),
                           rows_.serverCounts.column("NameTableIndex"), n, &outOfRange);
        if (kind == SubEntryKind::PathSteps)
            steps = ByRow(rows_.subTable, OdbcRowGroup(rows_.subTableBy, number), rows_.subTable.column("NameTableIndex"), n,
                          &outOfRange);
        if (outOfRange) {
            FleetbaseTrace("period rows: table %u has slots or sub-entries of rows it does not have", number);
            return kPeriodBad;
        }

        std::vector<uint8_t> bytes;
        ByteWriter out(bytes);
        out_ = &out;
        // The four bytes put here move the first real reference to offset 4, so 0 can stand for
        // "none" in the name, sub-entry, index and row references.
        out.PutU32(0);  // no reference is 0
        // Value-initialised, so fields without a stored row, such as unused slots, are 0.
        std::vector<StoredRow> stored(static_cast<size_t>(n));
        std::vector<uint8_t> hasState(static_cast<size_t>(n), 0);
        // Each table starts taking search details and query values from the first row again.
        cursors_.clear();
        try {
            for (uint64_t i = 0; i < n; ++i) {
                uint32_t r = at[static_cast<size_t>(i)].front();
                StoredRow& row = stored[static_cast<size_t>(i)];
                if (!RowFields(names, r, kind, &row)) return kPeriodBad;
                // Only tables with key lists, the visitor tables, use the users column as a
                // has-state flag; elsewhere it is a real count.
                hasState[static_cast<size_t>(i)] = kind == SubEntryKind::KeyLists && names.Int(r, names.column("qvTotalByUsers")) != 0;
                size_t nameColumn = names.column("qvString");
                const std::string& name = names.Text(r, nameColumn);
                // Null and empty names stay different: a null name keeps reference 0, an empty one
                // refers to a single zero byte. The extra byte in the size is the terminator.
                if (!names.IsNull(r, nameColumn)) {
                    row.nameRef = Here();
                    out.PutBytes(name.c_str(), name.size() + 1);
                }
                int result = Slots(dwords, slots[static_cast<size_t>(i)], &row);
                if (result != kPeriodRead) return result;
                uint32_t count = U32(names.Int(r, names.column("qvTopNamesCount")));
                static constexpr std::vector<uint32_t> none;
                // Picks the presorted sub-entry rows for this position. The search, query and key
                // list kinds get an empty list and look up their rows themselves.
                const std::vector<uint32_t>& own = kind == SubEntryKind::SlotBytes      ? rowBytes[static_cast<size_t>(i)]
                                                   : kind == SubEntryKind::ServerCounts ? counts[static_cast<size_t>(i)]
                                                   : kind == SubEntryKind::PathSteps    ? steps[static_cast<size_t>(i)]
                                                                                        : none;
                result = SubEntries(number, kind, static_cast<uint32_t>(i), name, count, own, &row);
                if (result != kPeriodRead) return result;
            }
            // The row array comes after all names and sub-entries, since the rows contain
            // references to them. Putting these in between would break up the array, which is read
            // as one run from rowsRef.
            uint32_t rowsRef = n ? Here() : 0;
            for (const StoredRow& row : stored) WriteStoredRow(out, row);
            uint32_t indexRef = 0;
            const std::vector<uint32_t>& indexRows = OdbcRowGroup(rows_.sortIndexBy, number);
            // Index rows are ignored when the summary row says there is no index or the table
            // counts no rows.
            if (indexCount != 0 && header.count != 0) {
                if (indexRows.size() > header.count) {
                    ShowReadError("Actual sort index count is larger than expected count.");
                    return kPeriodBad;
                }
                // Sized by the table's count, not by the number of index rows, so positions
                // without a stored row are 0.
                std::vector<int32_t> index(header.count, 0);
                const OdbcLoadedRows& sorted = rows_.sortIndex;
                for (uint32_t r : indexRows) {
                    // A position outside the index is skipped: with a count of 3, only positions 0
                    // to 2 are stored.
                    int64_t p = sorted.Int(r, sorted.column("qvArrayOrder"));
                    if (p >= 0 && p < static_cast<int64_t>(index.size()))
                        index[static_cast<size_t>(p)] = static_cast<int32_t>(U32(sorted.Int(r, sorted.column("SortIndex"))));
                }
                indexRef = Here();
                for (int32_t entry : index) out.PutI32(entry);
            }
            // The header goes last because it refers to the row array and the index, whose offsets
            // are known only now.
            header.rowsRef = rowsRef;
            header.indexRef = indexRef;
            uint32_t headerRef = Here();
            WriteStoredTableHeader(out, header);
            // References are 32-bit offsets and could not address a larger block.
            if (bytes.size() > UINT32_MAX) return kPeriodBad;
            SummaryTable read;
            // Passing the block through the stored table reader applies the checks of a period
            // file's table to database rows as well.
            if (!ReadStoredTable(ByteReader(bytes.data(), bytes.size()), headerRef, internal, &read)) {
                FleetbaseTrace("period rows: table %u does not make a sound table", number);
                return kPeriodBad;
            }
            // The commerce states of the visitors.
            if (analyses_.readVisitorState) {
                // Has to be the same bit that PeriodWriter::Table added to the row index, or the
                // state of the other visitor table would be selected.
                uint32_t bit = number == kOdbcCarryOverTableNumber ? kOdbcCarryOverBit : 0;
                for (size_t i = 0; i < read.items.size(); ++i) {
                    // hasState and read.items go by the same positions, as the rows were written
                    // to the block in order.
                    if (!hasState[i]) continue;
                    if (!analyses_.readVisitorState(s_, static_cast<uint32_t>(i) | bit, read.items[i])) {
                        // The new table already owns its rows and the states read so far, so it is
                        // released before giving up.
                        SummaryTable_Free(&read, internal, false);
                        return kPeriodBad;
                    }
                }
            }
            // The old content is released first; the swap then leaves only the emptied table in
            // read.
            SummaryTable_Free(table, internal, false);
            SummaryTable_Swap(table, &read);
        } catch (const std::bad_alloc&) {
            return kPeriodBad;
        }
        return kPeriodRead;
    }

private:
    // The offset at which the next write lands. It has to be taken before writing the thing it
    // refers to.
    uint32_t Here() const { return static_cast<uint32_t>(out_->written()); }

    // Copies the plain columns. Links and the last use time go through their own conversions, as
    // they are not stored as they are held in memory. Names, slots and sub-entries are filled in
    // by the caller.
    bool RowFields(const OdbcLoadedRows& names, uint32_t r, SubEntryKind kind, StoredRow* row) const {
        auto value = [&](const char* column) { return names.Int(r, names.column(column)); };
        row->isOther = static_cast<int32_t>(U32(value("qvOverflow")));
        row->isTop = static_cast<int32_t>(U32(value("qvTopFlag")));
        row->isFree = static_cast<int32_t>(U32(value("qvDeleted")));
        row->prev = OdbcLinkFromStored(value("qvPrevLink"));
        row->next = OdbcLinkFromStored(value("qvNextLink"));
        row->lastUse = OdbcCountFromStored(value("qvLastDateTime"));
        row->rowNumber = U32(value("qvOriginalIndex"));
        row->hits = U32(value("qvTotalByHits"));
        // For visitor tables the column holds the has-state flag, which must not turn up as a
        // visit count.
        row->visits = kind == SubEntryKind::KeyLists ? 0 : U32(value("qvTotalByUsers"));
        row->transfers = U32(value("qvNonCachedTotalByHits"));
        row->bytes = ParseDoubleText(names.Text(r, names.column("qvTotalBytes")).c_str());
        row->lastPageIsForm = U32(value("qvLastPageWasForm"));
        row->lastPageTime = U32(value("qvLastPageTime"));
        row->lastPageRow = static_cast<int32_t>(U32(value("qvLastPageEntryItem")));
        row->viewSeconds = U32(value("qvTimeOnPages"));
        row->viewCount = U32(value("qvTimeOnPagesCount"));
        row->flags = U32(value("qvBanned"));
        return true;
    }

    int Slots(const OdbcLoadedRows& dwords, const std::vector<uint32_t>& own, StoredRow* row) const {
        for (uint32_t r : own) {
            int64_t type = dwords.Int(r, dwords.column("DataType"));
            // The table also holds other arrays under the same numbers; types other than hit and
            // visit slots are passed over.
            if (type != kOdbcHitSlots && type != kOdbcVisitSlots) continue;
            int64_t slot = dwords.Int(r, dwords.column("IntervalNumber"));
            // The slot number is checked before it indexes the 32-entry arrays. An illegal one
            // fails the whole read, not just the row.
            if (slot < 0 || slot > 31) {
                ShowReadError("Illegal value for interval number.");
                return kPeriodBad;
            }
            // If a slot is stored twice, the row fetched last wins.
            uint32_t v = U32(dwords.Int(r, dwords.column("intervalValue")));
            (type == kOdbcHitSlots ? row->hitSlots : row->visitSlots)[slot] = v;
        }
        return kPeriodRead;
    }

    // The rows of a text key (and word-or-phrase) not yet taken by an
    // earlier row of the same name, up to count of them; empty when fewer
    // are left.
    std::vector<uint32_t> Take(const PeriodRows::TextGroups& groups, const std::string& key, uint32_t count) {
        auto it = groups.find(key);
        if (it == groups.end()) return {};
        // The cursor belongs to one group map and key and starts at 0. If two rows of the same
        // name count 2 and 3 details, the first takes entries 0 and 1 and the second entries 2 to
        // 4.
        size_t& next = cursors_[&groups][key];
        const std::vector<uint32_t>& all = it->second;
        // The cursor never passes the end, so the subtraction cannot wrap. When too few rows are
        // left nothing is taken and the cursor stays where it is, so a later row with a smaller
        // count can still be served.
        if (all.size() - next < count) return {};
        std::vector<uint32_t> taken(all.begin() + static_cast<std::ptrdiff_t>(next),
                                    all.begin() + static_cast<std::ptrdiff_t>(next + count));
        next += count;
        return taken;
    }

    // Writes the text with its terminator and returns its offset. Callers put all the texts of a
    // row before its entry array, so that the array stays in one piece.
    uint32_t PutText(const std::string& text) {
        uint32_t ref = Here();
        out_->PutBytes(text.c_str(), text.size() + 1);
        return ref;
    }

    // Rebuilds the sub-entries of row i in the block and sets the row's subCount and subRef; both
    // stay 0 when there is nothing to keep. count comes from the name row, own holds the presorted
    // rows of the kinds that have them. How missing rows are treated depends on the kind: filled
    // with zeros, dropped with all details, or a failed read.
    int SubEntries(uint32_t number, SubEntryKind kind, uint32_t i, const std::string& name, uint32_t count,
                   const std::vector<uint32_t>& own, StoredRow* row) {
        row->subCount = 0;
        row->subRef = 0;
        if (count == 0 || kind == SubEntryKind::None) return kPeriodRead;
        ByteWriter& out = *out_;
        switch (kind) {
            case SubEntryKind::None: return kPeriodRead;
            case SubEntryKind::TextCounts: return kPeriodBad;  // no table of this engine has them
            case SubEntryKind::ServerCounts: {
                // The writer leaves out zero counts, so fewer rows than count is normal. The limit
                // stops a damaged count from causing a huge allocation: with 10 rows at most 10 +
                // 65536 entries are accepted.
                if (count > own.size() + kMaxMissingSubEntries) return kPeriodBad;
                const OdbcLoadedRows& rows = rows_.serverCounts;
                std::vector<uint32_t> values(count, 0);
                for (uint32_t r : own) {
                    int64_t k = rows.Int(r, rows.column("qvServerCountIndex"));
                    if (k >= 0 && k < count) values[static_cast<size_t>(k)] = U32(rows.Int(r, rows.column("qvServerCountValue")));
                }
                row->subRef = Here();
                for (uint32_t v : values) out.PutU32(v);
                row->subCount = count;
                return kPeriodRead;
            }
            case SubEntryKind::SlotBytes: {
                const OdbcLoadedRows& rows = rows_.doubles;
                // The result is always 32 doubles, whatever count says; slots without a row are 0.
                double values[32] = {};
                for (uint32_t r : own) {
                    // Doubles of another data type under the same table number are not this row's
                    // bytes.
                    if (rows.Int(r, rows.column("DataType")) != kOdbcRowBytes) continue;
                    int64_t slot = rows.Int(r, rows.column("IntervalNumber"));
                    if (slot < 0 || slot > 31) {
                        ShowReadError("Illegal value for interval number.");
                        return kPeriodBad;
                    }
                    values[slot] = ParseDoubleText(rows.Text(r, rows.column("intervalValue")).c_str());
                }
                row->subRef = Here();
                for (double v : values) out.PutF64(v);
                row->subCount = 32;
                return kPeriodRead;
            }
            case SubEntryKind::PathSteps: {
                if (count > own.size() + kMaxMissingSubEntries) return kPeriodBad;
                const OdbcLoadedRows& rows = rows_.subTable;
                // of[k] is the loaded row that holds step k, or -1 when there is none. Steps are
                // placed by their stored order, so the fetch order does not matter.
                std::vector<int64_t> of(count, -1);
                for (uint32_t r : own) {
                    int64_t k = rows.Int(r, rows.column("qvSubTableOrder"));
                    if (k >= 0 && k < count) of[static_cast<size_t>(k)] = r;
                }
                // The texts are written before subRef is taken, because the entries that follow
                // have to be contiguous.
                std::vector<uint32_t> texts(count, 0);
                for (uint32_t k = 0; k < count; ++k)
                    if (of[k] >= 0) texts[k] = PutText(rows.Text(static_cast<size_t>(of[k]), rows.column("qvString")));
                row->subRef = Here();
                for (uint32_t k = 0; k < count; ++k) {
                    // For a missing step this is a meaningless large number; r is used only where
                    // present is true.
                    size_t r = static_cast<size_t>(of[k]);
                    bool present = of[k] >= 0;
                    // A missing step still takes up a full entry of zeros, so that entry k remains
                    // step k.
                    out.PutU32(0);
                    out.PutU32(0);
                    out.PutU32(present ? U32(rows.Int(r, rows.column("qvSubTableHits"))) : 0);
                    out.PutU32(present ? U32(rows.Int(r, rows.column("qvSubTableUsers"))) : 0);
                    out.PutU32(present ? U32(rows.Int(r, rows.column("qvSubTableTime"))) : 0);
                    out.PutF64(present ? ParseDoubleText(rows.Text(r, rows.column("qvSubTableBytes")).c_str()) : 0.0);
                    out.PutU32(texts[k]);
                }
                row->subCount = count;
                return kPeriodRead;
            }
            case SubEntryKind::SearchDetails: {
                // A keyword row's engines are the rows it wrote itself.
                bool keywordRow = number == TopSearchKeywords || number == TopSearchKeyPhrases;
                int wordOrPhrase = number == TopSearchKeywords || number == TopSearchEngines ? 1 : 2;
                const OdbcLoadedRows& rows = keywordRow ? rows_.engines : rows_.keywords;
                // The key matches the form made by ByText: the engine row "X" of the keywords
                // table looks up "X\n1", that of the phrases table "X\n2".
                std::vector<uint32_t> taken =
                    Take(keywordRow ? rows_.enginesByKeyword : rows_.keywordsByEngine,
                         name + '\n' + std::to_string(wordOrPhrase), count);
                // Take returns either count rows or none. Too few details only cost the row its
                // list, whereas too few query values below fail the read.
                if (taken.size() != count) return kPeriodRead;  // the row keeps no details
                size_t textColumn = rows.column(keywordRow ? "Engine" : "Keyword");
                // Details are put in order of their text without regard to case; the stable sort
                // keeps the fetch order of equal texts.
                std::stable_sort(taken.begin(), taken.end(), [&](uint32_t a, uint32_t b) {
                    return AsciiCompareNoCase(rows.Text(a, textColumn).c_str(), rows.Text(b, textColumn).c_str()) < 0;
                });
                std::vector<uint32_t> texts;
                // The texts are put out in the sorted order, so texts[k] belongs to taken[k].
                for (uint32_t r : taken) texts.push_back(PutText(rows.Text(r, textColumn)));
                row->subRef = Here();
                for (size_t k = 0; k < taken.size(); ++k) {
                    out.PutU32(0);
                    out.PutU32(0);
                    out.PutU32(U32(rows.Int(taken[k], rows.column("qvHits"))));
                    out.PutU32(U32(rows.Int(taken[k], rows.column("qvSessions"))));
                    out.PutU32(texts[k]);
                }
                row->subCount = count;
                return kPeriodRead;
            }
            case SubEntryKind::QueryValues: {
                const OdbcLoadedRows& rows = rows_.queries;
                // Query names have no word-or-phrase part, so the name alone is the key.
                std::vector<uint32_t> taken = Take(rows_.queriesByName, name, count);
                if (taken.size() != count) {
                    FleetbaseTrace("period rows: a query row has fewer values than it counts");
                    return kPeriodBad;
                }
                std::vector<uint32_t> texts;
                for (uint32_t r : taken) texts.push_back(PutText(rows.Text(r, rows.column("qvParmValue"))));
                row->subRef = Here();
                for (size_t k = 0; k < taken.size(); ++k) {
                    out.PutU32(0);
                    out.PutU32(0);
                    out.PutU32(U32(rows.Int(taken[k], rows.column("qvID"))));
                    out.PutU32(U32(rows.Int(taken[k], rows.column("qvHits"))));
                    out.PutU32(U32(rows.Int(taken[k], rows.column("qvSessions"))));
                    out.PutU32(texts[k]);
                }
                row->subCount = count;
                return kPeriodRead;
            }
            case SubEntryKind::KeyLists: {
                const OdbcLoadedRows& rows = rows_.lists;
                bool carryOver = number == kOdbcCarryOverTableNumber;
                // List numbers from the smaller of the stored count and kSubKeyListCount on are
                // ignored, although kSubKeyListCount lists are always written.
                uint32_t lists = std::min<uint32_t>(count, kSubKeyListCount);
                std::vector<std::vector<std::pair<int64_t, uint32_t>>> values(kSubKeyListCount);
                // The group is found by row position alone and can therefore mix the keys of
                // visitor row i and carry-over row i.
                for (uint32_t r : OdbcRowGroup(rows_.listsBy, i)) {
                    int64_t l = rows.Int(r, rows.column("NameTableType"));
                    if (l < 0 || l >= lists) continue;
                    uint32_t v = U32(rows.Int(r, rows.column("TopNameValue")));
                    // From version 1024 on the bit says which visitor table a key belongs to. Key
                    // 7 with the bit set is skipped for the visitor table and becomes plain 7 for
                    // the carry-over table. In older rows the bit is not looked at, and only the
                    // two path step lists need converting.
                    if (version_ >= kFirstVersionWithSplitLists) {
                        if (((v & kOdbcCarryOverBit) != 0) != carryOver) continue;
                        v &= ~kOdbcCarryOverBit;
                    } else if (l == kKeysPathSteps || l == kKeysReversePathSteps) {
                        v = PathStepCode_FromStored(v);
                    }
                    values[static_cast<size_t>(l)].emplace_back(rows.Int(r, rows.column("qvArrayOrder")), v);
                }
                // An empty list keeps reference 0.
                std::vector<uint32_t> keysRef(kSubKeyListCount, 0);
                for (uint32_t l = 0; l < kSubKeyListCount; ++l) {
                    auto& list = values[l];
                    // The keys are put back in their stored order, as the rows may arrive in any
                    // order.
                    std::stable_sort(list.begin(), list.end(),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
                    if (list.empty()) continue;
                    keysRef[l] = Here();
                    for (const auto& v : list) out.PutU32(v.second);
                }
                row->subRef = Here();
                // All kSubKeyListCount list heads are written, the empty ones too, since a list is
                // found by its place in this array. The key arrays were written before, so their
                // offsets are known.
                for (uint32_t l = 0; l < kSubKeyListCount; ++l) {
                    uint32_t n = static_cast<uint32_t>(values[l].size());
                    out.PutU32(kStoredKeyListSize);
                    out.PutU32(kStoredFormVersion);
                    out.PutU32(n);
                    // The capacity is always above the count: 0 or 5 keys give 16, and 16 keys
                    // give 32, so there is room for at least one more key.
                    out.PutI32(static_cast<int32_t>((n / 16 + 1) * 16));  // lists grow by 16 keys
                    out.PutU32(keysRef[l]);
                }
                row->subCount = kSubKeyListCount;
                return kPeriodRead;
            }
        }
        return kPeriodRead;
    }

    const PeriodRows& rows_;
    uint32_t version_;
    OdbcPeriodStatements& s_;
    const OdbcPeriodAnalyses& analyses_;
    // Points at a writer that is local to Read and is valid only while Read runs; Here, PutText
    // and SubEntries depend on it.
    ByteWriter* out_ = nullptr;
    // For each group map, identified by its address, and each text key: how many rows were already
    // taken.
    std::unordered_map<const void*, std::unordered_map<std::string, size_t>> cursors_;
};

// The version and the day's text of a template row's Today.
uint32_t ParseStoredToday(const std::string& today, std::string* text) {
    // "0400::Monday" gives version 1024 and the text "Monday". Text without "::" is an old record,
    // kept whole under kOdbcVersionWithoutPrefix.
    size_t colons = today.find("::");
    if (colons == std::string::npos) {
        *text = today;
        return kOdbcVersionWithoutPrefix;
    }
    *text = today.substr(colons + 2);
    uint32_t version = 0;
    for (size_t i = 0; i < colons; ++i) {
        char c = today[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // The limit is tested before multiplying: 0x0FFFFFFF * 16 + 15 is exactly 0xFFFFFFFF and
        // still fits. A prefix that is not a hex number or is too long gives UINT32_MAX, which the
        // callers reject as newer than kStoredFormVersion.
        if (digit < 0 || version > 0x0FFFFFFFu) return UINT32_MAX;
        version = version * 16 + static_cast<uint32_t>(digit);
    }
    return version;
}

// The realtime visitor table stored with the period that starts at from:
// kOdbcCarryOverRead with *carry (an array of one, the caller's), else
// kOdbcCarryOverNone (none stored) or kOdbcCarryOverFailed (a failed
// statement, rows that do not make a sound table) with *carry null.
int ReadCarryOverRows(SQLHDBC connection, uint32_t from, uint32_t version, const OdbcPeriodAnalyses& analyses,
                      SummaryTable** carry) {
    *carry = nullptr;
    PeriodRows rows;
    if (!rows.Load(connection, from, true)) return kOdbcCarryOverFailed;
    // WriteTables stores no carry-over table when it is empty, so a missing summary row is a
    // normal case here and is told apart from a failure.
    if (OdbcRowGroup(rows.summaryBy, kOdbcCarryOverTableNumber).empty()) return kOdbcCarryOverNone;
    // The visitor states are selected under the same period start as the table rows, which may be
    // the following day's.
    OdbcPeriodStatements statements(connection, from);
    TableReader reader(rows, version, statements, analyses);
    SummaryTable* read = SummaryTable_NewArray(1);
    if (read && reader.Read(kOdbcCarryOverTableNumber, read) == kPeriodRead) {
        *carry = read;
        return kOdbcCarryOverRead;
    }
    SummaryTable_DeleteArray(read);
    return kOdbcCarryOverFailed;
}

bool WriteTables(OdbcPeriodStatements& s, PeriodTables& tables, const OdbcPeriodAnalyses& analyses) {
    PeriodWriter writer(s, analyses);
    TemplateTables& block = *tables.block;
    // Stands in for tables the block does not have, so that their summary rows are written all the
    // same; TableReader::Read fails on a table without one.
    SummaryTable empty;
    for (uint32_t t = 0; t < kReportTableCount; ++t) {
        const SummaryTable& table = block.tables && t < block.tableCount ? block.tables[t] : empty;
        if (!writer.Table(table, t)) return false;
    }
    if (!writer.Table(block.visitorTable ? *block.visitorTable : empty, kOdbcVisitorTableNumber)) return false;
    if (SummaryTable* carry = tables.carryOver) {
        // The carry-over table is changed in place before it is written, so the caller's table
        // differs afterwards even if the write fails.
        if (!SummaryTable_MakeAllRowsLive(carry)) return false;
        // An empty carry-over table leaves no rows at all, which ReadCarryOverRows reports as
        // kOdbcCarryOverNone.
        if (!carry->items.empty() && !writer.Table(*carry, kOdbcCarryOverTableNumber)) return false;
    }
    if (ODBCPeriodCancelled()) return false;
    return writer.Record(block);
}

}  // namespace

int WriteODBCPeriodTables(FleetbaseDatabase* database, PeriodTables& tables, const OdbcPeriodAnalyses& analyses,
                          const FleetbasePeriodEntry& entry, bool keepTables) {
    ODBCResultsConnection* state = ODBCStateOf(database);
    if (!state || state->connection.handle == SQL_NULL_HDBC || !tables.block) return kOdbcPeriodNotWritten;
    SQLHDBC connection = state->connection.handle;
    // Missing tables are created before the transaction below begins, so a failed write does not
    // take them back.
    if (!EnsurePeriodTables(connection)) return kOdbcPeriodNotWritten;
    const char* failed = nullptr;
    try {
        // Deletes, inserts and the master row: all or nothing.
        OdbcTransaction transaction(connection);
        OdbcPeriodStatements s(connection, entry.Start);
        // Remembers only the first step that fails and passes its result on, so that the chain
        // below stops there. The chain's own value is not used; failed tells the outcome.
        auto step = [&failed](bool ok, const char* what) {
            if (!ok && !failed) failed = what;
            return ok;
        };
        // The order matters: old rows go before the new ones are inserted under the same start
        // time, the master row follows once all tables are in, and the commit comes last.
        // Cancelling is tested before and after the long table write, so a cancelled update keeps
        // the day stored before.
        step(transaction.ok(), "the transaction cannot start") &&
            step(DeletePeriodRows(connection, entry.Start), "the old rows cannot be deleted") &&
            step(s.PrepareInserts(), "the inserts cannot be prepared") &&
            step(!analyses.writeCommerce || analyses.writeCommerce(s), "the commerce rows") &&
            step(!analyses.writeQueryPairs || analyses.writeQueryPairs(s), "the two-parameter rows") &&
            step(!ODBCPeriodCancelled(), "cancelled") && step(WriteTables(s, tables, analyses), "the tables") &&
            step(!ODBCPeriodCancelled(), "cancelled") &&
            step(ReplaceODBCMasterRow(state, entry), "the master row") && step(transaction.Commit(), "the commit");
    } catch (const std::bad_alloc&) {
        failed = "out of memory";
    }
    if (failed) {
        FleetbaseTrace("period %s: the write to the data source failed (%s) and was rolled back",
                       PeriodLabel(entry.Start).c_str(), failed);
        return kOdbcPeriodNotWritten;
    }
    // Noted only after the commit, when the rows really are in the database.
    NoteODBCPeriodStored(database, entry.Start);
    // The tables are released only after a successful write; on failure they stay with the caller,
    // and WriteOdbcPeriodRows frees them itself.
    if (!keepTables) TemplateTables_FreeTables(tables.block, tables.carryOver, false);
    return kOdbcPeriodWritten;
}

int ReadODBCPeriodTables(FleetbaseDatabase* database, PeriodTables& tables, const OdbcPeriodAnalyses& analyses,
                         const FleetbasePeriodEntry& entry, int companionMode) {
    ODBCResultsConnection* state = ODBCStateOf(database);
    if (!state || state->connection.handle == SQL_NULL_HDBC) return kPeriodBad;
    SQLHDBC connection = state->connection.handle;
    uint32_t start = entry.Start;
    // Every table of the day as one committed state: an update writing the
    // day meanwhile (in one transaction) is seen whole or not at all.
    OdbcReadSnapshot snapshot(connection);
    try {
        // The template row.
        OdbcLoadedRows record(TableAt(kOdbcTemplateTable));
        if (!record.Load(connection, start)) return kPeriodBad;
        // Kept apart from kPeriodBad: nothing is stored for this start time. ReadOdbcPeriodRows
        // decides from the entry whether that is to be expected.
        if (record.rows() == 0) return kPeriodEmpty;
        std::string dayText;
        uint32_t version = ParseStoredToday(record.Text(0, record.column("Today")), &dayText);
        state->version = version;
        // Also catches the UINT32_MAX that ParseStoredToday returns for a malformed prefix.
        if (version > kStoredFormVersion) {
            ShowReportError("Quorvane", kNewerVersionText);
            return kPeriodBad;
        }
        // Databases of older versions lack these tables; they are created before the selects
        // further down run on them.
        if (version < kOdbcFirstVersionWithListTable) CreateODBCResultTableByIndex(connection, kOdbcTopNameTable2);
        if (version < kOdbcFirstVersionWithQueryPairTables)
            for (size_t t = kOdbc2DTable; t <= kOdbc2DColDataTable; ++t) CreateODBCResultTableByIndex(connection, t);

        // Everything is built here first. tables.block and tables.carryOver keep their content
        // until the hand-over at the end, so the returns before it leave them alone.
        PeriodTablesBeingRead read;
        TemplateTables& b = read.block;
        TemplateTables_Reset(&b);
        b.version = version;
        auto value = [&](const char* column) { return U32(record.Int(0, record.column(column))); };
        b.dayStart = value("TodayDateTime");
        // Cut to leave room for the terminator in dayText.
        std::snprintf(b.dayText, sizeof b.dayText, "%.*s", static_cast<int>(CutToWidth(dayText.c_str(), kDayTextSize - 1)),
                      dayText.c_str());
        b.dayHits = value("TodaysHits");
        b.dayVisits = value("TodaysUsers");
        b.timedVisits = value("UserSessionsTimeCount");
        b.visitSeconds = value("UserSessionsTime");
        b.pageViews = value("DocumentHits");
        b.formSubmissions = value("FormHits");
        b.failedFormSubmissions = value("FailedFormHits");
        b.status500Count = value("Failed500");
        b.status501Count = value("Failed501");
        b.status502Count = value("Failed502");
        b.status503Count = value("Failed503");
        b.status400Count = value("Failed400");
        b.status401Count = value("Failed401");
        b.status402Count = value("Failed402");
        b.status403Count = value("Failed403");
        b.status404Count = value("Failed404");
        // The number of tables the writer knew, and whether the block had report and visitor
        // tables. The two flags decide what is read below, even though the writer stores summary
        // rows in either case.
        uint32_t storedTables = value("TopTablesCount");
        bool hasTables = value("TopTablesPtr") != 0;
        bool hasVisitors = value("TopUsersPtr") != 0;

        PeriodRows rows;
        if (!rows.Load(connection, start, false)) return kPeriodBad;

        // The record's per-slot arrays.
        uint32_t* arrays[] = {b.visitsBySlot,      b.domesticHitsBySlot, b.foreignHitsBySlot,
                              b.numericHitsBySlot, b.hitsBySlot,         b.homePageHitsBySlot,
                              b.cachedHitsBySlot,  b.failedHitsBySlot,   b.otherMethodBySlot};
        // The DataType indexes the array above, which has to list the arrays in the order used by
        // PeriodWriter::Record. Types outside 0 to 8 are skipped before they index it.
        for (uint32_t r : OdbcRowGroup(rows.dwordsBy, kOdbcRecordArraysNumber)) {
            const OdbcLoadedRows& d = rows.dwords;
            int64_t type = d.Int(r, d.column("DataType"));
            if (d.Int(r, d.column("qvArrayOrder")) != kOdbcRecordArraysNumber || type < 0 || type > 8) continue;
            int64_t slot = d.Int(r, d.column("IntervalNumber"));
            if (slot < 0 || slot > 31) {
                ShowReadError("Illegal value for interval number.");
                return kPeriodBad;
            }
            arrays[type][slot] = U32(d.Int(r, d.column("intervalValue")));
        }
        for (uint32_t r : OdbcRowGroup(rows.doublesBy, kOdbcRecordArraysNumber)) {
            const OdbcLoadedRows& d = rows.doubles;
            if (d.Int(r, d.column("qvArrayOrder")) != kOdbcRecordArraysNumber ||
                d.Int(r, d.column("DataType")) != kOdbcRecordBytes)
                continue;
            int64_t slot = d.Int(r, d.column("IntervalNumber"));
            if (slot < 0 || slot > 31) {
                ShowReadError("Illegal value for interval number.");
                return kPeriodBad;
            }
            b.bytesBySlot[slot] = ParseDoubleText(d.Text(r, d.column("intervalValue")).c_str());
        }

        // The tables.
        OdbcPeriodStatements s(connection, start);
        TableReader reader(rows, version, s, analyses);
        b.tables = SummaryTable_NewArray(kReportTableCount);
        b.visitorTable = SummaryTable_NewArray(1);
        b.tableCount = b.tables ? kReportTableCount : 0;
        if (!b.tables || !b.visitorTable) return kPeriodBad;
        // A database with fewer report tables leaves the remaining ones empty; tables beyond
        // kReportTableCount are not read.
        uint32_t n = hasTables ? std::min<uint32_t>(storedTables, kReportTableCount) : 0;
        for (uint32_t t = 0; t < n; ++t) {
            int result = reader.Read(t, &b.tables[t]);
            if (result != kPeriodRead) return result;
            if (ODBCPeriodCancelled()) return kPeriodCancelled;
        }
        if (hasVisitors) {
            int result = reader.Read(kOdbcVisitorTableNumber, b.visitorTable);
            if (result != kPeriodRead) return result;
            if (ODBCPeriodCancelled()) return kPeriodCancelled;
        }

        // The realtime visitor table, stored with the period itself or with
        // the following day's.
        if (tables.carryOver && entry.LastAnalysed != 0 && entry.LastAnalysed >= entry.Start) {
            // In companion mode 1 the table lies under the period's own start, otherwise under the
            // start of the day after.
            uint32_t from = companionMode == 1 ? start : start + kSecondsPerDay;
            // The result is not tested on purpose of the flow: without a carry-over table
            // read.carryOver stays null and the period is still read.
            ReadCarryOverRows(connection, from, version, analyses, &read.carryOver);
            if (ODBCPeriodCancelled()) return kPeriodCancelled;
        }

        // The paths tables fitted to the context; before version 1024 their
        // rows were of a form this reader does not convert.
        if (version >= kFirstVersionWithSplitLists) {
            if (tables.attachPaths && !tables.attachPaths(b, version)) return kPeriodBad;
        } else {
            // Emptied after reading, so that no path rows of the old form reach the caller.
            SummaryTable_Free(&b.tables[TopPaths], TopPaths, false);
        }

        // The commerce and two-parameter rows.
        if (analyses.readCommerce && !analyses.readCommerce(s)) return kPeriodBad;
        // Runs after readCommerce, whose stored product and campaign lists are needed to map the
        // visitors' positions, and before the tables change hands.
        if (analyses.adoptVisitors) analyses.adoptVisitors(b, read.carryOver);
        if (analyses.readQueryPairRow &&
            !Read2DParamValues(s, [&](uint32_t tableId, const char* page, const char* first, const char* second) {
                return analyses.readQueryPairRow(s, tableId, page, first, second);
            }))
            return kPeriodBad;

        // Hand the tables over.
        if (tables.block) {
            // The struct is copied with its pointers, so read's own pointers are cleared at once;
            // otherwise both would own the same tables.
            TemplateTables_FreeTables(tables.block, nullptr, false);
            *tables.block = b;
            b.tables = nullptr;
            b.visitorTable = nullptr;
            b.tableCount = 0;
        }
        // Without a carry-over table that was read, the caller's table keeps its content.
        if (read.carryOver && tables.carryOver) SummaryTable_Swap(tables.carryOver, read.carryOver);
        // The analyses change only here, after the last step that can return an error, so a failed
        // or cancelled read leaves them as they were.
        if (analyses.commit) analyses.commit();
        if (tables.expandCompanyNames && tables.block) tables.expandCompanyNames(*tables.block);
        return kPeriodRead;
    } catch (const std::bad_alloc&) {
        return kPeriodBad;
    }
}

int ReadODBCCarryOverOfDay(FleetbaseDatabase* database, uint32_t dayStart, SummaryTable* carry,
                           AnalysisContext* context) {
    ODBCResultsConnection* state = ODBCStateOf(database);
    if (!state || state->connection.handle == SQL_NULL_HDBC || !carry) return kOdbcCarryOverFailed;
    SQLHDBC connection = state->connection.handle;
    try {
        // The version of the day's rows is in its template row; a day
        // without one stores nothing.
        OdbcLoadedRows record(TableAt(kOdbcTemplateTable));
        if (!record.Load(connection, dayStart)) return kOdbcCarryOverFailed;
        if (record.rows() == 0) return kOdbcCarryOverNone;
        std::string dayText;
        uint32_t version = ParseStoredToday(record.Text(0, record.column("Today")), &dayText);
        // Unlike the full read, a newer version is refused without showing a message.
        if (version > kStoredFormVersion) return kOdbcCarryOverFailed;
        SummaryTable* read = nullptr;
        OdbcPeriodAnalyses states;
        // Only the callback that reads visitor states is taken over. Commerce results and query
        // pairs of the day are neither read nor committed, and the states are not adopted to the
        // current settings here.
        if (context) states.readVisitorState = OdbcPeriodAnalysesOf(context).readVisitorState;
        int found = ReadCarryOverRows(connection, dayStart, version, states, &read);
        if (found != kOdbcCarryOverRead) return found;
        // carry is emptied only once the new table is complete. After the swap, read holds the
        // emptied table and only its array is left to delete.
        SummaryTable_Free(carry, kCarryOverVisitorTableNumber, false);
        SummaryTable_Swap(carry, read);
        SummaryTable_DeleteArray(read);
        return kOdbcCarryOverRead;
    } catch (const std::bad_alloc&) {
        return kOdbcCarryOverFailed;
    }
}

namespace {

void AdoptStates(SummaryTable* table, const std::vector<int>& products, const std::vector<int>& campaigns,
                 size_t productCount) {
    // The carry-over table may be absent, and rows without a state are passed over.
    if (!table) return;
    for (NameTableItem* row : table->items)
        if (row && row->visitorState)
            ROIVisitor_Adopt(static_cast<qvROIVisitorState*>(row->visitorState), products, campaigns, productCount);
}

}  // namespace

// Binds the context's analyses to the callbacks used by the period reader and writer. Callbacks
// for an analysis the context lacks stay empty, and the callers test for that. The callbacks hold
// plain pointers to the context and its analyses, so they must not outlive it.
OdbcPeriodAnalyses OdbcPeriodAnalysesOf(AnalysisContext* context) {
    OdbcPeriodAnalyses analyses;
    // What a read took in, put into the analyses by commit.
    struct Read {
        // Stays false when no commerce rows were read, which makes commit apply an empty state.
        bool commerce = false;
        qvROIStoredState state;
        bool pairs = false;
        QueryPairTables pairTables;
    };
    // Shared so that the callbacks, copied or not, work on the same intermediate data:
    // readCommerce fills it, adoptVisitors looks at it, and commit uses it up.
    auto read = std::make_shared<Read>();
    qvROIAnalysisSet* set = ROIAnalysisOf(context);
    if (set) {
        analyses.writeCommerce = [set](OdbcPeriodStatements& s) { return ROIAnalysis_WriteODBC(s, set) != 0; };
        analyses.writeVisitorState = [set](OdbcPeriodStatements& s, uint32_t rowIndex, const NameTableItem& row) {
            return ROIVisitor_WriteODBC(s, set, rowIndex, static_cast<const qvROIVisitorState*>(row.visitorState)) !=
                   0;
        };
        analyses.readCommerce = [read](OdbcPeriodStatements& s) {
            read->commerce = ROIStoredState_ReadODBC(s, &read->state);
            return read->commerce;
        };
        analyses.readVisitorState = [](OdbcPeriodStatements& s, uint32_t rowIndex, NameTableItem* row) {
            qvROIVisitorState* state = ROIVisitor_ReadODBC(s, rowIndex);
            if (!state) return false;
            // Releases a state the row may already have before the new one, owned by the row from
            // now on, takes its place.
            NameTableItem_FreeVisitorState(row);
            row->visitorState = state;
            return true;
        };
        analyses.adoptVisitors = [set, read](TemplateTables& tables, SummaryTable* carryOver) {
            // The maps lead from stored product and campaign positions to those of the current
            // set. They are built once and used for both visitor tables.
            const std::vector<int> products = ROIStoredState_ProductRemap(*set, read->state);
            const std::vector<int> campaigns = ROIStoredState_CampaignRemap(*set, read->state);
            AdoptStates(tables.visitorTable, products, campaigns, set->ProductCount());
            AdoptStates(carryOver, products, campaigns, set->ProductCount());
        };
    }
    QueryAnalysis* queries = QueryAnalysisOf(context);
    // Query pairs need both the tables and the profiles; with either missing their rows are
    // neither written nor read.
    if (queries && queries->pairs && queries->profiles) {
        analyses.writeQueryPairs = [queries](OdbcPeriodStatements& s) {
            return QueryPairTables_WriteODBC(s, queries->pairs, queries->profiles) != 0;
        };
        analyses.readQueryPairRow = [queries, read](OdbcPeriodStatements& s, uint32_t tableId, const char* page,
                                                    const char* first, const char* second) {
            read->pairs = true;
            // Rows are gathered in the intermediate tables, so the context's own pairs remain in
            // place until commit.
            return QueryPairTables_ReadODBCRow(s, queries->profiles, &read->pairTables, tableId, page, first, second);
        };
    }
    if (set || analyses.readQueryPairRow) {
        analyses.commit = [context, set, queries, read]() {
            if (set) {
                if (!read->commerce) read->state = qvROIStoredState{};  // the period stored no commerce results
                ROIStoredState_Apply(set, read->state);
            }
            if (queries && queries->pairs && queries->profiles) {
                // The period's tables replace those the context held.
                queries->pairs->clear();
                // The context is told to go on with the stored pairs only after they are in place.
                QueryPairTables_Replace(queries->pairs, read->pairTables);
                QueryAnalysis_GoOnWithStored(context);
            }
            // The intermediate data is reset, so using the same callbacks for another read does
            // not mix in this period's rows.
            read->commerce = read->pairs = false;
            read->state = qvROIStoredState{};
            read->pairTables.clear();
        };
    }
    return analyses;
}

int WriteODBCPeriod(FleetbaseDatabase* database, AnalysisContext* context, TemplateTables* tables,
                    const FleetbasePeriodEntry& entry, int keepTables) {
    if (!context) return kOdbcPeriodNotWritten;
    PeriodTables period = PeriodTablesOf(context);
    // A block passed by the caller replaces only the context's block; the carry-over table still
    // comes from the context.
    if (tables) period.block = tables;
    int result = WriteODBCPeriodTables(database, period, OdbcPeriodAnalysesOf(context), entry, keepTables != 0);
    // The tables were already freed by the write; the reset clears the rest of the record as well.
    // After a failed write the block is left as it is.
    if (result == kOdbcPeriodWritten && !keepTables) TemplateTables_Reset(period.block);
    return result;
}

int ReadOdbcPeriodRows(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry, AnalysisContext* context,
                       int mode) {
    // A record that says records are stored while the period has no
    // template row: its rows are missing, as a missing period file is (the
    // update then analyses the day again from its start).
    int read = ReadODBCContextPeriod(entry, database, context, mode);
    // With LastAnalysed at 0 an empty period is a normal answer and is passed on unchanged.
    return read == kPeriodEmpty && entry.LastAnalysed != 0 ? kPeriodCannotOpen : read;
}

bool WriteOdbcPeriodRows(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry, AnalysisContext* context,
                         std::string* error) {
    if (!context) return false;
    PeriodTables tables = PeriodTablesOf(context);
    bool ok =
        WriteODBCPeriodTables(database, tables, OdbcPeriodAnalysesOf(context), entry, false) == kOdbcPeriodWritten;
    if (!ok) {
        // A successful write has freed the tables already, so after either outcome they are gone
        // and the caller cannot try again with the same data.
        TemplateTables_FreeTables(tables.block, tables.carryOver, false);
        if (error)
            *error = "the period of " + PeriodLabel(entry.Start) +
                     " could not be written to the results database's data source; the day stored before is kept";
    }
    return ok;
}

int ReadODBCPeriod(FleetbaseDatabase* database, AnalysisContext* context, const FleetbasePeriodEntry& entry) {
    // Mode 0 looks for the carry-over table under the following day's start.
    return ReadODBCContextPeriod(entry, database, context, 0);
}

int ReadODBCContextPeriod(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, AnalysisContext* context,
                          int mode) {
    if (!context) return kPeriodBad;
    PeriodTables tables = PeriodTablesOf(context);
    // The callbacks are made afresh for this one read, so intermediate data from an earlier one
    // cannot be carried along.
    return ReadODBCPeriodTables(database, tables, OdbcPeriodAnalysesOf(context), entry, mode);
}

ZAN_NAMESPACE_END
