// The star schema of a data set: one hit table, eleven dimension tables, the
// table of imported logs (one row per log covering its ranges), the table of
// the ranges themselves and the lock table, all named after the data set,
// in the PostgreSQL or the SQLite dialect.
//
// Every table is "QV_" + data-set name + "_" + role. Data-set names are
// letters and digits only, at most kMaxDataSetName of them, so that every
// name (indexes included) stays within the identifier limits of both
// dialects; every name that enters a statement has passed ValidDataSetName
// and is quoted, so it keeps its case.
//
// Creation never replaces anything: each statement creates its object only
// when it does not exist, so creating a data set twice keeps its rows.
#pragma once

#include <string>
#include <vector>

#include "warehouse/DbConnection.h"
#include "warehouse/DriverDetection.h"

namespace warehouse {

inline constexpr size_t kMaxDataSetName = 40;
// The longest log name the table of imported logs holds (a log path).
inline constexpr size_t kMaxLogName = 300;

// A dimension: its role (the table's last name part) and the width of its
// name column.
struct Dimension {
    const char* role;
    unsigned width;
};
// The eleven dimensions in the order every loop over them follows.
const std::vector<Dimension>& Dimensions();

// True for 1 to kMaxDataSetName ASCII letters and digits.
bool ValidDataSetName(const std::string& name);

// "QV_<set>_<role>", and the work-set name "<set>000".
std::string TableName(const std::string& dataSet, const std::string& role);
std::string WorkSetName(const std::string& dataSet);

// Every table of a data set: the hit table, the dimensions in order, then
// master, lock and range.
std::vector<std::string> DataSetTables(const std::string& dataSet);

// The statements that create a data set, in order: the control tables
// (lock, master, range) and then the hit table, the dimension tables and the time
// index.
std::vector<std::string> ControlTableStatements(DriverKind kind, const std::string& dataSet);
std::vector<std::string> DataTableStatements(DriverKind kind, const std::string& dataSet);

// The insert of one name (parameter 1) into a dimension table that skips a
// name the table holds already.
std::string DimensionInsertText(DriverKind kind, const std::string& dataSet, const std::string& role);

// Runs the control-table statements (lock, master, range) on the connection,
// then AddRangeCountColumn.
void CreateControlTables(const DbConnection& connection, const std::string& dataSet);
// Gives the range table of a data set made before its records at a range's
// ending second were counted the column "ending_count" (null in its rows:
// not counted); a table that has it is left alone.
void AddRangeCountColumn(const DbConnection& connection, const std::string& dataSet);
// Runs the statements of the hit table, the dimensions and the index on the
// statement. Failures are traced by RunStatement; MissingTables tells what
// is not there afterwards.
void CreateTables(const DbConnection& connection, SQLHSTMT statement, DriverKind kind, const std::string& dataSet);

// The tables of DataSetTables that the data source's catalogue does not
// list; nullopt-like: {"?"} when the catalogue could not be read.
std::vector<std::string> MissingTables(const DbConnection& connection, const std::string& dataSet);
// The tables of DataSetTables that the catalogue lists.
std::vector<std::string> PresentTables(const DbConnection& connection, const std::string& dataSet);

// Drops every table of the data set (and the tables of the same names that
// other tools make beside them) that exists. False when one is still there.
bool DropDataSet(const DbConnection& connection, SQLHSTMT statement, const std::string& dataSet);

}  // namespace warehouse
