/* The report exports of the streaming-media engine (libzanthor_stream.so),
 * which writes its report itself from its template instead of handing the
 * run to a report engine of the host. Their names are those of the web
 * engine's report exports (zanthor/ReportRun.h), their arguments are not:
 * the host looks them up by name and calls them through the types below.
 *
 *   ZAN_StreamDoSummaryFn    ZAN_DoSummary of the streaming-media engine
 *   ZAN_StreamDoRealtimeFn   ZAN_DoRealtime of the streaming-media engine
 *
 * ZAN_DoSummary(run, percent, status): after a run whose records the host
 * pulled (ZAN_PeekReport until 0xFFFF): the analysis is ended (the style's
 * "Sort By", the last day and the open visits closed, the tables sorted),
 * the report strings are loaded again and the report is written to the
 * run's output path; status (may be null) is told each picture as (1, PATH,
 * 1) before it is copied and each finished report file as (1, PATH, 0).
 * Answers 1 when the report was written, 0 when it was not: no run, a run
 * without counts, a template or report file that could not be read or
 * written (ZAN_GetSummaryErrMsg says why; the report file being written is
 * deleted, files finished before it stay). The run stays open.
 *
 * ZAN_DoRealtime(profile, outputPath, style, percent, status, outputKind,
 * start, end, description, language, contentList, contentCount, title,
 * updateOnly, gatherArgument): makes its own run of the profile over
 * [start, end] (ZAN_Cre8Report with gatherArgument, style, language, title
 * and the content list), brings every day of the range up to date in the
 * profile's results database and, unless updateOnly, merges the stored days
 * and writes the report to outputPath (resolved against the data-files
 * folder into a copy of the engine's: the host's text is not changed).
 * description (may be null) receives the profile's Description before the
 * report. The run is closed before the answer:
 *   0                 the report was written, or no run could be made
 *                     (ZAN_GetSummaryErrMsg says why)
 *   the run's creation status (0, 0x8002, 0x8003) for a profile without
 *                     results database: nothing is written
 *   with updateOnly   the realtime analysis's status, unchanged
 *   7                 the realtime analysis was cancelled
 *   1                 the realtime analysis failed, or the report could not
 *                     be written (ZAN_GetSummaryErrMsg says why)
 * Both put percent alone into the engine's progress slots for their
 * duration and give the registration's idle callback back at the end. */
#pragma once

#include <stdint.h>

#include "zanthor/AnalysisProfile.h"
#include "zanthor/ContentList.h"
#include "zanthor/Engine.h"

typedef struct ZanReportRun ZanReportRun;
typedef int32_t (*ZAN_StatusFn)(int32_t kind, const char* text, int32_t flag);
typedef void (*ZAN_DescriptionFn)(const char* description);
typedef ZAN_DescriptionFn ZAN_DescriptionTextFn;

#define ZAN_STREAM_REPORT_DONE 0
#define ZAN_STREAM_REPORT_FAILED 1
#define ZAN_STREAM_REPORT_CANCELLED 7

typedef int32_t (*ZAN_StreamDoSummaryFn)(ZanReportRun* run, ZAN_PercentFn percent, ZAN_StatusFn status);
typedef uint16_t (*ZAN_StreamDoRealtimeFn)(AnalysisProfile* profile, const char* outputPath, const char* style,
                                           ZAN_PercentFn percent, ZAN_StatusFn status, uint16_t outputKind,
                                           uint32_t start, uint32_t end, ZAN_DescriptionFn description,
                                           const char* language, const StreamContentListEntry* contentList,
                                           uint16_t contentCount, const char* title, int32_t updateOnly,
                                           void* gatherArgument);
