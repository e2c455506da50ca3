/*
 * Builds ODBC connection texts, and tries one out to report why it fails. BuildConnectionText
 * passes each value through ConnectionValue, which braces those that would break the text apart;
 * ConnectionPassword reads the same syntax back. ConnectionFailure uses it to find the password
 * and mask it in the driver's message. The ODBC library is held just for the length of one
 * attempt.
 */
#include "platform/odbc/ConnectionText.h"

#include <cstring>

#include "platform/odbc/OdbcLibrary.h"

namespace qv::odbc {

// Braces protect a separator or an outer blank inside the value. A closing brace within is
// doubled, since a single one would end the value: a;b}c becomes {a;b}}c}.
std::string ConnectionValue(const std::string& value) {
    const bool brace = value.find_first_of(";{}") != std::string::npos ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!brace) return value;
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    return out + "}";
}

// Null arguments count as empty. The password is written only beside a user, so a source "src"
// with a password alone gives "DSN=src;".
std::string BuildConnectionText(const char* source, const char* user, const char* password) {
    const std::string u = user ? user : "";
    const std::string p = password ? password : "";
    std::string text = "DSN=" + ConnectionValue(source ? source : "") + ";";
    if (!u.empty()) text += "UID=" + ConnectionValue(u) + ";";
    if (!u.empty() && !p.empty()) text += "PWD=" + ConnectionValue(p) + ";";
    return text;
}

// Walks the key=value pairs and returns the first PWD value with its quoting removed, or an empty
// string when there is none. From "UID=me;PWD={a;b}}c};" it returns a;b}c, as the semicolon inside
// braces does not end the value.
std::string ConnectionPassword(const std::string& connection) {
    size_t at = 0;
    while (at < connection.size()) {
        const size_t equals = connection.find('=', at);
        if (equals == std::string::npos) break;
        std::string key = connection.substr(at, equals - at);
        while (!key.empty() && key.front() == ' ') key.erase(0, 1);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        // Upper-cases ASCII letters only, so "pwd" matches whatever the locale.
        for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        std::string value;
        size_t next = equals + 1;
        if (next < connection.size() && connection[next] == '{') {
            // A braced value ends at a '}' that is not doubled.
            for (++next; next < connection.size(); ++next) {
                if (connection[next] == '}') {
                    if (next + 1 < connection.size() && connection[next + 1] == '}') {
                        value += '}';
                        ++next;
                        continue;
                    }
                    ++next;
                    break;
                }
                value += connection[next];
            }
            // Anything between the closing brace and the next semicolon is skipped.
            next = connection.find(';', next);
        } else {
            const size_t end = connection.find(';', next);
            value = connection.substr(next, end == std::string::npos ? std::string::npos : end - next);
            next = end;
        }
        if (key == "PWD") return value;
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return "";
}

// Connects and disconnects at once; an empty result means that the connection worked.
std::string ConnectionFailure(const std::string& connection) {
    const OdbcApi* api = LoadODBCLibrary();
    if (!api) return "ODBC is not installed (no libodbc.so.2)";
    std::string why;
    SQLHDBC handle = SQL_NULL_HDBC;
    if (!OdbcSucceeded(api->SQLAllocHandle(SQL_HANDLE_DBC, ODBCEnvironment(), &handle))) {
        why = "no ODBC connection handle could be made";
    } else {
        // SQLDriverConnect takes a non-const pointer, so it gets a copy of the caller's text.
        std::string text = connection;
        SQLCHAR completed[1024];
        SQLSMALLINT length = 0;
        const SQLRETURN rc = api->SQLDriverConnect(handle, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                                   completed, static_cast<SQLSMALLINT>(sizeof completed), &length,
                                                   SQL_DRIVER_NOPROMPT);
        std::memset(completed, 0, sizeof completed);  // it repeats the password
        if (OdbcSucceeded(rc)) {
            api->SQLDisconnect(handle);
        } else {
            // The diagnostics belong to the connection handle and must be read before it is freed.
            OdbcDiagnostic d = ODBCDiagnostic(ODBCEnvironment(), handle, SQL_NULL_HSTMT);
            why = d.message.empty() ? "the connection failed (state " + (d.state.empty() ? "?" : d.state) + ")"
                                    : d.message;
        }
        api->SQLFreeHandle(SQL_HANDLE_DBC, handle);
    }
    // Pairs with the successful load above; the early return for a missing library has nothing to
    // release.
    ReleaseODBCLibrary();
    // Drivers may quote the connection text in their messages. Each occurrence becomes "***", and
    // the search goes on behind the three stars, so a password of "*" cannot match its own mask
    // forever.
    const std::string password = ConnectionPassword(connection);
    if (!password.empty())
        for (size_t at = why.find(password); at != std::string::npos; at = why.find(password, at + 3))
            why.replace(at, password.size(), "***");
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    return why;
}

}  // namespace qv::odbc
