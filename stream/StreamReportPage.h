// What the stream report keeps about its pages beside the analysis
// context: the title given to the report run, the section that a
// "TopOfFile_" token names for the writer's next file, and the number of
// the report's next graph image.
//
// One report at a time, on the host's thread: the engine keeps the state of
// the context whose report is being written; a context it has not seen (or
// a new report of it) starts afresh.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/Flavor.h"

ZAN_NAMESPACE_BEGIN

struct AnalysisContext;

struct StreamReportPage {
    std::string reportTitle;
    std::string nextSectionName;
    uint16_t graphCounter = 0;
};

// The page state of the context's report (a context is told apart by its
// address and creation time).
StreamReportPage& ReportPageOf(const AnalysisContext* context);

// Starts the page state of a new report of the context with its title
// (null: none).
void StartReportPage(const AnalysisContext* context, const char* title);

ZAN_NAMESPACE_END
