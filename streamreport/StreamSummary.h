// The two ways the host has a stream report written: after a run whose
// records it pulled (StreamDoSummary, the export ZAN_DoSummary), and from a
// profile's results database over a range (StreamDoRealtime, the export
// ZAN_DoRealtime). Both put the host's percent callback alone into the
// progress slots for their duration and give back the registration's idle
// callback at the end, clear the table-token state, reload the report
// strings and write the report (streamreport/StreamReportWriter.h). Host thread
// only; one report at a time.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "zanthor/Engine.h"
#include "zanthor/StreamReport.h"

ZAN_NAMESPACE_BEGIN

struct ReportRun;

// Ends the run's analysis (the style's "Sort By", the last day, the open
// visits, the sorting) and writes its report. 1 when the report was
// written; 0 for no run, a run without an analysis context (host text
// 5595, or the failed run's own reason) or a report that could not be
// written (the writer's reason); the summary error text says which. The run
// stays open.
int32_t StreamDoSummary(ReportRun* run, ZAN_PercentFn percent, void* statusCallback);

// What ZAN_DoRealtime is given (include/zanthor/StreamReport.h).
struct StreamRealtimeRequest {
    AnalysisProfile* profile = nullptr;
    const char* outputPath = nullptr;  // read only: the engine resolves a copy
    const char* style = nullptr;
    ZAN_PercentFn percent = nullptr;
    void* statusCallback = nullptr;
    uint16_t outputKind = 0;  // 3: the report goes to outputPath as given after the analysis
    uint32_t start = 0;
    uint32_t end = 0;
    ZAN_DescriptionTextFn description = nullptr;
    const char* language = nullptr;
    const void* contentList = nullptr;  // StreamContentListEntry[contentCount]
    uint16_t contentCount = 0;
    const char* title = nullptr;
    int32_t updateOnly = 0;
    void* gatherArgument = nullptr;
};

// Makes a run of the profile over the range, brings its results database up
// to date, merges the stored days and writes the report; the run is closed
// before the answer. ZAN_STREAM_REPORT_* (include/zanthor/StreamReport.h):
// 0 for no run (the summary error text says why), the creation's status for
// a profile without results database, the realtime analysis's status with
// updateOnly, 7 when cancelled, 1 when the analysis or the report failed.
uint16_t StreamDoRealtime(const StreamRealtimeRequest& request);

ZAN_NAMESPACE_END
