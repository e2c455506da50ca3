#include "resultsdb/FleetbaseTimeRange.h"

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "foundation/ConfigCache.h"
#include "foundation/FileUtilities.h"
#include "platform/fs/Path.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/OdbcResultsDatabase.h"

ZAN_NAMESPACE_BEGIN

namespace {

constexpr const char* kSection = "Default";

// The modification time of a file; false when it cannot be read.
bool ModificationTime(const std::string& path, struct timespec* out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    *out = st.st_mtim;
    return true;
}

bool ReadTimeRangeCache(const std::string& cache, const std::string& master, AnalysisProfile* profile) {
    struct timespec modified;
    if (!ModificationTime(master, &modified)) return false;
    int stamp = 0, first = 0, last = 0;
    ConfigCache_GetInt(cache.c_str(), "ModTime", &stamp, kSection);
    ConfigCache_GetInt(cache.c_str(), "FirstRecordTime", &first, kSection);
    ConfigCache_GetInt(cache.c_str(), "LastRecordTime", &last, kSection);
    if (static_cast<uint32_t>(stamp) != static_cast<uint32_t>(modified.tv_sec) || first == 0 || last == 0)
        return false;
    profile->FleetbaseFirstTime = static_cast<uint32_t>(first);
    profile->FleetbaseLastTime = static_cast<uint32_t>(last);
    return true;
}

void WriteTimeRangeCache(const std::string& cache, const std::string& master, const AnalysisProfile& profile) {
    struct timespec modified{};
    int64_t stamp = ModificationTime(master, &modified) ? modified.tv_sec : 0;
    // The stamp has whole seconds: a change of master.dat later within the
    // second it was last changed in would keep the stamp. Such a cache is
    // written as not to be trusted, and the next call reads the index again.
    if (stamp != 0 && stamp >= static_cast<int64_t>(std::time(nullptr))) stamp = 0;
    ConfigCache_AddSection(cache.c_str(), kSection);
    ConfigCache_SetInt(cache.c_str(), "ModTime", stamp, kSection);
    ConfigCache_SetInt(cache.c_str(), "FirstRecordTime", profile.FleetbaseFirstTime, kSection);
    ConfigCache_SetInt(cache.c_str(), "LastRecordTime", profile.FleetbaseLastTime, kSection);
    ConfigCache_Save(cache.c_str());
}

// Reads every period record of the open database from the first and keeps
// the span they hold; the position in the index is put back afterwards.
void ScanIndex(FleetbaseDatabase* database, AnalysisProfile* profile) {
    if (database->StorageKind == kFleetbaseOdbc) {
        uint32_t index = ODBCEntryIndex(database);
        SetFleetbaseEntryPointer(database, 0);
        FleetbasePeriodEntry entry;
        while (ReadNextFleetbaseEntry(database, &entry)) UpdateProfileDatabaseRange(profile, entry);
        SetFleetbaseEntryPointer(database, index);
        return;
    }
    int64_t position = SeekFile64(database->MasterFile, 0, 1);
    SetFleetbaseEntryPointer(database, 0);
    FleetbasePeriodEntry entry;
    while (ReadNextFleetbaseEntry(database, &entry)) UpdateProfileDatabaseRange(profile, entry);
    if (position >= 0) SeekFile64(database->MasterFile, position, 0);
}

}  // namespace

void GetFleetbaseTimeRange(AnalysisProfile* profile) {
    if (!profile) return;
    profile->FleetbaseFirstTime = 0;
    profile->FleetbaseLastTime = 0;
    uint32_t logFirst = profile->FirstRecordTime.Seconds, logLast = profile->LastRecordTime.Seconds;
    if (profile->FleetbaseFlag == kFleetbaseOdbc) {
        // The cache stands for master.dat, which a database in a data source
        // does not have: its master rows are read each time, and no file is
        // made.
        if (FleetbaseDatabase* database = OpenFleetbaseDatabase(profile, nullptr, logFirst, logLast, 1)) {
            ScanIndex(database, profile);
            CloseFleetbaseDatabase(database);
        }
        return;
    }
    if (profile->FleetbaseFlag != kFleetbaseFiles) return;
    std::string daily = FleetbaseKindFolder(*profile, kDailyPeriods);
    if (daily.empty()) return;
    daily = qv::fs::ResolvePath(daily);
    std::string master = PathIn(daily, kMasterFileName);
    std::string cache = PathIn(daily, kTimeRangeCacheName);
    // Without an index and without logs to make one for there is nothing to
    // read, and nothing is made.
    if ((logFirst == 0 || logLast == 0) && !qv::fs::Exists(master)) return;

    ConfigCache_Open(cache.c_str());
    if (!ReadTimeRangeCache(cache, master, profile)) {
        if (FleetbaseDatabase* database = OpenFleetbaseDatabase(profile, nullptr, logFirst, logLast, 1)) {
            ScanIndex(database, profile);
            WriteTimeRangeCache(cache, master, *profile);
            CloseFleetbaseDatabase(database);
        }
    }
    ConfigCache_Close(cache.c_str());
}

ZAN_NAMESPACE_END
