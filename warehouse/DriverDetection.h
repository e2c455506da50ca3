// Which of the two dialects a data source speaks, and whether rows go
// through the multi-row writer.
//
// DetectDriver asks the driver for its file name (SQL_DRIVER_NAME) and
// recognises the PostgreSQL driver ("psqlodbc") and the SQLite driver
// ("sqlite") in it, case-insensitively, as long as the database the driver
// names (SQL_DBMS_NAME) agrees. It traces what it found and keeps the answer
// for every later operation of the process that chooses a statement form.
// Any other driver is unknown: Warehouse_Init refuses it (120).
//
// The multi-row writer is switched on by the key UseBCP of section main of
// "quorvane.ini" (the suite-wide settings file in the library's own folder),
// or by the value the host gives in $QUORVANE_WAREHOUSE_USEBCP instead (the
// host's import option, or the application folder's own "quorvane.ini"): a
// value beginning with "1"; "0" (the default) or anything else writes rows
// one by one.
#pragma once

#include <string>

#include "warehouse/DbConnection.h"

namespace warehouse {

enum class DriverKind { Unknown = 0, Postgres = 1, Sqlite = 2 };

struct DriverState {
    DriverKind kind = DriverKind::Unknown;
    bool multiRowWriter = false;
};

// The result of the last detection of the process.
DriverState& CurrentDriver();

// The kind named by a driver file name and a database name (either may be
// empty); Unknown unless both agree.
DriverKind DriverKindOf(const std::string& driverName, const std::string& dbmsName);

// True when a UseBCP value switches the multi-row writer on.
bool UseBcpSwitchesOn(const std::string& value);

// Path of "quorvane.ini" (the folder of the library's own file); a test may
// point it elsewhere (empty: back to the default).
std::string SuiteIniPath();
void SetSuiteIniPath(const std::string& path);

// The environment variable through which the host gives its UseBCP value.
inline constexpr const char* kUseBcpVariable = "QUORVANE_WAREHOUSE_USEBCP";
// The UseBCP value in force (at most 100 characters): the host's value when
// $QUORVANE_WAREHOUSE_USEBCP is set and not empty, else the key in
// SuiteIniPath(), else "0".
std::string UseBcpValue();

// The dialect of the driver behind an open connection (Unknown when not
// open), without keeping it anywhere and without reading UseBCP: what a
// reader of a data set asks, so that it never changes the state of an import
// that runs beside it.
DriverKind DetectDriverKind(const DbConnection& connection);

// Detects the driver behind an open connection, keeps and traces the result
// ("Warehouse: PostgreSQL ODBC Driver", "Warehouse: SQLite ODBC Driver",
// "Warehouse: Unknown ODBC Driver", and "Warehouse: Using fast BCP support"
// when the multi-row writer is on). True for a known driver.
bool DetectDriver(const DbConnection& connection);

}  // namespace warehouse
