/*
 * Tests a data source by connecting to it and, if the profile wants it, running one read-only
 * statement. Each poll takes its own reference to the ODBC binding, connects, checks and runs the
 * query, and leaves the clean-up to destructors. Failures after the connection attempt are
 * described in the event text, built line by line with the password removed and held to a fixed
 * length. Two locks are shared by all polls: one for the library's own reference, one that makes
 * connecting and disconnecting take turns.
 */
#include "cartridge/engine/OdbcProbe.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "cartridge/engine/ProbeDispatch.h"
#include "platform/odbc/OdbcLibrary.h"
#include "platform/qvui/SuiteLibrary.h"

namespace qvm {
namespace {

using qv::odbc::OdbcApi;
using qv::odbc::OdbcSucceeded;

std::mutex g_bindingLock;
// Connections are made and closed one at a time: drivers read the data
// source lists and set up and tear down their own state then, which some of
// them (the SQLite driver) do not guard against other threads; the wait is
// bounded by the login time-out of the connection ahead.
std::mutex g_connectLock;
// Whether the library's own reference is held; read and written only under g_bindingLock.
bool g_held = false;
// A copy of g_held that polls can read without taking the lock.
std::atomic<bool> g_available{false};

constexpr const char* kOnlyOneStatement = "Only one statement may be run by a monitor";

// One reference to the binding for the length of a poll.
class PollReference {
public:
    PollReference() : api_(qv::odbc::LoadODBCLibrary()) {}
    ~PollReference() {
        // Only a load that succeeded is given back, which keeps the reference count balanced.
        if (api_) qv::odbc::ReleaseODBCLibrary();
    }
    PollReference(const PollReference&) = delete;
    PollReference& operator=(const PollReference&) = delete;
    const OdbcApi* api() const { return api_; }

private:
    const OdbcApi* api_;
};

// A connection and its statement, freed on every path.
struct Handles {
    explicit Handles(const OdbcApi& a) : api(a) {}
    // The order is that of the ODBC handles: the statement goes before its connection, and the
    // connection is closed before its handle is freed. The lock covers the disconnect alone.
    ~Handles() {
        if (statement) api.SQLFreeHandle(SQL_HANDLE_STMT, statement);
        if (connected) {
            std::lock_guard<std::mutex> one(g_connectLock);
            api.SQLDisconnect(connection);
        }
        if (connection) api.SQLFreeHandle(SQL_HANDLE_DBC, connection);
    }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    const OdbcApi& api;
    SQLHDBC connection = SQL_NULL_HDBC;
    SQLHSTMT statement = SQL_NULL_HSTMT;
    bool connected = false;
};

// ODBC passes integer attributes inside the pointer argument; the value is never used as an
// address.
SQLPOINTER IntegerAttribute(SQLULEN value) { return reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(value)); }

// The diagnostic records of handle into summary, while they fit; false once
// one did not.
bool AddRecords(const OdbcApi& api, SQLSMALLINT type, SQLHANDLE handle, std::string* summary,
                const std::string& secret, int most) {
    // A handle that was never allocated has no records, and true lets Summary go on to the next
    // one.
    if (!handle) return true;
    // Diagnostic records are numbered from 1, and the loop ends at the first number that has none
    // or after most records.
    for (SQLSMALLINT i = 1; i <= most; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[512] = {};
        SQLSMALLINT length = 0;
        if (!OdbcSucceeded(api.SQLGetDiagRec(type, handle, i, state, &native, text, sizeof text - 1, &length))) break;
        // The driver reports the full length of its message even when it was cut to the buffer. A
        // message of 800 characters is therefore read as 511, and a negative length as 0.
        const size_t n = std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(length, 0)), sizeof text - 1);
        if (!AddSummaryLine(summary, std::string_view(reinterpret_cast<const char*>(text), n), secret)) return false;
    }
    return true;
}

// Must run while the handles are still allocated, as the records live in them. Connection records
// come first; the statement's are added only if all of those fitted.
std::string Summary(const OdbcApi& api, const Handles& handles, const std::string& secret, int most) {
    std::string summary = kOdbcSummaryStart;
    // The environment is the process's, shared with every other ODBC user:
    // its records are not this poll's.
    if (AddRecords(api, SQL_HANDLE_DBC, handles.connection, &summary, secret, most))
        AddRecords(api, SQL_HANDLE_STMT, handles.statement, &summary, secret, most);
    return summary;
}

std::string DbmsName(const OdbcApi& api, SQLHDBC connection) {
    SQLCHAR name[128] = {};
    SQLSMALLINT length = 0;
    if (!OdbcSucceeded(api.SQLGetInfo(connection, SQL_DBMS_NAME, name, sizeof name, &length))) return {};
    return reinterpret_cast<const char*>(name);
}

// Makes the session read-only where the driver leaves the access mode to the
// server; true when nothing needs doing or it worked.
bool ReadOnlySession(const OdbcApi& api, Handles& handles) {
    // The name is compared exactly, case included. Other systems need no statement here, because
    // the access mode was already set on the connection.
    const std::string dbms = DbmsName(api, handles.connection);
    const char* statement = nullptr;
    if (dbms == "PostgreSQL") statement = "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
    if (dbms == "SQLite") statement = "PRAGMA query_only = 1";
    if (!statement) return true;
    if (!OdbcSucceeded(api.SQLAllocHandle(SQL_HANDLE_STMT, handles.connection, &handles.statement))) return false;
    const bool done = OdbcSucceeded(
        api.SQLExecDirect(handles.statement, reinterpret_cast<SQLCHAR*>(const_cast<char*>(statement)), SQL_NTS));
    if (done) {
        // Freed and cleared so that OdbcProbe can put its own statement into the same field
        // without losing this one. After a failure the handle is kept instead: Summary reads the
        // reason from it and the destructor frees it.
        api.SQLFreeHandle(SQL_HANDLE_STMT, handles.statement);
        handles.statement = SQL_NULL_HSTMT;
    }
    return done;
}

void SetEvent(const ProbeTarget& target, const std::string& text) {
    // A target without a place for event text is accepted; the text is then dropped.
    if (target.EventMessage) target.EventMessage->assign(text.substr(0, kEventMessageMax));
}

// The ODBC functions take input text through non-const pointers. The result points into the
// argument, so that string must outlive the call.
SQLCHAR* Text(const std::string& text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())); }

SQLSMALLINT Length(const std::string& text) {
    // The length is a 16-bit signed number. Without the cap, 40000 would turn into -25536, and
    // ODBC gives some negative lengths a meaning of their own.
    return static_cast<SQLSMALLINT>(std::min<size_t>(text.size(), 32767));
}

}  // namespace

bool LoadOdbcLibrary() {
    std::lock_guard<std::mutex> guard(g_bindingLock);
    // Repeated calls take no second reference, and a load that failed is tried again on the next
    // call.
    if (!g_held) g_held = qv::odbc::LoadODBCLibrary() != nullptr;
    g_available = g_held;
    return g_held;
}

void FreeOdbcLibrary() {
    std::lock_guard<std::mutex> guard(g_bindingLock);
    // Cleared before the release, so polls that check from here on report ODBC as not available. A
    // poll already under way has its own reference.
    g_available = false;
    if (g_held) qv::odbc::ReleaseODBCLibrary();
    g_held = false;
}

bool OdbcAvailable() { return g_available; }

// Walks the text once, stepping over quoted parts and comments, and remembers in ended that a
// semicolon was seen. After that only blanks, comments and more semicolons may follow. "SELECT
// ';'; -- done" passes, since the first semicolon is quoted; "SELECT 1; SELECT 2" fails at the
// second S.
bool IsSingleStatement(std::string_view text) {
    bool ended = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A quoted part after the semicolon already belongs to another statement.
            if (ended) return false;
            const char close = c == '[' ? ']' : c;
            // A doubled quote stays inside the text.
            for (++i; i < text.size(); ++i) {
                if (text[i] != close) continue;
                // In 'it''s; ok' the two quotes in the middle are skipped together, so the
                // semicolon still counts as quoted. A bracketed name ends at its first closing
                // bracket.
                if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
                    ++i;
                    continue;
                }
                break;
            }
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            // A comment that is never closed takes up the rest of the text, so nothing can follow
            // it.
            if (end == std::string_view::npos) return true;
            // Leaves i on the closing slash; the loop's own step moves past it.
            i = end + 1;
        } else if (c == ';') {
            ended = true;
        } else if (ended && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            return false;
        }
    }
    return true;
}

bool AddSummaryLine(std::string* summary, std::string_view line, const std::string& secret) {
    std::string clean(line);
    if (!secret.empty()) {
        for (size_t at = clean.find(secret); at != std::string::npos; at = clean.find(secret, at))
            clean.erase(at, secret.size());
    }
    while (!clean.empty() && (clean.back() == '\n' || clean.back() == '\r')) clean.pop_back();
    // The newline is counted in the limit below.
    clean += '\n';
    // The start text takes 21 of the 255 characters, so a first line of up to 233 characters fits
    // with its newline. A longer one is cut to 234 characters, and false tells the caller to stop
    // adding.
    if (summary->size() + clean.size() <= kEventMessageMax) {
        *summary += clean;
        return true;
    }
    // The first line is shown as far as it goes; later ones only whole.
    if (summary->size() == std::strlen(kOdbcSummaryStart) && summary->size() < kEventMessageMax)
        *summary += clean.substr(0, kEventMessageMax - summary->size());
    return false;
}

int OdbcProbe(const ProbeTarget& target, char* message, size_t size) {
    // The reference is taken before availability is checked, so a FreeOdbcLibrary running in
    // between cannot take the functions away from this poll.
    PollReference reference;
    const OdbcApi* api = OdbcAvailable() ? reference.api() : nullptr;
    const SQLHENV environment = api ? qv::odbc::ODBCEnvironment() : SQL_NULL_HENV;
    if (!api || !environment) {
        QVUI_BufCopy(message, "1 ODBC not available", size);
        return 0;
    }
    // Declared after reference and so destroyed before it: the disconnect and the frees still have
    // their functions.
    Handles handles(*api);
    if (!OdbcSucceeded(api->SQLAllocHandle(SQL_HANDLE_DBC, environment, &handles.connection))) {
        handles.connection = SQL_NULL_HDBC;
        QVUI_BufCopy(message, "1 Cannot connect to data source", size);
        return 0;
    }
    // Milliseconds are rounded up to whole seconds: 1500 becomes 2 and 1 becomes 1. The minimum of
    // 1 matters because ODBC reads a time-out of 0 as no limit.
    const SQLULEN seconds = std::max<SQLULEN>(1, (target.MaxConnectMs + 999) / 1000);
    // The login time-out only takes effect when set before connecting.
    api->SQLSetConnectAttr(handles.connection, SQL_ATTR_LOGIN_TIMEOUT, IntegerAttribute(seconds), 0);
    api->SQLSetConnectAttr(handles.connection, SQL_ATTR_ACCESS_MODE, IntegerAttribute(SQL_MODE_READ_ONLY), 0);
    SQLRETURN connected;
    {
        // The block releases the lock as soon as the attempt is over. The destructor of handles
        // locks the same mutex, which one thread cannot lock twice.
        std::lock_guard<std::mutex> one(g_connectLock);
        connected = api->SQLConnect(handles.connection, Text(target.Host), Length(target.Host), Text(target.UserName),
                                    Length(target.UserName), Text(target.Password), Length(target.Password));
    }
    if (!OdbcSucceeded(connected)) {
        QVUI_BufCopy(message, "1 Cannot connect to data source", size);
        // Only the driver's first record is wanted for a failed connection.
        SetEvent(target, Summary(*api, handles, target.Password, 1));
        return 0;
    }
    // Set only after success, as it makes the destructor disconnect.
    handles.connected = true;
    if (!target.EnableODBCQuery) return 1;

    // Checked before any part of the query reaches the driver. From here on a failure shows in the
    // event text and leaves message as it was.
    if (!IsSingleStatement(target.ODBCQuery)) {
        std::string summary = kOdbcSummaryStart;
        AddSummaryLine(&summary, kOnlyOneStatement, target.Password);
        SetEvent(target, summary);
        return 0;
    }
    if (!ReadOnlySession(*api, handles)) {
        SetEvent(target, Summary(*api, handles, target.Password, 64));
        return 0;
    }
    if (!OdbcSucceeded(api->SQLAllocHandle(SQL_HANDLE_STMT, handles.connection, &handles.statement))) {
        handles.statement = SQL_NULL_HSTMT;
        return 0;
    }
    // The rows are never fetched: whether the statement executes decides the result, so one row is
    // plenty.
    api->SQLSetStmtAttr(handles.statement, SQL_ATTR_MAX_ROWS, IntegerAttribute(1), 0);
    api->SQLSetStmtAttr(handles.statement, SQL_ATTR_QUERY_TIMEOUT, IntegerAttribute(seconds), 0);
    if (OdbcSucceeded(api->SQLExecDirect(handles.statement, Text(target.ODBCQuery),
                                         static_cast<SQLINTEGER>(std::min<size_t>(target.ODBCQuery.size(), 1 << 30)))))
        return 1;
    // Built before returning, while the statement still holds its records.
    SetEvent(target, Summary(*api, handles, target.Password, 64));
    return 0;
}

}  // namespace qvm
