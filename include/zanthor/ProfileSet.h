/* The host's profile-level calls of the engines (libZanthor.so,
 * libzanthor_stream.so): reading, listing, writing and deleting analysis
 * profiles ("sets"), asking whether the set of profiles changed, the texts of
 * the set pages, the incremental update of a profile's results database, and
 * the domain list that counts the distinct sites of several profiles.
 *
 * Profiles live in the profile folder (see zanthor/AnalysisProfile.h); file
 * names passed here are bare names in that folder ("00000001.wlp"). Records
 * answered by the readers are the host's and are freed with
 * AnalysisProfile_Free.
 *
 * Every call is made on the host's thread.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/Engine.h"

/* Results of the 16-bit calls below. */
#define PROFILESET_OK 0
#define PROFILESET_FAILED 0xFFFF

/* Value of the set-list change counter when the library is loaded. */
#define PROFILESET_COUNTER_AT_LOAD 12345

/* Room of the text of ZAN_GetSetString. */
#define PROFILESET_STRING_SIZE 8192

/* Results of ZAN_UpdateRealtime. */
#define REALTIME_UPDATE_ADDED 0          /* data added, or nothing to do */
#define REALTIME_UPDATE_NOTHING_NEW 1    /* the current period holds the logs' end: nothing to add yet */
#define REALTIME_UPDATE_NO_PERIOD 2      /* no period of the results database is current */
#define REALTIME_UPDATE_SWITCHED_OFF 4   /* the host object is null or its UpdateEnabled is 0 */
#define REALTIME_UPDATE_NO_DATABASE 5    /* the results database cannot be opened or written */
#define REALTIME_UPDATE_FAILED 5         /* the same: no logs, or the period could not be analysed or stored */
#define REALTIME_UPDATE_CANCELLED 7
#define REALTIME_UPDATE_COMPRESSED_LOGS 8 /* the logs include ZIP or GZIP files */
#define REALTIME_UPDATE_ODBC_LOGS 9      /* an ODBC table is a log source of the profile */
#define REALTIME_UPDATE_INDEX_NOT_WRITTEN 10 /* a period record could not be written back */
#define REALTIME_UPDATE_IN_USE 11        /* another program is updating the results database */

/* The host's object of an incremental update. The engine reads
 * UpdateEnabled and nothing else; the record is handed back as the first
 * argument of every progress callback of the update, so the host may keep
 * what it needs behind HostData. */
typedef struct ZanRealtimeHost {
    int32_t UpdateEnabled; /* 0: the update is switched off (REALTIME_UPDATE_SWITCHED_OFF) */
    void* HostData;        /* the host's own; never read by the engine */
} ZanRealtimeHost;

/* Receives the Description of each profile a reader reads. */
typedef void (*ZAN_ProfileDescriptionFn)(const char* description);

#ifdef __cplusplus
extern "C" {
#endif

/* --- Reading, listing, writing, deleting -------------------------------- */

/* Reads the profile file at path into a new record (ReadZanthFile). Null
 * when the file cannot be read or is refused. Otherwise callback (when
 * given) receives the profile's Description and the record is answered. */
QV_API AnalysisProfile* ZAN_ReadProfile(const char* path, ZAN_ProfileDescriptionFn callback);

/* ZAN_ReadProfile of the file of that bare name in the profile folder,
 * without a callback. A name holding a folder separator, or ".." , reads
 * nothing (null). */
QV_API AnalysisProfile* ZAN_GetSet(const char* fileName);

/* The next readable profile of the profile folder (files "*.wlp", "*.slp" in
 * the streaming-media engine, in name order), read with ZAN_ReadProfile and
 * the callback; files that do not read are skipped. After the last one the
 * answer is null once and the next call starts again from the first. The
 * listing is taken when an enumeration starts; one left unfinished is
 * continued by the next call. The web engine ignores the first two
 * arguments. The streaming-media engine reads them as the host's array of
 * the profiles it holds (AnalysisProfile* const*, null for none) and that
 * array's length (a count passed as a pointer-sized integer,
 * (void*)(uintptr_t)count): the answered profile carries the HostValue of
 * the host's profile of the same file name (0 when none), and no run-time
 * value (FastRefresh, FleetbaseConnection) of a load. */
QV_API AnalysisProfile* LogGetNextProfile(void* hostProfiles, void* hostCount, ZAN_ProfileDescriptionFn callback);

/* Writes the profile file (WriteZanthFile). PROFILESET_OK, or
 * PROFILESET_FAILED when the file could not be written (the old file is left
 * as it was). */
QV_API uint16_t ZAN_PutSet(AnalysisProfile* profile);

/* Deletes the profile file fileName (a bare name in the profile folder) and
 * what belongs to it: the download lists of its remote sources (for a server
 * cluster "<Name>_<source name>.DIR" per source, else the file's name with
 * ".DIR" in place of its extension) with their mirrors, and its log-time
 * cache "cache/<Name>.qvc". The streaming-media engine deletes only the
 * file's own ".DIR" list (no per-source lists) and the cache in the profile
 * folder (its data folder). With deleteDatabase 1 and a results database
 * (FleetbaseFlag), that database is deleted too. Raises the set-list change
 * counter by one. Missing files are simply not deleted. A profile file that
 * is there but cannot be deleted (a read-only folder) keeps everything that
 * belongs to it, and the counter stays. A name holding a folder separator
 * or ".." deletes nothing and changes nothing. profile may be null (its name
 * is then taken from fileName). Answers PROFILESET_OK. */
QV_API uint16_t ZAN_DeleteSet(AnalysisProfile* profile, const char* fileName, int32_t deleteDatabase,
                              int32_t ignored);

/* Whether the set of profiles changed: when *counter equals the set-list
 * change counter, *changed = 0; otherwise *counter takes its value and
 * *changed = 1. Hosts start with 0. Answers PROFILESET_OK (PROFILESET_FAILED
 * for a null argument). */
QV_API uint16_t ZAN_QuerySetListChange(int32_t* counter, int32_t* changed, int32_t ignored);

/* The host text of a set-page string id (PROFILESET_STRING_SIZE bytes of
 * out); "Unknown StringID=<id in hex>" for an id the engine does not map or
 * whose text the host's string file lacks. Answers PROFILESET_OK. */
QV_API uint16_t ZAN_GetSetString(uint16_t id, char* out, int32_t ignored);

/* --- Incremental update --------------------------------------------------- */

/* The incremental update of the profile's results database, one UTC day
 * (period) per call: the records of the profile's logs newer than what the
 * current period holds are analysed into it, the period is stored and its
 * record advanced. Blocks until the call ends; progress goes to callback
 * (host is handed back as its first argument; it may answer 7 or call
 * ZAN_AbortRealtimeAnalysis to cancel).
 *
 * RealtimeNothingAdded tells the host whether to call again: 0 when another
 * call has work to do (the period was closed and the logs go on), 1 when
 * the database is up to date or the call failed.
 *
 * A profile without a results database or without RealtimeAnalysis answers
 * REALTIME_UPDATE_ADDED with RealtimeNothingAdded 1 and touches nothing. A
 * null host or one whose UpdateEnabled is 0 answers
 * REALTIME_UPDATE_SWITCHED_OFF. Otherwise: REALTIME_UPDATE_ADDED (the period
 * was handled, or a day without records was closed);
 * REALTIME_UPDATE_NOTHING_NEW when no run could be made for the current
 * period and it holds the logs' end; REALTIME_UPDATE_NO_PERIOD;
 * REALTIME_UPDATE_COMPRESSED_LOGS; REALTIME_UPDATE_ODBC_LOGS;
 * REALTIME_UPDATE_FAILED when the logs cannot be read, the database cannot
 * be opened, or the period cannot be analysed or stored (the period and its
 * record stay as they were; ZAN_GetSummaryErrMsg says why);
 * REALTIME_UPDATE_INDEX_NOT_WRITTEN; REALTIME_UPDATE_CANCELLED (nothing of the
 * period written); REALTIME_UPDATE_IN_USE at once when another program holds
 * the database's index locked (the user is told through the error display).
 * The index is made to cover the profile's log span on the way. */
QV_API int32_t ZAN_UpdateRealtime(ZanRealtimeHost* host, AnalysisProfile* profile, ZAN_RealtimeProgressFn callback);

/* Deletes the profile's results database when it has one (FleetbaseFlag):
 * its period files with their companions, its index master.dat and the
 * index's time-range cache, then its folders when nothing else is left in
 * them. A database that another program is updating is left as it is (the
 * user is told through the error display). */
QV_API void ZAN_DeleteRealtimeDatabase(AnalysisProfile* profile);

/* --- Domain list ------------------------------------------------------------ */

/* A list of distinct site keys: a profile's key is its HomePageBaseDir
 * followed by every MultiHomeDomain entry of its filters, in order, without
 * separators (an entry is appended only while the key stays below 1040
 * characters). Keys compare without regard to ASCII case. */
typedef struct DomainListHandle DomainListHandle;

/* A new empty list, or null when memory is short. */
QV_API DomainListHandle* DomainList_Begin(void);
/* Adds the profile's key unless the list has it. Answers 1 (0 for a null
 * argument). */
QV_API int32_t DomainList_AddProfile(DomainListHandle* list, const AnalysisProfile* profile);
/* The number of distinct keys (0 for null). */
QV_API int32_t DomainList_Count(DomainListHandle* list);
/* Frees the list (null is ignored). */
QV_API void DomainList_End(DomainListHandle* list);

#ifdef __cplusplus
}
#endif
