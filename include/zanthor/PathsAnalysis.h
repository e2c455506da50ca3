/* The paths analysis and the content groups at the engine's boundary (web
 * engine only).
 *
 * Report element list. A report's path sections take their row limits from
 * the path profiles, not from the template: PathsAnalysis_HackContentList
 * moves the row limit of every "TopPathsBeginSection" element (name compared
 * without regard to case) whose limit is not 0 into its ColumnCount field,
 * sets RowLimit to 0 and RowLimitMoved to 1; PathsAnalysis_UnHackContentList
 * restores RowLimit of every element so marked, puts value into its
 * ColumnCount field and clears the mark. Both answer the number of elements
 * they changed.
 *
 * Path profiles. The profiles of "PathsAnalysis/Default.ini" below the
 * analysis profile folder, loaded into a list that the caller frees with
 * ZAN_PathsProfiles_Free. Content groups. The groups of
 * "ContentGroups/Default.ini", freed with ZAN_ContentGroups_Free.
 *
 * Paths of a counted run (zanthor/AnalyzeRun.h): the rows of TopPaths and
 * TopReversePaths hold one path per followed sequence of pages. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalyzeRun.h"
#include "zanthor/ContentList.h"
#include "zanthor/NamedProfiles.h"

#define ZAN_PATHS_ROOT_SIZE 1300
#define ZAN_GROUP_MATCH_SIZE 1024

typedef struct ZanPathsProfile {
    uint64_t ProfileID;
    char IDText[ZAN_PROFILEID_TEXT_SIZE];
    char ProfileName[ZAN_PROFILENAME_SIZE];
    char Root[ZAN_PATHS_ROOT_SIZE];
    int32_t Depth;        /* forward steps, 0 to 20 */
    int32_t ReverseDepth; /* backward steps, 0 to 20 */
    int32_t MaxTableEntries;
} ZanPathsProfile;

typedef struct ZanContentGroup {
    uint64_t ProfileID;
    char IDText[ZAN_PROFILEID_TEXT_SIZE];
    char ProfileName[ZAN_PROFILENAME_SIZE];
    int32_t PageType;   /* 4 or 1: every hit; 2: pages */
    int32_t MatchCount; /* match strings */
} ZanContentGroup;

/* One path of a row of TopPaths or TopReversePaths. */
typedef struct ZanAnalyzePath {
    const char* Codes; /* the step codes, 8 hexadecimal digits each; valid until the run changes */
    uint32_t Users;    /* visits that followed it */
    uint32_t Steps;
} ZanAnalyzePath;

#ifdef __cplusplus
extern "C" {
#endif

QV_API int32_t PathsAnalysis_HackContentList(ContentListEntry* elements, uint16_t count);
QV_API int32_t PathsAnalysis_UnHackContentList(ContentListEntry* elements, uint16_t count, uint16_t value);

/* The profiles in file order; *loaded (may be null) gets 1 when the file was
 * read. Null only when memory is short. */
QV_API void* ZAN_PathsProfiles_Load(int32_t* loaded);
QV_API void ZAN_PathsProfiles_Free(void* list);
QV_API int32_t ZAN_PathsProfiles_Count(void* list);
/* Profile index into *out; 1, or 0 when there is no such profile. */
QV_API int32_t ZAN_PathsProfiles_Get(void* list, int32_t index, ZanPathsProfile* out);

/* The groups in file order; as ZAN_PathsProfiles_Load. */
QV_API void* ZAN_ContentGroups_Load(int32_t* loaded);
QV_API void ZAN_ContentGroups_Free(void* list);
QV_API int32_t ZAN_ContentGroups_Count(void* list);
QV_API int32_t ZAN_ContentGroups_Get(void* list, int32_t index, ZanContentGroup* out);
/* The words of match string m of group index, separated by blanks, into out
 * (room size); 1, or 0 when there is no such match string. */
QV_API int32_t ZAN_ContentGroups_GetMatch(void* list, int32_t index, int32_t m, char* out, int32_t size);
/* 1 when the URL text (lower case) belongs to group index, else 0. */
QV_API int32_t ZAN_ContentGroups_MatchesURL(void* list, int32_t index, const char* url);

/* The paths of a row of TopPaths or TopReversePaths of a counted run. */
QV_API int32_t ZAN_AnalyzeRun_PathCount(const ZanAnalyzeRun* run, int32_t table, uint32_t row);
/* Path index of the row into *out, and its report text into text (room
 * size; may be null): the page titles, character 29, the page names,
 * character 29, the page names again, the steps of each part separated by
 * character 30. 1, or 0 when there is no such path. */
QV_API int32_t ZAN_AnalyzeRun_GetPath(const ZanAnalyzeRun* run, int32_t table, uint32_t row, uint32_t index,
                                      ZanAnalyzePath* out, char* text, int32_t size);

#ifdef __cplusplus
}
#endif
