/*
 * Reads a log kept in a database table through ODBC and hands its rows out as comma-separated text
 * lines. Opening a source splits its specification, connects, runs a SELECT over the table and
 * binds the columns to buffers in the engine's state; reading fetches one row into those buffers
 * and builds the line from them. A load first passes over the table in its own order, notes the
 * time and reference of each usable row and sorts these by time, after which reads follow the
 * sorted index. Because buffers, index and open statements are shared per engine, sources cannot
 * be read side by side, and a close ends them all.
 */
#include "logsource/OdbcLogSource.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/OdbcError.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/LogFile.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/LogSourcePath.h"
#include "logsource/ProgressWindow.h"
#include "platform/odbc/OdbcLibrary.h"
#include "platform/text/Ascii.h"
#include "zanthor/Y2K.h"

ZAN_NAMESPACE_BEGIN

using qv::odbc::FreeODBCLibrary;
using qv::odbc::LoadODBCLibrary;
using qv::odbc::ODBCEnvironment;
using qv::odbc::OdbcApi;
using qv::odbc::OdbcSucceeded;
using qv::odbc::QuoteODBCName;
using qv::odbc::AddODBCReleaseHook;

namespace {

// Rows are addressed like bytes of a file: row r, counted from 0, starts at offset r * 100. Offset
// 250 therefore lies in row 2, and the next row starts at 300.
constexpr uint32_t kRowStep = 100;
// Includes the terminator, so a text of up to 255 characters fits; a longer one is cut by the
// driver, which reports information, and the row is then passed over.
constexpr uint32_t kTextSize = 256;
// Columns are bound by position, not by name, so the order of the table's columns matters. Arrays
// have one element more, so that ODBC's column numbers, which start at 1, index them directly.
constexpr int kColumnCount = 14;
constexpr int kDateColumn = 3;
constexpr uint32_t kIndexGrowth = 512;
// The load shows its row count after more than this many new rows.
constexpr size_t kRowsPerProgress = 300;

// The date column belongs to neither group: its type depends on the driver, so the code that binds
// and reads it treats it apart.
bool IsTextColumn(int column) { return column == 1 || column == 2 || (column >= 4 && column <= 6) || column >= 12; }
bool IsNumberColumn(int column) { return column >= 7 && column <= 11; }

// One entry of the load's index. It holds only what is needed to sort a row and fetch it again;
// the row's text stays in the database.
struct OdbcRowRef {
    uint32_t bookmark = 0;  // the row's bookmark, or its position in table order (from 1)
    uint32_t time = 0;
};

// The buffers the columns of the open statements are bound to.
struct RowBuffers {
    SQLUINTEGER bookmark = 0;
    SQLLEN bookmarkLength = 0;
    char text[kColumnCount + 1][kTextSize] = {};
    // Must be checked before the text: for NULL the driver sets SQL_NULL_DATA here and leaves the
    // buffer as the previous row filled it.
    SQLLEN textLength[kColumnCount + 1] = {};
    SQL_TIMESTAMP_STRUCT stamp = {};
    SQLLEN stampLength = 0;
    SQLINTEGER number[kColumnCount + 1] = {};
    SQLLEN numberLength[kColumnCount + 1] = {};
};

// The plain handles of one connection and its statement. Copying it does not copy the connection,
// and nothing is released on destruction; FreeStatement does that.
struct OpenStatement {
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    bool bookmarks = false;  // column 0 bound: rows are fetched back by bookmark
};

// The driver writes to addresses inside `row` on every fetch, so this object must stay in place
// while a statement is open.
struct OdbcSourceState {
    const OdbcApi* api = nullptr;
    // Set only once a load is complete, and owned by this state: CloseODBCLogSource deletes it
    // unless the caller passed this very pointer.
    LogSourceHandle* loadedSource = nullptr;
    std::vector<OdbcRowRef> rowIndex;
    std::vector<OpenStatement> open;  // every statement this source opened and has not closed
    // While set, opening skips the row count and reading delivers no text, only the time and
    // reference of the row.
    bool loading = false;
    bool sequentialPass = true;
    // The date column is then bound as text and rewritten, instead of being taken as a timestamp.
    bool isMSAccess = false;
    std::string table;
    RowBuffers row;
    // This and the next field carry the result of a read to the load, which copies them into the
    // index.
    uint32_t lastRowTime = 0;
    uint32_t lastBookmark = 0;
    uint32_t tablePosition = 0;  // rows fetched in table order during the load
};

// The engine's; one log source is read at a time.
OdbcSourceState& State() { return TheEngine().State<OdbcSourceState>(); }

// Finds the first occurrence, comparing ASCII letters without case. The bound i + n <= size keeps
// the inner loop inside the text, and a needle longer than the text is simply not found.
bool HasNoCase(const std::string& text, const char* needle, size_t* at = nullptr) {
    size_t n = std::strlen(needle);
    for (size_t i = 0; i + n <= text.size(); ++i) {
        size_t k = 0;
        while (k < n && qv::text::AsciiUpper(text[i + k]) == qv::text::AsciiUpper(needle[k])) ++k;
        if (k == n) {
            if (at) *at = i;
            return true;
        }
    }
    return false;
}

// Maps a handle's statement to the entry held here, so a handle whose connection was closed is
// refused. The pointer goes into the vector and is valid only until an entry is added or removed.
const OpenStatement* FindOpen(const void* statement) {
    for (const OpenStatement& s : State().open)
        if (s.statement == statement) return &s;
    return nullptr;
}

// The order is fixed by ODBC: the statement is dropped first, then the connection is disconnected,
// and only then freed. Null parts are skipped, so a half-opened entry can be passed too.
void FreeStatement(const OpenStatement& s) {
    const OdbcApi* api = State().api;
    if (!api || !api->SQLFreeStmt) return;  // ODBC was unbound: nothing is open any more
    if (s.statement != SQL_NULL_HSTMT) api->SQLFreeStmt(s.statement, SQL_DROP);
    if (s.connection != SQL_NULL_HDBC) {
        api->SQLDisconnect(s.connection);
        api->SQLFreeConnect(s.connection);
    }
}

// Closes the statement and connection of one handle when this source still
// holds them open (a copy of a handle whose connection was closed already
// closes nothing), and detaches them from the handle.
void CloseHandleConnection(LogSourceHandle* handle) {
    OdbcSourceState& g = State();
    // Both parts must match, because a handle may have a connection but not yet a statement.
    auto it = std::find_if(g.open.begin(), g.open.end(), [&](const OpenStatement& o) {
        return o.connection == handle->connection && o.statement == handle->statement;
    });
    if (it != g.open.end()) {
        FreeStatement(*it);
        g.open.erase(it);
    }
    handle->connection = nullptr;
    handle->statement = nullptr;
}

// ODBC is unbound (deregistration): every connection is closed while the
// functions are still bound, and the reference is forgotten.
void ReleaseAll() {
    CloseODBCLogSource(nullptr);
    State().api = nullptr;
}

void ShowOdbcError(const char* message) { ShowReportError("ODBC Error", message); }

// Bound column buffers of one statement; false (reported) when a column
// cannot be bound.
bool BindColumns(OpenStatement& s) {
    // Expects the entry stored in the open list, not a copy: the bookmark flag may change here and
    // later fetches read it from that entry.
    OdbcSourceState& g = State();
    const OdbcApi& api = *g.api;
    RowBuffers& r = g.row;
    // A driver that accepted the bookmark option may still refuse to bind column 0. That is not an
    // error; rows are then found again by their position.
    if (s.bookmarks)
        s.bookmarks = OdbcSucceeded(api.SQLBindCol(s.statement, 0, SQL_C_ULONG, &r.bookmark, sizeof r.bookmark,
                                                   &r.bookmarkLength));
    for (int column = 1; column <= kColumnCount; ++column) {
        SQLRETURN result;
        // Access dates fall through to the text branch below and land in the text buffer of this
        // column.
        if (column == kDateColumn && !g.isMSAccess)
            result = api.SQLBindCol(s.statement, column, SQL_C_TIMESTAMP, &r.stamp, sizeof r.stamp, &r.stampLength);
        else if (IsNumberColumn(column))
            result = api.SQLBindCol(s.statement, column, SQL_C_LONG, &r.number[column], sizeof r.number[column],
                                    &r.numberLength[column]);
        else
            result = api.SQLBindCol(s.statement, column, SQL_C_CHAR, r.text[column], kTextSize,
                                    &r.textLength[column]);
        if (!OdbcSucceeded(ReportODBCError(result, "SQLBindCol", ODBCEnvironment(), s.connection, s.statement)))
            return false;
    }
    return true;
}

// A text column's value ("-" for NULL).
const char* ColumnText(int column) {
    const RowBuffers& r = State().row;
    return r.textLength[column] == SQL_NULL_DATA ? "-" : r.text[column];
}

// NULL counts as 0, so the line keeps its number of fields.
int ColumnNumber(int column) {
    const RowBuffers& r = State().row;
    return r.numberLength[column] == SQL_NULL_DATA ? 0 : static_cast<int>(r.number[column]);
}

// The date and time text of the fetched row; false when the column is empty.
bool RowDateText(char* out, size_t size) {
    // Both branches write the date in the order OdbcDateOrder gives. The reader parses the text
    // again with the code that order comes from, so day and month cannot change places between the
    // two.
    OdbcSourceState& g = State();
    if (g.isMSAccess) {
        if (g.row.textLength[kDateColumn] == SQL_NULL_DATA || !g.row.text[kDateColumn][0]) return false;
        FormatAccessDateText(g.row.text[kDateColumn], OdbcDateOrder(), out, size);
        return true;
    }
    if (g.row.stampLength == SQL_NULL_DATA) return false;
    OdbcTimestamp t;
    t.year = g.row.stamp.year;
    t.month = g.row.stamp.month;
    t.day = g.row.stamp.day;
    t.hour = g.row.stamp.hour;
    t.minute = g.row.stamp.minute;
    t.second = g.row.stamp.second;
    FormatODBCTimestamp(t, OdbcDateOrder(), out, size);
    return true;
}

// The order code the IIS parser reads dates with.
int DateOrderCode() {
    // A selector set for the scan wins; otherwise the engine's system date order is used.
    int32_t code = LogDateOrder();
    if (code == 8 || code == 9 || code == 10 || code == 34 || code == 35 || code == 36) return code;
    return TheEngine().Dates().SystemDateOrder;
}

// Fetches the row of offset row r into the bound buffers. Answers the ODBC
// result and the row status.
SQLRETURN FetchRow(const OpenStatement& s, uint32_t r, bool indexed, SQLUSMALLINT* status) {
    // Chooses between three ways to reach a row: the next one during a load, the indexed one after
    // it, and the plain table position for a source opened without a load.
    OdbcSourceState& g = State();
    SQLULEN fetched = 0;
    *status = SQL_ROW_SUCCESS;
    // The load moves strictly forward, so r is not used here; it only serves the caller's offsets.
    if (g.sequentialPass && g.loading) return g.api->SQLExtendedFetch(s.statement, SQL_FETCH_NEXT, 0, &fetched, status);
    if (indexed) {
        // A row past the index is answered like the end of the data, so the caller needs no
        // separate check.
        if (r >= g.rowIndex.size()) return SQL_NO_DATA;
        uint32_t reference = g.rowIndex[r].bookmark;
        // The reference must be used the way it was recorded: as a bookmark if column 0 was bound,
        // else as an absolute row number counted from 1.
        return s.bookmarks
                   ? g.api->SQLExtendedFetch(s.statement, SQL_FETCH_BOOKMARK, static_cast<SQLLEN>(reference),
                                             &fetched, status)
                   : g.api->SQLExtendedFetch(s.statement, SQL_FETCH_ABSOLUTE, static_cast<SQLLEN>(reference),
                                             &fetched, status);
    }
    // A table opened without a load is read in table order.
    return g.api->SQLExtendedFetch(s.statement, SQL_FETCH_ABSOLUTE, static_cast<SQLLEN>(r) + 1, &fetched, status);
}

}  // namespace

// Splits the text into connection and table. "DSN=x;" followed by the table option and " logs ;"
// gives the connection "DSN=x;" and the table "logs". Everything behind the option belongs to the
// table name, so the option has to come last.
OdbcSpecification SplitOdbcSpecification(const char* specification) {
    OdbcSpecification out;
    std::string text = specification ? specification : "";
    if (text.size() >= 5 && strncasecmp(text.c_str(), kOdbcPathPrefix, 5) == 0) text.erase(0, 5);
    size_t at = 0;
    if (HasNoCase(text, kOdbcTableOption, &at)) {
        out.table = text.substr(at + std::strlen(kOdbcTableOption));
        // Remembered even when no name follows: the table is then empty and is refused at opening,
        // instead of being replaced by the default.
        out.named = true;
        text.erase(at);
        while (!out.table.empty() && (out.table.back() == ' ' || out.table.back() == ';' ||
                                      out.table.back() == '\t'))
            out.table.pop_back();
        // With nothing but blanks left, no first character is found and the whole name is erased.
        size_t lead = out.table.find_first_not_of(" \t");
        out.table.erase(0, lead == std::string::npos ? out.table.size() : lead);
    } else {
        out.table = kOdbcDefaultTable;
    }
    out.connection = text;
    return out;
}

// Checks a dotted name part by part: each part starts with a letter or "_" and goes on with
// letters, digits, "_" or "$". "dbo.log$1" passes; "1a", "a..b" and "a." do not. Blanks, quotes
// and characters outside ASCII are refused.
bool IsPlainTableName(const std::string& name) {
    if (name.empty() || name.size() > 128) return false;
    bool partStart = true;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_';
        bool digit = u >= '0' && u <= '9';
        if (partStart) {
            if (!letter) return false;
            partStart = false;
        } else if (c == '.') {
            partStart = true;
        } else if (!letter && !digit && c != '$') {
            return false;
        }
    }
    // A name that ends with a dot still waits for the start of a part.
    return !partStart;
}

// Reduces the codes to 0 for month/day/year, 1 for day/month/year and 2 for year/month/day.
int OdbcDateOrder() {
    int code = DateOrderCode();
    if (code == 8 || code == 34) return 0;
    if (code == 9 || code == 35) return 1;
    if (code == 10 || code == 36) return 2;
    // The system order may already be given as 1 or 2 and is then kept; other values count as 0.
    return code == 1 || code == 2 ? code : 0;
}

// Writes numbers without leading zeros: 2 March 2024, 07:08:09 gives "3/2/2024, 7:8:9" in order 0
// and "2/3/2024, 7:8:9" in order 1.
size_t FormatODBCTimestamp(const OdbcTimestamp& t, int order, char* out, size_t size) {
    if (!out || !size) return 0;
    int a = t.month, b = t.day, c = t.year;
    if (order == 1) {
        a = t.day;
        b = t.month;
    } else if (order == 2) {
        a = t.year;
        b = t.month;
        c = t.day;
    }
    int n = std::snprintf(out, size, "%d/%d/%d, %d:%d:%d", a, b, c, t.hour, t.minute, t.second);
    // snprintf answers the length it wanted to write, so the value is limited to what the buffer
    // really holds.
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
}

// Brings a date text into the same shape as a formatted timestamp. "2024-03-02 01:05:09 PM" in
// order 1 becomes "2/3/2024, 13:05:09": the date is turned round, the hour is moved to the 24-hour
// clock and the marker is removed. Text without a blank, or without a time separator behind it, is
// copied as it is.
size_t FormatAccessDateText(const char* text, int order, char* out, size_t size) {
    if (!out || !size) return 0;
    out[0] = '\0';
    if (!text) return 0;
    auto copyUnchanged = [&]() {
        int n = std::snprintf(out, size, "%s", text);
        return n < 0 ? size_t{0} : std::min(static_cast<size_t>(n), size - 1);
    };
    const char* blank = std::strchr(text, ' ');
    if (!blank) return copyUnchanged();
    std::string date(text, static_cast<size_t>(blank - text));
    std::string time(blank + 1);
    // Some locales write times with dots, so both separators end the hour.
    size_t hourEnd = time.find_first_of(":.");
    if (hourEnd == std::string::npos) return copyUnchanged();

    // YYYY-MM-DD becomes the day order with "/".
    int year = 0, month = 0, day = 0;
    // Filled by %n with the number of characters read. It must equal the length of the date, so a
    // text with something behind the day is left alone.
    int used = 0;
    if (date.size() >= 8 && std::isdigit(static_cast<unsigned char>(date[0])) && date.find('-') == 4 &&
        std::sscanf(date.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) == 3 &&
        static_cast<size_t>(used) == date.size()) {
        char rewritten[64];
        if (order == 1)
            std::snprintf(rewritten, sizeof rewritten, "%d/%d/%d", day, month, year);
        else if (order == 2)
            std::snprintf(rewritten, sizeof rewritten, "%d/%d/%d", year, month, day);
        else
            std::snprintf(rewritten, sizeof rewritten, "%d/%d/%d", month, day, year);
        date = rewritten;
    }

    // Only the hour is read as a number and loses a leading zero; minutes and seconds stay as
    // text.
    int hour = std::atoi(time.substr(0, hourEnd).c_str());
    std::string rest = time.substr(hourEnd);
    // The AM/PM marker (and a blank before it) goes.
    size_t marker = std::string::npos;
    bool pm = false;
    for (size_t i = 0; i + 1 < rest.size(); ++i) {
        char c0 = qv::text::AsciiUpper(rest[i]);
        char c1 = qv::text::AsciiUpper(rest[i + 1]);
        if ((c0 == 'A' || c0 == 'P') && c1 == 'M') {
            marker = i;
            pm = c0 == 'P';
            break;
        }
    }
    if (marker != std::string::npos) {
        // 1 PM becomes 13, while 12 PM stays 12. An hour already above 12 is not raised again.
        if (pm && hour < 12) hour += 12;
        // 12 AM is midnight, hour 0.
        if (!pm && hour == 12) hour = 0;
        // Starts one character earlier when a blank precedes the marker, so that ":05:09 PM"
        // leaves ":05:09" without a trailing blank.
        size_t from = marker > 0 && rest[marker - 1] == ' ' ? marker - 1 : marker;
        rest.erase(from, marker + 2 - from);
    }
    int n = std::snprintf(out, size, "%s, %d%s", date.c_str(), hour, rest.c_str());
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
}

namespace {

// The tables of type "TABLE" that the data source lists; none when the
// listing fails.
std::vector<std::string> ListedTables(const OdbcApi* api, SQLHDBC connection) {
    std::vector<std::string> names;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!OdbcSucceeded(api->SQLAllocStmt(connection, &statement))) return names;
    // A writable array, because SQLTables takes its arguments as non-const text.
    char type[] = "TABLE";
    if (OdbcSucceeded(api->SQLTables(statement, nullptr, 0, nullptr, 0, nullptr, 0, reinterpret_cast<SQLCHAR*>(type),
                                     SQL_NTS))) {
        char name[257] = {};
        SQLLEN indicator = 0;
        // Column 3 of the SQLTables result is the table name.
        if (OdbcSucceeded(api->SQLBindCol(statement, 3, SQL_C_CHAR, name, sizeof name, &indicator))) {
            for (;;) {
                SQLRETURN rc = api->SQLFetch(statement);
                if (!OdbcSucceeded(rc)) break;
                if (indicator != SQL_NULL_DATA) names.emplace_back(name);
            }
        }
    }
    // Reached after a failed listing or binding as well, so the statement never outlives this
    // call; the connection stays open for the caller.
    api->SQLFreeStmt(statement, SQL_DROP);
    return names;
}

}  // namespace

bool IsODBCSourceLoaded() { return State().loadedSource != nullptr; }

// Opens the table of a specification and fills the handle; answers 1 on success, else 0. Each step
// that fails goes through `fail`, which releases what was opened so far.
int OpenODBCLogSource(const char* path, LogSourceHandle* handle) {
    if (!handle) return 0;
    OdbcSourceState& g = State();
    // After a load the path is not looked at: the caller gets a copy that shares the loaded
    // source's connection and statement, and no second connection is made.
    if (g.loadedSource) {
        *handle = *g.loadedSource;
        return 1;
    }
    *handle = LogSourceHandle{};
    handle->kind = kLogSourceOdbc;
    handle->fileHandle = -1;
    if (!path) return 0;
    // One reference to the shared environment, held until ODBC is unbound.
    if (!g.api) g.api = LoadODBCLibrary();
    const OdbcApi* api = g.api;
    if (!api) {
        ShowOdbcError("The ODBC driver manager (libodbc.so.2) cannot be loaded.");
        return 0;
    }
    AddODBCReleaseHook(&ReleaseAll);

    OdbcSpecification spec = SplitOdbcSpecification(path);
    // The length must stay below the size of the handle's buffer, because the copy further down
    // includes the terminator.
    if (spec.connection.size() >= kOdbcConnectionTextSize) {
        ShowOdbcError("The ODBC connection string is too long.");
        return 0;
    }
    if (!IsPlainTableName(spec.table)) {
        // The name goes into the SELECT: only a plain identifier may.
        std::string message = "Log table name \"" + spec.table.substr(0, 200) + "\" is not a plain table name.";
        ShowOdbcError(message.c_str());
        return 0;
    }
    std::memcpy(handle->connectionText, spec.connection.c_str(), spec.connection.size() + 1);
    // Must be known before the columns are bound, as it decides the type of the date column. The
    // comparison is case-sensitive.
    g.isMSAccess = spec.connection.find("MS Access") != std::string::npos;
    g.table = spec.table;

    SQLHENV env = ODBCEnvironment();
    OpenStatement s;
    bool listed = false;  // s is in g.open
    // Until the entry is in the open list, `s` alone holds the connection; afterwards the list
    // does, and the entry must be removed there so that it is not freed twice. Outside a load
    // everything else is closed as well, while during one the load resets its own state.
    auto fail = [&]() {
        if (listed) {
            handle->connection = s.connection;
            handle->statement = s.statement;
            CloseHandleConnection(handle);
        } else {
            FreeStatement(s);
        }
        handle->connection = nullptr;
        handle->statement = nullptr;
        if (!g.loading) CloseODBCLogSource(nullptr);
        handle->fileHandle = -1;
        return 0;
    };
    if (!OdbcSucceeded(ReportODBCError(api->SQLAllocConnect(env, &s.connection), "SQLAllocConnect", env,
                                       SQL_NULL_HDBC, SQL_NULL_HSTMT))) {
        // A failed allocation leaves nothing to free, and the null handle tells FreeStatement so.
        s.connection = SQL_NULL_HDBC;
        return fail();
    }
    {
        // The answered connection text may repeat the password: it is
        // cleared and never kept.
        SQLCHAR answered[1024] = {};
        SQLSMALLINT answeredLength = 0;
        // SQL_DRIVER_NOPROMPT keeps the driver from opening a dialog, so the connection text must
        // hold all that is needed.
        SQLRETURN result = api->SQLDriverConnect(
            s.connection, nullptr, reinterpret_cast<SQLCHAR*>(handle->connectionText), SQL_NTS, answered,
            static_cast<SQLSMALLINT>(sizeof answered), &answeredLength, SQL_DRIVER_NOPROMPT);
        std::memset(answered, 0, sizeof answered);
        if (!OdbcSucceeded(ReportODBCError(result, "SQLDriverConnect", env, s.connection, SQL_NULL_HSTMT))) {
            // The connection was never made, so it is freed here without a disconnect; setting it
            // to null then keeps `fail` from touching it again.
            api->SQLFreeConnect(s.connection);
            s.connection = SQL_NULL_HDBC;
            return fail();
        }
    }
    // Without a table name this engine asks the data source. Exactly one table is taken, several
    // are refused with a message, and with none listed the default name stays.
    if (Flavor::kStream && !spec.named && !g.isMSAccess) {
        std::vector<std::string> tables = ListedTables(api, s.connection);
        if (tables.size() > 1) {
            std::string message = "The ODBC data source holds " + std::to_string(tables.size()) +
                                   " tables; name the log table with " + kOdbcTableOption + "NAME.";
            ShowOdbcError(message.c_str());
            return fail();
        }
        if (tables.size() == 1) {
            // A name from the driver goes into the SELECT just like one from the path, so it has
            // to pass the same check.
            if (!IsPlainTableName(tables[0])) {
                std::string message =
                    "Log table name \"" + tables[0].substr(0, 200) + "\" is not a plain table name.";
                ShowOdbcError(message.c_str());
                return fail();
            }
            spec.table = g.table = tables[0];
        }
    }
    if (!OdbcSucceeded(ReportODBCError(api->SQLAllocStmt(s.connection, &s.statement), "SQLAllocStmt", env,
                                       s.connection, SQL_NULL_HSTMT))) {
        s.statement = SQL_NULL_HSTMT;
        return fail();
    }
    // Drivers that have no bookmarks are read back by row position.
    s.bookmarks = OdbcSucceeded(api->SQLSetStmtOption(s.statement, SQL_USE_BOOKMARKS, SQL_UB_ON));
    // The buffers have room for a single row, so each extended fetch must return no more. These
    // options have to be set before the query runs.
    api->SQLSetStmtOption(s.statement, SQL_ROWSET_SIZE, 1);
    // A static cursor keeps its rows and their order while it is open. The row count, the stored
    // positions and the bookmarks all depend on that.
    api->SQLSetStmtOption(s.statement, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC);
    api->SQLSetCursorName(s.statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>("C1")), SQL_NTS);
    // The name is quoted with the driver's identifier quote, each part of a
    // dotted name on its own.
    std::string query = "SELECT * FROM " + QuoteODBCName(s.connection, spec.table);
    if (!OdbcSucceeded(ReportODBCError(
            api->SQLExecDirect(s.statement, reinterpret_cast<SQLCHAR*>(query.data()), SQL_NTS), "SQLExecDirect",
            env, s.connection, s.statement)))
        return fail();
    // Stored before binding, because BindColumns changes the entry it is given; from here on
    // `fail` releases through the list.
    g.open.push_back(s);
    listed = true;
    handle->connection = s.connection;
    handle->statement = s.statement;
    if (!BindColumns(g.open.back())) return fail();
    // During a load the probes would move the cursor away from the first row, and the load gets
    // its count from the index anyway.
    if (!g.loading) CountODBCRows(handle);
    handle->currentRow = 0;
    handle->position = 0;
    // There is no file behind this handle; the marker only shows that the source is open.
    handle->fileHandle = kOdbcOpenMarker;
    return 1;
}

// Reads the row at the offset, or the first usable one after it, and sets the next offset behind
// the row it stopped at. Rows with an unreadable date or too long a line are passed over. During a
// load no text is written: only the time and the reference of the row are left in the state.
int ReadODBCLogRow(LogSourceHandle* handle, char* buffer, uint32_t capacity, uint64_t offset,
                   uint64_t* nextOffset, uint32_t* length) {
    uint64_t ignoredNext;
    uint32_t ignoredLength;
    if (!nextOffset) nextOffset = &ignoredNext;
    if (!length) length = &ignoredLength;
    *nextOffset = offset;
    *length = 0;
    if (buffer && capacity) buffer[0] = '\0';
    if (!IsValidLogSource(handle) || handle->kind != kLogSourceOdbc) return kNoMoreRecords;
    OdbcSourceState& g = State();
    const OpenStatement* s = FindOpen(handle->statement);
    if (!s || !g.api) return kNoMoreRecords;
    // Compares statements and not handle addresses, so copies of the loaded handle read through
    // the index too.
    const bool indexed = g.loadedSource && g.loadedSource->statement == handle->statement;
    if (offset / kRowStep > 0xFFFFFFFFu) return kNoMoreRecords;
    uint32_t r = static_cast<uint32_t>(offset / kRowStep);
    for (;; ++r) {
        // The row count is still 0 during a load, so there the end is found by the fetch alone.
        if (!g.loading && r >= handle->rowCount) return kNoMoreRecords;
        *nextOffset = (static_cast<uint64_t>(r) + 1) * kRowStep;
        SQLUSMALLINT status = SQL_ROW_SUCCESS;
        SQLRETURN result = FetchRow(*s, r, indexed, &status);
        // Whether the row counts as read depends only on the fetch; the answer of the commit is
        // not looked at.
        g.api->SQLTransact(ODBCEnvironment(), s->connection, SQL_COMMIT);
        if (result == SQL_SUCCESS || result == SQL_SUCCESS_WITH_INFO) {
            // Counts every row fetched, including those passed over below, because it serves as an
            // absolute row number. If row 2 has no date, row 3 must still be stored as 3.
            if (g.loading) ++g.tablePosition;
        } else {
            return kNoMoreRecords;  // an error, or no data left
        }
        // Information (a text cut short) or a row that is not plain
        // success: the row is passed over.
        if (result == SQL_SUCCESS_WITH_INFO || status != SQL_ROW_SUCCESS) continue;

        char dateText[kTextSize + 32];
        if (!RowDateText(dateText, sizeof dateText)) continue;
        struct tm fields {};
        // Uses the code the date text was written with; another one could swap day and month.
        if (!ParseSlashDate(dateText, DateOrderCode(), &fields)) continue;
        uint32_t time = Y2K_mkGMT(&fields);
        if (time == Y2K_TIME_INVALID) continue;

        static const int kLeading[] = {1, 2};
        static const int kMiddle[] = {4, 5, 6};
        static const int kTrailing[] = {12, 13, 14};
        // The longest entry, "-2147483648, ", takes 13 characters and a terminator, so 16 bytes
        // are enough.
        char numbers[5][16];
        size_t total = std::strlen(dateText);
        for (int column = 1; column <= kColumnCount; ++column)
            if (IsTextColumn(column)) total += std::strlen(ColumnText(column));
        for (int i = 0; i < 5; ++i) total += std::snprintf(numbers[i], sizeof numbers[i], "%d, ", ColumnNumber(7 + i));
        // The 20 characters are the separators not yet counted: ", " after eight texts and the
        // date makes 18, and the line end adds 2. The numbers already include theirs. The check
        // also runs during a load, so a row too long to deliver never enters the index.
        if (total + 20 >= kOdbcMaxLineLength) continue;

        g.lastRowTime = time;
        g.lastBookmark = s->bookmarks ? static_cast<uint32_t>(g.row.bookmark) : g.tablePosition;
        // Stands before the check of the buffer, because the load passes none.
        if (g.loading) return kRecordReady;
        // The full line length is demanded even for a short row, so success does not depend on the
        // data.
        if (!buffer || capacity < kOdbcMaxLineLength) return kNoMoreRecords;
        std::string line;
        line.reserve(total + 20);
        for (int c : kLeading) line.append(ColumnText(c)).append(", ");
        line.append(dateText).append(", ");
        for (int c : kMiddle) line.append(ColumnText(c)).append(", ");
        for (auto& n : numbers) line.append(n);
        for (int c : kTrailing) line.append(ColumnText(c)).append(", ");
        line.append("\r\n");
        std::memcpy(buffer, line.c_str(), line.size() + 1);
        *length = static_cast<uint32_t>(line.size());
        return kRecordReady;
    }
}

// Finds the number of rows by trial fetches, without reading the whole table. With 1500 rows, 1024
// can be fetched and 2048 cannot, and halving between them ends at 1500. A count that is already
// set is kept.
void CountODBCRows(LogSourceHandle* handle) {
    if (!IsValidLogSource(handle) || handle->kind != kLogSourceOdbc || handle->rowCount) return;
    OdbcSourceState& g = State();
    const OpenStatement* s = FindOpen(handle->statement);
    if (!s || !g.api) return;
    if (g.loadedSource && g.loadedSource->statement == handle->statement) return;  // the index counts
    // Each probe moves the cursor and overwrites the bound buffers, which is harmless here since
    // reads outside a load fetch by bookmark or position.
    auto fetchable = [&](uint64_t row) {
        SQLULEN fetched = 0;
        SQLUSMALLINT status = SQL_ROW_SUCCESS;
        return OdbcSucceeded(
            g.api->SQLExtendedFetch(s->statement, SQL_FETCH_ABSOLUTE, static_cast<SQLLEN>(row), &fetched, &status));
    };
    // Doubling from row 1024 finds a row past the end; the last row lies
    // between the last fetchable probe and it (a static cursor's rows are
    // numbered without gaps), found by halving.
    uint64_t failing = 1024;
    while (failing < 0x7FFFFFFFu && fetchable(failing)) failing *= 2;
    uint64_t last = failing == 1024 ? 0 : failing / 2;
    // If row 1024 is missing, row 1 tells an empty table from a short one: when it fails, the loop
    // below has nothing to search and the count is 0.
    if (last == 0 && !fetchable(1)) failing = 1;
    else if (last == 0) last = 1;
    // Throughout the loop `last` is 0 or a row that could be fetched, and `failing` lies beyond
    // it; when they are neighbours, `last` is the count.
    while (failing - last > 1) {
        uint64_t middle = last + (failing - last) / 2;
        if (fetchable(middle))
            last = middle;
        else
            failing = middle;
    }
    // Limits the count to 42949672 rows, so that the size, rows times 100, still fits 32 bits.
    if (last > 0xFFFFFFFFu / kRowStep) last = 0xFFFFFFFFu / kRowStep;
    handle->rowCount = static_cast<uint32_t>(last);
    handle->size = handle->rowCount * kRowStep;
}

// Only moves the position kept in the handle; no row is fetched. Offset 250 from the beginning
// becomes row 2 and answers 200. A method other than these two changes nothing and answers the
// present position.
uint32_t SeekODBCSource(LogSourceHandle* handle, uint64_t offset, int method) {
    if (!IsValidLogSource(handle)) return 0;
    if (method == kLogSeekBegin) {
        uint64_t row = offset / kRowStep;
        // The limit of 21474836 rows keeps the product with the row step within a signed 32-bit
        // number. The row count is not checked here, as the reader refuses rows past the end.
        handle->currentRow = static_cast<int32_t>(std::min<uint64_t>(row, 0x7FFFFFFF / kRowStep));
    } else if (method == kLogSeekEnd) {
        handle->currentRow = static_cast<int32_t>(std::min<uint32_t>(handle->rowCount, 0x7FFFFFFF / kRowStep));
    }
    handle->position = static_cast<uint32_t>(handle->currentRow) * kRowStep;
    return handle->position;
}

// Answers the start of the row before the one that holds the offset: 250 gives 100, and an offset
// in row 0 gives 0. Past the end it is the start of the last row, so 5 rows and offset 700 give
// 400.
uint64_t ODBCFindRowStart(const LogSourceHandle* handle, uint64_t offset) {
    if (!IsValidLogSource(handle)) return 0;
    uint64_t rows = handle->rowCount;
    uint64_t row = offset / kRowStep;
    if (row >= rows) return rows ? rows * kRowStep - kRowStep : 0;
    return row ? row * kRowStep - kRowStep : 0;
}

// Opens the source, passes once over the table to build the index, sorts it by time and only then
// publishes the handle as the loaded source. Answers 1 when a source is already loaded, whatever
// the specification says.
int LoadODBCLogSource(const char* specification) {
    OdbcSourceState& g = State();
    if (g.loadedSource) return 1;
    if (!specification) return 0;
    std::string path = specification;
    if (path.size() < 5 || strncasecmp(path.c_str(), kOdbcPathPrefix, 5) != 0) path = kOdbcPathPrefix + path;

    // Has to be set before opening, which skips the row count and leaves the clean-up to this
    // function when it sees the flag.
    g.loading = true;
    auto* handle = new (std::nothrow) LogSourceHandle;
    if (!handle || !OpenODBCLogSource(path.c_str(), handle)) {
        delete handle;
        g.loading = false;
        return 0;
    }
    // The handle is not yet the loaded source, so the close does not delete it and it must be
    // deleted here. The close also empties the index and ends the loading state.
    auto failLoad = [&]() {
        CloseODBCLogSource(handle);
        delete handle;
        return 0;
    };
    g.sequentialPass = true;
    g.tablePosition = 0;
    g.rowIndex.clear();
    try {
        g.rowIndex.reserve(kIndexGrowth);
        uint64_t offset = 0, next = 0;
        size_t reported = 0;
        // The offset follows the row actually used, so rows the reader passed over are not visited
        // again.
        while (ReadODBCLogRow(handle, nullptr, 0, offset, &next, nullptr) == kRecordReady) {
            if (g.rowIndex.size() == g.rowIndex.capacity()) g.rowIndex.reserve(g.rowIndex.size() + kIndexGrowth);
            g.rowIndex.push_back(OdbcRowRef{g.lastBookmark, g.lastRowTime});
            offset = next;
            // The host sees the rows read so far, runs between rows and may
            // cancel the load.
            if (g.rowIndex.size() - reported > kRowsPerProgress) {
                reported = g.rowIndex.size();
                std::string count = std::to_string(reported);
                SendToProgressWindow(kProgressWindowRowCount, 0, count.c_str());
            }
            DispatchProgress(1, nullptr, "", 0, -1, 0);
            // Asked for after every row, since the host may set the flag while the progress call
            // runs.
            int32_t* cancel = TheEngine().CancelFlag();
            if (cancel && *cancel) return failLoad();
            // The same limit as in counting: the size must fit 32 bits, so further rows are left
            // out.
            if (g.rowIndex.size() >= 0xFFFFFFFFu / kRowStep) break;
        }
        // The sort shows its percent from the comparisons it expects
        // (n ln n), up to 94.
        SendToProgressWindow(kProgressWindowPercent, 0);
        SendToProgressWindow(kProgressWindowSorting);
        // A single row or none would give 0 expected comparisons, so 1 is used to avoid dividing
        // by zero. For 1000 rows about 6908 are expected, and the 691st shows 10 percent.
        double expected = g.rowIndex.size() > 1
                              ? static_cast<double>(g.rowIndex.size()) * std::log(static_cast<double>(g.rowIndex.size()))
                              : 1.0;
        uint64_t calls = 0;
        uint32_t shown = 0;
        // Stable, so rows with the same time keep the order they have in the table.
        std::stable_sort(g.rowIndex.begin(), g.rowIndex.end(), [&](const OdbcRowRef& a, const OdbcRowRef& b) {
            auto percent = static_cast<uint32_t>(static_cast<double>(++calls) / expected * 100.0);
            if (percent != shown && percent < 95) {
                shown = percent;
                SendToProgressWindow(kProgressWindowPercent, percent);
            }
            return a.time < b.time;
        });
    } catch (const std::bad_alloc&) {
        return failLoad();
    }
    // Only the rows that entered the index count, so after a load row numbers mean places in time
    // order, not in the table.
    handle->rowCount = static_cast<uint32_t>(g.rowIndex.size());
    handle->size = handle->rowCount * kRowStep;
    // Set after the sort is done, because from now on reads of this statement go through the
    // index.
    g.loadedSource = handle;
    g.sequentialPass = false;
    g.loading = false;
    SendToProgressWindow(kProgressWindowPercent, 100);
    return 1;
}

// Ends everything this engine has open through ODBC, not just the given handle, and puts the state
// back to its start. The handle may be null; the ODBC functions stay bound for the next opening.
void CloseODBCLogSource(LogSourceHandle* handle) {
    OdbcSourceState& g = State();
    if (IsValidLogSource(handle) && handle->kind == kLogSourceOdbc) CloseHandleConnection(handle);
    // Every other connection this source opened (the loaded one included)
    // is closed too: no handle reads through it afterwards.
    for (const OpenStatement& s : g.open) FreeStatement(s);
    g.open.clear();
    // A caller that passes the loaded handle itself keeps the object and has to delete it;
    // otherwise it is deleted here.
    if (g.loadedSource && g.loadedSource != handle) delete g.loadedSource;
    g.loadedSource = nullptr;
    // Swapping with an empty vector gives the memory back, which clear() would keep.
    std::vector<OdbcRowRef>().swap(g.rowIndex);
    g.sequentialPass = true;
    g.loading = false;
    g.lastRowTime = 0;
    g.tablePosition = 0;
}

ZAN_NAMESPACE_END
