// Referrer logs ("referrer -> URL" per line) and agent logs (one user agent
// per line), and their Domino forms (the text quoted in a bracketed line).
// Their lines carry no time: every record of a referrer log gets one time of
// the engine (foundation/Engine.h) taken from the clock at its first referrer
// line, and every agent-log record one taken at its first agent line. The
// web engine marks such records (REC_SAMETIME | REC_NOTIME); the
// streaming-media engine leaves their flags alone, and RecordHasNoTime tells
// them by their format code. The record is built from default texts in a
// line buffer 100 bytes larger than the line's.
#pragma once

#include <cstdint>

#include "foundation/Flavor.h"
#include "logsource/LogFormat.h"
#include "logsource/zanrec.h"

ZAN_NAMESPACE_BEGIN

// format 7: the line must hold " ->"; the text before it is the referrer,
// the text after the run of blanks, '-' and '>' the URL. format 9 (already
// cut to its quoted text): the line is the referrer and the URL is "/".
// Answers the bytes consumed (line end included); *failed when the line is
// not of this form or the buffer cannot be had.
uint32_t ParseRefererLogLine(ZanRecord* record, uint32_t format, bool* failed);
// The line is the user agent; URL "/", referrer "-".
uint32_t ParseAgentLogLine(ZanRecord* record, bool* failed);

// True for a parsed record of a referrer or agent log, whose time is not
// the line's own: the web engine's REC_NOTIME mark, or in the
// streaming-media engine the record's format code (7 or 8).
inline bool RecordHasNoTime(const ZanRecord* record) {
    if constexpr (Flavor::kStream)
        return record->wLogFormat == LOGFMT_REFERER || record->wLogFormat == LOGFMT_AGENT;
    return (record->dwFlags & REC_NOTIME) != 0;
}

ZAN_NAMESPACE_END
