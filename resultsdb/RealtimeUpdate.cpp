// The update of the results database: what both engines share (the
// period status text, the master-file rewrite, the record count) and the
// streaming-media engine's update; the web engine's update is
// webresults/RealtimeUpdateOfPeriods.cpp.
#include "resultsdb/RealtimeUpdate.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/ProgressDispatch.h"
#include "logsource/SummaryError.h"
#include "profile/AnalysisProfileFiles.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/MasterFileLock.h"
#include "zanthor/ConfigCache.h"

ZAN_NAMESPACE_BEGIN

namespace {

struct RecordCount {
    uint64_t value = 0;
};

}  // namespace

uint64_t& RealtimeRecordCount() { return TheEngine().State<RecordCount>().value; }

std::string PeriodStatusText(uint16_t textId, const std::string& label, uint64_t count) {
    const char* format = LoadResourceString(textId);
    std::string out;
    int taken = 0;
    for (const char* p = format ? format : ""; *p; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            ++p;
            continue;
        }
        // A conversion: flags, width and length letters, then its letter.
        const char* q = p + 1;
        while (*q && std::strchr("-+ #0123456789.lhLzj", *q)) ++q;
        if (!*q) break;
        if (std::strchr("sduic", *q)) {
            out += taken == 0 ? label : std::to_string(count);
            ++taken;
        }
        p = q;
    }
    return out;
}

int RewriteFleetbaseEntryAt(FleetbaseDatabase* database, uint32_t n, const FleetbasePeriodEntry& entry) {
    if (!database) return 0;
    SetFleetbaseEntryPointer(database, n);
    FleetbasePeriodEntry read;
    if (!ReadNextFleetbaseEntry(database, &read) || read.Start != entry.Start) return 0;
    return RewriteLastFleetbaseEntry(database, entry);
}

#if ZAN_FLAVOR_STREAM

// The streaming-media engine keeps no period data of its own yet: the update
// finds the current period and ends there.
int32_t UpdateRealtimeDatabase(AnalysisProfile* profile, ZanRealtimeHost* host, int32_t* done) {
    *done = 1;
    if (!host || !host->UpdateEnabled) return REALTIME_UPDATE_SWITCHED_OFF;
    uint32_t first = profile->FirstRecordTime.Seconds, last = profile->LastRecordTime.Seconds;
    if (first == 0 || last == 0) {
        FleetbaseTrace("LOST ACCESS TO LOG FILE!!!");
        return REALTIME_UPDATE_FAILED;
    }
    std::string path = ProfileFilePath(*profile);
    FleetbaseDatabase* database = OpenFleetbaseDatabase(profile, path.c_str(), first, last, 1);
    if (!database) return REALTIME_UPDATE_FAILED;
    FleetbasePeriodEntry period;
    uint32_t index = 0;
    int32_t result = FindCurrentPeriod(database, profile, &period, &index) ? REALTIME_UPDATE_FAILED
                                                                            : REALTIME_UPDATE_NO_PERIOD;
    CloseFleetbaseDatabase(database);
    return result;
}

#endif  // ZAN_FLAVOR_STREAM

ZAN_NAMESPACE_END
