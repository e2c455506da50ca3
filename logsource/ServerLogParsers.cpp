#include "logsource/ServerLogParsers.h"

#include <cstring>
#include <string_view>

#include "foundation/Engine.h"
#include "foundation/HostTexts.h"
#include "foundation/StringHelpers.h"
#include "foundation/TimeFunctions.h"
#include "logsource/LogFormat.h"
#include "logsource/LogRecordFinish.h"
#include "logsource/W3CReader.h"
#include "logsource/zanrecFields.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The record's line: s[0, end) is the first line, consumed runs through its
// line-end characters.
struct Line {
    char* s = nullptr;
    size_t length = 0;
    size_t end = 0;
    size_t consumed = 0;
};

// The first line of the record's line buffer; reserved bytes at the buffer's
// end (room a parser asked for behind the line) are not part of the text.
Line FirstLine(ZanRecord* record, uint32_t reserved = 0) {
    Line line;
    line.s = record->lpLineBuf;
    if (!line.s) return line;
    const uint32_t size = record->dwLineBufSize - reserved;
    line.length = size >= REC_LINE_SPARE ? size - REC_LINE_SPARE : 0;
    while (line.end < line.length && !IsLineEnd(line.s[line.end]) && line.s[line.end]) ++line.end;
    line.consumed = line.end;
    // One line end: CR, LF or CR LF.
    if (line.consumed < line.length && line.s[line.consumed] == '\r') ++line.consumed;
    if (line.consumed < line.length && line.s[line.consumed] == '\n') ++line.consumed;
    return line;
}

// What a format's field reader made of the line.
enum class Fields {
    kBad,       // the line fails
    kSkip,      // a line that carries no hit (IIS): skipped
    kCommon,    // the fields are set; FinishCommonRecord completes the record
    kFinished,  // the reader completed the record itself
};

// The frame of every server format: the record's first line is found, the
// format's field reader (Fields readFields(const Line&)) cuts it into the
// record, and the record is finished as the reader says. With roomBehind,
// the line buffer is first replaced by one that many bytes larger (the line
// kept), for texts the reader writes behind the line. Answers the bytes
// consumed: the first line through its line end (0 without a line buffer);
// *failed is false only for a finished record, *skip (when given) true only
// for kSkip.
template <typename ReadFields>
uint32_t ParseServerLine(ZanRecord* record, bool* failed, bool* skip, uint32_t format, ReadFields&& readFields,
                         uint32_t roomBehind = 0) {
    *failed = true;
    if (skip) *skip = false;
    if (!record || !record->lpLineBuf) return 0;
    if (roomBehind && !ZanRecord_ResizeLine(record, record->lpLineBuf, record->dwLineBufSize + roomBehind, 1))
        return static_cast<uint32_t>(FirstLine(record).consumed);
    const Line line = FirstLine(record, roomBehind);
    const uint32_t consumed = static_cast<uint32_t>(line.consumed);
    switch (readFields(line)) {
        case Fields::kBad: return consumed;
        case Fields::kSkip:
            if (skip) *skip = true;
            return consumed;
        case Fields::kCommon:
            if (!FinishCommonRecord(format, record)) return consumed;
            break;
        case Fields::kFinished: break;
    }
    *failed = false;
    return consumed;
}

// Writes text at s + at when it fits into the record's buffer; answers
// where, or null.
char* WriteAt(ZanRecord* record, size_t at, const char* text) {
    size_t n = std::strlen(text);
    if (at + n + 1 > record->dwLineBufSize) return nullptr;
    char* out = record->lpLineBuf + at;
    std::memcpy(out, text, n + 1);
    return out;
}

// The record's protocol, written at s + at behind the line: kCommon, or
// kBad when it does not fit.
Fields PutProtocol(ZanRecord* record, size_t at, const char* protocol) {
    char* text = WriteAt(record, at, protocol);
    if (!text) return Fields::kBad;
    record->lpszProtocol = text;
    return Fields::kCommon;
}

const char* HostText(const std::string& loaded, uint16_t id) {
    return loaded.empty() ? LoadResourceString(id) : loaded.c_str();
}

// The protocol of an IIS request at the line's end, by its method: an FTP
// transfer or an HTTP request; 0 when the method carries no hit.
int PlaceIISProtocol(ZanRecord* record, size_t at) {
    int kind = NormalizeLogMethod(record);
    if (kind == 0) return 0;
    char* protocol = WriteAt(record, at, kind == 1 ? "FTP" : "HTTP/1.0");
    if (!protocol) return -1;
    record->lpszProtocol = protocol;
    return kind;
}

// Longest extended-form segment kept.
constexpr size_t kMaxSegment = 1023;

// ---- IIS ---------------------------------------------------------------------

// Fields 0 to last (at most 13) of an IIS line, each ended by its comma
// (blanks behind a comma passed over); start[13] is the target (the URL).
// Answers the position behind the last field's comma, or 0 for a line that
// fails.
size_t ReadIISFixedFields(ZanRecord* record, const Line& line, int last, size_t (&start)[14]) {
    char* s = line.s;
    const size_t end = line.end;
    size_t at = 0;
    for (int field = 0; field <= last; ++field) {
        start[field] = SkipBlankChars(s, at, end);
        size_t comma = Find(s, start[field], end, ',');
        if (comma >= end) return 0;
        at = comma + 1;
        if (field == 2) continue;  // the date runs on through the time
        CutFieldAt(s, comma);
        switch (field) {
            case 0: record->lpszClientHost = s + start[0]; break;
            case 1: record->lpszUser = DashIsEmpty(s + start[1]); break;
            case 3: record->lpszDate = s + start[2]; break;
            case 4: {
                const char* service = s + start[4];
                if (!qv::text::StartsWithNoCase(service, "W3SVC") && !qv::text::StartsWithNoCase(service, "MSFTPSVC"))
                    return 0;
                break;
            }
            case 5: record->lpszServerName = s + start[5]; break;
            case 6: {
                char* site = s + start[6];
                record->lpszSite = site[0] == '-' && site[1] == '\0' ? record->lpszServerName : site;
                break;
            }
            case 8: record->lpszBytesReceived = s + start[8]; break;
            case 9: record->lpszBytesSent = s + start[9]; break;
            case 10: record->lpszStatus = s + start[10]; break;
            case 12: record->lpszMethod = s + start[12]; break;
            case 13:
                TruncateAndDecodeURL(s + start[13]);
                record->lpszURL = s + start[13];
                break;
            default: break;  // 7 time taken, 11 system status
        }
    }
    return at;
}

// Field 14 of the short form: the parameters, ended by a comma on the line,
// appended to the URL behind a '?' (the URL grows over the separator in
// front of them). False when the comma is missing.
bool AppendIISParameters(char* s, size_t rest, size_t end, char* url) {
    size_t params = SkipBlankChars(s, rest, end);
    size_t paramsEnd = Find(s, params, end, ',');
    if (paramsEnd >= end) return false;
    CutFieldAt(s, paramsEnd);
    const char* p = s + params;
    if (p[0] && std::strcmp(p, "-") != 0) {
        size_t urlLength = std::strlen(url);
        size_t n = std::strlen(p);
        std::memmove(url + urlLength + 1, p, n + 1);
        url[urlLength] = '?';
    }
    return true;
}

// The extended form behind the target: user agent, referrer, [cookie,]
// parameters, last, separated by the ", " pairs at pairs[0..pairCount).
// Placed behind the URL (the segments were longer than what is written over
// them): URL[?parameters], agent, referrer, cookie. False when they would
// reach past the line.
bool ReadIISExtendedForm(ZanRecord* record, const Line& line, size_t rest, char* url, const size_t* pairs,
                         size_t pairCount) {
    char* s = line.s;
    auto segment = [&](size_t from, size_t to, char* out) {
        from = SkipBlankChars(s, from, to);
        size_t n = to - from;
        if (n > kMaxSegment) n = kMaxSegment;
        std::memcpy(out, s + from, n);
        out[n] = '\0';
    };
    char agent[kMaxSegment + 1], referrer[kMaxSegment + 1], cookie[kMaxSegment + 1] = {}, params[kMaxSegment + 1];
    segment(rest, pairs[0], agent);
    segment(pairs[0] + 2, pairs[1], referrer);
    if (pairCount > 3) {
        segment(pairs[1] + 2, pairs[2], cookie);
        size_t n = std::strlen(cookie);
        if (n >= 2 && cookie[0] == '"' && cookie[n - 1] == '"') {
            cookie[n - 1] = '\0';
            std::memmove(cookie, cookie + 1, n - 1);
        }
    }
    segment(pairs[pairCount - 2] + 2, pairs[pairCount - 1], params);
    DecodeURLEscapes(agent);
    DecodeURLEscapes(referrer);
    char* p = url + std::strlen(url);
    if (params[0] && std::strcmp(params, "-") != 0) {
        *p++ = '?';
        size_t n = std::strlen(params);
        std::memcpy(p, params, n + 1);
        p += n;
    }
    ++p;
    for (auto [text, field] : {std::pair{agent, &record->lpszAgent}, std::pair{referrer, &record->lpszReferrer},
                               std::pair{cookie, &record->lpszCookie}}) {
        size_t n = std::strlen(text);
        std::memcpy(p, text, n + 1);
        *field = DashIsEmpty(p);
        p += n + 1;
    }
    return static_cast<size_t>(p - s) <= line.end;
}

Fields ReadIISFields(ZanRecord* record, const Line& line, int positioned) {
    size_t start[14];
    // The streaming-media engine reads every line whole, also for the time
    // searches.
    if (positioned && !Flavor::kStream) {
        // Only the date and the time are read.
        if (ReadIISFixedFields(record, line, 3, start) == 0) return Fields::kBad;
        return ParseLogDate(LOGFMT_IIS, record) ? Fields::kFinished : Fields::kBad;
    }
    const size_t rest = ReadIISFixedFields(record, line, 13, start);
    if (rest == 0) return Fields::kBad;
    char* s = line.s;
    char* url = s + start[13];

    // The ", " pairs behind the target decide the form.
    size_t pairs[64];
    size_t pairCount = 0;
    for (size_t i = rest; i + 1 < line.end; ++i)
        if (s[i] == ',' && s[i + 1] == ' ' && pairCount < 64) pairs[pairCount++] = i;
    bool read = pairCount < 3 ? AppendIISParameters(s, rest, line.end, url)
                              : ReadIISExtendedForm(record, line, rest, url, pairs, pairCount);
    if (!read) return Fields::kBad;

    int kind = PlaceIISProtocol(record, line.end + 1);
    if (kind == 0) return Fields::kSkip;
    return kind < 0 ? Fields::kBad : Fields::kCommon;
}

// ---- WinFormat, EMWAC, Zeus ------------------------------------------------

Fields ReadWinFormatFields(ZanRecord* record, const Line& line) {
    char* s = line.s;
    size_t at = 0;
    for (int field = 0; field < 12; ++field) {
        size_t tab = Find(s, at, line.end, '\t');
        if (tab >= line.end) return Fields::kBad;
        s[tab] = '\0';
        char* text = s + at;
        switch (field) {
            case 0: record->lpszDate = text; break;
            case 1: record->lpszClientHost = text; break;
            case 2: record->lpszSite = DashIsEmpty(text); break;
            case 4: record->lpszUser = DashIsEmpty(text); break;
            case 5: record->lpszMethod = text; break;
            case 6:
                TruncateAndDecodeURL(text);
                record->lpszURL = text;
                break;
            case 7: record->lpszReferrer = text; break;
            case 9: record->lpszAgent = text; break;
            case 10: record->lpszStatus = text; break;
            case 11: record->lpszBytesSent = text; break;
            default: break;
        }
        at = tab + 1;
    }
    return PutProtocol(record, line.consumed + 1, "HTTP/1.0");
}

Fields ReadEMWACFields(ZanRecord* record, const Line& line) {
    char* s = line.s;
    const size_t end = line.end;
    if (s[0] == '/') return Fields::kBad;

    // Fields 0 to 7 end at a blank.
    size_t start[8];
    size_t at = 0;
    for (int field = 0; field < 8; ++field) {
        start[field] = SkipBlankChars(s, at, end);
        size_t blank = TokenEnd(s, start[field], end);
        if (blank >= end) return Fields::kBad;
        at = blank + 1;
        if (field >= 1 && field <= 3) continue;  // the date runs over four fields
        s[blank] = '\0';
        switch (field) {
            case 4: record->lpszDate = s + start[1]; break;
            case 5: record->lpszSite = s + start[5]; break;
            case 6: record->lpszClientHost = s + start[6]; break;
            case 7: record->lpszMethod = s + start[7]; break;
            default: break;
        }
    }
    // Field 8: the URL, ended by a blank, '<' or '>'.
    size_t url = SkipBlankChars(s, at, end);
    size_t urlEnd = url;
    while (urlEnd < end && s[urlEnd] != ' ' && s[urlEnd] != '<' && s[urlEnd] != '>') ++urlEnd;
    if (urlEnd >= end) return Fields::kBad;
    s[urlEnd] = '\0';
    TruncateAndDecodeURL(s + url);
    record->lpszURL = s + url;
    // Field 9: the protocol, ended by a blank, '<', '>' or the line end.
    size_t protocol = urlEnd + 1;
    while (protocol < end && (s[protocol] == ' ' || s[protocol] == '<' || s[protocol] == '>')) ++protocol;
    if (protocol >= end) return Fields::kBad;
    size_t protocolEnd = protocol;
    while (protocolEnd < end && s[protocolEnd] != ' ' && s[protocolEnd] != '<' && s[protocolEnd] != '>') ++protocolEnd;
    s[protocolEnd] = '\0';
    record->lpszProtocol = s + protocol;
    // Status and bytes are not logged: written behind the line.
    size_t behind = end + 1 > protocolEnd + 1 ? end + 1 : protocolEnd + 1;
    char* status = WriteAt(record, behind, "200");
    char* bytes = status ? WriteAt(record, behind + 4, "0") : nullptr;
    if (!bytes) return Fields::kBad;
    record->lpszStatus = status;
    record->lpszBytesSent = bytes;
    return Fields::kCommon;
}

// Room the Zeus parser asks for behind the line, for the protocol.
constexpr uint32_t kZeusRoom = 20;

Fields ReadZeusFields(ZanRecord* record, const Line& line) {
    char* s = line.s;
    const size_t end = line.end;
    size_t at = 0;
    for (int field = 0; field <= 10; ++field) {
        size_t bar = Find(s, at, end, '|');
        if (field == 10 || (field == 9 && bar >= end)) {
            // The user agent runs to the line end; a line that ends after
            // the referrer has none.
            s[end] = '\0';
            if (field == 9)
                record->lpszReferrer = s + at;
            else
                record->lpszAgent = s + at;
            break;
        }
        if (bar >= end) return Fields::kBad;
        s[bar] = '\0';
        char* text = s + at;
        switch (field) {
            case 0: record->lpszDate = text; break;
            case 1: record->lpszClientHost = text; break;
            case 2: {
                char* blank = std::strchr(text, ' ');
                if (blank) *blank = '\0';
                record->lpszMethod = text;
                break;
            }
            case 3:
                TruncateAndDecodeURL(text);
                record->lpszURL = text;
                break;
            case 5: record->lpszStatus = text; break;
            case 6: record->lpszUser = DashIsEmpty(text); break;
            case 7: record->lpszBytesSent = text; break;
            case 8: record->lpszCookie = DashIsEmpty(text); break;
            case 9: record->lpszReferrer = text; break;
            default: break;
        }
        at = bar + 1;
    }
    return PutProtocol(record, line.consumed + 1, "HTTP/1.0");
}

// ---- Open Market, Squid ---------------------------------------------------

Fields ReadOpenMarketFields(ZanRecord* record, const Line& line) {
    char* s = line.s;
    const size_t end = line.end;

    size_t at = 0;
    while (at + 3 <= end && !qv::text::StartsWithNoCase(std::string_view(s + at, 3), "log")) ++at;
    if (at + 3 > end) return Fields::kBad;
    at += 3;
    Engine& engine = TheEngine();
    CopyCut(record->szDomain, REC_DOMAIN_SIZE, HostText(engine.DefaultDomain(), kDefaultDomainTextId));
    CopyCut(record->szOrgType, REC_ORGTYPE_SIZE, HostText(engine.DefaultOrgType(), kDefaultOrgTypeTextId));
    CopyCut(record->szCountry, REC_COUNTRY_SIZE, HostText(engine.DefaultCountry(), kDefaultCountryTextId));

    unsigned marks = 0;
    for (;;) {
        size_t open = Find(s, at, end, '{');
        if (open >= end) break;
        size_t key = SkipBlankChars(s, open + 1, end);
        size_t keyEnd = key;
        while (keyEnd < end && !IsBlank(s[keyEnd]) && s[keyEnd] != '{' && s[keyEnd] != '}') ++keyEnd;
        size_t value = keyEnd;
        while (value < end && (IsBlank(s[value]) || s[value] == '{')) ++value;
        size_t close = Find(s, value, end, '}');
        if (keyEnd == key || value >= end || close >= end) return Fields::kBad;
        s[keyEnd] = '\0';
        s[close] = '\0';
        const char* name = s + key;
        char* text = s + value;
        auto is = [name](const char* want) {
            return std::strlen(name) == std::strlen(want) && qv::text::StartsWithNoCase(name, want);
        };
        marks |= 4;
        if (is("start")) {
            record->lpszDate = text;
            record->tTime = static_cast<uint32_t>(LogFieldToLong(text));
            marks |= 1;
        } else if (is("host")) {
            record->lpszClientHost = text;
            CopyCut(record->szHost, REC_HOST_SIZE, text);
            marks |= 2;
        } else if (is("addr")) {
            record->lpszSite = text;
            CopyCut(record->szSite, REC_SITE_SIZE, text);
        } else if (is("method")) {
            record->lpszMethod = text;
            if (qv::text::StartsWithNoCase(text, "GET"))
                record->wMethod = REC_METHOD_GET;
            else if (qv::text::StartsWithNoCase(text, "PUT"))
                record->wMethod = REC_METHOD_PUT;
            else if (qv::text::StartsWithNoCase(text, "POST"))
                record->wMethod = REC_METHOD_POST;
            else if (qv::text::StartsWithNoCase(text, "HEAD"))
                record->wMethod = REC_METHOD_HEAD;
            else if (!text[0])
                record->wMethod = REC_METHOD_OTHER;
            else
                return Fields::kBad;
            marks |= 8;
        } else if (is("url")) {
            record->lpszURL = text;
            marks |= 16;
        } else if (is("status")) {
            record->lpszStatus = text;
            record->dwStatus = static_cast<uint32_t>(LogFieldToLong(text));
            record->bSuccess = record->dwStatus >= 200 && record->dwStatus <= 399 ? 1 : 0;
            marks |= 32;
        } else if (is("bytes")) {
            record->lpszBytesSent = record->lpszBytesReceived = text;
            record->dwBytes = static_cast<uint32_t>(LogFieldToLong(text));
            marks |= 64;
        } else if (is("agent")) {
            record->lpszAgent = text;
        } else if (is("referrer")) {
            record->lpszReferrer = text;
        }
        at = close + 1;
    }
    if (marks != 127) return Fields::kBad;
    record->tTime = ConvertUnixTimeToLocal(record->tTime);
    return Fields::kFinished;
}

Fields ReadSquidFields(ZanRecord* record, const Line& line) {
    char* s = line.s;
    s[line.end] = '\0';
    const size_t end = std::strlen(s);
    if (end == 0) return Fields::kBad;

    // Fields separated by runs of blanks; each is cut at the blank ending
    // it. fields[8] is a ninth field when there is one.
    char* fields[9] = {};
    size_t count = 0;
    size_t at = SkipBlankChars(s, 0, end);
    while (at < end && count < 9) {
        size_t fieldEnd = at;
        while (fieldEnd < end && !IsBlank(s[fieldEnd])) ++fieldEnd;
        fields[count++] = s + at;
        if (fieldEnd < end) s[fieldEnd] = '\0';
        at = SkipBlankChars(s, fieldEnd + (fieldEnd < end ? 1 : 0), end);
    }
    if (count < 8) return Fields::kBad;

    const char* dot = std::strchr(fields[0], '.');
    long seconds = LogFieldToLong(fields[0]);
    if (!dot || seconds <= 0) return Fields::kBad;
    record->tTime = static_cast<uint32_t>(seconds);
    record->lpszClientHost = fields[2];
    char* slash = std::strchr(fields[3], '/');
    if (!slash) return Fields::kBad;
    record->lpszStatus = slash + 1;
    record->lpszBytesSent = fields[4];
    record->lpszMethod = fields[5];
    char* url = fields[6];
    if (std::strcmp(fields[7], "-") != 0) {
        if (count < 9) return Fields::kBad;
        record->lpszUser = fields[7];
    }

    // A proxy URL: its scheme is the protocol, its path the URL.
    DecodeURLEscapes(url);
    if (char* scheme = std::strstr(url, "://")) {
        *scheme = '\0';
        record->lpszProtocol = url;
        char* path = std::strchr(scheme + 3, '/');
        url = path ? path + 1 : EmptyText();
    }
    record->lpszURL = url;

    if (!SetLogMethodCode(record, record->lpszMethod) || record->wMethod == REC_METHOD_OTHER) return Fields::kBad;
    SetHostDefaults(record);
    record->lpszCookie = nullptr;
    record->lpszReferrer = EmptyText();
    FinishLogRecord(record);
    return Fields::kFinished;
}

}  // namespace

uint32_t ConvertUnixTimeToLocal(uint32_t time) {
    struct tm fields;
    if (!GmTimeOf(&time, &fields)) return time;
    struct tm copy = fields;
    uint32_t gmt = Y2K_mkGMT(&copy);
    if (gmt == kInvalidTime) return time;
    return LogGMTToLocalWallClock(gmt, fields);
}

uint32_t ParseIISLogLine(ZanRecord* record, bool* failed, bool* skip, int positioned) {
    return ParseServerLine(record, failed, skip, LOGFMT_IIS,
                           [&](const Line& line) { return ReadIISFields(record, line, positioned); });
}

uint32_t ParseWinFormatLogLine(ZanRecord* record, bool* failed) {
    return ParseServerLine(record, failed, nullptr, LOGFMT_WINFORMAT,
                           [&](const Line& line) { return ReadWinFormatFields(record, line); });
}

uint32_t ParseEMWACLogLine(ZanRecord* record, bool* failed) {
    return ParseServerLine(record, failed, nullptr, LOGFMT_EMWAC,
                           [&](const Line& line) { return ReadEMWACFields(record, line); });
}

uint32_t ParseZeusLogLine(ZanRecord* record, bool* failed) {
    auto readFields = [&](const Line& line) { return ReadZeusFields(record, line); };
    return ParseServerLine(record, failed, nullptr, LOGFMT_ZEUS, readFields, kZeusRoom);
}

uint32_t ParseOpenMarketLogLine(ZanRecord* record, bool* failed) {
    return ParseServerLine(record, failed, nullptr, LOGFMT_OPENMARKET,
                           [&](const Line& line) { return ReadOpenMarketFields(record, line); });
}

uint32_t ParseSquidLogLine(ZanRecord* record, bool* failed) {
    return ParseServerLine(record, failed, nullptr, LOGFMT_SQUID,
                           [&](const Line& line) { return ReadSquidFields(record, line); });
}

ZAN_NAMESPACE_END
