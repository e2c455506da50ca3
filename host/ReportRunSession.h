// One report run of a profile over a time range, driven the way the host
// application drives it, for the commands that run the analysis and then
// show something of it (analyze, and the commands that ask the finished run
// for rows, labels, tokens or graphs):
//
//   Open        the engine, the registration and the profile (its remote
//               logs fetched and its logs listed, with the preparation
//               progress on stderr), the content list of --tables/--rows,
//               and ZAN_Cre8Report over --from/--to
//   ReadRecords ZAN_PeekReport until the run is done, with a progress bar
//               on a terminal; Ctrl-C stops it
//   Summarize   ZAN_DoSummary (the last day and the open visits closed, the
//               tables sorted and cut), optionally with a report engine
//   Counts      the run's counts (ZAN_AnalyzeRun_OfReport), for the readers
//
// The session closes the run (and lets go of the counts) when it goes.
// Every step that fails says why on stderr, prefixed "quorvane COMMAND: ",
// and answers the command's exit status: 1 for an unusable engine, profile,
// log set or run; 130 when interrupted (the run closed). 0 when it went on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/EngineLibrary.h"
#include "host/EngineSession.h"
#include "host/RunProgress.h"
#include "host/ScanCommand.h"
#include "host/TableChoice.h"

namespace quorvane {

constexpr int kExitInterrupted = 130;

class ReportRunSession {
public:
    // What ZAN_Cre8Report is given beyond the profile and the range.
    struct Request {
        int32_t mode = ZAN_REPORT_MODE_ANALYSE;
        std::string styleName;   // empty: none
        std::string outputPath;  // empty: none; else resolved by the engine (outputPath())
        std::string title;       // empty: none
        // The content list to use instead of the one --tables/--rows give.
        std::vector<ContentListEntry> content;
        bool ownContent = false;
        // Asked before the registration, may change its options (a data
        // folder the engine names, ...).
        std::function<void(const EngineExports&, EngineSession::Options*)> prepareSession;
        // The range is the logs' own time span (their first and last record
        // as the profile's scan found them) instead of --from/--to.
        bool rangeOfLogs = false;
        // Asked, when given, once the session is open, for the content list
        // instead of the one above or of --tables/--rows (a template's
        // sections). Answers 0, or the command's exit status.
        std::function<int(ReportRunSession&, std::vector<ContentListEntry>*)> readContent;
        // Asked with the opened profile just before ZAN_Cre8Report (a
        // setting of the profile for this run, a trace, ...).
        std::function<void(ReportRunSession&)> prepareRun;
        // The range is set by prepareRun (SetRange) instead of --from/--to.
        bool rangeFromPrepare = false;
        // ZAN_Cre8Report's range kind (1: a realtime report's slots fit
        // whole hours or days).
        int16_t rangeKind = 0;
        // The streaming-media engine makes the run (a "slp" profile, the
        // content list of its template's sections that --tables names);
        // its counts are read through the ZAN_StreamRun_* exports, and
        // Counts(), Summarize() and Realtime() are not for it.
        bool stream = false;
    };

    // command names the command in messages; options are its parsed range
    // options (host/TableChoice.h). Both must outlive the session.
    ReportRunSession(const char* command, const RangeRunOptions& options);
    ~ReportRunSession();
    ReportRunSession(const ReportRunSession&) = delete;
    ReportRunSession& operator=(const ReportRunSession&) = delete;

    // Makes the run. 0, 1, 2 (a bad range or table list: the usage is
    // shown), or 130.
    int Open(const Request& request);
    int Open() { return Open(Request{}); }

    // The record loop. 0 (done, also for a run that failed in it: Counts()
    // is then null), or 130. When records came out of time order, says how
    // many on stderr (they are counted all the same).
    int ReadRecords();

    // Ends the analysis for the report; reportEngine (may be null) is the
    // host's report engine the engine calls. The engine's answer (1 when a
    // report was produced). The percent callback stops it on Ctrl-C.
    int32_t Summarize(ZAN_ReportEngineFn reportEngine = nullptr, ZAN_StatusFn status = nullptr);

    // The realtime report of the run's range from the profile's results
    // database (ZAN_DoRealtime) in place of ReadRecords and Summarize; the
    // engine closes the run (except on ZAN_REALTIME_NOT_LOADED). The
    // engine's status.
    uint16_t Realtime(bool updateOnly, ZAN_ReportEngineFn reportEngine = nullptr, ZAN_StatusFn status = nullptr);

    // The streaming engine's summary: the analysis ended and the report
    // written by the engine itself from its template (ZAN_DoSummary in its
    // stream form, zanthor/StreamReport.h). The engine's answer (1 when
    // the report was written).
    int32_t StreamSummarize(ZAN_StatusFn status);

    // Closes the run now (a streaming-engine realtime report makes a run of
    // its own); the engine, the registration and the profile stay.
    void CloseRun() { Close(); }

    // The streaming engine's content list of the run (its template's
    // sections).
    const std::vector<StreamContentListEntry>& streamContent() const { return streamContent_; }

    // Open, ReadRecords and Summarize in one: the run of a command that
    // shows what a finished run counted. 0, or the exit status of the step
    // that failed (a run that failed in its records says why: FailedRun).
    int Run(const Request& request, ZAN_ReportEngineFn reportEngine = nullptr);
    int Run() { return Run(Request{}); }

    // The run's counts, made on the first call; null when the run failed
    // (FailedRun() says why).
    ZanAnalyzeRun* Counts();
    // For a run without counts: runs the summary to learn why, says "the run
    // failed: WHY" on stderr, and answers 1.
    int FailedRun();

    // Closes the run at once with "interrupted WHERE; the run was closed"
    // on stderr; answers 130.
    int Interrupted(const std::string& where);

    const EngineExports& fn() const { return engine_->exports(); }
    const EngineSession& session() const { return *session_; }
    ZanReportRun* run() const { return run_; }
    AnalysisProfile* profile() const { return scanned_->profile(); }
    const std::string& profilePath() const { return scanned_->path(); }
    // The run's range; prepareRun may set it.
    void SetRange(uint32_t from, uint32_t to) {
        from_ = from;
        to_ = to;
    }
    uint32_t from() const { return from_; }
    uint32_t to() const { return to_; }
    // The output path as ZAN_Cre8Report resolved it.
    const std::string& outputPath() const { return outputPath_; }
    bool interrupted() const { return interrupt_ && interrupt_->raised(); }
    bool stream() const { return stream_; }
    // The log selection's status ZAN_Cre8Report gave (0, or a note such as
    // the streaming engine's overlapping logs).
    uint16_t selectionStatus() const { return selectionStatus_; }
    // The streaming engine's content list that the run keeps (read from the
    // template's sections); its entries may be changed in place while the
    // run is open.
    std::vector<StreamContentListEntry>& streamContent() { return streamContent_; }

private:
    void Close();
    void NoteOutOfOrder();

    const char* command_;
    const RangeRunOptions& options_;
    std::unique_ptr<EngineLibrary> engine_;
    std::unique_ptr<EngineSession> session_;
    std::unique_ptr<InterruptFlag> interrupt_;
    std::unique_ptr<ScannedProfile> scanned_;
    ZanReportRun* run_ = nullptr;
    ZanAnalyzeRun* counts_ = nullptr;
    uint32_t from_ = 0, to_ = 0;
    std::string outputPath_;
    std::vector<ContentListEntry> content_;  // the run's, until it is closed
    std::vector<StreamContentListEntry> streamContent_;  // the same for a streaming-media run
    bool stream_ = false;
    uint16_t selectionStatus_ = 0;
};

}  // namespace quorvane
