// The results database of a profile kept in an ODBC data source
// (FleetbaseFlag 2, connection text ODBCFleetbase): its connection and the
// master rows that play the part of master.dat.
//
// One row of QVLogMasterTable (QVStreamMasterTable in the streaming-media
// engine, whose table set is its own) per period: StartTime (the UTC day's start),
// EndTime, CurrentTime (the last analysed second, 0 for nothing stored,
// EndTime + 1 for closed) and Today (the period's date label). The open
// database keeps the list of period starts in ascending order and a current
// index, the next entry ReadNextODBCEntry answers; entries read here have
// an empty data file name. The ODBC form has no files: it never touches
// the master.dat of a file-form index left in the daily folder.
//
// Failed ODBC calls are shown as "ODBC Error" boxes (resultsdb/OdbcAccess.h);
// the connection text is never shown. Host's thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/OdbcAccess.h"

ZAN_NAMESPACE_BEGIN

// The ODBC state of an open results database (FleetbaseDatabase::Odbc).
struct ODBCResultsConnection {
    OdbcConnection connection;
    std::vector<uint32_t> periods;  // period starts, ascending
    size_t current = 0;             // the next entry ReadNextODBCEntry answers
    uint32_t version = 0;           // of the template row of the last period read
};

ODBCResultsConnection* ODBCStateOf(const FleetbaseDatabase* database);

// Connects with the profile's ODBCFleetbase text and attaches the state to
// the database; the profile's FleetbaseConnection records the handle while
// it is open. 1 connected, 0 failed (reported).
int ConnectToODBCDatabase(FleetbaseDatabase* database);
// Disconnects and frees the connection, the period list and the state.
void DisconnectFromODBCDatabase(FleetbaseDatabase* database);

// Loads the period list and, when extend is set and first and last are
// both given, adds master rows for the days of first..last the list does not
// cover (before its first and after its last entry), in one transaction,
// then loads the list again. 1 ok, 0 failed (nothing added then).
int EnsureODBCMasterRange(FleetbaseDatabase* database, uint32_t first, uint32_t last, int extend);

// The entry at the current index, which then advances: 1 with *out filled.
// 0 at the end of the list or without a connection. A listed period whose
// row is gone (deleted by another program) is passed over after the list is
// loaded again: the entry answered is always one that was read.
int ReadNextODBCEntry(FleetbaseDatabase* database, FleetbasePeriodEntry* out);
// The current index becomes index.
void SetODBCEntryPointer(FleetbaseDatabase* database, uint32_t index);
// Replaces the entry's master row (delete and insert in one transaction,
// rolled back on failure) and puts the current index after it. 1 ok; 0 when
// either statement fails, the row then kept as it was.
int RewriteLastODBCEntry(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry);
// Replaces the entry's master row (delete and insert) within the
// transaction the caller holds on the database's connection, leaving the
// current index alone. False when a statement fails.
bool ReplaceODBCMasterRow(ODBCResultsConnection* state, const FleetbasePeriodEntry& entry);
// After a period was stored: loads the period list again when it lacks the
// period (the current index then stays on the entry it was on).
void NoteODBCPeriodStored(FleetbaseDatabase* database, uint32_t start);
// The current index steps back by one unless it is 0.
void ResetToLastODBCEntry(FleetbaseDatabase* database);
// The current index (0 without a connection).
uint32_t ODBCEntryIndex(const FleetbaseDatabase* database);
// The number of listed periods.
size_t ODBCEntryCount(const FleetbaseDatabase* database);

// Drops every registry table of the open database's data source.
void DropFleetbaseODBCTables(FleetbaseDatabase* database);

// What the table exports answer, on a connection of their own to the
// profile's data source: CreateODBCTablesFor creates the tables
// (kTablesCreated, kTableExisted when the first one is there, kTableError);
// ODBCTablesExistFor only asks the catalog (1 yes, 0 no, -1 cannot tell).
int CreateODBCTablesFor(const AnalysisProfile* profile);
int ODBCTablesExistFor(const AnalysisProfile* profile);

ZAN_NAMESPACE_END
