/*
 * Finds the time span and total size of a profile's logs and stores them in the profile. The full
 * scan builds a file list, reads it through the time cache and, when the date order is open,
 * retries with other orders; the fast refresh reads only under narrower conditions and then widens
 * the span with that of the results database. Both depend on the date order selected through
 * SetLogDateOrder, which has to be set before a scan and is set again afterwards.
 */
#include "logsource/ProfileLogScan.h"

#include <cstring>

#include "foundation/Engine.h"
#include "foundation/LayerHooks.h"
#include "logsource/CompressedLog.h"
#include "logsource/FileInfo.h"
#include "logsource/LogSourcePath.h"
#include "qv/ExportGuard.h"
#include "zanthor/ConfigCache.h"
#include "zanthor/LogList.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The zero defaults matter: a fresh value stands for "nothing found", and FastRefreshTest stores
// one to clear the profile's fields.
struct ScanTimesResult {
    int result = 0;
    int bad = 0;
    uint32_t first = 0;
    uint32_t last = 0;
    int32_t totalKB = 0;
};

// Reads with the date order selected last, so callers call SetLogDateOrder first. A nonzero
// stopAtFirstBad suits a retry, which is worthless once one log fails.
ScanTimesResult Scan(FileInfo* list, int stopAtFirstBad, const char* cachePath) {
    ScanTimesResult r;
    // The readers detect each log's line format; the date order is the
    // parsers' selector.
    r.result = FileInfo_ScanTimes(list, 0, stopAtFirstBad, &r.first, &r.last, &r.totalKB, &r.bad, cachePath);
    return r;
}

// Overwrites all three fields, zeros included, so no value of an earlier scan survives.
void TakeTimes(AnalysisProfile* profile, const ScanTimesResult& r) {
    profile->FirstRecordTime.Seconds = r.first;
    profile->LastRecordTime.Seconds = r.last;
    profile->TotalLogSizeKB = r.totalKB;
}

// The span of the profile's results database, or 0 and 0 without one.
void StoredTimeRange(AnalysisProfile* profile) {
    // The hook is optional; without it both times become 0, which the callers read as no stored
    // span.
    if (auto range = TheLayerHooks().storedTimeRange) {
        range(profile);
        return;
    }
    profile->FleetbaseFirstTime = 0;
    profile->FleetbaseLastTime = 0;
}

bool IsPlainLog(const FileInfoEntry* entry) {
    const char* path = entry->path;
    size_t marker = std::strlen(kArchiveMemberMarker);
    // A path carrying the archive member marker is turned down by its prefix alone, before its
    // file type is asked for.
    if (std::strncmp(path, kArchiveMemberMarker, marker) == 0) return false;
    return GetCompressedFileType(path) == kPlainLog;
}

}  // namespace

// Any value other than 1 or 2 takes the default order. DateOrder 2, for instance, gives 10, 8, 9,
// so a scan that failed under the system's order is retried with 8 and then 9.
void DateOrderAttempts(int dateOrder, int32_t codes[3]) {
    switch (dateOrder) {
        case 1:
            codes[0] = 9, codes[1] = 8, codes[2] = 10;
            break;
        case 2:
            codes[0] = 10, codes[1] = 8, codes[2] = 9;
            break;
        default:
            codes[0] = 8, codes[1] = 9, codes[2] = 10;
            break;
    }
}

int ScanProfileLogFiles(void* hostContext, AnalysisProfile* profile, ServerList* serverList) {
    (void)hostContext;
    if (!profile) return kScanNoTimes;
    std::string cachePath = ProfileTimeCachePath(profile->Name);
    ConfigCache_Open(cachePath.c_str());
    bool tookTimes = false;
    int buildResult = 0;
    {
        // The inner block ends the built list's life before the date order is put back and the
        // cache closed.
        ScopedLogList built(profile);
        buildResult = FileInfo_Build(profile->Name, profile->ODBCDataSource, serverList, built.get(), 1,
                                     &NormalizeLogPathCallback);
        if (built->entryCount) {
            // An answer of 1 means the profile's own order was accepted; bad logs then lead to no
            // retries.
            bool decided = SetLogDateOrder(profile->LogFileFormat) == 1;
            FileInfo_Copy(&profile->LogFiles, built.get());
            profile->LogFiles.profile = profile;
            // The problem file as it stood: an attempt that reads every log
            // takes back what the failed first attempt recorded.
            ServerList& servers = profile->Servers;
            int32_t corruptBefore = servers.Corrupt;
            char fileBefore[SERVERLIST_CORRUPT_FILE_SIZE];
            std::memcpy(fileBefore, servers.CorruptFile, sizeof fileBefore);

            // This scan goes on past bad logs, because its times are the ones kept when no retry
            // succeeds.
            ScanTimesResult first = Scan(built.get(), 0, cachePath.c_str());
            const ScanTimesResult* taken = &first;
            // Declared outside the loop because taken may point to it until TakeTimes has run.
            ScanTimesResult retry;
            if (first.bad && !decided) {
                int32_t codes[3];
                DateOrderAttempts(TheEngine().Dates().DateOrder, codes);
                // Starts at 1 since the first scan already stood for codes[0]. With DateOrder 1
                // the codes are 9, 8, 10, so 8 and then 10 are tried.
                for (int i = 1; i < 3; ++i) {
                    SetLogDateOrder(codes[i]);
                    retry = Scan(built.get(), 1, cachePath.c_str());
                    // One bad log is enough to reject an order, even if times were found in
                    // others.
                    if (retry.result && !retry.bad) {
                        taken = &retry;
                        profile->LogFileFormat = codes[i];
                        servers.Corrupt = corruptBefore;
                        std::memcpy(servers.CorruptFile, fileBefore, sizeof fileBefore);
                        ZAN_UpdateZanthEntry(profile);
                        break;
                    }
                }
            }
            TakeTimes(profile, *taken);
            tookTimes = true;
        }
        // Runs with or without log entries, since the answer below depends on the stored span when
        // no times were taken.
        StoredTimeRange(profile);
    }
    int result = 1;
    if (!tookTimes) {
        profile->FirstRecordTime.Seconds = 0;
        profile->LastRecordTime.Seconds = 0;
        profile->TotalLogSizeKB = 0;
        // A file taken without giving an entry (an archive of folders only)
        // must not read as times found.
        if (profile->FleetbaseFirstTime == 0 && profile->FleetbaseLastTime == 0)
            result = (buildResult & ~kListFileTaken) | kScanNoTimes;
    }
    // A log that could not be read is said whatever else was read.
    result |= buildResult & kListUnreadable;
    // Failed retries leave the last code tried selected, such as 10 after 9 and 10 both failed;
    // this returns to the profile's own value.
    SetLogDateOrder(profile->LogFileFormat);
    ConfigCache_CloseAll();
    return result;
}

// A null profile keeps the kScanNoTimes answer in both engines, as the streaming step needs the
// profile's fields.
int AnalysisProfile_ScanLogFiles(void* hostContext, AnalysisProfile* profile, ServerList* serverList) {
    int result = ScanProfileLogFiles(hostContext, profile, serverList);
#if ZAN_FLAVOR_STREAM
    // The streaming-media engine answers whether the profile is usable: a
    // first record time found, or a known span of its logs.
    if (profile) {
        const bool usable =
            profile->FirstRecordTime.Seconds || profile->FleetbaseFirstTime || profile->FleetbaseLastTime;
        // Reduces the answer to 0 or 1 plus the unreadable bit; the other build bits are dropped.
        result = (usable ? 1 : 0) | (result & kListUnreadable);
    }
#endif
    return result;
}

// The profile must not be null; LogFastRefresh tests it beforehand.
int FastRefreshTest(AnalysisProfile* profile) {
    SetLogDateOrder(profile->LogFileFormat);
    int answer = 0;
    {
        ScopedLogList temp(profile);
        FileInfo_Build(profile->Name, profile->ODBCDataSource, &profile->Servers, temp.get(), 0,
                       &NormalizeLogPathCallback);
        FileInfo& list = *temp;
        if (list.entryCount) {
            int32_t totalKB = 0;
            const FileInfoEntry* earliest = nullptr;
            const FileInfoEntry* latest = nullptr;
            for (uint32_t i = 0; i < list.entryCount; ++i) {
                const FileInfoEntry* entry = list.entries[i];
                // Sizes round up per file: 1 byte counts as 1 KB, 1024 bytes as 1 and 1025 as 2.
                totalKB += static_cast<int32_t>((entry->size + 1023) / 1024);
                // An entry without a modification time still counts towards the size, but its 0
                // would otherwise win as the earliest.
                if (entry->modTime == 0) continue;
                if (!earliest || entry->modTime < earliest->modTime) earliest = entry;
                if (!latest || entry->modTime > latest->modTime) latest = entry;
            }
            // This total stands when the scan below is not run; the profile's record times then
            // stay as they were.
            profile->TotalLogSizeKB = totalKB;
            if (earliest && latest && IsPlainLog(earliest) && IsPlainLog(latest)) {
                std::string cachePath = ProfileTimeCachePath(profile->Name);
                ConfigCache_Open(cachePath.c_str());
                ScanTimesResult r = Scan(&list, 0, cachePath.c_str());
                // A scan without a result is replaced by zeros, which clears the times and also
                // the total stored above.
                if (!r.result) r = ScanTimesResult{};
                TakeTimes(profile, r);
                // Closes only this profile's cache, where the full scan closes every held
                // configuration file.
                ConfigCache_Close(cachePath.c_str());
                answer = r.result;
            }
        }
    }
    // Leaves no date order selected, whatever the profile's own is.
    SetLogDateOrder(0);
    return answer;
}

ZAN_NAMESPACE_END

int32_t LogFastRefresh(AnalysisProfile* profile, int32_t ignored1, int32_t ignored2,
                       ZAN_ProfileDescriptionFn callback) {
    (void)ignored1, (void)ignored2;
    if (!profile) return 1;
    qv::Guarded([&] {
        if (callback) callback(profile->Description);
        int32_t protocol = ServerList_GetProtocol(&profile->Servers);
        profile->FastRefresh = zan::FastRefreshTest(profile) != 0 ? 1 : 0;
        uint16_t flags = profile->LogFiles.sourceFlags;
        // Archive, database, FTP and HTTP sources turn the fast refresh off even when the test
        // succeeded.
        if ((flags & (FILEINFO_SOURCE_ZIP | FILEINFO_SOURCE_GZIP | FILEINFO_SOURCE_ODBC)) || protocol == 1 ||
            protocol == 2)
            profile->FastRefresh = 0;
        profile->LogSourceFlags = static_cast<uint16_t>(
            flags | (protocol == 1 ? PROFILE_SOURCE_FTP : 0) | (protocol == 2 ? PROFILE_SOURCE_HTTP : 0));
        zan::StoredTimeRange(profile);
        uint32_t first = profile->FirstRecordTime.Seconds, last = profile->LastRecordTime.Seconds;
        // The stored span can only widen the one found: a first time of 1000 with a stored 900
        // becomes 900, while a stored 1100 changes nothing. A time of 0 stays 0.
        if (first && profile->FleetbaseFirstTime && profile->FleetbaseFirstTime < first)
            profile->FirstRecordTime.Seconds = profile->FleetbaseFirstTime;
        if (last && profile->FleetbaseLastTime && profile->FleetbaseLastTime > last)
            profile->LastRecordTime.Seconds = profile->FleetbaseLastTime;
    });
    // The answer is 1 whatever happened; the outcome is read from the profile's FastRefresh field.
    return 1;
}
