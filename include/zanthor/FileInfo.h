/* The log-file list of an analysis profile, as the profile record embeds it
 * (zanthor/AnalysisProfile.h): the log files found for the profile's log
 * sources, their time span and size, and the reading state of a report run.
 *
 * The host never reads these fields; the record is declared here because its
 * size and field order fix the place of the profile fields behind it. It is
 * packed like the profile. The entries, the merge queue and every function
 * working on the list belong to the engine.
 */
#pragma once

#include <stdint.h>

struct FileInfoEntry;
struct LogMerge;
struct AnalysisProfile;

/* Source flags of a log-file list. */
enum {
    FILEINFO_SOURCE_PLAIN = 0x01, /* a plain log file was listed */
    FILEINFO_SOURCE_ZIP = 0x08,   /* a ZIP archive */
    FILEINFO_SOURCE_GZIP = 0x10,  /* a GZIP file */
    FILEINFO_SOURCE_ODBC = 0x20   /* an ODBC log source */
};

#pragma pack(push, 1)

typedef struct FileInfo {
    int32_t earliestModTime;          /* oldest modification time of the listed files (0: unset) */
    int32_t latestModTime;            /* newest one */
    uint32_t earliestFirstRecordTime; /* of the logs opened for a range; all ones when none */
    uint32_t latestLastRecordTime;
    uint16_t earliestFileIndex;       /* the entries that gave the two times; all ones until found */
    uint16_t latestFileIndex;
    uint16_t entryCount;
    uint16_t openCount;               /* files opened for the current range */
    int32_t totalKB;                  /* sum of the entries' sizes in started kilobytes */
    uint64_t bytesInRange;
    uint16_t sourceFlags;             /* FILEINFO_SOURCE_* */
    struct FileInfoEntry** entries;   /* entryCount entries, owned by the list */
    uint64_t recordsRead;             /* records delivered in the current run */
    uint16_t serverCount;             /* servers processed by the last build */
    struct LogMerge* merge;           /* owned */
    struct AnalysisProfile* profile;  /* the profile the list belongs to */
} FileInfo;

#pragma pack(pop)
