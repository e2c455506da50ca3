// The open results database of a profile (its "Fleetbase" database) and its
// period index.
//
// At most one database is open in the process, with a use count: every
// opener closes its own use, nested opens within one operation share the
// instance, and the last close closes the storage. The open instance belongs
// to the database it was opened for (its daily folder): an open for another
// profile's database while it is open is refused (null, with a message
// through the host's error display), never answered with the open one.
//
// The profile's FleetbaseFlag chooses the storage: 1 files (master.dat and
// the period files, in the profile's daily folder), 2 an ODBC data source
// (the profile's ODBCFleetbase; its master rows are the period index,
// resultsdb/OdbcResultsDatabase.h; its periods' rows webresults/OdbcPeriod.h).
//
// The position in the index (for files the position in master.dat, for a
// data source the index into its list of periods) is its position state: SetFleetbaseEntryPointer, ReadNextFleetbaseEntry,
// RewriteLastFleetbaseEntry and ResetToLastFleetbaseEntry move it, and a
// rewrite writes over the record just read.
//
// Everything runs on the host's thread; the instance and its use count are
// not locked. Between processes, whoever changes an index holds its lock
// (resultsdb/MasterFileLock.h).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"
#include "resultsdb/FleetbasePeriod.h"
#include "zanthor/AnalysisProfile.h"

ZAN_NAMESPACE_BEGIN

// Storage kinds (FleetbaseFlag).
inline constexpr int32_t kFleetbaseNone = 0;
inline constexpr int32_t kFleetbaseFiles = 1;
inline constexpr int32_t kFleetbaseOdbc = 2;

// Results of the period readers.
inline constexpr int kPeriodCannotOpen = 21;
inline constexpr int kPeriodEmpty = 22;
inline constexpr int kPeriodRead = 23;
inline constexpr int kPeriodBad = 24;

struct FleetbaseDatabase {
    int32_t StorageKind = 0;        // kFleetbaseFiles or kFleetbaseOdbc
    void* Odbc = nullptr;           // the ODBC storage's connection state
    int MasterFile = -1;            // master.dat, open for reading and writing
    std::string DailyFolder;        // the folder of the daily periods
    AnalysisProfile* Profile = nullptr;  // the profile it was opened for (not owned)
    std::string ProfileName;        // of that profile, for messages
    std::string ProfilePath;        // the profile file path given to the first open
};

// Opens the profile's results database, or shares the instance already open
// for it. first and last are the span the period index must cover (callers
// pass the profile's log span): a missing master.dat is made for it and an
// existing one extended to it; 0 for either asks for no span (a missing
// index is then not made). extend matters only for the ODBC storage: its
// master rows are added for the span only when it is set.
// profilePath is kept for the ODBC storage and may be null. Null when the
// profile has no results database, another profile's database is open, or
// the index cannot be made, repaired or opened.
FleetbaseDatabase* OpenFleetbaseDatabase(AnalysisProfile* profile, const char* profilePath, uint32_t first,
                                         uint32_t last, int extend);
// Drops one use of the open instance (the argument is not consulted); the
// last use closes the storage and frees the instance.
void CloseFleetbaseDatabase(FleetbaseDatabase* database);
// Closes the open instance's remaining use, when there is one. The end of
// an incremental update calls it.
void CloseOpenFleetbaseDatabase();

// The open instance and its use count (null and 0 when none is open).
FleetbaseDatabase* OpenFleetbaseInstance();
int FleetbaseUseCount();

// 1 when the next record was read whole into *out (a short read is the end
// of the index), else 0.
int ReadNextFleetbaseEntry(FleetbaseDatabase* database, FleetbasePeriodEntry* out);
// Puts the position on record n.
void SetFleetbaseEntryPointer(FleetbaseDatabase* database, uint32_t n);
// Writes the record over the one just read: 1 when all 64 bytes were
// written, else 0 (also when no record was read).
int RewriteLastFleetbaseEntry(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry);
// Steps back onto the record just read.
void ResetToLastFleetbaseEntry(FleetbaseDatabase* database);
// The record of the period that starts at start, read from the first record
// on: true with it in *entry and the position just past it (so that
// RewriteLastFleetbaseEntry writes over it), false when the index has none.
bool FindPeriodEntry(FleetbaseDatabase* database, uint32_t start, FleetbasePeriodEntry* entry);

// The first period that is current for the profile's first log record time
// (FirstRecordTime): 1 with the record and its index, the position left on
// it; 0 when none is.
int FindCurrentPeriod(FleetbaseDatabase* database, const AnalysisProfile* profile, FleetbasePeriodEntry* out,
                      uint32_t* index);
// The periods of a run's range (runStart to runEnd): the first is the first
// record that ends at or after runStart; from there records are read on
// while the current one ends before runEnd. 1 with both indexes; 0 when no
// record ends at or after runStart, and the database use is then closed.
int FindRangePeriods(FleetbaseDatabase* database, uint32_t runStart, uint32_t runEnd, uint32_t* first,
                     uint32_t* last);

// Reads the analysis of one period into an analysis context. A period with
// nothing stored answers kPeriodEmpty at once; a file storage period is read
// from its period file in the daily folder by the engine's period-file
// reader (mode 1: loaded to be extended, 0: loaded for a report); a period of
// a database in a data source by the engine's data-source reader (same modes
// and answers). Either answers kPeriodCannotOpen when the caller gave none;
// a record whose data file name is not a period file name answers kPeriodBad.
// The readers are each engine's own and lie above this layer: the engine's
// period storage passes them.
struct AnalysisContext;
using PeriodFileReader = int (*)(const FleetbasePeriodEntry& entry, const std::string& periodFilePath,
                                 AnalysisContext* context, int mode);
using ODBCPeriodReader = int (*)(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database,
                                 AnalysisContext* context, int mode);
struct PeriodReaders {
    PeriodFileReader file = nullptr;
    ODBCPeriodReader dataSource = nullptr;
};
int ReadFleetbasePeriod(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, AnalysisContext* context,
                        const PeriodReaders& readers, int mode);

// Widens the profile's database span (FleetbaseFirstTime, FleetbaseLastTime)
// by what the record holds: nothing for an empty record; otherwise its start
// and the earlier of its end and its last analysed time.
void UpdateProfileDatabaseRange(AnalysisProfile* profile, const FleetbasePeriodEntry& entry);

// The results database's diagnostic trace (the debug trace).
void FleetbaseTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

ZAN_NAMESPACE_END
