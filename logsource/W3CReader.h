// W3C extended logs (LogFileFormat 11): header directives ("#Version: ",
// "#Date: ", "#Fields: ") name the fields of the data lines that follow, and
// may be repeated anywhere in a log (a server restart writes a new header).
//
// Each LogFile keeps a W3CFieldMap that maps every column of a data line to
// one of the known fields. ParseW3CLogRecord updates the map from the
// directives it meets and reads data lines through it. The map is built at
// open from the header (LogFile_LoadW3CHeader, logsource/LogFile.h) or at
// the first W3C line, and re-established before a log is read from the
// middle (LogFile_W3CSyncAtOffset).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "foundation/Flavor.h"
#include "logsource/LogFile.h"
#include "logsource/LogFormat.h"
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

// The flavour's data of W3C extended logs: the known field names (the index
// of a name is its column code), whether they match with regard to case
// (the web engine ignores case, the streaming-media engine does not), how
// many columns a field list keeps, the list used until a "#Fields: "
// directive is met, and the list a data line is read with when it holds
// more columns than its list (unless that list begins with "date": the
// media server's full list of 56 names, or the web server's).
inline constexpr const char* kW3CWebFieldNames[] = {
    "date",        "time",         "c-ip",     "cs-username", "s-ip",           "cs-method",  "cs-uri-stem",
    "sc-status",   "cs-uri-query", "sc-bytes", "cs-bytes",    "cs(User-Agent)", "cs(Cookie)", "cs(Referer)",
    "s-computername",
};
inline constexpr const char* kW3CStreamFieldNames[] = {
    "date",          "time",           "c-ip",           "cs-username",
    "s-ip",          "cs-method",      "cs-uri-stem",    "sc-status",
    "cs-uri-query",  "sc-bytes",       "cs-bytes",       "cs(User-Agent)",
    "cs(Cookie)",    "cs(Referer)",    "c-dns",          "c-starttime",
    "x-duration",    "c-rate",         "c-status",       "c-playerid",
    "c-playerversion", "c-playerlanguage", "c-hostexe",  "c-hostexever",
    "c-os",          "c-osversion",    "c-cpu",          "filelength",
    "filesize",      "avgbandwidth",   "protocol",       "transport",
    "audiocodec",    "videocodec",     "channelURL",     "c-bytes",
    "s-pkts-sent",   "c-pkts-received", "c-pkts-lost-client", "c-pkts-lost-net",
    "c-pkts-lost-cont-net", "c-resendreqs", "c-pkts-recovered-ECC", "c-pkts-recovered-resent",
    "c-buffercount", "c-totalbuffertime", "c-quality",   "s-dns",
    "s-totalclients", "s-cpu-util",
};
struct W3CFlavor {
    static constexpr const char* const* kFieldNames = Flavor::kStream ? kW3CStreamFieldNames : kW3CWebFieldNames;
    static constexpr int kFieldCount = Flavor::kStream ? 50 : 15;
    static constexpr bool kNamesMatchCase = Flavor::kStream;
    static constexpr unsigned kMaxColumns = Flavor::kStream ? 150 : 45;
    static constexpr const char* kDefaultFields = "time c-ip cs-method cs-uri-stem sc-status";
    static constexpr const char* kFullLayout =
        Flavor::kStream
            ? "date time c-ip cs-username s-sitename s-computername s-ip cs-method cs-uri-stem cs-uri-query "
              "sc-status sc-win32-status sc-bytes cs-bytes time-taken s-port cs-version cs(User-Agent) "
              "cs(Cookie) cs(Referer) c-dns c-starttime x-duration c-rate c-status c-playerid c-playerversion "
              "c-playerlanguage c-hostexe c-hostexever c-os c-osversion c-cpu filelength filesize avgbandwidth "
              "protocol transport audiocodec videocodec channelURL c-bytes s-pkts-sent c-pkts-received "
              "c-pkts-lost-client c-pkts-lost-net c-pkts-lost-cont-net c-resendreqs c-pkts-recovered-ECC "
              "c-pkts-recovered-resent c-buffercount c-totalbuffertime c-quality s-dns s-totalclients "
              "s-cpu-util"
            : "date time c-ip cs-username s-sitename s-computername s-ip cs-method cs-uri-stem cs-uri-query "
              "sc-status sc-win32-status sc-bytes cs-bytes time-taken s-port cs-version cs(User-Agent) "
              "cs(Cookie) cs(Referer)";
};
static_assert(sizeof kW3CStreamFieldNames / sizeof *kW3CStreamFieldNames == 50);
static_assert(sizeof kW3CWebFieldNames / sizeof *kW3CWebFieldNames == 15);

// Field codes of the known names, in code order (W3CFlavor::kFieldNames).
// Both engines share codes 0 to 13; the rest differ, and a code of the
// other engine's table is one that this engine never produces.
#define ZAN_W3C_WEB(code) (Flavor::kStream ? 1000 + (code) : (code))
#define ZAN_W3C_STREAM(code) (Flavor::kStream ? (code) : 1000 + (code))
enum W3CField : int32_t {
    W3C_DATE = 0,           // "date"
    W3C_TIME = 1,           // "time"
    W3C_CLIENT_IP = 2,      // "c-ip"             -> lpszClientHost
    W3C_USERNAME = 3,       // "cs-username"      -> lpszUser
    W3C_SERVER_IP = 4,      // "s-ip"             (web: not stored; stream: lpszServerName)
    W3C_METHOD = 5,         // "cs-method"        -> lpszMethod
    W3C_URI_STEM = 6,       // "cs-uri-stem"      -> lpszURL with the query
    W3C_STATUS = 7,         // "sc-status"        -> lpszStatus
    W3C_URI_QUERY = 8,      // "cs-uri-query"
    W3C_BYTES_SENT = 9,     // "sc-bytes"         -> lpszBytesSent
    W3C_BYTES_RECEIVED = 10,// "cs-bytes"         -> lpszBytesReceived
    W3C_USER_AGENT = 11,    // "cs(User-Agent)"   -> lpszAgent, '+' made blanks
    W3C_COOKIE = 12,        // "cs(Cookie)"       -> lpszCookie
    W3C_REFERER = 13,       // "cs(Referer)"      -> lpszReferrer
    // Web engine.
    W3C_SERVER_NAME = ZAN_W3C_WEB(14),          // "s-computername" -> lpszServerName
    // Streaming-media engine (the media block of the record).
    W3C_CLIENT_DNS = ZAN_W3C_STREAM(14),        // "c-dns"       -> lpszClientHost unless "-"
    W3C_DURATION = ZAN_W3C_STREAM(16),          // "x-duration"  -> dwDuration
    W3C_CLIENT_STATUS = ZAN_W3C_STREAM(18),     // "c-status"    -> lpszStatus (the later column wins)
    W3C_HOST_EXE = ZAN_W3C_STREAM(22),          // "c-hostexe"
    W3C_HOST_EXE_VERSION = ZAN_W3C_STREAM(23),  // "c-hostexever"
    W3C_CLIENT_OS = ZAN_W3C_STREAM(24),         // "c-os"
    W3C_FILE_LENGTH = ZAN_W3C_STREAM(27),       // "filelength"  -> dwFileLength
    W3C_AVG_BANDWIDTH = ZAN_W3C_STREAM(29),     // "avgbandwidth"
    W3C_PROTOCOL = ZAN_W3C_STREAM(30),          // "protocol"    -> lpszProtocol
    W3C_AUDIO_CODEC = ZAN_W3C_STREAM(32),       // "audiocodec"  -> lpszAudioCodec; the line is a media line
    W3C_VIDEO_CODEC = ZAN_W3C_STREAM(33),       // "videocodec"
    W3C_PACKETS_SENT = ZAN_W3C_STREAM(36),      // "s-pkts-sent"
    W3C_PACKETS_RECEIVED = ZAN_W3C_STREAM(37),  // "c-pkts-received"
    W3C_PACKETS_RESENT = ZAN_W3C_STREAM(43),    // "c-pkts-recovered-resent"
    W3C_BUFFER_TIME = ZAN_W3C_STREAM(45),       // "c-totalbuffertime" (seconds) -> dwBufferTime (ms)
    W3C_QUALITY = ZAN_W3C_STREAM(46),           // "c-quality"
    W3C_SERVER_DNS = ZAN_W3C_STREAM(47),        // "s-dns"       -> lpszServerName unless "-"
    W3C_TOTAL_CLIENTS = ZAN_W3C_STREAM(48),     // "s-totalclients"
    W3C_SERVER_CPU = ZAN_W3C_STREAM(49),        // "s-cpu-util"
    W3C_KNOWN_FIELDS = W3CFlavor::kFieldCount,
    W3C_BEYOND_LIST = -1,   // a column beyond the field list
    W3C_OTHER_FIELD = -3,   // a name that is not known: read and passed over
};
#undef ZAN_W3C_WEB
#undef ZAN_W3C_STREAM

// Columns a field list can name; names beyond them are not kept, and a data
// line with more columns does not parse.
inline constexpr size_t kW3CMaxColumns = W3CFlavor::kMaxColumns;
// Longest data line, line end included.
inline constexpr size_t kW3CMaxLine = 16384;

// The list used until a "#Fields: " directive is met.
inline constexpr const char* kW3CDefaultFields = W3CFlavor::kDefaultFields;
// The list a data line is read with when it holds more columns than the
// current list (unless that list begins with "date").
inline constexpr const char* kW3CFullLayout = W3CFlavor::kFullLayout;

struct W3CFieldMap {
    int32_t columnCodes[kW3CMaxColumns];  // field code per column; W3C_BEYOND_LIST past the list
    uint32_t columnCount;                 // columns of the current list (at most kW3CMaxColumns)
    char directiveDate[12];               // date of the last "#Date: " directive
    uint32_t fieldsValid;                 // 1: the list is usable
    uint32_t hasDate;                     // the list holds "date"
    uint32_t hasTime;                     // the list holds "time"
    uint32_t errorReported;               // an unusable list of this log was reported
    uint32_t hasStem;                     // the list holds "cs-uri-stem"
    uint32_t hasClient;                   // the list holds "c-ip" or "c-dns"
    // Prepared with the list, for the data lines: per column the handler
    // that reads it (an index into the reader's handler table; 0 for a
    // column that is passed over), and where the URL's columns stand.
    uint8_t columnHandlers[kW3CMaxColumns];
    uint8_t urlLayout;                    // W3CUrlLayout
    // And for the lines read in place: per column its step (what is done
    // with its text; 0 for a column passed over) and where in the record
    // its value goes (a byte offset; for a column read by its handler, the
    // handler), and the media flags that the first n columns of a line set.
    uint8_t columnSteps[kW3CMaxColumns];
    uint16_t columnFields[kW3CMaxColumns];
    uint32_t flagsThrough[kW3CMaxColumns + 1];
};

// Where the URL's columns stand in a field list: none, one stem and no
// query, one stem directly followed by one query, or any other way (several
// stems or queries, a query before its stem or apart from it).
enum W3CUrlLayout : uint8_t { kW3CNoStem, kW3CStemOnly, kW3CStemThenQuery, kW3CStemAndQueryApart };

// Every column code W3C_BEYOND_LIST; columnCount and the has-flags 0.
void W3CFieldMap_Reset(W3CFieldMap* map);
// Reset, empty directiveDate, fieldsValid and errorReported 0, then the
// default list.
void W3CFieldMap_Init(W3CFieldMap* map);
// Reads a field list (names separated by blanks or tabs, ending at a line
// end or at length). Answers 1 when it is usable: it names the time and the
// requested URL ("time" and "cs-uri-stem"; a list without them does not
// describe requests); for the streaming-media engine the client ("c-ip" or
// "c-dns") may stand for the URL, as a media server may log no stem. An unusable list is reported once per map through
// the host's error display, and the map then reads no data line (first
// column code W3C_BEYOND_LIST); the answer is 0. Names past the
// kW3CMaxColumns-th are not kept.
int W3CFieldMap_Parse(W3CFieldMap* map, const char* list, size_t length);

// The code of a field name of `length` bytes: 0..W3C_KNOWN_FIELDS - 1, or
// W3C_OTHER_FIELD.
int32_t W3CFieldCode(const char* name, size_t length);

// Parser of LogFileFormat 11 (the parser contract of logsource/LogFormat.h):
// a directive line is skipped (a "#Date: " stores its date, a "#Fields: "
// replaces the field list unless positioned); a data line is read through
// the log's map (allocated with the default list on first need). With
// positioned set, only the line's time is read. Answers the bytes consumed
// (the line through its line feed).
uint32_t ParseW3CLogRecord(LogFile* logFile, ZanRecord* record, bool* failed, bool* skip, int positioned);

// "yyyy-mm-dd" and "hh:mm[:ss]" (GMT) to the analysing machine's local wall
// clock counted as UTC. Answers 1, or 0 when a text lacks its separators or
// the fields are not a plausible log time.
int W3C_DateTimeToTime(const char* date, const char* time, uint32_t* out);


// Bisects [low, high] for the end of the lines that the log's current map
// reads, then reads the directives ("#Date: " on) found there so that the
// map holds the field list in force behind them. Answers 1 when a record
// parsed after them; 0 otherwise or on cancel (*cancelOut holds the poll's
// answer; poll is asked only when both are given).
int W3C_FindDirectivesBefore(LogFile* logFile, uint64_t low, uint64_t high, int* cancelOut, int (*poll)());

// True for the log formats read through a field map: 11, and in the
// streaming-media engine 13 (a log the profile names as a media W3C log).
inline bool IsW3CLogFormat(uint32_t format) {
    return format == LOGFMT_W3C || (Flavor::kStream && format == LOGFMT_W3C_MEDIA);
}

// The streaming-media engine's own names of the reader's steps, defined by
// that engine only (logsource/StreamW3CState.cpp); the shared code calls them
// under `if constexpr (Flavor::kStream)`, the web engine calls the steps
// above by their names.
//
// W3C_ReparseRecord: LogFile_W3CSyncAtOffset (logsource/LogFile.h) for a
// log of format 11 or 13; a log of any other format needs no re-parse: 1.
// W3C_ScanDateHeader: W3C_FindDirectivesBefore.
// LogFile_ReleaseW3CState: frees the log's field map, whatever made it
// (LogFile_FreeW3CMap); called when the log is closed.
int W3C_ReparseRecord(LogFile* logFile, uint64_t startOffset, uint64_t endOffset, int* cancelOut, int (*poll)());
int W3C_ScanDateHeader(LogFile* logFile, uint64_t low, uint64_t high, int* cancelOut, int (*poll)());
void LogFile_ReleaseW3CState(LogFile* logFile);

ZAN_NAMESPACE_END
