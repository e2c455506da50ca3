/* The streaming-media engine's analysis set-up as the host can look at it
 * before a run exists (quorvane context --stream, quorvane template trim
 * --stream and prescan --stream): the engine builds the run and the
 * analysis context a report of a profile and a time range would get (its
 * vocabulary, the lists and limits of the module INI, the organisation
 * types, the lookup files of the application folder, the profile's home
 * page, the working template trimmed to the content list and pre-scanned)
 * and describes it. Streaming-media engine only.
 *
 * A context is a handle the caller frees with ZAN_StreamRunContext_Free,
 * which removes the run's working template; the profile and the content
 * list must outlive it. While it exists it is the process's one report run
 * (the table list is set for it). Calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalysisProfile.h"
#include "zanthor/ContentList.h"
#include "zanthor/ReportRun.h"

typedef struct ZanStreamRunContext ZanStreamRunContext;

/* Builds the run (the profile and its file's path or name, the range, the
 * content list in the stream form, the report language, "ENGLISH" when null
 * or empty, and style name, none when null) and its analysis with tables.
 * Null when the context cannot be built. */
QV_API ZanStreamRunContext* ZAN_StreamRunContext_New(AnalysisProfile* profile, const char* profileFile,
                                                     uint32_t start, uint32_t end,
                                                     const StreamContentListEntry* contentList,
                                                     uint16_t contentCount, const char* language,
                                                     const char* styleName);
/* Frees the context and its run, removing the working template and images
 * file the run claimed. Null does nothing. */
QV_API void ZAN_StreamRunContext_Free(ZanStreamRunContext* context);
/* The run, for the exports that take one (TrimSections). */
QV_API ZanReportRun* ZAN_StreamRunContext_Run(ZanStreamRunContext* context);
/* Writes a description of the context, one setting a line, into out (at
 * most size bytes with the terminating zero). Answers the length of the
 * whole description, so that a larger buffer can be offered; 0 without a
 * context. */
QV_API uint32_t ZAN_StreamRunContext_Describe(const ZanStreamRunContext* context, char* out, uint32_t size);

/* The engine's table list entry of table (0..65): whether the table is
 * analysed, whether it has received no row, the highest row the template
 * asks for. 0 for a table number out of range. */
typedef struct ZanStreamTableState {
    uint32_t Enabled;
    uint32_t Untouched;
    uint16_t HighestRow;
} ZanStreamTableState;
QV_API int32_t ZAN_GetStreamTableState(int32_t table, ZanStreamTableState* out);
/* The name of a stream table ("" for the two reserved numbers), null past
 * the last. */
QV_API const char* ZAN_GetStreamTableName(int32_t table);
/* Pre-scans the template at path: the table list afterwards holds the
 * tables it asks for. */
QV_API void ZAN_PrescanTemplateTables(const char* path);
