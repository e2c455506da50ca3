// A report run: one pass of the engine over the log records of one analysis
// profile and one time range. The run is one ReportRun record, created when
// the host starts a report, handed back to every run export and report
// callback, and freed when the host closes the report.
//
// What the run owns: its analysis context (RunAnalysisContext below; null
// until it is built, and again after a failed record step), its reorder
// window of hit records (HitQueue), the row limits of its tables
// (MaxTableSizes) and its translation session. What it does not own and
// needs to outlive it: the host's AnalysisProfile and the host's content
// list.
//
// One report run exists at a time per process: the table descriptors, the
// DNS FIFO and the other process-wide state of a run belong to it. Every call
// comes from the host's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "analysis/MaxTableSizes.h"
#include "foundation/Flavor.h"
#include "logsource/HitQueue.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ContentList.h"
#include "zanthor/FileInfo.h"
#include "zanthor/HitRecord.h"
#include "zanthor/ReportStyle.h"
#include "zanthor/Translation.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;
struct AnalysisContextBase;

// The run's analysis context, owned by the run: the engine's own
// (webanalysis/AnalysisContext.h, streamanalysis/StreamAnalysisContext.h),
// which the engine's code uses as a pointer to it. A shared layer, which
// cannot name an engine's context, reads the part both engines' contexts
// hold through shared() (analysis/AnalysisContextBase.h). Set from an
// engine's context where that is a complete type; both views change
// together.
class RunAnalysisContext {
public:
    RunAnalysisContext() = default;
    RunAnalysisContext(std::nullptr_t) {}
    template <class Context>
    RunAnalysisContext(Context* context) : context_(context), shared_(context) {}

    AnalysisContext* operator->() const { return context_; }
    AnalysisContext& operator*() const { return *context_; }
    operator AnalysisContext*() const { return context_; }
    // The part both engines' contexts hold; null when the run has none.
    AnalysisContextBase* shared() const { return shared_; }

private:
    AnalysisContext* context_ = nullptr;
    AnalysisContextBase* shared_ = nullptr;
};

// Run mode bits.
enum ReportRunMode : int32_t {
    kRunModeActivity = 0x1000,       // write every passing record as activity detail
    kRunModeAnalyse = 0x2000,        // analyse every passing record
    kRunModeDatabaseUpdate = 0x2002,  // exactly this value: the results-database update
};

// State that a higher layer keeps per run (the activity files of
// report/ActivityFiles.h): owned by the run and destroyed with it.
struct ReportRunPart {
    virtual ~ReportRunPart() = default;
};

// Where the user tables stand in their joins with outside tables (the
// Joinwell look-ups of report/Joinwell.h): for each join the row whose
// joined text was fetched last, the row to try next when only joined rows
// are shown, and that text. The Desc cell of a user table fills it; the
// row's other cells read it.
inline constexpr size_t kJoinwellFetchedSize = 300;
struct JoinwellJoinState {
    int32_t currentRow = 0;
    int32_t nextRow = 0;
    char fetched[kJoinwellFetchedSize] = {};
};
struct JoinwellRowState {
    JoinwellJoinState address;   // TopUsers: the client address join
    JoinwellJoinState authUser;  // TopAuthUsers: the user name join
};

// The language of a run that names none.
inline constexpr const char* kDefaultRunLanguage = "ENGLISH";

struct ReportRun {
    ReportRun() = default;
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    uint32_t dnsLookup = 0;          // the profile's DNSLookup at creation; 0 = no reverse DNS
    uint32_t overrideMultiHome = 0;  // the profile's OverrideMultiHome
    uint32_t startTime = 0;          // first second of the range (seconds since 1970)
    uint32_t endTime = 0;            // last second of the range
    uint32_t donePercent = 0;        // percent of the bytes in range read so far
    uint32_t recordsRead = 0;        // records taken from the logs and queued for DNS
    uint32_t recordsPassed = 0;      // records that left the DNS FIFO and passed the filters
    uint32_t recordsOutOfOrder = 0;  // records read more than 30 seconds out of line in their log (kept)
    uint64_t linesUnreadable = 0;    // streaming-media runs: lines of the range no parser could read (skipped)
    uint32_t dnsTimeout = 0;         // milliseconds ([Defaults] DNSTimeout)
    std::string datfilesFolder;      // the three folders of FillEnginePaths, each
    std::string mainFolder;          // ending with a separator
    std::string applicationFolder;
    int32_t mode = 0;                // ReportRunMode bits
    int16_t rangeKind = 0;           // 1: a realtime report fits its slots to whole hours or days
    std::string styleName;           // the report style (a section of style.ini)
    // The style's fields, read from style.ini at the report's first look at
    // them (RunReportStyle): a report reads them for hundreds of words.
    mutable std::unique_ptr<ReportStyle> style;
    std::string language = kDefaultRunLanguage;
    std::string outputPath;          // the report's output path, normalised
    std::string profileFile;         // the profile file's path or name
    RunAnalysisContext analysis;           // owned
    AnalysisProfile* profile = nullptr;    // the host's; not owned
    const ContentListEntry* contentList = nullptr;  // the host's; not owned
    // The streaming engine's runs: the host's list in its stream form (the
    // web form above stays null there); not owned. contentCount counts it.
    const StreamContentListEntry* streamContentList = nullptr;
    uint16_t contentCount = 0;
    HitQueue* recordQueue = nullptr;               // owned
    std::unique_ptr<ReportRunPart> activity;       // mode bit 0x1000: the activity files
    std::unique_ptr<MaxTableSizes> tableLimits;    // null when they could not be loaded
    void* fileCallback = nullptr;    // the host's status callback for produced files
    void* statusCallback = nullptr;  // the same, for status texts
    uint32_t errorFlags = 0;         // bit 0: the report script reported an error
    ZanXltSession translation = 0;   // the open translation session, 0 when none
    uint32_t activityHeaderBuilt = 0;
    std::string firstLogPath;        // the first log file with records in range
    // Set when a record could not be queued or its record step failed: the
    // run is over, its analysis context gone, errorText says why.
    bool failed = false;
    std::string errorText;
    bool summaryDone = false;        // the end-of-run sequence of the summary ran
    JoinwellRowState joinwell;       // the user tables' joins (cleared at creation and summary start)
};

// Fills the run's data-files, main and application folders from the
// process's engine.
void FillEnginePaths(ReportRun* run);

// A new run: the profile and content list (kept, not copied), the range,
// mode, range kind, the style and profile file when given, the language
// ("ENGLISH" when null or empty), the engine's folders, the output path
// normalised against the data-files folder when given (relative parts and
// date tokens; empty when null), the DNS look-up choice of the profile, the
// DNS time-out, a new HitQueue and the table limits of the module INI. Null
// when memory is short.
ReportRun* ReportRun_New(AnalysisProfile* profile, const char* profileFile, const char* outputPath,
                         int16_t rangeKind, uint32_t start, uint32_t end, int32_t mode, const char* styleName,
                         const char* language, const ContentListEntry* contentList, uint16_t contentCount);

// A new run for one step of a realtime report: the first seven fields, the
// three folders, mode, range kind, style, language, output path, profile
// file, profile, content list and count and the file callback of run; no
// analysis context; a new HitQueue and new table limits. Null when memory is
// short or run is null.
ReportRun* ReportRun_NewRealtime(const ReportRun* run);

// Ends a run: every record still in the reorder window goes back to the
// record pool, the queue and the table limits are freed, an analysis context
// still in place is freed with its vocabulary (ReportRun_DestroyAnalysis), a
// translation session still open is closed, then the record. Answers 0;
// null does nothing.
int ReportRun_Free(ReportRun* run);

// What a run record asks of the engine's analysis above this layer: the
// table limits of the module INI (web logs; MaxTableSizes_Load) and the
// release of the run's analysis context (ReportRun_DestroyAnalysis). The
// engine holds them (Engine::Wiring), filled in by the library when it makes
// the engine; unset, a web run cannot be made and a run has no analysis to
// release.
struct ReportRunParts {
    std::unique_ptr<MaxTableSizes> (*loadTableLimits)() = nullptr;
    int (*destroyAnalysis)(ReportRun* run) = nullptr;
};

struct ReportRunDeleter {
    void operator()(ReportRun* run) const { ReportRun_Free(run); }
};
using ReportRunPtr = std::unique_ptr<ReportRun, ReportRunDeleter>;

// The next record of the run in time order: records are read from the
// profile's open log files (FileInfo_ReadNextRecord), classified
// (ClassifyHit) and put into the run's reorder window, until the window spans
// more than 30 seconds, a record carries the same-time mark or the logs end;
// then the earliest record leaves the window. 3 with *record set (the caller
// gives it back with ZanRecord_Free) and the list's record counter raised by
// one; 1 with *record null at the end of the logs (also when no file is open
// and the window is empty, and for a null run or list); 0 (kLogReadFailed)
// with *record null at the end when a log could not be read to its end, so
// that the run fails instead of passing for complete (kLogReadFailedText).
// profile is the profile the list belongs to.
int ReadNextRunRecord(ReportRun* run, FileInfo* fileInfo, AnalysisProfile* profile, ZanRecord** record);

// Why a run whose logs could not be read to their end failed.
inline constexpr const char* kLogReadFailedText =
    "A log could not be read to its end (its file failed under the reader); the run stops there.";

// The reverse-DNS look-up time-out of a run in milliseconds: the module INI
// [Defaults] DNSTimeout in seconds (default 25), times 1000; 0 for a value
// below 1.
uint32_t GetDNSTimeout();

ZAN_NAMESPACE_END
