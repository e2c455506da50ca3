/* The hit record: one parsed log line, as the engine hands it to the
 * translation plug-in and as the host may read it in memory.
 *
 * Its field order, the widths of its numbers and text buffers and its
 * constants are an interface. Text pointers are native pointers, and every
 * field has its natural alignment (the compiler's padding, the same for
 * every C and C++ compiler of the platform), so that any code may take the
 * address of a field or bind a reference to it. A text pointer without a
 * value points at one shared empty text, never at null, except where a field
 * says so.
 *
 * Two forms share this header: the web engine's record (libZanthor.so) and
 * the streaming-media engine's (libzanthor_stream.so), which lacks the
 * query-parameter map pointer. A translation unit of the stream engine is
 * compiled with ZAN_FLAVOR_STREAM set to 1; everything else gets the web
 * form. Records are owned by the engine: callers never allocate or free one.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

#if defined(ZAN_FLAVOR_STREAM) && ZAN_FLAVOR_STREAM
#define ZAN_RECORD_STREAM_FORM 1
#else
#define ZAN_RECORD_STREAM_FORM 0
#endif

/* The value a finished record carries in dwRecordSize (the record's size as
 * the system counts it). The in-memory size on this machine is
 * sizeof(ZanRecord). */
#if ZAN_RECORD_STREAM_FORM
#define ZAN_RECORD_SIZE_VALUE 3689u
#else
#define ZAN_RECORD_SIZE_VALUE 3693u
#endif

/* dwFlags bits. */
#define REC_SAMETIME 1u  /* the time is not the record's own */
#define REC_HASCOOKIE 2u /* the cookie field of the line was not empty */
#define REC_NOTIME 4u    /* referrer and agent logs: the line holds no time */

/* wMethod codes. */
#define REC_METHOD_GET 0
#define REC_METHOD_PUT 1
#define REC_METHOD_POST 2
#define REC_METHOD_HEAD 3
#define REC_METHOD_OTHER 4

/* dwHitClass bits. */
#define REC_HIT 1u    /* every analysed hit */
#define REC_PAGE 2u   /* a page */
#define REC_FORM 4u   /* a form request (POST, or GET with a query) that is not a page */
#define REC_UPLOAD 8u /* an upload */

/* Widths of the fixed text buffers (bytes, terminator included). */
#define REC_HOST_SIZE 104
#define REC_DOMAIN_SIZE 64
#define REC_ORGTYPE_SIZE 56
#define REC_COUNTRY_SIZE 56
#define REC_SITE_SIZE 104
#define REC_SESSIONID_SIZE 128
#define REC_URL_SIZE 1300

/* Spare zero bytes behind the line in a record's line buffer: parsers may
 * write short texts there. */
#define REC_LINE_SPARE 128

/* The query parameters of a hit (web form only). Opaque outside the web
 * engine. */
#if !ZAN_RECORD_STREAM_FORM
#if defined(__cplusplus) && defined(ZAN_FLAVOR_STREAM)
namespace zan {
inline namespace web {
class QueryParamMap;
}
}  // namespace zan
#define ZAN_QUERY_PARAM_MAP zan::web::QueryParamMap
#else
struct ZanQueryParamMap;
#define ZAN_QUERY_PARAM_MAP struct ZanQueryParamMap
#endif
#endif

typedef struct ZanRecord {
    /* Numeric header */
    uint32_t dwRecordSize; /* ZAN_RECORD_SIZE_VALUE once finished; synthetic records: their text block's length */
    uint16_t wReserved;
    uint32_t tTimeCopy; /* copy of tTime made when the record is finished */
    uint32_t dwReserved;
    uint32_t dwFlags;      /* REC_SAMETIME, REC_HASCOOKIE, REC_NOTIME */
    uint32_t fRecordInUse; /* 1 while taken from the pool */
    uint32_t tTime;        /* seconds since 1970 of the wall-clock time of the hit, counted as UTC */
    uint16_t wMethod;      /* REC_METHOD_* */
    uint32_t dwBytes;      /* bytes received for PUT, else bytes sent */
    uint8_t bSuccess;      /* 2xx, 3xx, or an FTP status below 100 */
    uint32_t dwStatus;

    /* Fixed text buffers */
    char szHost[REC_HOST_SIZE];        /* client host as analysed */
    char szDomain[REC_DOMAIN_SIZE];    /* its domain */
    char szOrgType[REC_ORGTYPE_SIZE];  /* organisation type; may be followed, after its NUL, by the top-level domain */
    char szCountry[REC_COUNTRY_SIZE];  /* country; may be followed, after its NUL, by the country code */
    char szSite[REC_SITE_SIZE];        /* site (server address or virtual host) */
    char szReserved[104];
    char szSessionId[REC_SESSIONID_SIZE]; /* session text cut out of the URL by URL replacement */
    char szURL[REC_URL_SIZE];             /* normalised URL */
    char* lpszURLPath;                    /* into szURL: the path after scheme and site */
    char* lpszURLExt;                     /* into szURL: after the extension's dot; null when none */
    char* lpszURLQuery;                   /* into szURL: after the '?'; null when none */
    char szURLLower[REC_URL_SIZE];        /* lower-case copy of szURL */
    char* lpszURLLowerPath;
    char* lpszURLLowerExt;
    char* lpszURLLowerQuery;

    /* Run fields */
    uint32_t fIncremental; /* read by the incremental database update */
    uint16_t wLogFormat;   /* LogFileFormat code of the line */
    uint16_t wServer;      /* index of the log's server in the profile's server list */
    uint32_t dwHitClass;   /* REC_HIT, REC_PAGE, REC_FORM, REC_UPLOAD */
#if !ZAN_RECORD_STREAM_FORM
    ZAN_QUERY_PARAM_MAP* lpQueryParams; /* owned by the record; null when the hit has none */
#endif

    /* Pointers into the line */
    char* lpszReserved1[4];
    char* lpszProtocol;
    char* lpszURL; /* as logged, cut to 512 characters and %xx-decoded */
    char* lpszSite;
    char* lpszUser;
    char* lpszReferrer;
    char* lpszAgent;
    char* lpszCookie; /* may be null: no visitor id */
    char* lpszStatus;
    char* lpszBytesReceived;
    char* lpszBytesSent;
    char* lpszMethod;
    char* lpszClientHost; /* may point at szHost */
    char* lpszDate;
    char* lpszServerName;
    char* lpszReserved2;    /* null after attach */
    char* lpszReserved3[2];

    /* Streaming-media block: filled by the stream engine's parsers only
     * (cleared at attach in both forms). */
    uint32_t dwStreamFlags;
    uint32_t dwPacketsSent;
    uint32_t dwPacketsReceived;
    uint32_t dwPacketsResent;
    uint32_t dwQuality;
    uint32_t dwAverageBandwidth;
    uint32_t dwBufferTime;
    uint32_t dwServerCpu;
    uint32_t dwTotalClients;
    uint32_t dwStat3Count;
    uint32_t dwFileLength;
    uint32_t dwDuration;
    uint32_t dwSpareCount;
    char* lpszAudioCodec; /* null when not given (also the next four) */
    char* lpszVideoCodec;
    char* lpszClientOS;
    char* lpszHostExe;
    char* lpszHostExeVersion;

    /* Reserved block */
    char* lpszReserved4[12];
    uint32_t dwReserved2;
    uint32_t dwReserved3; /* 3 after attach */
    uint32_t fParsed;     /* 1 once a line was attached by the line reader */
    uint32_t dwReserved4[6];
    uint8_t bReserved;
    uint8_t abReserved[143];
    uint32_t dwReserved5[2];

    /* Line buffer */
    uint32_t dwLineBufSize; /* line length + REC_LINE_SPARE after attach */
    char* lpLineBuf;        /* the record's own copy of the raw line; null when none */
} ZanRecord;

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when text is a dotted IPv4 address: four parts of one to three decimal
 * digits, each 0 to 255, separated by three dots and nothing else; else 0
 * (also for null). */
QV_API int32_t IsItAnIPAddr(const char* text);

/* Classifies a host name as the reverse-DNS step does: fills domain (room
 * REC_DOMAIN_SIZE), orgType (REC_ORGTYPE_SIZE) and country (REC_COUNTRY_SIZE)
 * exactly as a record's szDomain, szOrgType and szCountry, second texts after
 * the NUL included. The labels are the host texts of the engine's latest
 * registration. Answers 1, or 0 when an argument is null (nothing written).
 * Hosts longer than REC_HOST_SIZE - 1 characters are cut. */
QV_API int32_t ZAN_ClassifyHost(const char* host, char* domain, char* orgType, char* country);

#ifdef __cplusplus
}
#endif
