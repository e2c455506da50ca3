// Choosing and checking a data source, a data set and its servers: the two
// choosers and the enumerations with their reply texts.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qv/ExportGuard.h"
#include "warehouse/ConnectionText.h"
#include "warehouse/DataSetCatalogue.h"
#include "warehouse/DataSetChooser.h"
#include "warehouse/DbConnection.h"
#include "warehouse/DebugTrace.h"
#include "warehouse/ReplyText.h"
#include "warehouse/Schema.h"
#include "zanthor/Warehouse.h"

namespace warehouse {

namespace {

// Copies a text into a caller's buffer: at most size - 1 characters, always
// terminated.
void CopyOut(char* buffer, int32_t size, const std::string& text) {
    // A null buffer or a size below 1 is left alone; past this check size - 1 cannot wrap round.
    // With size 3, "Shop" arrives as "Sh" and a terminator.
    if (!buffer || size <= 0) return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// The data sources the driver manager lists: name and driver description.
struct SourceEntry {
    std::string name;
    std::string driver;
};

// Gives an empty list when the ODBC library cannot be loaded. The loop ends at the first call that
// does not succeed, be it the end of the list or an error, so an error keeps the entries read
// before it.
std::vector<SourceEntry> DataSources() {
    std::vector<SourceEntry> sources;
    const qv::odbc::OdbcApi* api = qv::odbc::LoadODBCLibrary();
    if (!api) return sources;
    SQLHENV environment = qv::odbc::ODBCEnvironment();
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        // The driver manager is told of 100 of the 101 zeroed bytes, so the last one stays zero
        // and the text always ends inside the array.
        SQLCHAR name[101] = {};
        SQLCHAR driver[101] = {};
        SQLSMALLINT nameLength = 0, driverLength = 0;
        SQLRETURN rc = api->SQLDataSources(environment, direction, name, static_cast<SQLSMALLINT>(sizeof name - 1),
                                           &nameLength, driver, static_cast<SQLSMALLINT>(sizeof driver - 1),
                                           &driverLength);
        if (!qv::odbc::OdbcSucceeded(rc)) break;
        sources.push_back(SourceEntry{reinterpret_cast<char*>(name), reinterpret_cast<char*>(driver)});
        direction = SQL_FETCH_NEXT;
    }
    qv::odbc::ReleaseODBCLibrary();
    return sources;
}

// Lets the user pick a source, then connects to it once to get its full connection text, which
// goes into the buffer only on success. Having no sources, a cancelled dialog and a failed
// connection all answer -1, so a caller cannot tell them apart by the result.
int32_t Browse(void* owner, char* buffer, int32_t size) {
    std::vector<std::string> names;
    for (const SourceEntry& s : DataSources()) names.push_back(s.name);
    if (names.empty()) {
        qv_dprintf("Warehouse: no ODBC data source to choose from\n");
        return -1;
    }
    Choice choice = ChooseName(owner, kDataSourceDialog, "ODBC Data Sources", "Data source", names);
    if (choice.result != 0) return -1;
    // The chosen source's connection text as the driver completes it.
    const qv::odbc::OdbcApi* api = qv::odbc::LoadODBCLibrary();
    // DataSources has given back its own hold on the library, so it is loaded again here. From
    // here on there is no early return: failures only leave result at -1, and control still
    // reaches the release at the end.
    if (!api) return -1;
    int32_t result = -1;
    SQLHDBC handle = SQL_NULL_HDBC;
    if (qv::odbc::OdbcSucceeded(api->SQLAllocHandle(SQL_HANDLE_DBC, qv::odbc::ODBCEnvironment(), &handle))) {
        // Only the source's name goes in. With SQL_DRIVER_NOPROMPT the driver shows no window for
        // what is lacking, so a source that needs more than its stored settings fails here.
        std::string text = BuildConnectionText(choice.name.c_str(), "", "");
        SQLCHAR completed[1024] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = api->SQLDriverConnect(handle, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                                             completed, static_cast<SQLSMALLINT>(sizeof completed), &length,
                                             SQL_DRIVER_NOPROMPT);
        if (qv::odbc::OdbcSucceeded(rc)) {
            CopyOut(buffer, size, reinterpret_cast<char*>(completed));
            api->SQLDisconnect(handle);
            result = 0;
        } else {
            // The error is read from the connection handle, so this must come before the handle is
            // freed.
            ReportDbError(qv::odbc::ODBCEnvironment(), handle, SQL_NULL_HSTMT);
        }
        std::memset(completed, 0, sizeof completed);
        api->SQLFreeHandle(SQL_HANDLE_DBC, handle);
    }
    qv::odbc::ReleaseODBCLibrary();
    return result;
}

// Answers 100 when there is nothing to choose from: a null connection text, an unreachable source,
// an unreadable catalogue or no data set. Otherwise the dialog's own result is passed on, and the
// buffer is written only when that is 0.
int32_t BrowseTable(void* owner, const char* connection, char* buffer, int32_t size) {
    std::vector<std::string> names;
    {
        // The connection lives only in this block, so it is not held while the chooser waits for
        // the user; names keeps copies.
        DbConnection db;
        if (!connection || !db.Open(connection, 0)) {
            qv_dprintf("Warehouse: BrowseTable: the data source cannot be reached\n");
            return 100;
        }
        std::optional<std::vector<std::string>> tables = HitTableNames(db);
        if (!tables) return 100;
        // HitTableNames lets through only names with "QV_" in front, "_hit" at the end and
        // something between, so "QV_Shop_hit" reaches the chooser as "Shop".
        for (const std::string& table : *tables)
            if (std::optional<std::string> name = ChooserDataSetName(table)) names.push_back(*name);
    }
    if (names.empty()) return 100;
    Choice choice = ChooseName(owner, kDataSetDialog, "Warehouse Data Sets", "Setname", names);
    if (choice.result == 0) CopyOut(buffer, size, choice.name);
    return choice.result;
}

// Writes "db1=<name>&dbdriver1=<driver>&db2=..." with numbers from 1. The answer is 0 even when
// there are no sources or the buffer is full, so the caller has to read the reply itself.
int32_t EnumDataSource(char* buffer, int32_t size) {
    ReplyBuffer reply(buffer, size);
    unsigned number = 0;
    for (const SourceEntry& s : DataSources()) {
        ++number;
        const std::string n = std::to_string(number);
        // Name and driver go in as one piece, so a source is never listed without its driver.
        // Stopping at the first that does not fit keeps the numbers without gaps.
        if (!reply.Append("db" + n + "=" + EncodeReplyValue(s.name) + "&dbdriver" + n + "=" +
                          EncodeReplyValue(s.driver) + "&"))
            break;
    }
    return 0;
}

// Each path answers 0: an unreachable source, an unreadable catalogue and a source without data
// sets all look alike to the caller, as an empty reply. Only the trace tells the first two from
// the third.
int32_t EnumSetname(const char* source, const char* user, const char* password, char* buffer, int32_t size) {
    ReplyBuffer reply(buffer, size);
    DbConnection db;
    if (!db.Open(BuildConnectionText(source, user, password).c_str(), 0)) {
        qv_dprintf("Warehouse: EnumSetname: the data source cannot be reached\n");
        return 0;
    }
    std::optional<std::vector<std::string>> tables = HitTableNames(db);
    if (!tables) return 0;
    unsigned number = 0;
    for (const std::string& table : *tables)
        if (!reply.AppendPair("ds" + std::to_string(++number), ListedDataSetName(table))) break;
    return 0;
}

// Checks the form of the data set's name first and the connection second, and never looks whether
// the data set exists. The reply always has the same four fields with at most one filled; a
// refused password shows as a failed connection, as the user name and password fields stay empty.
// A null name answers -1 and leaves the buffer as it was.
int32_t TestDataSource(const char* source, const char* dataSet, const char* user, const char* password, char* buffer,
                       int32_t size) {
    if (!dataSet) return -1;
    const std::string name = dataSet;
    // Letters and digits only; an empty name goes on to the connection test.
    const bool valid = std::all_of(name.begin(), name.end(), [](unsigned char c) {
        // Plain ranges keep the answer independent of the locale. '_' is refused too, so "a_b" is
        // invalid.
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
    if (!valid) {
        CopyOut(buffer, size, "dberrormsg=&dserrormsg=Invalid data set name!&authusernameerrormsg=&authpassworderrormsg=&");
        return -1;
    }
    DbConnection db;
    // The temporary connection text lives until Open returns, so its c_str() stays valid for the
    // call.
    if (!db.Open(BuildConnectionText(source, user, password).c_str(), 0)) {
        CopyOut(buffer, size, "dberrormsg=Failed to connect!&dserrormsg=&authusernameerrormsg=&authpassworderrormsg=&");
        return -1;
    }
    CopyOut(buffer, size, "dberrormsg=&dserrormsg=&authusernameerrormsg=&authpassworderrormsg=&");
    return 0;
}

// Lists the machine names of a data set, each followed by ';'. It answers 0 only when every row
// was read and fitted; after a -1 the reply may still hold the names added before the failure.
int32_t EnumServers(const char* source, const char* dataSet, const char* user, const char* password, char* buffer,
                    int32_t size) {
    ReplyBuffer reply(buffer, size);
    // The name becomes part of the SQL text below, where a table name cannot be a bound parameter,
    // so it must pass this check first. Unlike in TestDataSource, an empty name is refused.
    if (!dataSet || !ValidDataSetName(dataSet)) {
        qv_dprintf("Warehouse: EnumServers: Bad data set name (letters and digits, at most %zu)\n", kMaxDataSetName);
        return -1;
    }
    DbConnection db;
    if (!db.Open(BuildConnectionText(source, user, password).c_str(), 0)) {
        qv_dprintf("Warehouse: EnumServers: the data source cannot be reached\n");
        return -1;
    }
    // Declared after db, so it is destroyed before the connection it belongs to.
    DbStatement statement(db);
    if (!statement) return -1;
    const qv::odbc::OdbcApi* api = db.api();
    const std::string text = "SELECT \"name\" FROM \"" + TableName(dataSet, "machine") + "\" ORDER BY \"id\"";
    // Bound once below, these two are overwritten by each fetch, so the loop copies the name
    // before it fetches again.
    char name[WAREHOUSE_MACHINE_SIZE] = {};
    SQLLEN indicator = 0;
    if (!qv::odbc::OdbcSucceeded(api->SQLExecDirect(statement.handle(),
                                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                                    SQL_NTS)) ||
        !qv::odbc::OdbcSucceeded(api->SQLBindCol(statement.handle(), 1, SQL_C_CHAR, name, sizeof name, &indicator))) {
        ReportDbError(db.environment(), db.handle(), statement.handle());
        return -1;
    }
    for (;;) {
        SQLRETURN rc = api->SQLFetch(statement.handle());
        if (rc == SQL_NO_DATA) return 0;
        if (!qv::odbc::OdbcSucceeded(rc)) {
            ReportDbError(db.environment(), db.handle(), statement.handle());
            return -1;
        }
        // A null name becomes an empty text, while a stored "-" is shown as the placeholder.
        std::string machine = indicator == SQL_NULL_DATA ? "" : name;
        if (machine == "-") machine = "<unnamed server>";
        // Name and ';' are added together. "<unnamed server>;" has 17 characters, so it needs a
        // buffer of 18 with the terminator; a full buffer is a failure here, not a shortened list.
        if (!reply.Append(EncodeReplyValue(machine) + ";")) return -1;
    }
}

}  // namespace

}  // namespace warehouse

// The value given to Guarded is the same -1 that Browse answers for its own failures.
QV_API int32_t Warehouse_Browse(void* ownerWindow, char* connection, int32_t size) {
    return qv::Guarded(int32_t{-1}, [&] { return warehouse::Browse(ownerWindow, connection, size); });
}

// The -1 here differs from 100, which means that there is nothing to choose from, and from 1 for a
// cancelled dialog.
QV_API int32_t Warehouse_BrowseTable(void* ownerWindow, const char* connection, char* dataSet, int32_t size) {
    return qv::Guarded(int32_t{-1}, [&] { return warehouse::BrowseTable(ownerWindow, connection, dataSet, size); });
}

// The value is 0, as EnumDataSource has no failure answer of its own.
QV_API int32_t Warehouse_EnumDataSource(char* reply, int32_t size) {
    return qv::Guarded(int32_t{0}, [&] { return warehouse::EnumDataSource(reply, size); });
}

// As with the data sources, 0 is the only answer; a caller learns of data sets from the reply
// alone.
QV_API int32_t Warehouse_EnumSetname(const char* dataSource, const char* user, const char* password, char* reply,
                                     int32_t size) {
    return qv::Guarded(int32_t{0}, [&] { return warehouse::EnumSetname(dataSource, user, password, reply, size); });
}

// Here -1 can come with a reply that names the reason, or with an untouched buffer for a null data
// set.
QV_API int32_t Warehouse_TestDataSource(const char* dataSource, const char* dataSet, const char* user,
                                        const char* password, char* reply, int32_t size) {
    return qv::Guarded(int32_t{-1},
                       [&] { return warehouse::TestDataSource(dataSource, dataSet, user, password, reply, size); });
}

// On -1 callers should not take the reply for the full list of servers.
QV_API int32_t Warehouse_EnumServers(const char* dataSource, const char* dataSet, const char* user,
                                     const char* password, char* reply, int32_t size) {
    return qv::Guarded(int32_t{-1},
                       [&] { return warehouse::EnumServers(dataSource, dataSet, user, password, reply, size); });
}
