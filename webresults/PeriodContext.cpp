// The web engine's period files read into and written from an analysis
// context.
#include "webresults/PeriodContext.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "commerce/ROIAnalysisRun.h"
#include "commerce/ROIStoredState.h"
#include "customanalysis/QueryAnalysis.h"
#include "customanalysis/QueryPairHandOn.h"
#include "customanalysis/QueryPairStore.h"
#include "analysis/CompanyDatabase.h"
#include "webanalysis/DayByDayAnalysis.h"
#include "analysis/NameTableItem.h"
#include "webanalysis/PathsAnalysis.h"
#include "analysis/ReportTableDescriptors.h"
#include "analysis/SummaryTable.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/MasterFileLock.h"
#include "webresults/OdbcPeriod.h"

// Connects an analysis context to the period file code. PeriodTablesOf gathers pointers to the
// context's tables and a set of callbacks, which WriteFleetbasePeriodFile and
// ReadFleetbasePeriodFile call back into. On reading, an optional block is first parsed into a
// buffer shared by its load and commit callbacks, and commit changes the context only after the
// whole file was accepted. StoreDayPeriod runs the full path for one day: analyse the logs, open
// the results database, write the period, update the index and then the profile's range.
ZAN_NAMESPACE_BEGIN

namespace {

// Stored path tables are fitted to the context's paths profiles; the rows
// of the older form become the current one first.
bool AttachStoredPaths(AnalysisContext* context, TemplateTables& tables, uint32_t storedVersion) {
    // A block too short to reach TopReversePaths has no path tables to fit, which counts as
    // success.
    if (!tables.tables || tables.tableCount <= TopReversePaths) return true;
    const PathsProfileList* profiles = PathsProfilesOf(context);
    SummaryTable* paths = &tables.tables[TopPaths];
    // Conversion must come before attaching, since the attach steps below work on rows of the
    // current form. An empty table has nothing to convert, whatever its version.
    if (storedVersion < kFirstVersionWithCurrentPathRows && !paths->items.empty() &&
        !PathsAnalysis_LoadPathRows(profiles, paths))
        return false;
    // The reverse paths are attached only if the top paths succeeded. A false answer makes the
    // reader give up the period before the context's own tables are replaced.
    return PathsAnalysis_AttachTopPaths(profiles, paths, context) != 0 &&
           PathsAnalysis_AttachReversePaths(profiles, &tables.tables[TopReversePaths], context) != 0;
}

// Fits the commerce states of the visitor rows to the set's products and
// campaigns as the period's stored form mapped them.
void AdoptVisitorsOf(qvROIAnalysisSet* set, SummaryTable* table) {
    if (!table) return;
    for (NameTableItem* row : table->items)
        if (VisitorState* state = row ? NameTableItem_VisitorState(row) : nullptr)
            ROIAnalysis_AdoptVisitor(set, static_cast<qvROIVisitorState*>(state));
}

// The commerce analysis's part of a period file: its "ROIv" block, taken
// apart on reading and put into the set once the period is read whole, and
// the states of the visitor rows.
void AttachCommerce(AnalysisContext* context, qvROIAnalysisSet* set, PeriodTables* tables) {
    struct Read {
        bool loaded = false;
        qvROIStoredState state;
    };
    // Shared by the load and commit callbacks, which run after this function has returned, so it
    // cannot be a local variable.
    auto read = std::make_shared<Read>();
    // Runs after the table part is stored and its rows are released, so it draws on the set alone.
    // A false answer does not fail the period: the writer records offset 0, meaning no block.
    tables->commerce.save = [set](std::vector<uint8_t>& out) {
        ByteWriter writer(out);
        return ROIAnalysis_SaveState(set, writer) != 0;
    };
    // Parses into the buffer and leaves the set alone, because a later block may still make the
    // reader reject the file.
    tables->commerce.load = [read](ByteReader block, TemplateTables&) {
        read->loaded = ROIStoredState_Read(block, &read->state);
        return read->loaded;
    };
    // Called once the read tables are in the context, so the two visitor tables below are the
    // period's own. The state goes into the set first, as the visitors are then fitted to what it
    // holds.
    tables->commerce.commit = [context, set, read]() {
        if (read->loaded) {
            ROIStoredState_Apply(set, read->state);
        } else {
            // The period stored no commerce results: it has none.
            ROIStoredState_Apply(set, qvROIStoredState{});
        }
        AdoptVisitorsOf(set, context->templateTables.visitorTable);
        AdoptVisitorsOf(set, context->carryOverVisitorTable.get());
        // Cleared so that a second read through the same PeriodTables, from a file without a
        // commerce block, does not apply this period's results again.
        read->loaded = false;
    };
    // The cast relies on every visitor state in a context with commerce analysis being a
    // qvROIVisitorState.
    tables->visitorStates.save = [](ByteWriter& out, const VisitorState* state) {
        return ROIVisitor_Save(out, static_cast<const qvROIVisitorState*>(state)) != 0;
    };
    tables->visitorStates.load = [](ByteReader& in) -> VisitorState* { return ROIVisitor_Load(in); };
}

// The two-parameter tables' "2DQueryAnalysisSet" block.
void AttachQueryPairs(AnalysisContext* context, QueryAnalysis* analysis, PeriodTables* tables) {
    auto read = std::make_shared<QueryPairTables>();
    tables->queryPairs.save = [analysis](std::vector<uint8_t>& out) {
        ByteWriter writer(out);
        return QueryPairTables_Save(analysis->pairs, analysis->profiles, writer) != 0;
    };
    tables->queryPairs.load = [analysis, read](ByteReader block, TemplateTables&) {
        return QueryPairTables_Read(block, analysis->profiles, read.get());
    };
    tables->queryPairs.commit = [context, analysis, read]() {
        // The period's tables replace those the context held; a context
        // that goes on counting fits its ids to them.
        analysis->pairs->clear();
        QueryPairTables_Replace(analysis->pairs, *read);
        // Emptied for the next read: commit also runs when a file has no such block, and must then
        // put in no tables rather than the previous period's.
        read->clear();
        QueryAnalysis_GoOnWithStored(context);
    };
}

}  // namespace

PeriodTables PeriodTablesOf(AnalysisContext* context) {
    PeriodTables tables;
    if (!context) return tables;
    // These are borrowed pointers into the context, not copies; writing through them consumes the
    // context's tables.
    tables.block = &context->templateTables;
    tables.carryOver = context->carryOverVisitorTable.get();
    // A context without the commerce or two-parameter analysis leaves its
    // functions empty (nothing written, a stored block passed over).
    if (qvROIAnalysisSet* set = ROIAnalysisOf(context)) AttachCommerce(context, set, &tables);
    QueryAnalysis* queries = QueryAnalysisOf(context);
    // Both members are needed: saving and loading match the tables against the profiles, and
    // commit fills the pairs.
    if (queries && queries->pairs && queries->profiles) AttachQueryPairs(context, queries, &tables);
    // The block comes as an argument because at this point it is still the reader's, not yet the
    // context's.
    tables.attachPaths = [context](TemplateTables& read, uint32_t version) {
        return AttachStoredPaths(context, read, version);
    };
    tables.expandCompanyNames = [context](TemplateTables& read) { AnalysisContext_ExpandCompanyNames(context, read); };
    return tables;
}

int WriteContextPeriod(const FleetbasePeriodEntry& entry, const std::string& path, AnalysisContext* context) {
    if (!context) return kPeriodWriteFailed;
    PeriodTables tables = PeriodTablesOf(context);
    int result = WriteFleetbasePeriodFile(entry, path, tables);
    // Done whatever the result, because the writer releases the tables on failure too. A failed
    // write therefore cannot be repeated from the same context.
    TemplateTables_Reset(&context->templateTables);
    AnalysisContext_RenewAttachments(context);
    return result;
}

int ReadContextPeriod(const FleetbasePeriodEntry& entry, const std::string& path, AnalysisContext* context,
                      int mode) {
    if (!context) return kPeriodBad;
    PeriodTables tables = PeriodTablesOf(context);
    return ReadFleetbasePeriodFile(entry, path, tables, mode);
}

void AnalysisContext_ExpandCompanyNames(AnalysisContext* context, TemplateTables& tables) {
    if (!context || !tables.tables || tables.tableCount <= TopCompanies) return;
    SummaryTable& companies = tables.tables[TopCompanies];
    for (NameTableItem* row : companies.items) {
        if (!row || row->isFree || row->isOther || !row->name || !row->name[0]) continue;
        // A name with a separator was expanded before, so running this twice adds nothing. For
        // example, "a.example" becomes "a.example", the separator and the organisation, and is
        // skipped next time.
        if (std::strchr(row->name, kRecordSeparator)) continue;
        CompanyRecord record;
        if (!CompanyDB_Lookup(context, context->companyFileSize, row->name, &record)) continue;
        const char* organisation = record.organisation();
        if (!organisation[0]) continue;
        std::string full = std::string(row->name) + kRecordSeparator + organisation;
        NameTableItem_SetName(row, full.c_str());
    }
}

MergeResult StoreDayPeriod(ReportRun* run, uint32_t day, StoredDay* stored, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return kMergeFailed;
    };
    if (!run || !run->profile || !stored) return fail("the run has no profile");
    AnalysisProfile* profile = run->profile;
    if (profile->FleetbaseFlag != kFleetbaseFiles && profile->FleetbaseFlag != kFleetbaseOdbc)
        return fail("the profile keeps no results database (FleetbaseFlag is neither 1 nor 2)");
    FleetbasePeriodEntry entry = NewPeriodEntry(day);

    ReportRunPtr period;
    OneDayCounts counts;
    MergeResult analysed = AnalyzeOneDay(run, entry.Start, &period, &counts, error);
    // Any result other than kMergeDone goes back to the caller unchanged, before the database is
    // touched.
    if (analysed != kMergeDone) return analysed;
    if (counts.records == 0) return fail("the profile's logs hold no record of " + PeriodLabel(entry.Start));

    FleetbaseDatabase* database =
        OpenFleetbaseDatabase(profile, run->profileFile.c_str(), entry.Start, entry.End, 1);
    if (!database) return fail("the results database cannot be opened");
    // Closes the database on every return below. The lock is declared later and so destroyed
    // first, while the MasterFile it was given still exists.
    struct Closer {
        FleetbaseDatabase* database;
        ~Closer() { CloseFleetbaseDatabase(database); }
    } closer{database};
    // Decides how LastAnalysed is set. With a day of 0 to 86399, logs ending at 90000 give 86400,
    // the day being complete; logs ending at 50000 give the latest record counted. The latter is
    // never below Start, since the period file code takes a smaller value to mean a period without
    // data.
    uint32_t logsEnd = profile->LastRecordTime.Seconds;
    if (database->StorageKind == kFleetbaseOdbc) {
        // The period's rows and its master row are written in one
        // transaction, which keeps other writers out meanwhile.
        entry.LastAnalysed = logsEnd > entry.End ? entry.End + 1 : std::max(counts.latest, entry.Start);
        if (WriteODBCPeriod(database, period->analysis, nullptr, entry, 0) != kOdbcPeriodWritten)
            return fail("the day could not be written to the results database's data source");
        UpdateProfileDatabaseRange(profile, entry);
        stored->entry = entry;
        stored->records = counts.records;
        return kMergeDone;
    }
    // Held until the function returns, so the index lookup, the file write and the index update
    // happen under one lock.
    MasterFileLock lock;
    std::string master = PathIn(database->DailyFolder, kMasterFileName);
    switch (lock.AcquireOn(&database->MasterFile, master)) {
        case LockResult::Locked: break;
        case LockResult::Busy: return fail("the results database is being updated by another process");
        case LockResult::Failed: return fail("the period index cannot be locked");
    }
    // Only the record's presence matters here. Checking before the write keeps a day without an
    // index record from leaving a period file behind.
    FleetbasePeriodEntry indexed;
    if (!FindPeriodEntry(database, entry.Start, &indexed)) return fail("the period index has no record of the day");

    // Every record of the day is stored once the logs go on past it.
    entry.LastAnalysed = logsEnd > entry.End ? entry.End + 1 : std::max(counts.latest, entry.Start);
    std::string path = PathIn(database->DailyFolder, entry.DataFile);
    if (WriteContextPeriod(entry, path, period->analysis) != kPeriodWritten)
        return fail("the period file " + path + " could not be written");
    // Follows the file write, so the index never reports seconds as analysed that the period file
    // does not yet hold.
    if (!RewriteLastFleetbaseEntry(database, entry))
        return fail("the day's record of the period index could not be written");
    UpdateProfileDatabaseRange(profile, entry);
    stored->path = path;
    stored->entry = entry;
    stored->records = counts.records;
    return kMergeDone;
}

ZAN_NAMESPACE_END
