#include "logsource/CommonLogParser.h"

#include <cstring>
#include <string>

#include "logsource/LogRecordFinish.h"
#include "logsource/zanrecFields.h"

ZAN_NAMESPACE_BEGIN

namespace {

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsVisible(char c) { return c > ' ' && c < 127; }
inline char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The first CR or LF at or after i, or length.
size_t LineEndFrom(const char* s, size_t i, size_t length) {
    if (i >= length) return length;
    const void* lf = std::memchr(s + i, '\n', length - i);
    size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - s) : length;
    const void* cr = std::memchr(s + i, '\r', end - i);
    return cr ? static_cast<size_t>(static_cast<const char*>(cr) - s) : end;
}

// Past the run of CR and LF characters at i.
size_t PastLineEnd(const char* s, size_t i, size_t length) {
    while (i < length && IsLineEnd(s[i])) ++i;
    return i;
}

size_t SkipBlankChars(const char* s, size_t i, size_t end) {
    while (i < end && IsBlank(s[i])) ++i;
    return i;
}

// The end of the token at i: the next blank, or end.
size_t TokenEnd(const char* s, size_t i, size_t end) {
    while (i < end && s[i] != ' ') ++i;
    return i;
}

size_t Find(const char* s, size_t i, size_t end, char c) {
    while (i < end && s[i] != c) ++i;
    return i;
}

// Ends the quoted field starting at `at` at its closing quote (or at end)
// and moves `at` to the start of the next field's text, past one blank and
// its opening quote. False when the line ends inside the field.
bool EndQuotedField(char* s, size_t& at, size_t end) {
    size_t quote = Find(s, at, end, '"');
    s[quote] = '\0';
    if (quote >= end) return false;
    at = quote + 1;
    if (at < end && s[at] == ' ') ++at;
    if (at < end && s[at] == '"') ++at;
    return true;
}

bool StartsWithHttp(const char* url) {
    static constexpr char kHttp[] = "http://";
    for (size_t i = 0; i < 7; ++i)
        if (Lower(url[i]) != kHttp[i]) return false;
    return true;
}

char* DashIsEmpty(char* text) { return text[0] == '-' && text[1] == '\0' ? EmptyText() : text; }

// A site token: "-" and a token holding '/' are empty.
char* SiteText(char* text) {
    if (std::strchr(text, '/')) return EmptyText();
    return DashIsEmpty(text);
}

// Cut to the logged length and decoded; a '?' that ends the URL goes.
void CleanURL(char* url) {
    TruncateURL(url);
    DecodeURLEscapes(url);
    size_t n = std::strlen(url);
    if (n && url[n - 1] == '?') url[n - 1] = '\0';
}

void CleanReferrer(char* referrer) {
    TruncateURL(referrer);
    DecodeURLEscapes(referrer);
}

// Reads a companion line at start (text ends at length) for the record: a line that
// begins with '/' (always taken; after its third blank the user agent up to
// its last blank, then the referrer), or a line "agent | referrer" (an
// opening bracketed token of fewer than 18 characters passed over). A line
// whose '|' stands behind a double quote is a log line of its own, not a
// companion. Answers whether the line was taken, with *consumedEnd behind
// its line end.
bool TakeCompanionLine(ZanRecord* record, char* s, size_t start, size_t length, size_t* consumedEnd) {
    if (start >= length) return false;
    // A log line of its own (a double quote before any '|') is the common
    // case: decided without finding the line's end.
    if (s[start] != '/' && s[start] != '[') {
        size_t i = start;
        while (i < length && s[i] != '|' && s[i] != '"' && !IsLineEnd(s[i])) ++i;
        if (i >= length || s[i] != '|') return false;
    }
    const size_t end = LineEndFrom(s, start, length);
    *consumedEnd = PastLineEnd(s, end, length);
    if (s[start] == '/') {
        size_t blanks = 0, third = end, last = end;
        for (size_t i = start; i < end; ++i)
            if (s[i] == ' ') {
                if (++blanks == 3) third = i;
                last = i;
            }
        s[end] = '\0';
        if (blanks >= 3) {
            s[last] = '\0';
            record->lpszAgent = third == last ? EmptyText() : s + third + 1;
            record->lpszReferrer = s + last + 1;
        }
        return true;
    }
    size_t from = start;
    if (s[start] == '[') {
        size_t close = Find(s, start + 1, end, ']');
        if (close < end && close - start < 18) from = SkipBlankChars(s, close + 1, end);
    }
    size_t bar = from;
    while (bar < end && s[bar] != '|' && s[bar] != '"') ++bar;
    if (bar >= end || s[bar] != '|') return false;
    size_t referrer = SkipBlankChars(s, bar + 1, end);
    size_t referrerEnd = Find(s, referrer, end, '|');
    CutFieldAt(s, bar);
    s[referrerEnd] = '\0';
    record->lpszAgent = s + from;
    record->lpszReferrer = s + referrer;
    return true;
}

}  // namespace

int ParseExtendedRequest(ZanRecord* record, size_t comma, size_t urlStart) {
    char* s = record->lpLineBuf;
    size_t end = comma + std::strlen(s + comma);  // the first line is cut at its end
    s[comma] = '\0';
    char* url = s + urlStart;
    CleanURL(url);
    record->lpszURL = url;

    size_t agent = comma + 2;
    if (agent > end) return 0;
    size_t bar = Find(s, agent, end, '|');
    if (bar >= end) return 0;
    CutFieldAt(s, bar);
    record->lpszAgent = s + agent;

    size_t referrer = bar + 2;
    if (referrer > end) return 0;
    size_t referrerEnd = Find(s, referrer, end, ',');
    if (referrerEnd >= end) return 0;
    s[referrerEnd] = '\0';
    CleanReferrer(s + referrer);
    record->lpszReferrer = s + referrer;

    size_t protocol = referrerEnd + 1;
    size_t close = Find(s, protocol, end, '"');
    if (close >= end) return 0;
    size_t query = Find(s, protocol, close, '?');
    char* queryText = nullptr;
    record->lpszProtocol = s + protocol;
    if (query < close) {
        size_t lastBlank = close;
        for (size_t i = close; i > query + 1; --i)
            if (s[i - 1] == ' ') {
                lastBlank = i - 1;
                break;
            }
        if (lastBlank < close) {
            s[lastBlank] = '\0';
            queryText = s + query;
            // The protocol stands behind the query.
            record->lpszProtocol = s + lastBlank + 1;
        }
    }
    s[close] = '\0';

    size_t status = SkipBlankChars(s, close + 1, end);
    size_t statusEnd = TokenEnd(s, status, end);
    if (statusEnd >= end) return 0;
    s[statusEnd] = '\0';
    record->lpszStatus = s + status;
    size_t bytes = SkipBlankChars(s, statusEnd + 1, end);
    if (bytes >= end) return 0;
    record->lpszBytesSent = s + bytes;

    if (queryText) {
        // URL + query, then the agent and the referrer each with its NUL,
        // written over the request field (which is longer than all three).
        std::string queryCopy = queryText, agentCopy = record->lpszAgent, referrerCopy = record->lpszReferrer;
        char* p = url + std::strlen(url);
        std::memcpy(p, queryCopy.c_str(), queryCopy.size() + 1);
        TruncateURL(url);
        p = url + std::strlen(url) + 1;
        std::memcpy(p, agentCopy.c_str(), agentCopy.size() + 1);
        record->lpszAgent = p;
        p += agentCopy.size() + 1;
        std::memcpy(p, referrerCopy.c_str(), referrerCopy.size() + 1);
        record->lpszReferrer = p;
    }
    return FinishCommonRecord(record->wLogFormat, record);
}

uint32_t ParseCommonLogLine(ZanRecord* record, bool* failed, bool* skip) {
    *failed = true;
    *skip = false;
    char* s = record->lpLineBuf;
    if (!s) return 0;
    size_t length = record->dwLineBufSize >= REC_LINE_SPARE ? record->dwLineBufSize - REC_LINE_SPARE : 0;
    // The first line: [0, end). Fields never cross it; a failed line is
    // consumed through its line end.
    const size_t end = LineEndFrom(s, 0, length);
    const size_t next = PastLineEnd(s, end, length);
    const uint32_t failedLength = static_cast<uint32_t>(next);

    if (end >= 7 && std::memcmp(s, "format=", 7) == 0) {
        *skip = true;
        const void* lf = std::memchr(s, '\n', length);
        return lf ? static_cast<uint32_t>(static_cast<const char*>(lf) - s + 1) : static_cast<uint32_t>(length);
    }
    s[end] = '\0';

    // 0: client host.
    size_t i = Find(s, 0, end, ' ');
    if (i >= end) return failedLength;
    CutFieldAt(s, i);
    record->lpszClientHost = s;
    size_t j = SkipBlankChars(s, i + 1, end);

    // Site and user before the date, when two tokens stand before '['.
    size_t date;
    {
        size_t t1End = TokenEnd(s, j, end);
        size_t t2 = SkipBlankChars(s, t1End, end);
        size_t t2End = TokenEnd(s, t2, end);
        size_t bracket = SkipBlankChars(s, t2End, end);
        if (t1End > j && t1End < end && t2End > t2 && t2End < end && bracket < end && s[bracket] == '[') {
            CutFieldAt(s, t1End);
            CutFieldAt(s, t2End);
            record->lpszSite = SiteText(s + j);
            record->lpszUser = DashIsEmpty(s + t2);
            date = bracket;
        } else {
            // 1: site.
            if (t1End >= end) return failedLength;
            CutFieldAt(s, t1End);
            record->lpszSite = SiteText(s + j);
            // 2: user, which may hold blanks: up to the '[' behind a blank.
            size_t user = SkipBlankChars(s, t1End + 1, end);
            size_t k = user;
            while (k < end && !(s[k] == '[' && (k == user || IsBlank(s[k - 1])))) ++k;
            if (k >= end) return failedLength;
            if (k > user) {
                CutFieldAt(s, k - 1);
                record->lpszUser = DashIsEmpty(s + user);
            }
            date = k;
        }
    }

    // 3: date, then perhaps a site behind it.
    size_t close = Find(s, date + 1, end, ']');
    if (close >= end) return failedLength;
    s[close] = '\0';
    record->lpszDate = s + date + 1;
    size_t m = SkipBlankChars(s, close + 1, end);
    if (m < end && s[m] != '"') {
        size_t siteEnd = TokenEnd(s, m, end);
        if (siteEnd >= end) return failedLength;
        CutFieldAt(s, siteEnd);
        record->lpszSite = DashIsEmpty(s + m);
        m = SkipBlankChars(s, siteEnd + 1, end);
    }

    // 4: method.
    if (m >= end || s[m] != '"') return failedLength;
    size_t methodEnd = TokenEnd(s, m + 1, end);
    if (methodEnd >= end) return failedLength;
    CutFieldAt(s, methodEnd);
    record->lpszMethod = s + m + 1;

    // 5: URL.
    size_t url = SkipBlankChars(s, methodEnd + 1, end);
    size_t urlEnd = url;
    while (urlEnd < end && s[urlEnd] != ' ' && s[urlEnd] != '"') ++urlEnd;
    if (urlEnd >= end) return failedLength;
    if (s[urlEnd] == ' ' && urlEnd > url && s[urlEnd - 1] == ',') {
        *failed = !ParseExtendedRequest(record, urlEnd - 1, url);
        return failedLength;
    }
    bool urlEndedAtQuote = s[urlEnd] == '"';
    CutFieldAt(s, urlEnd);
    bool proxy = StartsWithHttp(s + url);
    CleanURL(s + url);
    record->lpszURL = s + url;

    // 6: protocol (a quote followed by a visible character belongs to it).
    size_t status;
    if (urlEndedAtQuote) {
        status = SkipBlankChars(s, urlEnd + 1, end);
    } else {
        size_t protocol = SkipBlankChars(s, urlEnd + 1, end);
        size_t quote = protocol;
        while (quote < end && !(s[quote] == '"' && !IsVisible(s[quote + 1]))) ++quote;
        if (quote >= end) return failedLength;
        CutFieldAt(s, quote);
        record->lpszProtocol = s + protocol;
        status = SkipBlankChars(s, quote + 1, end);
    }

    // 7: status.
    size_t statusEnd = TokenEnd(s, status, end);
    if (statusEnd >= end) return failedLength;
    CutFieldAt(s, statusEnd);
    record->lpszStatus = s + status;
    size_t bytes = statusEnd + 1;
    while (bytes < end && !(s[bytes] >= '0' && s[bytes] <= '9') && s[bytes] != '-') ++bytes;

    // 8: bytes; from here on the line end completes the record. The states
    // that follow are 9 referrer, 10 user agent and 11 cookie.
    enum { kReferrer, kAgent, kCookie, kDone } state = kDone;
    size_t at = end;
    size_t bytesEnd = TokenEnd(s, bytes, end);
    record->lpszBytesSent = s + bytes;
    if (bytesEnd < end) {
        size_t c = SkipBlankChars(s, bytesEnd + 1, end);
        s[bytesEnd] = '\0';
        if (c >= end) {
            state = kDone;
        } else if (s[c] == '[') {
            size_t g = c;
            for (char want : {']', '[', ']'}) {
                g = Find(s, g + 1, end, want);
                if (g >= end) return failedLength;
            }
            state = kCookie;
            at = g + 1;
        } else if (s[c] == '"') {
            state = kReferrer;
            at = c;
        } else {
            size_t tokenEnd = TokenEnd(s, c, end);
            bool endsLine = tokenEnd >= end;
            s[tokenEnd] = '\0';
            char* token = s + c;
            auto onlyQuotedTextFollows = [&]() {
                size_t q = SkipBlankChars(s, tokenEnd + 1, end);
                if (q >= end || s[q] != '"') return false;
                size_t q2 = Find(s, q + 1, end, '"');
                return q2 < end && SkipBlankChars(s, q2 + 1, end) >= end;
            };
            if (proxy) {
                // A proxy request: what follows the bytes is not read.
                if (endsLine) return failedLength;
                state = kDone;
            } else if (std::strchr(token, ':') || (std::strcmp(token, "-") == 0 && !endsLine && onlyQuotedTextFollows())) {
                CleanReferrer(token);
                record->lpszReferrer = token;
                if (endsLine) {
                    state = kDone;
                } else {
                    state = kAgent;
                    at = SkipBlankChars(s, tokenEnd + 1, end);
                    if (at < end && s[at] == '"') ++at;
                }
            } else if (token[0] == '(') {
                state = kCookie;
                at = endsLine ? end : tokenEnd + 1;
            } else {
                record->lpszSite = DashIsEmpty(token);
                if (endsLine) {
                    state = kDone;
                } else {
                    state = kReferrer;
                    at = SkipBlankChars(s, tokenEnd + 1, end);
                }
            }
        }
    }

    if (state == kReferrer && at < end) {
        if (s[at] == '"') ++at;
        size_t field = at;
        state = EndQuotedField(s, at, end) ? kAgent : kDone;
        CleanReferrer(s + field);
        record->lpszReferrer = s + field;
    }
    if (state == kAgent && at < end) {
        record->lpszAgent = s + at;
        state = EndQuotedField(s, at, end) ? kCookie : kDone;
    }
    if (state == kCookie && at < end) {
        at = SkipBlankChars(s, at, end);
        if (at < end && s[at] == '"') ++at;
        size_t quote = Find(s, at, end, '"');
        if (quote < end) {
            s[quote] = '\0';
            record->lpszCookie = s + at;
        }
    }

    // 12: the record is complete; a companion line may follow.
    size_t consumed = next;
    size_t companionNext = next;
    if (TakeCompanionLine(record, s, next, length, &companionNext)) consumed = companionNext;
    if (!FinishCommonRecord(record->wLogFormat, record)) return failedLength;
    *failed = false;
    return static_cast<uint32_t>(consumed);
}

ZAN_NAMESPACE_END
