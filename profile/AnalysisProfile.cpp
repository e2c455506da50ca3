#include "profile/AnalysisProfile.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "foundation/LayerHooks.h"
#include "profile/FilterString.h"
#include "profile/ProfileFilter.h"
#include "qv/ExportGuard.h"
#include "zanthor/Filters.h"
#include "zanthor/ServerList.h"

// The host reads the record in memory: its field order and widths are fixed.
#if ZAN_FLAVOR_STREAM
// The stream form counts 5197 bytes where every pointer takes 4 bytes and the
// log-file list 64.
static_assert(offsetof(AnalysisProfile, Servers) == 2 + 260 + 32 + 81 + 383, "AnalysisProfile layout");
static_assert(offsetof(AnalysisProfile, DNSLookup) == offsetof(AnalysisProfile, Servers) + sizeof(ServerList) +
                                                          3 * 260 + 2 * 41,
              "AnalysisProfile layout");
static_assert(offsetof(AnalysisProfile, ODBCDataSource) == offsetof(AnalysisProfile, DNSLookup) + 1 + 4 + 1 + 48 + 4 +
                                                               2 * sizeof(ProfileTimeStamp) + 4 + 2 + 2 + 3 * 4 +
                                                               266 + 4 * 4,
              "AnalysisProfile layout");
static_assert(offsetof(AnalysisProfile, LogFiles) ==
                  offsetof(AnalysisProfile, ODBCDataSource) + 1024 + 260 + 100 + 1024 + sizeof(void*),
              "AnalysisProfile layout");
static_assert(offsetof(AnalysisProfile, WebLogPath) ==
                  offsetof(AnalysisProfile, LogFiles) + sizeof(FileInfo) + 2 + 4 + 4 + 3 * sizeof(void*),
              "AnalysisProfile layout");
static_assert(sizeof(AnalysisProfile) == 5197 + (sizeof(FileInfo) - 64) + 5 * (sizeof(void*) - 4),
              "AnalysisProfile layout");
#else
// The host reads the record in memory: its field order and widths are fixed.
static_assert(offsetof(AnalysisProfile, Servers) == 2 + 260 + 32 + 81 + 301 + 41 + 41, "AnalysisProfile layout");
static_assert(offsetof(AnalysisProfile, DNSLookup) == offsetof(AnalysisProfile, Servers) + sizeof(ServerList) +
                                                          3 * 260 + 2 * 41,
              "AnalysisProfile layout");
static_assert(offsetof(AnalysisProfile, ODBCDataSource) == offsetof(AnalysisProfile, DNSLookup) + 1 + 4 + 1 + 48 + 4 +
                                                               2 * sizeof(ProfileTimeStamp) + 4 + 2 + 2 + 4 * 4 +
                                                               2 * 4 + 4,
              "AnalysisProfile layout");
static_assert(offsetof(AnalysisProfile, LogFiles) ==
                  offsetof(AnalysisProfile, ODBCDataSource) + 1024 + 260 + 100 + 1024 + sizeof(void*),
              "AnalysisProfile layout");
static_assert(sizeof(AnalysisProfile) == offsetof(AnalysisProfile, LogFiles) + sizeof(FileInfo) + 2 +
                                             10 * sizeof(void*) + ANALYSISPROFILE_TRANSLATION_SIZE,
              "AnalysisProfile layout");
#endif
static_assert(sizeof(ProfileTimeStamp) == 8, "ProfileTimeStamp layout");

ZAN_NAMESPACE_BEGIN

namespace {

// The log-file list of a new record: no entries, the two record times and
// file indexes of a range not found yet.
void InitLogFiles(FileInfo* files) {
    std::memset(files, 0, sizeof *files);
    files->earliestFirstRecordTime = 0xFFFFFFFFu;
    files->earliestFileIndex = 0xFFFF;
    files->latestFileIndex = 0xFFFF;
}

// Closes the logs of the log-file list, frees its entries and merge queue
// (through the log readers, which made them) and leaves it empty, still
// bound to its profile.
void ClearLogFiles(FileInfo* files) {
    AnalysisProfile* profile = files->profile;
    if (auto release = TheLayerHooks().releaseLogList) release(files);
    InitLogFiles(files);
    files->profile = profile;
}

#if !ZAN_FLAVOR_STREAM
// Frees an include list; answers the null that takes its place.
FilterString* FreeIncludeList(FilterString* list) {
    FreeFilterStrings(list);
    return nullptr;
}

// A deep copy of an include list; ok becomes false when memory ran short (the
// entries copied so far are answered).
FilterString* CopyIncludeList(FilterString* source, bool& ok) {
    FilterString* copy = nullptr;
    if (!CopyFilterStrings(source, &copy)) ok = false;
    return copy;
}
#endif

}  // namespace

ZAN_NAMESPACE_END

AnalysisProfile* AnalysisProfile_New(void) {
    return qv::Guarded(nullptr, [] {
        auto* profile = static_cast<AnalysisProfile*>(std::malloc(sizeof(AnalysisProfile)));
        return AnalysisProfile_Init(profile);
    });
}

AnalysisProfile* AnalysisProfile_Init(AnalysisProfile* profile) {
    if (!profile) return nullptr;
    return qv::Guarded(nullptr, [&] {
        std::memset(profile, 0, sizeof *profile);
        profile->Version = ANALYSISPROFILE_VERSION;
        ServerList_Init(&profile->Servers);
        profile->FirstRecordTime.Spare2 = zan::kNewTimeStampSpare2;
        profile->LastRecordTime.Spare2 = zan::kNewTimeStampSpare2;
        zan::InitLogFiles(&profile->LogFiles);
        profile->LogSourceFlags = zan::kNewLogSourceFlags;
        return profile;
    });
}

int32_t AnalysisProfile_CopyNonRuntime(AnalysisProfile* destination, const AnalysisProfile* source) {
    if (!destination || !source) return 0;
    if (destination == source) return 1;
    return qv::Guarded(0, [&] {
        AnalysisProfile_FreeInternals(destination);

        // What the destination keeps of its own.
#if !ZAN_FLAVOR_STREAM
        char username[ANALYSISPROFILE_CREDENTIAL_SIZE];
        char password[ANALYSISPROFILE_CREDENTIAL_SIZE];
        std::memcpy(username, destination->LogFileUsername, sizeof username);
        std::memcpy(password, destination->LogFilePassword, sizeof password);
#endif
        void* connection = destination->FleetbaseConnection;
        ServerList servers;
        std::memcpy(&servers, &destination->Servers, sizeof servers);  // no entries after FreeInternals

        std::memcpy(destination, source, sizeof *destination);

#if ZAN_FLAVOR_STREAM
        // Run-time values of the source's that a copy does not take.
        destination->FastRefresh = 0;
        destination->HostValue = 0;
#else
        std::memcpy(destination->LogFileUsername, username, sizeof username);
        std::memcpy(destination->LogFilePassword, password, sizeof password);
#endif
        destination->FleetbaseConnection = connection;
        std::memcpy(&destination->Servers, &servers, sizeof servers);
        // Until each owned part is copied below, the destination must not point
        // at anything of the source's.
        destination->Filters = nullptr;
        destination->JoinwellIP = nullptr;
        destination->JoinwellAuthUser = nullptr;
#if !ZAN_FLAVOR_STREAM
        destination->IncludeContentGroups = nullptr;
        destination->IncludeQueries = nullptr;
        destination->IncludeURLReplacements = nullptr;
        destination->IncludePathsAnalysisProfiles = nullptr;
        destination->IncludeAdCampaigns = nullptr;
        destination->IncludeProducts = nullptr;
        destination->IncludeProductCategories = nullptr;
#endif
        zan::InitLogFiles(&destination->LogFiles);
        destination->LogFiles.profile = destination;

        bool ok = ServerList_Copy(&destination->Servers, &source->Servers) == source->Servers.Count;
        if (source->Filters) {
            destination->Filters = MakeCopyOfFilterList(source->Filters);
            ok = ok && destination->Filters != nullptr;
        }
#if !ZAN_FLAVOR_STREAM
        destination->IncludeContentGroups = zan::CopyIncludeList(source->IncludeContentGroups, ok);
        destination->IncludeQueries = zan::CopyIncludeList(source->IncludeQueries, ok);
        destination->IncludeURLReplacements = zan::CopyIncludeList(source->IncludeURLReplacements, ok);
        destination->IncludePathsAnalysisProfiles = zan::CopyIncludeList(source->IncludePathsAnalysisProfiles, ok);
        destination->IncludeAdCampaigns = zan::CopyIncludeList(source->IncludeAdCampaigns, ok);
        destination->IncludeProducts = zan::CopyIncludeList(source->IncludeProducts, ok);
        destination->IncludeProductCategories = zan::CopyIncludeList(source->IncludeProductCategories, ok);
#endif
        // A missing join becomes an empty table, so a copy always carries both.
        destination->JoinwellIP = MakeCopyOfJoinwell(source->JoinwellIP);
        destination->JoinwellAuthUser = MakeCopyOfJoinwell(source->JoinwellAuthUser);
        ok = ok && destination->JoinwellIP && destination->JoinwellAuthUser;
        return ok ? 1 : 0;
    });
}

int32_t AnalysisProfile_FreeInternals(AnalysisProfile* profile) {
    if (!profile) return 0;
    return qv::Guarded(0, [&] {
        FreeFiltersForProfile(profile);
        FreeJoinwell(profile->JoinwellIP);
        profile->JoinwellIP = nullptr;
        FreeJoinwell(profile->JoinwellAuthUser);
        profile->JoinwellAuthUser = nullptr;
        zan::ClearLogFiles(&profile->LogFiles);
        ServerList_FreeContents(&profile->Servers);
#if !ZAN_FLAVOR_STREAM
        profile->IncludeContentGroups = zan::FreeIncludeList(profile->IncludeContentGroups);
        profile->IncludeQueries = zan::FreeIncludeList(profile->IncludeQueries);
        profile->IncludeURLReplacements = zan::FreeIncludeList(profile->IncludeURLReplacements);
        profile->IncludePathsAnalysisProfiles = zan::FreeIncludeList(profile->IncludePathsAnalysisProfiles);
        profile->IncludeAdCampaigns = zan::FreeIncludeList(profile->IncludeAdCampaigns);
        profile->IncludeProducts = zan::FreeIncludeList(profile->IncludeProducts);
        profile->IncludeProductCategories = zan::FreeIncludeList(profile->IncludeProductCategories);
#endif
        return 1;
    });
}

void AnalysisProfile_Free(AnalysisProfile* profile) {
    if (!profile) return;
    qv::Guarded([&] { AnalysisProfile_FreeInternals(profile); });
    std::free(profile);
}

void AddFilterToProfile(ProfileFilter* filter, AnalysisProfile* profile, int32_t position) {
    if (!filter || !profile) return;
    qv::Guarded([&] {
        // The record is packed: work on a properly aligned copy of the head.
        ProfileFilter* list = profile->Filters;
        zan::AddFilterToList(filter, &list, position);
        profile->Filters = list;
    });
}

void FreeFiltersForProfile(AnalysisProfile* profile) {
    if (!profile) return;
    qv::Guarded([&] {
        FreeFilters(profile->Filters);
        profile->Filters = nullptr;
    });
}
