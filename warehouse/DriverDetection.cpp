/*
 * Works out which SQL dialect a connection's driver speaks and whether the multi-row writer is on.
 * DetectDriver asks the driver for its two names, matches them in DriverKindOf, then reads the
 * UseBCP setting and leaves both answers in the process-wide state behind CurrentDriver.
 * DetectDriverKind does the first half alone and leaves that state untouched.
 */
#include "warehouse/DriverDetection.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>

#include "platform/ini/Ini.h"
#include "warehouse/DebugTrace.h"

namespace warehouse {

namespace {

std::string Lower(std::string text) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can become.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string& IniOverride() {
    static std::string path;
    return path;
}

std::string Info(const DbConnection& connection, SQLUSMALLINT what) {
    char value[200] = {};
    SQLSMALLINT length = 0;
    // One byte less than the buffer is offered, so the zeroed last byte still ends the text. A
    // failed query yields an empty name, which matches no driver.
    if (!qv::odbc::OdbcSucceeded(connection.api()->SQLGetInfo(connection.handle(), what, value,
                                                               static_cast<SQLSMALLINT>(sizeof value - 1), &length)))
        return {};
    return value;
}

}  // namespace

DriverState& CurrentDriver() {
    static DriverState state;
    return state;
}

DriverKind DriverKindOf(const std::string& driverName, const std::string& dbmsName) {
    std::string driver = Lower(driverName);
    std::string dbms = Lower(dbmsName);
    if (Contains(driver, "psqlodbc") && Contains(dbms, "postgresql")) return DriverKind::Postgres;
    if (Contains(driver, "sqlite") && Contains(dbms, "sqlite")) return DriverKind::Sqlite;
    return DriverKind::Unknown;
}

bool UseBcpSwitchesOn(const std::string& value) { return !value.empty() && value[0] == '1'; }

std::string SuiteIniPath() {
    if (!IniOverride().empty()) return IniOverride();
    Dl_info info{};
    // dladdr maps this address to the binary that contains this code, which need not be the main
    // program.
    static const int anchor = 0;
    if (::dladdr(&anchor, &info) && info.dli_fname) {
        std::string file = info.dli_fname;
        // For "/opt/app/lib.so" the last slash is at 8, and substr(0, 9) keeps "/opt/app/".
        size_t slash = file.rfind('/');
        if (slash != std::string::npos) return file.substr(0, slash + 1) + "quorvane.ini";
    }
    return "quorvane.ini";
}

void SetSuiteIniPath(const std::string& path) { IniOverride() = path; }

std::string UseBcpValue() {
    // The one place UseBCP is read.
    const char* host = std::getenv(kUseBcpVariable);
    std::optional<std::string> value;
    if (host && *host)
        value = host;
    else
        value = qv::ini::Read(SuiteIniPath(), "main", "UseBCP");
    return value ? value->substr(0, 100) : "0";
}

DriverKind DetectDriverKind(const DbConnection& connection) {
    if (!connection.IsOpen()) return DriverKind::Unknown;
    return DriverKindOf(Info(connection, SQL_DRIVER_NAME), Info(connection, SQL_DBMS_NAME));
}

bool DetectDriver(const DbConnection& connection) {
    DriverState& state = CurrentDriver();
    const DriverKind kind = DetectDriverKind(connection);
    // Both fields are written before the switch, so an unknown driver cannot leave the multi-row
    // setting of an earlier detection behind.
    state.kind = kind;
    state.multiRowWriter = false;
    switch (kind) {
        case DriverKind::Postgres: qv_dprintf("Warehouse: PostgreSQL ODBC Driver\n"); break;
        case DriverKind::Sqlite: qv_dprintf("Warehouse: SQLite ODBC Driver\n"); break;
        case DriverKind::Unknown: qv_dprintf("Warehouse: Unknown ODBC Driver\n"); return false;
    }
    if (UseBcpSwitchesOn(UseBcpValue())) {
        state.multiRowWriter = true;
        qv_dprintf("Warehouse: Using fast BCP support\n");
    }
    return true;
}

}  // namespace warehouse
