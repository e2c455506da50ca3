/*
 * Gives the host its C-style entry points for the profile files in the profile folder: reading,
 * enumerating, writing and deleting them, updating or removing a profile's realtime database, and
 * counting distinct domains. The exported functions run their work through qv::Guarded, which
 * supplies a fixed fallback result when the work fails. Helpers in the zan namespace turn a
 * profile and its file name into paths, keys and ids, and the exports act on those. Two pieces of
 * state live in the engine between calls: the open enumeration, and a change counter that a
 * deletion raises and the host polls. The domain list instead lives behind a handle that the host
 * opens, fills, counts and ends.
 */
#include "library/ProfileExports.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/ProgressDispatch.h"
#include "foundation/StrMap.h"
#include "remotelogs/FtpDownloadList.h"
#include "platform/fs/Path.h"
#include "platform/qvui/SuiteLibrary.h"
#include "platform/text/Ascii.h"
#include "platform/trace/Trace.h"
#include "profile/AnalysisProfile.h"
#include "profile/AnalysisProfileFiles.h"
#include "profile/ZanthFile.h"
#include "qv/ExportGuard.h"
#include "resultsdb/FleetbaseDeletion.h"
#include "resultsdb/RealtimeUpdate.h"
#if !ZAN_FLAVOR_STREAM
#include "webreport/ReportRunControl.h"
#endif

ZAN_NAMESPACE_BEGIN

namespace {

// The open enumeration of LogGetNextProfile: the listing taken when it
// started and the next position in it.
struct ProfileEnumeration {
    // False means the next LogGetNextProfile call takes a new listing; resetting the whole struct
    // brings it back to this.
    bool open = false;
    std::string folder;
    std::vector<std::string> names;
    size_t next = 0;
};

// The engine's profile-set state; host thread only.
struct ProfileSetState {
    // Only ZAN_DeleteSet raises this. A host compares it for equality with the value it kept, so
    // the size of a step carries no meaning.
    int32_t changeCounter = PROFILESET_COUNTER_AT_LOAD;
    ProfileEnumeration enumeration;
};
ProfileSetState& SetState() { return TheEngine().State<ProfileSetState>(); }
ProfileEnumeration& Enumeration() { return SetState().enumeration; }

struct SetString {
    uint16_t setId;
    uint16_t hostId;
};
// Searched from the front by SetStringHostId, so the rows need no order, but a set id entered
// twice would only ever give its first row.
constexpr SetString kSetStrings[] = {
    {0, 5677},     {1, 5678},     {2, 5679},     {3, 5680},     {4, 5681},     {561, 5682},   {562, 5683},
    {563, 5684},   {564, 5685},   {565, 5686},   {566, 5687},   {572, 5688},   {573, 5689},   {574, 5690},
    {575, 5691},   {567, 5692},   {568, 5693},   {571, 5694},   {569, 5695},   {570, 5696},   {16384, 5697},
    {12288, 5698}, {13312, 5699}, {5632, 5700},  {10496, 5701}, {5888, 5702},  {6144, 5703},  {7936, 5704},
    {8960, 5705},  {8192, 5706},  {8448, 5707},
};

// A loaded text equal to this counts as missing, so ZAN_GetSetString writes its own fallback with
// the id instead.
constexpr const char* kNotFound = "String Not Found!";

using qv::text::EndsWithNoCase;

template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // A name that fills its whole field has no terminating zero; strnlen stops at the field's end
    // where a plain string construction would read on.
    return std::string(field, strnlen(field, N));
}

// Deletes a file when it is there (in any letter case).
// Deletes a file; false when it is there and stays (a read-only folder).
bool DeleteIfThere(const std::string& path) {
    std::string disk = qv::fs::ResolvePath(path);
    std::error_code ec;
    // A missing file, or a path that is no regular file such as a folder, counts as success and is
    // left alone.
    if (!std::filesystem::is_regular_file(disk, ec)) return true;
    std::filesystem::remove(disk, ec);
    return !std::filesystem::exists(disk, ec);
}

}  // namespace

// Lets a host-supplied name be appended to a folder without leaving it. Both slash kinds are
// refused whatever the platform, while dots inside a name are fine: "a..b" passes, ".." does not.
bool IsBareFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string::npos;
}

int32_t SetListChangeCounter() { return SetState().changeCounter; }

std::vector<std::string> ProfileFileNames(const std::string& folder) {
    std::vector<std::string> names;
    std::string disk = folder.empty() ? std::string(".") : qv::fs::ResolvePath(folder);
    std::string tail = std::string(".") + Flavor::kProfileExtension;
    std::error_code ec;
    std::filesystem::directory_iterator it(disk, ec);
    // A folder that cannot be opened gives an empty list, the same as a folder without profiles.
    if (ec) return names;
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        // Each entry has its own error code, so one that cannot be examined is skipped without
        // ending the loop, which stops on ec.
        std::error_code kind;
        if (!it->is_regular_file(kind)) continue;
        std::string name = it->path().filename().string();
        // The name must be longer than the extension, so a file called just "." plus the extension
        // is not a profile.
        if (name.size() > tail.size() && EndsWithNoCase(name, tail)) names.push_back(name);
    }
    // Directory iteration has no defined order; sorting gives the enumeration a repeatable one, by
    // byte value and so with capitals before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

void ResetProfileEnumeration() { Enumeration() = ProfileEnumeration{}; }

// Works out the paths that belong to a profile without touching the disk; ZAN_DeleteSet does the
// deleting. A null or nameless profile falls back to the file name up to its last dot, so
// "shop.eu.x" gives "shop.eu".
SetFiles SetFilesOf(const AnalysisProfile* profile, const std::string& folder, const std::string& fileName) {
    SetFiles files;
    std::string name = profile ? FieldText(profile->Name) : std::string();
    if (name.empty()) {
        size_t dot = fileName.rfind('.');
        name = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    }
    // The streaming-media engine keeps one download list per profile file.
    if (profile && profile->Servers.IsCluster && !Flavor::kStream) {
        for (uint32_t i = 0; i < profile->Servers.Count; ++i) {
            const ServerInfo* source = profile->Servers.Items ? profile->Servers.Items[i] : nullptr;
            if (!source) continue;
            // Each source of a cluster has its own list: profile "shop" with source "web1" gives
            // "shop_web1.DIR".
            std::string list = name + "_" + FieldText(source->Name) + ".DIR";
            // A source name is the host's text: it never names a file
            // outside the profile folder.
            if (IsBareFileName(list)) files.downloadLists.push_back(folder + list);
        }
    } else {
        // Here the list is named after the file, not after the profile's Name, so the two may
        // differ. A file name without the profile extension yields no list.
        std::string tail = std::string(".") + Flavor::kProfileExtension;
        if (EndsWithNoCase(fileName, tail))
            files.downloadLists.push_back(folder + fileName.substr(0, fileName.size() - tail.size()) + ".DIR");
    }
    // The name may come from the profile record, where a slash is possible; such a name yields no
    // cache path at all.
    if (IsBareFileName(name)) {
        files.caches.push_back(folder + "cache/" + name + ".qvc");
        // The log scan keeps its cache in the data-files folder; when the
        // profile folder is another one, that cache goes too.
        std::string datfiles = TheEngine().DatfilesFolder();
        // When both folders are the same text the cache is already listed above, so it is not
        // added twice.
        if (!Flavor::kStream && !datfiles.empty() && datfiles != folder)
            files.caches.push_back(datfiles + "cache/" + name + ".qvc");
    }
    return files;
}

// Finds the value the host already holds for a profile, matching "Name.Extension" against the file
// name in any letter case. The first match wins; no match, a null array or the web engine gives 0.
uint32_t HostValueOf(const AnalysisProfile* const* profiles, uintptr_t count, const std::string& fileName) {
#if ZAN_FLAVOR_STREAM
    if (!profiles) return 0;
    for (uintptr_t i = 0; i < count; ++i) {
        const AnalysisProfile* profile = profiles[i];
        if (profile && qv::text::EqualsNoCase(FieldText(profile->Name) + "." + FieldText(profile->Extension), fileName))
            return profile->HostValue;
    }
#else
    (void)profiles;
    (void)count;
    (void)fileName;
#endif
    return 0;
}

std::optional<uint16_t> SetStringHostId(uint16_t setStringId) {
    for (const SetString& entry : kSetStrings)
        if (entry.setId == setStringId) return entry.hostId;
    return std::nullopt;
}

// Builds the text by which DomainList_AddProfile tells profiles apart: the base directory followed
// by the filters' domains, joined in list order with no separator. The same domains in another
// order therefore usually give another key.
std::string DomainKey(const AnalysisProfile& profile) {
    std::string key = FieldText(profile.HomePageBaseDir);
    for (const ProfileFilter* filter = profile.Filters; filter; filter = filter->Next) {
        for (const FilterString* entry = filter->MultiHomeDomain; entry; entry = entry->Next) {
            if (!entry->Text) continue;
            size_t length = std::strlen(entry->Text);
            // A text that would bring the key to the limit exactly is refused too, so appending
            // keeps it below the limit. The break leaves only the inner loop: a later filter with
            // a shorter text can still add to the key.
            if (key.size() + length >= kDomainKeyLimit) break;  // ends this filter's list
            key += entry->Text;
        }
    }
    return key;
}

ZAN_NAMESPACE_END

// --- Exports ---------------------------------------------------------------------

AnalysisProfile* ZAN_ReadProfile(const char* path, ZAN_ProfileDescriptionFn callback) {
    if (!path || !*path) return nullptr;
    return qv::Guarded(nullptr, [&]() -> AnalysisProfile* {
        // The smart pointer owns the record until release() below, so a failed read or an
        // exception in between frees it. After that the caller owns the profile.
        zan::ProfilePtr profile(AnalysisProfile_New());
        if (!profile) return nullptr;
        if (!zan::ReadProfileFile(path, profile.get())) return nullptr;
        // Called only after a successful read, and before the caller has the profile itself.
        if (callback) callback(profile->Description);
        return profile.release();
    });
}

AnalysisProfile* ZAN_GetSet(const char* fileName) {
    if (!fileName) return nullptr;
    return qv::Guarded(nullptr, [&]() -> AnalysisProfile* {
        if (!zan::IsBareFileName(fileName)) return nullptr;
        std::string path = zan::ProfileFolder() + fileName;
        // A path of exactly this size is refused as well, since it would leave no room for the
        // terminating zero.
        if (path.size() >= ANALYSISPROFILE_PATH_SIZE) return nullptr;
        return ZAN_ReadProfile(path.c_str(), nullptr);
    });
}

// Hands out one profile per call, owned by the caller, and null at the end. The listing is taken
// once at the first call, so a file added later is not seen until the next round. hostCount
// carries a number in a pointer-typed parameter and is cast back, never dereferenced.
AnalysisProfile* LogGetNextProfile(void* hostProfiles, void* hostCount, ZAN_ProfileDescriptionFn callback) {
    AnalysisProfile* next = qv::Guarded(nullptr, [&]() -> AnalysisProfile* {
        zan::ProfileEnumeration& e = zan::Enumeration();
        if (!e.open) {
            e.folder = zan::ProfileFolder();
            e.names = zan::ProfileFileNames(e.folder);
            e.next = 0;
            e.open = true;
        }
        while (e.next < e.names.size()) {
            // The position moves on before the read, so a file that cannot be read is passed over
            // instead of being tried again.
            const std::string& name = e.names[e.next++];
            std::string path = e.folder + name;
            AnalysisProfile* profile = ZAN_ReadProfile(path.c_str(), callback);
            if (!profile) continue;
#if ZAN_FLAVOR_STREAM
            // Run-time values the load must not carry, and the host's own
            // value of the profile it already holds under this name.
            profile->FastRefresh = 0;
            profile->FleetbaseConnection = nullptr;
            profile->HostValue = zan::HostValueOf(static_cast<AnalysisProfile* const*>(hostProfiles),
                                                  reinterpret_cast<uintptr_t>(hostCount), name);
#else
            (void)hostProfiles;
            (void)hostCount;
            (void)name;
#endif
            return profile;
        }
        return nullptr;
    });
    // The end of the folder, or a failure, ends the enumeration: the next
    // call starts again at the first profile.
    if (!next) qv::Guarded(zan::ResetProfileEnumeration);
    return next;
}

// Writing a profile leaves the change counter alone, so ZAN_QuerySetListChange does not report it.
uint16_t ZAN_PutSet(AnalysisProfile* profile) {
    return qv::Guarded(PROFILESET_FAILED,
                       [&] { return zan::WriteProfileFile(profile) ? PROFILESET_OK : PROFILESET_FAILED; });
}

// Returns PROFILESET_OK whatever happens, even for a refused name; the change counter and the
// trace are where the outcome shows. The last parameter is ignored.
uint16_t ZAN_DeleteSet(AnalysisProfile* profile, const char* fileName, int32_t deleteDatabase, int32_t) {
    // A refused name, or a profile file that cannot be deleted, changes
    // nothing; anything else counts as a change of the list, even a deletion
    // that failed part-way after the profile file was gone.
    bool changed = qv::Guarded(true, [&] {
        if (!fileName || !zan::IsBareFileName(fileName)) {
            qvTrace("ZAN_DeleteSet: \"%s\" is not a profile file name; nothing deleted", fileName ? fileName : "");
            return false;
        }
        std::string folder = zan::ProfileFolder();
        // The profile file goes first: while it cannot be deleted, nothing
        // of it is (its results database least of all).
        if (!zan::DeleteIfThere(folder + fileName)) {
            qvTrace("ZAN_DeleteSet: cannot delete \"%s\"; nothing deleted", fileName);
            return false;
        }
        // The database goes only when the caller passed the profile, the profile has one, and the
        // flag is exactly 1. That call has its own guard, so a failure in it does not keep the
        // lists and caches below from being deleted.
        if (profile && profile->FleetbaseFlag && deleteDatabase == 1) ZAN_DeleteRealtimeDatabase(profile);
        zan::SetFiles files = zan::SetFilesOf(profile, folder, fileName);
        for (const std::string& list : files.downloadLists)
            zan::DeleteFtpDownloadList(qv::fs::ResolvePath(list).c_str());
        for (const std::string& cache : files.caches) zan::DeleteIfThere(cache);
        return true;
    });
    // Guarded separately because the deletion's guard has already ended, and reaching the engine
    // state could itself fail.
    if (changed) qv::Guarded([] { ++zan::SetState().changeCounter; });
    return PROFILESET_OK;
}

// counter is both input and output: the host passes the value it got last time. If it holds 5 and
// a deletion made it 6, the call stores 6 and sets changed to 1; the next call finds them equal
// and sets 0.
uint16_t ZAN_QuerySetListChange(int32_t* counter, int32_t* changed, int32_t) {
    if (!counter || !changed) return PROFILESET_FAILED;
    return qv::Guarded(PROFILESET_FAILED, [&] {
        int32_t now = zan::SetListChangeCounter();
        if (*counter == now) {
            *changed = 0;
        } else {
            *counter = now;
            *changed = 1;
        }
        return PROFILESET_OK;
    });
}

// The buffer must hold PROFILESET_STRING_SIZE characters, as the last parameter is not consulted.
// Id 561 maps to host string 5682; id 16 has no row and gives "Unknown StringID=10", the id being
// printed in hexadecimal.
uint16_t ZAN_GetSetString(uint16_t id, char* out, int32_t) {
    if (!out) return PROFILESET_OK;
    bool found = qv::Guarded(false, [&] {
        if (std::optional<uint16_t> hostId = zan::SetStringHostId(id)) {
            const char* text = zan::LoadResourceString(*hostId);
            if (text && *text && std::strcmp(text, zan::kNotFound) != 0) {
                QVUI_BufCopy(out, text, PROFILESET_STRING_SIZE);
                return true;
            }
        }
        return false;
    });
    if (!found) std::snprintf(out, PROFILESET_STRING_SIZE, "Unknown StringID=%x", static_cast<unsigned>(id));
    return PROFILESET_OK;
}

namespace {

#if !ZAN_FLAVOR_STREAM
// The incremental update's run of one period: database-update mode, no
// output, no report definition.
zan::ReportRun* CreateUpdateRun(AnalysisProfile* profile, const char* profileFile, const char* title,
                                int16_t rangeKind, uint32_t start, uint32_t end, uint16_t* status) {
    zan::ReportRunRequest request;
    request.profile = profile;
    request.profileFile = profileFile;
    request.rangeKind = rangeKind;
    request.start = start;
    request.end = end;
    request.mode = zan::kRunModeDatabaseUpdate;
    request.title = title;
    request.helpCards = 1;
    return zan::CreateReportRun(request, status);
}
#endif

// How the update makes and ends its run: the web engine's report run; the
// streaming-media engine makes its own.
zan::UpdateRunHooks UpdateRuns() {
    // In the streaming-media build the hooks stay as default-constructed.
    zan::UpdateRunHooks runs;
#if !ZAN_FLAVOR_STREAM
    runs.create = &CreateUpdateRun;
    runs.close = &zan::CloseReportRun;
#endif
    return runs;
}

}  // namespace

int32_t ZAN_UpdateRealtime(ZanRealtimeHost* host, AnalysisProfile* profile, ZAN_RealtimeProgressFn callback) {
    if (!profile) return REALTIME_UPDATE_FAILED;
    // A failed update asks for no further call either.
    return qv::Guarded(REALTIME_UPDATE_FAILED, [&] {
        // Set before any work so that each way out, an exception included, leaves the profile
        // marked as having nothing added unless the update says otherwise.
        profile->RealtimeNothingAdded = 1;
        zan::RealtimeProgressScope scope(callback);
        // A profile without a database or without realtime analysis is no error: the call reports
        // success with the flag still at 1.
        if (!profile->FleetbaseFlag || !profile->RealtimeAnalysis) return REALTIME_UPDATE_ADDED;
        // The profile record is packed: its field is written by value, never
        // through a pointer that may be misaligned.
        int32_t done = 1;
        int32_t result = zan::UpdateRealtimeDatabase(profile, host, &done, UpdateRuns());
        // Copied back before the abort check, so a cancelled update also leaves its own value in
        // the profile.
        profile->RealtimeNothingAdded = done;
        // A requested abort overrides whatever the update returned, success and failure alike.
        if (zan::TheEngine().AbortRequested()) return REALTIME_UPDATE_CANCELLED;
        return result;
    });
}

void ZAN_DeleteRealtimeDatabase(AnalysisProfile* profile) {
    qv::Guarded([&] {
        if (!profile || !profile->FleetbaseFlag) return;
        zan::DeleteFleetbaseDatabase(profile);
    });
}

// The handle is a StrMap under an opaque type, which the other DomainList functions cast back. The
// caller must pass it to DomainList_End to free it.
DomainListHandle* DomainList_Begin(void) {
    return qv::Guarded(nullptr, [] { return reinterpret_cast<DomainListHandle*>(zan::StrMap_New()); });
}

int32_t DomainList_AddProfile(DomainListHandle* list, const AnalysisProfile* profile) {
    if (!list || !profile) return 0;
    return qv::Guarded(0, [&] {
        auto* map = reinterpret_cast<zan::StrMap*>(list);
        std::string key = zan::DomainKey(*profile);
        // Only new keys are inserted, so the count is of distinct keys: three profiles of which
        // two share a key count as 2. A key already present still returns 1, because 0 means a
        // null argument or a failure.
        if (!zan::StrMap_Contains(map, key.c_str())) zan::StrMap_Insert(map, key.c_str(), nullptr);
        return 1;
    });
}

int32_t DomainList_Count(DomainListHandle* list) {
    return qv::Guarded(0, [&] {
        return static_cast<int32_t>(zan::StrMap_Count(reinterpret_cast<zan::StrMap*>(list)));
    });
}

void DomainList_End(DomainListHandle* list) {
    qv::Guarded([&] {
        auto* map = reinterpret_cast<zan::StrMap*>(list);
        // The entries were stored with null values, so no function to free values is passed. The
        // map must be emptied before it is freed, and the handle is invalid afterwards.
        zan::StrMap_Clear(map, nullptr);
        zan::StrMap_Free(map);
    });
}
