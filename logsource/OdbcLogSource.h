// A web-server log kept in a database table (one row per request, 14
// columns in the IIS ODBC logging layout) read as a log source of kind 2.
//
// The log-file list loads the table once (LoadODBCLogSource): every row is
// fetched in table order, dated, and an index of (row reference, time) is
// sorted by time. From then on every open of an "odbc:" path shares that
// loaded source, whose offsets are row numbers (in time order) times 100
// and whose lines are the rows formatted as comma-separated IIS log lines,
// so that the IIS line parser reads them.
//
// Specification text: "odbc:" followed by an ODBC connection string; when
// the connection string holds "QV_TABLE_SOURCE=", the text from there on is
// cut off and the rest behind the "=" names the table (else "logfile").
// The table name goes into the SELECT as it is, so only plain identifiers
// (optionally dotted, "schema.table") are accepted; anything else is
// refused. The streaming-media engine, given no name, reads "logfile" from
// an "MS Access" source and otherwise the one table the data source lists
// (of type "TABLE"; "logfile" when the listing fails or is empty); a data
// source that lists several tables is refused: the text must name one. The connection string may hold a password: it is handed to the
// driver and never shown or traced.
//
// The engine's state (foundation/Engine.h): one loaded table at a time;
// host's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "logsource/LogSourceHandle.h"

ZAN_NAMESPACE_BEGIN

inline constexpr const char* kOdbcTableOption = "QV_TABLE_SOURCE=";
inline constexpr const char* kOdbcDefaultTable = "logfile";

// Rows whose field texts together, plus 20, reach this are skipped.
inline constexpr uint32_t kOdbcMaxLineLength = 2048;

struct OdbcSpecification {
    std::string connection;  // handed to the driver
    std::string table;       // as written (trailing blanks and ";" removed)
    bool named = false;      // the text named the table (else table is the default)
};

// Splits a specification (with or without its "odbc:" prefix).
OdbcSpecification SplitOdbcSpecification(const char* specification);

// True for a table name the SELECT may hold as it is: at most 128
// characters, parts separated by single dots, each part a letter or "_"
// followed by letters, digits, "_" or "$".
bool IsPlainTableName(const std::string& name);

// Fills handle as kind 2: a copy of the loaded source when a table is
// loaded, else a new connection to the table of path ("odbc:..."). Answers
// 1, or 0 with handle->fileHandle all ones (an "ODBC Error" box tells why).
int OpenODBCLogSource(const char* path, LogSourceHandle* handle);

// Loads and sorts the table an "odbc:" text names, once (1 at once when a
// table is loaded already). Answers 1, or 0 when the source cannot be
// opened, memory runs out or the host cancels (everything is closed then).
int LoadODBCLogSource(const char* specification);

// True while a table is loaded.
bool IsODBCSourceLoaded();

// The row at offset (row = offset / 100): answers 3 with the row's line in
// buffer (capacity bytes, zero-terminated; *length its length) and
// *nextOffset the next row's offset, or 1 at the end of the rows (also for
// a handle whose connection was closed). Rows that cannot be fetched, dated
// or formatted are passed over.
int ReadODBCLogRow(LogSourceHandle* handle, char* buffer, uint32_t capacity, uint64_t offset,
                   uint64_t* nextOffset, uint32_t* length);

// Sets rowCount and size by probing the table, when no count is known.
void CountODBCRows(LogSourceHandle* handle);

// Seek methods as SeekLogSource: begin (row offset / 100), end (rowCount),
// current (kept). Answers the new position (row times 100).
uint32_t SeekODBCSource(LogSourceHandle* handle, uint64_t offset, int method);

// The offset of the row before the offset's row (0 for row 0; the last row
// for an offset beyond the rows).
uint64_t ODBCFindRowStart(const LogSourceHandle* handle, uint64_t offset);

// ZAN_CloseODBC: closes the handle's statement and connection (when given)
// and every other connection this source opened, frees the row index and
// the loaded source.
void CloseODBCLogSource(LogSourceHandle* handle);

// A timestamp column's fields.
struct OdbcTimestamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The date order the IIS parser reads dates in (0 month-day-year, 1
// day-month-year, 2 year-month-day): the log date-order selector when one is
// set, else the system's.
int OdbcDateOrder();

// The date and time text of a timestamp: "%d/%d/%d, %d:%d:%d" with the date
// in the given order, no leading zeros. Answers the length written.
size_t FormatODBCTimestamp(const OdbcTimestamp& stamp, int order, char* out, size_t size);

// The date and time text of a date held as text: a "YYYY-MM-DD" date is
// rewritten with "/" in the given order; the hour becomes 24-hour and an
// "AM"/"PM" marker goes ("1999-12-23 2:05:09 PM", order 0: "12/23/1999,
// 14:05:09"). A text without a blank, or whose time has no ":" or ".", is
// used unchanged. Answers the length written.
size_t FormatAccessDateText(const char* text, int order, char* out, size_t size);

ZAN_NAMESPACE_END
