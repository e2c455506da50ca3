/*
 * Turns a realtime code into a time range and runs the engine's realtime report over it. The
 * options are parsed first, then the request gets a hook that works out the range once the profile
 * is loaded, and finally the opened session is run and its status becomes an exit code. The
 * function table and row limit reach the printing callback through file-level variables, so they
 * serve one run at a time.
 */
#include "host/AnalyzeRealtime.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/AnalysisPrint.h"
#include "host/AnalyzePrint.h"
#include "host/ReportScript.h"
#include "host/TimeText.h"

namespace quorvane {
namespace {

// The printing report engine: what the run holds, as analyze prints it.
const EngineExports* gFn = nullptr;
uint32_t gRows = 10;

// Returns 1 without a function table or counts, else 0; the counts taken from the run are freed
// here once the last table is printed.
int32_t PrintingEngine(const char*, const char*, const char*, const char*, const char*, ZanReportRun* run, void*,
                       void*, void*) {
    if (!gFn) return 1;
    ZanAnalyzeRun* counts = gFn->ZAN_AnalyzeRun_OfReport(run);
    if (!counts) return 1;
    PrintRunTotals(*gFn, counts, stdout);
    std::printf("\n");
    PrintDayRecord(*gFn, counts, stdout);
    PrintReportTables(*gFn, counts, {}, gRows, stdout);
    gFn->ZAN_AnalyzeRun_Free(counts);
    return 0;
}

// The engine's texts of the days it updates and merges.
int32_t StatusText(int32_t kind, const char* text, int32_t) {
    if (kind == 0 && text && *text) std::fprintf(stderr, "%s\n", text);
    return 1;
}

}  // namespace

void RealtimeOptions::Read(const CommandLine& line) {
    if (line.Has("--realtime")) {
        on = true;
        const std::string given = line.Value("--realtime");
        char* end = nullptr;
        long value = std::strtol(given.c_str(), &end, 10);
        // For an empty text strtol yields 0 with nothing left over, so emptiness needs its own
        // test. "12x" stops at the x and 49 is past the last code, so both are bad. A bad code is
        // stored as 0, itself a valid code, so ask complete() before using it.
        bad_ = given.empty() || *end || value < 0 || value > kLastRealtimeRangeCode;
        code = static_cast<uint16_t>(bad_ ? 0 : value);
    }
    if (line.Has("--update-only")) updateOnly = true;
}

void PrepareRealtimeRequest(const RealtimeOptions& realtime, const RangeRunOptions& options,
                            ReportRunSession::Request* request) {
    request->rangeFromPrepare = true;
    request->rangeKind = 1;
    // With only one end given, the span found below replaces both.
    bool given = !options.from.empty() && !options.to.empty();
    uint16_t code = realtime.code;
    auto previous = request->prepareRun;
    // Captured by value, so the hook does not depend on the arguments still existing; a hook set
    // earlier runs first.
    request->prepareRun = [previous, given, code](ReportRunSession& report) {
        if (previous) previous(report);
        uint32_t start = report.from(), end = report.to();
        if (!given) {
            // The span the database holds, else that of the logs.
            // (The stream form keeps the database's span elsewhere.)
            const AnalysisProfile* p = report.profile();
            const auto* streamForm = reinterpret_cast<const StreamAnalysisProfile*>(p);
            const uint32_t storedFirst = report.stream() ? streamForm->FleetbaseFirstTime : p->FleetbaseFirstTime;
            const uint32_t storedLast = report.stream() ? streamForm->FleetbaseLastTime : p->FleetbaseLastTime;
            // A stored time of 0 falls back to the logs. The end also moves forward when the logs
            // reach further: stored 1000 and logged 1500 give 1500.
            start = storedFirst ? storedFirst : p->FirstRecordTime.Seconds;
            end = storedLast ? storedLast : p->LastRecordTime.Seconds;
            if (p->LastRecordTime.Seconds > end) end = p->LastRecordTime.Seconds;
        }
        report.fn().ZAN_CalculateRealtimeReportRange(code, &start, &end, 1);
        report.SetRange(start, end);
    };
}

int RunRealtimeReport(ReportRunSession& report, const RealtimeOptions& realtime, uint32_t rows,
                      ZAN_ReportEngineFn reportEngine, ZAN_StatusFn statusFn) {
    const EngineExports& fn = report.fn();
    AnalysisProfile* profile = report.profile();
    std::printf("profile: %s (%s)\n", report.profilePath().c_str(), profile->Description);
    std::printf("realtime range %u: %s - %s\n", static_cast<unsigned>(realtime.code),
                UtcTimeText(report.from()).c_str(), UtcTimeText(report.to()).c_str());
    std::fflush(stdout);
    // PrintingEngine reads these during the run; outside it the null pointer makes it return 1.
    gFn = &fn;
    gRows = rows;
    uint16_t status =
        report.Realtime(realtime.updateOnly, reportEngine ? reportEngine : &PrintingEngine,
                        statusFn ? statusFn : &StatusText);
    gFn = nullptr;
    switch (status) {
        case ZAN_REALTIME_DONE:
            if (realtime.updateOnly) std::printf("the days of the range are up to date; no report was written\n");
            return 0;
        case ZAN_REALTIME_CANCELLED:
            // An interrupted run can arrive here as cancelled, so it is told apart first to get
            // its own exit status.
            if (report.interrupted()) return report.Interrupted("in the realtime report");
            std::fprintf(stderr, "quorvane analyze: the realtime report was cancelled\n");
            return 1;
        default: {
            std::string why = ReportFailureText(fn);
            std::fprintf(stderr, "quorvane analyze: the realtime report failed%s%s\n", why.empty() ? "" : ": ",
                         why.c_str());
            return 1;
        }
    }
}

}  // namespace quorvane
