#include "resultsdb/RealtimeUpdate.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/HostTexts.h"
#include "profile/AnalysisProfileFiles.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/MasterFileLock.h"
#include "zanthor/ProfileSet.h"

ZAN_NAMESPACE_BEGIN

int32_t UpdateRealtimeDatabase(AnalysisProfile* profile, void* hostObject, int32_t* done) {
    (void)hostObject;
    *done = 1;
    std::string name(profile->Name, strnlen(profile->Name, sizeof profile->Name));
    uint32_t first = profile->FirstRecordTime.Seconds, last = profile->LastRecordTime.Seconds;
    if (first == 0 || last == 0) {
        FleetbaseTrace("LOST ACCESS TO LOG FILE!!!");
        return REALTIME_UPDATE_NO_DATABASE;
    }
    std::string path = ProfileFilePath(*profile);
    FleetbaseDatabase* database = OpenFleetbaseDatabase(profile, path.c_str(), first, last, 1);
    if (!database) return REALTIME_UPDATE_NO_DATABASE;

    int32_t result = REALTIME_UPDATE_NO_DATABASE;
    MasterFileLock lock;
    LockResult locked = database->StorageKind == kFleetbaseFiles
                            ? lock.AcquireOn(&database->MasterFile, PathIn(database->DailyFolder, kMasterFileName))
                            : LockResult::Locked;
    FleetbasePeriodEntry period;
    uint32_t index = 0;
    if (locked == LockResult::Busy) {
        char message[512];
        std::snprintf(message, sizeof message,
                      "The results database of profile %s is being updated by another program. This update did "
                      "not run; try again when that one has ended.",
                      name.c_str());
        ShowReportError(" Quorvane Error ", message);
        result = REALTIME_UPDATE_IN_USE;
    } else if (locked == LockResult::Failed) {
        FleetbaseTrace("profile %s: the results database index cannot be locked", name.c_str());
    } else if (!FindCurrentPeriod(database, profile, &period, &index)) {
        result = REALTIME_UPDATE_NO_PERIOD;
    } else {
        FleetbaseTrace("profile %s: period %s (%s) is current; it cannot be analysed without a report run",
                       name.c_str(), PeriodLabel(period.Start).c_str(), period.DataFile);
    }
    lock.Release();
    CloseFleetbaseDatabase(database);
    return result;
}

ZAN_NAMESPACE_END
