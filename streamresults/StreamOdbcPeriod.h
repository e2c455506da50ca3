// One period of the streaming-media engine's results database in an ODBC
// data source: what a stream period file holds (streamresults/StreamPeriodFile.h)
// as rows of the thirteen stream tables (streamresults/StreamOdbcTables.h), and
// back. Every row carries the period start in StartTime, bound as a
// parameter (never printed into a statement), so days after January 2038
// are found like any other.
//
// Within a period the rows of a table are told apart by SummaryTableType
// (the table number 0..65, 0x0FFFFFFF the visitor table, 0x0FFFFFFE the
// TemplateTables block's arrays) and qvArrayOrder (the row number). Links
// and counts of -1 are stored as 0x0FFFFFFD; doubles and 64-bit counts as
// decimal text. Slots, server counts and kept counts of 0 are not stored:
// they read back as 0. A row without a name stores NULL, a row named ""
// the empty text; the five visit texts likewise.
//
// A period is written in one transaction: its old rows are deleted, the
// new ones inserted (each table's INSERT prepared once and executed per
// row) and its master row replaced; a failed statement (shown with the
// step's text, "Write NameTable" and the others), a cancel or no memory
// rolls the whole write back, so the day stored before stays as it was.
//
// Reading loads the period's rows, puts each table together and has the
// period file's table reader check and rebuild it: an interval number of
// 32 or more, more rows than a table counts, a longer sort index than
// counted, a value that does not fit its field, rows at positions outside
// their table or twice answer kPeriodBad (24) and leave the context's
// tables as they were.
//
// Host's thread only, one period write or read at a time.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct TemplateTables;

// Results of the writer, and the reader's answer when the user cancelled.
inline constexpr int kStreamOdbcWritten = 1;
inline constexpr int kStreamOdbcNotWritten = 0;
inline constexpr int kStreamOdbcReadCancelled = 8;

// Writes the block's tables as the period of the entry (its master row
// with the entry's start, end and last analysed time): kStreamOdbcWritten,
// or kStreamOdbcNotWritten with every change rolled back. The block's
// tables are kept either way (the caller frees them).
int WriteStreamODBCTables(FleetbaseDatabase* database, TemplateTables* block, const FleetbasePeriodEntry& entry);
// Reads the period's rows into the block: kPeriodRead (the block's tables
// replaced), kPeriodEmpty (no template row), kPeriodBad (no connection, a
// failed statement, damaged rows) or kStreamOdbcReadCancelled; on anything
// but kPeriodRead the block is as it was.
int ReadStreamODBCTables(FleetbaseDatabase* database, TemplateTables* block, uint32_t periodStart);

// The context's period written; its tables are freed whatever the answer
// and the block reset for a new period. 1 written, 0 failed or cancelled.
int WriteODBCPeriod(FleetbaseDatabase* database, AnalysisContext* context, const FleetbasePeriodEntry& entry);
// The period read into the context: 23 read, 22 no template row, 24 error
// (also without a connection), 8 cancelled.
int ReadODBCPeriod(FleetbaseDatabase* database, AnalysisContext* context, const FleetbasePeriodEntry& entry);

// The period rows as the period storage reads and writes them for a
// database in a data source. ReadOdbcPeriodRows is ReadODBCPeriod, but a
// record that says records are stored while the period has no template
// row (its rows missing) answers kPeriodCannotOpen, as a missing period
// file does; mode is that of ReadFleetbasePeriod (this engine keeps no
// carry-over visitors, so both modes read alike).
int ReadOdbcPeriodRows(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry, AnalysisContext* context,
                       int mode);
// The reader the library installs for databases in a data source.
int ReadStreamODBCContextPeriod(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database,
                                AnalysisContext* context, int mode);
// Writes the context's period (its tables consumed whatever the answer):
// true, or false with *error (may be null) saying why; the rows stored
// before stay then.
bool WriteOdbcPeriodRows(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry, AnalysisContext* context,
                         std::string* error);

// The master rows of QVStreamMasterTable (resultsdb/OdbcResultsDatabase.h
// does the work over this engine's table set).
// Loads the list of period starts; with extend and a range outside the
// stored periods, adds the missing master rows first. 1 ok, 0 failed.
int ODBC_ReadMasterEntries(FleetbaseDatabase* database, uint32_t start, uint32_t end, int extend);
// Master rows for the days of start..end before the first stored period
// and after the last one, in one transaction. 1 ok, 0 failed.
int ODBC_AddMasterRows(FleetbaseDatabase* database, uint32_t start, uint32_t end);
// The entry at the current index (which then advances): 1 with *out, 0 at
// the end of the list or without a connection.
int ODBC_ReadNextMasterEntry(FleetbaseDatabase* database, FleetbasePeriodEntry* out);
// Deletes the period's rows from every table of the set, its master row
// included, in one transaction. 1 ok, 0 failed (nothing deleted).
int ODBC_DeletePeriodRows(FleetbaseDatabase* database, uint32_t start);

ZAN_NAMESPACE_END
