// The log-file list of an analysis profile (FileInfo, zanthor/FileInfo.h):
// the log files its sources expand to, the time span and size they cover
// (with a per-profile time cache so that unchanged logs are not read again),
// and one time-ordered stream of hit records read from all of them.
//
// Life of a list: FileInfo_Init -> FileInfo_Build (entries, readers closed)
// -> FileInfo_OpenRange (the files holding records of a time range are
// opened, three look-ahead records each, merge queue built) ->
// FileInfo_ReadNextRecord until it answers 1 -> FileInfo_CloseAll ->
// FileInfo_Clear. A list is used on the host's thread only.
//
// The time cache "<datfiles>/cache/<profile name>.qvc" is a configuration
// file held open through the configuration file registry (ConfigCache_*) by
// the caller while the list is built or scanned. One section per log, with
// the keys ModTime, ModTimeNs, FirstRecordTime, LastRecordTime and
// FileSize; a section is valid while the file is unchanged: its modification
// time in whole seconds (ModTime), the nanoseconds beyond them (ModTimeNs;
// a section written without it is judged by the rest) and its size
// (FileSize, when not 0) are the file's current ones.
//  - A plain log's section is named by its path.
//  - An unpacked archive member's section is named by the archive's path,
//    "|" and the member's registry key, and its ModTime is the archive's, so
//    every member keeps its own times. The archive's own section (its path)
//    holds the span of all its members, which decides whether the archive
//    is unpacked at all.
//  - An ODBC source is named by its display path, which carries no
//    credentials (OdbcDisplayPath).
#pragma once

#include <cstdint>
#include <string>
#include <memory>

#include "foundation/Flavor.h"
#include "logsource/LogFile.h"
#include "logsource/LogSourcePath.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/FileInfo.h"
#include "zanthor/HitRecord.h"

// One log file of a list. The list owns its entries and their look-ahead
// records.
struct FileInfoEntry {
    char path[zan::kLogFilePathSize] = {};  // as opened; a member carries the archive marker in front
    uint64_t size = 0;
    int32_t modTime = 0;
    zan::LogFile reader;
    uint64_t rangeStart = 0;  // offsets of the first and the last record of the run's range
    uint64_t rangeEnd = 0;
    uint32_t firstRecordTime = 0;  // record times at the two ends of the range
    uint32_t lastRecordTime = 0;
    // A log whose times run backwards is read whole for a range: only its
    // records of these times are given (0 and 0: every record of the range).
    uint32_t keepFrom = 0;
    uint32_t keepTo = 0;
    uint64_t currentOffset = 0;  // where the next look-ahead record is parsed
    ZanRecord* next = nullptr;   // look-ahead: state 3 record ready, 1 no more records in range
    uint16_t nextState = 0;
    ZanRecord* second = nullptr;
    int16_t secondState = 0;
    ZanRecord* third = nullptr;
    int16_t thirdState = 0;
    uint16_t serverIndex = 0;  // copied into every record's wServer
    uint32_t sameTimeCount = 0;
    int32_t sameTimeValue = 0;
    // The latest time of the records handed on in their order, against which
    // the next record is judged; and whether `next` was judged out of order.
    uint32_t orderTime = 0;
    bool nextOutOfOrder = false;
    // The log could not be read to the end of the range (a read, seek or
    // reopen of its source failed): its records stop early, and the list's
    // reading ends in kLogReadFailed rather than 1.
    bool readFailed = false;
    // Lines of the range that the parser could not read (the
    // streaming-media engine's count; the web engine's goes to the
    // characterization listener).
    uint64_t linesUnreadable = 0;
    // The path shown outside memory: in cache section names, problem files,
    // progress texts. The path itself except for ODBC sources, whose
    // connection text may hold a password.
    std::string displayPath;
};

ZAN_NAMESPACE_BEGIN

// Result bits of FileInfo_Build.
inline constexpr int kListFileTaken = 1;     // a file was taken
inline constexpr int kListNothingFound = 2;  // a pattern matched nothing, or matched a folder
inline constexpr int kListCachedOut = 4;     // a file was left out by the time cache
inline constexpr int kListUnreadable = 16;   // a log could not be read (not taken): an archive
                                             // that cannot be unpacked, or no regular file

// A record more than this many seconds out of line with its neighbours is
// counted as out of order (and still handed on).
inline constexpr int32_t kOutOfOrderTolerance = 30;
// Records of one time beyond this count are marked REC_SAMETIME.
inline constexpr uint32_t kSameTimeLimit = 5000;
// The time stored for logs whose lines carry no time.
inline constexpr uint32_t kNoTimeFirst = 1;
inline constexpr uint32_t kNoTimeLast = 2145916799;  // 2037-12-31 23:59:59 UTC

// The web engine's list tells the characterization listener
// (logsource/CharacterizeHooks.h) every log opened for a range and every
// record counted as out of order; the streaming-media engine's tells it
// neither (out-of-order records are still flagged to the caller).

// --- Life cycle -------------------------------------------------------------

// A new list in its initial state, or null when memory is short.
FileInfo* FileInfo_New();
// Initial state: no entries, extremes and their indexes unset, no profile.
void FileInfo_Init(FileInfo* fileInfo);
// FileInfo_CloseAll, FileInfo_Clear, then frees the list. Null is ignored.
void FileInfo_Free(FileInfo* fileInfo);
// Gives back the look-ahead records, frees the entries and the merge queue;
// entryCount 0 (the rest of the list is kept).
void FileInfo_Clear(FileInfo* fileInfo);
void FileInfo_SetProfile(FileInfo* fileInfo, AnalysisProfile* profile);
AnalysisProfile* FileInfo_GetProfile(const FileInfo* fileInfo);

// Appends an entry. A non-zero modTime takes modTime and size as given;
// otherwise the file's status gives both (0 when it cannot be read). 1, or
// 0 with nothing added when memory is short or the path does not fit.
int FileInfo_AddEntry(FileInfo* fileInfo, const char* path, int32_t modTime, uint64_t size, uint16_t serverIndex);
// Clears dst and copies the entries (path, size, time, range, server index;
// closed readers, no look-ahead), counts, flags and profile of src.
void FileInfo_Copy(FileInfo* dst, const FileInfo* src);
uint16_t FileInfo_GetFlags(const FileInfo* fileInfo);
// Entry index, or null when out of range.
FileInfoEntry* FileInfo_GetEntry(const FileInfo* fileInfo, uint32_t index);

// --- Building and scanning ---------------------------------------------------

// Builds the list from the server list (the list must be fresh from
// FileInfo_Init, its profile set). Every server's path text holds paths
// separated by "|" (blanks behind a "|" are skipped); each path goes through
// pathCallback (when given) and is expanded as a wildcard pattern. With
// unpack, archives are unpacked into entries and an ODBC source is loaded.
// Answers the OR of kListFileTaken, kListNothingFound, kListCachedOut and
// kListUnreadable (an archive that cannot be unpacked, or a FIFO, device or
// socket, is not taken, and the first such one becomes the problem file; an
// ODBC source that cannot be loaded gives the bit too).
int FileInfo_Build(const char* profileName, const char* odbcSource, ServerList* serverList, FileInfo* fileInfo,
                   int unpack, LogPathCallback pathCallback);

// Finds the first and last record time of every entry (widening *firstTime
// and *lastTime; 0 counts as unset) and adds the sizes in started KB to
// *totalKB. Logs with a valid section in the held cache file cachePath are
// not opened; the others are read and their sections written. logFormat is
// the line format the readers start with (0: detect). A log without a
// parsable first or last record, or whose last record is earlier than its
// first, sets *badFound; with stopAtFirstBad the scan then ends and answers
// 0; otherwise the log becomes the problem file of the profile's server
// list. Answers 1 when the scan ran to the end.
int FileInfo_ScanTimes(FileInfo* fileInfo, uint32_t logFormat, int stopAtFirstBad, uint32_t* firstTime,
                       uint32_t* lastTime, int32_t* totalKB, int* badFound, const char* cachePath);

// The number of logs FileInfo_ScanTimes opened since the process started
// (a scan answered from the cache opens none).
uint64_t FileInfo_LogsScanned();

// The time span of the list's records: the extremes of the open range when
// known, else of every entry's first and last records. 1, or 0 when no file
// has a record.
int FileInfo_GetTimeRange(FileInfo* fileInfo, AnalysisProfile* profile, uint32_t* firstTime, uint32_t* lastTime);

// --- Reading a time range ----------------------------------------------------

// Opens every entry holding records of [startTime, endTime] at the start of
// that range and builds the merge queue. firstPath (kLogFilePathSize bytes,
// may be null) receives the first entry's display path. poll (may be null)
// is asked before every file; a non-zero answer is stored in *cancelOut,
// every file is closed and 0 answered. Answers the number of files opened.
int FileInfo_OpenRange(FileInfo* fileInfo, AnalysisProfile* profile, uint32_t startTime, uint32_t endTime,
                       char* firstPath, int* cancelOut, LogFilePoll poll);
// 3 with *record the next record in time order across the open files (the
// caller gives it back with ZanRecord_Free), or 1 with null at the end.
// A file's records go out in file order, none dropped for its time: a record
// more than 30 seconds before the latest record of its file handed on in
// order, or more than 30 seconds after both its neighbours in the file, is
// counted as out of order (*outOfOrder, when given, tells whether the record
// handed out was) and handed on all the same. The 5001st and later records
// of one time are marked REC_SAMETIME. Once every record went out, the
// answer is 0 (kLogReadFailed) instead of 1 when a log of the range could
// not be read to its end (its source failed under the reader; the trace
// names it): the records before the failure went out, the rest are missing.
int FileInfo_ReadNextRecord(FileInfo* fileInfo, AnalysisProfile* profile, ZanRecord** record,
                            bool* outOfOrder = nullptr);
// Gives back the look-ahead records, closes every reader, frees the merge
// queue; openCount 0.
void FileInfo_CloseAll(FileInfo* fileInfo);
// Bytes of the range read so far, and that as a percentage of the range
// (100 for an empty range).
uint64_t FileInfo_GetBytesRead(const FileInfo* fileInfo);
uint32_t FileInfo_GetDonePercent(const FileInfo* fileInfo);
uint64_t FileInfo_GetRecordsRead(const FileInfo* fileInfo);
// True when a log of the range opened last could not be read to its end
// (its source failed under the reader): its records stop early.
bool FileInfo_ReadFailed(const FileInfo* fileInfo);
// The lines that the reading of the list's ranges could not read, over all
// its entries (the streaming-media engine counts them; the web engine's go
// to the characterization listener). Null: 0.
uint64_t FileInfo_LinesUnreadable(const FileInfo* fileInfo);

// --- Helpers -----------------------------------------------------------------

// The time cache of a profile: <datfiles>/cache/<profileName>.qvc.
std::string ProfileTimeCachePath(const char* profileName);

// An ODBC source text as it may be shown or stored: "odbc:" and the
// connection text without the values of its credential keys (UID, PWD,
// PASSWORD, USER, USERNAME, USER ID); the data source, the table
// (QV_TABLE_SOURCE) and every other key stay.
std::string OdbcDisplayPath(const std::string& source);

// The loader of an ODBC log source that FileInfo_Build calls with unpack
// (1 loaded): LoadODBCLogSource (logsource/OdbcLogSource.h) unless tests
// put their own in place (null puts it back). Answers the loader it
// replaces.
using OdbcSourceLoader = int (*)(const char* source);
OdbcSourceLoader SetOdbcSourceLoader(OdbcSourceLoader loader);

// Where an unpacked member came from (see LookupUnpackedOrigin); tests put
// their own in place. Answers the lookup it replaces.
using UnpackedOriginLookup = bool (*)(const char* unpackedPath, std::string* archivePath, std::string* memberKey);
UnpackedOriginLookup SetUnpackedOriginLookup(UnpackedOriginLookup lookup);

// Windows wildcard match of a file name, ASCII case ignored: "*" any run,
// "?" one character, a final ".*" also matches a name without extension.
bool MatchFileNamePattern(const char* pattern, const char* name);

// --- Owners -----------------------------------------------------------------

// A list of the engine's own (not a profile's) that is closed and cleared
// however its scope ends; the records that embed a list keep the pairs above.
class ScopedLogList {
public:
    explicit ScopedLogList(AnalysisProfile* profile = nullptr) {
        FileInfo_Init(&list_);
        FileInfo_SetProfile(&list_, profile);
    }
    ~ScopedLogList() {
        FileInfo_CloseAll(&list_);
        FileInfo_Clear(&list_);
    }
    ScopedLogList(const ScopedLogList&) = delete;
    ScopedLogList& operator=(const ScopedLogList&) = delete;

    FileInfo* get() { return &list_; }
    FileInfo* operator->() { return &list_; }
    FileInfo& operator*() { return list_; }

private:
    FileInfo list_;
};

// A list of FileInfo_New, freed (closed and cleared) with its owner.
struct FileInfoDeleter {
    void operator()(FileInfo* fileInfo) const { FileInfo_Free(fileInfo); }
};
using FileInfoPtr = std::unique_ptr<FileInfo, FileInfoDeleter>;

ZAN_NAMESPACE_END
