/*
 * Describes, as plain data, the layout of the tables that hold stream results for ODBC. Small
 * helpers build single columns, MakeStreamRegistry assembles them into table entries, and
 * StreamODBCTableRegistry hands out the finished list through engine state. An entry holds a table
 * name, its columns in order, and a second list that picks some of those columns by name.
 * StartTime comes first in both lists of every table, so rows of one start time can be matched
 * across tables. Nothing here opens a database or runs a statement.
 */
#include "streamresults/StreamOdbcTables.h"

#include <vector>

#include "foundation/Engine.h"
#include "resultsdb/OdbcAccess.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Numeric columns carry a width of 0; only text columns are given a real one.
OdbcColumn I(const char* name) { return {name, OdbcColumnKind::Unsigned, 0}; }
// The width must hold the longest value written as text. An unsigned 64-bit total takes at most 20
// decimal digits (18446744073709551615), so the byte columns declared with 30 have room to spare.
OdbcColumn Tx(const char* name, int width) { return {name, OdbcColumnKind::Text, width}; }
// A row's name or visit text: whole, however long its URL.
OdbcColumn Name(const char* name) { return Tx(name, kWholeNameColumnWidth); }

// Shared layout of the three interval tables, so a column added here appears in all of them. The
// flag changes only the last column.
std::vector<OdbcColumn> IntervalColumns(bool text) {
    // With text true, intervalValue becomes a text column of width 30; with false it is an
    // unsigned column of width 0.
    return {I("StartTime"),      I("SummaryTableType"), I("qvArrayOrder"),
            I("DataType"),       I("IntervalNumber"),   text ? Tx("intervalValue", 30) : I("intervalValue")};
}

// Builds the whole list afresh on each call, in the order of the push_back calls. The names in an
// entry's second list are repeated by hand, so renaming a column means changing it in both places.
std::vector<OdbcTable> MakeStreamRegistry() {
    std::vector<OdbcTable> r;
    r.push_back(
        {"QVStreamMasterTable", {I("StartTime"), I("CurrentTime"), I("EndTime"), Tx("Today", 60)}, {"StartTime"}});
    // TotalBytesSent keeps the block's 64-bit byte total as decimal text.
    r.push_back({"QVStreamTemplateTable",
                 {I("StartTime"),
                  I("TodayDateTime"),
                  Tx("Today", 60),
                  I("TodaysHits"),
                  I("TodaysUsers"),
                  I("UserSessionsTimeCount"),
                  I("UserSessionsTime"),
                  I("DocumentHits"),
                  I("FormHits"),
                  I("FailedFormHits"),
                  I("TotalStreamsRequested"),
                  I("TotalPacketsSent"),
                  I("TotalPacketsResent"),
                  I("TimeWaitedForStream"),
                  I("NoClientInfoHits"),
                  I("MaxConcurrentUsers"),
                  I("SecondsOfMediaSent"),
                  I("SecondsOfLiveMediaSent"),
                  I("Quality"),
                  I("QualityCount"),
                  I("Failed500"),
                  I("Failed501"),
                  I("Failed502"),
                  I("Failed503"),
                  I("Failed400"),
                  I("Failed401"),
                  I("Failed402"),
                  I("Failed403"),
                  I("Failed404"),
                  I("TopTablesCount"),
                  I("TopTablesPtr"),
                  I("TopUsersPtr"),
                  Tx("TotalBytesSent", 30)},
                 {"StartTime"}});
    // StartTime with SummaryTableType also forms the second list of QVStreamNameTable and
    // QVStreamSortIndexTable, so rows of the three can be matched on that pair.
    r.push_back({"QVStreamSummaryTable",
                 {I("StartTime"), I("SummaryTableType"), I("TopCount"), I("qvCount"), I("DeleteCount"),
                  I("DeleteListHead"), I("DateListHead"), I("DateListTail"), I("TopTableListHead"),
                  I("TopTableListTail"), I("ChunkSize"), I("SortIndexCount")},
                 {"StartTime", "SummaryTableType"}});
    // The two byte totals are text of width 30, while the six columns made with Name take the wide
    // name width.
    r.push_back({"QVStreamNameTable",
                 {I("StartTime"),         I("SummaryTableType"),
                  I("qvArrayOrder"),      I("qvOverflow"),
                  I("qvTopFlag"),         I("qvDeleted"),
                  I("qvPrevLink"),        I("qvNextLink"),
                  I("qvLastDateTime"),    I("qvOriginalIndex"),
                  I("qvTotalByHits"),     I("qvTotalByUsers"),
                  I("qvNonCachedTotalByHits"), Tx("qvTotalBytes", 30),
                  I("qvLastPageWasForm"), I("qvLastPageTime"),
                  I("qvLastPageEntryItem"), I("qvTimeOnPages"),
                  I("qvTimeOnPagesCount"), I("qvTopNamesCount"),
                  Name("qvString"),       I("qvBanned"),
                  I("qvWaitTimes"),       I("qvActions"),
                  I("qvTotalClients"),    I("qvHadStreamHits"),
                  I("qvPacketsReceived"), I("qvPacketsSent"),
                  I("qvPacketsResent"),   Tx("qvBytesSent", 30),
                  I("qvViewedHits"),      I("qvViewedLength"),
                  I("qvBufferedLength"),  I("qvStreamLength"),
                  I("qvReturnCode"),      I("qvCPUHits"),
                  I("qvCPUUsage"),        I("qvMaxUsage"),
                  I("qvErrorCount"),      Name("qvEntryPage"),
                  Name("qvLastWebPage"),  Name("qvLastEntry"),
                  Name("qvBrowser"),      Name("qvLastReferer"),
                  I("Quality"),           I("QualityCount"),
                  I("qvDetailsAllocCount")},
                 {"StartTime", "SummaryTableType"}});
    // qvArrayOrder: the key's position in its list (the order of a visit's
    // steps).
    r.push_back({"QVStreamTopNameTable",
                 {I("StartTime"), I("NameTableIndex"), I("NameTableType"), I("TopNameValue"), I("qvArrayOrder")},
                 {"StartTime", "NameTableIndex", "NameTableType"}});
    // The second list stops at DataType and leaves out IntervalNumber, so those four columns alone
    // do not tell one interval of a series from the next.
    r.push_back({"QVStreamDwordIntervalTable", IntervalColumns(false),
                 {"StartTime", "SummaryTableType", "qvArrayOrder", "DataType"}});
    // The one interval table that passes true: its values are stored as text rather than in an
    // unsigned column.
    r.push_back({"QVStreamDoubleIntervalTable", IntervalColumns(true),
                 {"StartTime", "SummaryTableType", "qvArrayOrder", "DataType"}});
    r.push_back({"QVStreamDwordLongIntervalTable", IntervalColumns(false),
                 {"StartTime", "SummaryTableType", "qvArrayOrder", "DataType"}});
    r.push_back({"QVStreamSortIndexTable",
                 {I("StartTime"), I("SummaryTableType"), I("qvArrayOrder"), I("SortIndex")},
                 {"StartTime", "SummaryTableType"}});
    // The search details name the row they belong to (table, row, position)
    // as well: two tables write into each, and names may repeat.
    r.push_back({"QVStreamSearchEngine",
                 {I("StartTime"), Tx("Engine", 250), Tx("Keyword", 250), I("qvHits"), I("qvSessions"),
                  I("NameTableType"), I("NameTableIndex"), I("qvSubTableOrder")},
                 {"StartTime", "Engine"}});
    // Same columns as QVStreamSearchEngine with Engine and Keyword swapped; here the second list
    // picks Keyword instead of Engine.
    r.push_back({"QVStreamSearchKeyword",
                 {I("StartTime"), Tx("Keyword", 250), Tx("Engine", 250), I("qvHits"), I("qvSessions"),
                  I("NameTableType"), I("NameTableIndex"), I("qvSubTableOrder")},
                 {"StartTime", "Keyword"}});
    // Each count is a row of its own, an index with its value, rather than one column per server.
    r.push_back({"QVStreamServerCounts",
                 {I("StartTime"), I("NameTableType"), I("NameTableIndex"), I("qvServerCountIndex"),
                  I("qvServerCountValue")},
                 {"StartTime", "NameTableType", "NameTableIndex"}});
    // Unlike the server counts, the position column qvSubTableOrder is part of the second list
    // here.
    r.push_back({"QVStreamSubTable",
                 {I("StartTime"), I("NameTableIndex"), I("NameTableType"), I("qvSubTableOrder"), I("qvSubTableHits"),
                  I("qvSubTableUsers"), I("qvSubTableTime"), Tx("qvSubTableBytes", 30), Name("qvString")},
                 {"StartTime", "NameTableIndex", "NameTableType", "qvSubTableOrder"}});
    return r;
}

// The tables, kept by the engine once asked for.
struct StreamTables {
    // Filled by its initializer when the struct is constructed, and const, so the list cannot
    // change after that.
    const std::vector<OdbcTable> tables = MakeStreamRegistry();
};

}  // namespace

// Returns a reference into the engine's StreamTables object, not a copy, so it must not be used
// after that object is gone.
const std::vector<OdbcTable>& StreamODBCTableRegistry() { return TheEngine().State<StreamTables>().tables; }

ZAN_NAMESPACE_END
