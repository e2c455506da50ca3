#include "resultsdb/FleetbaseDeletion.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "foundation/ConfigCache.h"
#include "foundation/HostTexts.h"
#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"
#include "resultsdb/FleetbaseDatabase.h"
#include "resultsdb/FleetbasePath.h"
#include "resultsdb/MasterFile.h"
#include "resultsdb/MasterFileLock.h"
#include "resultsdb/OdbcResultsDatabase.h"

ZAN_NAMESPACE_BEGIN

namespace {

template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

using qv::text::StartsWith;

// The names in the daily folder that the database owns besides the index
// files: period files and companions, and temporary files of its rewrites.
std::set<std::string> OwnedNames(const std::string& daily) {
    std::set<std::string> names;
    DIR* dir = ::opendir(daily.c_str());
    if (!dir) return names;
    const std::string tempMaster = std::string(".~") + kMasterFileName + ".";
    const std::string tempCache = std::string(".~") + kTimeRangeCacheName + ".";
    while (const struct dirent* item = ::readdir(dir)) {
        std::string name = item->d_name;
        // A period file's temporary: ".~" + its name + "." + six characters.
        bool periodTemp = StartsWith(name, ".~") && name.size() == 2 + 12 + 7 &&
                          (IsPeriodFileName(name.substr(2, 12)) || IsPeriodFileName(name.substr(2, 12), nullptr, true));
        if (IsPeriodFileName(name) || IsPeriodFileName(name, nullptr, true) || StartsWith(name, tempMaster) ||
            StartsWith(name, tempCache) || periodTemp)
            names.insert(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace

bool DeleteFleetbaseDatabase(AnalysisProfile* profile) {
    if (!profile || profile->FleetbaseFlag == kFleetbaseNone) return true;
    if (profile->FleetbaseFlag == kFleetbaseOdbc) {
        // The tables go; files of a file-form index that the folder may
        // still hold are not this database's.
        FleetbaseDatabase* database = OpenFleetbaseDatabase(profile, nullptr, 0, 0, 0);
        if (!database) return false;
        bool dropped = database->StorageKind == kFleetbaseOdbc;
        if (dropped) DropFleetbaseODBCTables(database);
        CloseFleetbaseDatabase(database);
        return dropped;
    }
    if (profile->FleetbaseFlag != kFleetbaseFiles) return false;
    std::string folder = FleetbaseFolder(*profile);
    std::string daily = FleetbaseKindFolder(*profile, kDailyPeriods);
    if (folder.empty() || daily.empty()) return true;
    folder = qv::fs::ResolvePath(folder);
    daily = qv::fs::ResolvePath(daily);
    std::string master = PathIn(daily, kMasterFileName);

    MasterFileLock lock;
    if (lock.Acquire(master) == LockResult::Busy) {
        char message[512];
        std::snprintf(message, sizeof message,
                      "The results database of profile %s is being updated by another program. It was not "
                      "deleted.",
                      FieldText(profile->Name).c_str());
        ShowReportError(" Quorvane Error ", message);
        return false;
    }

    // The period files the index names (it is read as it stands: nothing is
    // made or extended for a deletion), and every other of their form.
    std::set<std::string> names = OwnedNames(daily);
    for (const FleetbasePeriodEntry& entry : ReadMasterFile(master).entries)
        if (IsPeriodFileName(entry.DataFile)) names.insert(entry.DataFile);
    for (const std::string& name : names) {
        std::string path = PathIn(daily, name);
        ::unlink(path.c_str());
        if (IsPeriodFileName(name)) {
            std::string companion = CompanionFilePath(path);
            if (!companion.empty()) ::unlink(companion.c_str());
        }
    }
    std::string cache = PathIn(daily, kTimeRangeCacheName);
    ConfigCache_Close(cache.c_str());
    ::unlink(cache.c_str());
    ::unlink((master + kDamagedMasterSuffix).c_str());
    ::unlink(master.c_str());
    lock.Release();
    // Each goes only when empty.
    ::rmdir(daily.c_str());
    ::rmdir(folder.c_str());
    return !qv::fs::Exists(master);
}

ZAN_NAMESPACE_END
