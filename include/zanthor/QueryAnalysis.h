/* The query analysis of a run as the host can look at it (quorvane queries
 * tree / pairs): the query tree built from the run's selected query
 * profiles, the map files read for it, and the two-parameter tables the
 * run counted. Web engine only.
 *
 * ZAN_RunContext_QueryAnalysis and ZAN_AnalyzeRun_QueryAnalysis answer a
 * handle that lives as long as the context or run it came from (null when
 * the run selected no query profile). The texts the readers hand out live
 * as long as that handle. Nodes are listed by page, first parameter and
 * parameter; map files by key; tables by profile index, their rows and
 * cells in report order once the run is finished (ZAN_AnalyzeRun_Finish).
 * Calls come from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"
#include "zanthor/AnalyzeRun.h"
#include "zanthor/RunContext.h"

typedef struct ZanQueryTreeNode {
    const char* Page;
    const char* FirstParameter;
    const char* Parameter;
    const char* ProfileName;
    const char* MapFile;      /* "" when none */
    int32_t ProfileIndex;
    int32_t SingleParameter;  /* 1: the profile has exactly one parameter */
} ZanQueryTreeNode;

typedef struct ZanQueryPattern {
    const char* Pattern;
    const char* ProfileName;
    int32_t ProfileIndex;
    int32_t URLMatch;        /* 0 wildcard text, 1 regular expression */
    int32_t ParameterCount;
} ZanQueryPattern;

typedef struct ZanQueryMapFile {
    const char* Key;  /* "page?parameter" */
    uint32_t EntryCount;
} ZanQueryMapFile;

typedef struct ZanQueryCounts {
    int32_t Hits;
    int32_t Visits;
    int32_t FirstTimeVisitors;
} ZanQueryCounts;

typedef struct ZanQueryPairTable {
    int32_t ProfileIndex;
    const char* ProfileName; /* "" when the index names no profile */
    const char* FirstParameter;
    const char* SecondParameter;
    uint32_t RowCount;
    ZanQueryCounts Total;
} ZanQueryPairTable;

typedef struct ZanQueryPairRow {
    const char* Value;
    uint32_t CellCount;
    ZanQueryCounts Total;
} ZanQueryPairRow;

typedef struct ZanQueryPairCell {
    const char* Value;
    ZanQueryCounts Counts;
} ZanQueryPairCell;

/* One value of a TopQueries row (a parameter's value as the report shows
 * it: mapped, '+' made a blank). */
typedef struct ZanQueryValue {
    const char* Value; /* valid until the run changes */
    uint32_t Hits;
    uint32_t Visits;
} ZanQueryValue;

#ifdef __cplusplus
extern "C" {
#endif

QV_API void* ZAN_RunContext_QueryAnalysis(const ZanRunContext* context);
QV_API void* ZAN_AnalyzeRun_QueryAnalysis(const ZanAnalyzeRun* run);

/* The tree: its nodes, its pattern profiles and parameter j of pattern i;
 * each reader answers 1, or 0 past the end. */
QV_API int32_t ZAN_QueryTree_NodeCount(void* analysis);
QV_API int32_t ZAN_QueryTree_GetNode(void* analysis, int32_t i, ZanQueryTreeNode* out);
QV_API int32_t ZAN_QueryTree_PatternCount(void* analysis);
QV_API int32_t ZAN_QueryTree_GetPattern(void* analysis, int32_t i, ZanQueryPattern* out);
QV_API const char* ZAN_QueryTree_GetPatternParameter(void* analysis, int32_t i, int32_t j);
/* The map files read, by key. */
QV_API int32_t ZAN_QueryMapFiles_Count(void* analysis);
QV_API int32_t ZAN_QueryMapFiles_Get(void* analysis, int32_t i, ZanQueryMapFile* out);

/* The two-parameter tables, by profile index; row r and cell c in report
 * order (empty orders before the finish). */
QV_API int32_t ZAN_QueryPairs_TableCount(void* analysis);
QV_API int32_t ZAN_QueryPairs_GetTable(void* analysis, int32_t t, ZanQueryPairTable* out);
QV_API int32_t ZAN_QueryPairs_GetRow(void* analysis, int32_t t, uint32_t r, ZanQueryPairRow* out);
QV_API int32_t ZAN_QueryPairs_GetCell(void* analysis, int32_t t, uint32_t r, uint32_t c, ZanQueryPairCell* out);

/* The values of row `row` (its number, as ZAN_AnalyzeRun_GetRow takes it)
 * of report table TopQueries, in the row's list order; 0 values for another
 * table or no such row. */
QV_API uint32_t ZAN_AnalyzeRun_QueryValueCount(const ZanAnalyzeRun* run, int32_t table, uint32_t row);
QV_API int32_t ZAN_AnalyzeRun_GetQueryValue(const ZanAnalyzeRun* run, int32_t table, uint32_t row, uint32_t index,
                                            ZanQueryValue* out);

#ifdef __cplusplus
}
#endif
