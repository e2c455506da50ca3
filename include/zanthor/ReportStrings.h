/* The report vocabulary of the engine, for hosts that show it (the host's
 * "vocab" command): the words a report run puts into its report, loaded from
 * report.ini in the main folder (REPORT.INI in the streaming-media engine's)
 * and the language file of a report language, as a run loads them.
 *
 * A loaded vocabulary is a handle that the caller frees with
 * ZAN_ReportStrings_Free. Loading replaces the library's language table
 * (include/zanthor/LanguageVariables.h) with the language's file. Calls come
 * from the host's thread. */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

/* The texts of a vocabulary, numbered in record order. */
#define ZAN_RS_SHORT_WEEKDAYS 0  /* 7, Sunday first */
#define ZAN_RS_LONG_WEEKDAYS 7   /* 7 */
#define ZAN_RS_SHORT_MONTHS 14   /* 12, January first */
#define ZAN_RS_LONG_MONTHS 26    /* 12 */
#define ZAN_RS_RETURN_CODES 38   /* 21: 200 ... 503, then UK, the format of other codes */
#define ZAN_RS_GENERIC 59        /* 12 */
#define ZAN_RS_IP_TYPES 71       /* 4 */
#define ZAN_RS_SUFFIXES 75       /* 9 */
#define ZAN_RS_LEGENDS 84        /* 10 */
#define ZAN_RS_INTL 94           /* 4: sDate, sTime, ReportGeneratedOnTimeFmt, ReportActivityTimeFmt */
#define ZAN_RS_REGIONS 98        /* 16 */
#define ZAN_RS_TEXT_COUNT 114

/* The streaming-media engine's vocabulary: the same up to the return codes,
 * then five generic texts, seventeen legends and no regions. */
#define ZAN_RS_STREAM_GENERIC 59     /* 5 */
#define ZAN_RS_STREAM_IP_TYPES 64    /* 4 */
#define ZAN_RS_STREAM_SUFFIXES 68    /* 9 */
#define ZAN_RS_STREAM_LEGENDS 77     /* 17 */
#define ZAN_RS_STREAM_INTL 94        /* 4 */
#define ZAN_RS_STREAM_TEXT_COUNT 98

/* Every text of a vocabulary fits 300 bytes, a code 10. */
#define ZAN_RS_TEXT_SIZE 300
#define ZAN_RS_CODE_SIZE 10

typedef struct ZanReportText {
    char Section[16]; /* of report.ini: "Weekdays", "ReturnCodes", ... */
    char Key[48];     /* "200"; for a name list the key and the position: "Short 1" */
    char Text[ZAN_RS_TEXT_SIZE];
} ZanReportText;

typedef struct ZanIntervalScale {
    uint32_t SlotLength; /* seconds */
    uint16_t SlotCount;
    char Name[ZAN_RS_TEXT_SIZE];
    char LabelFormat[ZAN_RS_TEXT_SIZE];
    char RangeFormat[ZAN_RS_TEXT_SIZE];
} ZanIntervalScale;

typedef struct ZanCodedName {
    char Name[ZAN_RS_TEXT_SIZE];
    char Code[ZAN_RS_CODE_SIZE];
} ZanCodedName;

typedef struct ZanReportStringsInfo {
    int16_t DateOrder; /* 0 month-day-year, 1 day-month-year, 2 year-month-day */
    uint16_t WorkHourCount;
    uint16_t WorkHours[24];
    uint16_t AfterHourCount;
    uint16_t AfterHours[24];
    uint16_t ScaleCount;
    uint16_t CountryCount;
    uint16_t StateCount;
    char ReportIniPath[1024];
    char LanguageFile[1024]; /* the language file loaded; empty when none opened */
} ZanReportStringsInfo;

#ifdef __cplusplus
extern "C" {
#endif

/* Loads the vocabulary a run of the given report language uses (null or
 * empty: "ENGLISH", as a run without a language). *complete (when given)
 * receives 1 when the whole vocabulary was built, 0 when memory ran out.
 * Null only when memory is short. */
QV_API void* ZAN_ReportStrings_Load(const char* language, int32_t* complete);
QV_API void ZAN_ReportStrings_Free(void* strings);
/* The counts, hours and origin of a vocabulary; 1, or 0 for a null argument. */
QV_API int32_t ZAN_ReportStrings_GetInfo(void* strings, ZanReportStringsInfo* out);
/* Text index (0 .. ZAN_RS_TEXT_COUNT-1) into *out; 1, or 0 past the end. */
QV_API int32_t ZAN_ReportStrings_GetText(void* strings, int32_t index, ZanReportText* out);
/* The text of a web server return code as a report shows it (other codes
 * through the UK format) into out (room for size bytes); answers out. */
QV_API char* ZAN_ReportStrings_ReturnCodeText(void* strings, int32_t code, char* out, int32_t size);
/* Interval scale, country or US state index into *out; 1, or 0 past the end. */
QV_API int32_t ZAN_ReportStrings_GetScale(void* strings, int32_t index, ZanIntervalScale* out);
QV_API int32_t ZAN_ReportStrings_GetCountry(void* strings, int32_t index, ZanCodedName* out);
QV_API int32_t ZAN_ReportStrings_GetState(void* strings, int32_t index, ZanCodedName* out);
/* The scales a run uses when the vocabulary has fewer than it needs: index
 * into *out; 1, or 0 past the end. */
QV_API int32_t ZAN_GetBuiltInIntervalScale(int32_t index, ZanIntervalScale* out);

#ifdef __cplusplus
}
#endif
