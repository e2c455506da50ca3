/* The analysis context of a report run as the host can look at it before a
 * run exists (quorvane context): the engine builds the context a report run
 * of a profile and a time range would get (its vocabulary, the settings and
 * limits of the module INI, the organisation types, the intranet list and
 * advertising campaigns of the application folder, the home page of the
 * profile file, the time slots and the texts of the range, the report tables
 * the content list asks for) and answers what it holds. Web engine only.
 *
 * A context is a handle that the caller frees with ZAN_RunContext_Free; the
 * profile and the content list must outlive it. While it exists it is the
 * process's one report run (the table descriptors are set for it). Calls
 * come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ContentList.h"

typedef struct ZanRunContext ZanRunContext;

#define ZAN_RC_TEXT_SIZE 300
#define ZAN_RC_PATH_SIZE 1024

typedef struct ZanRunContextInfo {
    uint16_t SlotCount;   /* time slots of the run, at most 32 */
    uint16_t SlotKind;    /* the interval scale they follow */
    uint32_t SlotLength;  /* seconds */
    uint32_t RangeStart;  /* seconds since 1970 */
    uint32_t FirstSlotStart;
    uint32_t RangeEnd;
    uint32_t MaxTopCount;
    uint32_t MaxCachedCount;
    uint32_t CachedTime;  /* seconds; also the visit time-out */
    uint16_t OrgTypeCount;
    uint16_t IntranetCount;
    uint16_t AdCount;
    uint16_t DefaultPageCount;
    uint16_t DocumentTypeCount;
    uint16_t DownloadTypeCount;
    int32_t DefaultPageIsPage;
    int32_t CompanyFile;   /* 0 none, 1 COMPANY.SML, 2 COMPANY.BIG */
    int32_t Translation;   /* 1 when a translation session is open */
    char ScaleName[ZAN_RC_TEXT_SIZE];  /* the name of the slots' interval scale */
    char RangeText[ZAN_RC_TEXT_SIZE];
    char CreationTimeText[ZAN_RC_TEXT_SIZE];
    char HomeCountry[ZAN_RC_TEXT_SIZE];
    char Description[ZAN_RC_TEXT_SIZE];
    char HomePagePath[ZAN_RC_PATH_SIZE];
    char HomePageURL[ZAN_RC_PATH_SIZE];
    char ImageTempFile[ZAN_RC_PATH_SIZE];     /* the run's file in Base/Images/ */
    char TemplateTempFile[ZAN_RC_PATH_SIZE];  /* the run's file in Template/ of the main folder */
} ZanRunContextInfo;

/* Kinds of intranet entries. */
#define ZAN_INTRANET_HOST_PATTERN 1
#define ZAN_INTRANET_SUBNET 2
#define ZAN_INTRANET_ADDRESS_RANGE 3

typedef struct ZanIntranetEntry {
    int32_t Kind;
    char Name[ZAN_RC_TEXT_SIZE];
    char Company[ZAN_RC_TEXT_SIZE];
    char City[ZAN_RC_TEXT_SIZE];
    char State[ZAN_RC_TEXT_SIZE];
    char Country[ZAN_RC_TEXT_SIZE];
    char Covers[ZAN_RC_TEXT_SIZE]; /* the subnet, range or host pattern as text */
} ZanIntranetEntry;

typedef struct ZanAdEntry {
    char Name[ZAN_RC_TEXT_SIZE];
    uint16_t ViewCount;
    uint16_t ClickCount;
    char Views[ZAN_RC_TEXT_SIZE];  /* the view URLs separated by blanks */
    char Clicks[ZAN_RC_TEXT_SIZE];
} ZanAdEntry;

typedef struct ZanRunTable {
    int32_t Enabled;   /* 1: the content list asks for the table */
    uint16_t RowLimit; /* rows the report shows */
    int32_t KeepRows;  /* rows kept at the end of the run */
    int32_t MaxRows;   /* the table's MaxTableSizes limit, -1 none */
} ZanRunTable;

#ifdef __cplusplus
extern "C" {
#endif

/* Builds the context a report run of the profile (read from profileFile, a
 * path or a name in the profile folder) over start..end (seconds since 1970)
 * gets, with the report tables of the content list (may be null) and the
 * report language (null: ENGLISH). Null when it cannot be built (memory, an
 * incomplete vocabulary) or profile is null. */
QV_API ZanRunContext* ZAN_RunContext_New(AnalysisProfile* profile, const char* profileFile, uint32_t start,
                                         uint32_t end, const ContentListEntry* contentList, uint16_t contentCount,
                                         const char* language);
/* Frees the context and the run, removing the run's temporary files; null
 * is ignored. */
QV_API void ZAN_RunContext_Free(ZanRunContext* context);
/* What the context holds; 1, or 0 for a null argument. */
QV_API int32_t ZAN_RunContext_GetInfo(const ZanRunContext* context, ZanRunContextInfo* out);
/* Organisation type i: its domain suffix and its label (each
 * ZAN_RC_TEXT_SIZE bytes); 1, or 0 past the end. */
QV_API int32_t ZAN_RunContext_GetOrgType(const ZanRunContext* context, int32_t i, char* suffix, char* label);
/* Intranet entry, advertising campaign or default page i; 1, or 0 past the
 * end (page: ZAN_RC_TEXT_SIZE bytes). */
QV_API int32_t ZAN_RunContext_GetIntranetEntry(const ZanRunContext* context, int32_t i, ZanIntranetEntry* out);
QV_API int32_t ZAN_RunContext_GetAdEntry(const ZanRunContext* context, int32_t i, ZanAdEntry* out);
QV_API int32_t ZAN_RunContext_GetDefaultPage(const ZanRunContext* context, int32_t i, char* page);
/* Report table 0 to 53 as the run sees it; 1, or 0 for another number. */
QV_API int32_t ZAN_RunContext_GetTable(const ZanRunContext* context, int32_t table, ZanRunTable* out);
/* The time slots a run over start..end chooses with the built-in interval
 * scales (or, with a context, its vocabulary's): count, kind and length;
 * 1, or 0 for null outputs. */
QV_API int32_t ZAN_ChooseTimeSlots(const ZanRunContext* context, uint32_t start, uint32_t end, uint16_t* count,
                                   uint16_t* kind, uint32_t* length);

#ifdef __cplusplus
}
#endif
