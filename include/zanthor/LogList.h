/* The log-file list of an analysis profile as the host sees it: the files
 * the last scan listed (ZAN_CloseURL, LogFastRefresh), and a time range of
 * their records read as one time-ordered stream, as a report run reads it.
 *
 * Every call is made on the host's thread. Profiles are those of
 * zanthor/ProfileSet.h.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/LogFile.h"
#include "zanthor/ProfileSet.h"

/* Room of a listed file's path, terminating zero included. */
#define ZAN_LOGLIST_PATH_SIZE 520

/* One listed log file. */
typedef struct ZanLogListFile {
    char path[ZAN_LOGLIST_PATH_SIZE]; /* shown form: an ODBC source without its credentials */
    uint64_t size;                    /* bytes */
    int32_t modTime;                  /* seconds since 1970, 0 when unknown */
    uint16_t serverIndex;             /* the source in the profile's server list */
    int32_t open;                     /* 1 while the file is open for a run's range */
    uint32_t rangeFirstTime;          /* while open: the times of its first and last record in the range */
    uint32_t rangeLastTime;
} ZanLogListFile;

/* One record of the stream. Texts stay valid until the next
 * ZAN_LogList_ReadNext or ZAN_LogList_Close of the run. */
typedef struct ZanLogListRecord {
    ZanParsedRecord record; /* the hit (see zanthor/LogFile.h) */
    uint16_t server;        /* the record's source in the profile's server list */
} ZanLogListRecord;

#ifdef __cplusplus
extern "C" {
#endif

/* Refreshes the profile's log information for display: the callback (when
 * given) receives the Description; TotalLogSizeKB, and FirstRecordTime and
 * LastRecordTime when the logs are plain ones, are taken from the profile's
 * own sources through its time cache; FastRefresh is 1 when that worked and
 * the sources are plain local logs; LogSourceFlags takes the flags of the
 * last scan (FILEINFO_SOURCE_*) and PROFILE_SOURCE_FTP or _HTTP. The two
 * middle arguments are ignored. Answers 1. */
QV_API int32_t LogFastRefresh(AnalysisProfile* profile, int32_t ignored1, int32_t ignored2,
                              ZAN_ProfileDescriptionFn callback);

/* The number of files in the profile's log list (0 for null). */
QV_API uint32_t ZAN_LogList_Count(const AnalysisProfile* profile);
/* File index of the list into *out: 1, or 0 when out of range. */
QV_API int32_t ZAN_LogList_GetFile(const AnalysisProfile* profile, uint32_t index, ZanLogListFile* out);
/* The number of logs the time scans of this process opened and read (a log
 * answered from the time cache is not read). */
QV_API uint64_t ZAN_LogList_LogsScanned(void);

/* Opens the records of [fromTime, toTime] of every listed file. Answers a
 * run (freed by ZAN_LogList_Close) with *filesOpened the number of files
 * holding such records (the run then yields nothing when 0), or null when
 * memory is short or the profile is null. One run per profile at a time. */
QV_API void* ZAN_LogList_OpenRange(AnalysisProfile* profile, uint32_t fromTime, uint32_t toTime,
                                   uint32_t* filesOpened);
/* 3 with the next record in time order, or 1 at the end (and for null
 * arguments); 0 at the end when a log could not be read to its end (its
 * source failed under the reader): the records behind the failure are
 * missing. */
QV_API int32_t ZAN_LogList_ReadNext(void* run, ZanLogListRecord* record);
/* Percent of the range's bytes read (100 for an empty range). */
QV_API uint32_t ZAN_LogList_DonePercent(void* run);
/* Closes the run's files and frees it; null is ignored. */
QV_API void ZAN_LogList_Close(void* run);

#ifdef __cplusplus
}
#endif
