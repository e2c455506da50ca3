// The record behind the exported view of a run's analysis context
// (zanthor/RunContext.h), for the exports of the layers above that read
// their parts of the context. Web engine only.
#pragma once

#include "analysis/ReportRun.h"

struct ZanRunContext {
    zan::ReportRunPtr run;
};
