// The incremental update of a profile's results database: one period (a UTC
// day) per call. The profile's log list is refreshed, the current period
// found (the first day that is not closed and ends at or after the first log
// record), a report run made for that day in database-update mode
// (0x2002), the stored period loaded into it, every log record newer than
// the period's resume point (its last analysed second) analysed into it,
// the period stored again and its record advanced. The same period step
// (AddPeriod) serves the realtime analysis of a range
// (webresults/RealtimeAnalysis.h), which walks several periods in one call.
//
// A day read from its start takes over the open visitors of the stored day
// before whose last hit lies within the visit time-out of the midnight: a
// visitor who hits again goes on with that visit (no new visit in any row),
// one who does not is left for the day before to close. The day's carry-over
// table, stored with it, lists the visitors taken over and which went on
// (webanalysis/PeriodMerge.h), so that a report from stored days counts each
// visit once.
//
// A period record moves empty -> partial -> closed: records up to one second
// before the logs' last record are added (more lines of that second may
// still come); a period is closed once the logs go on past its end, or when
// no log has records in it and the logs go on after it. Whatever fails
// (the stored period cannot be read, the analysis fails, the period cannot
// be written, a cancel) leaves the stored period and its record as they
// were.
//
// Runs on the host's thread; one update at a time per process. The web
// engine's report run is made and ended by the report layer, which the
// caller names (UpdateRunHooks).
#pragma once

#include <cstdint>
#include <string>

#include "analysis/ReportRun.h"
#include "foundation/Flavor.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePeriod.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/FileInfo.h"
#include "zanthor/ProfileSet.h"
#include "zanthor/ReportRun.h"

ZAN_NAMESPACE_BEGIN

// The add state of AddPeriod.
enum AddState : uint16_t {
    kAddNothing = 1,      // no record was added; nothing was written
    kAddAdded = 2,        // records were added (replaced by the write's outcome)
    kAddFailed = 3,       // the stored period could not be loaded, or the analysis failed
    kAddCancelled = 4,    // the host asked to cancel
    kAddMore = 5,         // handled, and the logs go on past the period: another call is worthwhile
    kAddWriteFailed = 6,  // the period could not be stored (file or data source); the old one stays
    kAddWritten = 7,      // the period was stored
};

// Answers of AddToCurrentDatabase.
enum AddRecordsResult : int {
    kAddRecordsNone = 1,       // no record in the period's window
    kAddRecordsAdded = 2,
    kAddRecordsFailed = 3,     // a record could not be queued, or the analysis failed
    kAddRecordsCancelled = 4,
};

// How the web engine's update makes and ends its report run (the report
// layer's, above this one). create: a run of mode 0x2002 over start to end
// with the profile's log list, no output, no report definition; *status
// 0x8002 when no log has records in the range (the run may then be null or
// not). close: ends and frees it. Without create no run is made and the
// update fails. The streaming-media engine makes its own run and reads none.
struct UpdateRunHooks {
    ReportRun* (*create)(AnalysisProfile* profile, const char* profileFile, const char* title, int16_t rangeKind,
                         uint32_t start, uint32_t end, uint16_t* status) = nullptr;
    void (*close)(ReportRun* run) = nullptr;
};

// The update of one period (see above), its report run made and ended
// through runs. *done receives 1 when nothing more is to be done now or the
// call failed, 0 when another call has work (the profile's
// RealtimeNothingAdded). Results: REALTIME_UPDATE_* of zanthor/ProfileSet.h.
// A failure sets the summary error text. Each engine defines it over
// UpdateCurrentPeriod with its own steps.
int32_t UpdateRealtimeDatabase(AnalysisProfile* profile, ZanRealtimeHost* host, int32_t* done,
                               const UpdateRunHooks& runs);

// What the update of one period asks of the engine: its report run, made
// and ended, and the period step on that run (its AddPeriod). The engine's
// UpdateRealtimeDatabase makes one for the length of its call.
class PeriodUpdateSteps {
public:
    virtual ~PeriodUpdateSteps() = default;
    // A run of database-update mode over start to end with the profile's log
    // list, ready for the period step (its context closing its visits as an
    // update's: analysis/HandedInVisits.h). *noRecords is set when no log has
    // records in the range (the run may then be null or not). Null with
    // *noRecords false when the run could not be made (the summary error text
    // may say why, the abort flag may be set).
    virtual ReportRun* MakeRun(AnalysisProfile* profile, const char* profileFile, uint32_t start, uint32_t end,
                               bool* noRecords) = 0;
    // Ends and frees a run that MakeRun made.
    virtual void CloseRun(ReportRun* run) = 0;
    // The engine's period step (AddPeriod below) on a run that MakeRun made.
    virtual int AddPeriod(ReportRun* run, FleetbasePeriodEntry* entry, FleetbaseDatabase* database,
                          void* hostObject, const char* profilePath, uint16_t* state, std::string* error) = 0;
};

// The body of both engines' UpdateRealtimeDatabase: the log list refreshed
// and checked, the database opened and its index locked, the current period
// found, the run made through steps, the period step made on it and the
// period's record written back. Results and *done as UpdateRealtimeDatabase.
int32_t UpdateCurrentPeriod(AnalysisProfile* profile, ZanRealtimeHost* host, int32_t* done,
                            PeriodUpdateSteps& steps);

// One period step on run (its context's tables already freed; its visits
// closed as an update's, else the step fails: analysis/HandedInVisits.h): the
// stored period loaded (LoadPeriodForAdd; when the record says data are
// stored but none is found, the day is read again from its start), the new
// records added (AddToCurrentDatabase), the DNS FIFO drained, the record
// advanced in *entry and the period saved when records were added. count and
// index place the period in a walk over several (1 and 0 for one). status
// (may be null) gets the record-count texts. 1 when handled (*entry must be
// written back by the caller; *state kAddNothing, kAddWritten or kAddMore); 0
// with *state kAddFailed, kAddCancelled or kAddWriteFailed and *entry as it
// was; *error says why for a failure.
int AddPeriod(ReportRun* run, FleetbasePeriodEntry* entry, FleetbaseDatabase* database, void* hostObject,
              uint32_t count, uint32_t index, const char* profilePath, uint16_t* state, ZAN_StatusFn status,
              std::string* error);

// The parts both engines' AddPeriod share, in the order a step makes them.
//
// A step that ends without storing the period: *state takes why (the
// look-ups still pending in the DNS FIFO are dropped for kAddFailed and
// kAddCancelled) and *error (may be null) text when there is one. Answers 0.
int StopPeriodStep(uint16_t why, const std::string& text, uint16_t* state, std::string* error);

// The period's record as the step works on it: entry itself, or, when the
// stored data are missing (the record says data are stored but none is
// found), the record resumed from the period's start (with a trace), so
// that the whole day is read again rather than resumed over a hole.
FleetbasePeriodEntry PeriodToWork(const FleetbasePeriodEntry& entry, bool missing);

// An AddToCurrentDatabase answer once every record the run queued has left
// the DNS FIFO (the FIFO is drained when records were added or none were):
// kAddRecordsFailed when the drain fails, else added as it was.
int DrainPeriodRecords(ReportRun* run, int added);

// What the step makes of its analysis (added as DrainPeriodRecords gave
// it, last and more as AddToCurrentDatabase gave them): the step's trace,
// then kAddCancelled (the analysis was cancelled or the host asked to
// cancel since), kAddFailed with *why (the run's error text named), or
// kAddAdded with *advanced the period's record moved on to last (closed
// once last reaches the period's end).
uint16_t EndPeriodAnalysis(const ReportRun& run, const FleetbasePeriodEntry& work, bool missing, int added,
                           uint32_t last, int more, FleetbasePeriodEntry* advanced, std::string* why);

// The step's end once the period is stored (stored) or nothing was added:
// *state kAddWritten or kAddNothing, kAddMore when more; a period with
// missing data that added nothing is not closed over the hole. *entry takes
// advanced; answers 1.
int CommitPeriodStep(bool stored, bool missing, int more, FleetbasePeriodEntry advanced, uint16_t* state,
                     FleetbasePeriodEntry* entry);

// Adds the records of the period's window, from after its resume point up to
// AddLimit, to the run's context (24 hour slots of the period). *lastTime
// receives the new resume point, *more 1 when the logs go on past the
// period's end.
int AddToCurrentDatabase(void* hostObject, const FleetbasePeriodEntry& entry, FileInfo* list, ReportRun* run,
                         uint32_t count, uint32_t index, ZAN_StatusFn status, uint32_t* lastTime, int* more);

// The walk both engines' AddToCurrentDatabase make over the period's
// window: the resume point, the limit, the host's progress and cancel, the
// status lines. Each engine reads its run's records (read, its
// ReadNextRunRecord) and hands each on its own way: take answers 0, or
// kAddRecordsFailed or kAddRecordsCancelled (the record is then its).
// setup, when given, prepares the run's context for the period before the
// first record. begin, when given, is called once, before the first record
// is handed to take (never when the window holds no record to add): what a
// call that adds nothing does not need is made there. It answers 0, or
// kAddRecordsFailed or kAddRecordsCancelled to end the call with that
// answer (the record is freed).
struct PeriodRecordSteps {
    int (*read)(ReportRun* run, FileInfo* list, AnalysisProfile* profile, ZanRecord** record);
    int (*take)(ReportRun* run, ZanRecord* record);
    void (*setup)(AnalysisContext* context, uint32_t periodStart);
    int (*begin)(ReportRun* run) = nullptr;
};
int AddPeriodRecords(void* hostObject, const FleetbasePeriodEntry& entry, FileInfo* list, ReportRun* run,
                     uint32_t count, uint32_t index, ZAN_StatusFn status, uint32_t* lastTime, int* more,
                     const PeriodRecordSteps& steps);

// The last record time that may be added now: the logs' last record time
// less one second (that second may still grow), or that time itself once the
// logs are complete (their newest file last written more than 30 seconds
// after it), or the period's end when the logs go on past it (*more 1); 0
// when the logs hold nothing after lastAnalysed (the resume point; 0 = the
// period's start).
uint32_t AddLimit(FileInfo* list, AnalysisProfile* profile, uint32_t lastAnalysed, uint32_t start, uint32_t end,
                  int* more);

// Gives every record still in the run's reorder window back to the pool: a
// new window of the logs starts, and the queue reads again (the end of the
// previous window's input is not the end of this one's).
void DropQueuedRecords(ReportRun* run);

// Writes the record over record n of the index: 1, or 0 when it could not
// be read or written.
int RewriteFleetbaseEntryAt(FleetbaseDatabase* database, uint32_t n, const FleetbasePeriodEntry& entry);

// The host texts of the update's status lines: id 5673 (the period's label
// and a record count) and 5674 (the label), their conversions filled in
// order from the arguments.
std::string PeriodStatusText(uint16_t textId, const std::string& label, uint64_t count);
inline constexpr uint16_t kUpdatingPeriodTextId = 5673;
inline constexpr uint16_t kMergingPeriodTextId = 5674;

// The engine's record count of the walk over several periods (reset by each
// walk; the status texts show it).
uint64_t& RealtimeRecordCount();

ZAN_NAMESPACE_END
