// The data of one period in a results database's storage: how the
// incremental update and the realtime analysis of a range load a stored
// period into an analysis context and save it back.
//
// The storage kind of the open database is chosen here and nowhere else:
// files (FleetbaseFlag 1) go through the period file of the daily folder
// (webresults/PeriodContext.h); an ODBC data source (FleetbaseFlag 2) goes
// through its period rows (webresults/OdbcPeriod.h).
//
// Host thread only, like the open database.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePeriod.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct SummaryTable;

// The answer of an ODBC period reader whose host asked to cancel.
inline constexpr int kPeriodReadCancelled = 8;
// SavePeriod of a database in a data source that could not write the period.
inline constexpr int kOdbcPeriodWriteFailed = 4;

// Reads the stored period of the record into the context: kPeriodEmpty for a
// record with nothing stored (no read), else the storage's answer. Every
// report table is enabled first (a period is stored with all of them).
int ReadPeriodData(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, AnalysisContext* context,
                   const char* profilePath, int mode);
// Writes the context's period (its tables consumed; the block is reset for a
// new period): kPeriodWritten; kPeriodWriteFailed (files) or
// kOdbcPeriodWriteFailed (data source) with *error (may be null). A failed
// write leaves what was stored before as it was.
int WritePeriodData(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, AnalysisContext* context,
                    std::string* error);

// The period of the record into the run's context, to be extended: the
// stored period (mode 1), or fresh empty tables when nothing is stored
// (kPeriodEmpty) or no period data is found (kPeriodCannotOpen; *missing
// set then, may be null). 1 when the run's context holds the period; 0 when
// the stored period is bad, the read was cancelled or memory ran out.
int LoadPeriodForAdd(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, ReportRun* run,
                     const char* profilePath, bool* missing = nullptr);

// Saves the run's period with the record as it is to be stored (its last
// analysed time advanced): kPeriodWritten, kPeriodWriteFailed (period file)
// or kOdbcPeriodWriteFailed (data source), with *error saying why. The run's
// tables are consumed either way.
int SavePeriod(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, ReportRun* run,
               std::string* error);

// The stored period of the record into a context for a report (mode 0):
// kPeriodRead, kPeriodEmpty and kPeriodCannotOpen (the two latter with fresh
// empty tables) make the context hold that period: its range text
// "START - END" (each "%D %T", UTC), 24 hour slots from the period's start
// and its creation time; answer 0. Any other read answer (a bad period, a
// cancelled read, no memory for tables): 5, the context as it was.
int LoadPeriodIntoContext(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry, AnalysisContext* context,
                          const char* profilePath);

// The carry-over visitors a period keeps of its own start (the visits that
// began within the time-out after its midnight), into *carry: true when
// there were any to read. A report whose range starts with this period
// closes them in it, as the merge of the day before would have.
// With context (may be null), the visitors take their stored commerce
// states as the context's commerce analysis stores them.
bool ReadPeriodOwnCarryOver(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, SummaryTable* carry,
                            AnalysisContext* context = nullptr);

// The carry-over visitors stored with the day that starts at dayStart into
// *carry: true when the storage tells them (none when the day stored none:
// no companion file, or no rows in a data source); false when it cannot (a
// damaged companion, or rows that could not be read).
bool ReadCarryOverOfDay(uint32_t dayStart, FleetbaseDatabase* database, SummaryTable* carry,
                        AnalysisContext* context = nullptr);

// An analysis context that holds one period: 24 slots of an hour, slot kind
// 19, from the period's start to its end.
void SetPeriodSlots(AnalysisContext* context, uint32_t periodStart);

ZAN_NAMESPACE_END
