#include "logsource/FileInfo.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/Engine.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeFunctions.h"
#include "logsource/CharacterizeHooks.h"
#include "logsource/CompressedLog.h"
#include "logsource/LogFileEnd.h"
#include "logsource/LogFormat.h"
#include "logsource/LogMerge.h"
#include "logsource/LogSourceHandle.h"
#include "logsource/OdbcLogSource.h"
#include "logsource/RefererAgentLog.h"
#include "logsource/W3CReader.h"
#include "logsource/zanrec.h"
#include "platform/fs/Path.h"
#include "platform/text/Ascii.h"
#include "zanthor/ConfigCache.h"
#include "zanthor/ServerList.h"

ZAN_NAMESPACE_BEGIN

namespace {

// Parse windows: a log's first and last record are looked for within 32768
// bytes of where the search starts; a record of a range within 100000.
constexpr uint32_t kScanWindow = 32768;
constexpr uint32_t kRecordWindow = 100000;
// The search for a log's last record steps back at most this far from its
// end.
constexpr uint64_t kLastRecordReach = 100000;
// The bytes before a log's last record in which a later record is looked
// for (a server writes a line when its request ends, stamped when it began).
constexpr uint64_t kLatestTimeReach = 65536;

// What the log-file lists of an engine share: the count of logs scanned and
// the two lookups that tests may replace.
struct LogListState {
    uint64_t logsScanned = 0;
    OdbcSourceLoader odbcLoader = &LoadODBCLogSource;
    UnpackedOriginLookup originLookup = &LookupUnpackedOrigin;
};

LogListState& Lists() { return TheEngine().State<LogListState>(); }

using qv::text::AsciiUpper;
using qv::text::Trim;

// Modification time and size of a file; false when it cannot be read.
bool FileStatus(const std::string& path, int32_t* modTime, uint64_t* size) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    if (modTime) *modTime = static_cast<int32_t>(st.st_mtime);
    if (size) *size = static_cast<uint64_t>(st.st_size);
    return true;
}

// The path of an entry on disk (without the archive marker).
std::string DiskPath(const char* path) {
    size_t n = std::strlen(kArchiveMemberMarker);
    if (std::strncmp(path, kArchiveMemberMarker, n) == 0) return path + n;
    return path;
}

bool IsOdbcPath(const char* path) { return qv::text::StartsWithNoCase(path, "odbc:"); }

void SetProblemFile(FileInfo* fileInfo, ServerList* fallback, const std::string& path, bool onlyFirst) {
    ServerList* list = fileInfo->profile ? &fileInfo->profile->Servers : fallback;
    if (!list) return;
    if (onlyFirst && list->CorruptFile[0] != '\0') return;
    ServerList_SetCorruptFile(list, path.c_str());
    ServerList_SetCorruptFlag(list, 1);
}

// --- Time cache --------------------------------------------------------------

// Where an entry's times are kept: the section and the file whose
// modification time validates it.
struct CacheKey {
    std::string section;
    std::string statPath;      // empty: no file (an ODBC source; ModTime 0)
    std::string sizePath;      // the file whose size FileSize holds; empty: none
    std::string archiveSection;  // the archive's own section for a member
};

CacheKey CacheKeyOf(const FileInfoEntry& entry) {
    CacheKey key;
    if (IsOdbcPath(entry.path)) {
        key.section = entry.displayPath;
        return key;
    }
    std::string archive, member;
    bool isMember = std::strncmp(entry.path, kArchiveMemberMarker, std::strlen(kArchiveMemberMarker)) == 0;
    UnpackedOriginLookup originLookup = Lists().originLookup;
    if (isMember && originLookup && originLookup(entry.path, &archive, &member) && !archive.empty()) {
        key.section = archive + "|" + member;
        key.statPath = archive;
        key.sizePath = DiskPath(entry.path);
        key.archiveSection = archive;
        return key;
    }
    key.section = entry.displayPath;
    key.statPath = DiskPath(entry.path);
    key.sizePath = key.statPath;
    return key;
}

// A file's modification time (whole seconds and the nanoseconds the file
// system keeps beyond them) and its size; all 0 when it cannot be read.
struct FileStamp {
    int32_t seconds = 0;
    int64_t nanoseconds = 0;
    uint64_t size = 0;
};

FileStamp CurrentStamp(const std::string& statPath) {
    FileStamp stamp;
    struct stat st;
    if (statPath.empty() || ::stat(statPath.c_str(), &st) != 0) return stamp;
    stamp.seconds = static_cast<int32_t>(st.st_mtim.tv_sec);
    stamp.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    stamp.size = static_cast<uint64_t>(st.st_size);
    return stamp;
}

struct CachedTimes {
    uint32_t first = 0;
    uint32_t last = 0;
    uint64_t size = 0;
};

// A whole unsigned decimal key of the cache (sizes above 2 GB included);
// false when it is missing or not a number.
bool CachedNumber(const char* cachePath, const char* key, const std::string& section, uint64_t* value) {
    const char* text = nullptr;
    if (!ConfigCache_GetString(cachePath, key, &text, section.c_str()) || !text) return false;
    std::string digits(Trim(text));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 19)
        return false;
    *value = std::strtoull(digits.c_str(), nullptr, 10);
    return true;
}

// The times of a valid section: it exists, it holds both record times, and
// the file it describes is unchanged: the same modification time in whole
// seconds and, where the section keeps them (`ModTimeNs`; sections written
// before lack it), in nanoseconds, and the same size of the file at sizePath
// (`FileSize`; an archive's own section keeps 0 there and is judged by its
// modification time alone). A log appended to within the second of its last
// scan is read again.
bool ReadCachedTimes(const char* cachePath, const std::string& section, const std::string& statPath,
                     const std::string& sizePath, CachedTimes* out) {
    if (!cachePath || !ConfigCache_IsOpen(cachePath)) return false;
    if (!ConfigCache_SelectSection(cachePath, section.c_str())) return false;
    int modTime = 0, first = 0, last = 0;
    ConfigCache_GetInt(cachePath, "ModTime", &modTime, section.c_str());
    const FileStamp now = CurrentStamp(statPath);
    if (modTime != now.seconds) return false;
    uint64_t nanoseconds = 0;
    if (CachedNumber(cachePath, "ModTimeNs", section, &nanoseconds) &&
        nanoseconds != static_cast<uint64_t>(now.nanoseconds))
        return false;
    uint64_t size = 0;
    if (!CachedNumber(cachePath, "FileSize", section, &size)) size = 0;
    if (size != 0 && !sizePath.empty() &&
        size != (sizePath == statPath ? now.size : CurrentStamp(sizePath).size))
        return false;
    ConfigCache_GetInt(cachePath, "FirstRecordTime", &first, section.c_str());
    ConfigCache_GetInt(cachePath, "LastRecordTime", &last, section.c_str());
    if (first == 0 || last == 0) return false;
    out->first = static_cast<uint32_t>(first);
    out->last = static_cast<uint32_t>(last);
    out->size = size;
    return true;
}

void WriteCachedTimes(const char* cachePath, const std::string& section, const FileStamp& stamp, uint32_t first,
                      uint32_t last, uint64_t size) {
    ConfigCache_AddSection(cachePath, section.c_str());
    ConfigCache_SetInt(cachePath, "ModTime", stamp.seconds, section.c_str());
    ConfigCache_SetInt(cachePath, "ModTimeNs", stamp.nanoseconds, section.c_str());
    ConfigCache_SetInt(cachePath, "FirstRecordTime", first, section.c_str());
    ConfigCache_SetInt(cachePath, "LastRecordTime", last, section.c_str());
    ConfigCache_SetInt(cachePath, "FileSize", static_cast<int64_t>(size), section.c_str());
}

// Whether a listed file may hold records of the profile's span, by its
// cached times.
bool MayBelong(const FileInfo* fileInfo, const char* cachePath, const std::string& path) {
    const AnalysisProfile* profile = fileInfo->profile;
    if (!profile) return true;
    uint32_t profileFirst = profile->FirstRecordTime.Seconds;
    uint32_t profileLast = profile->LastRecordTime.Seconds;
    if (profileFirst == 0 && profileLast == 0) return true;
    CachedTimes cached;
    if (!ReadCachedTimes(cachePath, path, path, path, &cached)) return true;
    uint32_t offset = static_cast<uint32_t>(LocalZoneOffset());
    if (profileLast - offset < cached.first) return false;
    if (cached.last < profileFirst - offset) return false;
    return true;
}

// --- Building ----------------------------------------------------------------

struct BuildContext {
    FileInfo* fileInfo;
    ServerList* serverList;
    const char* profileName;
    std::string cachePath;
    int unpack;
};

void AddUnpacked(BuildContext& ctx, const std::vector<UnpackedLog>& list, uint16_t serverIndex) {
    for (const UnpackedLog& item : list)
        FileInfo_AddEntry(ctx.fileInfo, item.path.c_str(), item.modTime, item.size, serverIndex);
}

// The host's cancel flag.
bool Cancelled() {
    const int32_t* flag = TheEngine().CancelFlag();
    return flag && *flag != 0;
}

void ReloadArchiveRegistry(const char* profileName) {
    std::string registry = GetZipWorkFolder(profileName);
    if (registry.empty()) return;
    registry += kZipRegistryName;
    if (ConfigCache_IsOpen(registry.c_str())) ConfigCache_Open(registry.c_str());
}

// Expands one pattern; answers its result bits.
int ExpandPattern(BuildContext& ctx, const std::string& rawPattern, uint16_t serverIndex) {
    std::string pattern = rawPattern;
    size_t lead = pattern.find_first_not_of(" \t");
    pattern = lead == std::string::npos ? std::string() : pattern.substr(lead);
    if (pattern.empty()) return kListNothingFound;
    size_t cut = pattern.find_last_of("\\/:");
    std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
    std::string namePattern = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    if (namePattern.empty()) return kListNothingFound;

    std::string diskFolder = folder.empty() ? std::string() : qv::fs::ResolvePath(folder);
    if (!diskFolder.empty() && diskFolder.back() != '/') diskFolder += '/';
    std::vector<std::string> names;
    if (namePattern.find_first_of("*?") == std::string::npos) {
        std::string resolved = qv::fs::ResolvePath(folder + namePattern);
        size_t slash = resolved.find_last_of('/');
        if (qv::fs::Exists(resolved)) names.push_back(slash == std::string::npos ? resolved : resolved.substr(slash + 1));
    } else {
        DIR* dir = ::opendir(diskFolder.empty() ? "." : diskFolder.c_str());
        if (dir) {
            while (struct dirent* item = ::readdir(dir)) {
                if (!std::strcmp(item->d_name, ".") || !std::strcmp(item->d_name, "..")) continue;
                if (MatchFileNamePattern(namePattern.c_str(), item->d_name)) names.emplace_back(item->d_name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
    }
    if (names.empty()) return kListNothingFound;

    int result = 0;
    for (const std::string& name : names) {
        std::string path = diskFolder + name;
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) {
            result |= kListNothingFound;
        } else if (S_ISDIR(st.st_mode)) {
            result |= kListNothingFound;
        } else if (!S_ISREG(st.st_mode)) {
            // A FIFO, a device or a socket is no log; it is never opened.
            result |= kListUnreadable;
            SetProblemFile(ctx.fileInfo, ctx.serverList, path, true);
        } else {
            int kind = GetCompressedFileType(path.c_str());
            if (!MayBelong(ctx.fileInfo, ctx.cachePath.c_str(), path)) {
                result |= kListCachedOut;
            } else if (kind == kZipArchive || kind == kGzipFile) {
                ctx.fileInfo->sourceFlags |= kind == kZipArchive ? FILEINFO_SOURCE_ZIP : FILEINFO_SOURCE_GZIP;
                bool ok = true;
                if (ctx.unpack) {
                    std::vector<UnpackedLog> list;
                    ok = kind == kZipArchive ? UnzipLogArchive(ctx.profileName, path.c_str(), list)
                                             : GunzipLogFile(ctx.profileName, path.c_str(), list);
                    if (ok) AddUnpacked(ctx, list, serverIndex);
                    ReloadArchiveRegistry(ctx.profileName);
                }
                if (ok) {
                    result |= kListFileTaken;
                } else if (!Cancelled()) {
                    // Not a log of the list: the scan says so.
                    result |= kListUnreadable;
                    SetProblemFile(ctx.fileInfo, ctx.serverList, path, true);
                }
            } else {
                result |= kListFileTaken;
                ctx.fileInfo->sourceFlags |= FILEINFO_SOURCE_PLAIN;
                FileInfo_AddEntry(ctx.fileInfo, path.c_str(), static_cast<int32_t>(st.st_mtime),
                                  static_cast<uint64_t>(st.st_size), serverIndex);
            }
        }
        if (!(result & kListFileTaken)) SetProblemFile(ctx.fileInfo, ctx.serverList, path, true);
    }
    return result;
}

// The paths of a server's path text: split at "|", blanks behind a "|"
// skipped (those in front of it stay).
std::vector<std::string> SplitPathText(const char* text) {
    std::vector<std::string> paths;
    std::string current;
    for (const char* p = text;; ++p) {
        if (*p == '|' || *p == '\0') {
            if (!current.empty()) paths.push_back(current);
            current.clear();
            if (*p == '\0') break;
            while (qv::text::IsBlank(p[1])) ++p;
        } else {
            current += *p;
        }
    }
    return paths;
}

// --- Reading -----------------------------------------------------------------

void FreeLookAhead(FileInfoEntry* entry) {
    ZanRecord_Free(entry->next);
    ZanRecord_Free(entry->second);
    ZanRecord_Free(entry->third);
    entry->next = entry->second = entry->third = nullptr;
    entry->nextState = 1;
    entry->secondState = entry->thirdState = 1;
}

// Reads one look-ahead record at currentOffset; answers its state. Inline
// into the refill, which runs once per record; the opening of a log reads
// its first three through ReadFirstOnes.
[[gnu::always_inline]] inline int16_t ReadOne(FileInfoEntry* entry, ZanRecord** slot) {
    *slot = nullptr;
    if (entry->currentOffset > entry->rangeEnd) return 1;
    // The parse attaches the line to the buffer the record last held.
    ZanRecord* record = ZanRecord_AllocKeepingLine();
    if (!record) return 1;
    int state = kNoMoreRecords;
    // A window without a record (a long stretch of damaged lines) does not
    // end the file while its range goes on: the search resumes behind it.
    do {
        uint64_t next = entry->currentOffset;
        state = ParseNextLogRecord(&entry->reader, entry->currentOffset, record, &next, kRecordWindow, 0);
        // Never stand still: a parser that consumed nothing ends the file.
        entry->currentOffset = next > entry->currentOffset ? next : entry->rangeEnd + 1;
        if (state == kRecordReady && entry->keepTo != 0 &&
            (record->tTime < entry->keepFrom || record->tTime > entry->keepTo))
            state = kNoMoreRecords;  // outside the range: read on
    } while (state == kNoMoreRecords && entry->currentOffset <= entry->rangeEnd && LogFile_IsOpen(&entry->reader));
    entry->linesUnreadable += entry->reader.linesUnreadable;
    entry->reader.linesUnreadable = 0;
    if (state == kLogReadFailed) entry->readFailed = true;
    if (state != kRecordReady) {
        ZanRecord_Free(record);
        return 1;
    }
    record->wServer = entry->serverIndex;
    *slot = record;
    return kRecordReady;
}

// The look-ahead of an entry just opened: its first three records.
[[gnu::noinline]] void ReadFirstOnes(FileInfoEntry* entry) {
    entry->nextState = static_cast<uint16_t>(ReadOne(entry, &entry->next));
    entry->secondState = ReadOne(entry, &entry->second);
    entry->thirdState = ReadOne(entry, &entry->third);
}

void CloseEntry(FileInfoEntry* entry) {
    FreeLookAhead(entry);
    LogFile_Close(&entry->reader);
}

// Opens one entry for the range; true when it holds records of it.
bool OpenEntry(FileInfoEntry* entry, uint32_t startTime,
               uint32_t endTime, int* cancelOut, LogFilePoll poll) {
    entry->rangeStart = entry->rangeEnd = 0;
    entry->firstRecordTime = entry->lastRecordTime = 0;
    entry->keepFrom = entry->keepTo = 0;
    entry->currentOffset = 0;
    entry->readFailed = false;
    entry->linesUnreadable = 0;
    FreeLookAhead(entry);
    entry->sameTimeCount = 0;
    entry->sameTimeValue = 0;
    LogFile_Close(&entry->reader);
    if (!LogFile_Open(&entry->reader, entry->path, 0, kLogAccessRandom)) return false;
    if (entry->reader.size == 0) {
        LogFile_Close(&entry->reader);
        return false;
    }
    ZanRecord* first = nullptr;
    ZanRecord* last = nullptr;
    uint64_t rangeStart = 0, rangeEnd = 0, lastOffset = 0;
    uint32_t firstTime = 0, lastTime = 0;
    bool ok = LogFile_ReadFirstRecord(&entry->reader, &first, nullptr) &&
              LogFile_ReadLastRecord(&entry->reader, &last, &lastOffset) &&
              LogFile_FindTimeRange(&entry->reader, startTime, endTime, &rangeStart, &rangeEnd, &firstTime,
                                    &lastTime, cancelOut, poll);
    uint32_t fileFirst = first ? first->tTime : 0, fileLast = last ? last->tTime : 0;
    ZanRecord_Free(first);
    ZanRecord_Free(last);
    LogFile_Close(&entry->reader);
    if (!ok) return false;
    if (!LogFile_Open(&entry->reader, entry->path, 0, kLogAccessSequential)) return false;
    entry->currentOffset = entry->rangeStart = rangeStart;
    entry->rangeEnd = rangeEnd;
    // A range that takes the log's last record runs to the log's end: the
    // lines behind that record that cannot be read are counted too (the
    // streaming-media engine's count of unreadable lines).
    if constexpr (Flavor::kStream)
        if (rangeEnd == lastOffset) entry->rangeEnd = entry->reader.size;
    entry->firstRecordTime = firstTime;
    entry->lastRecordTime = lastTime;
    if (fileLast != 0 && fileLast < fileFirst) {
        entry->keepFrom = startTime;
        entry->keepTo = endTime;
    }
    int synced = 0;
    if constexpr (Flavor::kStream)
        synced = W3C_ReparseRecord(&entry->reader, rangeStart, rangeEnd, cancelOut, poll);
    else
        synced = LogFile_W3CSyncAtOffset(&entry->reader, rangeStart, rangeEnd, cancelOut, poll);
    if (!synced) {
        LogFile_Close(&entry->reader);
        return false;
    }
    // The lines the sync read were probes: the range's reading counts its own.
    entry->reader.linesUnreadable = 0;
    // The streaming-media engine keeps no characterization statistics: its
    // logs are not registered.
    if constexpr (!Flavor::kStream) {
        if (CharacterizeListener* listener = TheCharacterizeListener())
            listener->AddLogFile(entry->displayPath.c_str(), entry->serverIndex, entry->reader.size, fileFirst,
                                 fileLast);
    }
    ReadFirstOnes(entry);
    entry->nextOutOfOrder = false;
    entry->orderTime = entry->next ? entry->next->tTime : 0;
    if (entry->nextState == kRecordReady) return true;
    CloseEntry(entry);
    return false;
}

// Refills an entry's look-ahead after its next record went out: the slots
// shift up and a new third record is read. The record that becomes `next`
// (S) is judged against the latest time handed on in order (R) and the
// record behind it (U): S is out of order when it lies more than 30 seconds
// before R, or more than 30 seconds after R and after U (a lone jump forward
// that the following record does not confirm). Such a record is counted and
// handed on all the same; only a record in order moves R on, so one wild
// time never makes its well-ordered neighbours look out of order.
void Refill(FileInfoEntry* entry) {
    entry->next = entry->second;
    entry->nextState = static_cast<uint16_t>(entry->secondState);
    entry->second = entry->third;
    entry->secondState = entry->thirdState;
    entry->third = nullptr;
    entry->thirdState = 1;
    if (entry->secondState == kRecordReady) entry->thirdState = ReadOne(entry, &entry->third);
    entry->nextOutOfOrder = false;
    ZanRecord* s = entry->next;
    if (!s) return;
    const uint32_t r = entry->orderTime;
    int32_t fromR = static_cast<int32_t>(s->tTime - r);
    bool late = fromR < -kOutOfOrderTolerance;
    bool loneJump = fromR > kOutOfOrderTolerance && entry->second &&
                    static_cast<int32_t>(s->tTime - entry->second->tTime) > kOutOfOrderTolerance;
    if (late || loneJump) {
        entry->nextOutOfOrder = true;
        if constexpr (!Flavor::kStream) {
            if (CharacterizeListener* listener = TheCharacterizeListener())
                listener->CountOutOfOrder(entry->displayPath.c_str(), s->tTime);
        }
    } else if (fromR > 0) {
        entry->orderTime = s->tTime;
    }
}

}  // namespace


OdbcSourceLoader SetOdbcSourceLoader(OdbcSourceLoader loader) {
    OdbcSourceLoader old = Lists().odbcLoader;
    Lists().odbcLoader = loader ? loader : &LoadODBCLogSource;
    return old;
}

UnpackedOriginLookup SetUnpackedOriginLookup(UnpackedOriginLookup lookup) {
    UnpackedOriginLookup old = Lists().originLookup;
    Lists().originLookup = lookup ? lookup : &LookupUnpackedOrigin;
    return old;
}

bool MatchFileNamePattern(const char* pattern, const char* name) {
    // Iterative match with back-tracking to the last "*".
    const char* p = pattern;
    const char* n = name;
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*n) {
        if (*p == '*') {
            star = p++;
            resume = n;
        } else if (*p == '?' || (*p && qv::text::AsciiLower(*p) == qv::text::AsciiLower(*n))) {
            ++p;
            ++n;
        } else if (star) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    if (*p == '\0') return true;
    // A final ".*" matches a name without extension too.
    return std::strcmp(p, ".*") == 0 && std::strchr(name, '.') == nullptr;
}

std::string ProfileTimeCachePath(const char* profileName) {
    return TheEngine().DatfilesFolder() + "cache/" + (profileName ? profileName : "") + ".qvc";
}

std::string OdbcDisplayPath(const std::string& source) {
    std::string text = qv::text::StartsWithNoCase(source, "odbc:") ? source.substr(5) : source;
    static const char* const kSecretKeys[] = {"UID", "PWD", "PASSWORD", "USER", "USERNAME", "USER ID", "USERID",
                                              "PASSWD"};
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // One "key=value" pair; a value in braces may hold ";".
        size_t end = i;
        bool braces = false;
        while (end < text.size()) {
            char c = text[end];
            if (c == '{') braces = true;
            else if (c == '}') braces = false;
            else if (c == ';' && !braces) break;
            ++end;
        }
        std::string pair = text.substr(i, end - i);
        size_t eq = pair.find('=');
        std::string key = AsciiUpper(std::string(Trim(std::string_view(pair).substr(0, eq))));
        bool secret = false;
        for (const char* k : kSecretKeys) secret = secret || key == k;
        if (!secret && !Trim(pair).empty()) {
            if (!out.empty()) out += ';';
            out += pair;
        }
        i = end + 1;
    }
    return "odbc:" + out;
}

FileInfo* FileInfo_New() {
    auto* fileInfo = new (std::nothrow) FileInfo;
    if (fileInfo) FileInfo_Init(fileInfo);
    return fileInfo;
}

void FileInfo_Init(FileInfo* fileInfo) {
    if (!fileInfo) return;
    std::memset(fileInfo, 0, sizeof *fileInfo);
    fileInfo->earliestFirstRecordTime = 0xFFFFFFFFu;
    fileInfo->earliestFileIndex = 0xFFFF;
    fileInfo->latestFileIndex = 0xFFFF;
}

void FileInfo_Free(FileInfo* fileInfo) {
    if (!fileInfo) return;
    FileInfo_CloseAll(fileInfo);
    FileInfo_Clear(fileInfo);
    delete fileInfo;
}

void FileInfo_Clear(FileInfo* fileInfo) {
    if (!fileInfo) return;
    for (uint32_t i = 0; i < fileInfo->entryCount; ++i) {
        FileInfoEntry* entry = fileInfo->entries[i];
        if (!entry) continue;
        FreeLookAhead(entry);
        LogFile_Close(&entry->reader);
        delete entry;
    }
    std::free(fileInfo->entries);
    fileInfo->entries = nullptr;
    fileInfo->entryCount = 0;
    fileInfo->openCount = 0;
    LogMerge_Free(fileInfo->merge);
    fileInfo->merge = nullptr;
}

void FileInfo_SetProfile(FileInfo* fileInfo, AnalysisProfile* profile) {
    if (fileInfo) fileInfo->profile = profile;
}

AnalysisProfile* FileInfo_GetProfile(const FileInfo* fileInfo) { return fileInfo ? fileInfo->profile : nullptr; }

FileInfoEntry* FileInfo_GetEntry(const FileInfo* fileInfo, uint32_t index) {
    if (!fileInfo || index >= fileInfo->entryCount) return nullptr;
    return fileInfo->entries[index];
}

namespace {

// Appends an entry; readStatus takes time and size from the file when
// modTime is 0.
FileInfoEntry* AppendEntry(FileInfo* fileInfo, const char* path, int32_t modTime, uint64_t size,
                           uint16_t serverIndex, bool readStatus) {
    if (!fileInfo || !path || std::strlen(path) >= kLogFilePathSize || fileInfo->entryCount == 0xFFFF)
        return nullptr;
    std::unique_ptr<FileInfoEntry> entry(new (std::nothrow) FileInfoEntry);
    if (!entry) return 0;
    LogFile_Init(&entry->reader);
    std::strcpy(entry->path, path);
    entry->displayPath = IsOdbcPath(path) ? OdbcDisplayPath(path) : std::string(path);
    if (modTime != 0 || !readStatus) {
        entry->modTime = modTime;
        entry->size = size;
    } else if (!FileStatus(DiskPath(path), &entry->modTime, &entry->size)) {
        entry->modTime = 0;
        entry->size = 0;
    }
    entry->serverIndex = serverIndex;
    entry->nextState = 1;
    entry->secondState = entry->thirdState = 1;
    void* grown = std::realloc(fileInfo->entries, sizeof(FileInfoEntry*) * (fileInfo->entryCount + 1u));
    if (!grown) return nullptr;
    fileInfo->entries = static_cast<FileInfoEntry**>(grown);
    fileInfo->entries[fileInfo->entryCount++] = entry.get();
    return entry.release();
}

}  // namespace

int FileInfo_AddEntry(FileInfo* fileInfo, const char* path, int32_t modTime, uint64_t size, uint16_t serverIndex) {
    return AppendEntry(fileInfo, path, modTime, size, serverIndex, true) ? 1 : 0;
}

void FileInfo_Copy(FileInfo* dst, const FileInfo* src) {
    if (!dst || !src || dst == src) return;
    FileInfo_CloseAll(dst);
    FileInfo_Clear(dst);
    dst->serverCount = src->serverCount;
    dst->sourceFlags = src->sourceFlags;
    dst->profile = src->profile;
    dst->earliestModTime = src->earliestModTime;
    dst->latestModTime = src->latestModTime;
    dst->totalKB = src->totalKB;
    for (uint32_t i = 0; i < src->entryCount; ++i) {
        const FileInfoEntry* from = src->entries[i];
        FileInfoEntry* to = AppendEntry(dst, from->path, from->modTime, from->size, from->serverIndex, false);
        if (!to) continue;
        to->displayPath = from->displayPath;
        to->rangeStart = from->rangeStart;
        to->rangeEnd = from->rangeEnd;
        to->firstRecordTime = from->firstRecordTime;
        to->lastRecordTime = from->lastRecordTime;
    }
}

uint16_t FileInfo_GetFlags(const FileInfo* fileInfo) { return fileInfo ? fileInfo->sourceFlags : 0; }

int FileInfo_Build(const char* profileName, const char* odbcSource, ServerList* serverList, FileInfo* fileInfo,
                   int unpack, LogPathCallback pathCallback) {
    if (!fileInfo) return 0;
    AnalysisProfile* profile = fileInfo->profile;
    FileInfo_CloseAll(fileInfo);
    FileInfo_Clear(fileInfo);
    FileInfo_Init(fileInfo);
    fileInfo->profile = profile;
    if (!serverList) return 0;
    BuildContext ctx{fileInfo, serverList, profileName ? profileName : "", ProfileTimeCachePath(profileName),
                     unpack};
    int32_t listProtocol = ServerList_GetProtocol(serverList);
    int result = 0;
    for (uint32_t s = 0; s < ServerList_Count(serverList); ++s) {
        uint16_t serverIndex = fileInfo->serverCount;
        ServerInfo* server = ServerList_Get(serverList, s);
        char text[SERVERINFO_PATH_SIZE];
        ServerInfo_GetPath(server, text);
        for (const std::string& path : SplitPathText(text)) {
            if (listProtocol == 4) {
                fileInfo->sourceFlags |= FILEINFO_SOURCE_ODBC;
                std::string source = odbcSource ? odbcSource : "";
                if (!unpack) continue;
                if (Lists().odbcLoader(source.c_str())) {
                    std::string entryPath = qv::text::StartsWithNoCase(source, "odbc:") ? source : "odbc:" + source;
                    FileInfo_AddEntry(fileInfo, entryPath.c_str(), 0, 0, serverIndex);
                } else {
                    // The driver refused the source (its error was shown):
                    // its rows are missing, which is no empty table.
                    result |= kListUnreadable;
                }
                continue;
            }
            std::string pattern;
            if (pathCallback)
                pathCallback(pattern, path.c_str());
            else
                pattern = path;
            result |= ExpandPattern(ctx, pattern, serverIndex);
        }
        ++fileInfo->serverCount;
    }
    for (uint32_t i = 0; i < fileInfo->entryCount; ++i) {
        const FileInfoEntry* entry = fileInfo->entries[i];
        if (entry->modTime != 0) {
            if (fileInfo->earliestModTime == 0 || entry->modTime < fileInfo->earliestModTime)
                fileInfo->earliestModTime = entry->modTime;
            if (fileInfo->latestModTime == 0 || entry->modTime > fileInfo->latestModTime)
                fileInfo->latestModTime = entry->modTime;
        }
        fileInfo->totalKB += static_cast<int32_t>((entry->size + 1023) / 1024);
    }
    return result;
}

uint64_t FileInfo_LogsScanned() { return Lists().logsScanned; }

int FileInfo_ScanTimes(FileInfo* fileInfo, uint32_t logFormat, int stopAtFirstBad, uint32_t* firstTime,
                       uint32_t* lastTime, int32_t* totalKB, int* badFound, const char* cachePath) {
    if (!fileInfo || !firstTime || !lastTime || !totalKB || !badFound) return 0;
    bool cacheHeld = cachePath && ConfigCache_IsOpen(cachePath);
    // The cache file is saved after the 1st, 2nd, 4th, 8th, ... log whose
    // times were written, and at the end: a scan stopped halfway keeps at
    // least half of what it read, and rewriting the cache costs time linear
    // in the number of logs rather than quadratic.
    uint32_t written = 0, savedAt = 0;
    auto saveCache = [&]() {
        if (cacheHeld && written != savedAt) {
            ConfigCache_Save(cachePath);
            savedAt = written;
        }
    };
    // A log whose times run backwards (its last record earlier than its
    // first) still spans from its earliest to its latest end.
    auto widen = [&](uint32_t first, uint32_t last) {
        const uint32_t low = std::min(first, last), high = std::max(first, last);
        if (*firstTime == 0 || *firstTime > low) *firstTime = low;
        if (*lastTime == 0 || *lastTime < high) *lastTime = high;
    };
    for (uint32_t i = 0; i < fileInfo->entryCount; ++i) {
        FileInfoEntry* entry = fileInfo->entries[i];
        CacheKey key = CacheKeyOf(*entry);
        CachedTimes cached;
        if (cacheHeld && ReadCachedTimes(cachePath, key.section, key.statPath, key.sizePath, &cached)) {
            widen(cached.first, cached.last);
            *totalKB += static_cast<int32_t>(static_cast<uint32_t>(cached.size + 1023) / 1024);
            continue;
        }
        ScopedLogFile owner;
        LogFile* log = owner.get();
        if (!LogFile_Open(log, entry->path, logFormat, kLogAccessRandom)) continue;
        ++Lists().logsScanned;
        ZanRecord* record = ZanRecord_Alloc();
        if (!record) continue;
        uint64_t next = 0;
        bool haveFirst = ParseRecordForProfile(fileInfo->profile, log, 0, record, &next, kScanWindow, 0) ==
                         kRecordReady;
        uint32_t first = 0, last = 0, latest = 0;
        bool haveLast = false, noTimes = false;
        if (haveFirst) {
            first = record->tTime;
            bool firstNoTime = RecordHasNoTime(record);
            ZanRecord_ReleaseLine(record);
            uint64_t lastOffset = 0;
            if (LogFile_FindLastRecord(log, record, kLastRecordReach, 0, &lastOffset)) {
                haveLast = true;
                last = latest = record->tTime;
                noTimes = firstNoTime && RecordHasNoTime(record);
                // A record near the end may be later than the last one: the
                // log ends at the latest of them.
                ZanRecord_ReleaseLine(record);
                if (!noTimes) latest = LogFile_LatestTimeNearEnd(log, record, lastOffset, last, kLatestTimeReach, 0);
            }
        }
        ZanRecord_Free(record);
        uint64_t logSize = log->size;
        LogFile_Close(log);
        bool bad = !haveFirst || !haveLast || last < first;
        if (bad) {
            *badFound = 1;
            if (stopAtFirstBad) {
                saveCache();
                return 0;
            }
            // A log that does not even begin with a record is the one the
            // host is told about.
            if (!haveFirst) SetProblemFile(fileInfo, nullptr, entry->displayPath, false);
        }
        if (!haveLast) continue;
        if (noTimes) {
            first = kNoTimeFirst;
            last = kNoTimeLast;
        } else if (latest > std::max(first, last)) {
            // The log spans from its earliest end to the latest record.
            first = std::min(first, last);
            last = latest;
        }
        widen(first, last);
        *totalKB += static_cast<int32_t>((logSize + 1023) / 1024);
        if (cacheHeld) {
            const FileStamp stamp = CurrentStamp(key.statPath);
            WriteCachedTimes(cachePath, key.section, stamp, first, last, logSize);
            if (!key.archiveSection.empty()) {
                // The archive's own section spans all its members.
                CachedTimes span;
                if (ReadCachedTimes(cachePath, key.archiveSection, key.statPath, std::string(), &span)) {
                    first = std::min(first, span.first);
                    last = std::max(last, span.last);
                }
                WriteCachedTimes(cachePath, key.archiveSection, stamp, first, last, 0);
            }
            if (++written >= 2 * savedAt) saveCache();
        }
    }
    saveCache();
    return 1;
}

int FileInfo_GetTimeRange(FileInfo* fileInfo, AnalysisProfile* profile, uint32_t* firstTime, uint32_t* lastTime) {
    if (!fileInfo || !firstTime || !lastTime) return 0;
    (void)profile;
    if (fileInfo->openCount && fileInfo->earliestFirstRecordTime != 0xFFFFFFFFu && fileInfo->latestLastRecordTime) {
        *firstTime = fileInfo->earliestFirstRecordTime;
        *lastTime = fileInfo->latestLastRecordTime;
        return 1;
    }
    bool any = false;
    uint32_t first = 0xFFFFFFFFu, last = 0;
    for (uint32_t i = 0; i < fileInfo->entryCount; ++i) {
        ScopedLogFile log;
        if (!LogFile_Open(log.get(), fileInfo->entries[i]->path, 0, kLogAccessRandom)) continue;
        ZanRecord* a = nullptr;
        ZanRecord* b = nullptr;
        if (log->size && LogFile_ReadFirstRecord(log.get(), &a, nullptr) &&
            LogFile_ReadLastRecord(log.get(), &b, nullptr)) {
            any = true;
            first = std::min({first, a->tTime, b->tTime});
            last = std::max({last, a->tTime, b->tTime});
        }
        ZanRecord_Free(a);
        ZanRecord_Free(b);
    }
    if (!any) return 0;
    *firstTime = first;
    *lastTime = last;
    return 1;
}

int FileInfo_OpenRange(FileInfo* fileInfo, AnalysisProfile* profile, uint32_t startTime, uint32_t endTime,
                       char* firstPath, int* cancelOut, LogFilePoll poll) {
    (void)profile;
    if (!fileInfo) return 0;
    FileInfo_CloseAll(fileInfo);
    fileInfo->recordsRead = 0;
    fileInfo->bytesInRange = 0;
    fileInfo->earliestFirstRecordTime = 0xFFFFFFFFu;
    fileInfo->latestLastRecordTime = 0;
    fileInfo->earliestFileIndex = fileInfo->latestFileIndex = 0xFFFF;
    int cancel = 0;
    int* cancelSlot = cancelOut ? cancelOut : &cancel;
    *cancelSlot = 0;
    for (uint32_t i = 0; i < fileInfo->entryCount; ++i) {
        if (poll) {
            int answer = poll();
            if (answer) {
                *cancelSlot = answer;
                FileInfo_CloseAll(fileInfo);
                return 0;
            }
        }
        FileInfoEntry* entry = fileInfo->entries[i];
        if (!OpenEntry(entry, startTime, endTime, cancelSlot, poll)) {
            if (*cancelSlot) {
                FileInfo_CloseAll(fileInfo);
                return 0;
            }
            continue;
        }
        ++fileInfo->openCount;
        fileInfo->bytesInRange += entry->rangeEnd - entry->rangeStart;
        if (entry->firstRecordTime < fileInfo->earliestFirstRecordTime) {
            fileInfo->earliestFirstRecordTime = entry->firstRecordTime;
            fileInfo->earliestFileIndex = static_cast<uint16_t>(i);
        }
        if (entry->lastRecordTime > fileInfo->latestLastRecordTime) {
            fileInfo->latestLastRecordTime = entry->lastRecordTime;
            fileInfo->latestFileIndex = static_cast<uint16_t>(i);
        }
    }
    if (fileInfo->openCount == 0) return 0;
    if (firstPath && fileInfo->entryCount) {
        std::strncpy(firstPath, fileInfo->entries[0]->displayPath.c_str(), kLogFilePathSize - 1);
        firstPath[kLogFilePathSize - 1] = '\0';
    }
    LogMerge* merge = LogMerge_New();
    if (!merge) {
        FileInfo_CloseAll(fileInfo);
        return 0;
    }
    fileInfo->merge = merge;
    for (uint32_t i = 0; i < fileInfo->entryCount; ++i) {
        FileInfoEntry* entry = fileInfo->entries[i];
        if (entry->next && !LogMerge_Push(merge, entry->next, i)) {
            FileInfo_CloseAll(fileInfo);
            return 0;
        }
    }
    return fileInfo->openCount;
}

int FileInfo_ReadNextRecord(FileInfo* fileInfo, AnalysisProfile* profile, ZanRecord** record, bool* outOfOrder) {
    (void)profile;
    if (record) *record = nullptr;
    if (outOfOrder) *outOfOrder = false;
    if (!fileInfo || !record) return kNoMoreRecords;
    LogMergePair top;
    if (!LogMerge_Top(fileInfo->merge, &top)) return FileInfo_ReadFailed(fileInfo) ? kLogReadFailed : kNoMoreRecords;
    if (top.entryIndex >= fileInfo->entryCount) {
        LogMerge_Pop(fileInfo->merge);
        return kNoMoreRecords;
    }
    FileInfoEntry* entry = fileInfo->entries[top.entryIndex];
    ZanRecord* out = entry->next;
    int state = entry->nextState;
    if (outOfOrder) *outOfOrder = entry->nextOutOfOrder;
    entry->next = nullptr;
    Refill(entry);
    if (entry->nextState != kRecordReady) {
        LogMerge_Pop(fileInfo->merge);
        CloseEntry(entry);
    } else {
        // The entry's next record takes the place of the one handed out.
        ZanRecord* next = entry->next;
        if (!LogMerge_ReplaceTop(fileInfo->merge, next, top.entryIndex)) {
            CloseEntry(entry);
        } else if (static_cast<int32_t>(next->tTime) == entry->sameTimeValue) {
            if (++entry->sameTimeCount > kSameTimeLimit) next->dwFlags |= REC_SAMETIME;
        } else {
            entry->sameTimeCount = 1;
            entry->sameTimeValue = static_cast<int32_t>(next->tTime);
        }
    }
    *record = out;
    return state;
}

void FileInfo_CloseAll(FileInfo* fileInfo) {
    if (!fileInfo) return;
    for (uint32_t i = 0; i < fileInfo->entryCount; ++i) {
        FileInfoEntry* entry = fileInfo->entries[i];
        CloseEntry(entry);
        entry->sameTimeCount = 0;
        entry->sameTimeValue = 0;
    }
    // The queue pointed at look-ahead records just given back.
    LogMerge_Free(fileInfo->merge);
    fileInfo->merge = nullptr;
    fileInfo->openCount = 0;
}

uint64_t FileInfo_GetBytesRead(const FileInfo* fileInfo) {
    if (!fileInfo) return 0;
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < fileInfo->entryCount; ++i) {
        const FileInfoEntry* entry = fileInfo->entries[i];
        if (entry->rangeEnd == 0) continue;
        uint64_t at = std::min(entry->currentOffset, entry->rangeEnd + 1);
        if (at > entry->rangeStart) bytes += at - entry->rangeStart;
    }
    return bytes;
}

uint32_t FileInfo_GetDonePercent(const FileInfo* fileInfo) {
    if (!fileInfo || fileInfo->bytesInRange == 0) return 100;
    uint64_t done = FileInfo_GetBytesRead(fileInfo) * 100 / fileInfo->bytesInRange;
    return static_cast<uint32_t>(std::min<uint64_t>(done, 100));
}

uint64_t FileInfo_GetRecordsRead(const FileInfo* fileInfo) { return fileInfo ? fileInfo->recordsRead : 0; }

uint64_t FileInfo_LinesUnreadable(const FileInfo* fileInfo) {
    uint64_t lines = 0;
    if (fileInfo)
        for (uint32_t i = 0; i < fileInfo->entryCount; ++i) lines += fileInfo->entries[i]->linesUnreadable;
    return lines;
}

bool FileInfo_ReadFailed(const FileInfo* fileInfo) {
    if (!fileInfo) return false;
    for (uint32_t i = 0; i < fileInfo->entryCount; ++i)
        if (fileInfo->entries[i]->readFailed) return true;
    return false;
}

ZAN_NAMESPACE_END
