/*
 * Moves one period's tables between an analysis context and the results database, and prepares a
 * context to hold a period. Reading passes two readers, one for period files and one for ODBC, to
 * ReadFleetbasePeriod; writing picks the storage itself from StorageKind. The context owns the
 * tables throughout: a write uses them up, so whoever needs them afterwards must read or allocate
 * them again.
 */
#include "streamresults/StreamPeriodStorage.h"

#include <string>

#include "streamanalysis/StreamAnalysisContext.h"
#include "analysis/TemplateTables.h"
#include "analysis/TimeSlots.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/PeriodStorage.h"
#include "streamanalysis/StreamRunAnalysis.h"
#include "streamresults/StreamOdbcPeriod.h"
#include "streamresults/StreamPeriodFile.h"

ZAN_NAMESPACE_BEGIN

namespace {

void DropTables(AnalysisContext* context) {
    TemplateTables_FreeTables(&context->templateTables);
    TemplateTables_Reset(&context->templateTables);
}

}  // namespace

int ReadStreamContextPeriod(const FleetbasePeriodEntry&, const std::string& path, AnalysisContext* context, int) {
    if (!context) return kPeriodBad;
    // The reader signature carries no database, so none is passed on here, unlike the write in
    // WritePeriodData.
    return ReadFleetbasePeriodFile(nullptr, path, context);
}

// The old tables go before the new ones are allocated, so a false answer does not bring them back.
bool StreamFreshTables(AnalysisContext* context) {
    if (!context) return false;
    DropTables(context);
    return TemplateTables_AllocTables(&context->templateTables) != 0;
}

int ReadPeriodData(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, AnalysisContext* context,
                   const char* /*profilePath*/, int mode) {
    // A stored period holds every table, whatever the run counts.
    EnableAllTables();
    // Tested before the pointers: a period never analysed answers empty even when no database is
    // open.
    if (entry.LastAnalysed == 0) return kPeriodEmpty;
    if (!database || !context) return kPeriodCannotOpen;
    return ReadFleetbasePeriod(entry, database, context,
                               PeriodReaders{&ReadStreamContextPeriod, &ReadStreamODBCContextPeriod}, mode);
}

// Whatever the answer, a context passed in comes back without its tables; error is set only on
// failure.
int WritePeriodData(const FleetbasePeriodEntry& entry, FleetbaseDatabase* database, AnalysisContext* context,
                    std::string* error) {
    auto fail = [&](int answer, const std::string& why) {
        if (context) DropTables(context);
        if (error) *error = why;
        return answer;
    };
    if (!database || !context) return fail(kStreamPeriodWriteFailed, "no results database is open");
    if (database->StorageKind == kFleetbaseOdbc) {
        std::string why;
        bool written = WriteOdbcPeriodRows(database, entry, context, &why);
        // The rows are written or refused by now, so the tables go either way; fail then drops the
        // already reset set again.
        DropTables(context);
        if (written) return kStreamPeriodWritten;
        return fail(kOdbcPeriodWriteFailed, "the period " + PeriodLabel(entry.Start) +
                                                " could not be written to the data source" +
                                                (why.empty() ? std::string() : ": " + why));
    }
    if (!IsPeriodFileName(entry.DataFile)) return fail(kStreamPeriodWriteFailed, "the period record names no period file");
    const std::string path = PathIn(database->DailyFolder, entry.DataFile);
    int written = WriteFleetbasePeriodFile(database, path, context);
    DropTables(context);
    if (written == kStreamPeriodWritten) return written;
    return fail(kStreamPeriodWriteFailed,
                std::string("period file ") + entry.DataFile + " could not be written; the one stored before stays");
}

// The realtime analysis calls this both before and after ReadPeriodData, so the period's own slots
// replace whatever the read left in these fields.
void SetPeriodSlots(AnalysisContext* context, uint32_t periodStart) {
    if (!context) return;
    context->slotCount = kPeriodSlotCount;
    context->slotKind = kPeriodSlotKind;
    context->slotLength = kPeriodSlotSeconds;
    context->calendarSlots = 0;
    context->startTime = periodStart;
    context->rangeStart = periodStart;
    context->rangeEnd = PeriodEnd(periodStart);
}

ZAN_NAMESPACE_END
