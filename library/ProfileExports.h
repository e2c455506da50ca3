// The engine's side of the profile-level calls of include/zanthor/ProfileSet.h
// (ZAN_ReadProfile, ZAN_GetSet, LogGetNextProfile, ZAN_PutSet, ZAN_DeleteSet,
// ZAN_QuerySetListChange, ZAN_GetSetString, ZAN_UpdateRealtime,
// ZAN_DeleteRealtimeDatabase, DomainList_*). The exported C functions are the
// interface the rest of the engine uses too; this header adds what they are
// built from.
//
// State, kept by the library's engine object: the set-list change counter
// (PROFILESET_COUNTER_AT_LOAD at load, one more per ZAN_DeleteSet) and the
// enumeration of LogGetNextProfile. Both are used from the host's thread
// only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Flavor.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ProfileSet.h"

ZAN_NAMESPACE_BEGIN

// True when name is a bare file name: not empty, no '/' or '\', not "." or
// "..". Names of profile files, download lists and caches built from outside
// texts must pass it before they reach the file system.
bool IsBareFileName(const std::string& name);

// The set-list change counter as it stands.
int32_t SetListChangeCounter();

// The names of the profile files of folder ("*." + the flavour's extension,
// the extension in any case; regular files only), sorted.
std::vector<std::string> ProfileFileNames(const std::string& folder);

// Forgets an enumeration left unfinished, so the next LogGetNextProfile
// starts from the first profile.
void ResetProfileEnumeration();

// The files ZAN_DeleteSet deletes besides the profile file itself, in the
// profile folder: the download lists (first) and the log-time caches.
struct SetFiles {
    std::vector<std::string> downloadLists;
    std::vector<std::string> caches;
};
SetFiles SetFilesOf(const AnalysisProfile* profile, const std::string& folder, const std::string& fileName);

// The host value of the profile of the host's array whose Name "."
// Extension equals fileName (without regard to ASCII case; the first one
// wins), or 0. Only the
// streaming-media engine's profiles carry one; the web engine answers 0.
uint32_t HostValueOf(const AnalysisProfile* const* profiles, uintptr_t count, const std::string& fileName);

// The host string id paired with a set string id, or nullopt.
std::optional<uint16_t> SetStringHostId(uint16_t setStringId);

// The domain key of a profile (see DomainList_AddProfile).
std::string DomainKey(const AnalysisProfile& profile);
// Longest domain key: entries are appended while the key stays below this.
inline constexpr size_t kDomainKeyLimit = 1040;

ZAN_NAMESPACE_END
