// quorvane analyze --realtime CODE [--update-only]: the report of a range
// named by a realtime range code, made from the profile's results database
// (ZAN_DoRealtime) instead of a pass over the logs. The range is
// ZAN_CalculateRealtimeReportRange of the code, counted from the times
// --from/--to give, else from the span the database holds (the span of the
// logs when it holds nothing yet); the run is made over it with range kind 1
// (slots fitted to whole hours or days). Every day of the range is first
// brought up to date with new log records; --update-only stops there and
// writes no report.
//
// The report goes through the same report engine as a direct run's
// summary: the host's engine for --out when one is given, else the engine
// that prints the totals, the day record and the tables as analyze prints
// them (host/AnalysisPrint.h).
#pragma once

#include <cstdint>
#include <string>

#include "host/CommandOptions.h"
#include "host/ReportRunSession.h"

namespace quorvane {

// The last realtime range code the engine knows (zanthor/RealtimeRange.h).
constexpr uint16_t kLastRealtimeRangeCode = 48;

struct RealtimeOptions {
    bool on = false;
    bool updateOnly = false;
    uint16_t code = 0;

    // Reads --realtime and its CODE (0..48), and --update-only, from a
    // command's line. complete() is false for a bad code, or --update-only
    // without --realtime.
    void Read(const CommandLine& line);
    bool complete() const { return !bad_ && (on || !updateOnly); }

private:
    bool bad_ = false;
};

// Sets the request up for a realtime run: the range from the code, chosen
// once the profile is read (--from/--to may then be left out).
void PrepareRealtimeRequest(const RealtimeOptions& realtime, const RangeRunOptions& options,
                            ReportRunSession::Request* request);

// The realtime report of the opened session (see above); reportEngine is
// the host's engine for the report's output (status its status callback,
// null for the one that prints the engine's texts), or null to print the
// tables. The exit status: 0, 1 (the reason on stderr) or 130.
int RunRealtimeReport(ReportRunSession& report, const RealtimeOptions& realtime, uint32_t rows,
                      ZAN_ReportEngineFn reportEngine, ZAN_StatusFn status = nullptr);

}  // namespace quorvane
