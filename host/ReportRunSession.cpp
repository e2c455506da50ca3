/*
 * Drives one analysis run through the engine's exported functions and turns each failing step into
 * a message and an exit status. Open builds the engine, session, cancel flag and profile in that
 * order, then creates the run that ReadRecords, Summarize, StreamSummarize and Realtime work on.
 * The run and its counts are raw engine handles, so Close and Realtime null them once they are
 * given up. Ctrl-C reaches the engine's own work and the summary callback through one shared flag,
 * which the code here tests again after each long step.
 */
#include "host/ReportRunSession.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/Command.h"
#include "host/ReportNames.h"
#include "host/TemplateToolCommands.h"
#include "host/TimeText.h"
#include "zanthor/StreamReport.h"

namespace quorvane {
namespace {

// The engine's percent callback during the summary: goes on unless the user
// pressed Ctrl-C. One run at a time (InterruptFlag is one at a time too).
int32_t* gCancel = nullptr;
int SummaryPercent(uint32_t) { return gCancel && *gCancel ? 0 : 1; }

// The pointer is into the string passed in, so that string must live through the engine call that
// uses it.
const char* OrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

ReportRunSession::ReportRunSession(const char* command, const RangeRunOptions& options)
    : command_(command), options_(options) {}

// Closing happens in the body because the members, the engine library among them, are destroyed
// only afterwards. The callback's pointer is dropped before the flag it points to goes. A session
// that never got as far as making its flag leaves the pointer alone.
ReportRunSession::~ReportRunSession() {
    Close();
    if (interrupt_) gCancel = nullptr;
}

// Counts are freed before the run they were taken from. Nulling both makes a second call do
// nothing, which matters because the failure paths close and the destructor closes again.
void ReportRunSession::Close() {
    if (counts_) fn().ZAN_AnalyzeRun_Free(counts_);
    counts_ = nullptr;
    if (run_) fn().ZAN_CloseReport(run_, 0);
    run_ = nullptr;
}

int ReportRunSession::Open(const Request& request) {
    // Parsing is skipped only when the request sets its own range and neither option was given. If
    // either one was, both are parsed and a bad value still ends in the usage text.
    if (!(request.rangeFromPrepare && options_.from.empty() && options_.to.empty()) &&
        !ParseUtcRange(command_, options_.from, options_.to, &from_, &to_))
        return UsageError(command_);

    stream_ = request.stream;
    const char* engineName = stream_ ? kStreamEngine : kWebEngine;
    engine_ = std::make_unique<EngineLibrary>(engineName);
    if (!engine_->ok()) {
        std::fprintf(stderr, "quorvane %s: cannot use the %s engine: %s\n", command_, engineName,
                     engine_->error().c_str());
        return 1;
    }
    // A copy, so prepareSession can change the options without touching the command's parsed ones.
    EngineSession::Options sessionOptions = options_.session;
    if (request.prepareSession) request.prepareSession(fn(), &sessionOptions);
    session_ = OpenSession(command_, *engine_, sessionOptions);
    if (!session_) return 1;
    if (!stream_)
        if (int status = CheckReportNames(fn(), command_, options_.language, request.styleName)) return status;
    interrupt_ = std::make_unique<InterruptFlag>();
    gCancel = interrupt_->flag();
    fn().ZAN_SetCancelBOOL(interrupt_->flag());

    // The unpacking of compressed logs and the load of an ODBC log table
    // report to the progress window (a bar on a terminal).
    scanned_ = std::make_unique<ScannedProfile>(fn());
    // Set ahead of Open so that it is in force when the profile is looked up.
    if (stream_) scanned_->SetProfileExtension("slp");
    LogPreparationView progressView;
    fn().ZAN_SetProgressHWND(progressView.window());
    bool opened = scanned_->Open(command_, options_.profile);
    // Detached before the result is tested, so a failed open also leaves the engine without a
    // window that ends with this function.
    fn().ZAN_SetProgressHWND(nullptr);
    progressView.Finish();
    if (!opened) return 1;
    if (!scanned_->transferError().empty()) {
        std::fprintf(stderr, "quorvane %s: %s\n", command_, scanned_->transferError().c_str());
        return 1;
    }

    // (The profile record is packed: its times are copied out.)
    const uint32_t first = profile()->FirstRecordTime.Seconds, last = profile()->LastRecordTime.Seconds;
    // A zero time means no usable record, and the range from the options then stays. The order of
    // the two does not matter: first 2000 and last 1000 give 1000 to 2000.
    if (request.rangeOfLogs && first && last) {
        from_ = std::min(first, last);
        to_ = std::max(first, last);
    }

    // The run reads its content list until it is closed.
    content_ = request.content;
    // The first source that applies wins: the streaming template, then readContent, then the
    // request's own list, then the table options. With ownContent set, even an empty list is taken
    // as it is.
    if (stream_) {
        if (int status = ReadStreamTemplateContent(command_, *engine_, fn().ZAN_GetTemplateFilename(),
                                                   options_.tables, &streamContent_))
            return status;
    } else if (request.readContent) {
        if (int status = request.readContent(*this, &content_)) return status;
    } else if (!request.ownContent &&
        !BuildTableContentList(fn(), command_, options_.tables, static_cast<uint16_t>(options_.rows), &content_))
        return UsageError(command_);

    InterruptFlag::RaiseAtTestPoint("select");
    char outputPath[ZAN_REPORT_PATH_SIZE] = "";
    if (!request.outputPath.empty()) {
        // The buffer also holds the terminating zero, so the longest path accepted is one
        // character shorter than the buffer.
        if (request.outputPath.size() >= sizeof outputPath) {
            std::fprintf(stderr, "quorvane %s: the output path is longer than %zu characters\n", command_,
                         sizeof outputPath - 1);
            return 1;
        }
        std::memcpy(outputPath, request.outputPath.c_str(), request.outputPath.size() + 1);
    }
    // Runs after the range is worked out and before it is passed on, so a SetRange made here
    // overrides both the options and the logs' span.
    if (request.prepareRun) request.prepareRun(*this);
    uint16_t status = 0;
    // The streaming engine reads its content list in its own form.
    const ContentListEntry* content =
        stream_ ? reinterpret_cast<const ContentListEntry*>(streamContent_.data()) : content_.data();
    const size_t contentCount = stream_ ? streamContent_.size() : content_.size();
    run_ = fn().ZAN_Cre8Report(nullptr, profile(), profilePath().c_str(), nullptr,
                               request.outputPath.empty() ? nullptr : outputPath, 0, request.rangeKind, from_, to_, request.mode, 0,
                               OrNull(request.styleName), options_.language.c_str(), OrNull(request.title),
                               content, static_cast<uint16_t>(contentCount), 0, &status);
    selectionStatus_ = status;
    if (!run_) {
        // Tested first, because a cancelled selection also gives no run and would otherwise be
        // reported as a refusal.
        if (interrupt_->raised()) return Interrupted("during the log selection");
        return ReportRunRefused(fn(), command_, options_.profile, from_, to_, status, first, last);
    }
    outputPath_ = outputPath;
    return 0;
}

int ReportRunSession::ReadRecords() {
    // One record per call, the bar redrawn whenever the engine refreshed its
    // percent.
    RunProgressBar bar;
    for (;;) {
        int32_t refreshed = 0;
        uint16_t recordRead = 0;
        uint16_t answer = fn().ZAN_PeekReport(run_, &refreshed, &recordRead);
        if (recordRead) InterruptFlag::RaiseAtTestPoint("records");
        if (refreshed) bar.Show(fn().ADT_GetReportDonePercent(run_), fn().ADT_GetReportRecCount(run_));
        // Tested before the done answer, so Ctrl-C during the last record still counts as an
        // interruption. The record count is put into the text while the run is open, since
        // Interrupted closes it.
        if (interrupt_->raised()) {
            bar.Finish();
            return Interrupted("in the record loop (" + std::to_string(fn().ADT_GetReportRecCount(run_)) + " read)");
        }
        if (answer == ZAN_REPORT_DONE) break;
    }
    // A bar that was never drawn stays undrawn; one that was ends at 100 whatever percent came
    // last.
    if (bar.shown()) bar.Show(100, fn().ADT_GetReportRecCount(run_));
    bar.Finish();
    NoteOutOfOrder();
    return 0;
}

void ReportRunSession::NoteOutOfOrder() {
    uint64_t outOfOrder = 0;
    if (stream_) {
        // Zeroed, so a failed call reports neither unreadable lines nor records out of order.
        ZanStreamTotals totals{};
        if (fn().ZAN_StreamRun_GetTotals(run_, &totals)) outOfOrder = totals.RecordsOutOfOrder;
        if (const uint64_t lines = totals.LinesUnreadable)
            std::fprintf(stderr,
                         "quorvane %s: %" PRIu64 " line%s of the logs could not be read (no known format, cut "
                         "short, or longer than the read buffer); skipped\n",
                         command_, lines, lines == 1 ? "" : "s");
    } else {
        ZanAnalyzeRun* counts = Counts();
        ZanAnalyzeTotals totals{};
        if (counts && fn().ZAN_AnalyzeRun_GetTotals(counts, &totals)) outOfOrder = totals.RecordsOutOfOrder;
    }
    if (outOfOrder == 0) return;
    std::fprintf(stderr,
                 "quorvane %s: %" PRIu64 " record%s came more than 30 seconds out of time order in %s log; counted all "
                 "the same\n",
                 command_, outOfOrder, outOfOrder == 1 ? "" : "s", outOfOrder == 1 ? "its" : "their");
}

int32_t ReportRunSession::Summarize(ZAN_ReportEngineFn reportEngine, ZAN_StatusFn status) {
    return fn().ZAN_DoSummary(run_, &SummaryPercent, status, reportEngine);
}

int32_t ReportRunSession::StreamSummarize(ZAN_StatusFn status) {
    // The export is declared with the other engine's signature, which has one more parameter. It
    // has to be called through the streaming type, and the plain function pointer in between makes
    // the conversion explicit.
    auto summary = reinterpret_cast<ZAN_StreamDoSummaryFn>(reinterpret_cast<void (*)()>(fn().ZAN_DoSummary));
    return summary(run_, &SummaryPercent, status);
}

uint16_t ReportRunSession::Realtime(bool updateOnly, ZAN_ReportEngineFn reportEngine, ZAN_StatusFn status) {
    // The counts go first because the engine may close their run during the call.
    if (counts_) fn().ZAN_AnalyzeRun_Free(counts_);
    counts_ = nullptr;
    uint16_t answer = fn().ZAN_DoRealtime(run_, updateOnly ? 1 : 0, &SummaryPercent, status, nullptr, reportEngine);
    // Forgetting the handle keeps Close from closing the run a second time. When nothing was
    // loaded the run is still open and remains this session's to close.
    if (answer != ZAN_REALTIME_NOT_LOADED) run_ = nullptr;  // the engine closed it
    return answer;
}

int ReportRunSession::Run(const Request& request, ZAN_ReportEngineFn reportEngine) {
    if (int status = Open(request)) return status;
    if (int status = ReadRecords()) return status;
    // Asked before the summary, since a run that failed in its records is only recognisable by its
    // missing counts. ReadRecords answers 0 for it.
    if (!Counts()) return FailedRun();
    Summarize(reportEngine);
    if (interrupted()) return Interrupted("in the summary");
    return 0;
}

ZanAnalyzeRun* ReportRunSession::Counts() {
    // Only a successful answer is kept; after null the next call asks the engine again. A
    // streaming run always gets null here.
    if (!counts_ && run_ && !stream_) counts_ = fn().ZAN_AnalyzeRun_OfReport(run_);
    return counts_;
}

int ReportRunSession::FailedRun() {
    // A failed run has no counts left: the summary says why (the streaming
    // engine kept its reason when the run failed).
    if (!stream_) Summarize();
    char why[ZAN_SUMMARY_ERROR_SIZE] = "";
    fn().ZAN_GetSummaryErrMsg(why);
    std::fprintf(stderr, "quorvane %s: the run failed: %s\n", command_, why[0] ? why : "no reason given");
    // Closed only after the reason has been fetched and printed.
    Close();
    return 1;
}

int ReportRunSession::Interrupted(const std::string& where) {
    Close();
    std::fprintf(stderr, "quorvane %s: interrupted %s; the run was closed\n", command_, where.c_str());
    return kExitInterrupted;
}

}  // namespace quorvane
