// The exports of zanthor/RealtimeRange.h.
#include <ctime>

#include "analysis/MonthSlots.h"
#include "analysis/TimeSlots.h"
#include "logsource/FileInfo.h"
#include "logsource/LogSourcePath.h"
#include "qv/ExportGuard.h"
#include "resultsdb/RealtimeRange.h"
#include "zanthor/RealtimeRange.h"

// Any nonzero realtime counts as set. The caller supplies now, so the same arguments give the same
// range.
void ZAN_CalculateRealtimeReportRangeAt(uint16_t code, uint32_t* start, uint32_t* end, int32_t realtime,
                                        uint32_t now) {
    qv::Guarded([&] { zan::CalculateRealtimeReportRange(code, start, end, realtime != 0, now); });
}

// The clock is read once, so one call cannot see two different days around midnight.
void ZAN_CalculateRealtimeReportRange(uint16_t code, uint32_t* start, uint32_t* end, int32_t realtime) {
    qv::Guarded([&] {
        zan::CalculateRealtimeReportRange(code, start, end, realtime != 0, static_cast<uint32_t>(std::time(nullptr)));
    });
}

int32_t ZAN_GetRealtimeMonthTable(uint32_t* starts, int32_t size) {
    return qv::Guarded(0, [&]() -> int32_t {
        // A caller that wants just the mode may pass null or a size of 0; the return value is the
        // mode, not a number of entries.
        if (starts && size > 0) zan::MonthTableEntries(starts, size);
        switch (zan::RealtimeMonthMode()) {
            case zan::MonthMode::kTwelve: return ZAN_MONTH_MODE_12;
            case zan::MonthMode::kTwentyFour: return ZAN_MONTH_MODE_24;
            case zan::MonthMode::kNone: break;
        }
        return ZAN_MONTH_MODE_NONE;
    });
}

int32_t GetLogFileStartAndEndTimes(AnalysisProfile* profile, ServerList* servers, uint32_t* firstTime,
                                   uint32_t* lastTime) {
    if (!profile || !servers || !firstTime || !lastTime) return 0;
    return qv::Guarded(0, [&]() -> int32_t {
        // A list of its own is built for the call, so the profile's own LogFiles list is not the
        // one filled or cleared here.
        FileInfo list{};
        zan::FileInfo_Init(&list);
        zan::FileInfo_SetProfile(&list, profile);
        zan::FileInfo_Build(profile->Name, profile->ODBCDataSource, servers, &list, 0, zan::NormalizeLogPathCallback);
        int32_t found = 0;
        // With no log files the answer stays 0, and control still reaches the clearing of the
        // list.
        if (list.entryCount != 0) found = zan::FileInfo_GetTimeRange(&list, profile, firstTime, lastTime) ? 1 : 0;
        zan::FileInfo_Clear(&list);
        return found;
    });
}
