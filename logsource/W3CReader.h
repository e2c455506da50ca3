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
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

// Field codes of the known names, in code order (names compare ignoring
// ASCII case).
enum W3CField : int32_t {
    W3C_DATE = 0,           // "date"
    W3C_TIME = 1,           // "time"
    W3C_CLIENT_IP = 2,      // "c-ip"             -> lpszClientHost
    W3C_USERNAME = 3,       // "cs-username"      -> lpszUser
    W3C_SERVER_IP = 4,      // "s-ip"             (not stored)
    W3C_METHOD = 5,         // "cs-method"        -> lpszMethod
    W3C_URI_STEM = 6,       // "cs-uri-stem"      -> lpszURL with the query
    W3C_STATUS = 7,         // "sc-status"        -> lpszStatus
    W3C_URI_QUERY = 8,      // "cs-uri-query"
    W3C_BYTES_SENT = 9,     // "sc-bytes"         -> lpszBytesSent
    W3C_BYTES_RECEIVED = 10,// "cs-bytes"         -> lpszBytesReceived
    W3C_USER_AGENT = 11,    // "cs(User-Agent)"   -> lpszAgent, '+' made blanks
    W3C_COOKIE = 12,        // "cs(Cookie)"       -> lpszCookie
    W3C_REFERER = 13,       // "cs(Referer)"      -> lpszReferrer
    W3C_SERVER_NAME = 14,   // "s-computername"   -> lpszServerName
    W3C_KNOWN_FIELDS = 15,
    W3C_BEYOND_LIST = -1,   // a column beyond the field list
    W3C_OTHER_FIELD = -3,   // a name that is not known: read and passed over
};

// Columns a field list can name; names beyond them are not kept, and a data
// line with more columns does not parse.
inline constexpr size_t kW3CMaxColumns = 45;
// Longest data line, line end included.
inline constexpr size_t kW3CMaxLine = 16384;

// The list used until a "#Fields: " directive is met.
inline constexpr const char kW3CDefaultFields[] = "time c-ip cs-method cs-uri-stem sc-status";
// The list a data line is read with when it holds more columns than the
// current list (unless that list begins with "date").
inline constexpr const char kW3CFullLayout[] =
    "date time c-ip cs-username s-sitename s-computername s-ip cs-method cs-uri-stem cs-uri-query sc-status "
    "sc-win32-status sc-bytes cs-bytes time-taken s-port cs-version cs(User-Agent) cs(Cookie) cs(Referer)";

struct W3CFieldMap {
    int32_t columnCodes[kW3CMaxColumns];  // field code per column; W3C_BEYOND_LIST past the list
    uint32_t columnCount;                 // columns of the current list (at most kW3CMaxColumns)
    char directiveDate[12];               // date of the last "#Date: " directive
    uint32_t fieldsValid;                 // 1: the list is usable
    uint32_t hasDate;                     // the list holds "date"
    uint32_t hasTime;                     // the list holds "time"
    uint32_t errorReported;               // an unusable list of this log was reported
    uint32_t hasStem;                     // the list holds "cs-uri-stem"
};

// Every column code W3C_BEYOND_LIST; columnCount, hasDate, hasTime, hasStem 0.
void W3CFieldMap_Reset(W3CFieldMap* map);
// Reset, empty directiveDate, fieldsValid and errorReported 0, then the
// default list.
void W3CFieldMap_Init(W3CFieldMap* map);
// Reads a field list (names separated by blanks or tabs, ending at a line
// end or at length). Answers 1 when it is usable: it names the time and the
// requested URL ("time" and "cs-uri-stem"; a list without them does not
// describe web requests). An unusable list is reported once per map through
// the host's error display, and the map then reads no data line (first
// column code W3C_BEYOND_LIST); the answer is 0. Names past the
// kW3CMaxColumns-th are not kept.
int W3CFieldMap_Parse(W3CFieldMap* map, const char* list, size_t length);

// The code of a field name of `length` bytes: 0..14, or W3C_OTHER_FIELD.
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

ZAN_NAMESPACE_END
