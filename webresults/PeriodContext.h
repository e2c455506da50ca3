// Period files and the analysis context: what a stored day holds of a
// context (its TemplateTables block with the 54 report tables and the
// visitor table, its carry-over visitor table in the companion file) and
// how a stored day becomes a context again.
//
// The context's optional analyses take part through their own steps: the
// paths analysis fits the stored TopPaths and TopReversePaths to the
// context's paths profiles (converting path rows of the older form), and
// the companies table's rows take their full names from the context's
// company lookup. The commerce and two-parameter analyses keep no stored
// block in this engine: a context writes none, and a stored block of
// either is passed over when read.
//
// ReadContextPeriod is the period-file reader that ReadFleetbasePeriod
// (resultsdb/FleetbaseDatabase.h) uses; the library installs it.
#pragma once

#include <cstdint>
#include <string>

#include "webanalysis/AnalysisContext.h"
#include "webanalysis/PeriodMerge.h"
#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "webresults/PeriodFile.h"

ZAN_NAMESPACE_BEGIN

// The parts of the context a period file holds, with the steps of its
// analyses. The context must outlive the answer.
PeriodTables PeriodTablesOf(AnalysisContext* context);

// Writes the context's period to path (WriteFleetbasePeriodFile): its
// tables are consumed, and the block is reset for a new period afterwards
// (no tables; TemplateTables_AllocTables makes new ones). kPeriodWritten or
// kPeriodWriteFailed.
int WriteContextPeriod(const FleetbasePeriodEntry& entry, const std::string& path, AnalysisContext* context);

// Reads the period file at path into the context (ReadFleetbasePeriodFile
// with the context's steps): kPeriodRead, or the reader's failure with the
// context as it was. mode 1 reads the companion of the period's start, 0
// that of the following day.
int ReadContextPeriod(const FleetbasePeriodEntry& entry, const std::string& path, AnalysisContext* context,
                      int mode);

// Gives each TopCompanies row that holds a bare domain (no record separator)
// its full name: the domain, the record separator and the organisation the
// context's company lookup answers; rows without an answer, and rows that
// already carry an organisation, stay as they are. The sorted index is not
// rebuilt.
void AnalysisContext_ExpandCompanyNames(AnalysisContext* context, TemplateTables& tables);

// One UTC day of the run's profile analysed (24 hour slots) and stored as
// the day's period in the profile's results database (files): the period
// file "%08x.dat" in the daily folder, its companion, and the day's record
// of master.dat (its last analysed second: the day's end + 1 when the logs
// go on past it, else the latest record read). profilePath is the run's
// profile file. kMergeDone with *stored filled; kMergeFailed with *error.
struct StoredDay {
    std::string path;          // of the period file
    FleetbasePeriodEntry entry;
    uint64_t records = 0;      // read from the logs for the day
};
MergeResult StoreDayPeriod(ReportRun* run, uint32_t day, StoredDay* stored, std::string* error);

ZAN_NAMESPACE_END
