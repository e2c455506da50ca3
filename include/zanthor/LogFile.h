/* Reading a log file into hit records, for programs that show or check a
 * log without running a report (the host's "parse" command): open a log,
 * take its records one by one, read the statistics of what was read.
 *
 * A session reads one log from its start with the engine's line reader and
 * line parsers (format detection per log, retry of broken lines). Texts of a
 * record stay valid until the next ZAN_ParseNext or ZAN_ParseClose of the
 * session. Sessions are used on one thread; the process's visitor-cookie
 * settings are the run's, or, outside a run, every cookie as logged.
 */
#pragma once

#include <stdint.h>

#include "qv/Export.h"

/* Number of LogFileFormat codes (0 Invalid .. 13 Squid in the web engine;
 * 13 W3C with media fields and 14 common with the media tail in the
 * streaming-media engine). */
#define ZAN_LOG_FORMAT_COUNT 15
/* Bits of a stream record's media flags (ZanRecord.dwStreamFlags,
 * ZanParsedRecord.streamFlags): which media values the line gave. */
#define REC_STREAM_BUFFERTIME 0x1u
#define REC_STREAM_STAT3COUNT 0x2u
#define REC_STREAM_TOTALCLIENTS 0x4u
#define REC_STREAM_FILELENGTH 0x8u
#define REC_STREAM_DURATION 0x10u
#define REC_STREAM_CLIENTOS 0x20u
#define REC_STREAM_BANDWIDTH 0x40u
#define REC_STREAM_PACKETSSENT 0x80u
#define REC_STREAM_PACKETSRESENT 0x100u
#define REC_STREAM_SPARECOUNT 0x200u /* never set: no parser fills the spare count */
#define REC_STREAM_SERVERCPU 0x400u
#define REC_STREAM_QUALITY 0x800u
/* Offsets of unparsable lines kept by a session. */
#define ZAN_PARSE_UNPARSABLE_KEPT 5

/* One record, flattened. Text pointers are never null (empty texts for
 * missing fields). */
typedef struct ZanParsedRecord {
    uint32_t time;    /* seconds since 1970: the hit's wall-clock time counted as UTC */
    uint32_t status;  /* 200 for a configured success code */
    uint32_t bytes;   /* bytes received for PUT, else bytes sent */
    uint32_t flags;   /* REC_SAMETIME, REC_HASCOOKIE, REC_NOTIME */
    uint16_t method;  /* REC_METHOD_* */
    uint16_t format;  /* LogFileFormat of the line */
    uint8_t success;  /* 2xx, 3xx, or an FTP status below 100 */
    const char* host; /* client host as logged */
    const char* user;
    const char* site;
    const char* methodText;
    const char* url; /* cut to 512 characters and %xx-decoded */
    const char* protocol;
    const char* referrer;
    const char* agent;
    const char* cookie; /* the visitor id, or empty */
    /* Media block (streaming-media engine; 0 and empty texts in the web
     * engine's records). */
    const char* serverAddress; /* the media server's address as logged */
    uint32_t streamFlags;      /* REC_STREAM_*: which values the line gave */
    uint32_t averageBandwidth; /* bits per second */
    uint32_t duration;         /* seconds played */
    uint32_t fileLength;       /* seconds of the clip */
    uint32_t bufferTime;       /* milliseconds spent buffering */
    uint32_t quality;          /* percent */
    uint32_t packetsSent;
    uint32_t packetsReceived;
    uint32_t packetsResent;
    uint32_t serverCpu;        /* percent */
    uint32_t totalClients;
    uint32_t stat3Count;
    const char* clientOS;
    const char* hostExe;       /* the player (or browser) */
    const char* hostExeVersion;
    const char* audioCodec;
    const char* videoCodec;
} ZanParsedRecord;

typedef struct ZanParseStats {
    uint64_t size;       /* bytes of the log */
    uint64_t bytesRead;  /* bytes read past so far */
    uint64_t linesRead;  /* lines read past so far (a last line without line end counts once reached) */
    uint64_t records;    /* records delivered */
    uint64_t unparsable; /* lines no parser accepted */
    uint64_t skipped;    /* header and directive lines */
    uint64_t formatRecords[ZAN_LOG_FORMAT_COUNT]; /* records per LogFileFormat */
    uint64_t firstUnparsable[ZAN_PARSE_UNPARSABLE_KEPT]; /* offsets of the first unparsable lines */
} ZanParseStats;

#ifdef __cplusplus
extern "C" {
#endif

/* Opens a log for reading; null when path is null or the log cannot be
 * opened. A GZIP file or ZIP archive (told by its first bytes) is unpacked
 * into a temporary folder (under TMPDIR, else /tmp) removed at close, and
 * its members are read in order as one log; an archive that cannot be
 * unpacked shows its error through the host's error display and answers
 * null. Close it with ZAN_ParseClose. */
QV_API void* ZAN_ParseOpen(const char* path);
/* The next record: 3 with *record filled, 1 at the end of the log (also for
 * null arguments). Unparsable lines are counted and passed over. */
QV_API int32_t ZAN_ParseNext(void* session, ZanParsedRecord* record);
/* The statistics so far; nothing for null arguments. */
QV_API void ZAN_ParseGetStats(void* session, ZanParseStats* stats);
/* Closes the log and frees the session; null is ignored. */
QV_API void ZAN_ParseClose(void* session);
/* Streaming-media engine only. Tests the record the session handed out
 * last against filters (a ProfileFilter list, zanthor/Filters.h) as a report
 * run does: 1 kept, 0 dropped, -1 without a record or filters argument.
 * *decidedBy (when given) is the 1-based position in the list of the
 * filter that decided: the include filter that took the record, the
 * exclude filter that dropped it, or 0 when none did (kept: no include
 * filter takes part; dropped: no include filter matched). */
QV_API int32_t ZAN_ParseTestFilters(void* session, struct ProfileFilter* filters, int32_t* decidedBy);
/* The name of a LogFileFormat code ("Common", "W3C Extended (IIS 4)", ...;
 * "Invalid" for an unknown code). */
QV_API const char* ZAN_LogFormatName(uint32_t format);

/* The times of the first and the last record of a log (seconds since 1970,
 * wall-clock time counted as UTC): both 0 first, then each stored when
 * found. logFormat is a LogFileFormat code (0: detect). Null outputs are
 * skipped. */
QV_API void ZAN_LogFile_GetFirstAndLastTimes(const char* path, uint32_t logFormat, uint32_t* firstTime,
                                             uint32_t* lastTime);
/* The byte range of the records of [fromTime, toTime]: *startOffset at or
 * before the first such record, *endOffset at the start of the last one's
 * line, and their times. 1, or 0 (outputs 0) when the log cannot be read,
 * is empty, or holds no record in the range. */
QV_API int32_t ZAN_LogFile_FindTimeRange(const char* path, uint32_t fromTime, uint32_t toTime,
                                         uint64_t* startOffset, uint64_t* endOffset, uint32_t* firstTime,
                                         uint32_t* lastTime);

#ifdef __cplusplus
}
#endif
