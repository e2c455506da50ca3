// The record behind the exported counted run (zanthor/AnalyzeRun.h), shared
// by the exports that drive it record by record and day by day. Web engine
// only.
#pragma once

#include "analysis/ReportRun.h"
#include "analysis/ReverseDNS.h"
#include "logsource/CookieSettings.h"
#include "logsource/FileInfo.h"

struct ZanAnalyzeRun {
    ~ZanAnalyzeRun() {
        if (!owned) return;
        if (run) zan::DNS_Close(run.get());
        if (run && run->profile) zan::FileInfo_CloseAll(&run->profile->LogFiles);
        run.reset();
        zan::Cookie_FreeGlobalSettings();
    }
    zan::ReportRunPtr run;
    bool owned = true;   // false: a view of a report run the host drives (ZAN_AnalyzeRun_OfReport)
    bool failed = false;
    bool finished = false;  // the end-of-run sequence ran: the tables are in report order
};
