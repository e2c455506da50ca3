/*
 * Turns one line of a referrer or agent log into a record. Both parsers take the shared time,
 * measure the text, swap the line buffer, cut the first line in the old one and let
 * ZanRecord_FillDefaults build the record's text in the new one. The old buffer is the source of
 * the strings passed there, so it is freed only afterwards.
 */
#include "logsource/RefererAgentLog.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/Engine.h"
#include "logsource/LogFormat.h"
#include "logsource/LogRecordFinish.h"

ZAN_NAMESPACE_BEGIN

namespace {

// The engine's synthetic times, taken from the clock at their first use.
struct SyntheticLogTimes {
    uint32_t referer = 0;
    uint32_t agent = 0;
};

SyntheticLogTimes& Times() { return TheEngine().State<SyntheticLogTimes>(); }

uint32_t TimeOnce(uint32_t& slot) {
    // Zero means not yet taken, so later calls answer the stored time.
    if (!slot) slot = static_cast<uint32_t>(std::time(nullptr));
    return slot;
}

inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The end of the first line (CR, LF or NUL) and the length consumed
// through its line-end characters.
void LineBounds(const char* s, uint32_t length, uint32_t* end, uint32_t* consumed) {
    uint32_t i = 0;
    while (i < length && s[i] && !IsLineEnd(s[i])) ++i;
    *end = i;
    while (i < length && IsLineEnd(s[i])) ++i;
    *consumed = i;
}

uint32_t TextLength(const ZanRecord* record) {
    return record->dwLineBufSize >= REC_LINE_SPARE ? record->dwLineBufSize - REC_LINE_SPARE : 0;
}

// Swaps in a buffer 100 bytes larger; the old one (answered) stays for
// reading and is freed by the caller.
char* EnlargeLine(ZanRecord* record) {
    char* old = record->lpLineBuf;
    if (!old) return nullptr;
    if (!ZanRecord_ResizeLine(record, old, record->dwLineBufSize + 100, 0)) return nullptr;
    return old;
}

}  // namespace

uint32_t ParseRefererLogLine(ZanRecord* record, uint32_t format, bool* failed) {
    *failed = true;
    uint32_t time = TimeOnce(Times().referer);
    // Measured before EnlargeLine, which raises the buffer size this is computed from.
    uint32_t length = TextLength(record);
    char* old = EnlargeLine(record);
    if (!old) return 0;
    uint32_t end, consumed;
    LineBounds(old, length, &end, &consumed);
    old[end] = '\0';
    const char* referrer = old;
    const char* url = "/";
    if (format != LOGFMT_DOMINO_REFERER) {
        char* arrow = std::strstr(old, " ->");
        if (!arrow) {
            std::free(old);
            return consumed;
        }
        *arrow = '\0';
        // For "a -> /b" the cut leaves "a" as referrer; the scan starts at '-' and stops at "/b".
        char* p = arrow + 1;
        while (*p == ' ' || *p == '-' || *p == '>') ++p;
        url = p;
    }
    ZanRecord_FillDefaults(record, record->lpLineBuf, url, referrer, nullptr);
    record->tTime = time;
    if constexpr (!Flavor::kStream) record->dwFlags |= REC_SAMETIME | REC_NOTIME;
    std::free(old);
    *failed = false;
    return consumed;
}

uint32_t ParseAgentLogLine(ZanRecord* record, bool* failed) {
    *failed = true;
    uint32_t time = TimeOnce(Times().agent);
    uint32_t length = TextLength(record);
    char* old = EnlargeLine(record);
    // Nothing was swapped, so there is nothing to free; 0 tells the caller no bytes were consumed.
    if (!old) return 0;
    uint32_t end, consumed;
    LineBounds(old, length, &end, &consumed);
    old[end] = '\0';
    ZanRecord_FillDefaults(record, record->lpLineBuf, "/", "-", old);
    record->tTime = time;
    if constexpr (!Flavor::kStream) record->dwFlags |= REC_SAMETIME | REC_NOTIME;
    std::free(old);
    *failed = false;
    return consumed;
}

ZAN_NAMESPACE_END
