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
#define REALTIME_UPDATE_NOTHING_NEW 1
#define REALTIME_UPDATE_NO_PERIOD 2      /* no period of the results database is current */
#define REALTIME_UPDATE_NO_DATABASE 5    /* the results database cannot be opened or written */
#define REALTIME_UPDATE_CANCELLED 7
#define REALTIME_UPDATE_IN_USE 11        /* another program is updating the results database */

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
 * continued by the next call. The first two arguments are ignored. */
QV_API AnalysisProfile* LogGetNextProfile(void* ignored1, void* ignored2, ZAN_ProfileDescriptionFn callback);

/* Writes the profile file (WriteZanthFile). PROFILESET_OK, or
 * PROFILESET_FAILED when the file could not be written (the old file is left
 * as it was). */
QV_API uint16_t ZAN_PutSet(AnalysisProfile* profile);

/* Deletes the profile file fileName (a bare name in the profile folder) and
 * what belongs to it: the download lists of its remote sources (for a server
 * cluster "<Name>_<source name>.DIR" per source, else the file's name with
 * ".DIR" in place of its extension) with their mirrors, and its log-time
 * cache "cache/<Name>.qvc". With deleteDatabase 1 and a results database
 * (FleetbaseFlag), that database is deleted too. Raises the set-list change
 * counter by one. Missing files are simply not deleted. A name holding a
 * folder separator or ".." deletes nothing and changes nothing. profile may
 * be null (its name is then taken from fileName). Answers PROFILESET_OK. */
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

/* The incremental update of the profile's results database. Blocks until it
 * ends; progress goes to callback (hostObject is handed back as its first
 * argument; it may call ZAN_AbortRealtimeAnalysis). A profile without a
 * results database or without RealtimeAnalysis answers
 * REALTIME_UPDATE_ADDED with RealtimeNothingAdded 1 and touches nothing.
 * Otherwise REALTIME_UPDATE_CANCELLED when cancelled, or the update's own
 * result with RealtimeNothingAdded 1: REALTIME_UPDATE_IN_USE at once when
 * another program holds the database's index locked for its own update (the
 * user is told through the error display), REALTIME_UPDATE_NO_PERIOD when no
 * period is current, and REALTIME_UPDATE_NO_DATABASE when the database
 * cannot be opened or the current period cannot be analysed (this engine
 * does not analyse periods yet). The index is made to cover the profile's
 * log span (FirstRecordTime, LastRecordTime) on the way. */
QV_API int32_t ZAN_UpdateRealtime(void* hostObject, AnalysisProfile* profile, ZAN_RealtimeProgressFn callback);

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
