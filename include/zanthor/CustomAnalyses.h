/* Query profiles, qualification rules and custom-table profiles at the
 * engine's boundary (web engine only).
 *
 * Query profiles. The profiles of "DynamicPages/Default.ini" below the
 * analysis profile folder, loaded in file order into a list that the caller
 * frees with ZAN_QueryProfiles_Free. ZAN_QueryProfiles_Select keeps the
 * profiles an include list selects ("*" every profile, an empty list none,
 * else the id texts it holds), in ProfileID order, one of each id: the
 * profile indexes of a run. ZAN_QueryProfiles_Save writes a list back (in
 * the current form).
 *
 * Qualification rules. A list of rules read from a section of any settings
 * file under a key prefix ("" or "Level<n>" for a commerce level); each rule
 * can be described and tried on a URL taken as a hit (its query part parsed
 * into the hit's query parameters). Content-group rules match nothing until
 * ZAN_Qualifications_BindContentGroups binds them to the content groups of
 * the profile folder.
 *
 * Custom tables. The profiles of "customtables/Default.ini" in file order,
 * freed with ZAN_CustomTables_Free. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/Filters.h"
#include "zanthor/NamedProfiles.h"

#define ZAN_QUERY_TEXT_SIZE 260 /* parameter name, map file, display name */
#define ZAN_RULE_TEXT_SIZE 1300 /* a page, a rule's description */
#define ZAN_CUSTOM_DESCRIPTION_SIZE 256
#define ZAN_CUSTOM_CODE_NAME_SIZE 32

typedef struct ZanQueryProfile {
    uint64_t ProfileID;
    char IDText[ZAN_PROFILEID_TEXT_SIZE];
    char ProfileName[ZAN_PROFILENAME_SIZE];
    char Page[ZAN_RULE_TEXT_SIZE]; /* the page, or the pattern of a pattern profile */
    int32_t URLMatch;              /* 0 wildcard text, 1 regular expression */
    int32_t PageUsable;            /* 0: the page pattern does not compile and matches nothing */
    int32_t IsRegExp;              /* 1 pattern profile, 0 plain profile */
    int32_t ParameterCount;
} ZanQueryProfile;

typedef struct ZanQueryParameter {
    char Name[ZAN_QUERY_TEXT_SIZE];
    char MapFile[ZAN_QUERY_TEXT_SIZE];     /* empty: no map file */
    char DisplayParm[ZAN_QUERY_TEXT_SIZE]; /* empty: reports show the name */
} ZanQueryParameter;

typedef struct ZanQualification {
    int32_t Kind;           /* 0 URL rule, 1 content-group rule */
    int32_t URLMatch;       /* URL rule: 0 wildcard text, 1 regular expression */
    int32_t ConditionCount; /* URL rule: conditions on query parameters */
    int32_t Usable;         /* URL rule: 0 when its pattern or a condition's value is unusable */
    uint64_t ContentGroupID;
    char ContentGroupIDText[ZAN_PROFILEID_TEXT_SIZE];
    int32_t Bound; /* content-group rule: 1 once bound to a loaded group */
    char Description[ZAN_RULE_TEXT_SIZE];
} ZanQualification;

typedef struct ZanCustomTable {
    uint64_t ProfileID;
    char IDText[ZAN_PROFILEID_TEXT_SIZE];
    char ProfileName[ZAN_PROFILENAME_SIZE];
    char Description[ZAN_CUSTOM_DESCRIPTION_SIZE];
    int32_t SortType;
    int32_t ColumnCount;
} ZanCustomTable;

typedef struct ZanCustomTableColumn {
    int32_t ColumnType; /* 0 dimension, 1 measure */
    int32_t DataType;   /* the code of the dimension or measure */
    char DataTypeName[ZAN_CUSTOM_CODE_NAME_SIZE];
    uint64_t QueryID; /* the query profile of a Query or QueryValues dimension */
    char QueryIDText[ZAN_PROFILEID_TEXT_SIZE];
} ZanCustomTableColumn;

#ifdef __cplusplus
extern "C" {
#endif

/* The profiles in file order; *loaded (may be null) gets 1 when the file was
 * read. Null only when memory is short. */
QV_API void* ZAN_QueryProfiles_Load(int32_t* loaded);
QV_API void ZAN_QueryProfiles_Free(void* list);
QV_API void ZAN_QueryProfiles_Select(void* list, FilterString* include);
/* 1 when the list was written, 0 when not (the old file stays). */
QV_API int32_t ZAN_QueryProfiles_Save(void* list);
QV_API int32_t ZAN_QueryProfiles_Count(void* list);
/* Profile index into *out; 1, or 0 when there is no such profile. */
QV_API int32_t ZAN_QueryProfiles_Get(void* list, int32_t index, ZanQueryProfile* out);
/* Parameter j of profile index into *out; 1, or 0 when there is none. */
QV_API int32_t ZAN_QueryProfiles_GetParameter(void* list, int32_t index, int32_t j, ZanQueryParameter* out);

/* The rules of a section of the settings file at path under the key prefix
 * (null reads as ""). *status (may be null): 1 every rule read, 0 the
 * reading stopped at a rule of an unknown type (the rules before it are in
 * the list), -1 the file cannot be read (the list is empty). Null only when
 * memory is short or path or section is null. */
QV_API void* ZAN_Qualifications_Read(const char* path, const char* section, const char* prefix, int32_t* status);
QV_API void ZAN_Qualifications_Free(void* list);
/* Loads the content groups of the profile folder, binds every content-group
 * rule to its group and removes those whose group is not there; *dropped
 * (may be null) gets their number. 1 when the groups file was read, else 0
 * (every content-group rule is then removed). */
QV_API int32_t ZAN_Qualifications_BindContentGroups(void* list, int32_t* dropped);
QV_API int32_t ZAN_Qualifications_Count(void* list);
QV_API int32_t ZAN_Qualifications_Get(void* list, int32_t index, ZanQualification* out);
/* 1 when rule index accepts the URL taken as a hit, 0 when not, -1 when
 * there is no such rule or url is null. */
QV_API int32_t ZAN_Qualifications_Matches(void* list, int32_t index, const char* url);

/* The profiles in file order; as ZAN_QueryProfiles_Load. */
QV_API void* ZAN_CustomTables_Load(int32_t* loaded);
QV_API void ZAN_CustomTables_Free(void* list);
QV_API int32_t ZAN_CustomTables_Count(void* list);
QV_API int32_t ZAN_CustomTables_Get(void* list, int32_t index, ZanCustomTable* out);
QV_API int32_t ZAN_CustomTables_GetColumn(void* list, int32_t index, int32_t c, ZanCustomTableColumn* out);

#ifdef __cplusplus
}
#endif
