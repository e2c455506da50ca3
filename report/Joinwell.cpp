/*
 * Looks up a key in an ODBC data source and joins the columns found into one HTML text.
 * Joinwell_Connect opens one connection per connection text, the Prepare calls build a SELECT with
 * one parameter and prepare it there, and the Fetch calls run it with a key, then bind, format and
 * join the columns. They must come in that order, as each needs what the one before left in
 * JoinwellState. That state holds the binding, the environment, the connections and two statements
 * until Joinwell_Release frees them.
 */
#include "report/Joinwell.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/StringHelpers.h"
#include "foundation/HostTexts.h"
#include "foundation/OdbcError.h"
#include "platform/odbc/OdbcLibrary.h"
#include "profile/Joinwell.h"

ZAN_NAMESPACE_BEGIN

namespace {

using qv::odbc::OdbcApi;
using qv::odbc::OdbcSucceeded;

// Stands between the column values; Fetch also removes one that a cut has left at the end.
constexpr const char* kSeparator = "<BR>";
// Room of a bound value, and of the completed connection text (cleared).
constexpr SQLLEN kValueBufferSize = JOINWELL_VALUE_SIZE;
constexpr size_t kCompletedSize = 1024;

// Joins with exactly the same connection text share one connection; FindConnection compares the
// text with regard to case.
struct JoinConnection {
    std::string text;  // the connection text it was made with
    SQLHDBC handle = SQL_NULL_HDBC;
};

// connectionText and statementText record what the handle was prepared for, so Prepare can tell
// whether it still fits. The statement handle is owned here; connection is borrowed from the list
// and serves the error reports.
struct PreparedJoin {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    SQLHDBC connection = SQL_NULL_HDBC;
    std::string connectionText;
    std::string statementText;
    std::string refused;  // the settings of a join refused already (told once)
};

// api is non-null exactly while environment is a live handle. hookAdded is not reset with them, so
// loading the binding again does not add the hook twice.
struct JoinwellState {
    const OdbcApi* api = nullptr;  // our reference to the binding
    SQLHENV environment = SQL_NULL_HENV;
    std::vector<JoinConnection> connections;
    PreparedJoin address;
    PreparedJoin authUser;
    bool hookAdded = false;
};

JoinwellState& State() { return TheEngine().State<JoinwellState>(); }

void ForgetOnUnbind() { Joinwell_Release(); }

// Hands on the code from ReportODBCError, so a call can be reported and tested with OdbcSucceeded
// in one expression.
SQLRETURN Report(SQLRETURN result, const char* operation, SQLHDBC connection, SQLHSTMT statement) {
    return ReportODBCError(result, operation, State().environment, connection, statement);
}

// The binding and our own environment; false (told once per attempt) when
// ODBC cannot be loaded.
bool LoadBinding() {
    JoinwellState& s = State();
    if (s.api) return true;
    const OdbcApi* api = qv::odbc::LoadODBCLibrary();
    if (!api) {
        ShowReportError("Quorvane", "Error loading ODBC library");
        return false;
    }
    SQLHENV env = SQL_NULL_HENV;
    // ODBC wants the version set on an environment before a connection is allocated from it.
    if (!OdbcSucceeded(api->SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)) ||
        !OdbcSucceeded(api->SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION,
                                          reinterpret_cast<SQLPOINTER>(static_cast<intptr_t>(SQL_OV_ODBC3)), 0))) {
        // When only the version call failed, the environment exists and has to be freed while the
        // library is still held.
        if (env != SQL_NULL_HENV) api->SQLFreeHandle(SQL_HANDLE_ENV, env);
        qv::odbc::ReleaseODBCLibrary();
        ShowReportError("Quorvane", "Error loading ODBC library");
        return false;
    }
    s.api = api;
    s.environment = env;
    if (!s.hookAdded) {
        qv::odbc::AddODBCReleaseHook(&ForgetOnUnbind);
        s.hookAdded = true;
    }
    return true;
}

// Drops the binding when nothing uses it any more.
void DropBindingWhenIdle() {
    JoinwellState& s = State();
    // Connections are allocated from the environment, so it cannot be freed while one of them is
    // listed.
    if (!s.api || !s.connections.empty()) return;
    s.api->SQLFreeHandle(SQL_HANDLE_ENV, s.environment);
    // The state is cleared before the library is released: if the hook runs during that call,
    // Joinwell_Release finds no api and no connections and does nothing more.
    s.environment = SQL_NULL_HENV;
    s.api = nullptr;
    qv::odbc::ReleaseODBCLibrary();
}

// Resets everything except refused. Prepare calls this before it compares refused, so losing the
// text here would repeat the same message at every call.
void FreeStatement(PreparedJoin& join) {
    JoinwellState& s = State();
    if (join.handle != SQL_NULL_HSTMT && s.api) s.api->SQLFreeHandle(SQL_HANDLE_STMT, join.handle);
    std::string refused = std::move(join.refused);
    join = PreparedJoin{};
    join.refused = std::move(refused);
}

// The pointer leads into the vector and holds only until a connection is added or the list is
// cleared.
JoinConnection* FindConnection(const char* text) {
    for (JoinConnection& c : State().connections)
        if (c.text == text) return &c;
    return nullptr;
}

// The name of the data source's product, lower case.
std::string DbmsName(SQLHDBC dbc) {
    char name[64] = {};
    SQLSMALLINT length = 0;
    if (!OdbcSucceeded(State().api->SQLGetInfo(dbc, SQL_DBMS_NAME, name, sizeof name - 1, &length))) return {};
    std::string out = name;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A read-only session where the driver has one: the access mode is asked
// before connecting (drivers that do not know it ignore it), and the data
// sources we know are set read-only for the session after.
void MakeSessionReadOnly(SQLHDBC dbc) {
    const OdbcApi* api = State().api;
    std::string dbms = DbmsName(dbc);
    const char* text = nullptr;
    if (dbms.find("sqlite") != std::string::npos) text = "PRAGMA query_only = 1";
    if (dbms.find("postgres") != std::string::npos) text = "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY";
    // For other products no statement is sent, and the access mode asked for in Joinwell_Connect
    // is all that applies.
    if (!text) return;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!OdbcSucceeded(api->SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) return;
    // SQLExecDirect takes a non-const text, hence the writable copy.
    std::string copy = text;
    api->SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS);
    api->SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// The cast matters here and below: these functions are undefined for a negative char.
bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Letters, digits and '_' with no digit first, so a blank, quote or operator cannot enter the
// statement through a name. "2nd", "a b" and an empty text fail.
bool IsIdentifier(std::string_view part) {
    if (part.empty() || !IsWordStart(part[0])) return false;
    return std::all_of(part.begin(), part.end(), IsWordChar);
}

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a has.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The buffers of a join's bound columns, freed when it goes.
struct BoundColumns {
    JoinwellTable* table = nullptr;
    std::vector<SQLLEN> indicators;
    ~BoundColumns() { Joinwell_FreeColumnBuffers(table); }
};

// A number written by the data source as a whole number: the digits before
// the decimal point ("12.75" gives "12", "-0.5" gives "0"); a number in
// another form through a double; a text that is no number as it is.
std::string WholeNumberText(const std::string& text) {
    const char* p = text.c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* digits = p;
    while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    const char* digitsEnd = p;
    // Without a digit before the point, as in ".5", the text goes through the double below and
    // gives "0".
    bool plain = digitsEnd > digits;
    if (*p == '.') {
        ++p;
        while (std::isdigit(static_cast<unsigned char>(*p))) ++p;
    }
    if (plain && *p == '\0') {
        while (digits + 1 < digitsEnd && *digits == '0') ++digits;
        // One digit is kept when leading zeros are skipped: "007" gives "7" and "000" gives "0".
        // Copying digits keeps numbers exact that a double would round.
        std::string whole(digits, digitsEnd);
        return (negative && whole != "0" ? "-" : "") + whole;
    }
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value)) return text;
    // Enough for any finite double, whose whole part has at most 309 digits.
    char out[400];
    // "1.5e3" gives "1500". "-5e-1" is truncated to minus zero, which prints as "-0" and is turned
    // into "0" below.
    std::snprintf(out, sizeof out, "%.0f", std::trunc(value));
    return std::strcmp(out, "-0") == 0 ? "0" : out;
}

// The first column of the table with the column's number.
JoinwellColumn* FirstWithNumber(JoinwellTable* table, JoinwellColumn* column) {
    // The walk has no test for the end of the list: it stops at column at the latest, so column
    // must belong to this table.
    JoinwellColumn* first = table->Columns;
    while (first != column && first->ColumnNumber != column->ColumnNumber) first = first->Next;
    return first;
}

// Answers 1 when the look-up ran, even if no row has the key (out is then empty), and 0 when it
// failed. Prepare must have succeeded for this join before.
int Fetch(JoinwellTable* table, PreparedJoin& join, const char* key, char* out, size_t size) {
    if (out && size) out[0] = '\0';
    JoinwellState& s = State();
    if (!s.api || !table || join.handle == SQL_NULL_HSTMT || !out || size == 0) return 0;
    const OdbcApi* api = s.api;
    SQLHSTMT stmt = join.handle;
    std::string keyText = key ? key : "";
    SQLLEN keyIndicator = SQL_NTS;
    // An empty key is still bound with size 1, as a driver may refuse 0 for a VARCHAR parameter.
    SQLULEN columnSize = std::max<SQLULEN>(1, keyText.size());
    // The driver keeps these addresses and reads them at SQLExecute, so keyText and keyIndicator
    // must stay unchanged until then.
    Report(api->SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, columnSize, 0, keyText.data(),
                                 static_cast<SQLLEN>(keyText.size() + 1), &keyIndicator),
           "SQLBindParameter", SQL_NULL_HDBC, stmt);
    // Whatever happens, the cursor is closed and the bindings dropped, so
    // the statement is ready for the next key.
    struct Reset {
        const OdbcApi* api;
        SQLHSTMT stmt;
        ~Reset() {
            api->SQLFreeStmt(stmt, SQL_CLOSE);
            api->SQLFreeStmt(stmt, SQL_UNBIND);
            api->SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        }
    } reset{api, stmt};
    if (!OdbcSucceeded(Report(api->SQLExecute(stmt), "SQLExecute", join.connection, stmt))) return 0;
    // Takes charge of the buffers before binding starts, so those already allocated are freed when
    // it stops halfway.
    BoundColumns bound{table, {}};
    if (!Joinwell_BindColumns(table, stmt, &bound.indicators)) return 0;
    SQLRETURN r = api->SQLFetch(stmt);
    // A key without a row is a normal answer and is not reported.
    if (r == SQL_NO_DATA) return 1;
    // A value cut to its buffer comes with a warning: it is still a value.
    if (!OdbcSucceeded(Report(r, "SQLFetch", join.connection, stmt))) return 0;
    for (JoinwellColumn* column = table->Columns; column; column = column->Next) {
        JoinwellColumn* first = FirstWithNumber(table, column);
        // A repeated column number was left unbound, so its value is taken from the first column
        // with that number; both buffers have the same size.
        if (first != column) std::memcpy(column->ValueBuffer, first->ValueBuffer, kValueBufferSize);
        size_t at = 0;
        // The indicators are in list order and only the first column with a number has a bound
        // one, so its position is counted here.
        for (JoinwellColumn* c = table->Columns; c != first; c = c->Next) ++at;
        SQLLEN length = bound.indicators[at];
        // SQL_NULL_DATA is kept for Joinwell_FormatColumn to recognise. Other negative codes, such
        // as SQL_NO_TOTAL for a cut value, become 0.
        column->ValueLength = length == SQL_NULL_DATA ? SQL_NULL_DATA
                                                      : static_cast<int32_t>(std::clamp<SQLLEN>(length, 0, INT32_MAX));
    }
    std::string joined = Joinwell_JoinColumns(table);
    // Cut to the room without splitting a character or an entity.
    size_t n = std::min(joined.size(), size - 1);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut first moves left to the
    // start of that character.
    if (n < joined.size()) {
        while (n > 0 && (static_cast<unsigned char>(joined[n]) & 0xC0) == 0x80) --n;
        // An "&" whose ";" lies at or past the cut is an entity cut in two. "a&lt;b" cut at 3 has
        // "&" at 1 and ";" at 4, so the cut moves to 1. The test of n keeps n - 1 from wrapping at
        // 0.
        size_t amp = joined.rfind('&', n ? n - 1 : 0);
        if (amp != std::string::npos && joined.find(';', amp) >= n) n = amp;
        // The same for a "<BR>" cut in two, and then a whole one with nothing after it is dropped.
        size_t lt = joined.rfind('<', n ? n - 1 : 0);
        if (lt != std::string::npos && joined.find('>', lt) >= n) n = lt;
        if (n >= 4 && joined.compare(n - 4, 4, kSeparator) == 0) n -= 4;
    }
    std::memcpy(out, joined.data(), n);
    out[n] = '\0';
    return 1;
}

// Keeps the prepared statement while connection text and statement text are unchanged, otherwise
// frees it and prepares anew. Answers 0 when Joinwell_Connect has not opened this connection.
int Prepare(JoinwellTable* table, PreparedJoin& join) {
    JoinwellState& s = State();
    if (!table || !table->Columns || !s.api) return 0;
    JoinConnection* connection = FindConnection(table->DSN);
    if (!connection) return 0;
    std::string why;
    std::string text = Joinwell_StatementText(table, &why);
    if (text.empty()) {
        // Told once, not for every row of the table.
        std::string settings = std::string(table->TableName) + '\n' + table->KeyColumn + '\n' +
                               std::string(table->SpareText, strnlen(table->SpareText, sizeof table->SpareText));
        // The former statement goes as well, so that Fetch cannot continue with settings that no
        // longer apply.
        FreeStatement(join);
        if (join.refused != settings) ShowReportError("ODBC Error", why.c_str());
        // Table name, key column and custom statement together identify the refusal; a change in
        // any of them lets the message appear again.
        join.refused = settings;
        return 0;
    }
    if (join.handle != SQL_NULL_HSTMT) {
        if (join.connectionText == table->DSN && join.statementText == text) return 1;
        FreeStatement(join);
    }
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!OdbcSucceeded(Report(s.api->SQLAllocHandle(SQL_HANDLE_STMT, connection->handle, &stmt), "SQLAllocStmt",
                              connection->handle, SQL_NULL_HSTMT)))
        return 0;
    std::string copy = text;
    if (!OdbcSucceeded(Report(s.api->SQLPrepare(stmt, reinterpret_cast<SQLCHAR*>(copy.data()), SQL_NTS),
                              "SQLPrepare", connection->handle, stmt))) {
        // Freed, so that the next look-up prepares again and fails visibly.
        s.api->SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return 0;
    }
    // Filled in only after success, so a handle that is not null stands for a prepared statement.
    join.handle = stmt;
    join.connection = connection->handle;
    join.connectionText = table->DSN;
    join.statementText = text;
    return 1;
}

}  // namespace

// Gives each column a buffer and binds it as text, leaving the conversion to the driver. Buffers
// remain allocated on failure, and the caller must free them with Joinwell_FreeColumnBuffers.
int Joinwell_BindColumns(JoinwellTable* table, SQLHSTMT statement, std::vector<SQLLEN>* indicators) {
    const OdbcApi* api = State().api;
    if (!api || !table || !indicators) return 0;
    // Sized once, before the loop: SQLBindCol keeps the address of each entry, and a later resize
    // could move them.
    indicators->assign(JoinwellColumnCount(table), 0);
    size_t i = 0;
    for (JoinwellColumn* column = table->Columns; column; column = column->Next, ++i) {
        column->ValueBuffer = new (std::nothrow) char[kValueBufferSize]();
        column->ValueLength = 0;
        if (!column->ValueBuffer) return 0;
        // ODBC counts result columns from 1 in 16 bits and uses 0 for bookmarks. Without this test
        // the cast below would turn 65537 into column 1.
        if (column->ColumnNumber <= 0 || column->ColumnNumber > UINT16_MAX) {
            ShowReportError("ODBC Error", "SQLBindCol: a joined column has no valid column number");
            return 0;
        }
        // A column number bound before is not bound again (a second
        // binding would take the value from the first): its value is
        // copied after the fetch (CopyRepeatedColumns).
        if (FirstWithNumber(table, column) != column) continue;
        SQLRETURN r = api->SQLBindCol(statement, static_cast<SQLUSMALLINT>(column->ColumnNumber), SQL_C_CHAR,
                                      column->ValueBuffer, kValueBufferSize, &(*indicators)[i]);
        if (!OdbcSucceeded(Report(r, "SQLBindCol", SQL_NULL_HDBC, statement))) return 0;
    }
    return 1;
}

// Accepts a name or schema.name: "sales.users" passes, "a.b.c" has a dot too many, and ".users"
// and "sales." have an empty part.
bool Joinwell_IsTableName(const char* name) {
    if (!name || !*name) return false;
    std::string_view text = name;
    size_t dot = text.find('.');
    if (dot == std::string_view::npos) return IsIdentifier(text);
    return text.find('.', dot + 1) == std::string_view::npos && IsIdentifier(text.substr(0, dot)) &&
           IsIdentifier(text.substr(dot + 1));
}

// Unlike a table name, a column name may hold no dot, so "t.id" is refused.
bool Joinwell_IsColumnName(const char* name) { return name && IsIdentifier(name); }

// Scans the text once: quoted parts are skipped, while a comment, an inner ';' or the word INTO
// refuses it. One '?' outside quotes has to remain for the key.
bool Joinwell_IsCustomSelect(const char* text) {
    if (!text) return false;
    std::string_view s = text;
    // Trailing blanks and one closing ';' are allowed.
    auto trim = [](std::string_view& v) {
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
        while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
    };
    trim(s);
    // Only one ';' is taken off; a second one is met by the loop below and refuses the text.
    if (!s.empty() && s.back() == ';') {
        s.remove_suffix(1);
        trim(s);
    }
    // Seven characters are SELECT and one more, which keeps s[6] in range; "SELECTED" fails
    // because its word goes on.
    if (s.size() < 7 || !EqualsIgnoringCase(s.substr(0, 6), "SELECT") || IsWordChar(s[6])) return false;
    int markers = 0;
    for (size_t i = 0; i < s.size();) {
        char c = s[i];
        if (c == '\'' || c == '"' || c == '`' || c == '[') {
            // A literal or quoted name: skipped whole (a doubled quote stays
            // inside); an unclosed one refuses the statement.
            char close = c == '[' ? ']' : c;
            size_t j = i + 1;
            for (;;) {
                j = s.find(close, j);
                if (j == std::string_view::npos) return false;
                // In 'it''s' the search stops at 3, sees another quote at 4 and continues from 5
                // to the real end at 6.
                if (close != ']' && j + 1 < s.size() && s[j + 1] == close) {
                    j += 2;
                    continue;
                }
                break;
            }
            i = j + 1;
            continue;
        }
        if (c == ';') return false;
        // Comments are refused whole, since a quote or '?' inside one would mislead this scan.
        if ((c == '-' && i + 1 < s.size() && s[i + 1] == '-') || (c == '/' && i + 1 < s.size() && s[i + 1] == '*'))
            return false;
        if (c == '?') ++markers;
        // Words are taken whole, so INTO is refused by itself while "into_id" and "pinto" pass.
        if (IsWordStart(c)) {
            size_t j = i;
            while (j < s.size() && IsWordChar(s[j])) ++j;
            if (EqualsIgnoringCase(s.substr(i, j - i), "INTO")) return false;
            i = j;
            continue;
        }
        ++i;
    }
    // Fetch binds exactly one parameter: with no marker the key would have no place, and a second
    // would stay unbound.
    return markers == 1;
}

// An empty answer means refused, with the reason in why if that is given. A custom statement in
// SpareText takes the place of the one built from the table and key names.
std::string Joinwell_StatementText(const JoinwellTable* table, std::string* why) {
    auto refuse = [&](std::string text) {
        if (why) *why = std::move(text);
        return std::string();
    };
    if (!table) return refuse("Joinwell: no join");
    // strnlen bounds the read should the field be filled to its last byte.
    std::string custom(table->SpareText, strnlen(table->SpareText, sizeof table->SpareText));
    if (!custom.empty()) {
        if (!Joinwell_IsCustomSelect(custom.c_str()))
            return refuse("Joinwell: the custom statement is not one SELECT with one parameter marker for the key");
        return custom;
    }
    if (!Joinwell_IsTableName(table->TableName))
        return refuse("Joinwell: the table name is not a plain name (letters, digits, '_', a schema with '.')");
    if (!Joinwell_IsColumnName(table->KeyColumn))
        return refuse("Joinwell: the key column is not a plain name (letters, digits, '_')");
    // SQL takes no parameter for a table or column name, so both are written into the text after
    // the checks above; only the key value is left to the marker.
    return std::string("SELECT * FROM ") + table->TableName + " WHERE " + table->KeyColumn + " = ?";
}

int Joinwell_Connect(const JoinwellTable* table) {
    // The table name and key column are required even when SpareText holds a custom statement.
    if (!table || !table->DSN[0] || !table->TableName[0] || !table->KeyColumn[0] || !table->Columns) return 0;
    std::string text(table->DSN, strnlen(table->DSN, sizeof table->DSN));
    // A connection already open with this text is shared, so calling again for another join is
    // cheap.
    if (State().api && FindConnection(text.c_str())) return 1;
    if (!LoadBinding()) return 0;
    JoinwellState& s = State();
    const OdbcApi* api = s.api;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!OdbcSucceeded(Report(api->SQLAllocHandle(SQL_HANDLE_DBC, s.environment, &dbc),
                              "Error allocating SQL connection", SQL_NULL_HDBC, SQL_NULL_HSTMT))) {
        // Lets the binding go again if this would have been the first connection; while others are
        // open it stays.
        DropBindingWhenIdle();
        return 0;
    }
    api->SQLSetConnectAttr(dbc, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0);
    // The call wants a writable text, and this copy is overwritten afterwards; text itself stays
    // intact as the key kept with the connection.
    std::string connect = text;
    // The completed connection text may repeat a password: cleared at once.
    SQLCHAR completed[kCompletedSize] = {};
    SQLSMALLINT completedLength = 0;
    // With SQL_DRIVER_NOPROMPT an incomplete connection text fails instead of opening a dialog.
    SQLRETURN r = api->SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS, completed,
                                        static_cast<SQLSMALLINT>(sizeof completed), &completedLength,
                                        SQL_DRIVER_NOPROMPT);
    std::memset(completed, 0, sizeof completed);
    std::fill(connect.begin(), connect.end(), '\0');
    // ODBC keeps the error records on the connection handle, so it is freed only after the report.
    if (!OdbcSucceeded(Report(r, "Error connecting to driver", dbc, SQL_NULL_HSTMT))) {
        api->SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        DropBindingWhenIdle();
        return 0;
    }
    MakeSessionReadOnly(dbc);
    // From here the state owns the handle, and Joinwell_Release disconnects it.
    s.connections.push_back(JoinConnection{std::move(text), dbc});
    return 1;
}

// The address join and the user join each have a statement of their own, so using them in turn
// does not prepare anew each time.
int Joinwell_PrepareAddress(const AnalysisProfile* profile) {
    return profile ? Prepare(profile->JoinwellIP, State().address) : 0;
}

int Joinwell_PrepareAuthUser(const AnalysisProfile* profile) {
    return profile ? Prepare(profile->JoinwellAuthUser, State().authUser) : 0;
}

int Joinwell_FetchAddress(const AnalysisProfile* profile, const char* key, char* out, size_t size) {
    // Emptied here too, because Fetch is not reached without a profile.
    if (out && size) out[0] = '\0';
    return profile ? Fetch(profile->JoinwellIP, State().address, key, out, size) : 0;
}

int Joinwell_FetchAuthUser(const AnalysisProfile* profile, const char* key, char* out, size_t size) {
    if (out && size) out[0] = '\0';
    return profile ? Fetch(profile->JoinwellAuthUser, State().authUser, key, out, size) : 0;
}

// The pointers are set to null, so a second call does nothing and Joinwell_FormatColumn gives an
// empty text for the column.
void Joinwell_FreeColumnBuffers(JoinwellTable* table) {
    if (!table) return;
    for (JoinwellColumn* column = table->Columns; column; column = column->Next) {
        delete[] column->ValueBuffer;
        column->ValueBuffer = nullptr;
    }
}

// Turns the fetched text into the shown one by DataType. A NULL value, a missing buffer and a type
// not listed below all give an empty text.
std::string Joinwell_FormatColumn(const JoinwellColumn* column) {
    if (!column || !column->ValueBuffer || column->ValueLength == SQL_NULL_DATA) return {};
    std::string text(column->ValueBuffer, strnlen(column->ValueBuffer, kValueBufferSize));
    switch (column->DataType) {
    case SQL_CHAR:
    case SQL_VARCHAR: return text;
    // These types are cut to whole numbers: 12.75 shows as "12" from a NUMERIC column but as
    // "12.750000" from a DECIMAL one.
    case SQL_NUMERIC:
    case SQL_INTEGER:
    case SQL_SMALLINT: return WholeNumberText(text);
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE: {
        char* end = nullptr;
        double value = std::strtod(text.c_str(), &end);
        if (end == text.c_str()) return text;
        // The longest result has a sign, 309 digits, the point and six decimals, 317 characters in
        // all.
        char out[400];
        std::snprintf(out, sizeof out, "%f", value);
        return out;
    }
    default: return {};
    }
}

// Follows ReportSequence, which must run from 0 without gaps: the loop ends at the first number
// not found, so with 0, 1 and 3 the last column is left out.
std::string Joinwell_JoinColumns(const JoinwellTable* table) {
    std::string joined;
    size_t count = JoinwellColumnCount(table);
    for (size_t n = 0; n < count; ++n) {
        const JoinwellColumn* column = table->Columns;
        while (column && column->ReportSequence != static_cast<int32_t>(n)) column = column->Next;
        if (!column) break;
        // Each value is escaped by itself before joining, so the separators stay markup.
        std::string value = HtmlEscaped(Joinwell_FormatColumn(column));
        // Empty values get no separator: "a", "" and "b" give "a<BR>b".
        if (!joined.empty() && !value.empty()) joined += kSeparator;
        joined += value;
    }
    return joined;
}

// Frees statements before their connections and connections before the environment, the order ODBC
// needs.
void Joinwell_Release() {
    JoinwellState& s = State();
    FreeStatement(s.address);
    FreeStatement(s.authUser);
    // FreeStatement keeps these texts; clearing them lets a refusal be told again after a release.
    s.address.refused.clear();
    s.authUser.refused.clear();
    if (s.api) {
        for (JoinConnection& c : s.connections) {
            s.api->SQLDisconnect(c.handle);
            s.api->SQLFreeHandle(SQL_HANDLE_DBC, c.handle);
            // Overwritten before it is freed, since a connection text can hold a password.
            std::fill(c.text.begin(), c.text.end(), '\0');
        }
    }
    // Has to come first, as DropBindingWhenIdle keeps the binding while a connection is listed.
    s.connections.clear();
    DropBindingWhenIdle();
}

size_t Joinwell_OpenConnections() { return State().connections.size(); }

ZAN_NAMESPACE_END
