#include "logsource/W3CReader.h"

#include <array>
#include <cstring>
#include <new>

#include "common/CalendarFields.h"
#include "foundation/HostTexts.h"
#include "foundation/TimeFunctions.h"
#include "logsource/CharacterizeHooks.h"
#include "logsource/LogFormat.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/zanrecFields.h"
#include "zanthor/LogFile.h"

ZAN_NAMESPACE_BEGIN

namespace {


// Host texts of the report of an unusable field list.
constexpr uint16_t kFieldsErrorTitleId = 5738;
constexpr uint16_t kFieldsErrorMessageId = 5739;

// Head of a log read for its header, and span of the directive search.
constexpr uint32_t kHeaderProbeSize = 4096;
// How far back from an offset the directives in force there are looked
// for directly before the log is bisected.
constexpr uint64_t kDirectLookBack = 1u << 20;
constexpr uint32_t kLookBackBlock = 65536;
constexpr uint32_t kSyncWindow = 100000;
// Longest column text kept for the URL stem and the query.
constexpr size_t kMaxStemText = 299;
// Longest date or time text.
constexpr size_t kMaxDateText = 11;

using qv::text::AsciiLower;

bool StartsWith(const char* text, size_t length, const char* prefix) {
    size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(text, prefix, n) == 0;
}

void CopyText(char* out, size_t room, const char* text, size_t length) {
    if (length >= room) length = room - 1;
    std::memcpy(out, text, length);
    out[length] = '\0';
}

// ---- Time ---------------------------------------------------------------

// The decimal number at *p (at least one digit), advancing past it.
bool ReadNumber(const char*& p, int& value) {
    if (*p < '0' || *p > '9') return false;
    long v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        if (++digits <= 9) v = v * 10 + (*p - '0');
        ++p;
    }
    value = static_cast<int>(v);
    return true;
}

// ---- Directives ------------------------------------------------------------

// The offset of the last line of text[0, length) that begins (before
// searchEnd) with prefix, or -1.
long LastLineWith(const char* text, size_t searchEnd, size_t length, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (searchEnd > length) searchEnd = length;
    for (size_t i = searchEnd; i-- > 0;) {
        if (text[i] != '#' || (i > 0 && !IsLineEnd(text[i - 1]))) continue;
        if (length - i >= n && std::memcmp(text + i, prefix, n) == 0) return static_cast<long>(i);
    }
    return -1;
}

size_t LineEndIn(const char* text, size_t from, size_t length) {
    while (from < length && !IsLineEnd(text[from])) ++from;
    return from;
}

// Stores the date of a "#Date: " line (text after the directive).
void StoreDirectiveDate(W3CFieldMap* map, const char* text, size_t length) {
    size_t i = 0;
    while (i < length && IsBlank(text[i])) ++i;
    size_t start = i;
    while (i < length && !IsBlank(text[i]) && !IsLineEnd(text[i]) && text[i]) ++i;
    CopyText(map->directiveDate, sizeof map->directiveDate, text + start, i - start);
}

W3CFieldMap* NewMap() {
    auto* map = new (std::nothrow) W3CFieldMap;
    if (map) W3CFieldMap_Init(map);
    return map;
}

// Restores a saved map, keeping the fact that an unusable list was
// reported (so that it is reported once).
void RestoreMap(W3CFieldMap* map, const W3CFieldMap& saved) {
    uint32_t reported = map->errorReported;
    *map = saved;
    map->errorReported = reported | saved.errorReported;
}

// ---- Data lines ------------------------------------------------------------

enum class LineResult { kRead, kBeyondList, kFailed, kTimeOnly };

struct LineTexts {
    char date[kMaxDateText + 1] = {};
    char time[kMaxDateText + 1] = {};
    char stem[kMaxStemText + 1];   // valid once hasStem is set
    char query[kMaxStemText + 1];  // valid once hasQuery is set
    bool hasStem = false;
    bool hasQuery = false;
    size_t lineEnd = 0;  // end of the line's remaining text (stem and query removed)
};

void ClearLineFields(ZanRecord* record) {
    char* empty = EmptyText();
    record->lpszClientHost = record->lpszUser = record->lpszMethod = record->lpszStatus = empty;
    record->lpszBytesSent = record->lpszBytesReceived = record->lpszAgent = record->lpszCookie = empty;
    record->lpszReferrer = record->lpszServerName = record->lpszURL = record->lpszProtocol = empty;
}

// The media block as the attach step leaves it: no value, no text. (Both
// media helpers are called only by the stream engine.)
[[maybe_unused]] void ClearMediaBlock(ZanRecord* record) {
    record->dwStreamFlags = record->dwPacketsSent = record->dwPacketsReceived = record->dwPacketsResent = 0;
    record->dwQuality = record->dwAverageBandwidth = record->dwBufferTime = record->dwServerCpu = 0;
    record->dwTotalClients = record->dwStat3Count = record->dwFileLength = record->dwDuration = 0;
    record->dwSpareCount = 0;
    record->lpszAudioCodec = record->lpszVideoCodec = record->lpszClientOS = nullptr;
    record->lpszHostExe = record->lpszHostExeVersion = nullptr;
}

// Unquotes the column [start, end) in place: a leading double quote is
// dropped, doubled double quotes become one, and the text ends at the
// closing quote. The text is NUL-terminated.
void Unquote(char* s, size_t start, size_t end) {
    s[end] = '\0';
    if (s[start] != '"') return;
    char* out = s + start;
    size_t p = start + 1;
    while (p < end) {
        if (s[p] == '"') {
            if (p + 1 < end && s[p + 1] == '"') {
                *out++ = '"';
                p += 2;
                continue;
            }
            break;
        }
        *out++ = s[p++];
    }
    *out = '\0';
}

// The decimal number at the start of a media column ("-" and text: 0).
uint32_t ColumnNumber(const char* text) {
    uint32_t value = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
    return value;
}

// The columns of a media server's list that only the streaming-media
// engine's table names: the record's media block, the server address, the
// client's name and the protocol. text is the cut column ("-" already the
// empty text).
[[maybe_unused]] void ReadMediaColumn(int32_t code, ZanRecord* record, char* text) {
    switch (code) {
        case W3C_CLIENT_DNS:
            if (!IsEmptyText(text)) record->lpszClientHost = text;
            break;
        case W3C_SERVER_IP: record->lpszServerName = text; break;
        case W3C_SERVER_DNS:
            if (!IsEmptyText(text)) record->lpszServerName = text;
            break;
        case W3C_CLIENT_STATUS: record->lpszStatus = text; break;
        case W3C_PROTOCOL: record->lpszProtocol = text; break;
        case W3C_DURATION:
            record->dwDuration = ColumnNumber(text);
            record->dwStreamFlags |= REC_STREAM_DURATION;
            break;
        case W3C_CLIENT_OS:
            record->lpszClientOS = text;
            record->dwStreamFlags |= REC_STREAM_CLIENTOS;
            break;
        case W3C_HOST_EXE: record->lpszHostExe = text; break;
        case W3C_HOST_EXE_VERSION: record->lpszHostExeVersion = text; break;
        case W3C_FILE_LENGTH:
            record->dwFileLength = ColumnNumber(text);
            record->dwStreamFlags |= REC_STREAM_FILELENGTH;
            break;
        case W3C_AVG_BANDWIDTH:
            record->dwAverageBandwidth = ColumnNumber(text);
            record->dwStreamFlags |= REC_STREAM_BANDWIDTH;
            break;
        case W3C_AUDIO_CODEC:
            record->lpszAudioCodec = text;
            record->wLogFormat = LOGFMT_W3C_MEDIA;
            break;
        case W3C_VIDEO_CODEC: record->lpszVideoCodec = text; break;
        case W3C_PACKETS_SENT:
            record->dwPacketsSent = ColumnNumber(text);
            record->dwStreamFlags |= REC_STREAM_PACKETSSENT;
            break;
        case W3C_PACKETS_RECEIVED: record->dwPacketsReceived = ColumnNumber(text); break;
        case W3C_PACKETS_RESENT:
            record->dwPacketsResent = ColumnNumber(text);
            record->dwStreamFlags |= REC_STREAM_PACKETSRESENT;
            break;
        case W3C_BUFFER_TIME:
            record->dwBufferTime = ColumnNumber(text) * 1000;
            record->dwStreamFlags |= REC_STREAM_BUFFERTIME;
            break;
        case W3C_QUALITY:
            record->dwQuality = ColumnNumber(text);
            record->dwStreamFlags |= REC_STREAM_QUALITY;
            break;
        case W3C_TOTAL_CLIENTS:
            record->dwTotalClients = ColumnNumber(text);
            record->dwStreamFlags |= REC_STREAM_TOTALCLIENTS;
            break;
        case W3C_SERVER_CPU:
            record->dwServerCpu = ColumnNumber(text);
            record->dwStreamFlags |= REC_STREAM_SERVERCPU;
            break;
        default: break;
    }
}

// The bytes that may end a column or change its quoting; NUL too, which
// stands at the line's end while its columns are read.
constexpr auto kColumnStop = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {' ', '\t', '"', '\0'}) table[c] = true;
    return table;
}();

// Reads the columns of the line s[0, texts.lineEnd) through map; s holds a
// NUL at texts.lineEnd.
LineResult ReadColumns(const W3CFieldMap& map, ZanRecord* record, char* s, LineTexts& texts, int positioned,
                       uint32_t& columns) {
    size_t pos = 0;
    while (pos < texts.lineEnd && IsBlank(s[pos])) ++pos;
    uint32_t col = 0;
    columns = 0;
    while (pos < texts.lineEnd) {
        int32_t code = col < kW3CMaxColumns ? map.columnCodes[col] : W3C_BEYOND_LIST;
        if (code == W3C_BEYOND_LIST) return LineResult::kBeyondList;
        // The column ends at a blank or tab outside double quotes. Outside
        // quotes the bytes up to the next blank, tab, double quote or NUL
        // (one stands at the line's end) are passed over in a tight loop.
        size_t end = pos;
        bool quoted = false;
        for (;;) {
            if (!quoted)
                while (!kColumnStop[static_cast<unsigned char>(s[end])]) ++end;
            if (end >= texts.lineEnd) break;
            char c = s[end];
            if (c == '"') {
                if (quoted && end + 1 < texts.lineEnd && s[end + 1] == '"') {
                    end += 2;
                    continue;
                }
                quoted = !quoted;
            } else if (!quoted && IsBlank(c)) {
                break;
            }
            ++end;
        }
        size_t next = end;
        while (next < texts.lineEnd && IsBlank(s[next])) ++next;
        columns = col + 1;

        switch (code) {
            case W3C_DATE:
            case W3C_TIME: {
                char* out = code == W3C_DATE ? texts.date : texts.time;
                CopyText(out, kMaxDateText + 1, s + pos, end - pos);
                if (code == W3C_TIME && positioned) {
                    uint32_t t = 0;
                    if (W3C_DateTimeToTime(texts.date, texts.time, &t)) {
                        record->tTime = t;
                        return LineResult::kTimeOnly;
                    }
                    // A date where the time was expected: the next column is
                    // the time.
                    if (std::strlen(texts.time) == 10 && std::strchr(texts.time, '-')) {
                        std::memcpy(texts.date, texts.time, sizeof texts.date);
                        pos = next;
                        continue;
                    }
                    return LineResult::kFailed;
                }
                pos = next;
                break;
            }
            case W3C_URI_STEM:
            case W3C_URI_QUERY: {
                bool stem = code == W3C_URI_STEM;
                CopyText(stem ? texts.stem : texts.query, kMaxStemText + 1, s + pos, end - pos);
                (stem ? texts.hasStem : texts.hasQuery) = true;
                // The column leaves the line, so that the URL finds room
                // behind it.
                std::memmove(s + pos, s + next, texts.lineEnd - next);
                texts.lineEnd -= next - pos;
                s[texts.lineEnd] = '\0';
                break;
            }
            case W3C_OTHER_FIELD:
                pos = next;
                break;
            case W3C_SERVER_IP:
                if constexpr (!Flavor::kStream) {
                    pos = next;
                    break;
                }
                [[fallthrough]];
            default: {
                Unquote(s, pos, end);
                char* text = s + pos;
                if (text[0] == '-' && text[1] == '\0') text = EmptyText();
                switch (code) {
                    case W3C_CLIENT_IP: record->lpszClientHost = text; break;
                    case W3C_USERNAME: record->lpszUser = text; break;
                    case W3C_METHOD: record->lpszMethod = text; break;
                    case W3C_STATUS: record->lpszStatus = text; break;
                    case W3C_BYTES_SENT: record->lpszBytesSent = text; break;
                    case W3C_BYTES_RECEIVED: record->lpszBytesReceived = text; break;
                    case W3C_USER_AGENT:
                        if (!IsEmptyText(text))
                            for (char* p = text; *p; ++p)
                                if (*p == '+') *p = ' ';
                        record->lpszAgent = text;
                        break;
                    case W3C_COOKIE: record->lpszCookie = text; break;
                    case W3C_REFERER: record->lpszReferrer = text; break;
                    case W3C_SERVER_NAME: record->lpszServerName = text; break;
                    default:
                        if constexpr (Flavor::kStream) ReadMediaColumn(code, record, text);
                        break;
                }
                pos = next;
                break;
            }
        }
        ++col;
    }
    columns = col;
    return LineResult::kRead;
}

// Writes text behind the line at *at (room: the record's buffer); answers
// where, or null when it does not fit.
char* WriteBehind(ZanRecord* record, size_t* at, const char* text) {
    size_t n = std::strlen(text);
    if (*at + n + 1 > record->dwLineBufSize) return nullptr;
    char* out = record->lpLineBuf + *at;
    std::memcpy(out, text, n + 1);
    *at += n + 1;
    return out;
}

// The full server layout, read once.
const W3CFieldMap& FullLayoutMap() {
    static const W3CFieldMap map = [] {
        W3CFieldMap m{};
        W3CFieldMap_Reset(&m);
        W3CFieldMap_Parse(&m, kW3CFullLayout, std::strlen(kW3CFullLayout));
        return m;
    }();
    return map;
}

// One parse at offset (not positioned) with a record from the pool.
int ParseAt(LogFile* logFile, uint64_t offset, uint32_t window, uint64_t* next) {
    ZanRecord* record = ZanRecord_Alloc();
    if (!record) return kNoMoreRecords;
    uint64_t ignored = 0;
    int result = ParseNextLogRecord(logFile, offset, record, next ? next : &ignored, window, 0);
    ZanRecord_Free(record);
    return result;
}

// Tries to read a record at start: the line there, the line after it, then
// within the sync window. The map is left as it was at start: directives met
// on the way belong to later lines.
bool RecordParsesAt(LogFile* logFile, uint64_t start) {
    W3CFieldMap saved = *logFile->w3cFieldMap;
    uint64_t next = start;
    bool parsed = ParseAt(logFile, start, 0, &next) == kRecordReady;
    if (!parsed && next > start) {
        RestoreMap(logFile->w3cFieldMap, saved);
        parsed = ParseAt(logFile, next, 0, nullptr) == kRecordReady;
    }
    if (!parsed) {
        RestoreMap(logFile->w3cFieldMap, saved);
        parsed = ParseAt(logFile, start, kSyncWindow, nullptr) == kRecordReady;
    }
    RestoreMap(logFile->w3cFieldMap, saved);
    return parsed;
}

bool Cancelled(int* cancelOut, int (*poll)()) {
    if (!cancelOut || !poll) return false;
    *cancelOut = poll();
    return *cancelOut != 0;
}

// The default list, keeping the directive date and the report flag.
void UseDefaultList(W3CFieldMap* map) {
    uint32_t reported = map->errorReported;
    W3CFieldMap_Parse(map, kW3CDefaultFields, std::strlen(kW3CDefaultFields));
    map->errorReported = reported;
}

enum class LookBack { kFound, kNoneInLog, kNoneInReach, kCancelled };

// The directives in force at start, looked for at most kDirectLookBack
// bytes back: the last "#Fields: " line and the last "#Date: " line before
// start go into the map. kNoneInLog: no "#Fields: " line lies before start
// (the default list is in force and now in the map).
LookBack ApplyDirectivesBefore(LogFile* logFile, uint64_t start, int* cancelOut, int (*poll)()) {
    W3CFieldMap* map = logFile->w3cFieldMap;
    const uint64_t limit = start > kDirectLookBack ? start - kDirectLookBack : 0;
    // Each read reaches a little past its turn, so that a directive that
    // begins just before the turn's end is read whole.
    constexpr uint32_t kOverlap = 4096;
    constexpr uint32_t kStep = kLookBackBlock - kOverlap;
    static thread_local char block[kLookBackBlock + 1];
    bool haveDate = false;
    uint64_t high = start;
    while (high > limit) {
        if (Cancelled(cancelOut, poll)) return LookBack::kCancelled;
        uint64_t low = high - limit > kStep ? high - kStep : limit;
        uint64_t readEnd = start - high > kOverlap ? high + kOverlap : start;
        uint32_t got = 0;
        if (!LogFile_ReadAt(logFile, low, block, static_cast<uint32_t>(readEnd - low), &got) || got == 0)
            return LookBack::kNoneInReach;
        block[got] = '\0';
        const size_t turnEnd = static_cast<size_t>(high - low);
        // A line start at the block's first byte needs a line end before it.
        auto startsLine = [&](long at) {
            if (at < 0) return false;
            if (at > 0 || low == 0) return true;
            char before = 0;
            uint32_t one = 0;
            return LogFile_ReadAt(logFile, low - 1, &before, 1, &one) && one == 1 && IsLineEnd(before);
        };
        if (!haveDate) {
            long date = LastLineWith(block, turnEnd, got, "#Date: ");
            if (startsLine(date)) {
                size_t from = static_cast<size_t>(date) + 7;
                StoreDirectiveDate(map, block + from, LineEndIn(block, from, got) - from);
                haveDate = true;
            }
        }
        long fields = LastLineWith(block, turnEnd, got, "#Fields: ");
        if (startsLine(fields)) {
            size_t from = static_cast<size_t>(fields) + 9;
            W3CFieldMap_Parse(map, block + from, LineEndIn(block, from, got) - from);
            return LookBack::kFound;
        }
        high = low;
    }
    if (limit == 0) {
        UseDefaultList(map);
        return LookBack::kNoneInLog;
    }
    return LookBack::kNoneInReach;
}

}  // namespace

int32_t W3CFieldCode(const char* name, size_t length) {
    for (int32_t code = 0; code < W3C_KNOWN_FIELDS; ++code) {
        const char* known = W3CFlavor::kFieldNames[code];
        size_t n = std::strlen(known);
        if (n != length) continue;
        size_t i = 0;
        if constexpr (W3CFlavor::kNamesMatchCase)
            while (i < n && name[i] == known[i]) ++i;
        else
            while (i < n && AsciiLower(name[i]) == AsciiLower(known[i])) ++i;
        if (i == n) return code;
    }
    return W3C_OTHER_FIELD;
}

void W3CFieldMap_Reset(W3CFieldMap* map) {
    if (!map) return;
    for (int32_t& code : map->columnCodes) code = W3C_BEYOND_LIST;
    map->columnCount = 0;
    map->hasDate = 0;
    map->hasTime = 0;
    map->hasStem = 0;
    map->hasClient = 0;
}

void W3CFieldMap_Init(W3CFieldMap* map) {
    if (!map) return;
    W3CFieldMap_Reset(map);
    map->directiveDate[0] = '\0';
    map->fieldsValid = 0;
    map->errorReported = 0;
    W3CFieldMap_Parse(map, kW3CDefaultFields, std::strlen(kW3CDefaultFields));
}

int W3CFieldMap_Parse(W3CFieldMap* map, const char* list, size_t length) {
    if (!map) return 0;
    W3CFieldMap_Reset(map);
    size_t i = 0;
    uint32_t count = 0;
    if (list) {
        while (i < length && IsBlank(list[i])) ++i;
        while (i < length && list[i] && !IsLineEnd(list[i])) {
            size_t start = i;
            while (i < length && list[i] && !IsBlank(list[i]) && !IsLineEnd(list[i])) ++i;
            int32_t code = W3CFieldCode(list + start, i - start);
            // The map has room for kW3CMaxColumns columns; further names
            // are not kept and their columns read as beyond the list.
            if (count < kW3CMaxColumns) {
                map->columnCodes[count++] = code;
                if (code == W3C_DATE) map->hasDate = 1;
                if (code == W3C_TIME) map->hasTime = 1;
                if (code == W3C_URI_STEM) map->hasStem = 1;
                if (code == W3C_CLIENT_IP || code == W3C_CLIENT_DNS) map->hasClient = 1;
            }
            while (i < length && IsBlank(list[i])) ++i;
        }
    }
    map->columnCount = count;
    if (count && map->hasTime && (map->hasStem || (Flavor::kStream && map->hasClient))) {
        map->fieldsValid = 1;
        return 1;
    }
    if (!map->errorReported) {
        map->errorReported = 1;
        ShowReportErrorIds(kFieldsErrorTitleId, kFieldsErrorMessageId);
    }
    map->fieldsValid = 0;
    map->columnCodes[0] = W3C_BEYOND_LIST;
    return 0;
}

int W3C_DateTimeToTime(const char* date, const char* time, uint32_t* out) {
    if (!date || !time || !out) return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const char* p = date;
    if (!ReadNumber(p, year) || *p++ != '-' || !ReadNumber(p, month) || *p++ != '-' || !ReadNumber(p, day)) return 0;
    p = time;
    if (!ReadNumber(p, hour) || *p++ != ':' || !ReadNumber(p, minute)) return 0;
    if (*p == ':') {
        ++p;
        if (!ReadNumber(p, second)) second = 0;
    }
    struct tm fields = qv::CalendarFields(year, month, day, hour, minute, second);
    if (!ValidateTimeFields(&fields)) return 0;
    uint32_t gmt = FieldsToGMT(fields);
    if (gmt == kInvalidTime) return 0;
    *out = LogGMTToLocalWallClock(gmt, fields);
    return 1;
}

uint32_t ParseW3CLogRecord(LogFile* logFile, ZanRecord* record, bool* failed, bool* skip, int positioned) {
    *failed = true;
    *skip = false;
    if (!record || !record->lpLineBuf) return 0;
    char* s = record->lpLineBuf;
    const size_t length = record->dwLineBufSize >= REC_LINE_SPARE ? record->dwLineBufSize - REC_LINE_SPARE : 0;
    const void* lf = std::memchr(s, '\n', length);
    const size_t consumed = lf ? static_cast<size_t>(static_cast<const char*>(lf) - s) + 1 : length;
    size_t end = lf ? consumed - 1 : consumed;
    if (const void* cr = std::memchr(s, '\r', end)) end = static_cast<size_t>(static_cast<const char*>(cr) - s);

    W3CFieldMap* map = LogFile_GetW3CFieldMap(logFile);
    if (!map) {
        if (!logFile || !(map = NewMap())) return static_cast<uint32_t>(consumed);
        LogFile_SetW3CFieldMap(logFile, map);
    }

    if (s[0] == '#') {
        *skip = true;
        *failed = false;
        if (StartsWith(s, end, "#Date: ")) {
            StoreDirectiveDate(map, s + 7, end - 7);
        } else if (StartsWith(s, end, "#Fields: ") && !positioned) {
            W3CFieldMap_Parse(map, s + 9, end - 9);
        }
        return static_cast<uint32_t>(consumed);
    }
    // A line longer than kW3CMaxLine (the reader hands over a full buffer
    // without its line feed) does not parse.
    if (map->columnCodes[0] == W3C_BEYOND_LIST || consumed > kW3CMaxLine || (!lf && length >= kW3CMaxLine))
        return static_cast<uint32_t>(consumed);

    // The columns are read up to a NUL in place of the line end (the URL
    // is written over it later).
    s[end] = '\0';
    // A line read with a list that does not begin with "date" may be read
    // again with the full layout: keep it as it came.
    static thread_local char saved[kW3CMaxLine];
    const bool mayRetry = map->columnCodes[0] != W3C_DATE;
    if (mayRetry) std::memcpy(saved, s, end);

    const W3CFieldMap* use = map;
    LineTexts texts;
    uint32_t columns = 0;
    LineResult result;
    const uint16_t lineFormat = record->wLogFormat;
    bool retried = false;
    for (;;) {
        // Only the texts' first bytes need clearing: every text is written
        // whole (with its terminator) before it is read.
        texts.time[0] = texts.stem[0] = texts.query[0] = '\0';
        texts.hasStem = texts.hasQuery = false;
        std::memcpy(texts.date, map->directiveDate, sizeof texts.date);
        texts.lineEnd = end;
        if constexpr (Flavor::kStream) ClearMediaBlock(record);
        result = ReadColumns(*use, record, s, texts, positioned, columns);
        if (result != LineResult::kBeyondList || !mayRetry || use != map) break;
        std::memcpy(s, saved, end);
        ClearLineFields(record);
        record->wLogFormat = lineFormat;
        if constexpr (Flavor::kStream) {
            // The media server's full list stays in force for the lines
            // that follow; the line is read once more, with it.
            if (retried) break;
            retried = true;
            char date[sizeof map->directiveDate];
            std::memcpy(date, map->directiveDate, sizeof date);
            const uint32_t reported = map->errorReported;
            *map = FullLayoutMap();
            std::memcpy(map->directiveDate, date, sizeof date);
            map->errorReported = reported;
            continue;
        }
        use = &FullLayoutMap();
    }
    if (result == LineResult::kTimeOnly) {
        *failed = false;
        return static_cast<uint32_t>(consumed);
    }
    if (result != LineResult::kRead) return static_cast<uint32_t>(consumed);

    // Behind the remaining text: the URL, a default method, the protocol.
    size_t at = texts.lineEnd + 1;
    if (texts.hasStem && std::strcmp(texts.stem, "-") != 0) {
        // The URL is written behind the remaining text: the stem and the
        // query left the line, and the URL is no longer than they were, so
        // it always finds room in the record's own line buffer (cut to the
        // logged length, whatever the stem and query hold).
        char url[2 * kMaxStemText + 2];
        const char* stem = texts.stem;
        if constexpr (Flavor::kStream)
            if (std::strncmp(stem, "mms:", 4) == 0) stem += 4;
        size_t n = std::strlen(stem);
        std::memcpy(url, stem, n + 1);
        if (texts.hasQuery && texts.query[0] && std::strcmp(texts.query, "-") != 0) {
            url[n] = '?';
            std::memcpy(url + n + 1, texts.query, std::strlen(texts.query) + 1);
        }
        TruncateURL(url);
        DecodeURLEscapes(url);
        if (char* placed = WriteBehind(record, &at, url)) record->lpszURL = placed;
    }
    // A media server's line without a method keeps none: a media line is
    // a GET, any other line's method is "other".
    if ((!record->lpszMethod || !record->lpszMethod[0]) && !Flavor::kStream) {
        char* method = WriteBehind(record, &at, "GET");
        if (!method) return static_cast<uint32_t>(consumed);
        record->lpszMethod = method;
    }
    if (at >= record->dwLineBufSize) return static_cast<uint32_t>(consumed);
    record->lpLineBuf[at] = '\0';
    size_t protocolAt = at;

    // Every listed column must be on the line (the columns are read in
    // order, so the count tells).
    const uint32_t known = static_cast<uint32_t>(W3C_KNOWN_FIELDS);
    uint32_t listed = use->columnCount < known ? use->columnCount : known;
    if (columns < listed) return static_cast<uint32_t>(consumed);

    if (!W3C_DateTimeToTime(texts.date, texts.time, &record->tTime)) return static_cast<uint32_t>(consumed);
    const bool noMethod = Flavor::kStream && (!record->lpszMethod || !record->lpszMethod[0]);
    int kind = noMethod ? 2 : NormalizeLogMethod(record);
    if (kind == 0) {
        // An FTP command or a method that carries no hit.
        *skip = true;
        return static_cast<uint32_t>(consumed);
    }
    // A media server may log the protocol itself.
    if (!Flavor::kStream || !record->lpszProtocol || !record->lpszProtocol[0]) {
        char* protocol = WriteBehind(record, &protocolAt, kind == 1 ? "FTP" : "HTTP/1.0");
        if (!protocol) return static_cast<uint32_t>(consumed);
        record->lpszProtocol = protocol;
    }
    if (!SetLogMethodCode(record, record->lpszMethod)) return static_cast<uint32_t>(consumed);
    SetHostDefaults(record);
    FinishLogRecord(record);
    *failed = false;
    return static_cast<uint32_t>(consumed);
}

int LogFile_LoadW3CHeader(LogFile* logFile) {
    if (!logFile) return 0;
    // Reopened behind the scenes: the map holds the directives read so far,
    // which a header read again would undo.
    if (logFile->w3cFieldMap) return 1;
    char head[kHeaderProbeSize + 1];
    uint32_t got = 0;
    if (!LogFile_ReadAt(logFile, 0, head, kHeaderProbeSize, &got)) return 1;
    head[got] = '\0';
    auto isFieldsAt = [&](uint32_t i) {
        return head[i] == '#' && (i == 0 || IsLineEnd(head[i - 1])) && StartsWith(head + i, got - i, "#Fields: ");
    };
    long fields = -1;
    for (uint32_t i = 0; i < got && fields < 0; ++i)
        if (isFieldsAt(i)) fields = static_cast<long>(i);
    if (fields < 0) {
        // A header without a field list still marks a W3C log: its lines
        // are read with the default list.
        if (IsW3CDirective(head, got)) logFile->logFormat = LOGFMT_W3C;
        return 1;
    }
    auto* map = new (std::nothrow) W3CFieldMap;
    if (!map) return 0;
    W3CFieldMap_Reset(map);
    map->directiveDate[0] = '\0';
    map->fieldsValid = 0;
    map->errorReported = 0;
    // An unusable first list is treated like a later one: it is reported,
    // and the next usable list of the header, if any, is the one the time
    // searches read with. Without one, no line reads until a later list.
    for (uint32_t i = static_cast<uint32_t>(fields); i < got; ++i) {
        if (!isFieldsAt(i)) continue;
        size_t from = static_cast<size_t>(i) + 9;
        fields = static_cast<long>(i);
        if (W3CFieldMap_Parse(map, head + from, LineEndIn(head, from, got) - from)) break;
    }
    long date = LastLineWith(head, static_cast<size_t>(fields), got, "#Date: ");
    if (date >= 0) {
        size_t dfrom = static_cast<size_t>(date) + 7;
        StoreDirectiveDate(map, head + dfrom, LineEndIn(head, dfrom, got) - dfrom);
    }
    logFile->w3cFieldMap = map;
    logFile->logFormat = LOGFMT_W3C;
    return 1;
}

void LogFile_FreeW3CMap(LogFile* logFile) {
    if (!logFile) return;
    delete logFile->w3cFieldMap;
    logFile->w3cFieldMap = nullptr;
}

int W3C_FindDirectivesBefore(LogFile* logFile, uint64_t low, uint64_t high, int* cancelOut, int (*poll)()) {
    if (!logFile || !logFile->w3cFieldMap) return 0;
    W3CFieldMap* map = logFile->w3cFieldMap;
    const W3CFieldMap saved = *map;
    uint64_t previous = ~uint64_t{0};
    while (high - low > kHeaderProbeSize) {
        if (Cancelled(cancelOut, poll)) return 0;
        uint64_t middle = low + (high - low) / 2;
        uint64_t lineStart = LogFile_FindLineStart(logFile, middle);
        if (lineStart == 0 || lineStart == previous) break;
        previous = lineStart;
        RestoreMap(map, saved);
        uint64_t next = lineStart;
        if (ParseAt(logFile, lineStart, 0, &next) == kRecordReady && next > low)
            low = next;
        else
            high = middle;
    }
    RestoreMap(map, saved);
    char block[kHeaderProbeSize + 1];
    uint32_t got = 0;
    if (!LogFile_ReadAt(logFile, low, block, kHeaderProbeSize, &got) || got == 0) return 0;
    block[got] = '\0';
    long date = -1;
    for (uint32_t i = 0; i < got && date < 0; ++i)
        if (block[i] == '#' && (i == 0 || IsLineEnd(block[i - 1])) && StartsWith(block + i, got - i, "#Date: "))
            date = static_cast<long>(i);
    if (date < 0) return 0;
    uint64_t offset = low + static_cast<uint64_t>(date);
    for (int tries = 0; tries < 16; ++tries) {
        uint64_t next = offset;
        if (ParseAt(logFile, offset, 0, &next) == kRecordReady) return 1;
        if (next <= offset) break;
        offset = next;
    }
    return 0;
}

namespace {

// The lines read to find the field list are probes, not the log's reading:
// they are kept out of the characterization counts.
class QuietCharacterize {
public:
    QuietCharacterize() : previous_(SetCharacterizeListener(nullptr)) {}
    ~QuietCharacterize() { SetCharacterizeListener(previous_); }
    QuietCharacterize(const QuietCharacterize&) = delete;
    QuietCharacterize& operator=(const QuietCharacterize&) = delete;

private:
    CharacterizeListener* previous_;
};

}  // namespace

int LogFile_W3CSyncAtOffset(LogFile* logFile, uint64_t startOffset, uint64_t endOffset, int* cancelOut,
                            int (*poll)()) {
    (void)endOffset;
    if (!logFile) return 0;
    QuietCharacterize quiet;
    if (cancelOut) *cancelOut = 0;
    if (!IsW3CLogFormat(logFile->logFormat)) return 1;
    if (!logFile->w3cFieldMap) {
        W3CFieldMap* map = NewMap();
        if (!map) return 0;
        LogFile_SetW3CFieldMap(logFile, map);
    }
    // The directives near the offset decide; only a log whose last field
    // list lies far behind is bisected.
    LookBack found = ApplyDirectivesBefore(logFile, startOffset, cancelOut, poll);
    if (found == LookBack::kCancelled) return 0;
    if (RecordParsesAt(logFile, startOffset)) return 1;
    if (found != LookBack::kNoneInReach) return 0;
    int scanned = 0;
    if constexpr (Flavor::kStream)
        scanned = W3C_ScanDateHeader(logFile, 0, startOffset, cancelOut, poll);
    else
        scanned = W3C_FindDirectivesBefore(logFile, 0, startOffset, cancelOut, poll);
    if (!scanned) return 0;
    return RecordParsesAt(logFile, startOffset) ? 1 : 0;
}

ZAN_NAMESPACE_END
