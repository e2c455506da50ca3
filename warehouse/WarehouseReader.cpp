/*
 * Lets a host read the hits of one data set as records or as combined log lines, by position
 * within a selected time range. Opening checks the data set, counts the hits in the range and
 * selects them; each read then takes a row from the pages, turns its dimension ids into names and
 * its universal time into local time. Two connections are kept: one carries the page selects, the
 * other the counts and name look-ups. The selection, its row count and the current position live
 * in the reader, and choosing another range replaces the first two. The exported functions at the
 * end wrap the internal ones.
 */
#include "warehouse/WarehouseReader.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

#include "qv/ExportGuard.h"
#include "warehouse/ConnectionText.h"
#include "warehouse/DebugTrace.h"
#include "warehouse/Schema.h"

namespace warehouse {

// The select of one dimension's name by id, prepared at the first look-up and then reused for the
// life of the reader.
struct ReaderState::NameStatement {
    explicit NameStatement(const DbConnection& c) : statement(c) {}
    DbStatement statement;
    // Stays false when preparing or binding failed. The slot is kept all the same, so later
    // look-ups in that dimension fail at once instead of preparing again.
    bool prepared = false;
    // Bound as the statement's parameter by address, so the object must not move while the
    // statement lives; each look-up writes the id here before executing.
    SQLBIGINT id = 0;
};

// Constructor and destructor are defined here because both may destroy the name statements, whose
// type is complete only in this file.
ReaderState::ReaderState() = default;
ReaderState::~ReaderState() {
    // Statements go before their connections.
    pages.reset();
    for (auto& s : nameStatements) s.reset();
}

namespace {

// The record's fields in the dimensions' order, with their widths.
struct Field {
    // Offset and width of one text field in the record; the width counts the terminator.
    size_t offset;
    size_t width;
};
// One index serves this table, Dimensions(), the ids of a hit and the name caches, so all must
// keep the same order. A swapped entry would put names into the wrong field without any error.
// Status and size are missing here because the hit row holds them as numbers.
const Field kFields[kDimensionCount] = {
    {offsetof(WarehouseRecord, host), WAREHOUSE_HOST_SIZE},
    {offsetof(WarehouseRecord, user), WAREHOUSE_USER_SIZE},
    {offsetof(WarehouseRecord, server), WAREHOUSE_SERVER_SIZE},
    {offsetof(WarehouseRecord, machine), WAREHOUSE_MACHINE_SIZE},
    {offsetof(WarehouseRecord, method), WAREHOUSE_METHOD_SIZE},
    {offsetof(WarehouseRecord, url), WAREHOUSE_URL_SIZE},
    {offsetof(WarehouseRecord, query), WAREHOUSE_QUERY_SIZE},
    {offsetof(WarehouseRecord, protocol), WAREHOUSE_PROTOCOL_SIZE},
    {offsetof(WarehouseRecord, referer), WAREHOUSE_REFERER_SIZE},
    {offsetof(WarehouseRecord, agent), WAREHOUSE_AGENT_SIZE},
    {offsetof(WarehouseRecord, cookie), WAREHOUSE_COOKIE_SIZE}};

// Cuts the text to width - 1 bytes and terminates it. The width must be at least 1, or the
// subtraction would wrap.
void CopyField(char* field, size_t width, const std::string& text) {
    const size_t n = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Brings a time into the record's unsigned 32 bits: -1 becomes 0 and 4294967296 becomes
// 4294967295, where a plain cast would wrap to a wrong time.
uint32_t ClampSeconds(int64_t seconds) {
    if (seconds < 0) return 0;
    if (seconds > std::numeric_limits<uint32_t>::max()) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(seconds);
}

// Each step relies on the ones before it, and every failure is traced and answers nullptr. Until
// the last line the reader belongs to a unique_ptr, so an early return also gives up the
// connections opened so far.
WarehouseReader* Open(const char* openText, uint32_t starting, uint32_t ending) {
    std::optional<OpenText> open = ParseOpenText(openText);
    if (!open) {
        qv_dprintf("Warehouse: OpenLogfile: the open text is not \"data source:data set:user:password\"\n");
        return nullptr;
    }
    // This check must come before any statement is built, because the name is placed into the text
    // of the queries and cannot be passed as a parameter.
    if (!ValidDataSetName(open->dataSet)) {
        qv_dprintf("Warehouse: OpenLogfile: Bad data set name (letters and digits, at most %zu)\n", kMaxDataSetName);
        return nullptr;
    }
    auto reader = std::make_unique<WarehouseReader>();
    ReaderState& s = reader->state;
    if (!s.lookup.Open(open->connection.c_str(), 0)) {
        qv_dprintf("Warehouse: OpenLogfile: the data source cannot be reached\n");
        return nullptr;
    }
    // The kind decides how times are read below and how hits are counted and selected, so an
    // unknown driver ends the opening.
    s.kind = DetectDriverKind(s.lookup);
    if (s.kind == DriverKind::Unknown) {
        qv_dprintf("Warehouse: OpenLogfile: Unknown ODBC Driver\n");
        return nullptr;
    }
    // The data set's extent; a data set without its hit table fails here.
    {
        DbStatement statement(s.lookup);
        // An aggregate query answers one row even for an empty table: the count is then 0 and both
        // times are null.
        const std::string text = "SELECT COUNT(*), MIN(\"datetime_id\"), MAX(\"datetime_id\") FROM \"" +
                                 TableName(open->dataSet, "hit") + "\"";
        const qv::odbc::OdbcApi* api = s.lookup.api();
        SQLBIGINT count = 0;
        SQLLEN indicators[3] = {};
        SQLBIGINT seconds[2] = {};
        SQL_TIMESTAMP_STRUCT stamps[2] = {};
        // Evaluation stops at the first step that fails, so nothing is fetched from a statement
        // that did not run.
        bool ok = statement && qv::odbc::OdbcSucceeded(api->SQLExecDirect(
                                   statement.handle(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                   SQL_NTS)) &&
                  qv::odbc::OdbcSucceeded(api->SQLFetch(statement.handle())) &&
                  qv::odbc::OdbcSucceeded(
                      api->SQLGetData(statement.handle(), 1, SQL_C_SBIGINT, &count, 0, &indicators[0]));
        // Columns 2 and 3 are the earliest and the latest time. They are read in ascending order
        // after the count, as ODBC drivers may require, and go to index 0 and 1 of the array that
        // fits the driver: timestamps for PostgreSQL, seconds otherwise.
        for (SQLUSMALLINT c = 2; ok && c <= 3; ++c)
            ok = qv::odbc::OdbcSucceeded(
                s.kind == DriverKind::Postgres
                    ? api->SQLGetData(statement.handle(), c, SQL_C_TYPE_TIMESTAMP, &stamps[c - 2], sizeof stamps[0],
                                      &indicators[c - 1])
                    : api->SQLGetData(statement.handle(), c, SQL_C_SBIGINT, &seconds[c - 2], 0, &indicators[c - 1]));
        if (!ok) {
            if (statement) ReportDbError(s.lookup.environment(), s.lookup.handle(), statement.handle());
            qv_dprintf("Warehouse: OpenLogfile: data set %s cannot be read\n", open->dataSet.c_str());
            return nullptr;
        }
        uint32_t* times[2] = {&reader->firstTime, &reader->lastTime};
        for (int i = 0; i < 2; ++i) {
            // A data set without hits has no extent, so the reader's two times keep their initial
            // values.
            if (indicators[i + 1] == SQL_NULL_DATA) continue;
            int64_t universal = seconds[i];
            if (s.kind == DriverKind::Postgres) {
                // Struct tm counts years from 1900 and months from 0, so March 2024 becomes 124
                // and 2. The stored stamp is universal time, hence timegm, which ignores the
                // machine's zone, and not mktime.
                struct tm broken {};
                broken.tm_year = stamps[i].year - 1900;
                broken.tm_mon = stamps[i].month - 1;
                broken.tm_mday = stamps[i].day;
                broken.tm_hour = stamps[i].hour;
                broken.tm_min = stamps[i].minute;
                broken.tm_sec = stamps[i].second;
                universal = timegm(&broken);
            }
            *times[i] = ClampSeconds(s.localTime.FromUniversal(universal));
        }
    }
    // The second connection is opened only once the data set has proved readable. It serves the
    // pages alone, so counts and name look-ups never share a connection with the page selects.
    if (!s.rows.Open(open->connection.c_str(), 0)) {
        qv_dprintf("Warehouse: OpenLogfile: the data source cannot be reached\n");
        return nullptr;
    }
    std::snprintf(reader->dataSet, sizeof reader->dataSet, "%s", open->dataSet.c_str());
    const HitRange range = RangeOfLocalTimes(starting, ending);
    // A negative count means the query failed, while 0 is a valid empty selection that still
    // opens.
    const int64_t selected = CountHits(s.lookup, s.kind, open->dataSet, range);
    s.pages = std::make_unique<HitPages>(s.rows, s.kind, open->dataSet);
    if (selected < 0 || !s.pages->Select(range)) {
        qv_dprintf("Warehouse: OpenLogfile: the hits of data set %s cannot be selected\n", open->dataSet.c_str());
        return nullptr;
    }
    // Positions run from 0 to rowCount - 1; Fill refuses anything beyond without asking the pages.
    reader->rowCount = static_cast<uint64_t>(selected);
    // Ownership passes to the caller, who gives the reader back through Warehouse_CloseLogfile.
    return reader.release();
}

// Fills the record from the row at the position: true, or false with the
// record cleared. *zoneOffset gets the zone's offset at the row's time (also
// when a time far outside the record's range is clamped into it).
bool Fill(WarehouseReader& reader, uint64_t position, WarehouseRecord* record, int64_t* zoneOffset) {
    // Clearing first means that every failure below leaves an empty record and no remains of an
    // earlier row.
    std::memset(record, 0, sizeof *record);
    ReaderState& s = reader.state;
    const HitValues* row = position < reader.rowCount && s.pages ? s.pages->At(position) : nullptr;
    if (!row) return false;
    // At may have loaded another page, which shows as a changed read counter. The names of the
    // whole page are then fetched with at most one query per dimension, instead of up to eleven
    // look-ups for every row.
    if (s.pages->pageReads() != s.pagesNamed) {
        s.pagesNamed = s.pages->pageReads();
        ReadPageNames(s, reader.dataSet, s.pages->page());
    }
    const HitValues v = *row;  // the page may be read again by the look-ups' callers
    // The row's time is universal. The difference from its local time is the zone offset in force
    // at that moment, so it follows daylight saving from row to row.
    const int64_t local = s.localTime.FromUniversal(v.time);
    *zoneOffset = local - v.time;
    record->time = ClampSeconds(local);
    char* base = reinterpret_cast<char*>(record);
    // Most names should now come from the cache; one that the page query did not bring is looked
    // up singly.
    for (size_t i = 0; i < kDimensionCount; ++i)
        CopyField(base + kFields[i].offset, kFields[i].width,
                  LookupDimensionName(s, reader.dataSet, i, v.ids[i], kFields[i].width));
    std::snprintf(record->status, sizeof record->status, "%" PRId64, v.status);
    std::snprintf(record->size, sizeof record->size, "%" PRId64, v.size);
    // This has to follow the loop that fills the field. An empty, null or unreadable machine name
    // arrives as "-" and is replaced, while "?" for an id without a row stays.
    if (std::strcmp(record->machine, "-") == 0) CopyField(record->machine, sizeof record->machine, "<unnamed server>");
    return true;
}

// Answers 10 for a record and 110 for a failure. Success moves the position to the row just read,
// not past it, so a following ReadLogfile gives the same row again; a failure leaves the position
// alone.
int32_t ReadRecord(WarehouseReader* reader, uint64_t position, WarehouseRecord* record) {
    if (!reader || !record) {
        qv_dprintf("Warehouse: ReadRecord without a reader or a record\n");
        return 110;
    }
    int64_t zoneOffset = 0;
    if (!Fill(*reader, position, record, &zoneOffset)) return 110;
    reader->position = position;
    return 10;
}

// Origin 0 counts from the start, 1 from the current position and 2 backwards from the end. With
// 100 rows, distance 10 from the end gives position 90. An unknown origin or a null reader answers
// -1 and moves nothing.
int32_t SetFilePointer(WarehouseReader* reader, int64_t distance, int32_t origin) {
    if (!reader) return -1;
    // Count and position are unsigned; they are capped here so that the signed arithmetic below
    // starts from values of 0 or more.
    const int64_t count = static_cast<int64_t>(std::min<uint64_t>(reader->rowCount, INT64_MAX));
    const int64_t current = static_cast<int64_t>(std::min<uint64_t>(reader->position, INT64_MAX));
    int64_t position = 0;
    switch (origin) {
        case 0: position = distance; break;
        // The comparison is made before the addition because signed overflow is undefined. A
        // negative distance cannot overflow, as current is never below 0.
        case 1: position = distance > INT64_MAX - current ? INT64_MAX : current + distance; break;
        // Subtracting a large negative distance would overflow, so that case goes straight to the
        // maximum, which the clamp then turns into the end.
        case 2: position = distance < count - INT64_MAX ? INT64_MAX : count - distance; break;
        default: return -1;
    }
    // The end itself, one past the last row, is a valid position; reading there finds no row.
    reader->position = static_cast<uint64_t>(std::clamp<int64_t>(position, 0, count));
    // The answer carries only the low 32 bits, while the reader keeps the full position.
    return static_cast<int32_t>(static_cast<uint32_t>(reader->position));
}

// Answers 1 once the position has passed the end and 0 before that. With 3 rows, reading the last
// one moves the position to 3 and still answers 0; the next call writes an empty line, moves to 4
// and answers 1.
int32_t ReadLogfile(WarehouseReader* reader, char* line, int32_t size, int32_t* length) {
    if (!reader) return 1;
    WarehouseRecord record;
    int64_t zoneOffset = 0;
    if (Fill(*reader, reader->position, &record, &zoneOffset)) {
        const std::string text = CombinedLogLine(record, zoneOffset);
        // The position stays where it is in this case, so the caller can repeat the call with a
        // larger buffer and get the same line. The length reported here includes the terminator,
        // unlike the one reported after a successful copy.
        if (!line || size < 0 || text.size() + 1 > static_cast<size_t>(size)) {
            // Nothing is written: the length tells the room the line needs.
            if (length) *length = static_cast<int32_t>(std::min<size_t>(text.size() + 1, INT32_MAX));
            return 0;
        }
        std::memcpy(line, text.c_str(), text.size() + 1);
        if (length) *length = static_cast<int32_t>(text.size());
    } else {
        if (line && size > 0) line[0] = '\0';
        if (length) *length = 0;
    }
    // Also reached when the row could not be read, so a bad row inside the selection gives an
    // empty line and the caller moves on instead of meeting it forever.
    ++reader->position;
    return reader->position > reader->rowCount ? 1 : 0;
}

// Gives the position of the last hit in a range, so 25 hits give 24. No hits, one hit and a failed
// count all give 0, and the answer is 10 in each case. The count is made afresh and leaves the
// reader's selection as it is.
int32_t RetrieveWorkingSetSize(WarehouseReader* reader, uint64_t* last, uint32_t starting, uint32_t ending) {
    if (last) *last = 0;
    if (!reader) return 10;
    const int64_t count = CountHits(reader->state.lookup, reader->state.kind, reader->dataSet,
                                    RangeOfLocalTimes(starting, ending));
    if (count >= 1 && last) *last = static_cast<uint64_t>(count - 1);
    return 10;
}

// Replaces the reader's selection with the hits of another range; a null limit counts as 0. The
// current position is not touched, so callers set it themselves before reading on.
int32_t FindDateTimeOffset(WarehouseReader* reader, uint32_t* starting, uint32_t* ending, uint64_t* last) {
    if (last) *last = 0;
    if (!reader) return 10;
    const uint32_t from = starting ? *starting : 0;
    const uint32_t to = ending ? *ending : 0;
    ReaderState& s = reader->state;
    const HitRange range = RangeOfLocalTimes(from, to);
    const int64_t count = CountHits(s.lookup, s.kind, reader->dataSet, range);
    s.pagesNamed = 0;  // page numbers count again from the new selection
    if (count < 0 || !s.pages || !s.pages->Select(range)) {
        qv_dprintf("Warehouse: FindDateTimeOffset: the hits cannot be selected\n");
        // With no rows counted, Fill refuses every position, so nothing is read from a selection
        // that was not made.
        reader->rowCount = 0;
    } else {
        reader->rowCount = static_cast<uint64_t>(count);
    }
    // The limits are passed as read at the start, and the hits are counted once more for the last
    // position.
    return RetrieveWorkingSetSize(reader, last, from, to);
}

}  // namespace

// Tries the cache, then the dimension's prepared statement. A name that was read is cached; the
// "-" of a failure and the "?" of a missing row are not, so a later call for that id does not take
// them for the name.
std::string LookupDimensionName(ReaderState& s, const std::string& dataSet, size_t dimension, uint32_t id,
                                size_t width) {
    IdNameCache& cache = s.names[dimension];
    if (const std::string* name = cache.Find(id)) return *name;
    auto& slot = s.nameStatements[dimension];
    const qv::odbc::OdbcApi* api = s.lookup.api();
    if (!slot) {
        slot = std::make_unique<ReaderState::NameStatement>(s.lookup);
        const std::string text = "SELECT \"name\" FROM \"" + TableName(dataSet, Dimensions()[dimension].role) +
                                 "\" WHERE \"id\" = ?";
        slot->prepared =
            slot->statement &&
            qv::odbc::OdbcSucceeded(api->SQLPrepare(slot->statement.handle(),
                                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                                    SQL_NTS)) &&
            qv::odbc::OdbcSucceeded(api->SQLBindParameter(slot->statement.handle(), 1, SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                                          SQL_BIGINT, 0, 0, &slot->id, 0, nullptr));
    }
    SQLHSTMT statement = slot->statement.handle();
    // The diagnostic is taken before the cursor is closed, because a further call on the statement
    // handle would discard it. Closing leaves the statement ready for the next id.
    auto failed = [&]() -> std::string {
        // In place of a message box that would stop the caller: the trace.
        qv::odbc::OdbcDiagnostic d = qv::odbc::ODBCDiagnostic(s.lookup.environment(), s.lookup.handle(), statement);
        qv_dprintf("Warehouse: the name of %s id %u cannot be read: [%s] %s\n", Dimensions()[dimension].role, id,
                   d.state.c_str(), d.message.c_str());
        if (statement) api->SQLFreeStmt(statement, SQL_CLOSE);
        return "-";
    };
    if (!slot->prepared) return failed();
    // Counts the queries for names, both the single ones here and those for a whole page.
    ++s.nameReads;
    // The driver reads the bound id when the statement executes, so it has to be stored first.
    slot->id = id;
    if (!qv::odbc::OdbcSucceeded(api->SQLExecute(statement))) return failed();
    SQLRETURN rc = api->SQLFetch(statement);
    std::string name;
    // The id has no row in the dimension table. That is kept apart from a failed read, which
    // answers "-".
    if (rc == SQL_NO_DATA) {
        qv_dprintf("?");
        api->SQLFreeStmt(statement, SQL_CLOSE);
        return "?";
    }
    if (!qv::odbc::OdbcSucceeded(rc)) return failed();
    char text[WAREHOUSE_URL_SIZE + 2] = {};
    SQLLEN indicator = 0;
    // The read is limited to the width of the record's field, so the cache holds no more of a name
    // than the record can show.
    rc = api->SQLGetData(statement, 1, SQL_C_CHAR, text, static_cast<SQLLEN>(std::min(width, sizeof text)), &indicator);
    if (!qv::odbc::OdbcSucceeded(rc)) return failed();
    api->SQLFreeStmt(statement, SQL_CLOSE);
    // Null and empty names both become "-", the usual log sign for an absent value, and are cached
    // in that form.
    name = indicator == SQL_NULL_DATA ? "" : text;
    if (name.empty()) name = "-";
    cache.Insert(id, name);
    return name;
}

// Fills the caches with the names a page needs. It reports nothing to its caller: an id that gets
// no name here is simply asked for again by LookupDimensionName.
void ReadPageNames(ReaderState& s, const std::string& dataSet, const std::vector<HitValues>& page) {
    const qv::odbc::OdbcApi* api = s.lookup.api();
    for (size_t d = 0; d < kDimensionCount; ++d) {
        IdNameCache& cache = s.names[d];
        std::vector<uint32_t> missing;
        for (const HitValues& v : page)
            if (!cache.Has(v.ids[d])) missing.push_back(v.ids[d]);
        if (missing.empty()) continue;
        // std::unique removes only neighbouring duplicates, so the ids are sorted first: 7, 3, 7
        // becomes 3, 7 and then the list "3,7".
        std::sort(missing.begin(), missing.end());
        missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
        // The ids are numbers of the data set's own rows.
        std::string text = "SELECT \"id\", \"name\" FROM \"" + TableName(dataSet, Dimensions()[d].role) +
                           "\" WHERE \"id\" IN (";
        for (size_t i = 0; i < missing.size(); ++i) text += (i ? "," : "") + std::to_string(missing[i]);
        text += ")";
        DbStatement statement(s.lookup);
        SQLBIGINT id = 0;
        char name[WAREHOUSE_URL_SIZE + 2] = {};
        SQLLEN idIndicator = 0, nameIndicator = 0;
        ++s.nameReads;
        if (!statement ||
            !qv::odbc::OdbcSucceeded(api->SQLExecDirect(statement.handle(),
                                                        reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS)) ||
            !qv::odbc::OdbcSucceeded(api->SQLBindCol(statement.handle(), 1, SQL_C_SBIGINT, &id, 0, &idIndicator)) ||
            !qv::odbc::OdbcSucceeded(api->SQLBindCol(statement.handle(), 2, SQL_C_CHAR, name,
                                                     static_cast<SQLLEN>(std::min<size_t>(kFields[d].width, sizeof name)),
                                                     &nameIndicator))) {
            // The names are then read one by one.
            ReportDbError(s.lookup.environment(), s.lookup.handle(), statement.handle());
            continue;
        }
        // Each fetch overwrites the bound variables, so the name is copied into the cache before
        // the next one. The loop ends at the last row or at an error, and the names inserted until
        // then remain.
        while (qv::odbc::OdbcSucceeded(api->SQLFetch(statement.handle()))) {
            if (idIndicator == SQL_NULL_DATA) continue;
            // The same rule as in the single look-up, so a name reads alike whichever way it came.
            std::string text = nameIndicator == SQL_NULL_DATA ? "" : name;
            cache.Insert(static_cast<uint32_t>(id), text.empty() ? "-" : text);
        }
    }
}

// Two zeros mean no limit and return the range as constructed. A single zero is a real limit: 0 to
// 1000 selects by time. The limits arrive as local seconds and are converted because hits are
// stored in universal time.
HitRange RangeOfLocalTimes(uint32_t starting, uint32_t ending) {
    HitRange range;
    if (starting == 0 && ending == 0) return range;
    range.all = false;
    range.from = LocalTime::ToUniversal(starting);
    range.to = LocalTime::ToUniversal(ending);
    return range;
}

// Builds one line in the combined log format, ended by CR and LF. The second field is always "-",
// and the record's server, machine and cookie are not part of the line.
std::string CombinedLogLine(const WarehouseRecord& r, int64_t zoneOffset) {
    // Reading stops at the field's width, so a field without a terminator is not overrun; an empty
    // one becomes "-".
    auto text = [](const char* field, size_t width) {
        std::string t(field, strnlen(field, width));
        return t.empty() ? std::string("-") : t;
    };
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const time_t t = r.time;
    struct tm b {};
    // The record's time is already local, so it is broken down as if universal; localtime_r would
    // shift it a second time.
    gmtime_r(&t, &b);
    // The sign is printed separately, so the minutes are taken from the absolute offset: -19800
    // seconds are 330 minutes and print as -0530. The remainder by 100 keeps the hours to two
    // digits.
    const int64_t minutes = (zoneOffset < 0 ? -zoneOffset : zoneOffset) / 60;
    char when[64];
    std::snprintf(when, sizeof when, "[%02d/%s/%04d:%02d:%02d:%02d %c%02d%02d]", b.tm_mday, kMonths[b.tm_mon],
                  b.tm_year + 1900, b.tm_hour, b.tm_min, b.tm_sec, zoneOffset < 0 ? '-' : '+',
                  static_cast<int>(minutes / 60 % 100), static_cast<int>(minutes % 60));
    std::string path = text(r.url, sizeof r.url);
    const std::string query(r.query, strnlen(r.query, sizeof r.query));
    // A query of "-" stands for none and adds nothing; "/a" with "x=1" becomes "/a?x=1".
    if (!query.empty() && query != "-") path += "?" + query;
    return text(r.host, sizeof r.host) + " - " + text(r.user, sizeof r.user) + " " + when + " \"" +
           text(r.method, sizeof r.method) + " " + path + " " + text(r.protocol, sizeof r.protocol) + "\" " +
           text(r.status, sizeof r.status) + " " + text(r.size, sizeof r.size) + " \"" +
           text(r.referer, sizeof r.referer) + "\" \"" + text(r.agent, sizeof r.agent) + "\"\r\n";
}

}  // namespace warehouse

// The nullptr handed to Guarded is the same answer Open gives for its own failures, so the caller
// has one value to check.
QV_API WarehouseReader* Warehouse_OpenLogfile(const char* openText, uint32_t starting, uint32_t ending) {
    return qv::Guarded(static_cast<WarehouseReader*>(nullptr), [&] { return warehouse::Open(openText, starting, ending); });
}

// Deleting a null reader does nothing. For any other, the statements are released before their
// connections, and the pointer must not be used again.
QV_API int32_t Warehouse_CloseLogfile(WarehouseReader* reader) {
    return qv::Guarded(int32_t{0}, [&] {
        delete reader;
        return int32_t{0};
    });
}

QV_API int32_t Warehouse_ReadRecord(WarehouseReader* reader, uint32_t positionLow, uint32_t positionHigh,
                                    WarehouseRecord* record) {
    return qv::Guarded(int32_t{110}, [&] {
        // The high half is widened before the shift, which would otherwise be undefined for 32
        // bits. High 1 and low 5 give position 4294967301.
        return warehouse::ReadRecord(reader, (static_cast<uint64_t>(positionHigh) << 32) | positionLow, record);
    });
}

QV_API int32_t Warehouse_SetFilePointer(WarehouseReader* reader, uint32_t distanceLow, int32_t distanceHigh,
                                        int32_t origin) {
    return qv::Guarded(int32_t{-1}, [&] {
        // The signed high half passes through uint32_t so that its sign bits do not spread before
        // the shift. High -1 with low 4294967286 gives a distance of -10.
        const int64_t distance = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(distanceHigh)) << 32) |
                                                      distanceLow);
        return warehouse::SetFilePointer(reader, distance, origin);
    });
}

QV_API int32_t Warehouse_ReadLogfile(WarehouseReader* reader, char* line, int32_t size, int32_t* length) {
    // The fallback 1 is also the answer at the end of the hits, so a host that reads until 1 stops
    // in either case.
    return qv::Guarded(int32_t{1}, [&] { return warehouse::ReadLogfile(reader, line, size, length); });
}

// The unnamed fourth parameter is accepted and ignored.
QV_API int32_t Warehouse_FindDateTimeOffset(WarehouseReader* reader, uint32_t* starting, uint32_t* ending, int32_t,
                                            uint64_t* lastPosition) {
    return qv::Guarded(int32_t{10}, [&] { return warehouse::FindDateTimeOffset(reader, starting, ending, lastPosition); });
}

QV_API int32_t Warehouse_RetrieveWorkingSetSize(WarehouseReader* reader, uint64_t* lastPosition, uint32_t starting,
                                                uint32_t ending) {
    return qv::Guarded(int32_t{10},
                       [&] { return warehouse::RetrieveWorkingSetSize(reader, lastPosition, starting, ending); });
}
