/*
 * Moves one period's analysis tables between an AnalysisContext and the results database, which
 * keeps periods either as files or as rows behind ODBC. ReadPeriodData and WritePeriodData choose
 * the path by StorageKind; the load and save functions build on them and turn their answers into
 * what a caller needs. The context's tables and its carry-over visitor table are the shared state:
 * a load replaces them, and a write uses them up, so a context must be loaded again before it is
 * written once more.
 */
#include "resultsdb/PeriodStorage.h"

#include <string>

#include "webanalysis/AnalysisContext.h"
#include "analysis/NameTableItem.h"
#include "analysis/SummaryTable.h"
#include "webanalysis/DayByDayAnalysis.h"
#include "webanalysis/TableSorting.h"
#include "analysis/TemplateTables.h"
#include "analysis/TimeSlots.h"
#include "platform/fs/Path.h"
#include "resultsdb/FleetbasePath.h"
#include "webresults/OdbcPeriod.h"
#include "webresults/PeriodContext.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Fresh empty tables for a period with nothing stored; the carry-over
// visitor table is emptied too, so that no visitor of another period stays.
bool FreshTables(AnalysisContext* context) {
    TemplateTables_FreeTables(&context->templateTables, context->carryOverVisitorTable.get(), false);
    TemplateTables_Reset(&context->templateTables);
    AnalysisContext_RenewAttachments(context);
    // A carry-over table that exists was emptied above and is kept; one is made just for a context
    // that has none.
    if (!context->carryOverVisitorTable) {
        SummaryTable* carry = SummaryTable_NewArray(1);
        if (!carry) return false;
        context->carryOverVisitorTable.reset(carry);
    }
    return TemplateTables_AllocTables(&context->templateTables) != 0;
}

}  // namespace

int ReadPeriodData(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, AnalysisContext* context,
                   const char* /*profilePath*/, int mode) {
    // A stored period holds every table, whatever the run counts.
    EnableAllTables();
    // Tested before the pointers, so a period never analysed answers kPeriodEmpty even without a
    // database or context.
    if (entry.LastAnalysed == 0) return kPeriodEmpty;
    if (!database || !context) return kPeriodCannotOpen;
    if (database->StorageKind == kFleetbaseOdbc)
        return ReadOdbcPeriodRows(database, entry, context, mode);
    return ReadFleetbasePeriod(entry, database, context, PeriodReaders{&ReadContextPeriod, &ReadODBCContextPeriod},
                               mode);
}

// error may be null and is set on failure alone; after a success it keeps its earlier text.
int WritePeriodData(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, AnalysisContext* context,
                    std::string* error) {
    auto fail = [&](int answer, const std::string& why) {
        if (error) *error = why;
        return answer;
    };
    if (!database || !context) return fail(kPeriodWriteFailed, "no results database is open");
    if (database->StorageKind == kFleetbaseOdbc) {
        std::string why;
        bool written = WriteOdbcPeriodRows(database, entry, context, &why);
        // Runs after a failure as well, so the caller cannot try again from the same context.
        TemplateTables_Reset(&context->templateTables);
        AnalysisContext_RenewAttachments(context);
        if (written) return kPeriodWritten;
        return fail(kOdbcPeriodWriteFailed,
                    "the period " + PeriodLabel(entry.Start) + " could not be written to the data source" +
                        (why.empty() ? std::string() : ": " + why));
    }
    // No writer gets to consume the tables on this path, so they are freed here, and the context
    // ends up as after a write.
    if (!IsPeriodFileName(entry.DataFile)) {
        TemplateTables_FreeTables(&context->templateTables, context->carryOverVisitorTable.get(), false);
        TemplateTables_Reset(&context->templateTables);
        AnalysisContext_RenewAttachments(context);
        return fail(kPeriodWriteFailed, "the period record names no period file");
    }
    std::string path = PathIn(database->DailyFolder, entry.DataFile);
    if (WriteContextPeriod(entry, path, context) == kPeriodWritten) return kPeriodWritten;
    return fail(kPeriodWriteFailed, std::string("period file ") + entry.DataFile + " could not be written; the one stored before stays");
}

// Answers 1 when the context is ready to count into, with the stored tables or with fresh ones. A
// damaged period answers 0: starting it empty would let a later save replace what is stored.
int LoadPeriodForAdd(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, ReportRun* run,
                     const char* profilePath, bool* missing) {
    if (missing) *missing = false;
    if (!run || !run->analysis) return 0;
    AnalysisContext* context = run->analysis;
    int read = ReadPeriodData(entry, database, context, profilePath, 1);
    switch (read) {
        case kPeriodRead:
            return 1;
        case kPeriodCannotOpen:
            // Tells a period that was analysed but cannot be opened from one that has no data yet,
            // which arrives as kPeriodEmpty.
            if (missing) *missing = entry.LastAnalysed != 0;
            [[fallthrough]];
        case kPeriodEmpty:
            return FreshTables(context) ? 1 : 0;
        default:
            return 0;
    }
}

int SavePeriod(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, ReportRun* run,
               std::string* error) {
    if (!run || !run->analysis) {
        if (error) *error = "the period's run has no analysis";
        // The failure code follows the storage kind, as in WritePeriodData.
        return database && database->StorageKind == kFleetbaseOdbc ? kOdbcPeriodWriteFailed : kPeriodWriteFailed;
    }
    return WritePeriodData(entry, database, run->analysis, error);
}

// True means that at least one visitor was read; an empty carry-over counts as false, unlike in
// ReadCarryOverOfDay, where a day without visitors is a success.
bool ReadPeriodOwnCarryOver(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, SummaryTable* carry,
                            AnalysisContext* context) {
    if (!database || !carry || entry.LastAnalysed == 0) return false;
    if (database->StorageKind == kFleetbaseOdbc)
        return ReadODBCCarryOverOfDay(database, entry.Start, carry, context) == kOdbcCarryOverRead &&
               !carry->items.empty();
    if (database->StorageKind != kFleetbaseFiles) return false;
    if (!IsPeriodFileName(entry.DataFile)) return false;
    const PeriodTables tables = PeriodTablesOf(context);
    return ReadROICompanionFile(CompanionFilePath(PathIn(database->DailyFolder, entry.DataFile)), carry,
                                &tables.visitorStates) &&
           !carry->items.empty();
}

bool ReadCarryOverOfDay(uint32_t dayStart, FleetbaseDatabase* database, SummaryTable* carry,
                        AnalysisContext* context) {
    if (database && carry && database->StorageKind == kFleetbaseOdbc)
        return ReadODBCCarryOverOfDay(database, dayStart, carry, context) != kOdbcCarryOverFailed;
    if (!database || !carry || database->StorageKind != kFleetbaseFiles) return false;
    std::string path = CompanionFilePath(PathIn(database->DailyFolder, PeriodFileName(dayStart)));
    // No companion: the day stored no carry-over visitor.
    if (!qv::fs::Exists(qv::fs::ResolvePath(path))) return true;
    const PeriodTables tables = PeriodTablesOf(context);
    return ReadROICompanionFile(path, carry, &tables.visitorStates);
}

void SetPeriodSlots(AnalysisContext* context, uint32_t periodStart) {
    if (!context) return;
    context->slotCount = kPeriodSlotCount;
    context->slotKind = kPeriodSlotKind;
    context->slotLength = kPeriodSlotSeconds;
    context->rangeStart = periodStart;
    context->firstSlotStart = periodStart;
    context->rangeEnd = PeriodEnd(periodStart);
    // Comes last because it works from the range and slot fields set above.
    AnalysisContext_TakeRange(context);
}

// Loads a period for a report: 0 on success, 5 on failure. Mode 0 brings the next day's carried
// visitors along.
int LoadPeriodIntoContext(FleetbaseDatabase* database, const FleetbasePeriodEntry& entry, AnalysisContext* context,
                          const char* profilePath) {
    if (!context) return 5;
    int read = ReadPeriodData(entry, database, context, profilePath, 0);
    // A period that is absent or empty is reported as a day without data; a damaged one is an
    // error.
    if (read == kPeriodCannotOpen || read == kPeriodEmpty) {
        if (!FreshTables(context)) return 5;
    } else if (read != kPeriodRead) {
        return 5;
    }
    // The carried visitors of the next day join this day's open visits by
    // name: a visit that went idle during that day is still one to join.
    if (SummaryTable* carry = context->carryOverVisitorTable.get())
        for (NameTableItem* row : carry->items)
            if (row) row->flags &= ~static_cast<uint32_t>(kRowClosed);
    // Set after the load, so the range comes from the entry's start whether tables were read or
    // made fresh, and before the range is formatted.
    SetPeriodSlots(context, entry.Start);
    FormatAnalysisRange(context);
    FormatReportCreationTime(context);
    return 0;
}

ZAN_NAMESPACE_END
