// One period of a results database in an ODBC data source: what a period
// file holds (webresults/PeriodFile.h), mapped onto the rows of the result
// tables (resultsdb/OdbcAccess.h) and back. Every row carries the period
// start in StartTime; within a period the rows of a table are told apart by
// a table number:
//   0..53       the report tables
//   0x0fffffff  the visitor table
//   0x0ffffffc  the realtime visitor table (the carry-over visitors)
//   0x0ffffffe  the per-slot arrays of the TemplateTables record
// Link and list-head columns store -1 as 0x0ffffffd; byte totals and other
// doubles are stored as integer text; slots and server counts of 0 are not
// stored. The template row's Today holds "%04x::" of the stored form's
// version followed by the day's text; a text without "::" is version 769.
// The layout is in docs/stored-files.md ("Periods in a data source").
//
// A period is written in one transaction: its old rows are deleted, the new
// ones inserted (each table's INSERT prepared once and executed per row)
// and its master row replaced; any failure or a cancel rolls the whole
// write back, so the day stored before stays as it was. The commerce and
// two-parameter analyses write and read their rows through the functions
// of OdbcPeriodAnalyses; an analysis the context lacks writes no rows.
//
// Reading checks what it reads as the period file reader does: the rows of
// a table are assembled into its stored form and rebuilt by the stored
// table reader, so a count above a capacity, a link or list position out of
// range, a slot number above 31 or more rows than counted answer
// kPeriodBad and leave the context's tables as they were.
//
// Host's thread only, one period write or read at a time.
#pragma once

#include <cstdint>
#include <functional>

#include "webanalysis/AnalysisContext.h"
#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/OdbcPeriodRows.h"
#include "webresults/PeriodFile.h"
#include "resultsdb/PeriodStorage.h"

ZAN_NAMESPACE_BEGIN

// Table numbers of the rows of a period.
inline constexpr uint32_t kOdbcVisitorTableNumber = 0x0fffffff;
inline constexpr uint32_t kOdbcCarryOverTableNumber = 0x0ffffffc;
inline constexpr uint32_t kOdbcRecordArraysNumber = 0x0ffffffe;
// -1 in link and list-head columns: kOdbcStoredMinusOne
// (resultsdb/OdbcPeriodRows.h).
// Added to the list values and commerce row indexes of the realtime
// visitor table.
inline constexpr uint32_t kOdbcCarryOverBit = 0x10000000;
// DataType of the interval rows: 0..8 the record's u32 arrays, 9 and 10 a
// row's hit and visit slots, 11 the record's byte doubles, 12 the byte
// doubles of a TopBandwidth row.
inline constexpr int kOdbcHitSlots = 9;
inline constexpr int kOdbcVisitSlots = 10;
inline constexpr int kOdbcRecordBytes = 11;
inline constexpr int kOdbcRowBytes = 12;
// The version a template row's Today without "::" stands for, and the
// oldest version that has the list table and the two-parameter tables.
inline constexpr uint32_t kOdbcVersionWithoutPrefix = 769;
inline constexpr uint32_t kOdbcFirstVersionWithListTable = 1280;
inline constexpr uint32_t kOdbcFirstVersionWithQueryPairTables = 1296;
// Results of the writer.
inline constexpr int kOdbcPeriodWritten = 1;
inline constexpr int kOdbcPeriodNotWritten = 0;
// The reader's answer when the user cancelled.
inline constexpr int kPeriodCancelled = 8;

// The commerce and two-parameter analyses' rows of a period. An empty
// function: the context has no such analysis (nothing written, nothing
// read). Each answers false on failure, which fails the period's write or
// read.
struct OdbcPeriodAnalyses {
    std::function<bool(OdbcPeriodStatements&)> writeCommerce;
    std::function<bool(OdbcPeriodStatements&)> writeQueryPairs;
    // A visitor row's commerce state; rowIndex carries kOdbcCarryOverBit for
    // the realtime visitor table.
    std::function<bool(OdbcPeriodStatements&, uint32_t rowIndex, const NameTableItem& row)> writeVisitorState;
    std::function<bool(OdbcPeriodStatements&)> readCommerce;
    std::function<bool(OdbcPeriodStatements&, uint32_t rowIndex, NameTableItem* row)> readVisitorState;
    // Fits the commerce states of the live visitor rows to the product list.
    std::function<void(TemplateTables&, SummaryTable* carryOver)> adoptVisitors;
    // Called with every qv2DTable row of the period (Read2DParamValues):
    // the stored table id, page and parameter names; 0 fails the read.
    std::function<int(OdbcPeriodStatements&, uint32_t tableId, const char* page, const char* first,
                      const char* second)>
        readQueryPairRow;
    // The reads above only take the rows in; commit, called once the whole
    // period was read and its tables handed over, puts them into the
    // analyses (a period that fails halfway leaves them as they were).
    std::function<void()> commit;
};

// Writes the period's tables (consumed unless keepTables) to the open
// database's data source: kOdbcPeriodWritten, or kOdbcPeriodNotWritten
// with every change rolled back (the tables then kept).
int WriteODBCPeriodTables(FleetbaseDatabase* database, PeriodTables& tables, const OdbcPeriodAnalyses& analyses,
                          const FleetbasePeriodEntry& entry, bool keepTables);
// Reads the period's rows into the tables: kPeriodRead, kPeriodEmpty (no
// template row), kPeriodBad (newer version, a failed statement, rows that
// do not make a sound table), kPeriodCancelled; on anything but
// kPeriodRead the tables are as they were. companionMode picks the
// realtime visitor table as for period files: 1 the one written with the
// period itself (a period resumed for an update), 0 the one written with
// the following day's period (a period merged into a report); when none is
// stored the realtime visitor table is left as it was.
int ReadODBCPeriodTables(FleetbaseDatabase* database, PeriodTables& tables, const OdbcPeriodAnalyses& analyses,
                         const FleetbasePeriodEntry& entry, int companionMode);

// The realtime visitor table stored with the period that starts at
// dayStart into *carry: kOdbcCarryOverRead (it may hold no row), or
// kOdbcCarryOverNone (the day stores none) and kOdbcCarryOverFailed (a failed
// statement, rows that do not make a sound table) with *carry as it was.
inline constexpr int kOdbcCarryOverRead = 1;
inline constexpr int kOdbcCarryOverNone = 0;
inline constexpr int kOdbcCarryOverFailed = -1;
// With context (may be null), the rows take their commerce states.
int ReadODBCCarryOverOfDay(FleetbaseDatabase* database, uint32_t dayStart, SummaryTable* carry,
                           AnalysisContext* context = nullptr);

// The analyses of a context: the commerce set's rows and its visitors'
// states, the two-parameter tables' rows (empty for an analysis the context
// lacks).
OdbcPeriodAnalyses OdbcPeriodAnalysesOf(AnalysisContext* context);

// The context's period written (its tables released and the record reset
// for a new period unless keepTables): 1 written, 0 failed.
int WriteODBCPeriod(FleetbaseDatabase* database, AnalysisContext* context, TemplateTables* tables,
                    const FleetbasePeriodEntry& entry, int keepTables);
// The period read into the context (companion mode 0): 23, 22, 24 or 8.
int ReadODBCPeriod(FleetbaseDatabase* database, AnalysisContext* context, const FleetbasePeriodEntry& entry);
// The same with the companion mode of ReadFleetbasePeriod (the reader the
// library installs for databases in a data source).
int ReadODBCContextPeriod(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, AnalysisContext* context,
                          int mode);

// The period rows as the period storage (resultsdb/PeriodStorage.h) reads
// and writes them for a database in a data source.
//
// Reads the period's rows into the context: kPeriodRead, kPeriodEmpty,
// kPeriodCannotOpen, kPeriodBad or kPeriodReadCancelled (mode as for
// ReadFleetbasePeriod). It is ReadODBCContextPeriod, but a record that says
// records are stored while the period has no template row (its rows
// missing) answers kPeriodCannotOpen, as a missing period file does. On
// anything but kPeriodRead the context's tables stay as they were.
int ReadOdbcPeriodRows(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry, AnalysisContext* context,
                       int mode);
// Writes the context's period (its tables consumed whatever the answer, as
// the period file writer consumes them) with the record as it is to be
// stored: true, or false with *error (may be null) saying why; the rows
// stored before stay then. The record itself is rewritten by the caller.
bool WriteOdbcPeriodRows(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry, AnalysisContext* context,
                         std::string* error);

ZAN_NAMESPACE_END
